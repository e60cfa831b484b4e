// What the projectiles share: the game's container and physics world, their sounds (loaded
// through the audio device into the effects' sound group), the hit-sound choice of grenades and
// mines, the model a kind draws, the pools of released objects and their end with the game
// module, and the handlers of the pooled physics projectiles (rockets, missiles, mines, grenades).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/string.h"
#include "game/world/game_names.h"

class vzGeom;
class vzModelInstance;
class vzPhysicsWorld;
class vzScene;
class vzSound;

// The game's container and physics world; null without a game module.
vzScene* ProjectileScene();
vzPhysicsWorld* ProjectilePhysics();

// A 3-D sound loaded once for an object, with its distance pair, in the effects' sound group
// (null without an audio device or when the file is missing).
vzSound* LoadProjectileSound(const vzString& name, float minDistance, float maxDistance);
void FreeProjectileSound(vzSound*& sound);

// The bare names matching the pattern, sorted; the fallback alone when none matches.
std::vector<vzString> SoundChoices(const vzString& pattern, const vzString& fallback);

// The scene handle of a geometry's owner (0 for none or an owner outside any container).
int32_t OwnerHandle(vzGeom* geom);

// The entity that fired a shot, laid a mine or called a strike, kept by its scene handle: a car
// can leave the game (its player quits the match, its script removes it) while its shots fly on,
// and its collision geometry goes with it. The geometry is handed out (to be ignored by the shot,
// and to credit its owner with the damage and the blast) only while the game's container still
// holds that owner under the handle; the pointers are never followed otherwise.
struct vzShooterLink {
    // Remembers the geometry with its owner; null, or an owner in no container, is no shooter.
    void Set(vzGeom* geom);
    // The geometry while its owner is in the game; null once it has gone.
    vzGeom* Geom() const;
    // The owner (the damage's source) while it is in the game; null once it has gone.
    vzObject* Entity() const;

    vzGeom* geom = nullptr;
    vzObject* owner = nullptr;
    int32_t handle = 0;
};

// Deletes the released projectiles of every kind and their shared models (the game's end).
void FreeProjectiles();

// The model every object of a kind draws, loaded once under the world's shader variables, with
// its "AlphaFader" variable when the kind fades it (alphaId -1 otherwise).
struct vzProjectileModel {
    vzProjectileModel();
    ~vzProjectileModel();
    // Nothing when it is loaded already.
    void Load(const char16_t* name, bool fader);
    void Reset();

    std::unique_ptr<vzModelInstance> model;
    int32_t alphaId = -1;
};

// The last released object of the pool, or a new one.
template <class T, class Base = T>
T* TakeFromPool(std::vector<Base*>& pool) {
    if (pool.empty()) return new T;
    auto* object = static_cast<T*>(pool.back());
    pool.pop_back();
    return object;
}

// Deletes the released objects of the pools.
template <class Base>
void DeletePooled(std::initializer_list<std::vector<Base*>*> pools) {
    for (std::vector<Base*>* pool : pools) {
        std::vector<Base*> released;
        released.swap(*pool);
        for (Base* object : released) delete object;
    }
}

// Registers on T the handlers every pooled physics projectile answers: the game's reset, joining
// and leaving the scene, the step, drawing, the collision test and contacts.
template <class T>
void RegisterProjectileHandlers() {
    objdetail::Register<T, msg::vzGameReset.id, &T::OnGameReset>();
    objdetail::Register<T, msg::vzSceneAdd.id, &T::OnSceneAdd>();
    objdetail::Register<T, msg::vzSceneDel.id, &T::OnSceneDel>();
    objdetail::Register<T, msg::vzUpdate.id, &T::Update>();
    objdetail::Register<T, msg::vzRender.id, &T::Render>();
    objdetail::Register<T, msg::vzCollisionCull.id, &T::OnCollisionCull>();
    objdetail::Register<T, msg::vzContact.id, &T::OnContact>();
}
