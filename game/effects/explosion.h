// Explosions. CreateExplosion is the one spawner of every blast (rockets, missiles, mines,
// grenades, air-strike bombs, dying cars, booby traps): it scatters the blast point, shows a
// fireball (explosion_maker.h), throws smoke and rock debris, plays the kind's sound and puts a
// pooled vzExplosion into the game's scene.
//
// vzExplosion is a growing sphere without a body: the square of its visual radius (three times
// the sphere's radius) grows by 40000 a second from 15 until it would pass 200, when the blast is
// released. It meets only geometries of category 4 (cars, characters, the chopper): bodies are
// pushed out by soft contact joints and take damage from the joints' forces (5e-10 x |F|^2 x dt);
// geometries without a body take 250 x radius every step they overlap. A blast attached to a
// target follows it at the distance it had when it went off. Only the first 20 live explosions
// take part in physics; later ones are only seen and heard. Explosions send nothing over the
// network: every machine makes its own from the same detonations.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/world/world.h"

class vzModelInstance;

namespace names {
VZ_REGNAME(vzExplosion);
}  // namespace names

// Blast kinds (the kind argument of CreateExplosion).
enum vzExplosionKindId : int32_t {
    kExplosionPlain = 0,  // dying cars, booby traps
    kExplosionRocket = 1,
    kExplosionMine = 2,  // also grenades
    kExplosionMissile = 3,
    kExplosionAirstrike = 4,
};

class vzExplosion : public vzObject {
    VZ_CLASS(vzExplosion, vzObject, names::vzExplosion)
public:
    static constexpr int32_t kMaxInSpace = 20;
    static constexpr float kStartRadius = 5.0f;
    static constexpr float kMaxVisualRadius = 200.0f;
    static constexpr float kGrowthRate = 40000.0f;
    // The sphere sits this far below the blast point.
    static constexpr float kSink = 20.0f;
    static constexpr uint32_t kCategory = 0x40;
    static constexpr uint32_t kCollide = 4;
    static constexpr float kDirectDamagePerRadius = 250.0f;
    static constexpr float kPushDamageFactor = 5e-10f;
    static constexpr int32_t kRings = 10;

    vzExplosion();
    ~vzExplosion() override;

    void OnGameReset();
    void OnSceneAdd();
    void OnSceneDel();
    void Update(float* dt);
    void Render(vzRenderInfo* info);
    void OnCollisionCull(vzCollisionData* data);
    void OnCollision(vzCollisionData* data);
    void OnContact(vzContactData* contact);
    void OnPhysicsForce(vzPhysicsForceData* force);

    // Three times the sphere's radius.
    float VisualRadius() const { return 3.0f * sphere.GetRadius(); }

    vzGeomSphere sphere{kStartRadius};
    int32_t target = 0;
    float targetDistance = 0.0f;
    vzVec3 blastPoint;
    vzVec3 offset;
    float maxVisualRadius = kMaxVisualRadius;
    float growthRate = kGrowthRate;
    int32_t shooter = 0;
    bool inSpace = false;
    // The kind it was made for (what the sound and fireball were chosen from).
    int32_t kind = 0;

private:
    vzObject* ShooterEntity() const;
};

// CreateExplosion(shooter geometry or null, position, direction, kind 0..4, reserved (not read),
// target handle or 0) -> 0. The direction orients the blast (up for most callers, the contact
// normal for a rocket or missile hit). Nothing happens without a game module or with a position
// or direction that is not finite.
int32_t CreateExplosion(vzGeom* shooter, const vzVec3& position, const vzVec3& direction, int32_t kind,
                        int32_t reserved, int32_t target);
// Takes the explosion out of the scene into the pool (nothing when it is not in a scene).
void ReleaseExplosion(vzExplosion* explosion);

// The released explosions (the last released is reused first) and those in the scene, in order
// of creation.
std::vector<vzExplosion*>& ExplosionPool();
std::vector<vzExplosion*>& LiveExplosions();
// The shock-wave model shared by every explosion (loaded by the first one).
vzModelInstance* ShockwaveModel();
// Deletes the released explosions and the shared model (the game module's end).
void FreeExplosions();
