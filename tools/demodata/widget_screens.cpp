// The widget screens' data: the hover sound, the high-score picture, the select menu's background
// and character picture, the select menu's and high-score panel's texts, and the story missions
// the select menu lists ("Scripts\Mission*.vzScript").
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

uint32_t Rgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           static_cast<uint32_t>(b & 0xFF);
}

}  // namespace

std::vector<vzLanguageEntry> WidgetScreenTexts() {
    return {
        {50000, u"Back"},
        {50002, u"<"},
        {50003, u">"},
        {50006, u"Start"},
        {50013, u"On"},
        {50014, u"Off"},
        {50015, u"Car option"},
        {50050, u"Choose your car"},
        {50051, u"Cash: %d"},
        {50052, u"Mission %d"},
        {50053, u"Won: %d"},
        {50054, u"Lost: %d"},
        {50060, u"0-100: %.1f s"},
        {50061, u"Top speed: %.0f km/h"},
        {50062, u"Weight: %.0f kg"},
        {50063, u"Fuel: %.0f"},
        {50064, u"Damage: %.0f%%"},
        {50300, u"Name"},
        // The demo missions' titles and descriptions.
        {50110, u"First run"},
        {50111, u"Race three rivals round the city: first across the line wins."},
        {50114, u"Chopper hunt"},
        {50115,
         u"Four helicopters come for your car one after another: turn to face each and fire rockets with F. "
         u"Bring all four down within 120 seconds."},
        // The high-score tables' headers.
        {60200, u"Name"},
        {60201, u"Car"},
        {60202, u"Time"},
        {60203, u"Score"},
    };
}

void WriteWidgetScreens(Output& out) {
    // The buttons' hover sound: a soft short tick.
    Pcm hover;
    AddTone(hover, 0.035f, 1760.0f, 1980.0f, 0.25f, 40.0f);
    MemoryWriter wav;
    WriteWav(wav, hover);
    out.archive.push_back({"Audio/MouseOver.WAV", wav.Bytes()});

    if (mkdir("Menu", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot make folder Menu");
        return;
    }
    // The high-score picture (drawn at its own size over the 800 x 600 screen): a dark blue
    // ramp with two lighter bands behind the tables.
    SaveArgb(
        u"Menu\\HighScore.VZT", 800, 600,
        [](int32_t x, int32_t y) {
            const bool left = x >= 10 && x < 380 && y >= 160 && y < 405;
            const bool right = x >= 405 && x < 795 && y >= 305 && y < 490;
            const int v = 24 + y * 40 / 600;
            return left || right ? Rgb(v + 30, v + 40, v + 90) : Rgb(v / 2, v / 2, v + 20);
        },
        out);
    // The select menu's background (stretched over the screen): a warm vertical ramp.
    SaveArgb(
        u"Menu\\MS_background.VZT", 64, 64, [](int32_t, int32_t y) { return Rgb(96 + y, 48 + y / 2, 24); }, out);
    // The story character's picture for a profile without a character name ("Menu_%s.VZT"
    // with an empty name): a framed silhouette.
    SaveArgb(
        u"Menu\\Menu_.VZT", 256, 256,
        [](int32_t x, int32_t y) {
            if (x < 4 || y < 4 || x >= 252 || y >= 252) return Rgb(230, 200, 120);
            const float dx = static_cast<float>(x - 128);
            const float head = std::hypot(dx, static_cast<float>(y - 90));
            const bool body = y > 140 && std::fabs(dx) < 40.0f + static_cast<float>(y - 140) * 0.4f;
            return head < 36.0f || body ? Rgb(30, 30, 40) : Rgb(150, 110, 70);
        },
        out);

    // The story missions themselves are written with the other missions (missions.cpp,
    // combat_mission.cpp).
}

}  // namespace demodata
