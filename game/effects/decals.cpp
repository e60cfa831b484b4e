// The decal ring, queued decals and the decal renderer.
#include "game/effects/decals.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "game/world/game_names.h"

namespace {

constexpr uint8_t kDeclFloat2 = 1, kDeclFloat3 = 2, kDeclFloat4 = 3, kDeclColour = 4;
constexpr uint8_t kUsagePosition = 0, kUsageTexCoord = 5, kUsageColour = 10;
constexpr int32_t kTriangleList = 4;

struct Ring {
    vzDecal slots[vzDecalRing::kSize];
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
    return number < counter && number >= counter - vzDecalRing::kSize;
}

uint32_t ChannelByte(float c) { return static_cast<uint32_t>(TruncateToInt(c * 255.0f)) & 0xFFu; }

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
    return &list.back().colour;
}

vzDecal* vzDecalRing::Add(vzDecalType* type) {
    Ring& ring = TheRing();
    vzDecal* slot = &ring.slots[ring.counter % kSize];
    *slot = vzDecal{};
    slot->type = type;
    ++ring.counter;
    return slot;
}

vzDecal* vzDecalRing::Get(uint32_t n) { return IsValid(n) ? &TheRing().slots[n % kSize] : nullptr; }

bool vzDecalRing::Draw(uint32_t n) {
    vzDecal* decal = Get(n);
    if (decal == nullptr) return false;
    decal->Draw();
    return true;
}

uint32_t vzDecalRing::Counter() { return TheRing().counter; }

void vzDecalRing::Invalidate() { TheRing().counter += kSize; }

// -- vzDecalRenderer ------------------------------------------------------------------------------

vzDecalRenderer::vzDecalRenderer(vzVideo* driver) : video(driver) {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzRender, Render);
    tex0Id = Declare(u"Tex0", kShaderVarTexture, false);
    worldId = Declare(u"World", kShaderVarMatrix, false);
    if (video == nullptr) return;
    hardwareColour = (video->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
    vertexSize = hardwareColour ? 36 : 24;
    if (hardwareColour)
        declaration = video->CreateVertexDeclaration({{0, 0, kDeclFloat3, 0, kUsagePosition, 0},
                                                      {0, 12, kDeclFloat4, 0, kUsageColour, 0},
                                                      {0, 28, kDeclFloat2, 0, kUsageTexCoord, 0}});
    else
        declaration = video->CreateVertexDeclaration({{0, 0, kDeclFloat3, 0, kUsagePosition, 0},
                                                      {0, 12, kDeclColour, 0, kUsageColour, 0},
                                                      {0, 16, kDeclFloat2, 0, kUsageTexCoord, 0}});
    ring = video->CreateVertexRing(vertexSize, kRingVertices, hardwareColour);
    // 16-bit indices: 65536 vertices is the most they address.
    indices = video->CreateIndexBuffer(kIndexCount, 0x10000, false, hardwareColour);
    if (indices != nullptr && indices->Lock(0, kIndexCount, 0) != nullptr) {
        for (int32_t q = 0; q < kMaxQuads; ++q) {
            const uint32_t v = static_cast<uint32_t>(4 * q);
            const uint32_t order[6] = {v, v + 1, v + 2, v + 1, v + 3, v + 2};
            for (int32_t k = 0; k < 6; ++k) *indices->Element(6 * q + k) = order[k];
        }
        indices->Unlock();
    }
    if (ring == nullptr || ring->buffer == nullptr || indices == nullptr)
        LogPrintLevel1("vzDecalRenderer: no vertex ring or index buffer");
}

vzDecalRenderer::~vzDecalRenderer() {
    loadedShaders.clear();
    delete ring;
    delete indices;
    delete declaration;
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
        if (ring != nullptr && ring->buffer != nullptr) {
            out = static_cast<uint8_t*>(ring->LockNext(4 * drawn));
            base = ring->position;
        }
        std::vector<int32_t> perType;
        int32_t written = 0;
        for (vzDecalType* type : types) {
            int32_t n = 0;
            for (int32_t index : type->queued) {
                if (written == drawn) break;
                if (index < 0 || static_cast<size_t>(index) >= list.size()) continue;
                const vzDecalDrawRecord& r = list[static_cast<size_t>(index)];
                const uint32_t packed = (ChannelByte(r.colour.a) << 24) | (ChannelByte(r.colour.r) << 16) |
                                        (ChannelByte(r.colour.g) << 8) | ChannelByte(r.colour.b);
                for (int32_t k = 0; k < 4 && out != nullptr; ++k) {
                    float* v = reinterpret_cast<float*>(out + static_cast<size_t>(4 * written + k) * vertexSize);
                    v[0] = r.corners[k].x, v[1] = r.corners[k].y, v[2] = r.corners[k].z;
                    if (hardwareColour) {
                        v[3] = r.colour.r, v[4] = r.colour.g, v[5] = r.colour.b, v[6] = r.colour.a;
                        v[7] = r.uv[k].x, v[8] = r.uv[k].y;
                    } else {
                        std::memcpy(&v[3], &packed, 4);
                        v[4] = r.uv[k].x, v[5] = r.uv[k].y;
                    }
                }
                ++written;
                ++n;
            }
            perType.push_back(n);
        }
        if (out != nullptr) {
            ring->buffer->Unlock();
            ring->position += 4 * written;
            ring->buffer->SetBase(base);
        }
        int32_t first = 0;
        for (size_t t = 0; t < types.size(); ++t) {
            const int32_t n = perType[t];
            if (n == 0) continue;
            lastDraws.push_back({4 * first, 4 * n});
            if (out != nullptr && types[t]->shader != nullptr) {
                video->SetStreamSource(0, static_cast<vzVertexBuffer*>(ring->buffer));
                video->SetIndices(indices);
                video->SetVertexDeclaration(declaration);
                SetTexture(tex0Id, types[t]->texture);
                SetMatrix(worldId, &IdentityMatrix.m[0][0]);
                video->SetShader(types[t]->shader, kDecalPass, 0);
                video->DrawIndexed(6 * first, 6 * n, 4 * first, 4 * n, kTriangleList);
            }
            first += n;
        }
    }
    list.clear();
    for (vzDecalType* type : types) type->queued.clear();
}
