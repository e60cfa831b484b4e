// Small lit models built from boxes, quads and rings: each part one geometry (position, normal,
// uv; 32 bytes a vertex) with its own node, all with one material; and the archive's sounds.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/mesh_writer.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/lit_mesh.h"
#include "tools/demodata/synth.h"

namespace demodata {

// Lit vertices (position, normal, uv) and triangle indices of one part.
struct PartMesh {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> indices;
    int32_t vertices = 0;

    int32_t Vertex(const vzVec3& p, const vzVec3& n, float u, float v) {
        AppendFloats(bytes, {p.x, p.y, p.z, n.x, n.y, n.z, u, v});
        return vertices++;
    }
    // A quad facing n (both windings, so it shows from either side when culling is on).
    void Quad(const vzVec3& c, const vzVec3& n, const vzVec3& u, const vzVec3& v) {
        const int32_t a = Vertex(c - u - v, n, 0, 1), b = Vertex(c - u + v, n, 0, 0);
        const int32_t d = Vertex(c + u + v, n, 1, 0), e = Vertex(c + u - v, n, 1, 1);
        indices.insert(indices.end(), {a, b, d, a, d, e, a, d, b, a, e, d});
    }
    void Box(const vzVec3& centre, const vzVec3& half) {
        const vzVec3 axes[3] = {{half.x, 0, 0}, {0, half.y, 0}, {0, 0, half.z}};
        for (int a = 0; a < 3; ++a)
            for (float sign : {1.0f, -1.0f}) {
                vzVec3 n{};
                (&n.x)[a] = sign;
                Quad(centre + axes[a] * sign, n, axes[(a + 1) % 3], axes[(a + 2) % 3]);
            }
    }
    // A flat ring in the xz plane between the two radii.
    void Ring(float inner, float outer, int32_t segments) {
        constexpr float kPi = 3.14159265f;
        for (int32_t i = 0; i < segments; ++i) {
            const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
            const vzVec3 up{0, 1, 0};
            const vzVec3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
            const int32_t p = Vertex(d0 * inner, up, 0, 0), q = Vertex(d0 * outer, up, 1, 0);
            const int32_t r = Vertex(d1 * outer, up, 1, 1), s = Vertex(d1 * inner, up, 0, 1);
            indices.insert(indices.end(), {p, q, r, p, r, s, p, r, q, p, s, r});
        }
    }
};

struct ModelPart {
    const char16_t* name;
    PartMesh mesh;
    vzBox box;
    vzVec3 position;  // the node's place in the model
};

// One geometry and node per part, all with the one material (the effect with the texture as its
// "DiffuseTex").
inline vzMeshFile PartsModel(const std::vector<ModelPart>& parts, const char16_t* texture, const char16_t* effect) {
    vzMeshFile file;
    file.materials.push_back(TexturedMaterial(effect, texture));
    for (size_t i = 0; i < parts.size(); ++i) {
        const PartMesh& m = parts[i].mesh;
        file.geometry.push_back(MeshGeometry(m.bytes, m.vertices, m.indices));
        vzMeshFilePart part;
        part.box = parts[i].box;
        part.name = parts[i].name;
        part.batches.push_back({static_cast<int32_t>(i), 0, 0, m.vertices, 0, static_cast<int32_t>(m.indices.size())});
        file.parts.push_back(std::move(part));
        vzMeshFileNode node;
        node.name = parts[i].name;
        node.position = parts[i].position;
        node.part = static_cast<int32_t>(i);
        file.nodes.push_back(node);
    }
    return file;
}

inline void SavePartsModel(const char16_t* fileName, const vzMeshFile& file, Output& out) {
    if (!WriteMeshFile(fileName, file)) out.errors.push_back("cannot write " + NarrowFromWide(fileName));
}

}  // namespace demodata
