// vzFire: a pooled burning spot. It puts a flame into the FireMaker ten times a second and, when
// it sits on an entity, burns that entity with fire damage every update step. A fire on an entity
// keeps its point in the entity's frame and follows it.
//
// Pool: released fires wait in a last-in, first-out list and are reused by StartFire; the pool
// holds at most as many fires as ever burned at once, and is emptied with the game.
//
// Holders keep the fire's entity handle, not the object: a fire is re-added under a new handle
// each time it is reused, so a holder whose fire expired and now burns elsewhere finds its handle
// dead and cannot take the other holder's fire away (ReleaseFire).
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/effects/entity_messages.h"

class vzScene;

namespace names {
VZ_REGNAME(vzFire);
}  // namespace names

class vzFire : public vzObject {
    VZ_CLASS(vzFire, vzObject, names::vzFire)
public:
    // Flames per second, and the damage factor on damage per second x step time.
    static constexpr float kEmitInterval = 0.1f;
    static constexpr float kDamageFactor = 10.0f;

    vzFire();

    // Takes the fire out of its scene and, when it was in one, puts it into the pool.
    static void Release(vzFire* fire);

    void OnGameReset();
    void Update(float* dt);
    // Fires are always drawn: the visible byte 1, the render-call byte 0.
    void OnVisTest(void* payload, int32_t size, uint32_t flags);

    int32_t source = 0;  // who lit it; its message interface is the damage source
    int32_t entity = 0;  // what burns; 0 = a fire standing in the world
    vzVec3 point;  // in the entity's frame when it was attached, else in the world
    float lifetime = 0.0f;
    float damagePerSecond = 0.0f;
    float emitTimer = 0.0f;
};

// A burning fire from the pool (or a new one) in the game's container: point is a world point,
// kept in the entity's frame when the entity answers its orientation. Null without a game.
vzFire* StartFire(int32_t source, int32_t entity, const vzVec3& point, float lifetime, float damagePerSecond);
// Releases the fire under the handle when it is still a burning fire there; false (nothing done)
// when the handle no longer names one, i.e. the holder's fire already went out.
bool ReleaseFire(vzScene* scene, int32_t fireHandle);
// The released fires, newest last.
int32_t FirePoolSize();
// Deletes the pooled fires (the game module's end).
void ClearFirePool();
