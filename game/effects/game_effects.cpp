// Making and ending the game's effect singletons with the game module.
#include "game/effects/game_effects.h"

#include "engine/main/engine.h"
#include "engine/render/video.h"
#include "game/effects/decals.h"
#include "game/effects/emitters.h"
#include "game/effects/fire.h"
#include "game/effects/particles.h"
#include "game/world/game_mlp.h"

void InstallGameEffects() {
    EffectsService().create = CreateGameEffects;
    EffectsService().destroy = DestroyGameEffects;
}

void CreateGameEffects(vzGameMLP& game) {
    vzVideo* video = Engine().video;
    vzScene& scene = *game.container;

    auto* decals = new vzDecalRenderer(video);
    decals->SetParent(&game.world);
    DecalRenderer() = decals;
    scene.Add(decals);

    scene.Add(new vzBloodMaker());
    scene.Add(new vzFireMaker());
    scene.Add(new vzSmokeMaker(u"Smoke.VZT"));
    scene.Add(new vzSparkMaker(u"spark.vzt"));

    for (const char16_t* name : kHaloTextures) {
        auto* group = new vzParticleGroupImpl(video != nullptr ? video->GetTexture(name) : nullptr, kBlendAdditive);
        HaloGroups().push_back(group);
        scene.Add(group);
    }

    auto* particles = new vzParticleRenderer(video);
    particles->SetParent(&game.world);
    ParticleRenderer() = particles;
}

void DestroyGameEffects(vzGameMLP&) {
    delete ParticleRenderer();
    ClearFirePool();
}
