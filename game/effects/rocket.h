// Rockets and homing missiles: pooled spheres of radius 7 without a body that accelerate toward
// 5000 units a second, steer toward a target (just ahead of it) or along a guide line, and blow
// up on the first thing they touch (50 damage and a kind-1 blast for a rocket; 10500 and a kind-3
// blast for a missile) or when their fuel (5 +- 0.5 s) runs out. A rocket turns only toward aim
// points within 60 degrees of its nose; a missile always turns and passes through pedestrians.
// Both are made on every machine from the weapons' fire messages, so they send nothing
// themselves; the spawners refuse values that are not finite (the fire messages come from peers).
//
// A contact only marks the projectile exploded (the blast is made at once, once); it leaves the
// scene at its next update, outside the physics callbacks. A projectile whose target has left
// the scene or no longer answers flies straight on. A fast one's step is longer than its sphere
// is wide, and the level's mesh meets a sphere only from outside its walls: a missile looks along
// each step's way first (the game's view ray, against the level's solids) and bursts on the
// building or wall it meets there rather than pass through it. (Rockets do not yet: the story's
// fights are balanced on the way they fly.)
//
// vzTargetSeeker is the lock-on volume of a human driver: a disabled sphere in the space that,
// collided on demand (Seek), asks every entity it touches for its target data and keeps a list of
// the candidates ahead, best first.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/effects/projectile_common.h"
#include "game/world/world.h"

class vzModelInstance;
class vzSound;

namespace names {
VZ_REGNAME(vzRocket);
VZ_REGNAME(vzMissile);
VZ_REGNAME(vzTargetSeeker);
}  // namespace names

// The flight law and life of rockets and missiles; vzRocket and vzMissile differ in their traits.
class vzGuidedProjectile : public vzObject {
public:
    struct Traits {
        float hitDamage;
        int32_t explosionKind;
        bool alwaysTurns;
        bool passesPedestrians;
        // Each step's way is looked along first (below).
        bool looksAhead;
    };

    static constexpr float kRadius = 7.0f;
    static constexpr uint32_t kCategory = 0x120;
    static constexpr uint32_t kCollide = 7;
    static constexpr float kTopSpeed = 5000.0f;
    static constexpr float kAcceleration = 0.2f;  // of the missing speed per second
    static constexpr float kTurnRate = 8.0f;
    static constexpr float kFuel = 5.0f;
    static constexpr float kFuelSpread = 0.5f;
    // A rocket turns only toward aim points whose direction has a dot product above this.
    static constexpr float kTurnCone = 0.5f;

    ~vzGuidedProjectile() override;

    void OnGameReset() { Release(); }
    void OnSceneAdd();
    void OnSceneDel();
    void Update(float* dt);
    void Render(vzRenderInfo* info);
    void OnCollisionCull(vzCollisionData* data);
    void OnContact(vzContactData* contact);

    // CreateExplosion of the kind, then exploded is set.
    void Detonate(const vzVec3& position, const vzVec3& blastDirection, int32_t blastTarget);
    // Stops the loop, leaves the scene and joins the pool (nothing when not in a scene).
    void Release();
    // The spawners' common start: shooter, place, direction and speed, a fresh fuel, the loop
    // sound, the scene.
    void Launch(vzGeom* shooterGeom, const vzVec3& position, const vzVec3& dir, float startSpeed);
    // The level's solids (its collision mesh) along the direction from the point, as far as the
    // length, through the game's view ray: true with the nearest point met and the surface's
    // normal there, facing back along the way.
    bool MeetsSolid(const vzVec3& from, float length, vzVec3& point, vzVec3& normal);

    const Traits traits;
    vzGeomSphere sphere{kRadius};
    int32_t target = 0;
    vzVec3 guideOrigin;
    vzVec3 guideVector;
    vzVec3 direction{0.0f, 0.0f, 1.0f};
    float speed = 0.0f;
    // The firing entity: its geometry never stops the projectile, and it is credited with the hit
    // and the blast, while it is still in the game.
    vzShooterLink shooter;
    float fuel = 0.0f;
    bool exploded = false;
    vzSound* loop = nullptr;

protected:
    vzGuidedProjectile(const Traits& kindTraits, const char16_t* loopSound);
    virtual std::vector<vzGuidedProjectile*>& Pool() = 0;
    virtual vzModelInstance* Model() = 0;
    virtual int32_t AlphaId() = 0;
};

class vzRocket : public vzGuidedProjectile {
    VZ_CLASS(vzRocket, vzObject, names::vzRocket)
public:
    static constexpr Traits kTraits{50.0f, 1, false, false, false};
    vzRocket();

protected:
    std::vector<vzGuidedProjectile*>& Pool() override;
    vzModelInstance* Model() override;
    int32_t AlphaId() override;
};

class vzMissile : public vzGuidedProjectile {
    VZ_CLASS(vzMissile, vzObject, names::vzMissile)
public:
    static constexpr Traits kTraits{10500.0f, 3, true, true, true};
    vzMissile();

protected:
    std::vector<vzGuidedProjectile*>& Pool() override;
    vzModelInstance* Model() override;
    int32_t AlphaId() override;
};

// Spawners: null (nothing fired) without a game module or when a value is not finite.
// FireRocket: guide origin = position, guide vector = direction; the target (0: none) is homed on.
vzRocket* FireRocket(vzGeom* shooter, const vzVec3& position, const vzVec3& direction, float speed, int32_t target);
// FireRocketAtPoint: no target; the rocket follows the guide segment from its start position.
vzRocket* FireRocketAtPoint(vzGeom* shooter, const vzVec3& guideOrigin, const vzVec3& guideVector, const vzVec3& start,
                            const vzVec3& direction, float speed);
// FireMissile: as FireRocket; the guide is the launch line (a pooled missile keeps no guide of
// an earlier flight).
vzMissile* FireMissile(vzGeom* shooter, const vzVec3& position, const vzVec3& direction, float speed, int32_t target);
vzMissile* FireMissileAtPoint(vzGeom* shooter, const vzVec3& guideOrigin, const vzVec3& guideVector,
                              const vzVec3& start, const vzVec3& direction, float speed);

// The shared models ("Models\Rocket.VZM", "Models\HMissile.VZM"), loaded once.
void LoadRocketResources();
void LoadMissileResources();
std::vector<vzGuidedProjectile*>& RocketPool();
std::vector<vzGuidedProjectile*>& MissilePool();
// Deletes the released rockets and missiles and the models.
void FreeRockets();

// One candidate of the seeker: the entity, its horizontal alignment, alignment, squared
// distance from the origin and target weight.
struct vzSeekerCandidate {
    int32_t handle = 0;
    float horizontal = 0.0f;
    float alignment = 0.0f;
    float distanceSquared = 0.0f;
    float weight = 0.0f;
};
static_assert(sizeof(vzSeekerCandidate) == 20);

class vzTargetSeeker : public vzObject {
    VZ_CLASS(vzTargetSeeker, vzObject, names::vzTargetSeeker)
public:
    static constexpr uint32_t kCategory = 16;
    static constexpr float kMinAlignment = 0.85f;
    static constexpr float kMinHorizontal = 0.9f;

    // Radius 1, disabled, in the game's physics space (when there is one).
    vzTargetSeeker();
    ~vzTargetSeeker() override;

    // Empties the list, places the sphere (centre and radius), judges from origin along forward
    // and collides the sphere with the space once; the list then holds the candidates found.
    const std::vector<vzSeekerCandidate>& Seek(const vzVec3& centre, float radius, const vzVec3& from,
                                               const vzVec3& ahead);
    void OnContact(vzContactData* contact);

    vzGeomSphere sphere{1.0f};
    vzVec3 origin;
    vzVec3 forward;
    std::vector<vzSeekerCandidate> candidates;
};
