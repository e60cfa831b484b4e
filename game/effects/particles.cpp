// Particles, particle groups and the shared particle renderer.
#include "game/effects/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/logger.h"
#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "game/effects/vertex_layout.h"
#include "game/world/game_names.h"

// Moves short-lived textured quads and draws them facing the camera. A group hands out particles
// from its free list or makes new ones, and Update moves the live ones. In the particle pass
// Render has the one shared renderer turn the live list into vertices and batches, then draw them.
// Each build replaces the renderer's batch list, so a group's draw must follow its own build
// before another group builds. The renderer and the halo groups are reached through function-level
// statics, and their destructors take them out of there.
vzParticleRenderer*& ParticleRenderer() {
    static vzParticleRenderer* renderer = nullptr;
    return renderer;
}

std::vector<vzParticleGroupImpl*>& HaloGroups() {
    static std::vector<vzParticleGroupImpl*> groups;
    return groups;
}

vzParticleGroupImpl* HaloGroup(size_t index) {
    const std::vector<vzParticleGroupImpl*>& groups = HaloGroups();
    return index < groups.size() ? groups[index] : nullptr;
}

// Compares addresses without reading through the pointer, so it can be asked about a group that is
// already deleted: the destructor takes the group out of the list.
bool HaloGroupAlive(const vzParticleGroupImpl* group) {
    const std::vector<vzParticleGroupImpl*>& groups = HaloGroups();
    return group != nullptr && std::find(groups.begin(), groups.end(), group) != groups.end();
}

// -- vzParticle -----------------------------------------------------------------------------------

void vzParticle::Reset() {
    position = {};
    velocity = {};
    radius = 0.0f;
    rotation = 0.0f;
    colour = ColourWhite;
    blend = kBlendModulate;
    image = 0;
    // The one-shot flags must go, or a reused particle would stop after one step or one build.
    flags = static_cast<uint16_t>((flags & ~(FlagMoveOnce | FlagDrawOnce)) | FlagMoving | FlagVisible | FlagReset);
    quads.clear();
}

int32_t ParticleImageCount(const vzTexture* texture) {
    if (texture == nullptr) return 1;
    const float w = texture->GetImageWidth(), h = texture->GetImageHeight();
    // Written as negated comparisons so that a NaN size also ends here.
    if (!(w > 0.0f) || !(h > 0.0f)) return 1;
    // 256 by 64 gives 4 images; 64 by 256 rounds to 0 and is raised to 1, which keeps the division
    // by the count in BuildBatches valid.
    return std::max(1, static_cast<int32_t>(std::lround(w / h)));
}

void vzParticle::SetQuad(float x0, float y0, float w, float h) {
    quads.assign(1, vzParticleQuad{0.0f, 0.0f, 1.0f, 1.0f, x0, y0, w, h});
    ComputeRadius();
}

// SetQuad(-1, -1, 2, 2) has its far corner at (1, 1), so the radius is about 1.41. That is in the
// quad's own units; BuildBatches doubles the corners when it draws.
void vzParticle::ComputeRadius() {
    float largest = 0.0f;
    for (const vzParticleQuad& q : quads) {
        const float x = q.x0 + q.w, y = q.y0 + q.h;
        largest = std::max(largest, x * x + y * y);
    }
    radius = std::sqrt(largest);
}

// -- vzParticleGroup ------------------------------------------------------------------------------

vzParticleGroup::vzParticleGroup() {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
}

vzParticleGroup::~vzParticleGroup() = default;

// The particles are allocated one by one, so the raw pointers in the live and free lists stay
// valid when this vector grows.
vzParticle* vzParticleGroup::Own(std::unique_ptr<vzParticle> particle) {
    owned.push_back(std::move(particle));
    return owned.back().get();
}

vzParticle* vzParticleGroup::CreateParticle() {
    vzParticle* p = Own(std::make_unique<vzParticle>());
    p->Reset();
    return p;
}

// Capacity limits only the making of new particles; the free list is tried first without looking
// at it. New and reused particles go to the end of the live list, which keeps it in order of age
// for recycling.
vzParticle* vzParticleGroup::NewParticle(int32_t mode) {
    if (!free.empty()) {
        vzParticle* p = free.back();
        free.pop_back();
        live.push_back(p);
        p->Reset();
        return p;
    }
    if (mode == ModeAlways || static_cast<int32_t>(live.size()) < capacity) {
        vzParticle* p = CreateParticle();
        live.push_back(p);
        return p;
    }
    // Recycling takes a particle that is still in use: whoever kept a pointer to it now sees it
    // reset and serving the new request.
    if (mode != ModeRecycle || live.empty()) return nullptr;
    vzParticle* p = live.front();
    live.erase(live.begin());
    live.push_back(p);
    p->Reset();
    return p;
}

void vzParticleGroup::FreeParticle(vzParticle* particle) {
    const auto it = std::find(live.begin(), live.end(), particle);
    // Freeing twice does nothing the second time, so a particle cannot enter the free list twice
    // and be handed out to two users.
    if (it == live.end()) return;
    live.erase(it);
    free.push_back(particle);
}

// The next live particle slides into this index, so a loop that frees while walking the list must
// not advance after a call, or must run backwards.
void vzParticleGroup::FreeLiveAt(size_t index) {
    if (index >= live.size()) return;
    free.push_back(live[index]);
    live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
}

void vzParticleGroup::ClearParticles() {
    free.insert(free.end(), live.begin(), live.end());
    live.clear();
}

void vzParticleGroup::Update(float* dt) {
    if (dt == nullptr) return;
    const float t = *dt;
    const bool falling = gravity != vzVec3{};
    for (vzParticle* p : live) {
        if (!(p->flags & vzParticle::FlagMoving)) continue;
        // Velocity changes before position: from rest, with gravity -10 and a step of 0.1, the
        // speed becomes -1 and the particle moves -0.1 in the same step.
        if (falling) p->velocity += gravity * t;
        p->position += p->velocity * t;
        if (p->flags & vzParticle::FlagMoveOnce) p->flags &= static_cast<uint16_t>(~vzParticle::FlagMoving);
    }
}

void vzParticleGroup::Render(vzRenderInfo* info) {
    // Building has a side effect, since it uses up draw-once particles, so other passes must leave
    // before it.
    if (info == nullptr || info->pass != vzParticleRenderer::kParticlePass) return;
    vzParticleRenderer* renderer = ParticleRenderer();
    if (renderer == nullptr) return;
    renderer->BuildBatches(info->camera, live);
    renderer->DrawBatches(*info);
}

// -- vzParticleGroupImpl --------------------------------------------------------------------------

vzParticleGroupImpl::vzParticleGroupImpl(vzTexture* ownTexture, int16_t blendMode)
    : texture(ownTexture), blend(blendMode) {}

vzParticleGroupImpl::~vzParticleGroupImpl() {
    delete texture;
    std::erase(HaloGroups(), this);
}

vzParticle* vzParticleGroupImpl::CreateParticle() {
    vzParticle* p = vzParticleGroup::CreateParticle();
    p->texture = texture;
    p->blend = blend;
    return p;
}

// Reset puts the blend mode back to modulating each time a particle is reused, so the stamp from
// CreateParticle is not enough and is repeated here.
vzParticle* vzParticleGroupImpl::Emit(int32_t mode) {
    vzParticle* p = NewParticle(mode);
    if (p == nullptr) return nullptr;
    p->texture = texture;
    p->blend = blend;
    return p;
}

// -- vzParticleRenderer ---------------------------------------------------------------------------

vzParticleRenderer::vzParticleRenderer(vzVideo* driver) : video(driver) {
    tex0Id = Declare(u"Tex0", kShaderVarTexture, false);
    worldId = Declare(u"World", kShaderVarMatrix, false);
    if (video == nullptr) return;
    quads.Create(video, kRingVertices, kMaxQuads, "vzParticleRenderer");
    // The order must match kBlendModulate and kBlendAdditive, which index the shaders.
    const char16_t* files[2] = {u"vzParticle_Mod.VZS", u"vzParticle_Add.VZS"};
    for (int32_t i = 0; i < 2; ++i) {
        shaders[i] = video->CreateShader(files[i]);
        if (shaders[i] != nullptr) shaders[i]->SetParent(this);
    }
}

vzParticleRenderer::~vzParticleRenderer() {
    for (vzShader*& s : shaders) SafeDelete(s);
    if (ParticleRenderer() == this) ParticleRenderer() = nullptr;
}

void vzParticleRenderer::BuildBatches(vzCamera* camera, const std::vector<vzParticle*>& particles) {
    batches.clear();
    dropped = 0;
    int32_t total = 0;
    for (vzParticle* p : particles) {
        if (p->flags & vzParticle::FlagVisible) {
            // The choice is kept in its own flag because a draw-once particle loses its visible
            // flag here, before the second loop writes its quads.
            p->flags |= vzParticle::FlagSelected;
            total += static_cast<int32_t>(p->quads.size());
            if (p->flags & vzParticle::FlagDrawOnce) p->flags &= static_cast<uint16_t>(~vzParticle::FlagVisible);
        } else {
            p->flags &= static_cast<uint16_t>(~vzParticle::FlagSelected);
        }
    }
    // This also covers an empty list, for which particles.front() below would be invalid.
    if (total == 0) return;
    // More quads than the ring holds: the rest are dropped for this frame.
    if (total > kMaxQuads) {
        dropped = total - kMaxQuads;
        total = kMaxQuads;
    }

    // The billboard: the inverse of the view's rotation (the camera's, then half a turn about y).
    vzQuat q = camera != nullptr ? camera->orientation : vzQuat{};
    q.RotateY(std::numbers::pi_v<float>);
    vzMatrix billboard;
    billboard.FromQuat(q.Conjugate());
    // (x, y, 0) x B = x row 0 + y row 1.
    const vzVec3 right{billboard.m[0][0], billboard.m[0][1], billboard.m[0][2]};
    const vzVec3 up{billboard.m[1][0], billboard.m[1][1], billboard.m[1][2]};

    uint8_t* out = nullptr;
    if (quads.HasRing()) {
        out = static_cast<uint8_t*>(quads.ring->LockNext(4 * total));
        // Taken after the lock and before the position moves on, so it is the first vertex of this
        // build, which DrawBatches uses as base.
        firstVertex = quads.ring->position;
    }

    int32_t written = 0;  // quads
    Batch current{particles.front()->texture, particles.front()->blend, 0};
    // The images of the texture, needed only for the vertices' texture coordinates.
    int32_t images = out != nullptr ? ParticleImageCount(current.texture) : 1;
    for (vzParticle* p : particles) {
        if (!(p->flags & vzParticle::FlagSelected)) continue;
        // Particles are not sorted, so list order is kept and textures A, A, B, A give three
        // batches.
        if (p->texture != current.texture || p->blend != current.blend) {
            if (current.quads > 0) batches.push_back(current);
            if (p->texture != current.texture && out != nullptr) images = ParticleImageCount(p->texture);
            current = Batch{p->texture, p->blend, 0};
        }
        // The quads' horizontal texture coordinates run across the particle's own image.
        const float across = 1.0f / static_cast<float>(images);
        // With 4 images, image 2 starts at 0.5 and is 0.25 wide, so its quads sample 0.5 to 0.75.
        const float left = static_cast<float>(std::clamp(p->image, 0, images - 1)) * across;
        const bool turned = p->rotation != 0.0f;
        const float c = turned ? std::cos(-p->rotation) : 1.0f, s = turned ? std::sin(-p->rotation) : 0.0f;
        for (const vzParticleQuad& quad : p->quads) {
            if (written == total) break;
            const float corners[4][2] = {{2 * quad.x0, 2 * quad.y0},
                                         {2 * quad.x0, 2 * (quad.y0 + quad.h)},
                                         {2 * (quad.x0 + quad.w), 2 * quad.y0},
                                         {2 * (quad.x0 + quad.w), 2 * (quad.y0 + quad.h)}};
            const float s0 = left + quad.s0 * across, s1 = left + quad.s1 * across;
            const float uv[4][2] = {{s0, quad.t1}, {s0, quad.t0}, {s1, quad.t1}, {s1, quad.t0}};
            for (int32_t k = 0; k < 4; ++k) {
                float x = corners[k][0], y = corners[k][1];
                if (turned) {
                    const float rx = x * c - y * s;
                    y = x * s + y * c;
                    x = rx;
                }
                const vzVec3 pos = p->position + right * x + up * y;
                // Without a ring the quads are still counted, so the batch list comes out the
                // same.
                if (out == nullptr) continue;
                quads.WriteVertex(out, 4 * written + k, pos, p->colour, uv[k][0], uv[k][1]);
            }
            ++written;
            ++current.quads;
        }
    }
    if (out != nullptr) {
        quads.ring->buffer->Unlock();
        quads.ring->position += 4 * total;
    }
    if (current.quads > 0) batches.push_back(current);
}

void vzParticleRenderer::DrawBatches(const vzRenderInfo& info) {
    if (batches.empty() || video == nullptr || !quads.HasRing() || quads.indices == nullptr) return;
    quads.ring->buffer->SetBase(firstVertex);
    video->SetVertexDeclaration(quads.declaration);
    video->SetStreamSource(0, static_cast<vzVertexBuffer*>(quads.ring->buffer));
    video->SetIndices(quads.indices);
    int32_t offset = 0;
    for (const Batch& batch : batches) {
        vzShader* shader = batch.blend >= 0 && batch.blend < 2 ? shaders[batch.blend] : nullptr;
        // A blend mode outside 0 and 1 has no shader, and its batch is skipped.
        if (shader != nullptr && (shader->GetPassMask(0) & info.mask) != 0) {
            SetTexture(tex0Id, batch.texture);
            // The vertices are already in world space.
            SetMatrix(worldId, &IdentityMatrix.m[0][0]);
            video->SetShader(shader, info.pass, 0);
            // Each quad has 6 indices and 4 vertices: after a batch of 3 quads, the next starts at
            // index 18 and vertex 12.
            video->DrawIndexed(6 * offset, 6 * batch.quads, 4 * offset, 4 * batch.quads, vzvertex::kTriangleList);
        }
        // Skipped batches count too, since their vertices still occupy the ring.
        offset += batch.quads;
    }
}
