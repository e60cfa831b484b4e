// vzCarShadow: the dark blob under each visible car. A car that passes its visibility test hands
// its shadow quad (already projected onto the ground) to AddQuad; all quads of a frame go into
// one lock of a vertex ring and are drawn with one indexed draw in the passes of
// "vzCarShadow.VZS". One instance per running game (CarShadowRenderer).
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/shader_vars.h"
#include "game/world/world.h"

class vzBufferRing;
class vzIndexBuffer;
class vzShader;
class vzTexture;
class vzVertexDeclaration;
class vzVideo;

namespace names {
VZ_REGNAME(vzCarShadow);
}  // namespace names

class vzCarShadow : public vzObject {
    VZ_CLASS(vzCarShadow, vzObject, names::vzCarShadow)
public:
    static constexpr int32_t kRingVertices = 3072;
    // One lock holds 64 quads; quads beyond them are dropped for the frame.
    static constexpr int32_t kQuadsPerLock = 64;
    // The static index buffer describes 768 quads (the whole ring).
    static constexpr int32_t kIndexedQuads = 768;

    // 20 bytes: position, texture coordinates.
    struct Vertex {
        vzVec3 position;
        float u, v;
    };

    // Builds the buffers, loads "CarShadow.VZT" and "vzCarShadow.VZS" and sets CarShadowRenderer;
    // parent is the block the shader variables inherit from (the world's). Without a video
    // driver the object draws nothing.
    vzCarShadow(vzVideo* video, vzShaderVars* parent);
    ~vzCarShadow() override;

    // Corners 0..3 get the texture coordinates (0,0), (0,1), (1,0), (1,1).
    void AddQuad(const vzVec3 corners[4]);
    void Update(float* dt);
    void Render(vzRenderInfo* info);

    bool IsLocked() const { return written_ != nullptr; }
    int32_t QuadCount() const { return quadCount_; }

    vzShaderVars vars;

private:
    vzVideo* video_ = nullptr;
    vzVertexDeclaration* declaration_ = nullptr;
    vzBufferRing* ring_ = nullptr;
    vzIndexBuffer* indices_ = nullptr;
    vzTexture* texture_ = nullptr;
    vzShader* shader_ = nullptr;
    int32_t tex0Id_ = -1;
    int32_t worldId_ = -1;
    Vertex* written_ = nullptr;  // the held lock
    int32_t quadCount_ = 0;
};

// The game's car-shadow renderer; null while there is none.
vzCarShadow*& CarShadowRenderer();
