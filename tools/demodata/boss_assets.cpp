// The chopper boss's assets: the helicopter "Models\Chopper.VZM" (loose; a body with its nose
// along -z and a tail boom, and the rotor nodes "Heli blades [main]" and "Heli blades [back]",
// each its own part turning about its hub) and its rotor loop "Audio\Heli.WAV" (archive).
#include <vector>

#include "tools/demodata/part_mesh.h"

namespace demodata {

namespace {

// The fuselage with skids and boom, the main rotor's two blades crossing at the hub, the tail
// rotor's two blades in the boom's side plane. World units: 15 to the metre.
constexpr vzVec3 kMainHub{0.0f, 16.0f, -2.0f};
constexpr vzVec3 kTailHub{4.0f, 6.0f, 68.0f};

void WriteChopperModel(Output& out) {
    PartMesh body;
    body.Box({0, 0, -4.0f}, {10.0f, 10.0f, 24.0f});  // cabin, nose toward -z
    body.Box({0, 4.0f, 42.0f}, {2.5f, 2.5f, 24.0f});  // tail boom
    body.Box({0, 10.0f, 64.0f}, {0.8f, 8.0f, 4.0f});  // fin
    body.Box({-8.0f, -13.0f, -4.0f}, {1.0f, 1.0f, 22.0f});  // skids
    body.Box({8.0f, -13.0f, -4.0f}, {1.0f, 1.0f, 22.0f});
    body.Box({0, 13.0f, -2.0f}, {2.0f, 3.0f, 2.0f});  // mast
    PartMesh main;
    main.Box({}, {50.0f, 0.4f, 2.0f});
    main.Box({}, {2.0f, 0.4f, 50.0f});
    PartMesh tail;
    tail.Box({}, {0.3f, 9.0f, 1.0f});
    tail.Box({}, {0.3f, 1.0f, 9.0f});

    // The body's box runs from the nose to the fin.
    const std::vector<ModelPart> parts = {
        {u"Chopper", body, vzBox{{0, 2.0f, 22.0f}, {10.0f, 15.0f, 50.0f}}, {}},
        {u"Heli blades [main]", main, vzBox{{}, {50.0f, 0.4f, 50.0f}}, kMainHub},
        {u"Heli blades [back]", tail, vzBox{{}, {0.3f, 9.0f, 9.0f}}, kTailHub},
    };
    SavePartsModel(u"Models\\Chopper.VZM", PartsModel(parts, u"Detail.TGA", u"vzMesh_Lit.VZS"), out);
}

// A second of rotor thumps (a dozen blade passes over a low hum) that loops without a seam.
void WriteRotorSound(Output& out) {
    Pcm rotor;
    constexpr int32_t kPasses = 12;
    for (int32_t i = 0; i < kPasses; ++i) {
        AddNoise(rotor, 0.03f, 0.7f, 40.0f, 0x4E11u + static_cast<uint32_t>(i));
        AddTone(rotor, 1.0f / kPasses - 0.03f, 70.0f, 70.0f, 0.25f, 1.0f);
    }
    AddAudio(out, "Heli.WAV", rotor);
}

}  // namespace

void WriteBossAssets(Output& out) {
    WriteChopperModel(out);
    WriteRotorSound(out);
}

}  // namespace demodata
