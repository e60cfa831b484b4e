// Bullets: pooled rays that sweep forward 50000 units a second (10000 for a tracer). Each update
// the ray is collided once over exactly the stretch the bullet covers in that update (the first
// two updates test the same stretch: the flight clock starts at the second), and the nearest
// contact ends it: dust unless a pedestrian was hit, a bullet hole on static world geometry,
// otherwise extended damage (5 x the damage scale, bullet kind) to the touched owner, or plain
// damage when the owner does not take the extended message. Contacts never push. A bullet that
// meets nothing goes after one second of flight. A tracer draws "Models\Bullet_Trail.VZM", which
// slides from its own trail line onto the line of fire within 0.05 s.
//
// The ray lies disabled in the physics space, so the step's own collision pass never tests it.
// Spawners refuse values that are not finite (shots come from peers' fire messages).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/effects/decals.h"
#include "game/effects/projectile_common.h"
#include "game/world/world.h"

namespace names {
VZ_REGNAME(vzBullet);
}  // namespace names

class vzBullet : public vzObject {
    VZ_CLASS(vzBullet, vzObject, names::vzBullet)
public:
    static constexpr float kSpeed = 50000.0f;
    static constexpr float kTracerSpeed = 10000.0f;
    static constexpr float kLifetime = 1.0f;
    static constexpr float kBaseDamage = 5.0f;
    static constexpr float kNoHit = 1e9f;
    static constexpr uint32_t kCategory = 0xA0;
    static constexpr uint32_t kCollide = 7;
    // The drawn streak moves this many units a second along its heading.
    static constexpr float kStreakSpeed = 1000.0f;

    vzBullet();
    ~vzBullet() override;

    void OnGameReset();
    void OnSceneAdd();
    void OnSceneDel();
    void Update(float* dt);
    void Render(vzRenderInfo* info);
    void OnCollisionCull(vzCollisionData* data);
    void OnContact(vzContactData* contact);

    // Units a second: 10000 for a tracer, else 50000.
    float Speed() const { return tracer ? kTracerSpeed : kSpeed; }

    // The firing entity, passed by and credited with the damage while it is still in the game.
    vzShooterLink shooter;
    vzGeomRay ray{1.0f};
    float elapsed = 0.0f;
    vzVec3 start;
    vzVec3 direction{0.0f, 0.0f, 1.0f};
    vzVec3 trailStart;
    vzVec3 trailDirection{0.0f, 0.0f, 1.0f};
    float damageScale = 1.0f;
    vzGeom* hitGeom = nullptr;
    float hitDistance = kNoHit;
    vzVec3 hitPoint;
    vzVec3 hitNormal;
    vzVec3 shotDirection;
    bool tracer = false;
    float trailDelay = 0.0f;
    bool firstUpdate = true;
    // The stretch the last sweep tested (for the tests and the debug view).
    vzVec3 sweepStart;
    float sweepLength = 0.0f;

private:
    void Hit();
};

// Null (nothing fired) without a game module or when a value is not finite.
vzBullet* FireBulletWithTrail(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, const vzVec3& trailStart,
                              const vzVec3& trailDirection, bool tracer, float damageScale);
// The trail starts at the start point along the direction.
vzBullet* FireBullet(vzGeom* shooter, const vzVec3& start, const vzVec3& direction, bool tracer, float damageScale);

// The bullet-hole decal type ("vzDecal_Mod.VZS" with "BulletHole.VZT"), registered with the game's
// decal renderer; made again for a new renderer.
void InitBulletHitEffects();
vzDecalType& BulletHoleDecal();

std::vector<vzBullet*>& BulletPool();
// Deletes the released bullets, the trail model and forgets the decal type (the game's end).
void FreeBullets();
