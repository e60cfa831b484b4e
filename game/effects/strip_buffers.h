// What an effect that writes its own geometry in place (skid marks, speed trails) draws with: its
// vertex declaration, a dynamic vertex and index buffer, the texture it binds as "Tex0" and its
// effect, made on the game's video driver and deleted with the owner.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/video.h"

class vzShaderVars;

class vzStripBuffers {
public:
    vzStripBuffers() = default;
    ~vzStripBuffers();
    vzStripBuffers(const vzStripBuffers&) = delete;
    vzStripBuffers& operator=(const vzStripBuffers&) = delete;

    // Makes everything on the driver (nothing without one): vertexCount vertices of vertexSize
    // bytes laid out as `elements`, indexCount indices, the texture set on the owner's variables
    // as tex0Id, and the effect, which reads those variables.
    void Create(vzVideo* video, vzShaderVars& vars, int32_t tex0Id, const std::vector<vzVertexElement>& elements,
                int32_t vertexSize, int32_t vertexCount, int32_t indexCount, const vzString& textureName,
                const vzString& shaderName);
    // Whether the effect draws in any pass of the mask (never without an effect).
    bool DrawsIn(uint32_t passMask) const;
    // Draws the range of the buffers in the pass; the owner has set the range's variables.
    void Draw(int32_t pass, int32_t indexStart, int32_t indexCount, int32_t vertexStart, int32_t vertexCount) const;

    vzVideo* video = nullptr;
    vzVertexDeclaration* declaration = nullptr;
    vzVertexBuffer* vertices = nullptr;
    vzIndexBuffer* indices = nullptr;
    vzTexture* texture = nullptr;
    vzShader* shader = nullptr;
};
