// What the decal and particle renderers draw their quads from: a ring of vertices (position,
// colour, uv), their declaration, and an index buffer holding two triangles for every quad of
// the ring. With hardware vertex processing the colour is four floats (36-byte vertices), else
// one packed A8R8G8B8 value (24 bytes).
#pragma once

#include <cstdint>

#include "engine/core/math.h"

class vzBufferRing;
class vzIndexBuffer;
class vzVertexDeclaration;
class vzVideo;

class vzQuadBuffers {
public:
    vzQuadBuffers() = default;
    ~vzQuadBuffers();
    vzQuadBuffers(const vzQuadBuffers&) = delete;
    vzQuadBuffers& operator=(const vzQuadBuffers&) = delete;

    // Makes the ring of ringVertices vertices and the indices of maxQuads quads; a part the
    // driver cannot make stays null, and the owner is named in the log line that says so.
    void Create(vzVideo* video, int32_t ringVertices, int32_t maxQuads, const char* owner);
    bool HasRing() const;
    // Vertex `index` of the locked vertices at `out`.
    void WriteVertex(uint8_t* out, int32_t index, const vzVec3& position, const vzColour& colour, float u,
                     float v) const;

    bool hardwareColour = true;
    int32_t vertexSize = 36;
    vzVertexDeclaration* declaration = nullptr;
    vzBufferRing* ring = nullptr;
    vzIndexBuffer* indices = nullptr;
};
