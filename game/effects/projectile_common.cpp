// What the projectiles share: scene and physics access, their sounds, the end of the pools.
#include "game/effects/projectile_common.h"

#include "engine/audio/audio.h"
#include "engine/core/scene.h"
#include "engine/core/file_sources.h"
#include "engine/main/engine.h"
#include "engine/physics/geom.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader_vars.h"
#include "game/effects/airstrike.h"
#include "game/effects/bullet.h"
#include "game/effects/game_effects.h"
#include "game/effects/mine.h"
#include "game/effects/rocket.h"
#include "game/world/game_mlp.h"

// The game module is asked again on each call and nothing is cached, so the answer can turn null
// between two calls. Test every result before using it.
vzScene* ProjectileScene() {
    vzGameMLP* game = GameModule();
    return game != nullptr ? game->container.get() : nullptr;
}

vzPhysicsWorld* ProjectilePhysics() {
    vzWorld* world = GameWorld();
    return world != nullptr ? &world->physics : nullptr;
}

// Whoever stores the returned sound must hand it back through FreeProjectileSound, because the
// effects' group is given the same pointer here.
vzSound* LoadProjectileSound(const vzString& name, float minDistance, float maxDistance) {
    vzAudio* audio = Audio();
    vzSound* sound = audio != nullptr ? audio->LoadSound(name, true, false, false) : nullptr;
    if (sound == nullptr) return nullptr;
    sound->Set3DDistances(minDistance, maxDistance);
    GameEffectsGroup().Add(sound);
    return sound;
}

// Stops the sound, unlinks it from its group and only then destroys it, so the group is not left
// holding a dead pointer. The caller's pointer is nulled, which makes a second call do nothing.
void FreeProjectileSound(vzSound*& sound) {
    if (sound == nullptr) return;
    sound->Stop();
    if (sound->parent != nullptr) sound->parent->Remove(sound);
    if (vzAudio* audio = Audio()) audio->DestroySound(sound);
    sound = nullptr;
}

std::vector<vzString> SoundChoices(const vzString& pattern, const vzString& fallback) {
    std::vector<vzString> names;
    CollectFiles(names, pattern, false, true);
    // The list is never empty, so a caller can pick an entry without testing its size.
    if (names.empty()) names.push_back(fallback);
    return names;
}

int32_t OwnerHandle(vzGeom* geom) {
    vzObject* owner = geom != nullptr ? geom->GetOwner() : nullptr;
    return owner != nullptr && owner->scene != nullptr ? owner->id : 0;
}

// The link is cleared first, so a shooter that fails the tests does not leave the one from a
// pooled projectile's earlier flight.
void vzShooterLink::Set(vzGeom* shooterGeom) {
    geom = nullptr;
    owner = nullptr;
    handle = 0;
    vzObject* entity = shooterGeom != nullptr ? shooterGeom->GetOwner() : nullptr;
    if (entity == nullptr || entity->scene == nullptr || entity->id == 0) return;
    geom = shooterGeom;
    owner = entity;
    handle = entity->id;
}

vzObject* vzShooterLink::Entity() const {
    if (handle == 0) return nullptr;
    // The stored owner is only compared with what the scene finds, never dereferenced, since it
    // may already have been deleted.
    vzScene* scene = ProjectileScene();
    // Handles are not given twice: the same object under the same handle is the shooter itself.
    return scene != nullptr && scene->Find(handle) == owner ? owner : nullptr;
}

vzGeom* vzShooterLink::Geom() const { return Entity() != nullptr ? geom : nullptr; }

void FreeProjectiles() {
    FreeBullets();
    FreeRockets();
    FreeCharges();
    FreeAirstrikes();
}

// Defined here because the header only forward-declares vzModelInstance, and a unique_ptr needs
// the complete type to delete it.
vzProjectileModel::vzProjectileModel() = default;
vzProjectileModel::~vzProjectileModel() = default;

void vzProjectileModel::Load(const char16_t* name, bool fader) {
    if (model != nullptr) return;
    model = std::make_unique<vzModelInstance>(name, vzString());
    model->SetParent(GameWorld());
    if (fader) alphaId = model->Declare(u"AlphaFader", kShaderVarFloat, true);
}

// The id was declared on the model being freed, so both go together and the next Load declares it
// anew.
void vzProjectileModel::Reset() {
    model.reset();
    alphaId = -1;
}
