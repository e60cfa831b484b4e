// The lamps' halos (halo particle groups) and ground pools (shared additive decal types).
#include "game/effects/lamp_effects.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "game/effects/decals.h"
#include "game/effects/game_effects.h"
#include "game/effects/particles.h"
#include "game/world/world_geometry.h"

namespace {

// A halo is a still quad of 20 x 20 centred on its point.
constexpr float kHaloCorner = -10.0f;
constexpr float kHaloSize = 20.0f;

struct PoolType {
    vzString texture;
    std::unique_ptr<vzDecalType> type;
};

struct PoolTypes {
    vzDecalRenderer* renderer = nullptr;  // the renderer the types are registered with
    std::vector<PoolType> types;
};

PoolTypes& Pools() {
    static PoolTypes pools;
    return pools;
}

}  // namespace

vzHaloParticle TakeLampHalo(const char16_t* texture, const vzVec3& point, const vzColour& colour) {
    const vzString name(texture);
    const auto* at = std::find_if(std::begin(kHaloTextures), std::end(kHaloTextures),
                                  [&](const char16_t* t) { return name == vzString(t); });
    if (at == std::end(kHaloTextures)) return {};
    vzParticleGroupImpl* group = HaloGroup(static_cast<size_t>(at - std::begin(kHaloTextures)));
    if (group == nullptr) return {};
    vzParticle* p = group->Emit(vzParticleGroup::ModeAlways);
    if (p == nullptr) return {};
    // Still, and drawn only in the frames the lamp shows it.
    p->flags = static_cast<uint16_t>((p->flags | vzParticle::FlagDrawOnce) &
                                     ~(vzParticle::FlagVisible | vzParticle::FlagMoving));
    p->position = point;
    p->colour = colour;
    p->SetQuad(kHaloCorner, kHaloCorner, kHaloSize, kHaloSize);
    return {group, p};
}

void ShowLampHalo(const vzHaloParticle& halo, const vzColour& colour) {
    if (halo.particle == nullptr || !HaloGroupAlive(halo.group)) return;
    halo.particle->colour = colour;
    halo.particle->flags |= vzParticle::FlagVisible;
}

void ReleaseLampHalo(vzHaloParticle& halo) {
    if (halo.particle != nullptr && HaloGroupAlive(halo.group)) halo.group->FreeParticle(halo.particle);
    halo = {};
}

void DrawLampPool(const vzPoolDecal& pool) {
    // Only the types registered with the game's renderer (it empties their queues every frame);
    // a pool laid in an earlier game keeps a type that is gone.
    const PoolTypes& pools = Pools();
    if (pool.type == nullptr || DecalRenderer() == nullptr || DecalRenderer() != pools.renderer) return;
    if (std::none_of(pools.types.begin(), pools.types.end(),
                     [&](const PoolType& p) { return p.type.get() == pool.type; }))
        return;
    vzDecal decal;
    decal.type = pool.type;
    std::copy(std::begin(pool.corners), std::end(pool.corners), decal.corners);
    std::copy(std::begin(pool.uv), std::end(pool.uv), decal.uv);
    decal.colour = pool.colour;
    decal.Draw();
}

vzDecalType* LampPoolType(const char16_t* texture) {
    vzDecalRenderer* renderer = DecalRenderer();
    if (renderer == nullptr) return nullptr;
    PoolTypes& pools = Pools();
    // A new game's renderer: the old one and its registrations are gone.
    if (pools.renderer != renderer) {
        ReleaseLampPoolTypes();
        pools.renderer = renderer;
    }
    const vzString name(texture);
    for (PoolType& p : pools.types)
        if (p.texture == name) return p.type.get();
    PoolType made{name, std::make_unique<vzDecalType>()};
    made.type->shader = renderer->LoadShader(u"vzDecal_Add.VZS");
    if (renderer->video != nullptr) made.type->texture = renderer->video->GetTexture(name);
    renderer->AddDecalType(made.type.get());
    pools.types.push_back(std::move(made));
    return pools.types.back().type.get();
}

void ReleaseLampPoolTypes() {
    PoolTypes& pools = Pools();
    for (PoolType& p : pools.types) {
        if (pools.renderer != nullptr && DecalRenderer() == pools.renderer)
            pools.renderer->RemoveDecalType(p.type.get());
        delete p.type->texture;
    }
    pools.types.clear();
    pools.renderer = nullptr;
}
