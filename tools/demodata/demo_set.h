// The demo data set: each asset family writes its files through one of these functions. Every
// writer is deterministic: the same bytes on every run and machine.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/language_writer.h"
#include "engine/core/math.h"
#include "engine/core/stream.h"
#include "engine/render/texture_file.h"
#include "engine/render/texture_writer.h"

namespace demodata {

// Collects bytes in memory (for files that go into the archive).
class MemoryWriter : public vzOutStream {
public:
    int32_t Tell() override { return static_cast<int32_t>(position_); }
    int32_t Seek(int32_t position) override;
    void Write(const void* buffer, int32_t count) override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

// A file that goes into "Data.VZP" rather than lying loose.
struct ArchiveEntry {
    std::string name;  // as stored in the archive, e.g. "Audio/Console.WAV"
    std::vector<uint8_t> bytes;
};

// Where the writers put their output: loose files are written relative to the working
// directory (the output folder); archive entries are collected and zipped at the end.
struct Output {
    std::vector<ArchiveEntry> archive;
    std::vector<std::string> errors;
};

void WriteFonts(Output& out);
void WriteLanguages(Output& out);
void WriteSounds(Output& out);
void WriteMusic(Output& out);
void WriteEffects(Output& out);  // force-feedback effects, loose in "Misc"
void WriteTextures(Output& out);
void WriteConsole(Output& out);  // the console background "Textures\Console.VZT"
void WriteShaders(Output& out);
void WriteFixedPrograms(Output& out);  // the fixed-function program pair "...VZLS" in "Shaders"
// The effect files and HLSL programs WriteShaders puts into "Shaders" (name, text).
struct ShaderFile {
    const char* name;
    const char* text;
};
std::vector<ShaderFile> ShaderFiles();
// The HLSL vertex input of the demo's meshes (position, normal, uv: the layout models are written
// in), declared alike by every vertex program that draws them.
inline constexpr char kMeshVertexInput[] = R"(struct VS_INPUT {
    float4 Pos : POSITION;
    float3 Normal : NORMAL;
    float2 Tex : TEXCOORD0;
};
)";
// One style of a ".VZS" effect: a technique of detail 0 with one pass of one fragment, its
// render states as XML attributes (e.g. "ZWrite=\"0\" Culling=\"None\"").
struct EffectStyle {
    const char* name;
    int pass;
    const char* vshader;
    const char* pshader;
    const char* states = "";
};
// The XML text of an effect of these styles, in order.
std::string EffectText(std::initializer_list<EffectStyle> styles);
// Writes a loose file relative to the output folder (name with backslashes); a failure is
// recorded in out.errors and answers false.
bool WriteTextFile(const std::string& name, const std::string& text, Output& out);
// Creates the loose folder (relative to the output folder, "/" between names) unless it exists;
// a failure is recorded in out.errors ("cannot create <name>") and answers false.
bool CreateFolder(const std::string& name, Output& out);
// Writes the files into "Shaders" (made when missing).
void WriteShaderFiles(const std::vector<ShaderFile>& files, Output& out);
// Writes a ".VZT" texture file; a failure is recorded in out.errors and answers false.
bool SaveTexture(const vzString& name, const vzTextureFile& file, Output& out);
// A filled disc of the colour on a clear square.
inline uint32_t Disc(int32_t x, int32_t y, int32_t size, uint32_t colour) {
    const float c = (static_cast<float>(size) - 1.0f) * 0.5f;
    const float dx = static_cast<float>(x) - c;
    const float dy = static_cast<float>(y) - c;
    return dx * dx + dy * dy <= c * c ? colour : 0x00000000u;
}
// Writes a w x h A8R8G8B8 ".VZT" texture whose pixel (x, y) is colour(x, y), a 0xAARRGGBB value
// (stored B, G, R, A); a failure is recorded in out.errors and answers false.
template <class F>
bool SaveArgb(const vzString& name, int32_t w, int32_t h, F colour, Output& out) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<uint8_t>(c >> shift));
        }
    return SaveTexture(name, MakeTextureFile(kPixelA8R8G8B8, w, h, std::move(bytes)), out);
}
// A w x h A8R8G8B8 image (stored B, G, R, A) whose pixel (x, y) is colour(x, y), an
// std::array<uint8_t, 4> of R, G, B, A.
template <class F>
vzTextureFile RgbaImage(int32_t w, int32_t h, F colour) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const std::array<uint8_t, 4> rgba = colour(x, y);
            pixels.insert(pixels.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
        }
    }
    return MakeTextureFile(kPixelA8R8G8B8, w, h, std::move(pixels));
}
// The skinned figure's feet lie this far below its origin (model units).
constexpr float kFigureFeetY = -10.0f;
// A seated taxi fare (the last pose of the passengers' get-in clip) has its hips this far above
// the point its feet stand on upright (model units; its hips stand 9 above its feet).
constexpr float kSeatedHipsHeight = 5.0f;
// The pedestrian types "PedDemo", "HookerDemo" and "TerroristDemo" and the character on foot
// "Player\\Demo": skeletons, clips, sounds and the hooker's clothing; the bodies come from
// WriteModels and WritePedestrianBody.
void WriteFigure(Output& out);
// The figure's skinned body sized by scale (1: 18 units high), with a "GUNPOS" point in its
// right hand when asked.
void WritePedestrianBody(const vzString& name, float scale, bool gunPoint, Output& out);
void WriteModels(Output& out);  // meshes: car, wheel, ground, sky, the figure's skinned body
void WriteMovies(Output& out);  // the intro movie "Intro1.AVI", loose
// The minimap's textures and effects and the demo car's camera set-ups.
void WriteGameWorld(Output& out);
// The fallback settings file "Misc\Config.MCS".
void WriteSettings(Output& out);
// The demo missions in "Scripts" (what "-TEST" loads, a volume mission with counters, and the
// car demo "CarDemo": camera fly-in, a car, a message and a sound cue), with their sounds.
void WriteMissions(Output& out);
// The fifth story mission, "Scripts\Mission05.vzScript": the demo city at night with the player's
// headlight beam, won by a minute's drive with the car whole (kNightDriveSeconds on its clock);
// its title (and description, the next key), goal, won and lost messages (joined to the English
// table).
void WriteNightDrive(Output& out);
constexpr int32_t kNightDriveTitleKey = 50116;
constexpr int32_t kNightDriveGoalKey = 50411;
constexpr int32_t kNightDriveWonKey = 50412;
constexpr int32_t kNightDriveLostKey = 50413;
constexpr float kNightDriveSeconds = 60.0f;
std::vector<vzLanguageEntry> NightDriveTexts();
// The missions' language texts (joined into the English table) and their keys.
constexpr int32_t kCarDemoTitleKey = 50400;
constexpr int32_t kCarDemoMessageKey = 50401;
// The taxi demo ("Scripts\TaxiDemo.vzScript"): its title, goal message and cash target.
constexpr int32_t kTaxiDemoTitleKey = 50402;
constexpr int32_t kTaxiDemoMessageKey = 50403;
constexpr int32_t kTaxiDemoTarget = 300;
std::vector<vzLanguageEntry> MissionTexts();
// The sky folders "Skies\Orange1" and "Skies\Night" (loose: test mode writes them back).
void WriteSkies(Output& out);
// The shadow, skid-mark, speed-trail and lens-flare textures, the spark, shadow, skid-mark and
// trail effects, and the shell casings' clinks.
void WriteVehicleEffects(Output& out);
std::vector<ShaderFile> VehicleEffectShaderFiles();
// The particle and decal sprites, halos and effects (pass 4 particles, pass 1 decals).
void WriteEffectSprites(Output& out);
std::vector<ShaderFile> EffectSpriteShaderFiles();
// The demo cars ("Vehicles\*.VZC" and their folders) and what every car shares.
void WriteVehicles(Output& out);
// The demo cars' names (joined to the English table); the Truck and the Buggy follow the Coupe's key.
constexpr int32_t kCoupeNameKey = 9100;
std::vector<vzLanguageEntry> VehicleTexts();
// Half extents (x across, y up, z along) that hold every part box of every demo car's model: the
// room a car of any of them needs, e.g. on a race's grid.
vzVec3 WidestCarHalfExtents();
// The front end's menu pictures, loading picture and bar, menu bar sounds and the prologue.
// True where the word in block capitals (5 x 7 cells a letter, each cell `scale` pixels square,
// spaces and unknown characters blank), centred on a picture `width` pixels wide with its top at
// row `top`, has a pixel.
bool BlockWordPixel(const char* word, int32_t width, int32_t top, int32_t scale, int32_t x, int32_t y);
void WriteFrontEnd(Output& out);
// The texts of the front end's screens (joined to the English table).
constexpr int32_t kPrologueMessageKey = 50410;
// The prologue, a first drive: the places to drive through in turn (up the west street from the
// first start point, right at its first crossing, left at the next), the seconds on its clock,
// and what it says when it is won and when the clock runs out first.
constexpr std::array<vzVec3, 3> kProloguePlaces{vzVec3{-200.0f, 5.0f, -200.0f}, vzVec3{200.0f, 5.0f, -200.0f},
                                                vzVec3{200.0f, 5.0f, 200.0f}};
constexpr float kPrologueClock = 60.0f;
constexpr int32_t kPrologueWonKey = 50414;
constexpr int32_t kPrologueTimeUpKey = 50415;
// The chopper hunt's goal message and its clock: a helicopter still flying this many seconds
// into the hunt loses it.
constexpr int32_t kBossGoalKey = 50407;
constexpr float kBossClock = 120.0f;
// The first helicopter appears this many seconds into the hunt; each of the others this many
// seconds after the one before has fallen.
constexpr float kBossArrival = 5.0f;
constexpr float kBossWaveGap = 3.0f;
// Where the player's car sets out in the hunt: on the street along the city's south side, where it
// meets the west street, facing south. South of it lies open ground up to the city's wall, with no
// building on it: the car faces the hunt's ground, and turns to each helicopter there. (Set out
// facing north, with the first helicopter behind it, the car turned round into the street between
// the southern blocks, where a block then stood between it and the helicopters.)
constexpr vzVec3 kBossHuntStart{-200.0f, 5.0f, -560.0f};
constexpr vzQuat kBossHuntFacing{0.0f, 0.0f, 0.0f, 1.0f};
// Where the helicopters appear, one after another: over that open ground, within the city's walls,
// so that no building stands between a helicopter and the car on the street: ahead of the car,
// then to its south-east, its south-west and its south.
constexpr std::array<vzVec3, 4> kBossWaves{vzVec3{-200.0f, 300.0f, -950.0f}, vzVec3{600.0f, 300.0f, -900.0f},
                                           vzVec3{-800.0f, 300.0f, -900.0f}, vzVec3{200.0f, 300.0f, -950.0f}};
// The player's car's health in the hunt.
constexpr float kBossCarHp = 3000.0f;
// What the hunt says when it is lost (the car wrecked, or the clock run out) and when it is won.
constexpr int32_t kBossWreckedKey = 50481;
constexpr int32_t kBossTimeUpKey = 50482;
constexpr int32_t kBossWonKey = 50483;
// The story's taxi mission: its title (and description, the next key) in the select menu, its
// goal message and its clock (seconds to reach the cash target).
constexpr int32_t kTaxiStoryTitleKey = 50466;
constexpr int32_t kTaxiStoryMessageKey = 50408;
constexpr float kTaxiStoryClock = 120.0f;
// Seconds from a taxi ride's end to the next fare's call.
constexpr float kTaxiNextFareDelay = 4.0f;
// What the story's taxi run says as it ends: the target reached, the taxi out of the run (a wreck
// or a dry tank), the clock run out.
constexpr int32_t kTaxiStoryWonKey = 50463;
constexpr int32_t kTaxiStoryOutKey = 50464;
constexpr int32_t kTaxiStoryTimeUpKey = 50465;
std::vector<vzLanguageEntry> FrontEndTexts();
// The local player's driving display: HUD textures, the objective arrow and its effect, the gear
// texts (joined to the English table) and the water sounds.
void WriteDriverHud(Output& out);
std::vector<vzLanguageEntry> DriverHudTexts();
void WriteArchive(Output& out);
// The projectiles' and explosions' models, the bullet hole, the explosion flipbooks (archive,
// with folder entries) and the blast, loop and hit sounds (archive); before WriteArchive.
void WriteProjectiles(Output& out);
// The widget screens: hover sound, high-score and select-menu pictures, story missions.
void WriteWidgetScreens(Output& out);
// Their language texts (joined into the English table).
std::vector<vzLanguageEntry> WidgetScreenTexts();
// The multiplayer screen's pictures, the lobby's frames and the network missions.
void WriteNetworkScreens(Output& out);
// The multiplayer screen's and the lobby's texts (joined into the English table).
std::vector<vzLanguageEntry> NetworkScreenTexts();
// The city's impact sounds "Audio\Hit_*.WAV" (archive), before WriteArchive.
void WriteImpactSounds(Output& out);
// The street lights' "Textures\StreetHalo.VZT" and "Textures\Lightmap.VZT", and the traffic
// lamps' pools "Textures\Lightmap_R.VZT" and "Textures\Lightmap_G.VZT".
void WriteLightDecalAssets(Output& out);
// The city's ambient loop "Audio\Ambient\City.WAV" (archive, before WriteArchive) and the sea's
// "Textures\Water.VZT" and water effect files.
void WriteCityAmbience(Output& out);
std::vector<ShaderFile> WaterShaderFiles();
// The race's icon, pictures and sounds (before WriteArchive) and its texts.
void WriteRaceAssets(Output& out);
std::vector<vzLanguageEntry> RaceTexts();
// The first story mission's race ("Scripts\Mission01.vzScript") ends this many seconds after it
// was decided, its message showing: by the first car across the line (won when it was the
// player's, else lost), or lost when the player's checkpoint clock ran out or the car was wrecked.
constexpr float kRaceEndDelay = 5.0f;
// Each of its checkpoints' time, added to a car's checkpoint clock when it is assigned; the
// player's time-out is seen this long after the car's clock ran out.
constexpr float kRaceCheckpointTime = 40.0f;
constexpr float kRaceClockMargin = 0.25f;
// Its grid on the west street (x = -200, facing north): the z of the front, where the player
// stands; the line on the same street further north, which the lap comes down to.
constexpr float kRaceGridFront = -300.0f;
constexpr float kRaceLineZ = -130.0f;
// Its messages: the player won; a rival won (+ 0, 1, 2 for the second, third and fourth racer);
// the player ran out of time.
constexpr int32_t kRaceWonKey = 60060;
constexpr int32_t kRaceRivalWinsKey = 60061;
constexpr int32_t kRaceOutOfTimeKey = 60064;
// The taxi run's cash panel "Textures\hud3.VZT" and its texts.
void WriteTaxiRunAssets(Output& out);
std::vector<vzLanguageEntry> TaxiRunTexts();
// "Maps\World.VZV" made by the game's grid code over "Maps\World.VZW"; after WriteWorld.
void WriteVisibility(Output& out);
// The chopper boss's model "Models\Chopper.VZM" and rotor loop "Audio\Heli.WAV" (archive, before
// WriteArchive).
void WriteBossAssets(Output& out);

// The second story mission, a rocket fight ("Scripts\Mission02.vzScript"), its cue
// "Audio\Fight.WAV" (archive, before WriteArchive) and its texts (joined into the English table).
void WriteCombatMission(Output& out);
std::vector<vzLanguageEntry> CombatMissionTexts();
constexpr int32_t kCombatTitleKey = 50112;  // and its description, 50113
constexpr int32_t kCombatGoalKey = 50404;
constexpr int32_t kCombatWonKey = 50405;
constexpr int32_t kCombatLostKey = 50406;
// Said when the duel's clock runs out with a rival still running.
constexpr int32_t kCombatTimeUpKey = 50480;
// The story's fights (the duel and the hunt) show their scores this many seconds after the message
// that says how they ended.
constexpr float kFightEndDelay = 5.0f;
// Once the last enemy is down a fight settles this long before it is said to be won: the last
// wreck's blast hurts for just under a second, and rockets already in the air still land.
constexpr float kFightSettle = 1.5f;
// The fire keys (scan codes of F and Right Shift) and the rivals' health: a rocket's hit and its
// blast take some tens of points, so a rival takes some tens of seconds of steady fire.
constexpr int32_t kCombatFireKey = 33;
constexpr int32_t kCombatFireKey2 = 54;
// A rival: a player who drives up to the rivals (to 40-200 units of them) and keeps firing wrecks
// both in 18-85 s, most often in 30-60 s.
constexpr float kCombatRivalHp = 600.0f;
// The player's car in the duel: both rivals' mini guns on it take up to 1000 points a second, and
// a car driven up to them lost 1400-38500 points in such a fight.
constexpr float kCombatPlayerHp = 60000.0f;
// The duel's clock: a rival still running this many seconds into the fight loses it.
constexpr float kCombatClock = 100.0f;

// The car weapons' HUD icons, the mini gun and flame-blade models, and the weapons' and pickups'
// sounds (archive); before WriteArchive.
void WriteWeapons(Output& out);

}  // namespace demodata
