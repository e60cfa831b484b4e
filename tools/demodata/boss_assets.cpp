// The chopper boss's assets: the helicopter "Models\Chopper.VZM" (loose; a body with its nose
// along -z and a tail boom, and the rotor nodes "Heli blades [main]" and "Heli blades [back]",
// each its own part turning about its hub) and its rotor loop "Audio\Heli.WAV" (archive).
#include <cmath>
#include <string>

#include "engine/render/mesh_writer.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

// Lit vertices (position, normal, uv) and triangles of one piece, around the piece's own origin.
struct Piece {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> indices;
    int32_t vertices = 0;

    int32_t Vertex(const vzVec3& p, const vzVec3& n, float u, float v) {
        AppendFloats(bytes, {p.x, p.y, p.z, n.x, n.y, n.z, u, v});
        return vertices++;
    }
    // A box of both windings, so that it shows from either side.
    void Box(const vzVec3& centre, const vzVec3& half) {
        const vzVec3 axes[3] = {{half.x, 0, 0}, {0, half.y, 0}, {0, 0, half.z}};
        for (int a = 0; a < 3; ++a)
            for (float sign : {1.0f, -1.0f}) {
                vzVec3 n{};
                (&n.x)[a] = sign;
                const vzVec3 c = centre + axes[a] * sign;
                const vzVec3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
                const int32_t i0 = Vertex(c - u - v, n, 0, 1), i1 = Vertex(c - u + v, n, 0, 0);
                const int32_t i2 = Vertex(c + u + v, n, 1, 0), i3 = Vertex(c + u - v, n, 1, 1);
                indices.insert(indices.end(), {i0, i1, i2, i0, i2, i3, i0, i2, i1, i0, i3, i2});
            }
    }
};

// The fuselage with skids and boom, the main rotor's two blades crossing at the hub, the tail
// rotor's two blades in the boom's side plane. World units: 15 to the metre.
constexpr vzVec3 kMainHub{0.0f, 16.0f, -2.0f};
constexpr vzVec3 kTailHub{4.0f, 6.0f, 68.0f};

void WriteChopperModel(Output& out) {
    Piece body;
    body.Box({0, 0, -4.0f}, {10.0f, 10.0f, 24.0f});  // cabin, nose toward -z
    body.Box({0, 4.0f, 42.0f}, {2.5f, 2.5f, 24.0f});  // tail boom
    body.Box({0, 10.0f, 64.0f}, {0.8f, 8.0f, 4.0f});  // fin
    body.Box({-8.0f, -13.0f, -4.0f}, {1.0f, 1.0f, 22.0f});  // skids
    body.Box({8.0f, -13.0f, -4.0f}, {1.0f, 1.0f, 22.0f});
    body.Box({0, 13.0f, -2.0f}, {2.0f, 3.0f, 2.0f});  // mast
    Piece main;
    main.Box({}, {50.0f, 0.4f, 2.0f});
    main.Box({}, {2.0f, 0.4f, 50.0f});
    Piece tail;
    tail.Box({}, {0.3f, 9.0f, 1.0f});
    tail.Box({}, {0.3f, 1.0f, 9.0f});

    vzMeshFile file;
    vzMeshFileMaterial material;
    material.effect = u"vzMesh_Lit.VZS";
    vzMeshFileParam texture;
    texture.name = u"DiffuseTex";
    texture.type = 1;
    texture.texture = u"Detail.TGA";
    material.params.push_back(texture);
    file.materials.push_back(std::move(material));
    struct Named {
        const Piece* piece;
        const char16_t* name;
        vzVec3 hub;
        vzVec3 half;
    };
    const Named pieces[] = {
        {&body, u"Chopper", {}, {10.0f, 18.0f, 72.0f}},
        {&main, u"Heli blades [main]", kMainHub, {50.0f, 0.4f, 50.0f}},
        {&tail, u"Heli blades [back]", kTailHub, {0.3f, 9.0f, 9.0f}},
    };
    for (int32_t i = 0; i < 3; ++i) {
        const Named& n = pieces[i];
        vzMeshFileGeometry g;
        g.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}};
        g.vertexCount = n.piece->vertices;
        vzMeshFileStream stream;
        stream.stride = 32;
        stream.bytes = n.piece->bytes;
        g.streams.push_back(std::move(stream));
        g.indices = n.piece->indices;
        file.geometry.push_back(std::move(g));
        vzMeshFilePart part;
        // The body's box runs from the nose to the fin.
        part.box = i == 0 ? vzBox{{0, 2.0f, 22.0f}, {10.0f, 15.0f, 50.0f}} : vzBox{{}, n.half};
        part.name = n.name;
        part.batches.push_back({i, 0, 0, n.piece->vertices, 0, static_cast<int32_t>(n.piece->indices.size())});
        file.parts.push_back(std::move(part));
        vzMeshFileNode node;
        node.name = n.name;
        node.position = n.hub;
        node.part = i;
        file.nodes.push_back(node);
    }
    if (!WriteMeshFile(u"Models\\Chopper.VZM", file)) out.errors.push_back("cannot write Models/Chopper.VZM");
}

// A second of rotor thumps (a dozen blade passes over a low hum) that loops without a seam.
void WriteRotorSound(Output& out) {
    Pcm rotor;
    constexpr int32_t kPasses = 12;
    for (int32_t i = 0; i < kPasses; ++i) {
        AddNoise(rotor, 0.03f, 0.7f, 40.0f, 0x4E11u + static_cast<uint32_t>(i));
        AddTone(rotor, 1.0f / kPasses - 0.03f, 70.0f, 70.0f, 0.25f, 1.0f);
    }
    MemoryWriter wav;
    WriteWav(wav, rotor);
    out.archive.push_back({"Audio/Heli.WAV", wav.Bytes()});
}

}  // namespace

void WriteBossAssets(Output& out) {
    WriteChopperModel(out);
    WriteRotorSound(out);
}

}  // namespace demodata
