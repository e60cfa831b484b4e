// A triangle list of one-sided model geometry being built from quads and boxes: lit vertices
// (position, normal, uv; 32 bytes) or, with a bone, the 36-byte records of skinned bodies.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh_writer.h"

namespace demodata {

// Position, normal, uv: the layout "vzMesh_Lit.VZS" reads.
inline const std::vector<vzVertexElement> kLitElements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}};
// Position, bone index, normal, uv: the 36-byte records of skinned bodies.
inline const std::vector<vzVertexElement> kSkinElements = {
    {0, 0, 2, 0, 0, 0}, {0, 12, 0, 0, 2, 0}, {0, 16, 2, 0, 3, 0}, {0, 28, 1, 0, 5, 0}};

// A geometry block of one stream: lit vertices (32 bytes each) or skinned ones (36) and the
// triangle indices.
inline vzMeshFileGeometry MeshGeometry(const std::vector<uint8_t>& bytes, int32_t vertices,
                                       const std::vector<int32_t>& indices, bool skinned = false) {
    vzMeshFileGeometry g;
    g.elements = skinned ? kSkinElements : kLitElements;
    g.vertexCount = vertices;
    vzMeshFileStream stream;
    stream.stride = skinned ? 36 : 32;
    stream.bytes = bytes;
    g.streams.push_back(std::move(stream));
    g.indices = indices;
    return g;
}

// A material of the effect with the texture as its "DiffuseTex".
inline vzMeshFileMaterial TexturedMaterial(const vzString& effect, const vzString& texture) {
    vzMeshFileMaterial m;
    m.effect = effect;
    vzMeshFileParam tex;
    tex.name = u"DiffuseTex";
    tex.type = 1;
    tex.texture = texture;
    m.params.push_back(tex);
    return m;
}

struct LitMesh {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> indices;
    int32_t vertices = 0;
    float bone = -1.0f;  // < 0: the lit vertex without a bone index

    void Vertex(const vzVec3& p, const vzVec3& n, const vzVec2& uv) {
        if (bone >= 0.0f)
            AppendSkinVertex(bytes, p, bone, n, uv);
        else
            AppendFloats(bytes, {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
        ++vertices;
    }

    // Front faces are clockwise on screen seen from the side the facing vector points to.
    void Triangle(int32_t a, int32_t b, int32_t c, const vzVec3& pa, const vzVec3& pb, const vzVec3& pc,
                  const vzVec3& facing) {
        const vzVec3 n = vzVec3::Cross(pb - pa, pc - pa);
        if (vzVec3::Dot(n, facing) >= 0.0f)
            indices.insert(indices.end(), {a, b, c});
        else
            indices.insert(indices.end(), {a, c, b});
    }

    // A flat quad around c with normal n; u and v are its half axes, the texture repeats uvScale
    // times across it.
    void Quad(const vzVec3& c, const vzVec3& n, const vzVec3& u, const vzVec3& v, float uvScale = 1.0f) {
        const int32_t first = vertices;
        const vzVec3 p[4] = {c - u - v, c - u + v, c + u + v, c + u - v};
        const vzVec2 t[4] = {{0, uvScale}, {0, 0}, {uvScale, 0}, {uvScale, uvScale}};
        for (int i = 0; i < 4; ++i) Vertex(p[i], n, t[i]);
        Triangle(first, first + 1, first + 2, p[0], p[1], p[2], n);
        Triangle(first, first + 2, first + 3, p[0], p[2], p[3], n);
    }

    void Box(const vzVec3& centre, const vzVec3& half) {
        const vzVec3 axes[3] = {{half.x, 0, 0}, {0, half.y, 0}, {0, 0, half.z}};
        for (int a = 0; a < 3; ++a) {
            for (float sign : {1.0f, -1.0f}) {
                vzVec3 n{};
                (&n.x)[a] = sign;
                Quad(centre + axes[a] * sign, n, axes[(a + 1) % 3], axes[(a + 2) % 3]);
            }
        }
    }
};

}  // namespace demodata
