// What the city needs beside its world file: the impact sounds of its dynamic objects
// ("Audio\Hit_*.WAV" in the archive), the street lights' halo and ground-pool textures, and
// the visibility file "Maps\World.VZV" made by the game's own grid
// code over the loaded demo city.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/file_sources.h"
#include "engine/render/texture_file.h"
#include "engine/render/texture_writer.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

// An A8R8G8B8 image of the colour (white unless given) whose alpha and brightness fall off from
// the centre.
vzTextureFile Glow(int32_t size, float power, float r = 1.0f, float g = 1.0f, float b = 1.0f) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    const float c = static_cast<float>(size) * 0.5f;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - c, static_cast<float>(y) + 0.5f - c) / c;
            const float a = std::pow(std::fmax(1.0f - d, 0.0f), power);
            const auto channel = [a](float c) { return static_cast<uint8_t>(std::lround(a * c * 255.0f)); };
            pixels.insert(pixels.end(), {channel(b), channel(g), channel(r), channel(1.0f)});  // B, G, R, A
        }
    return MakeTextureFile(kPixelA8R8G8B8, size, size, std::move(pixels));
}

}  // namespace

void WriteImpactSounds(Output& out) {
    // Two variants a set: a knock shaped by the material, each set with its own pitch and noise.
    struct SetSound {
        const char* name;
        float hz;
        float noise;
        float decay;
    };
    constexpr SetSound kSets[] = {{"Hit_Wood", 220.0f, 0.3f, 25.0f},   {"Hit_Phone", 900.0f, 0.2f, 12.0f},
                                  {"Hit_Light", 1400.0f, 0.2f, 18.0f}, {"Hit_Park", 700.0f, 0.25f, 14.0f},
                                  {"Hit_Metal", 520.0f, 0.35f, 8.0f},  {"Hit_Traffic", 620.0f, 0.3f, 10.0f},
                                  {"Hit_Leafs", 3000.0f, 0.6f, 30.0f}, {"Hit_Cone", 160.0f, 0.2f, 35.0f}};
    uint32_t seed = 31u;
    for (const SetSound& set : kSets)
        for (int32_t variant = 1; variant <= 2; ++variant) {
            Pcm pcm;
            const float pitch = variant == 1 ? 1.0f : 0.85f;
            AddNoise(pcm, 0.02f, set.noise, 60.0f, seed++);
            AddTone(pcm, 0.18f, set.hz * pitch, set.hz * pitch * 0.8f, 0.5f, set.decay);
            AddAudio(out, std::string(set.name) + std::to_string(variant) + ".WAV", pcm);
        }
}

void WriteLightDecalAssets(Output& out) {
    // The pools draw with the effects' additive decal shader "vzDecal_Add.VZS".
    if (!CreateFolder("Textures", out)) return;
    SaveTexture(u"Textures\\StreetHalo.VZT", Glow(64, 2.0f), out);
    // The street lights' pool: a warm light of less than half strength, which lifts the road at
    // night without washing it out to white under the sun (the pools are added to the picture).
    SaveTexture(u"Textures\\Lightmap.VZT", Glow(128, 1.5f, 0.42f, 0.38f, 0.3f), out);
    // The traffic lamps' red and green pools (amber lights both).
    SaveTexture(u"Textures\\Lightmap_R.VZT", Glow(128, 1.5f, 1.0f, 0.25f, 0.2f), out);
    SaveTexture(u"Textures\\Lightmap_G.VZT", Glow(128, 1.5f, 0.3f, 1.0f, 0.25f), out);
}

void WriteVisibility(Output& out) {
    // The game loads the city written beside it and compiles the grid without a video driver:
    // every occluder within the view distance of a block with ground is listed in it. A coarser
    // grid than the game's default keeps the file small for the few blocks of the demo city.
    constexpr int32_t kDemoSplitCount = 16;
    FileSources& sources = FileSources::Instance();
    sources.Clear();
    sources.Append(std::make_unique<vzDirectorySource>("."));
    const int32_t previousState = VisibilityFileState();
    const int32_t previousSplit = GridSplitCount();
    VisibilityFileState() = 0;  // compile even where an old file lies
    GridSplitCount() = kDemoSplitCount;
    {
        vzGameMLP game(false);
        game.world.name = u"Maps\\World.VZW";
        for (int32_t i = 0; i < 1000000 && !game.IsLoadingDone(); ++i) game.RunLoadingStep();
        if (game.world.loadFailed || game.world.boundsExtents.x == 0.0f) {
            out.errors.push_back("cannot load Maps/World.VZW for its visibility file");
        } else {
            game.world.grid.Compile(game.world, nullptr);
            if (!game.world.grid.Save(u"Maps\\World.VZV", true)) out.errors.push_back("cannot write Maps/World.VZV");
        }
    }
    GridSplitCount() = previousSplit;
    VisibilityFileState() = previousState;
    sources.Clear();
}

}  // namespace demodata
