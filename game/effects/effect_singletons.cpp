// InstallGameEffects: the game module's construction, loading and end hooks for the effects.
#include "game/effects/effect_singletons.h"

#include <memory>

#include "engine/main/engine.h"
#include "game/effects/car_shadow.h"
#include "game/effects/lens_flare.h"
#include "game/effects/rock_debris.h"
#include "game/effects/shells.h"
#include "game/effects/skid_marks.h"
#include "game/effects/sparks.h"
#include "game/effects/speed_trail.h"
#include "game/effects/view_ray.h"
#include "game/world/game_mlp.h"

namespace {

// Makes and frees the effects through three hooks that the game module calls. The sparks, the car
// shadow and the lens flare go into the game's container, while the view ray is kept through a
// global pointer and deleted by the end hook. The flare's global pointer doubles as the mark that
// one exists, and the flare clears it in its own destructor, so a later loading step can make a
// new one.
class LensFlareHolder : public vzLensFlare {
public:
    using vzLensFlare::vzLensFlare;
    ~LensFlareHolder() override {
        if (LensFlare() == this) LensFlare() = nullptr;
    }
};

void MakeSingletons(vzGameMLP& game) {
    vzVideo* video = Engine().video;
    game.container->Add(new vzSparks(video, &game.world));
    game.container->Add(new vzCarShadow(video, &game.world));
    // The view ray stays outside the container; it lives as long as the game module.
    ViewRay() = new vzViewRay;
}

void MakeLevelEffects(vzGameMLP& game) {
    if (LensFlare() != nullptr) return;
    auto* flare = new LensFlareHolder(Engine().video, game.unitBox.get());
    // Set at once, so that another call of this hook returns early.
    LensFlare() = flare;
    game.container->Add(flare);
}

void FreeSingletons(vzGameMLP&) {
    delete ViewRay();
    // Cleared so that no later caller finds the deleted ray.
    ViewRay() = nullptr;
    FreeDebris();
    FreeShellResources();
}

}  // namespace

vzSoundGroup*& EffectSoundGroup() {
    static vzSoundGroup* group = nullptr;
    return group;
}

vzLensFlare*& LensFlare() {
    static vzLensFlare* flare = nullptr;
    return flare;
}

void InstallGameEffects() {
    vzGameEffects& hooks = GameEffects();
    hooks.makeSingletons = MakeSingletons;
    hooks.makeLevelEffects = MakeLevelEffects;
    hooks.freeSingletons = FreeSingletons;
}
