// Decals: textured quads laid flat on surfaces (bullet holes, blood, shadows under people, light
// pools). Owners that always show one keep a vzDecal and queue it every frame; lasting marks go
// into the decal ring, 4096 records addressed by a running decal number, which the surface that
// got the mark keeps and queues while it is valid. The decal renderer draws the frame's queued
// quads in render pass 1, one draw per decal type.
//
// Caps: the ring keeps the newest 4096 marks (older numbers read as gone); one frame draws at most
// 16384 queued quads, and the quads queued beyond that are dropped for that frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/shader_vars.h"
#include "game/effects/quad_buffers.h"
#include "game/world/world.h"

class vzBufferRing;
class vzIndexBuffer;
class vzShader;
class vzTexture;
class vzVertexDeclaration;
class vzVideo;

namespace names {
VZ_REGNAME(vzDecalRenderer);
}  // namespace names

// A kind of decal: texture and shader (loaded through the renderer), and the indices of this
// frame's queued records of the type.
struct vzDecalType {
    vzTexture* texture = nullptr;
    vzShader* shader = nullptr;
    std::vector<int32_t> queued;
};

struct vzDecal {
    vzDecalType* type = nullptr;
    vzVec3 corners[4];
    vzVec2 uv[4];
    vzColour colour = ColourWhite;

    // Queues the decal for this frame under its type and returns the queued record's colour,
    // which the caller may change for this frame. Null (nothing queued) without a type.
    vzColour* Draw();
};

// A queued quad of this frame.
struct vzDecalDrawRecord {
    vzVec3 corners[4];
    vzVec2 uv[4];
    vzColour colour;
};

// The frame's queued quads, shared by every type.
std::vector<vzDecalDrawRecord>& DecalDrawList();

class vzDecalRing {
public:
    static constexpr int32_t kSize = 4096;

    // The slot of the next decal number (the counter before the call), typed; the caller fills
    // corners, coordinates and colour.
    static vzDecal* Add(vzDecalType* type);
    // The slot of decal number n, or null once 4096 newer marks exist (or after a reset).
    static vzDecal* Get(uint32_t n);
    // Queues decal number n; false when it is no longer valid.
    static bool Draw(uint32_t n);
    // The number the next Add gets.
    static uint32_t Counter();
    // Invalidates every number issued so far.
    static void Invalidate();
};

// The decal renderer: a variable block (parent: the world) and an entity of the game.
class vzDecalRenderer : public vzShaderVars, public vzObject {
    VZ_CLASS(vzDecalRenderer, vzObject, names::vzDecalRenderer)
public:
    static constexpr int32_t kRingVertices = 65536;
    static constexpr int32_t kMaxQuads = 16384;
    static constexpr int32_t kIndexCount = kMaxQuads * 6;  // 98304
    static constexpr int32_t kDecalPass = 1;

    // Without a video driver nothing is drawn; types are still kept and queues still cleared.
    explicit vzDecalRenderer(vzVideo* video);
    ~vzDecalRenderer() override;

    void AddDecalType(vzDecalType* type);
    // Forgets a type (its owner goes before the renderer).
    void RemoveDecalType(vzDecalType* type);
    // A shader loaded by name whose variables resolve through this block; owned by the renderer.
    vzShader* LoadShader(const vzString& name);

    void OnGameReset();
    // Pass 1 of the world's own passes: draws the queued quads, one call per type, and empties
    // the queues (every other pass leaves them).
    void Render(vzRenderInfo* info);

    // The calls of the last Render: (first vertex, vertex count) per type drawn.
    struct DrawCall {
        int32_t firstVertex = 0;
        int32_t vertexCount = 0;
    };
    const std::vector<DrawCall>& LastDraws() const { return lastDraws; }

    vzVideo* video = nullptr;
    std::vector<vzDecalType*> types;

private:
    vzQuadBuffers quads;
    int32_t tex0Id = 0;
    int32_t worldId = 0;
    std::vector<std::unique_ptr<vzShader>> loadedShaders;
    std::vector<DrawCall> lastDraws;
};

// The game's decal renderer; null when there is none.
vzDecalRenderer*& DecalRenderer();
