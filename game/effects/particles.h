// Particles: small camera-facing textured quads that move straight or under a constant gravity.
// A particle group owns its particles (live and free lists, recycled, never destroyed while the
// game runs), integrates them and draws them through the one shared particle renderer, which
// writes the quads of a group into a dynamic vertex ring and draws runs of equal texture and
// blend mode with one call each, with a modulating or an additive shader.
//
// Caps: a group hands out up to 1000 live particles to normal requests (recycle requests reuse
// the oldest beyond that; only "always" requests grow the group). One build writes at most 16384
// quads (the ring's 65536 vertices); the quads beyond that are dropped for that frame.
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
class vzCamera;
class vzIndexBuffer;
class vzShader;
class vzTexture;
class vzVertexDeclaration;
class vzVideo;

namespace names {
VZ_REGNAME(vzParticleGroup);
VZ_REGNAME(vzParticleGroupImpl);
}  // namespace names

// One quad of a particle, in its screen plane relative to its position: texture rectangle
// (s0, t0)-(s1, t1) within the particle's image (see vzParticle::image), lower-left corner
// (x0, y0), size (w, h).
struct vzParticleQuad {
    float s0 = 0.0f, t0 = 0.0f, s1 = 1.0f, t1 = 1.0f;
    float x0 = 0.0f, y0 = 0.0f, w = 0.0f, h = 0.0f;
};
static_assert(sizeof(vzParticleQuad) == 32);

// Blend modes: the index of the renderer's shader.
constexpr int16_t kBlendModulate = 0;
constexpr int16_t kBlendAdditive = 1;

class vzParticle {
public:
    enum : uint16_t {
        FlagMoving = 0x01,
        FlagVisible = 0x02,
        FlagReset = 0x04,
        FlagMoveOnce = 0x08,  // moving is cleared after one integration
        FlagDrawOnce = 0x10,  // visible is cleared after one build
        FlagSelected = 0x20,  // the renderer's own: in the batch being built
    };

    virtual ~vzParticle() = default;
    // Back to a fresh particle: zero position, velocity, radius and rotation, white, modulated,
    // moving and visible, no quads. The texture stays.
    virtual void Reset();

    // One quad with the whole texture, corner (x0, y0) and size (w, h); radius recomputed.
    void SetQuad(float x0, float y0, float w, float h);
    // radius = the largest distance of a quad's far corner (x0 + w, y0 + h) from the origin.
    void ComputeRadius();

    vzVec3 position;
    float radius = 0.0f;
    vzVec3 velocity;
    float rotation = 0.0f;
    vzColour colour = ColourWhite;
    vzTexture* texture = nullptr;
    int16_t blend = kBlendModulate;
    uint16_t flags = 0;
    // Which image of its texture the particle shows: a texture may hold several square images
    // side by side, left to right (ParticleImageCount); 0 after a reset. An image beyond the
    // texture's last shows the last.
    int32_t image = 0;
    std::vector<vzParticleQuad> quads;
};

// The square images a particle texture holds side by side: its image width over its height,
// rounded, at least 1 (1 without a texture).
int32_t ParticleImageCount(const vzTexture* texture);

class vzParticleRenderer;

class vzParticleGroup : public vzObject {
    VZ_CLASS(vzParticleGroup, vzObject, names::vzParticleGroup)
public:
    // Request modes of NewParticle.
    enum : int32_t { ModeNormal = 0, ModeRecycle = 1, ModeAlways = 2 };
    static constexpr int32_t kCapacity = 1000;

    vzParticleGroup();
    ~vzParticleGroup() override;

    // A free particle, else a new one while below capacity (or for ModeAlways), else for
    // ModeRecycle the oldest live one moved to the end; reset in every case. Null when full.
    vzParticle* NewParticle(int32_t mode);
    // Moves a live particle to the free list; nothing for a particle that is not live.
    void FreeParticle(vzParticle* particle);
    // Moves the i-th live particle to the free list, keeping the order of the others.
    void FreeLiveAt(size_t index);
    void ClearParticles();
    void SetGravity(const vzVec3& g) { gravity = g; }

    // vzUpdate: gravity, then position, for moving particles.
    virtual void Update(float* dt);
    // A new particle of the group's own type, reset.
    virtual vzParticle* CreateParticle();
    // vzRender: builds and draws the live particles in pass 4 through the shared renderer.
    void Render(vzRenderInfo* info);

    const std::vector<vzParticle*>& Live() const { return live; }
    const std::vector<vzParticle*>& Free() const { return free; }
    // Every particle the group ever made.
    size_t Allocated() const { return owned.size(); }

    vzVec3 gravity;
    int32_t capacity = kCapacity;

protected:
    std::vector<vzParticle*> free;
    std::vector<vzParticle*> live;
    std::vector<std::unique_ptr<vzParticle>> owned;

    // Keeps a new particle (CreateParticle's result) for the group's lifetime.
    vzParticle* Own(std::unique_ptr<vzParticle> particle);
};

// A group with one texture and blend mode stamped on every particle it hands out. The texture is
// the group's own (deleted with it).
class vzParticleGroupImpl : public vzParticleGroup {
    VZ_CLASS(vzParticleGroupImpl, vzParticleGroup, names::vzParticleGroupImpl)
public:
    vzParticleGroupImpl(vzTexture* ownTexture, int16_t blendMode);
    ~vzParticleGroupImpl() override;
    vzParticle* CreateParticle() override;
    // NewParticle, then the group's texture and blend mode.
    vzParticle* Emit(int32_t mode);

    vzTexture* texture = nullptr;
    int16_t blend = kBlendModulate;
};

// The shared particle renderer (not an entity): a variable block whose parent is the world.
class vzParticleRenderer : public vzShaderVars {
public:
    static constexpr int32_t kRingVertices = 65536;
    static constexpr int32_t kMaxQuads = kRingVertices / 4;  // 16384
    static constexpr int32_t kIndexCount = kMaxQuads * 6;  // 98304
    static constexpr int32_t kParticlePass = 4;

    struct Batch {
        vzTexture* texture = nullptr;
        int16_t blend = 0;
        int32_t quads = 0;
    };

    // Without a video driver nothing is made and nothing is drawn (batches are still built).
    explicit vzParticleRenderer(vzVideo* video);
    ~vzParticleRenderer() override;

    // Selects the visible particles, writes their quads as camera-facing vertices and fills the
    // batch list: one batch per run of equal (texture, blend mode).
    void BuildBatches(vzCamera* camera, const std::vector<vzParticle*>& particles);
    // Draws each batch whose shader draws in the render info's pass.
    void DrawBatches(const vzRenderInfo& info);

    const std::vector<Batch>& Batches() const { return batches; }
    // Vertex layout: 36 bytes (four float colour channels) with hardware vertex processing,
    // else 24 (packed colour).
    int32_t VertexSize() const { return quads.vertexSize; }
    // The quads dropped by the last build (beyond kMaxQuads).
    int32_t Dropped() const { return dropped; }

    vzVideo* video = nullptr;
    vzShader* shaders[2] = {nullptr, nullptr};  // modulating, additive

private:
    vzQuadBuffers quads;
    int32_t tex0Id = 0;
    int32_t worldId = 0;
    std::vector<Batch> batches;
    int32_t firstVertex = 0;  // of this build in the ring
    int32_t dropped = 0;
};

// The game's particle renderer and its halo groups; null when there is none.
vzParticleRenderer*& ParticleRenderer();
std::vector<vzParticleGroupImpl*>& HaloGroups();
// The halo group at the index of its texture in kHaloTextures (null when the game has none), and
// whether a group is still one of the live halo groups.
vzParticleGroupImpl* HaloGroup(size_t index);
bool HaloGroupAlive(const vzParticleGroupImpl* group);
