// The car weapons' assets: the HUD icons ("Hud_ChainGun.VZT", "Hud_Missile.VZT", "Hud_Rocket.VZT",
// "Hud_Airstrike.VZT", "Hud_Mine.VZT", "Hud_Flamer.VZT"), the mini gun model "Models\Chaingun.VZM"
// (a body, the barrel node "vulcan_rotate" and the muzzle flame node "vulcan_flame") and the flame
// blade "Models\FireBlade.VZM", and in the archive the weapons' activation, launch and loop sounds
// and the pickups' refuel sound "Fuel.WAV".
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <string>

#include "engine/render/mesh_writer.h"
#include "engine/render/texture_file.h"
#include "engine/render/texture_writer.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/part_mesh.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

// A 64 x 64 icon: a dark rounded plate with the weapon's sign in its colour.
template <class F>
void SaveIcon(const char16_t* name, std::array<uint8_t, 3> colour, F sign, Output& out) {
    // The samples are taken at pixel centres and mapped to -1..1 on both axes: x = 0 gives 0.5 /
    // 64 * 2 - 1 = -0.984 and x = 63 gives 0.984, so the range is symmetric and a sign's shape
    // does not depend on the icon's size.
    constexpr int32_t kSize = 64;
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
            const float fy = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
            // Pixels 3 to 60 of each axis pass (x = 3 gives -0.891, x = 2 gives -0.922), which
            // leaves a fully transparent margin of three pixels on every side.
            const bool plate = std::fabs(fx) < 0.92f && std::fabs(fy) < 0.92f;
            std::array<uint8_t, 4> rgba{24, 24, 28, static_cast<uint8_t>(plate ? 200 : 0)};
            // The sign is asked only inside the plate, so a shape without a limit of its own, such
            // as the airstrike's upright bar, is cut off at the plate's edge.
            if (plate && sign(fx, fy)) rgba = {colour[0], colour[1], colour[2], 255};
            // A8R8G8B8 is a little-endian 32-bit word, so its bytes lie in memory as blue, green,
            // red, alpha.
            pixels.insert(pixels.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
        }
    // A failed icon is only recorded, and the remaining assets are still written.
    if (!SaveTextureFile(name, MakeTextureFile(kPixelA8R8G8B8, kSize, kSize, std::move(pixels))))
        out.errors.push_back("cannot write " + NarrowFromWide(name));
}

Pcm Chirp(float seconds, float fromHz, float toHz, float volume, float decay) {
    Pcm pcm;
    AddTone(pcm, seconds, fromHz, toHz, volume, decay);
    return pcm;
}

Pcm Hiss(float seconds, float volume, float decay, uint32_t seed) {
    Pcm pcm;
    AddNoise(pcm, seconds, volume, decay, seed);
    return pcm;
}

}  // namespace

// The folders come first because the models and icons are saved by paths under them. A folder that
// already exists is accepted, so the tool can run again over its own output.
void WriteWeapons(Output& out) {
    for (const char* folder : {"Models", "Textures"})
        if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
            // This return also skips the sounds, although they go to the archive and need neither
            // folder.
            out.errors.push_back(std::string("cannot create ") + folder);
            return;
        }
    // The gun points along -z (the car's forward axis); the barrel turns about z.
    std::vector<ModelPart> gun(3);
    gun[0].name = u"CHAINGUN";
    gun[0].mesh.Box({0, 0, 0}, {1.5f, 1.5f, 3.0f});
    gun[0].box = {{0, 0, 0}, {1.5f, 1.5f, 3.0f}};
    gun[1].name = u"vulcan_rotate";
    // The two barrels lie evenly on either side of x = 0, so they turn about the node's z axis in
    // balance.
    gun[1].mesh.Box({0.5f, 0, -3.0f}, {0.3f, 0.3f, 3.0f});
    gun[1].mesh.Box({-0.5f, 0, -3.0f}, {0.3f, 0.3f, 3.0f});
    // The box is set by hand and must enclose both barrels: 0.5 to the barrel's centre plus its
    // half width 0.3 gives 0.8. Change it together with the meshes.
    gun[1].box = {{0, 0, -3.0f}, {0.8f, 0.3f, 3.0f}};
    gun[1].position = {0, 0, -3.0f};
    gun[2].name = u"vulcan_flame";
    gun[2].mesh.Box({0, 0, -1.0f}, {1.0f, 1.0f, 1.0f});
    gun[2].box = {{0, 0, -1.0f}, {1.0f, 1.0f, 1.0f}};
    gun[2].position = {0, 0, -6.0f};
    SavePartsModel(u"Models\\Chaingun.VZM", PartsModel(gun, u"Shiny.TGA", u"vzMesh_Lit.VZS"), out);
    // A flame blade reaches 12 ahead of its flame point (along -z).
    std::vector<ModelPart> blade(1);
    blade[0].name = u"FIREBLADE";
    blade[0].mesh.Box({0, 0, -6.0f}, {2.0f, 2.0f, 6.0f});
    blade[0].box = {{0, 0, -6.0f}, {2.0f, 2.0f, 6.0f}};
    SavePartsModel(u"Models\\FireBlade.VZM", PartsModel(blade, u"Shiny.TGA", u"vzMesh_Lit.VZS"), out);

    SaveIcon(
        u"Textures\\Hud_ChainGun.VZT", {230, 200, 60},
        [](float x, float y) { return std::fabs(y) < 0.12f && x > -0.7f && x < 0.7f; }, out);
    SaveIcon(
        u"Textures\\Hud_Missile.VZT", {230, 80, 60},
        [](float x, float y) { return std::fabs(x) < 0.15f && std::fabs(y) < 0.7f; }, out);
    SaveIcon(
        u"Textures\\Hud_Rocket.VZT", {240, 140, 40},
        [](float x, float y) {
            // Two upright bars, each 0.24 wide; the plate shows between them from x = -0.18 to
            // 0.18.
            return (std::fabs(x - 0.3f) < 0.12f || std::fabs(x + 0.3f) < 0.12f) && std::fabs(y) < 0.6f;
        },
        out);
    SaveIcon(
        u"Textures\\Hud_Airstrike.VZT", {120, 180, 240},
        [](float x, float y) { return std::fabs(x) < 0.1f || (std::fabs(y + 0.1f) < 0.1f && std::fabs(x) < 0.7f); },
        out);
    SaveIcon(
        u"Textures\\Hud_Mine.VZT", {200, 60, 200}, [](float x, float y) { return x * x + y * y < 0.3f; }, out);
    // The half width shrinks from 0.6 at y = -0.6 to 0 at y = 0.9 (0.6 - 1.5 * 0.4), so the tip
    // ends just inside the plate.
    SaveIcon(
        u"Textures\\Hud_Flamer.VZT", {255, 110, 20},
        [](float x, float y) { return y > -0.6f && std::fabs(x) < 0.6f - (y + 0.6f) * 0.4f; }, out);

    AddAudio(out, "Chain_Active.WAV", Chirp(0.2f, 300.0f, 600.0f, 0.5f, 10.0f));
    AddAudio(out, "Missile_Active.WAV", Chirp(0.2f, 500.0f, 900.0f, 0.5f, 10.0f));
    AddAudio(out, "Rocket_Active.WAV", Chirp(0.2f, 400.0f, 800.0f, 0.5f, 10.0f));
    AddAudio(out, "Airstrike_Active.WAV", Chirp(0.3f, 700.0f, 500.0f, 0.5f, 8.0f));
    AddAudio(out, "Mine_Active.WAV", Chirp(0.2f, 250.0f, 350.0f, 0.5f, 10.0f));
    AddAudio(out, "Flamer_Active.WAV", Hiss(0.3f, 0.4f, 8.0f, 701u));
    // The sweep ends at 400 Hz, where Chain_End.WAV begins, so the spin-down takes up the pitch
    // the spin-up reached.
    AddAudio(out, "Chain_Start.WAV", Chirp(0.15f, 100.0f, 400.0f, 0.4f, 5.0f));
    // The decay is 0 here and in FlamerFire.WAV: a looped sound that faded would jump in loudness
    // at each repeat.
    AddAudio(out, "Chain_Fire.WAV", Hiss(0.25f, 0.5f, 0.0f, 702u));
    AddAudio(out, "Chain_End.WAV", Chirp(0.3f, 400.0f, 80.0f, 0.4f, 6.0f));
    AddAudio(out, "Missile_Start.WAV", Hiss(0.5f, 0.6f, 4.0f, 703u));
    AddAudio(out, "Rocket_Start.WAV", Hiss(0.4f, 0.6f, 5.0f, 704u));
    AddAudio(out, "Airstrike_Start.WAV", Chirp(0.6f, 900.0f, 300.0f, 0.5f, 2.0f));
    AddAudio(out, "MineFire.WAV", Chirp(0.1f, 200.0f, 150.0f, 0.6f, 20.0f));
    AddAudio(out, "FlamerFire.WAV", Hiss(0.5f, 0.5f, 0.0f, 705u));
    AddAudio(out, "Fuel.WAV", Chirp(0.3f, 600.0f, 1200.0f, 0.4f, 6.0f));
}

}  // namespace demodata
