// The hooks the people on foot fire through and the plain bullet built on them.
#include "game/characters/people_hooks.h"

vzPeopleHooks& PeopleHooks() {
    static vzPeopleHooks hooks;
    return hooks;
}

void PeopleFireBullet(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, bool tracer, float damageScale) {
    if (PeopleHooks().fireBulletWithTrail)
        PeopleHooks().fireBulletWithTrail(shooter, start, direction, start, direction, tracer, damageScale);
}
