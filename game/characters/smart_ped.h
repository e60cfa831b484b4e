// vzSmartPed: the base of every pedestrian. A skinned body of a pedestrian type with a box in the
// physics world that walks along pedestrian path nodes, settles on the ground under gravity,
// takes damage, bleeds, burns and dies, and strikes with its limbs. The concrete classes are the
// ambient and hooker pedestrians (ambient_ped.h) and the script pedestrian (script_ped.h).
//
// Contacts: a pedestrian takes every contact of its box, its limb spheres and the shared blood ray
// through OnContact and declines each contact joint there (pedestrians resolve their own contacts
// from the recorded planes). The concrete classes therefore leave the accept byte of vzCollision
// set: a rejected pair would deliver no contacts at all, and a pedestrian could then neither
// stand on the ground, be pushed by a car nor land a blow.
//
// Cars: a car chassis that meets a pedestrian faster than kRunOverSpeed strikes it with crash
// damage (kind 1) in proportion to the speed, once per car and step: slow bumps push the
// pedestrian aside, a car at speed knocks it down.
//
// All pedestrian behaviour runs on each machine by itself; nothing of it crosses the network.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "engine/render/video.h"
#include "game/effects/decals.h"
#include "game/effects/entity_messages.h"
#include "game/world/game_names.h"
#include "game/world/path_graph.h"

class vzAnimation;
struct vzBone;
class vzModelInstance;
class vzPedType;
class vzSkeleton;
struct vzRenderInfo;
struct vzVisTestInfo;

// The box of a pedestrian's body. Its own position is the pedestrian's nominal position, which lies
// `height` below the box's centre.
class vzPedBodyBox : public vzGeomBox {
public:
    explicit vzPedBodyBox(const vzVec3& halfExtents) : vzGeomBox(halfExtents) {}
    void SetPosition(const vzVec3& p) override { vzGeomBox::SetPosition(p + vzVec3{0.0f, height, 0.0f}); }
    vzVec3 GetPosition() override { return vzGeomBox::GetPosition() - vzVec3{0.0f, height, 0.0f}; }
    // The centre of the box itself.
    vzVec3 GetCentre() { return vzGeomBox::GetPosition(); }
    float height = 0.0f;
};

// The graphics detail setting (0, 1 or 2): at 0 ambient and hooker pedestrians report themselves
// invisible. The program sets it from the player profile's options; 2 until then.
int32_t& PedDetailSetting();

class vzSmartPed : public vzOcclusionQuery, public vzObject {
    VZ_CLASS(vzSmartPed, vzObject, names::vzSmartPed)
public:
    // Model units to world units.
    static constexpr float kScale = 1.61f;
    static constexpr float kArrivalRadiusSq = 4.0f;
    static constexpr float kGravity = 275.0f;
    // Geometry bits of the body box and of the limb spheres.
    static constexpr uint32_t kBodyFlags = vzGeom::Active;
    static constexpr uint32_t kBodyCategory = 0x1004;
    static constexpr uint32_t kBodyCollide = 0x1202;
    static constexpr uint32_t kLimbFlags = vzGeom::Active | vzGeom::Yielding;
    static constexpr uint32_t kLimbCategory = 0x10;
    static constexpr uint32_t kLimbCollide = 0x11604;
    // The category of sensors (detectors, rays), whose contacts a pedestrian ignores, and the bits
    // of what it stands on or is pushed by: static world, dynamic objects, car chassis.
    static constexpr uint32_t kSensorCategory = 0x10;
    static constexpr uint32_t kSolidCategories = 0x1 | 0x2 | 0x200;
    static constexpr uint32_t kChassisCategory = 0x200;
    // Blood decals laid per hit, and the blood ray's length.
    static constexpr int32_t kBloodDecals = 100;
    static constexpr float kBloodRayLength = 100.0f;
    // Melee blow.
    static constexpr float kMeleeDamage = 100.0f;
    // A car chassis faster than this (units per second, relative to the pedestrian) knocks the
    // pedestrian down with crash damage of kRunOverDamage per unit of speed.
    static constexpr float kRunOverSpeed = 60.0f;
    static constexpr float kRunOverDamage = 0.25f;

    enum State : int32_t {
        kIdle = 0,
        kWalk = 1,
        kRun = 2,
        kStandShoot = 3,
        kWalkShoot = 4,
        kRunShoot = 5,
        kStrafeShoot = 6,
        kDying = 7,
        kPray = 8,
        kShow = 9,
    };

    // A weapon point of the body: a bone, the muzzle in bone space and its direction.
    struct BonePoint {
        enum Kind : int32_t { Gun = 0, Pistol = 1, Bazooka = 2 };
        vzBone* bone = nullptr;
        vzVec3 offset;
        vzVec3 direction{0.0f, 0.0f, 1.0f};
        int32_t kind = Gun;
        uint8_t visible = 0;
        float timer = 0.0f;
    };
    // A melee sphere on a limb bone.
    struct Limb {
        vzBone* bone = nullptr;
        vzVec3 centre;
        std::unique_ptr<vzGeomSphere> sphere;
    };
    struct ContactPlane {
        vzVec3 normal;
        float distance = 0.0f;
        float depth = 0.0f;
    };

    vzSmartPed();
    ~vzSmartPed() override;

    // Video driver callback of the occlusion query.
    void OnResult(bool occluded) override { SetOccluded(occluded ? 1 : 0); }

    virtual void SetOccluded(uint8_t value) { occluded = value; }
    virtual void InitFromType(vzPedType* pedType, int32_t clothing);
    virtual void OnGameReset();
    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void SetState(int32_t newState);
    virtual void GetMoveTarget(vzVec3& move, vzVec3& look, float dt);
    virtual float GetSpeed();
    virtual void OnWorldContact(const ContactPlane&) {}
    virtual void Update(float* dt);
    virtual void OnVisTest(vzVisTestInfo* info);
    virtual void Render(vzRenderInfo* info);
    virtual void OnContact(vzContactData* contact);
    virtual void OnDamage(vzDamageMessage* damage);
    virtual void OnExtDamage(vzExtDamageMessage* damage);

    // Places the body and adds the pedestrian to the game's container (which sends vzSceneAdd).
    void Spawn(const vzVec3& position, const vzQuat& rotation);
    // The model origin: drawing and shadows hang from here.
    vzVec3 GetTargetPoint();
    // The box a camera must see for the pedestrian to be drawn: the body's bounds while alive, a
    // box of half-size 50 about the model origin once dead.
    vzBox VisibilityBox();
    vzVec3 GetPosition() { return body->GetPosition(); }
    vzQuat GetRotation() { return body->GetOrientation(); }
    void StartSettling();
    void StopSettling();
    void Die(bool alreadyDead);
    bool IsDead() const { return health <= 0.0f; }
    // The drawing matrix: scale, the body's rotation, the model origin.
    vzMatrix DrawMatrix();
    // Turns the body toward the point (height ignored by the callers that ask so) by factor.
    void TurnToward(const vzVec3& direction, float factor);
    // Plays the animation on the skeleton (start time, loops, fade-in, speed).
    void Play(vzAnimation* animation, float start = 0.0f, int32_t loops = -1, float fadeIn = 0.25f, float speed = 1.0f);
    // A random sound of the group at the body (near 100, far 500, the effects volume) when the
    // shared voice cooldown allows it; the cooldown is then set to a random time in low .. high.
    bool PlayVoice(const std::vector<vzString>& group, float low, float high);
    // A pedestrian path node strictly between 100 and 1000 away becomes nextNode; false when none
    // was found or the one found is currentNode.
    bool ChooseDestination();
    // The praying state of the pedestrians that pray (state 8): a prayer voice, the pray clip.
    void EnterPrayer();

    uint8_t occluded = 0;
    vzDecal shadow;
    vzPedType* type = nullptr;
    std::unique_ptr<vzModelInstance> model;
    std::unique_ptr<vzSkeleton> skeleton;
    std::vector<BonePoint> bonePoints;
    std::vector<Limb> limbs;
    std::vector<int32_t> hitList;
    uint8_t attacking = 0;
    float attackTimer = 0.0f;
    int32_t attackKind = 0;
    float health = 0.0f;
    float maxHealth = 25.0f;
    vzPlacement* currentNode = nullptr;
    vzPlacement* nextNode = nullptr;
    float sideOffset = 0.0f;
    int32_t targetHandle = 0;
    float sightTimer = 0.0f;
    uint8_t targetVisible = 0;
    float arrivalFactor = 1.0f;
    vzVec3 velocity;
    int32_t state = 0;
    uint8_t scripted = 0;
    uint8_t settling = 0;
    float fallSpeed = 0.0f;
    std::vector<ContactPlane> contactPlanes;
    float bloodCarry = 0.0f;
    // The handle of the fire that burns the pedestrian (0: none).
    int32_t fire = 0;
    std::unique_ptr<vzPedBodyBox> body;
    // The step in which a car last struck the pedestrian, and the car: one blow per car and step.
    int64_t runOverStep = -1;
    vzObject* runOverCar = nullptr;
    // A car's blow found during the collision pass, dealt at the next update.
    vzExtDamageMessage pendingImpact;
    uint8_t impactPending = 0;
    // Limb blows found while the limbs are tested against the world; the victims move when hurt,
    // which the locked space of a running test does not allow, so the blows land afterwards.
    struct PendingBlow {
        int32_t victim = 0;
        vzExtDamageMessage blow;
    };
    std::vector<PendingBlow> pendingBlows;
    // Deals the pending limb blows to the victims still in the container.
    void DealPendingBlows();

protected:
    // The clothing suffix chosen by InitFromType.
    vzString suffix_;
};

// The state shared by every pedestrian: the voice cooldown and the frame it was last lowered in,
// the shadow decal type, the blood ray.
struct vzPedShared {
    float voiceCooldown = 0.0f;
    int32_t voiceFrame = -1;
    // Registered with the game's decal renderer (each game makes its own): the shadow under
    // people, and the glow under a firing script pedestrian.
    std::unique_ptr<vzDecalType> shadowType;
    std::unique_ptr<vzDecalType> fireGlowType;
    std::unique_ptr<vzGeomRay> bloodRay;
    // The pedestrian the blood ray is cast for.
    vzSmartPed* bloodOwner = nullptr;
};
vzPedShared& PedShared();
// The shadow under people ("PedShadow.VZT" with "vzDecal_Mod.VZS"), made for the game's decal
// renderer on first use.
vzDecalType* PedShadowType();
// The decal type of the texture and shader, kept in the slot and registered again with each
// game's decal renderer.
vzDecalType* SharedDecalType(std::unique_ptr<vzDecalType>& slot, const char16_t* texture, const char16_t* shader);
// Forgets the shadow and glow types (with their textures), the blood ray and the voice clock.
void ReleasePedShared();

// The effects volume of the game's sound group.
float PedEffectsVolume();
