// The six car weapon kinds: the mini gun, the missile launcher, the rocket launcher, the air
// strike launcher, the mine layer and the flamer. Each fires by the rule of vzCarWeapon (its fire
// message to the peers when hosting, then to itself) and spawns the projectiles of the effects
// library in the handler; each also takes vzCarWeaponFire (the control-item node's fire control).
//
// Files: mini_gun.cpp, missile_launcher.cpp, rocket_launcher.cpp, air_strike_launcher.cpp,
// mine_layer.cpp, flamer.cpp; the shared base and the creators are in car_weapon.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "game/weapons/car_weapon.h"

class vzGeomBox;
class vzModelInstance;
class vzShellSensor;
class vzSound;
struct vzCollisionData;
struct vzContactData;
struct vzRenderInfo;

// The fire messages' layouts.
namespace weaponwire {
// vzRocketFire and vzMissileFire, 60 bytes: car position, car orientation (x, y, z, w), car
// speed, aim origin, aim direction (second component at least -0.01), target handle (0: none).
struct LaunchFire {
    vzVec3 position;
    vzQuat orientation;
    float speed = 0.0f;
    vzVec3 aimOrigin;
    vzVec3 aimDirection;
    int32_t target = 0;
};
constexpr int32_t kLaunchFireSize = 60;
void EncodeLaunchFire(const LaunchFire& in, uint8_t out[kLaunchFireSize]);
// False for a short payload or a value that is not finite.
bool DecodeLaunchFire(const void* payload, int32_t size, LaunchFire& out);

// vzMineFire, 60 bytes: the start point, then three records of velocity and fuse.
struct MineFire {
    vzVec3 start;
    vzVec3 velocity[3];
    float fuse[3] = {};
};
constexpr int32_t kMineFireSize = 60;
void EncodeMineFire(const MineFire& in, uint8_t out[kMineFireSize]);
bool DecodeMineFire(const void* payload, int32_t size, MineFire& out);

// vzMiniGunData, 24 bytes: aim origin and aim direction.
constexpr int32_t kMiniGunDataSize = 24;
}  // namespace weaponwire

// The released weapons of a kind, the last returned last (car_weapon.cpp).
template <class T>
std::vector<T*>& CarWeaponPool();

// Deletes the flamers' shared flame-blade model (the game's end).
void FreeFlamerModel();

// U(a, b) of the weapons: a + rand() x (b - a) / 32767.
float WeaponRandom(float a, float b);
// The world matrix of the car's pose (rows: the rotated axes, then the position).
vzMatrix PoseMatrix(const vzQuat& rotation, const vzVec3& position);

class vzCarMiniGun : public vzCarWeapon {
    VZ_CLASS(vzCarMiniGun, vzCarWeapon, names::vzCarMiniGun)
public:
    static constexpr int32_t kShots = 1000;
    static constexpr float kShotCost = 0.01f;  // 100 shots a second at full spin
    static constexpr float kBurstCost = 0.25f;  // 4 casing bursts a second at full spin
    static constexpr float kFireSpin = 0.125f;
    static constexpr float kDataInterval = 0.25f;

    vzCarMiniGun();
    ~vzCarMiniGun() override;

    void SetOwner(vzCar* car, bool sameKind) override;
    void Trigger(const vzFireControl& control) override;
    float GetAmmoFraction() const override { return static_cast<float>(shots) * 0.001f; }

    void StartFiring();
    void StopFiring();

    void Update(float* dt);
    void Render(vzRenderInfo* info, int32_t size, uint32_t flags);
    void OnMiniGunFire(void* payload, int32_t size, uint32_t flags);
    void OnCarWeaponFire(void* payload, int32_t size, uint32_t flags);
    void OnMiniGunData(void* payload, int32_t size, uint32_t flags);

    uint8_t firing = 0;
    float shotAccumulator = 0.0f;
    std::unique_ptr<vzModelInstance> gunModel;
    float deploy = 0.0f;
    float spin = 0.0f;
    float barrelAngle = 0.0f;
    vzSound* startSound = nullptr;
    vzSound* fireSound = nullptr;
    vzSound* endSound = nullptr;
    float casingAccumulator = 0.0f;
    vzShellSensor* casingSensor = nullptr;
    int32_t fader = -1;
    uint8_t flash = 0;
    float flashTimer = 0.0f;
    int32_t shots = kShots;
    vzVec3 aimOrigin;
    vzVec3 aimDirection;
    uint8_t hasAim = 0;  // an aim arrived since the gun was fitted
    float dataTimer = 0.0f;
    float spreadFactor = 1.0f;
    float tracerSetting = 0.005f;

private:
    void SendFireState(uint8_t on);
    void ReleaseCasingSensor();
};

// The projectile a launcher shows on its car until it leaves: its model under the world's shader
// variables, drawn fully faded in at a mount of the car.
struct vzMountedProjectile {
    vzMountedProjectile();
    ~vzMountedProjectile();
    void Load(const char16_t* file);
    // Whether the model draws in the info's pass (its fader is set to fully in when it does).
    bool DrawsIn(const vzRenderInfo& info);
    // Draws it at a mount (point and direction in the car's frame) of the car's pose matrix.
    void Draw(const vzVec3& point, const vzVec3& direction, const vzMatrix& car, const vzRenderInfo& info);

    std::unique_ptr<vzModelInstance> model;
    int32_t fader = -1;
};

class vzCarMissile : public vzCarWeapon {
    VZ_CLASS(vzCarMissile, vzCarWeapon, names::vzCarMissile)
public:
    vzCarMissile();
    ~vzCarMissile() override;

    void SetOwner(vzCar* car, bool sameKind) override;
    void Trigger(const vzFireControl& control) override;
    float GetAmmoFraction() const override { return launched ? 0.0f : 1.0f; }

    // Nothing without a driver; the launch does not test the launched flag.
    void Fire();
    void Update(float* dt);
    void Render(vzRenderInfo* info, int32_t size, uint32_t flags);
    void OnMissileFire(void* payload, int32_t size, uint32_t flags);
    void OnCarWeaponFire(void* payload, int32_t size, uint32_t flags);

    uint8_t launched = 0;
    vzMountedProjectile mounted;
};

class vzCarRocket : public vzCarWeapon {
    VZ_CLASS(vzCarRocket, vzCarWeapon, names::vzCarRocket)
public:
    static constexpr int32_t kRocketsPerMount = 2;
    static constexpr float kCooldown = 1.0f;

    struct Launcher {
        vzVec3 position;
        vzVec3 direction;
        float cooldown = 0.0f;
    };

    vzCarRocket();
    ~vzCarRocket() override;

    void SetOwner(vzCar* car, bool sameKind) override;
    void Trigger(const vzFireControl& control) override;
    float GetAmmoFraction() const override;

    // Nothing without a driver; the count is not tested (it may go below 0).
    void Fire();
    void Update(float* dt);
    void Render(vzRenderInfo* info, int32_t size, uint32_t flags);
    void OnRocketFire(void* payload, int32_t size, uint32_t flags);
    void OnCarWeaponFire(void* payload, int32_t size, uint32_t flags);

    int32_t rockets = 0;
    std::vector<Launcher> launchers;
    int32_t nextShot = 0;
    vzMountedProjectile mounted;
};

class vzCarAirStrike : public vzCarWeapon {
    VZ_CLASS(vzCarAirStrike, vzCarWeapon, names::vzCarAirStrike)
public:
    vzCarAirStrike();
    ~vzCarAirStrike() override;

    void SetOwner(vzCar* car, bool sameKind) override;
    void Trigger(const vzFireControl& control) override;
    float GetAmmoFraction() const override { return called ? 0.0f : 1.0f; }

    // Target: the driver's locked target, else its aim target, else the own car. Nothing without
    // a driver; the called flag is not tested (each request calls a strike).
    void Fire();
    void OnAirStrikeFire(void* payload, int32_t size, uint32_t flags);
    void OnCarWeaponFire(void* payload, int32_t size, uint32_t flags);

    uint8_t called = 0;
    uint8_t spare = 0;
};

class vzCarMine : public vzCarWeapon {
    VZ_CLASS(vzCarMine, vzCarWeapon, names::vzCarMine)
public:
    static constexpr int32_t kThrows = 9;

    vzCarMine();
    ~vzCarMine() override;

    void SetOwner(vzCar* car, bool sameKind) override;
    // Arms on press, throws on release.
    void Trigger(const vzFireControl& control) override;
    float GetAmmoFraction() const override { return static_cast<float>(throws) / static_cast<float>(kThrows); }

    // Throws three mines with the fuse; nothing when no throw is left.
    void Fire(float fuse);
    void OnMineFire(void* payload, int32_t size, uint32_t flags);
    void OnCarWeaponFire(void* payload, int32_t size, uint32_t flags);

    uint8_t armed = 0;
    int32_t throws = kThrows;
    float mineReserve = 1.0f;
};

class vzCarFlamer : public vzCarWeapon {
    VZ_CLASS(vzCarFlamer, vzCarWeapon, names::vzCarFlamer)
public:
    static constexpr float kFuel = 15.0f;
    static constexpr float kDamage = 10.0f;
    // The flame grows and dies within a quarter of a second.
    static constexpr float kIntensityRate = 4.0f;
    static constexpr float kBurningIntensity = 0.9f;
    static constexpr uint32_t kCategory = 32;
    static constexpr uint32_t kCollide = 0x11201;

    vzCarFlamer();
    ~vzCarFlamer() override;

    void SetOwner(vzCar* car, bool sameKind) override;
    void Trigger(const vzFireControl& control) override;
    float GetAmmoFraction() const override { return fuel / kFuel; }

    // StartFlame needs fuel; StopFlame switches a burning flame off even when it ran dry.
    void StartFlame();
    void StopFlame();

    void OnSceneAdd();
    void OnSceneDel();
    void OnFlamerFire(void* payload, int32_t size, uint32_t flags);
    void OnCarWeaponFire(void* payload, int32_t size, uint32_t flags);
    void Update(float* dt);
    void Render(vzRenderInfo* info, int32_t size, uint32_t flags);
    void OnCollisionCull(vzCollisionData* data);
    void OnContact(vzContactData* contact);

    vzSound* flameSound = nullptr;
    float fuel = kFuel;
    uint8_t on = 0;
    float intensity = 0.0f;
    std::vector<float> phases;
    std::vector<std::unique_ptr<vzGeomBox>> boxes;

private:
    void MakeBoxes();
    void DropBoxes();
};
