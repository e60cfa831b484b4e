// The generated demo data set loads through the game's own readers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/stream.h"
#include "engine/render/animation.h"
#include "engine/render/skeleton.h"
#include "engine/render/texture_file.h"
#include "game/modes/race_finish.h"
#include "game/modes/rush_nodes.h"
#include "game/taxi/taxi_manager.h"
#include "game/weapons/bonus.h"
#include "game/world/game_mlp.h"
#include "platform/dinput/ffe_file.h"

namespace {

class DemoData : public demodatatest::DemoDataFiles {};

}  // namespace

TEST_F(DemoData, LanguageHoldsTheEngineTexts) {
    vzLanguageTable table;
    const vzLanguage english = vzLanguage::Load(u"Misc\\English.VZL", table);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.at(555662), u"DejaVu Sans");
    for (int32_t key = 32768; key <= 32795; ++key) EXPECT_TRUE(table.count(key)) << key;
    EXPECT_EQ(FindFiles(u"Misc\\*.VZL").Count(), 1u);
}

// Every text the game's own code asks the language for by its number is there: a missing one
// shows as "Undefined key" where the text belongs, and the log says "Requested key ... is not in
// language". (The texts that missions, menus and cars name in their files are checked with them.)
TEST_F(DemoData, LanguageHoldsEveryTextTheGameAsksForByNumber) {
    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    ASSERT_FALSE(table.empty());
    const std::vector<int32_t> keys = {
        // The game: the blood setting, the pause text, the repair station's charge line.
        666, kPauseTextKey, vzBonus::kRepairTextKey,
        // The fonts' face names.
        555661, 555662,
        // The names of inputs on the controls page (no key, key, mouse, joystick, axes, buttons,
        // sliders).
        32768, 32769, 32770, 32784, 32785, 32791, 32792,
        // The front end's menu bar, option pages, car sections, lobby, host list and scores.
        170, 520, 640, 650, 700, 66400, 50000, 50002, 50003, 50006, 50013, 50014, 50015, 50043, 50050, 50051, 50052,
        50053, 50054, 50060, 50150, 50300, 50301, 50302, 50303, 50304, 60200, 60201, 60202, 60203, 99012, 99013, 99014,
        99015, 99020, 99021, 99031, 1100300, 1100301, 1100302, 1100317, 1100400, 1100401,
        // The race: the count-down, the laps, the finish table, the gear letters, the checkpoints.
        vzRushStart::kCountText, vzRushStart::kGoText, 60005, 60010, 60013, 60022, 60023, 60024, 60030, 60031, 60032,
        60040, 60041, 60042, 60050, vzFinish::kFinalLapText, vzFinish::kTrackRecordText,
        // The taxi run: the cash panel, the fare, the run's end, the passengers' thanks by band.
        vzTaxiManager::kCashText, vzTaxiManager::kTargetText, vzTaxiManager::kSuccessText, vzTaxiManager::kFailureText,
        99041, 99105, 99106, 99107};
    for (int32_t key : keys) EXPECT_TRUE(table.count(key)) << key;
}

TEST_F(DemoData, ArchiveAndLooseFilesAreBothRead) {
    // Loose.
    vzStreamPtr font = OpenFile(u"Fonts\\HUD Font.TTF");
    ASSERT_GT(font->size, 0);
    uint8_t magic[4] = {};
    font->Read(magic, 4);
    EXPECT_EQ(magic[0], 0);
    EXPECT_EQ(magic[1], 1);  // TrueType 1.0

    // From "Data.VZP", in any letter case.
    struct Entry {
        const char16_t* name;
        const char* magic;
    } entries[] = {{u"Audio\\Console.WAV", "RIFF"}, {u"AUDIO\\intro.ogg", "OggS"}};
    for (const Entry& e : entries) {
        EXPECT_TRUE(FileExists(e.name));
        vzStreamPtr s = OpenFile(e.name);
        ASSERT_GT(s->size, 4);
        char head[5] = {};
        s->Read(head, 4);
        EXPECT_STREQ(head, e.magic);
    }
}

TEST_F(DemoData, WaveHeaderDescribesItsSamples) {
    vzStreamPtr s = OpenFile(u"Audio\\Console.WAV");
    s->Seek(22, 0);
    EXPECT_EQ(s->ReadShort(), 1);  // channels
    EXPECT_EQ(s->ReadInt(), 44100);  // rate
    s->Seek(40, 0);
    EXPECT_EQ(s->ReadInt() + 44, s->size);  // data size fills the file
}

TEST_F(DemoData, ForceEffectsLoadWithTheirTypes) {
    struct File {
        const char16_t* name;
        const GUID* type;
    } files[] = {
        {u"Misc\\SteerSpring.FFE", &GUID_Spring},       {u"Misc\\Boost.FFE", &GUID_Sine},
        {u"Misc\\CollisionL.FFE", &GUID_ConstantForce}, {u"Misc\\CollisionR.FFE", &GUID_ConstantForce},
        {u"Misc\\CollisionF.FFE", &GUID_Sine},          {u"Misc\\CollisionB.FFE", &GUID_Sine},
    };
    for (const File& f : files) {
        vzStreamPtr s = OpenFile(f.name);
        ASSERT_GT(s->size, 0) << NarrowFromWide(f.name);
        std::vector<uint8_t> bytes(static_cast<size_t>(s->size));
        s->Read(bytes.data(), s->size);
        std::vector<FfeEffect> effects;
        std::string error;
        ASSERT_TRUE(ReadFfe(bytes.data(), bytes.size(), &effects, &error)) << NarrowFromWide(f.name) << ": " << error;
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_TRUE(effects[0].type == *f.type) << NarrowFromWide(f.name);
        EXPECT_TRUE(IsStandardEffectType(effects[0].type));
        // The game's setters write the first type-specific value and the gain.
        EXPECT_FALSE(effects[0].typeSpecific.empty());
    }
}

// Textures and effects lie where the texture set ("Textures", then "Menu") and the shader set
// ("Shaders") look, with the headers their readers expect. The readers themselves load the same
// files in tests/engine/render.
#include "engine/core/resource_set.h"

TEST_F(DemoData, TexturesAndEffectsResolveThroughTheirSets) {
    vzResourceSet textures(u"TextureFactory", u"Texture");
    textures.AddFolder(u"Textures");
    textures.AddFolder(u"Menu");
    const struct {
        const char16_t* name;
        uint8_t formatByte;
    } images[] = {{u"Mouse.VZT", 0},  {u"Slider.VZT", 0},   {u"Detail.VZT", 5},
                  {u"Shiny.VZT", 5},  {u"Shadow.VZT", 0},   {u"RockEffect.VZT", 8},
                  {u"Street.VZT", 0}, {u"Building.VZT", 0}, {u"Prop.VZT", 0}};
    for (const auto& image : images) {
        const vzString resolved = textures.Find(image.name, true);
        ASSERT_FALSE(resolved.empty()) << NarrowFromWide(image.name);
        vzStreamPtr s = OpenFile(resolved);
        char magic[4] = {};
        s->Read(magic, 3);
        EXPECT_STREQ(magic, "VZ2");
        EXPECT_EQ(s->ReadInt(), 2);  // kind
        EXPECT_EQ(s->ReadInt(), 1);  // frames
        s->Seek(31, 0);
        EXPECT_EQ(s->ReadByte(), image.formatByte);
    }

    vzResourceSet shaders(u"ShaderFactory", u"Shader");
    shaders.AddFolder(u"Shaders");
    for (const char16_t* effect : {u"vzSprite_Solid.VZS", u"vzSprite_Alpha.VZS", u"vzSprite_Add.VZS", u"vzLine.VZS",
                                   u"vzMesh_Lit.VZS", u"vzSprite.vsh", u"vzSprite.psh", u"vzLine.vsh", u"vzLine.psh",
                                   u"vzMesh_Lit.vsh", u"vzMesh_Lit.psh", u"vzWorld_Static.VZS"}) {
        const vzString resolved = shaders.Find(effect, true);
        ASSERT_FALSE(resolved.empty()) << NarrowFromWide(effect);
        EXPECT_GT(OpenFile(resolved)->size, 0);
    }
}

TEST_F(DemoData, PedestrianFigureSkeletonAndAnimationsLoadAndPlay) {
    vzSkeleton skeleton(u"Pedestrians\\PedDemo\\Body.VZSK");
    ASSERT_TRUE(skeleton.IsLoaded());
    EXPECT_EQ(skeleton.BoneCount(), 10);
    ASSERT_NE(skeleton.RootBone(), nullptr);
    EXPECT_EQ(skeleton.RootBone()->name, u"Hips");
    const vzBone* shin = skeleton.FindBone(u"LEFTSHIN");
    ASSERT_NE(shin, nullptr);

    vzAnimation idle(u"Pedestrians\\PedDemo\\Idle.VZA", true);
    vzAnimation walk(u"Pedestrians\\PedDemo\\Walk.VZA", true);
    for (const vzAnimation* a : {&idle, &walk}) {
        ASSERT_EQ(a->TrackCount(), 10);
        EXPECT_GT(a->GetLength(true), 0.0f);
        // Track 0 is the top-level "Figure"; every other names a bone under the root bone. Each
        // clip ends where it starts.
        EXPECT_EQ(a->TrackNames()[0], u"Figure");
        for (int32_t t = 0; t < a->TrackCount(); ++t) {
            if (t > 0) {
                EXPECT_NE(skeleton.FindBone(a->TrackNames()[t]), nullptr) << NarrowFromWide(a->TrackNames()[t]);
            }
            vzVec3 first, last;
            a->GetTrackEnds(t, first, last);
            EXPECT_EQ(first, last);
        }
    }
    skeleton.AddAnimation(&idle);
    skeleton.AddAnimation(&walk);
    skeleton.PlayAnimation(&idle, 0.0f, -1, 0.0f, 1.0f);
    skeleton.Update(0.1f);
    skeleton.PlayAnimation(&walk, 0.0f, -1, 0.2f, 1.0f);
    // A quarter step in, the left foot has swung away from where it stands at rest.
    for (int i = 0; i < 4; ++i) skeleton.Update(0.1f);
    EXPECT_EQ(skeleton.Layers().size(), 1u);
    vzVec3 foot{-1, 0, 0};
    skeleton.TransformPointByBone(shin, foot);
    EXPECT_GT(std::fabs(foot.z), 0.5f);
    EXPECT_EQ(skeleton.TakeRootMotion(), vzVec3{});  // the walk is in place
}

// The demo models load with content, and the pedestrian body's records name the figure's bones.
#include "engine/render/mesh.h"
#include "engine/render/skinned_mesh.h"
#include "tests/tools/demodata/demo_data_fixture.h"

TEST_F(DemoData, ModelsLoad) {
    for (const char16_t* name : {u"Vehicles\\DemoCar\\Chassis.VZM", u"Models\\Wheel.VZM", u"Models\\Ground.VZM",
                                 u"Models\\Sky.VZM", u"Pedestrians\\PedDemo\\Body.VZM"}) {
        vzMesh mesh(nullptr);
        mesh.Load(name, u"");
        EXPECT_FALSE(mesh.IsEmpty()) << NarrowFromWide(name);
        EXPECT_FALSE(mesh.nodes.empty()) << NarrowFromWide(name);
    }
    vzMesh car(nullptr);
    car.Load(u"Vehicles\\DemoCar\\Chassis.VZM", u"");
    EXPECT_EQ(car.nodes.size(), 5u);
    vzSkinnedMesh body(nullptr);
    body.Load(u"Pedestrians\\PedDemo\\Body.VZM", u"");
    ASSERT_EQ(body.geometry.size(), 1u);
    const auto& stream = static_cast<vzSkinnedMeshBuffers&>(*body.geometry[0]).skinStreams.at(0);
    for (const vzSkinVertex& v : stream.vertices) EXPECT_LT(v.bone, 10);
}

TEST_F(DemoData, WidgetScreensFindTheirPicturesSoundsTextsAndMissions) {
    const struct {
        const char16_t* name;
        int32_t width, height;
    } pictures[] = {
        {u"Menu\\HighScore.VZT", 800, 600}, {u"Menu\\MS_background.vzt", 64, 64}, {u"Menu\\Menu_.VZT", 256, 256}};
    for (const auto& p : pictures) {
        vzStreamPtr s = OpenFile(p.name);
        const vzTextureFile t = ReadTextureFile(*s, p.name);
        ASSERT_FALSE(t.levels.empty()) << NarrowFromWide(p.name);
        EXPECT_EQ(t.levels[0].width, p.width);
        EXPECT_EQ(t.levels[0].height, p.height);
    }
    EXPECT_TRUE(FileExists(u"Audio\\MouseOver.wav"));
    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    for (int32_t key : {50000, 50006, 50050, 50051, 50052, 50053, 50054, 50060, 50064, 60200, 60201, 60202, 60203})
        EXPECT_TRUE(table.count(key)) << key;
    EXPECT_EQ(FindFiles(u"Scripts\\Mission*.vzScript").Count(), 5u);
}

TEST_F(DemoData, CarEffectModelsTexturesAndClinksAreFound) {
    for (const char16_t* name : {u"Models\\Shell.VZM", u"Models\\Debris1.VZM", u"Models\\Debris2.VZM"}) {
        vzMesh mesh(nullptr);
        mesh.Load(name, u"");
        EXPECT_FALSE(mesh.IsEmpty()) << NarrowFromWide(name);
    }
    // The debris and clink patterns as the effects spell them (any case matches).
    EXPECT_EQ(FindFiles(u"Models\\Debris*.vzm").Count(), 2);
    EXPECT_EQ(FindFiles(u"Audio\\Shell*.WAV").Count(), 2);
    vzResourceSet textures(u"TextureFactory", u"Texture");
    textures.AddFolder(u"Textures");
    for (const char16_t* name : {u"CarShadow.VZT", u"Skid.VZT", u"Trail.VZT", u"Spark.VZT", u"spark.vzt", u"vlare0.VZT",
                                 u"vlare1.VZT", u"vlare2.VZT", u"vlare3.VZT", u"vlare4.VZT"})
        EXPECT_FALSE(textures.Find(name, true).empty()) << NarrowFromWide(name);
}

// The front end's pictures read back at their sizes, its texts, sounds and prologue are there.
TEST_F(DemoData, FrontEndPicturesAndTextsLoad) {
    vzResourceSet textures(u"TextureFactory", u"Texture");
    textures.AddFolder(u"Menu");
    const struct {
        const char16_t* name;
        int32_t width, height;
    } pictures[] = {{u"Menu.VZT", 512, 512},         {u"Options.VZT", 256, 256},       {u"Credits.VZT", 256, 256},
                    {u"MenuEffect.VZT", 128, 512},   {u"NewGameDialog.VZT", 512, 256}, {u"Loading.VZT", 256, 256},
                    {u"LoadingBar.VZT", 512, 16},    {u"menuimage_1_1.VZT", 256, 256}, {u"menuimage_1_7.VZT", 256, 256},
                    {u"menuimage_2_4.VZT", 256, 256}};
    for (const auto& p : pictures) {
        const vzString resolved = textures.Find(p.name, true);
        ASSERT_FALSE(resolved.empty()) << NarrowFromWide(p.name);
        const vzTextureFile file = LoadTextureFile(resolved);
        ASSERT_FALSE(file.levels.empty()) << NarrowFromWide(p.name);
        EXPECT_EQ(file.levels[0].width, p.width) << NarrowFromWide(p.name);
        EXPECT_EQ(file.levels[0].height, p.height) << NarrowFromWide(p.name);
    }
    // The main menu's backdrop is clear where the hovered entry's picture shows.
    const vzTextureFile menu = LoadTextureFile(textures.Find(u"Menu.VZT", true));
    ASSERT_FALSE(menu.levels.empty());
    const auto alphaAt = [&](int x, int y) {
        return menu.levels[0].pixels[(static_cast<size_t>(y) * 512 + x) * 4 + 3];
    };
    EXPECT_EQ(alphaAt(400, 256), 0);  // (614, 303) on the screen
    EXPECT_EQ(alphaAt(100, 256), 255);

    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    for (int32_t key : {700, 701, 702, 703, 704, 705, 706, 710, 711, 712,   713,   720,   721,   722,  130,
                        131, 132, 140, 153, 154, 160, 170, 520, 521, 66405, 66406, 66414, 50310, 50311})
        EXPECT_TRUE(table.count(key)) << key;
    EXPECT_GT(OpenFile(u"Scripts\\Prologue.vzScript")->size, 0);
    EXPECT_GT(OpenFile(u"Audio\\MenuOver.WAV")->size, 0);
    EXPECT_GT(OpenFile(u"Audio\\MenuBar.WAV")->size, 0);
}

TEST_F(DemoData, CarDemoMissionItsSoundsAndTextsAreFound) {
    EXPECT_GT(OpenFile(u"Scripts\\CarDemo.vzScript")->size, 0);
    EXPECT_GT(OpenFile(u"Audio\\Cue.WAV")->size, 0);
    EXPECT_GT(OpenFile(u"Audio\\MessageBeep.WAV")->size, 0);
    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    EXPECT_TRUE(table.count(50400) && table.count(50401));
}

// The driving display's pictures read back at their sizes; the arrow model, its effect, the gear
// texts and the water sounds are there.
TEST_F(DemoData, DrivingDisplayAssetsLoad) {
    const struct {
        const char16_t* name;
        int32_t width, height;
    } pictures[] = {{u"Textures\\HUD_main.VZT", 256, 192},      {u"Textures\\HUD_tachoarrow.VZT", 128, 8},
                    {u"Textures\\HUD_damage.VZT", 200, 10},     {u"Textures\\Nitro.VZT", 100, 10},
                    {u"Textures\\HUD_objective1.VZT", 300, 12}, {u"Textures\\HUD_objective2.VZT", 300, 32},
                    {u"Textures\\HUD_objective3.VZT", 300, 12}};
    for (const auto& p : pictures) {
        vzStreamPtr s = OpenFile(p.name);
        const vzTextureFile t = ReadTextureFile(*s, p.name);
        ASSERT_FALSE(t.levels.empty()) << NarrowFromWide(p.name);
        EXPECT_EQ(t.levels[0].width, p.width) << NarrowFromWide(p.name);
        EXPECT_EQ(t.levels[0].height, p.height) << NarrowFromWide(p.name);
    }
    vzMesh arrow(nullptr);
    arrow.Load(u"Models\\Arrow.VZM", u"");
    EXPECT_FALSE(arrow.IsEmpty());
    EXPECT_TRUE(FileExists(u"Shaders\\vzArrow.VZS"));
    EXPECT_TRUE(FileExists(u"Shaders\\vzArrow.vsh"));
    EXPECT_TRUE(FileExists(u"Audio\\Ride_Water.wav"));
    EXPECT_TRUE(FileExists(u"Audio\\Hit_Water.wav"));
    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    for (int32_t key = 60040; key <= 60045; ++key) EXPECT_TRUE(table.count(key)) << key;
}

// The people of the demo: every pedestrian type folder and the character's folder hold a skeleton
// and the clips their readers load, bound to its bones; the armed figures carry their extra bones
// and gun point, and the character's runs carry it forward.
TEST_F(DemoData, PeopleFoldersHoldTheirSkeletonsClipsAndPoints) {
    struct Folder {
        const char16_t* path;
        std::vector<const char16_t*> clips;
        std::vector<const char16_t*> bones;
    };
    const std::vector<const char16_t*> shared = {u"Walk", u"Jump", u"Run",  u"die_front", u"die_back",
                                                 u"Hit",  u"Idle", u"Pray", u"Wave"};
    auto with = [&](std::vector<const char16_t*> extra) {
        std::vector<const char16_t*> all = shared;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    const Folder folders[] = {
        {u"Pedestrians\\PedDemo\\", shared, {}},
        {u"Pedestrians\\HookerDemo\\", with({u"Show1", u"Show2"}), {}},
        {u"Pedestrians\\TerroristDemo\\",
         with({u"StandShoot", u"WalkFShoot", u"RunFShoot", u"WalkLShoot", u"WalkRShoot", u"Launch", u"AttackH1",
               u"AttackL1"}),
         {u"GUNPOS_RightArm", u"PISTOLPOS_RightArm", u"Leg2_Down", u"Arm2_Hand"}},
        {u"Player\\Demo\\",
         {u"Idle", u"Idle_Idle", u"Idle_Fire", u"RunF", u"RunF_Fire", u"RunB", u"RunB_Fire", u"RunL", u"RunR", u"JumpF",
          u"JumpB", u"JumpL", u"JumpR", u"HitH", u"HitL", u"DieF", u"DieB", u"Attack1"},
         {u"Leg2_Down"}},
    };
    for (const Folder& f : folders) {
        const vzString folder = f.path;
        vzSkeleton skeleton(folder + u"Body.VZSK");
        ASSERT_TRUE(skeleton.IsLoaded()) << NarrowFromWide(folder);
        for (const char16_t* bone : f.bones) EXPECT_NE(skeleton.FindBone(bone), nullptr) << NarrowFromWide(bone);
        for (const char16_t* clip : f.clips) {
            vzAnimation a(folder + clip + u".VZA", true);
            EXPECT_GT(a.KeyCount(), 1) << NarrowFromWide(folder + clip);
            EXPECT_GT(a.GetLength(false), 0.0f) << NarrowFromWide(folder + clip);
        }
        EXPECT_GT(OpenFile(folder + u"Body.VZM")->size, 0) << NarrowFromWide(folder);
    }
    // The character's forward run moves its top-level track a stride forward (-z) per cycle.
    vzAnimation run(u"Player\\Demo\\RunF.VZA", true);
    vzVec3 first, last;
    run.GetTrackEnds(0, first, last);
    EXPECT_LT(last.z - first.z, -10.0f);
    // Its body has the gun point the character fires from.
    vzSkinnedMesh body(nullptr);
    body.Load(u"Player\\Demo\\Body.VZM", u"");
    ASSERT_EQ(body.points.size(), 1u);
    EXPECT_EQ(body.points[0].name, u"GUNPOS");
    // The hooker's clothing textures and the shared people's textures read back.
    for (const char16_t* name : {u"Pedestrians\\HookerDemo\\C1.VZT", u"Textures\\Detail_C1.VZT",
                                 u"Textures\\PedShadow.VZT", u"Textures\\PedFire.VZT"}) {
        vzStreamPtr s = OpenFile(name);
        EXPECT_TRUE(ReadTextureFile(*s, name).IsValid()) << NarrowFromWide(name);
    }
}

// The city life mission and the clip its scripted pedestrian plays.
TEST_F(DemoData, CityLifeMissionAndItsPedestrianClipAreFound) {
    EXPECT_GT(OpenFile(u"Scripts\\CityLife.vzScript")->size, 0);
    vzAnimation wave(u"Pedestrians\\PedDemo\\Wave.VZA", true);
    EXPECT_GT(wave.GetLength(false), 0.0f);
}
