// vzViewRay: the game's one shared ray cast. A caller places the ray (ray.Set(origin,
// direction)), optionally names a target geometry for a line-of-sight test and calls CastAt or
// Cast; the ray is collided on demand with the static world, the dynamic objects' space and the
// target, and keeps the nearest contact of the cast. It never joins the scene or a space; the
// game module makes one (ViewRay) and it lives as long as the module.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"

class vzPhysicsWorld;

namespace names {
VZ_REGNAME(vzViewRay);
}  // namespace names

class vzViewRay : public vzObject {
    VZ_CLASS(vzViewRay, vzObject, names::vzViewRay)
public:
    static constexpr float kStartLength = 50000.0f;
    static constexpr float kNoHit = 1e9f;
    static constexpr uint32_t kSensorCategory = 0x10;

    vzViewRay();
    ~vzViewRay() override;

    // Casts against the static world only; on a hit writes the nearest point and returns true,
    // else leaves point untouched.
    bool CastAt(float length, vzVec3& point);
    // Casts against the static world, the dynamic objects when asked and the target geometry
    // when one is set. With a target: true only when the nearest contact of all belongs to it;
    // without: true when anything was hit.
    bool Cast(bool includeDynamic, float length);

    void OnCollisionCull(vzCollisionData* data);
    void OnContact(vzContactData* contact);

    vzGeomRay ray{kStartLength};
    vzGeom* hitGeom = nullptr;
    vzVec3 hitPoint;
    vzVec3 hitNormal;
    float hitDistance = kNoHit;
    // Pairs with this geometry are rejected (in the dynamic-space pass, where pairs are culled).
    vzGeom* excluded = nullptr;
    // The line-of-sight target of the next Cast; the caller owns it and clears it.
    vzGeom* target = nullptr;

    // What the casts meet; null entries are skipped. When these are null the game's world
    // (GameWorld()) gives its physics, its static geometry and the dynamic objects' space.
    vzPhysicsWorld* physics = nullptr;
    vzGeom* staticWorld = nullptr;
    vzGeom* dynamicObjects = nullptr;

private:
    // Resets the hit, sets the length and runs the static pair test; true when it touched.
    bool CastStatic(float length);
    vzPhysicsWorld* Physics() const;
    vzGeom* StaticWorld() const;
    vzGeom* DynamicObjects() const;
};

// The game's view ray; null while there is none.
vzViewRay*& ViewRay();
