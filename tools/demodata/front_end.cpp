// The front end's demo data: the menus' pictures in "Menu" (backdrop, sweep, the entries' hover
// pictures, option and credits backgrounds, the new-game dialog, the loading picture and its
// bar), the menu bar's sounds, the screens' language texts and the prologue mission.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/texture_writer.h"
#include "game/modes/checkpoint.h"
#include "game/modes/rush_nodes.h"
#include "game/script/car_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/driver_nodes.h"
#include "game/script/target_nodes.h"
#include "game/script/text_nodes.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/mission_writer.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

struct Colour {
    double r, g, b, a;
};

uint8_t Byte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// An ARGB picture of one level from a colour function of (x, y) in 0..1.
template <class F>
void Picture(const char16_t* name, int32_t w, int32_t h, F colour, Output& out) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Colour c = colour((x + 0.5) / w, (y + 0.5) / h);
            pixels.insert(pixels.end(), {Byte(c.b * 255), Byte(c.g * 255), Byte(c.r * 255), Byte(c.a * 255)});
        }
    if (!SaveTextureFile(name, MakeTextureFile(kPixelA8R8G8B8, w, h, std::move(pixels))))
        out.errors.push_back("cannot write " + NarrowFromWide(name));
}

double Smooth(double edge0, double edge1, double x) {
    const double t = std::fmin(1.0, std::fmax(0.0, (x - edge0) / (edge1 - edge0)));
    return t * t * (3 - 2 * t);
}

// A night-blue backdrop with a warm horizon glow and a darker panel on the left where the
// entries stand. The main menu's has a clear window where the hovered entry's picture shows
// (drawn under the backdrop at (486, 175), 256 x 256), framed by a light rim.
Colour Backdrop(double x, double y, double hue, bool window) {
    const double px = x * 800.0, py = y * 600.0;
    if (window && px > 480.0 && px < 748.0 && py > 169.0 && py < 437.0) {
        if (px > 488.0 && px < 740.0 && py > 177.0 && py < 429.0) return Colour{0.0, 0.0, 0.0, 0.0};
        return Colour{0.85, 0.65, 0.35, 1.0};
    }
    const double glow = std::exp(-std::pow((y - 0.72) * 5.0, 2.0)) * (0.5 + 0.5 * x);
    const double panel = (x > 0.04 && x < 0.5 && y > 0.22 && y < 0.85) ? 0.55 : 1.0;
    const double stripes = 0.04 * std::sin(y * 120.0);
    return Colour{(0.05 + 0.55 * glow * hue + stripes) * panel, (0.06 + 0.25 * glow + stripes) * panel,
                  (0.16 + 0.15 * (1 - y) + stripes) * panel, 1.0};
}

void WritePictures(Output& out) {
    Picture(
        u"Menu\\Menu.VZT", 512, 512, [](double x, double y) { return Backdrop(x, y, 1.0, true); }, out);
    Picture(
        u"Menu\\Options.VZT", 256, 256, [](double x, double y) { return Backdrop(x, y, 0.4, false); }, out);
    // The credits: a title, who made what, and a word of thanks, in block capitals on a dark
    // ground (the page has no items of its own: the picture is all it shows).
    struct CreditLine {
        const char* text;
        int32_t top, scale;
        Colour ink;
    };
    static constexpr Colour kGold{0.95, 0.75, 0.3, 1.0}, kWhite{0.92, 0.9, 0.86, 1.0}, kGrey{0.5, 0.5, 0.55, 1.0};
    static constexpr CreditLine kCredits[] = {
        {"CREDITS", 22, 3, kGold},          {"GAME AND ENGINE", 68, 2, kGold},
        {"THE DEVELOPERS", 86, 2, kWhite},  {"CITY CARS MISSIONS", 114, 2, kGold},
        {"THE DEVELOPERS", 132, 2, kWhite}, {"THANK YOU", 166, 2, kWhite},
        {"FOR PLAYING", 184, 2, kWhite},    {"PRESS ENTER", 226, 1, kGrey},
    };
    Picture(
        u"Menu\\Credits.VZT", 256, 256,
        [](double x, double y) {
            const int32_t px = static_cast<int32_t>(x * 256.0), py = static_cast<int32_t>(y * 256.0);
            for (const CreditLine& line : kCredits)
                if (BlockWordPixel(line.text, 256, line.top, line.scale, px, py)) return line.ink;
            return Colour{0.08, 0.08, 0.1 + 0.04 * y, 1.0};
        },
        out);
    // The sweep: a soft vertical band of light, added over the menu.
    Picture(
        u"Menu\\MenuEffect.VZT", 128, 512,
        [](double x, double y) {
            const double v = std::exp(-std::pow((x - 0.5 + 0.3 * (y - 0.5)) * 6.0, 2.0)) * 0.35;
            return Colour{v, v * 0.9, v * 0.7, 1.0};
        },
        out);
    // The entries' pictures: a ring of the entry's own colour with a number of spokes.
    const int32_t counts[2] = {7, 4};
    for (int32_t page = 1; page <= 2; ++page)
        for (int32_t entry = 1; entry <= counts[page - 1]; ++entry) {
            const double hue = (entry - 1) / 7.0 + (page - 1) * 0.5;
            const Colour base{0.5 + 0.5 * std::cos(6.283 * hue), 0.5 + 0.5 * std::cos(6.283 * (hue - 0.33)),
                              0.5 + 0.5 * std::cos(6.283 * (hue - 0.67)), 1.0};
            std::u16string name = u"Menu\\menuimage_" + std::u16string(1, static_cast<char16_t>(u'0' + page)) + u"_" +
                                  std::u16string(1, static_cast<char16_t>(u'0' + entry)) + u".VZT";
            Picture(
                name.c_str(), 256, 256,
                [&](double x, double y) {
                    const double dx = x - 0.5, dy = y - 0.5;
                    const double r = std::sqrt(dx * dx + dy * dy);
                    const double ring = Smooth(0.30, 0.33, r) * (1 - Smooth(0.40, 0.43, r));
                    const double spokes =
                        (r < 0.3) ? Smooth(0.9, 0.97, std::cos(std::atan2(dy, dx) * (entry + 2))) : 0.0;
                    const double a = std::fmax(ring, spokes * 0.8);
                    return Colour{base.r, base.g, base.b, a};
                },
                out);
        }
    // The new-game question's box: dark glass with a light rim.
    Picture(
        u"Menu\\NewGameDialog.VZT", 512, 256,
        [](double x, double y) {
            const bool rim = x < 0.01 || x > 0.99 || y < 0.02 || y > 0.98;
            return rim ? Colour{0.9, 0.7, 0.3, 1.0} : Colour{0.05, 0.07, 0.12, 0.85};
        },
        out);
    // The loading picture and its bar.
    Picture(
        u"Menu\\Loading.VZT", 256, 256,
        [](double x, double y) {
            const double road = (y > 0.6 && std::fabs(x - 0.5) < (y - 0.6) * 1.2) ? 0.25 : 0.0;
            const double mark = (road > 0 && std::fabs(x - 0.5) < 0.01 && std::fmod(y * 20, 1.0) < 0.5) ? 0.6 : 0;
            return Colour{0.1 + road + mark, 0.1 + road + mark, 0.15 + 0.2 * (1 - y) + road + mark, 1.0};
        },
        out);
    Picture(
        u"Menu\\LoadingBar.VZT", 512, 16,
        [](double x, double y) {
            const double edge = (y < 0.1 || y > 0.9) ? 0.6 : 1.0;
            return Colour{1.0 * edge, (0.45 + 0.4 * x) * edge, 0.1 * edge, 1.0};
        },
        out);
}

void WriteMenuSounds(Output& out) {
    Pcm over;  // an entry is hovered: a soft rising chirp
    AddTone(over, 0.06f, 880.0f, 1320.0f, 0.35f, 20.0f);
    AddAudio(out, "MenuOver.WAV", over);
    Pcm bar;  // an entry slides into place: a short whoosh
    AddNoise(bar, 0.12f, 0.25f, 18.0f, 23u);
    AddTone(bar, 0.05f, 330.0f, 220.0f, 0.2f, 30.0f);
    AddAudio(out, "MenuBar.WAV", bar);
}

// The prologue, the story's first mission: a short first drive. The player is seated in a demo car
// at the demo city's first start point, under the evening sky, and told to drive through the
// marked places (kProloguePlaces) before the clock (kPrologueClock seconds) runs out: up the west
// street to its first crossing, right to the next one and left up that street. Each place is a
// checkpoint (a banner across the street and its mark on the minimap) with a point the display's
// arrow shows the way to; passing one hands the car the next. The last one passed wins, the clock
// running out first loses; either way the game says so, the clock standing where it stood, and a
// few seconds later the rush end node shows the scores, whose booking completes the prologue. Both
// ends pay a little: a new game starts without cash, and an end that leaves none would end the
// story.
void WritePrologue(Output& out) {
    MissionScene scene;
    vzStartTrigger* root = MakeRoot(scene, u"Prologue");
    const PlayerCoupe coupe = MakePlayerCoupe(scene);
    vzCreateCar* car = coupe.car;
    vzCreateHumanDriver* driver = coupe.driver;
    auto* goal = scene.Make<vzCreateTextMessage>();
    goal->messageKey = kPrologueMessageKey;
    const MissionClock clock = MakeClock(scene, static_cast<int32_t>(kPrologueClock));
    const DelayedEnds ends = MakeDelayedEnds(scene, 100, kFightEndDelay);
    ends.lost->money = ends.won->money;
    ends.won->respect = ends.lost->respect = 0;

    // The places, in turn: a checkpoint whose banner stands across the way the car comes (the
    // banner runs along x; a quarter turn about y for a place reached along x), the point the
    // arrow shows while it is the next, and the arrow's reset once it is passed.
    std::vector<vzCheckpoint*> places;
    std::vector<vzTriggerTarget*> points;
    std::vector<vzHUDLink*> arrows;
    std::vector<vzResetTrigger*> arrowsOff;
    vzVec3 from = car->position;
    for (const vzVec3& at : kProloguePlaces) {
        auto* place = scene.Make<vzCheckpoint>();
        place->position = at;
        if (std::fabs(at.x - from.x) > std::fabs(at.z - from.z))
            place->rotation = {0.0f, 0.70710678f, 0.0f, 0.70710678f};
        auto* point = scene.Make<vzTriggerTarget>();
        point->position = at;
        auto* arrow = scene.Make<vzHUDLink>();
        arrow->mode = vzHUDLink::Arrow;
        arrow->colour = {0.2f, 1.0f, 0.3f, 1.0f};
        arrow->savedTargets = {point->id};
        auto* arrowOff = scene.Make<vzResetTrigger>();
        arrowOff->links = {arrow->id};
        place->links = {arrowOff->id};
        if (!places.empty()) places.back()->links.insert(places.back()->links.end(), {place->id, arrow->id});
        places.push_back(place);
        points.push_back(point);
        arrows.push_back(arrow);
        arrowsOff.push_back(arrowOff);
        from = at;
    }
    car->links.push_back(places.front()->id);

    // The ends: the first decides, the other is switched off.
    auto* decided = scene.Make<vzDisableTrigger>();
    auto* allPassed = scene.Make<vzDummyTrigger>();
    auto* wonText = scene.Make<vzCreateTextMessage>();
    wonText->messageKey = kPrologueWonKey;
    allPassed->links = {clock.stop->id, wonText->id, decided->id, ends.wonWait->id};
    places.back()->links.push_back(allPassed->id);
    auto* timeUp = scene.Make<vzDummyTrigger>();
    auto* timeUpText = scene.Make<vzCreateTextMessage>();
    timeUpText->messageKey = kPrologueTimeUpKey;
    timeUp->links = {timeUpText->id, decided->id, ends.lostWait->id};
    clock.timeUp->links.push_back(timeUp->id);
    decided->links = {allPassed->id, timeUp->id};

    vzLoadSky* sky = MakeSky(scene);
    root->links = {car->id, goal->id, clock.display->id, arrows.front()->id, sky->id};
    Place(root, 100, 100, 220, 160);
    Place(car, 300, 20, 450, 57);
    Place(driver, 500, 20, 650, 57);
    Place(goal, 300, 80, 450, 117);
    Place(sky, 300, 140, 450, 177);
    Place(clock, 300, 200);
    Place(timeUp, 900, 200, 1050, 237);
    Place(timeUpText, 1100, 180, 1250, 217);
    Place(ends.lostWait, 1100, 240, 1250, 277);
    Place(ends.lost, 1300, 240, 1450, 277);
    for (size_t i = 0; i < places.size(); ++i)
        PlaceRow(300, 340 + 60 * static_cast<int32_t>(i), {arrows[i], points[i], places[i], arrowsOff[i]});
    Place(allPassed, 1100, 460, 1250, 497);
    Place(wonText, 1300, 420, 1450, 457);
    Place(ends.wonWait, 1300, 480, 1450, 517);
    Place(ends.won, 1500, 480, 1650, 517);
    Place(decided, 1100, 340, 1250, 377);
    if (mkdir("Scripts", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot make folder Scripts");
        return;
    }
    Save(scene, root, "Scripts/Prologue.vzScript", out);
}

}  // namespace

std::vector<vzLanguageEntry> FrontEndTexts() {
    return {
        // Main menu, options menu, the new-game question.
        {700, u"Continue"},
        {701, u"Select Mission"},
        {702, u"New Game"},
        {703, u"Multiplayer"},
        {704, u"Options"},
        {705, u"Credits"},
        {706, u"Quit"},
        {710, u"Video"},
        {711, u"Audio"},
        {712, u"Controls"},
        {713, u"Back"},
        {720, u"Start a new game? Your progress will be lost."},
        {721, u"Yes"},
        {722, u"No"},
        // Option lists.
        {520, u"Off"},
        {521, u"On"},
        {66400, u"Low"},
        {66401, u"Medium"},
        {66402, u"High"},
        {640, u"Off"},
        {641, u"On"},
        {650, u"Off"},
        {651, u"Own car"},
        {652, u"All cars"},
        {653, u"All cars and shadows"},
        // Video page.
        {66405, u"Adapter"},
        {66406, u"Resolution"},
        {66407, u"Texture detail"},
        {66408, u"Shader detail"},
        {66409, u"Water reflection"},
        {66410, u"Brightness"},
        {66411, u"Contrast"},
        {66412, u"Back"},
        {66413, u"Car lights"},
        {66414, u"Motion blur"},
        // Audio page.
        {130, u"Effects volume"},
        {131, u"Music volume"},
        {132, u"Back"},
        // Controls page.
        {140, u"Device"},
        {141, u"Accelerate"},
        {142, u"Brake / reverse"},
        {143, u"Steer left"},
        {144, u"Steer right"},
        {145, u"Handbrake"},
        // The page shows 150 on the row of action 8 (lights) and 149 on that of action 9 (horn).
        {146, u"Boost"},
        {147, u"Gear up"},
        {148, u"Gear down"},
        {149, u"Horn"},
        {150, u"Lights"},
        {151, u"Change camera"},
        {152, u"Look back"},
        {153, u"Direct steering"},
        {154, u"Feedback strength"},
        {155, u"Reset car"},
        {156, u"Kick passenger out"},
        {160, u"Back"},
        {170, u"Keyboard and mouse"},
        // The profile's defaults: player name and lobby text.
        {50310, u"Player"},
        {50311, u"Ready to race"},
        // The prologue's goal and how it ended.
        {kPrologueMessageKey,
         u"Your first job: get to know your car. Drive through the 3 marked places within 60 seconds: the "
         u"arrow shows the way."},
        {kPrologueWonKey, u"Well driven: you know your car now!"},
        {kPrologueTimeUpKey, u"Time is up: the streets will be yours next time."},
    };
}

void WriteFrontEnd(Output& out) {
    if (mkdir("Menu", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot create Menu");
        return;
    }
    WritePictures(out);
    WriteMenuSounds(out);
    WritePrologue(out);
}

}  // namespace demodata
