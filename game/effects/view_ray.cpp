// vzViewRay: the casts and the nearest-contact bookkeeping.
#include "game/effects/view_ray.h"

#include "engine/physics/physics_world.h"
#include "engine/physics/quad_tree_space.h"
#include "game/world/world.h"
#include "game/world/world_render.h"

vzViewRay*& ViewRay() {
    static vzViewRay* ray = nullptr;
    return ray;
}

vzViewRay::vzViewRay() {
    VZ_ON(msg::vzCollisionCull, OnCollisionCull);
    VZ_ON(msg::vzContact, OnContact);
    ray.SetOwner(this);
    ray.SetCategoryBits(kSensorCategory);
    ray.SetCollideBits(0xFFFFFFFFu);
    // Its contacts move nothing and it is tested whether or not anything is awake.
    ray.flags |= vzGeom::Yielding | vzGeom::Active;
    ray.SetParams(false, false);
}

vzViewRay::~vzViewRay() {
    // Clears the shared pointer only if it still refers to this ray.
    if (ViewRay() == this) ViewRay() = nullptr;
}

// A world set on the ray takes precedence over the game's; the two getters below follow the same
// rule.
vzPhysicsWorld* vzViewRay::Physics() const {
    if (physics != nullptr) return physics;
    vzWorld* world = GameWorld();
    return world != nullptr ? &world->physics : nullptr;
}

vzGeom* vzViewRay::StaticWorld() const {
    if (staticWorld != nullptr) return staticWorld;
    vzWorld* world = GameWorld();
    return world != nullptr ? world->collisionGeometry : nullptr;
}

vzGeom* vzViewRay::DynamicObjects() const {
    if (dynamicObjects != nullptr) return dynamicObjects;
    vzWorld* world = GameWorld();
    return world != nullptr && world->renderer != nullptr ? world->renderer->dynamicSpace.get() : nullptr;
}

bool vzViewRay::CastStatic(float length) {
    // Only the distance is reset, so the other hit fields may be left from an earlier cast and
    // mean something only while hitDistance is not kNoHit.
    hitDistance = kNoHit;
    dGeomRaySetLength(ray.GetOdeGeom(), length);
    ray.SetParams(false, false);
    vzGeom* world = StaticWorld();
    return world != nullptr && vzPhysicsWorld::TestPair(Physics(), &ray, world);
}

bool vzViewRay::CastAt(float length, vzVec3& point) {
    if (!CastStatic(length) || hitDistance == kNoHit) return false;
    point = hitPoint;
    return true;
}

bool vzViewRay::Cast(bool includeDynamic, float length) {
    // The result is not needed, as the hit is kept in the fields. The later tests do not reset the
    // distance, so the nearest contact of all of them wins.
    CastStatic(length);
    if (vzGeom* dynamic = includeDynamic ? DynamicObjects() : nullptr)
        vzPhysicsWorld::TestPair(Physics(), &ray, dynamic);
    if (target != nullptr) {
        vzPhysicsWorld::TestPair(Physics(), &ray, target);
        // With a target set, the cast succeeds only if nothing tested is nearer: a wall at 10
        // before a target at 15 gives false.
        return hitGeom == target && hitDistance != kNoHit;
    }
    return hitDistance != kNoHit;
}

void vzViewRay::OnCollisionCull(vzCollisionData* data) {
    if (data == nullptr) return;
    data->accept = (excluded != nullptr && data->other == excluded) ? 0 : 1;
}

void vzViewRay::OnContact(vzContactData* contact) {
    if (contact == nullptr || contact->geom != &ray) return;
    // For a ray the contact depth is the distance from its start. Depths 30, 12 and 20 leave 12;
    // on a tie the first contact stays.
    if (contact->depth < hitDistance) {
        hitGeom = contact->other;
        hitPoint = contact->position;
        hitNormal = contact->normal;
        hitDistance = contact->depth;
    }
}
