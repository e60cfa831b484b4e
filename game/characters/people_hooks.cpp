// The stand-in hooks of the people on foot and the plain bullet built on them.
#include "game/characters/people_hooks.h"

vzPeopleHooks& PeopleHooks() {
    static vzPeopleHooks hooks;
    return hooks;
}

void FireBullet(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, bool tracer, float damageScale) {
    if (PeopleHooks().fireBulletWithTrail)
        PeopleHooks().fireBulletWithTrail(shooter, start, direction, start, direction, tracer, damageScale);
}
