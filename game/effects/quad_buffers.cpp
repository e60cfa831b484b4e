// The decal and particle renderers' vertex ring, declaration and quad indices.
#include "game/effects/quad_buffers.h"

#include <cstring>

#include "engine/core/logger.h"
#include "engine/render/video.h"
#include "game/effects/vertex_layout.h"

// Parts that were never made are null, and deleting null does nothing, so this also holds after a
// partial Create.
vzQuadBuffers::~vzQuadBuffers() {
    delete ring;
    delete indices;
    delete declaration;
}

void vzQuadBuffers::Create(vzVideo* video, int32_t ringVertices, int32_t maxQuads, const char* owner) {
    hardwareColour = (video->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
    // The size must agree with the declaration below and with WriteVertex: 12 bytes of position,
    // 16 or 4 of colour and 8 of uv give 36 or 24, with the uv at byte 28 or 16.
    vertexSize = hardwareColour ? 36 : 24;
    if (hardwareColour)
        declaration = video->CreateVertexDeclaration({{0, 0, vzvertex::kFloat3, 0, vzvertex::kUsagePosition, 0},
                                                      {0, 12, vzvertex::kFloat4, 0, vzvertex::kUsageColour, 0},
                                                      {0, 28, vzvertex::kFloat2, 0, vzvertex::kUsageTexCoord, 0}});
    else
        declaration = video->CreateVertexDeclaration({{0, 0, vzvertex::kFloat3, 0, vzvertex::kUsagePosition, 0},
                                                      {0, 12, vzvertex::kColour, 0, vzvertex::kUsageColour, 0},
                                                      {0, 16, vzvertex::kFloat2, 0, vzvertex::kUsageTexCoord, 0}});
    ring = video->CreateVertexRing(vertexSize, ringVertices, hardwareColour);
    // 16-bit indices: 65536 vertices is the most they address.
    const int32_t indexCount = 6 * maxQuads;
    indices = video->CreateIndexBuffer(indexCount, ringVertices, false, hardwareColour);
    if (indices != nullptr && indices->Lock(0, indexCount, 0) != nullptr) {
        for (int32_t q = 0; q < maxQuads; ++q) {
            const uint32_t v = static_cast<uint32_t>(4 * q);
            // Both triangles share the edge v+1 to v+2, so a quad's corners must be written in
            // zigzag order, not around its outline. Quad 1 starts at vertex 4 and gives 4, 5, 6
            // and 5, 7, 6, both wound the same way.
            const uint32_t order[6] = {v, v + 1, v + 2, v + 1, v + 3, v + 2};
            for (int32_t k = 0; k < 6; ++k) *indices->Element(6 * q + k) = order[k];
        }
        indices->Unlock();
    }
    if (!HasRing() || indices == nullptr) LogPrintLevel1("%s: no vertex ring or index buffer", owner);
}

// A ring object can exist without its buffer, so both are tested.
bool vzQuadBuffers::HasRing() const { return ring != nullptr && ring->buffer != nullptr; }

void vzQuadBuffers::WriteVertex(uint8_t* out, int32_t index, const vzVec3& position, const vzColour& colour, float u,
                                float v) const {
    // The index counts vertices while the offset is in bytes: vertex 3 of the 24-byte layout
    // starts at byte 72.
    float* f = reinterpret_cast<float*>(out + static_cast<size_t>(index) * static_cast<size_t>(vertexSize));
    f[0] = position.x, f[1] = position.y, f[2] = position.z;
    if (hardwareColour) {
        f[3] = colour.r, f[4] = colour.g, f[5] = colour.b, f[6] = colour.a;
        f[7] = u, f[8] = v;
    } else {
        const uint32_t packed = vzvertex::PackColour(colour);
        // Copies the packed bits as they are; assigning the integer to f[3] would convert it to a
        // float and change them.
        std::memcpy(&f[3], &packed, 4);
        f[4] = u, f[5] = v;
    }
}
