// What the people on foot ask of capabilities that other libraries bring: the projectiles (bullets,
// rockets, grenades and the bullet-hit marks) and the driver that rides in the character. Each
// entry is a stand-in: unset it does nothing, and the library that brings the capability installs
// the real call. Tests install recorders.
#pragma once

#include <functional>

#include "engine/core/math.h"

class vzGeom;
class vzObject;

struct vzPeopleHooks {
    // stand-in: FireBulletWithTrail of the projectiles (bullets): a bullet from the start along the
    // direction, its streak drawn from the trail line; FireBullet is the same with the trail on
    // the line of fire.
    std::function<void(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, const vzVec3& trailStart,
                       const vzVec3& trailDirection, bool tracer, float damageScale)>
        fireBulletWithTrail;
    // stand-in: FireRocket of the projectiles (rockets): at the position along the unit direction,
    // homing on the target handle (0: none).
    std::function<void(vzGeom* shooter, const vzVec3& position, const vzVec3& direction, float speed, int32_t target)>
        fireRocket;
    // stand-in: ThrowGrenade of the projectiles (grenades).
    std::function<void(vzGeom* thrower, const vzVec3& position, const vzVec3& velocity, float fuse, float reserved)>
        throwGrenade;
    // stand-in: InitBulletHitEffects of the projectiles (the bullet-hole decal type), once a run.
    std::function<void()> initBulletHitEffects;
    // stand-in: AddDamageFlash of the character's driver when its player is not in a car
    // (drivers issue); amount is damage / maxHealth x 10.
    std::function<void(vzObject* driver, float amount)> addDamageFlash;
};

vzPeopleHooks& PeopleHooks();

// The plain bullet: the trail starts at the start point along the direction.
void FireBullet(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, bool tracer, float damageScale);
