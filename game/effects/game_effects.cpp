// Making and ending the game's effect singletons with the game module.
#include "game/effects/game_effects.h"

#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/video.h"
#include "game/effects/car_shadow.h"
#include "game/effects/decals.h"
#include "game/effects/emitters.h"
#include "game/effects/explosion.h"
#include "game/effects/explosion_maker.h"
#include "game/effects/fire.h"
#include "game/effects/lamp_effects.h"
#include "game/effects/lens_flare.h"
#include "game/effects/particles.h"
#include "game/effects/projectile_common.h"
#include "game/effects/rock_debris.h"
#include "game/effects/shells.h"
#include "game/effects/sparks.h"
#include "game/effects/view_ray.h"
#include "game/world/game_mlp.h"
#include "game/world/world_geometry.h"

namespace {

// The level's flare clears the global pointer when the container deletes it.
class LevelLensFlare : public vzLensFlare {
public:
    using vzLensFlare::vzLensFlare;
    ~LevelLensFlare() override {
        if (LensFlare() == this) LensFlare() = nullptr;
    }
};

}  // namespace

vzLensFlare*& LensFlare() {
    static vzLensFlare* flare = nullptr;
    return flare;
}

bool DrawWorldMark(uint32_t mark, vzCamera* camera) {
    // A mark is drawn while its first corner lies within the camera's second view distance plus
    // this margin and no further than the margin outside any frustum plane.
    constexpr float kMarkMargin = 10.0f;
    vzDecal* decal = vzDecalRing::Get(mark);
    if (decal == nullptr) return false;
    if (camera == nullptr) return true;
    const vzVec3& p = decal->corners[0];
    if ((p - camera->Position()).Length() > camera->viewDistances[1] + kMarkMargin) return true;
    for (const vzFrustumPlane& plane : camera->frustum.planes)
        if (vzVec3::Dot(plane.normal, p) - plane.distance <= -kMarkMargin) return true;
    vzDecalRing::Draw(mark);
    return true;
}

void CreateGameEffects(vzGameMLP& game) {
    vzVideo* video = Engine().video;
    vzScene& scene = *game.container;

    scene.Add(new vzSparks(video, &game.world));

    auto* decals = new vzDecalRenderer(video);
    decals->SetParent(&game.world);
    DecalRenderer() = decals;
    scene.Add(decals);

    scene.Add(new vzCarShadow(video, &game.world));

    scene.Add(new vzBloodMaker());
    scene.Add(new vzFireMaker());
    scene.Add(new vzSmokeMaker(u"Smoke.VZT"));
    scene.Add(new vzSparkMaker(u"spark.vzt"));
    // The fireballs' group, then the kinds' flipbooks and sounds.
    scene.Add(new vzExplosionMaker());
    PreloadExplosionResources();

    for (const char16_t* name : kHaloTextures) {
        auto* group = new vzParticleGroupImpl(video != nullptr ? video->GetTexture(name) : nullptr, kBlendAdditive);
        HaloGroups().push_back(group);
        scene.Add(group);
    }

    auto* particles = new vzParticleRenderer(video);
    particles->SetParent(&game.world);
    ParticleRenderer() = particles;

    // The view ray stays outside the container; it lives as long as the game module.
    ViewRay() = new vzViewRay;
}

void LoadLevelEffects(vzGameMLP& game) {
    if (LensFlare() != nullptr) return;
    auto* flare = new LevelLensFlare(Engine().video, game.unitBox.get());
    LensFlare() = flare;
    game.container->Add(flare);
}

void DestroyGameEffects(vzGameMLP&) {
    ReleaseLampPoolTypes();
    delete ParticleRenderer();
    ClearFirePool();
    delete ViewRay();
    FreeDebris();
    FreeShellResources();
    FreeProjectiles();
    FreeExplosions();
    FreeExplosionResources();
}
