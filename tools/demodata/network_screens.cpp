// The network screens' data: the multiplayer screen's background and buttons, the lobby's frames
// and chat scroll bar, the network maps (network_maps.h) and the texts of both screens.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "engine/render/texture_writer.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/network_maps.h"

namespace demodata {

namespace {

// A w x h A8R8G8B8 picture: colour (0xAARRGGBB) of each pixel, B G R A in the file.
template <class F>
void SavePicture(const char16_t* name, int32_t w, int32_t h, F colour, Output& out) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            for (int k = 0; k < 4; ++k) pixels.push_back(static_cast<uint8_t>(c >> (8 * k)));
        }
    if (!SaveTextureFile(name, MakeTextureFile(kPixelA8R8G8B8, w, h, pixels)))
        out.errors.push_back("cannot write " + NarrowFromWide(name));
}

uint32_t Argb(int a, int r, int g, int b) {
    return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
           (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

// What a button shows above its word.
enum class MPButtonPicture { kHost, kRefresh, kLocal, kInternet };

bool MPButtonPicturePixel(MPButtonPicture picture, int32_t x, int32_t y) {
    // The picture's middle is at (40, 24) of the 80 x 64 tile.
    const float dx = static_cast<float>(x) - 39.5f, dy = static_cast<float>(y) - 23.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    switch (picture) {
    case MPButtonPicture::kHost:  // a plus: open a game of one's own
        return (std::fabs(dx) < 3.0f && std::fabs(dy) < 15.0f) || (std::fabs(dy) < 3.0f && std::fabs(dx) < 15.0f);
    case MPButtonPicture::kRefresh: {  // a ring with a gap and an arrow head: look again
        const bool ring = r > 10.0f && r < 15.0f && !(dx > 0.0f && dy < 0.0f && dy > -dx);
        const bool head = x >= 48 && x < 58 && y >= 4 + (x - 48) / 2 && y < 14 - (x - 48) / 2;
        return ring || head;
    }
    case MPButtonPicture::kLocal: {  // three screens on one cable: the games of this network
        const bool cable = y >= 33 && y < 36 && x >= 16 && x < 64;
        bool screen = false;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t cx = 20 + 20 * k;
            screen =
                screen ||
                (x >= cx - 7 && x < cx + 7 && y >= 10 && y < 24 && !(x >= cx - 5 && x < cx + 5 && y >= 12 && y < 22)) ||
                (x >= cx - 1 && x < cx + 2 && y >= 24 && y < 34);
        }
        return cable || screen;
    }
    case MPButtonPicture::kInternet: {  // a globe: the games of the whole internet
        if (r >= 15.0f) return false;
        if (r > 13.0f) return true;
        const float ellipse = (dx * dx) / 36.0f + (dy * dy) / 196.0f;
        return std::fabs(dy) < 1.0f || std::fabs(dx) < 1.0f || std::fabs(std::fabs(dy) - 7.0f) < 1.0f ||
               std::fabs(ellipse - 1.0f) < 0.15f;
    }
    }
    return false;
}

// An 80 x 64 button: a framed tile in the colour with its picture and its word in white.
void SaveButton(const char16_t* name, MPButtonPicture picture, const char* word, int r, int g, int b, Output& out) {
    SavePicture(
        name, 80, 64,
        [&](int32_t x, int32_t y) {
            if (x < 3 || y < 3 || x >= 77 || y >= 61) return Argb(255, 230, 230, 230);
            if (MPButtonPicturePixel(picture, x, y) || BlockWordPixel(word, 80, 47, 1, x, y))
                return Argb(255, 255, 255, 255);
            return Argb(220, r, g, b);
        },
        out);
}

}  // namespace

std::vector<vzLanguageEntry> NetworkScreenTexts() {
    std::vector<vzLanguageEntry> texts{
        // The multiplayer screen's host list.
        {1100300, u"Game"},
        {1100301, u"Host"},
        {1100302, u"Players"},
        // What a host shows of itself in the lists.
        {1100317, u"Demo host"},
        // The lobby's notices: a player's first name, then a new one.
        {1100400, u"%s joined the game"},
        {1100401, u"%s is now called %s"},
        {50043, u"Kick"},
        {50150, u"Player"},
        {50151, u"Car"},
        {50152, u"Ready"},
        {50301, u"Game"},
        {50302, u"No car"},
        {50303, u"Ready"},
        {50304, u"Waiting"},
    };
    // The network maps' titles, descriptions and start messages.
    for (vzLanguageEntry& e : NetworkMapTexts()) texts.push_back(std::move(e));
    return texts;
}

void WriteNetworkScreens(Output& out) {
    if (mkdir("Menu", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot make folder Menu");
        return;
    }
    // The multiplayer screen's background (stretched over the screen): a cool vertical ramp with
    // a darker band behind the host list.
    SavePicture(
        u"Menu\\MPJoin.VZT", 64, 64,
        [](int32_t x, int32_t y) {
            const bool list = x >= 8 && x < 56 && y >= 21 && y < 51;
            return list ? Argb(255, 10, 20, 40) : Argb(255, 20 + y, 40 + y, 90 + y);
        },
        out);
    // The buttons: host a game, look for games again, and the list being shown (the local
    // network's or the internet's; a click shows the other).
    SaveButton(u"Menu\\MPCreate.VZT", MPButtonPicture::kHost, "HOST", 40, 140, 60, out);
    SaveButton(u"Menu\\MPRefresh.VZT", MPButtonPicture::kRefresh, "REFRESH", 40, 90, 160, out);
    SaveButton(u"Menu\\MPConnect_Local.VZT", MPButtonPicture::kLocal, "LOCAL", 160, 120, 40, out);
    SaveButton(u"Menu\\MPConnect_Live.VZT", MPButtonPicture::kInternet, "INTERNET", 150, 50, 150, out);
    // The lobby's frames: the top panel and the three pieces of the bottom strip.
    SavePicture(
        u"Menu\\MS_Main3.vzt", 500, 190, [](int32_t, int32_t y) { return Argb(160, 10, 10, 20 + y / 4); }, out);
    SavePicture(
        u"Menu\\MS_Main1.vzt", 160, 180, [](int32_t, int32_t) { return Argb(140, 20, 20, 30); }, out);
    SavePicture(
        u"Menu\\MS_Main2.vzt", 340, 120, [](int32_t, int32_t) { return Argb(140, 25, 25, 35); }, out);
    SavePicture(
        u"Menu\\MS_Main4.vzt", 500, 40, [](int32_t, int32_t) { return Argb(180, 30, 30, 45); }, out);
    // The chat list's scroll bar: the track and the slider.
    SavePicture(
        u"Menu\\chatbar_basic.vzt", 16, 64, [](int32_t, int32_t) { return Argb(120, 200, 200, 200); }, out);
    SavePicture(
        u"Menu\\chatslider_basic.vzt", 16, 32, [](int32_t, int32_t) { return Argb(230, 240, 240, 240); }, out);

    WriteNetworkMaps(out);
}

}  // namespace demodata
