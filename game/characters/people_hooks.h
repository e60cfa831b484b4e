// How the people on foot fire: the projectiles (bullets, rockets, grenades and the bullet-hit
// marks). Tests install recorders; a default-made set fires for real. (The damage flash of the
// driver that rides in the character is a game link: game/world/game_links.h.)
#pragma once

#include <functional>

#include "engine/core/math.h"
#include "game/effects/bullet.h"
#include "game/effects/mine.h"
#include "game/effects/rocket.h"
#include "game/world/game_links.h"

class vzGeom;
class vzObject;

struct vzPeopleHooks {
    // A bullet from the start along the direction, its streak drawn from the trail line.
    std::function<void(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, const vzVec3& trailStart,
                       const vzVec3& trailDirection, bool tracer, float damageScale)>
        fireBulletWithTrail = [](vzGeom* shooter, const vzVec3& start, const vzVec3& direction,
                                 const vzVec3& trailStart, const vzVec3& trailDirection, bool tracer,
                                 float damageScale) {
            FireBulletWithTrail(shooter, start, direction, trailStart, trailDirection, tracer, damageScale);
        };
    // A rocket at the position along the unit direction, homing on the target handle (0: none).
    std::function<void(vzGeom* shooter, const vzVec3& position, const vzVec3& direction, float speed, int32_t target)>
        fireRocket = [](vzGeom* shooter, const vzVec3& position, const vzVec3& direction, float speed, int32_t target) {
            FireRocket(shooter, position, direction, speed, target);
        };
    std::function<void(vzGeom* thrower, const vzVec3& position, const vzVec3& velocity, float fuse, float reserved)>
        throwGrenade = [](vzGeom* thrower, const vzVec3& position, const vzVec3& velocity, float fuse, float reserved) {
            ThrowGrenade(thrower, position, velocity, fuse, reserved);
        };
    // The bullet-hole decal type, once a run.
    std::function<void()> initBulletHitEffects = [] { InitBulletHitEffects(); };
};

vzPeopleHooks& PeopleHooks();

// The plain bullet of a person: the trail starts at the start point along the direction.
void PeopleFireBullet(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, bool tracer, float damageScale);
