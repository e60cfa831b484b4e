// vzCar: the drivable car, an entity of the game's container built from a vehicle definition.
// One rigid body carries the chassis box (in a geometry transform at the definition's box centre)
// and four body-less wheel spheres that are moved to the wheel centres every step; the wheel
// contacts, softened by the definition's suspension ERP and CFM, are the suspension springs.
// Everything else a tyre does is done by hand in the physics step (car_physics.cpp): sideways
// sliding is taken out of the velocity, the engine pushes with a force, and turning rotates the
// pose about the rear axle. The car's z axis runs from the front axle to the rear one: driving
// forward moves it along its negative z axis.
//
// Files: car.cpp (construction, placement, the message interface), car_physics.cpp (the step and
// the engine and gearbox helpers, the wheel contacts), car_damage.cpp (chassis contacts, damage,
// wrecking, body parts), car_render.cpp (visibility, drawing, flares, the projector light),
// car_net.cpp (the network records), car_boost.cpp (the boost).
//
// Cars are made with vzCar::Create, which refuses definitions without a chassis model or with a
// mass of 0 or less (logged). Input from the network (vzCarInput) is taken only from the peer that
// owns the car when the car has an owner, and every record's size and values are checked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/car_records.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_names.h"

class vzCar;
class vzParticle;
class vzParticleGroupImpl;
class vzSkidMarks;
class vzSpeedTrail;
class vzCarLight;
class vzCarSpecialImpl;
class vzModelInstance;
struct vzCamSetup;
struct vzCamOrientation;
struct vzRenderInfo;

// The car's nitro: a charge that drains while boosting and a drive force multiplier.
class vzCarBoost {
public:
    explicit vzCarBoost(vzCar* car);
    ~vzCarBoost();
    vzCarBoost(const vzCarBoost&) = delete;
    vzCarBoost& operator=(const vzCarBoost&) = delete;

    // charge = min(1, charge + amount).
    void AddBoost(float amount);
    // Nothing while the charge is below 0.01.
    void SetBoosting(bool on);
    void Update(float dt);

    vzCar* owner = nullptr;
    vzSound* sound = nullptr;
    float charge = 1.0f;
    float screenValue = 0.0f;
    float forceMultiplier = 3.0f;
    uint8_t boosting = 0;
};

struct vzCarWheel {
    std::unique_ptr<vzGeomSphere> sphere;
    vzVec3 mount;
    float restOffset = -1.75f;
    float shownOffset = 0.0f;
    float maxOffset = 0.25f;
    float spinAngle = 0.0f;
    vzVec3 lastPosition;
    float spinRate = 0.0f;
    float contactAge = 0.0f;
    vzSkidMarks* skidMarks = nullptr;  // the tyre-mark strip while the wheel slides
    float markTimer = 0.0f;
    vzVec3 markPosition;
};

// A flare: the mount index in the definition's light list and its particle in one of the game's
// halo groups (none without the groups).
struct vzCarFlare {
    int32_t mount = 0;
    float intensity = 0.0f;
    float size = 0.0f;  // sprite side
    vzVec3 position;
    bool visible = false;
    vzParticle* particle = nullptr;
    vzParticleGroupImpl* group = nullptr;
};

// A body part: a door or panel of the current chassis model that swings and can come off.
class vzCarDamageObject : public vzObject {
    VZ_CLASS(vzCarDamageObject, vzObject, names::vzCar_DamageObject)
public:
    vzCarDamageObject();
    ~vzCarDamageObject() override;
    void OnContact(vzContactData* contact);

    vzCar* owner = nullptr;
    int32_t partIndex = 0;  // node index in the current chassis model
    vzVec3 worldPosition;
    vzQuat worldRotation;
    vzVec3 velocity;
    vzQuat baseRotation;
    vzVec3 hingeAxis;
    float swingAngle = 0.0f;
    float swingSpeed = 0.0f;
    float minAngle = 0.0f;
    float maxAngle = 0.0f;
    float restAngle = 0.0f;
    uint8_t isDoor = 0;
    float partHealth = 0.0f;
    std::unique_ptr<vzGeomBox> box;
};

// The client's snapshot record of Part network records, kept for the correction.
struct vzCarSnapshot {
    vzCarDataRecord data;
    bool valid = false;
};

class vzCar : public vzObject {
    VZ_CLASS(vzCar, vzObject, names::vzCar)
public:
    static constexpr float kMaxHealth = 2000.0f;
    // The least distance of the game camera from a wreck sunk in a deadly place.
    static constexpr float kGhostCameraDistance = 100.0f;
    // The least distance of the game camera from any other wreck, in reaches of its body.
    static constexpr float kWreckCameraReaches = 2.0f;
    static constexpr float kFuelCapacity = 60.0f;
    // The centre of mass below the body frame's origin (a car model's frame stands that far above
    // the point where its body keeps its mass).
    static constexpr float kCentreOfMassY = -10.0f;
    // The fastest the city's collision mesh (its walls and ground) pushes the chassis out of an
    // overlap, units per second (4 m/s): a fast car's travel in one step into a wall comes back
    // as no rebound.
    static constexpr float kStaticPushSpeed = 60.0f;
    static constexpr uint32_t kChassisCategory = 0x204;
    static constexpr uint32_t kChassisCollide = 7;
    static constexpr float kSnapshotInterval = 0.05f;  // 20 snapshots a second
    static constexpr uint8_t kPlaceSnapshots = 16;

    // Null (logged) for a definition that cannot build a car: no chassis model or mass <= 0.
    static vzCar* Create(const vzVehicleDef* definition, int32_t skin);
    // The centre of mass in the car's frame: kCentreOfMassY below the origin.
    static vzVec3 CentreOfMass();
    // The inertia of the chassis box per unit of mass, times 12 (vzBody::SetScaledInertia).
    static vzVec3 ScaledInertia(const vzVehicleDef& definition);
    // Makes the body the car's rigid body as the car makes it: pose checks, centre of mass, the
    // chassis box at the definition's box centre, mass and inertia.
    static void ShapeBody(vzBody& body, vzGeomBox& chassis, const vzVehicleDef& definition);
    ~vzCar() override;

    // How far the chassis box reaches from the car's position: its farthest corner.
    float BodyReach() const;

    // Construction and placement.
    void AddToGame(const vzVec3& position, const vzQuat& rotation, const vzVec3& velocity, int32_t handle);
    void Place(const vzVec3& position, const vzQuat& rotation, const vzVec3& velocity);
    void ResetControls();
    virtual void SetWeapon(vzObject* newWeapon);
    virtual void SetSpecial(vzCarSpecialImpl* newSpecial);

    // Queries.
    vzVec3 GetPosition() { return body->GetPosition(); }
    vzQuat GetOrientation() { return body->GetOrientation(); }
    vzVec3 GetVelocity() { return body->GetLinearVelocity(); }
    vzBox GetBounds() const { return chassisBox->GetBounds(); }
    vzGeomBox* GetChassisBox() { return chassisBox.get(); }
    vzObject* GetDriver();
    void GetBodyMatrix(vzMatrix& out, bool withTilts);
    vzVec3 LocalToWorld(const vzVec3& point);
    void WheelMatrix(vzMatrix& out, int32_t index) const;

    // The driving model's helpers (car_physics.cpp).
    bool WheelsOnGround() const;
    float GripFactor(const vzVec3& localVelocity) const;
    float EngineRpm(int32_t forGear);
    float EngineTorque(float atRpm) const;
    int32_t ChooseGear(float hysteresis);
    float AngleTo(const vzVec3& direction);
    float SteerToward(const vzVec3& direction, bool respectBump);
    void FlipUpright();
    // The gear ratio of a gear; 0 for a gear the definition does not have.
    float GearRatio(int32_t forGear) const;

    // Network records (car_net.cpp).
    void SendSnapshot(int32_t peer);
    vzCarDataRecord BuildSnapshot();
    void ApplySnapshot(const vzCarDataRecord& record);
    void ApplyInput(const vzCarInputRecord& record);
    void ApplyCorrection(float dt);

    // Damage (car_damage.cpp).
    // Health 0, fuel spent, the explosion or splash; the listeners are told unless a snapshot
    // wrecked a client's copy (the host told them).
    void Wreck(vzObject* source, bool tellListeners = true);
    void RebuildDamageParts(vzModelInstance* model);
    void UpdateDamageParts(float dt, const vzVec3& acceleration);
    void PlaceDamageParts();
    // The model drawn now (car_render.cpp).
    vzModelInstance* ModelToDraw() const;
    // How far the driver's door stands open, 0 shut to 1 wide: it swings once while the car fades
    // in and once while a passenger gets in or out.
    float DoorSwing() const;
    // A passenger (0: none) takes the seat or leaves it; the door swings over the given seconds.
    void SetPassenger(int32_t handle, float doorLength);
    void UpdateFlares(float dt);

    // Message handlers.
    virtual void OnGameReset();
    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void OnCamOrientation(vzCamOrientation* payload, int32_t size, uint32_t flags);
    virtual void OnOrientation(void* payload, int32_t size, uint32_t flags);
    virtual void OnGetGeometry(void* payload, int32_t size, uint32_t flags);
    virtual void OnTargetMessage(void* payload, int32_t size, uint32_t flags);
    virtual void Update(float* dt, int32_t size, uint32_t flags);
    virtual void OnVisTest(void* payload, int32_t size, uint32_t flags);
    virtual void OnRender(vzRenderInfo* info, int32_t size, uint32_t flags);
    virtual void OnCamModeOverride(int32_t* mode, int32_t size, uint32_t flags);
    virtual void OnCamMode(vzCamSetup* setup, int32_t size, uint32_t flags);
    virtual void OnExtDamage(void* payload, int32_t size, uint32_t flags);
    virtual void OnDamage(void* payload, int32_t size, uint32_t flags);
    virtual void OnContact(vzContactData* contact, int32_t size, uint32_t flags);
    virtual void OnPhysicsForce() {}
    virtual void OnAddEntityListener(int32_t* handle, int32_t size, uint32_t flags);
    virtual void OnDelEntityListener(int32_t* handle, int32_t size, uint32_t flags);
    virtual void OnGetCheckpoint(void* payload, int32_t size, uint32_t flags);
    virtual void OnDelCheckpoint(void* payload, int32_t size, uint32_t flags);
    virtual void OnAddCheckpoint(void* payload, int32_t size, uint32_t flags);
    virtual void OnGetCash(void* payload, int32_t size, uint32_t flags);
    virtual void OnGiveCash(void* payload, int32_t size, uint32_t flags);
    virtual void OnCarInit(void* payload, int32_t size, uint32_t flags);
    virtual void OnCarInput(void* payload, int32_t size, uint32_t flags);
    virtual void OnCarData(void* payload, int32_t size, uint32_t flags);
    virtual void OnCarSetWeapon(void* payload, int32_t size, uint32_t flags);

    vzVec3 previousVelocity;
    const vzVehicleDef* definition = nullptr;
    vzModelInstance* driverModel = nullptr;
    vzObject* player = nullptr;
    vzCarLight* headlight = nullptr;
    std::vector<vzModelInstance*> chassisModels;
    std::vector<vzModelInstance*> lodModels;
    vzModelInstance* currentModel = nullptr;
    std::vector<vzModelInstance*> debrisModels;
    vzModelInstance* wreckModel = nullptr;
    uint8_t placeCounter = 0;
    float throttle = 0.0f;
    float brake = 0.0f;
    float steering = 0.0f;
    int32_t gear = 0;
    float handbrake = 0.0f;
    float steerRecover = 0.0f;
    uint8_t bumpBlocksSteering = 0;
    uint8_t automaticGearbox = 1;
    uint8_t directSteering = 1;
    uint8_t noSteerBlock = 1;
    uint8_t hasHeadlight = 0;
    uint8_t slipperyCarContact = 1;
    uint8_t acceptsInput = 1;
    uint8_t lightsOn = 1;
    float rpm = 0.0f;
    float rpmTarget = 0.0f;
    float pedalBalance = 0.0f;
    float steerAngle = 0.0f;
    float driftAngle = 0.0f;
    float grip = 0.0f;
    vzVec3 previousLocalVelocity;
    float pitchTilt = 0.0f;
    float rollTilt = 0.0f;
    std::unique_ptr<vzGeomBox> chassisBox;
    vzCarWheel wheels[4];
    float chassisContactAge = 0.0f;
    std::unique_ptr<vzBody> body;
    std::vector<vzCarFlare> headlightFlares;
    std::vector<vzCarFlare> rearLightFlares;
    std::vector<vzCarFlare> reverseLightFlares;
    float brakeGlow = 0.0f;
    vzVec3 smoothedVelocity;
    float health = kMaxHealth;
    float maxHealth = kMaxHealth;
    uint8_t invulnerable = 0;
    uint8_t ghost = 0;
    float ghostTime = 0.0f;
    float impact = 0.0f;
    float impactCooldown = 0.0f;
    vzVec3 shake;
    int32_t sparkBudget = 0;
    float smokeTime = 0.0f;
    uint8_t effectsOn = 0;
    uint8_t hidden = 0;
    float targetWeight = 1.0f;
    int32_t checkpointsPassed = 0;
    std::vector<int32_t> checkpoints;
    float raceClock = 0.0f;
    float topSpeed = 0.0f;
    int32_t cash = 0;
    float fuel = kFuelCapacity;
    float fuelCapacity = kFuelCapacity;
    float fuelUsed = 0.0f;
    float damageShown = 0.0f;
    std::vector<int32_t> listeners;
    vzCarSpecialImpl* horn = nullptr;
    vzCarSpecialImpl* special = nullptr;
    std::unique_ptr<vzCarBoost> boost;
    vzObject* weapon = nullptr;
    std::vector<vzSpeedTrail*> speedTrails;  // one per TRAIL point, null until used
    std::vector<std::unique_ptr<vzCarDamageObject>> damageParts;
    vzSound* engineSound1 = nullptr;
    vzSound* engineSound2 = nullptr;
    vzSound* skidSound = nullptr;
    vzSound* gearSound = nullptr;
    std::vector<vzSound*> crashSounds[6];
    float disabledTime = 0.0f;
    float upsideDownTime = 0.0f;
    vzString nameTag;
    int32_t ownerPeer = 0;
    // The handle of the race's player parameter that made the car (0: none).
    int32_t racerParameter = 0;
    // Written by the game modes: the engine-running byte (0 once a race stopped the car) and the
    // race-position factor (0..1; 0 when out of the race, 1 for a rival taxi).
    uint8_t engineRunning = 1;
    float racePosition = 0.0f;
    float snapshotTimer = 0.0f;
    float secondTimer = 0.0f;
    vzCarSnapshot lastSnapshot;
    vzVec3 positionError;
    vzQuat rotationError;
    uint8_t silent = 0;
    int32_t passenger = 0;
    // The passenger's door: seconds since it began to open for a passenger getting in or out, and
    // how long the passenger takes (0: no passenger door under way).
    float passengerDoorTime = 0.0f;
    float passengerDoorLength = 0.0f;
    // The answer of the last visibility test by the game's main camera.
    uint8_t mainCameraVisible = 0;
    float fade = 1.0f;
    float fadeTime = 1.0f;
    // The skin the car was built with.
    int32_t skinIndex = 0;
    // The model whose parts were classified and rebuilt last (car_render.cpp).
    vzModelInstance* partsModel = nullptr;

protected:
    vzCar(const vzVehicleDef* definition, int32_t skin);

private:
    // The sliding test of the tyre smoke, skid sound and skid marks.
    bool Sliding(float steerMeasure, float speed, float rpmTargetNow) const;
    void WheelContact(int32_t wheel, vzContactData* contact);
    void ChassisContact(vzContactData* contact);
    void CrashSound();
    void UpdateSounds(float dt, bool grounded);
    // Takes the flares' particles from the halo groups, and gives them back.
    void TakeFlareParticles();
    void ReleaseFlareParticles();
    // Ends the speed trails and gives them back to their pool.
    void ReleaseSpeedTrails();
    // A puff of the game's smoke group (when there is one) with the alpha, the relative growth
    // per second and, when side > 0, a centred square sprite of that side.
    static void EmitSmoke(const vzVec3& position, const vzVec3& velocity, float alpha, float growth, float side);
};

// The car of a handle in the game's container, or null (a dead handle or another class).
vzCar* FindCar(vzScene* scene, int32_t handle);

// The score penalty of a car's damage fraction and fuel used: 250 x damage + 2 x fuel used.
float ComputePenalty(float damage, float fuelUsed);
// The alpha of a remote player's name tag at the distance: opaque to 1500, gone from 2000.
float NameTagAlpha(float distance);
