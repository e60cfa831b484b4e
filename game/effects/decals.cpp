// The decal ring, queued decals and the decal renderer.
#include "game/effects/decals.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "game/effects/vertex_layout.h"
#include "game/world/game_names.h"

namespace {

// Carries decal quads from their owners to the screen. Lasting marks sit in a ring of slots
// addressed by number; queuing one finds its slot and goes through vzDecal::Draw, which copies the
// quad into the shared frame list and puts its index into the type's queue. In its pass the
// renderer walks the queues of its registered types, writes their quads into one vertex lock and
// draws them type by type. It then empties the list and those queues together, because the indices
// mean nothing without the list.
struct Ring {
    vzDecal slots[vzDecalRing::kSize];
    // The next number to issue. It runs on past 4096, and its remainder picks the slot.
    uint32_t counter = 0;
};

Ring& TheRing() {
    static Ring ring;
    return ring;
}

// Valid numbers are the last 4096 issued. Worked in 64 bits: with the counter below 4096 the
// 32-bit difference would wrap and make every decal stale.
bool IsValid(uint32_t n) {
    const int64_t counter = TheRing().counter;
    const int64_t number = n;
    // With the counter at 5000, numbers 904 to 4999 pass. With the counter at 10 the lower bound
    // is -4086, so 0 to 9 pass.
    return number < counter && number >= counter - vzDecalRing::kSize;
}

}  // namespace

std::vector<vzDecalDrawRecord>& DecalDrawList() {
    static std::vector<vzDecalDrawRecord> list;
    return list;
}

vzDecalRenderer*& DecalRenderer() {
    static vzDecalRenderer* renderer = nullptr;
    return renderer;
}

// -- vzDecal and the ring -------------------------------------------------------------------------

vzColour* vzDecal::Draw() {
    if (type == nullptr) return nullptr;
    std::vector<vzDecalDrawRecord>& list = DecalDrawList();
    vzDecalDrawRecord record;
    std::copy(std::begin(corners), std::end(corners), record.corners);
    std::copy(std::begin(uv), std::end(uv), record.uv);
    record.colour = colour;
    type->queued.push_back(static_cast<int32_t>(list.size()));
    list.push_back(record);
    // This points into the vector, and the next queued decal may move the records. The caller must
    // change the colour before anything else is queued.
    return &list.back().colour;
}

vzDecal* vzDecalRing::Add(vzDecalType* type) {
    Ring& ring = TheRing();
    // Numbers 4096 apart share a slot: issuing 4101 overwrites the mark of number 5. The counter
    // is then 4102, the oldest valid number is 6, and Get(5) returns null.
    vzDecal* slot = &ring.slots[ring.counter % kSize];
    *slot = vzDecal{};
    slot->type = type;
    ++ring.counter;
    return slot;
}

vzDecal* vzDecalRing::Get(uint32_t n) { return IsValid(n) ? &TheRing().slots[n % kSize] : nullptr; }

// True says only that the number is valid: a slot without a type queues nothing and still gives
// true.
bool vzDecalRing::Draw(uint32_t n) {
    vzDecal* decal = Get(n);
    if (decal == nullptr) return false;
    decal->Draw();
    return true;
}

uint32_t vzDecalRing::Counter() { return TheRing().counter; }

// Moves the valid window past the issued numbers without touching the slots. From 10 the counter
// goes to 4106, so 0 to 9 fall below the new lower bound of 10.
void vzDecalRing::Invalidate() { TheRing().counter += kSize; }

// -- vzDecalRenderer ------------------------------------------------------------------------------

vzDecalRenderer::vzDecalRenderer(vzVideo* driver) : video(driver) {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzRender, Render);
    tex0Id = Declare(u"Tex0", kShaderVarTexture, false);
    worldId = Declare(u"World", kShaderVarMatrix, false);
    if (video == nullptr) return;
    quads.Create(video, kRingVertices, kMaxQuads, "vzDecalRenderer");
}

vzDecalRenderer::~vzDecalRenderer() {
    // These shaders have this block as their parent, so they go while it is still whole.
    loadedShaders.clear();
    if (DecalRenderer() == this) DecalRenderer() = nullptr;
}

void vzDecalRenderer::AddDecalType(vzDecalType* type) {
    if (type != nullptr) types.push_back(type);
}

void vzDecalRenderer::RemoveDecalType(vzDecalType* type) { std::erase(types, type); }

vzShader* vzDecalRenderer::LoadShader(const vzString& name) {
    if (video == nullptr) return nullptr;
    vzShader* shader = video->CreateShader(name);
    if (shader == nullptr) return nullptr;
    shader->SetParent(this);
    // Ownership passes to the renderer here; the returned pointer is good until the renderer is
    // destroyed and must not be deleted by the caller.
    loadedShaders.emplace_back(shader);
    return shader;
}

void vzDecalRenderer::OnGameReset() { vzDecalRing::Invalidate(); }

void vzDecalRenderer::Render(vzRenderInfo* info) {
    if (info == nullptr || info->pass != kDecalPass || info->style != 0) return;
    lastDraws.clear();
    std::vector<vzDecalDrawRecord>& list = DecalDrawList();
    int32_t total = 0;
    for (vzDecalType* type : types) total += static_cast<int32_t>(type->queued.size());
    if (total > 0) {
        // The ring holds 16384 quads a frame: the rest of this frame's queue is dropped.
        const int32_t drawn = std::min(total, kMaxQuads);
        uint8_t* out = nullptr;
        int32_t base = 0;
        if (quads.HasRing()) {
            out = static_cast<uint8_t*>(quads.ring->LockNext(4 * drawn));
            base = quads.ring->position;
        }
        std::vector<int32_t> perType;
        int32_t written = 0;
        for (vzDecalType* type : types) {
            int32_t n = 0;
            for (int32_t index : type->queued) {
                // Leaves only the inner loop. Later types still push a count of 0, which keeps
                // perType in step with types.
                if (written == drawn) break;
                if (index < 0 || static_cast<size_t>(index) >= list.size()) continue;
                const vzDecalDrawRecord& r = list[static_cast<size_t>(index)];
                for (int32_t k = 0; k < 4 && out != nullptr; ++k)
                    quads.WriteVertex(out, 4 * written + k, r.corners[k], r.colour, r.uv[k].x, r.uv[k].y);
                ++written;
                ++n;
            }
            perType.push_back(n);
        }
        if (out != nullptr) {
            quads.ring->buffer->Unlock();
            // Advances by the quads really written, which can be fewer than were locked when an
            // index was skipped.
            quads.ring->position += 4 * written;
            quads.ring->buffer->SetBase(base);
        }
        // Counts quads from the start of this lock. With 3 quads of one type and 2 of the next,
        // the second draw starts at index 18 and vertex 12, with 12 indices and 8 vertices.
        int32_t first = 0;
        for (size_t t = 0; t < types.size(); ++t) {
            const int32_t n = perType[t];
            if (n == 0) continue;
            // Recorded before the test for a ring and a shader, so LastDraws also lists types
            // whose quads were not sent to the driver.
            lastDraws.push_back({4 * first, 4 * n});
            if (out != nullptr && types[t]->shader != nullptr) {
                video->SetStreamSource(0, static_cast<vzVertexBuffer*>(quads.ring->buffer));
                video->SetIndices(quads.indices);
                video->SetVertexDeclaration(quads.declaration);
                SetTexture(tex0Id, types[t]->texture);
                SetMatrix(worldId, &IdentityMatrix.m[0][0]);
                video->SetShader(types[t]->shader, kDecalPass, 0);
                video->DrawIndexed(6 * first, 6 * n, 4 * first, 4 * n, vzvertex::kTriangleList);
            }
            first += n;
        }
    }
    // Also reached when nothing was drawn, so without a driver the queues do not grow from frame
    // to frame.
    list.clear();
    for (vzDecalType* type : types) type->queued.clear();
}
