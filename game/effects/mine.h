// Mines and grenades: small pooled spheres that get a rigid body (mass 10, the inertia of a solid
// sphere of radius 1) when they join the scene, bounce on the world, click when they bump into
// something (at most once per 0.25 s of quiet) and blow up once (a kind-2 blast), then leave.
//
// vzMine (radius 1, met by static world geometry and cars) slows by (1 - dt) each step, blows up
// when a car other than its layer's touches it (before any contact force acts) with the blast
// attached to that car, or unattached when its fuse runs out. Everything else passes through it.
//
// vzGrenade (radius 5) falls at half the world's gravity and trails smoke at 40 puffs a second; it
// blows up at once on a vehicle, a pedestrian or the chopper (attached to it), at its second
// bounce or when its fuse runs out. A bounce is a touch after an update without one: the first
// always, a later one only when the grenade comes down onto what it touches at kBounceSpeed or
// faster. A grenade rolling on the ground loses its contact for a moment at rest, over bumps and
// where the street's triangles meet (a seam can toss it up a little); it comes back more slowly
// than that, so rolling stays one touch and such a grenade blows up at its fuse.
//
// Both blow up at most once: a blast during a physics callback (the step's collision pass, or the
// charge's own collide in its update) marks it blown, and it leaves the scene (its body is
// destroyed) outside the callback: at once after its own collide, else at its next update. A
// blown charge takes no further contacts, fuse or bounces. Spawners refuse values that are not
// finite (mines come from peers' fire messages).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/effects/projectile_common.h"
#include "game/world/world.h"

class vzModelInstance;
class vzSound;

namespace names {
VZ_REGNAME(vzMine);
VZ_REGNAME(vzGrenade);
}  // namespace names

// What mines and grenades share: the body, the hit sound, the single blast and the release.
class vzCharge : public vzObject {
public:
    static constexpr float kMass = 10.0f;
    static constexpr float kInertiaRadius = 1.0f;
    static constexpr float kQuietForClick = 0.25f;

    ~vzCharge() override;

    void OnGameReset() { Release(); }
    // Sphere into the space; a body (enabled, mass 10, sphere inertia of radius 1); quiet = 1.
    virtual void OnSceneAdd();
    // Sphere out of the space; the body destroyed.
    void OnSceneDel();
    void Render(vzRenderInfo* info);

    // The kind-2 blast at the body's position, attached to the target (0: none), once; then the
    // charge leaves now, or after the collision pass that is running.
    void BlowUp(int32_t target);
    // Out of the scene into the pool (nothing when it is not in a scene).
    void Release();
    // Plays the hit sound at the point when the charge was quiet long enough; counts the clicks.
    void Click(const vzVec3& point);
    vzVec3 Position();

    vzGeomSphere sphere;
    std::unique_ptr<vzBody> body;
    // The layer or thrower: its geometry is never met, and it is credited with the blast, while
    // it is still in the game.
    vzShooterLink owner;
    float sinceContact = 0.0f;
    float fuse = 0.0f;
    float reserved = 0.0f;
    vzSound* hitSound = nullptr;
    bool blown = false;
    int32_t clicks = 0;

protected:
    vzCharge(float radius, uint32_t category, uint32_t collide, const std::vector<vzString>& soundChoices);
    // Takes the charge into the scene with its body placed and moving.
    void Start(vzGeom* ownerGeom, const vzVec3& position, const vzVec3& velocity, float fuseTime, float reservedValue);
    virtual std::vector<vzCharge*>& Pool() = 0;
    virtual vzModelInstance* Model() = 0;
    // The model's turn: the body's by default.
    virtual vzMatrix ModelRotation();
    // The start of an update: false when there is no step or the charge was set off during the
    // step's collision pass (it then leaves); else the step's time in h, which is also added to
    // the time since the last contact.
    bool BeginUpdate(const float* dt, float& h);
};

class vzMine : public vzCharge {
    VZ_CLASS(vzMine, vzObject, names::vzMine)
public:
    static constexpr float kRadius = 1.0f;
    static constexpr uint32_t kCategory = 0x20;
    static constexpr uint32_t kCollide = 0x201;

    vzMine();
    void Update(float* dt);
    void OnCollisionCull(vzCollisionData* data);
    void OnContact(vzContactData* contact);

    friend vzMine* DropMine(vzGeom*, const vzVec3&, const vzVec3&, float, float);

protected:
    std::vector<vzCharge*>& Pool() override;
    vzModelInstance* Model() override;
};

class vzGrenade : public vzCharge {
    VZ_CLASS(vzGrenade, vzObject, names::vzGrenade)
public:
    static constexpr float kRadius = 5.0f;
    static constexpr uint32_t kCategory = 0x20;
    static constexpr uint32_t kCollide = 0x19201;
    // What a grenade blows up on at once: vehicles, pedestrians, the chopper and 0x10000.
    static constexpr uint32_t kDirectHit = 0x19200;
    static constexpr float kSmokeInterval = 0.025f;
    // The speed into the surface (units per second, towards the contact point) from which a touch
    // after the first is a new bounce: what a drop of about the grenade's size gives at its half
    // gravity. A rolling grenade's lapses come back far slower (a seam's toss about a third of it).
    static constexpr float kBounceSpeed = 30.0f;

    vzGrenade();
    void OnSceneAdd() override;
    void Update(float* dt);
    void OnCollisionCull(vzCollisionData* data);
    void OnContact(vzContactData* contact);

    int32_t bounces = 0;
    bool touched = false;
    // The slowest speed into the surface among the contacts since touched was last cleared.
    float touchSpeed = 0.0f;
    float smokeTimer = 0.0f;

    friend vzGrenade* ThrowGrenade(vzGeom*, const vzVec3&, const vzVec3&, float, float);

protected:
    std::vector<vzCharge*>& Pool() override;
    vzModelInstance* Model() override;
    vzMatrix ModelRotation() override;
};

// Null (nothing dropped or thrown) without a game module or when a value is not finite.
vzMine* DropMine(vzGeom* owner, const vzVec3& position, const vzVec3& velocity, float fuse, float reserved);
vzGrenade* ThrowGrenade(vzGeom* thrower, const vzVec3& position, const vzVec3& velocity, float fuse, float reserved);

// The shared models ("Models\Mine.VZM", "Models\Grenade.VZM"), loaded once.
void LoadMineResources();
void LoadGrenadeResources();
std::vector<vzCharge*>& MinePool();
std::vector<vzCharge*>& GrenadePool();
// Deletes the released mines and grenades and the models.
void FreeCharges();
