// The mini gun: deploy, spin, shots and casings, the start/stop and aim messages, the barrel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader_vars.h"
#include "game/drivers/driver.h"
#include "game/effects/bullet.h"
#include "game/effects/projectile_common.h"
#include "game/effects/shells.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {
// Spins a barrel up and down and, above a threshold spin, turns elapsed time into bullets and
// shells. Trigger or a control message sets the firing flag and sends it as a one-byte message;
// Update does the rest from that flag: spin, aim, sounds, shots and the flame's flicker. The aim
// takes its own route, from the driver through OnMiniGunData into aimOrigin and aimDirection, so a
// local aim and a received one are stored by the same code. Render only reads the results: deploy
// for the mount, barrelAngle for the barrel and flash for the muzzle flame.
constexpr float kTwoPi = 6.28318531f;
// The barrel turns 25 times a second at full spin.
constexpr float kBarrelTurns = 25.0f;
constexpr float kCasingSpeed = 100.0f;

// One NaN or infinite component would spread through Normalize into the bullet's direction, so
// OnMiniGunData tests with this before storing.
bool FiniteVec(const vzVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

vzCarMiniGun::vzCarMiniGun() {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzMiniGunFire, OnMiniGunFire);
    VZ_ON(msg::vzCarWeaponFire, OnCarWeaponFire);
    VZ_ON(msg::vzMiniGunData, OnMiniGunData);
    startSound = LoadProjectileSound(u"Audio\\Chain_Start.WAV", kLaunchNear, kLaunchFar);
    fireSound = LoadProjectileSound(u"Audio\\Chain_Fire.WAV", kLaunchNear, kLaunchFar);
    endSound = LoadProjectileSound(u"Audio\\Chain_End.WAV", kLaunchNear, kLaunchFar);
    gunModel = std::make_unique<vzModelInstance>(u"Models\\Chaingun.VZM", vzString());
    gunModel->SetParent(GameWorld());
    fader = gunModel->Declare(u"AlphaFader", kShaderVarFloat, true);
    LoadShellResources();
    SetHudIcon(u"Hud_ChainGun.VZT");
}

vzCarMiniGun::~vzCarMiniGun() {
    std::erase(CarWeaponPool<vzCarMiniGun>(), this);
    ReleaseCasingSensor();
    FreeProjectileSound(startSound);
    FreeProjectileSound(fireSound);
    FreeProjectileSound(endSound);
}

// Clears the pointer after the release, so SetOwner, Update and the destructor can call this in
// any order without releasing a sensor twice.
void vzCarMiniGun::ReleaseCasingSensor() {
    ReleaseShellSensor(casingSensor);
    casingSensor = nullptr;
}

void vzCarMiniGun::SetOwner(vzCar* car, bool sameKind) {
    dataTimer = 0.0f;
    if (car == nullptr) {
        // Update normally stops this sound when the spin falls, but it returns early without an
        // owner, so a gun taken away mid-burst is silenced here.
        if (fireSound != nullptr) fireSound->Stop();
        ReleaseCasingSensor();
        firing = 0;
        spin = 0.0f;
        ReturnToPool(CarWeaponPool<vzCarMiniGun>(), this);
        return;
    }
    owner = car;
    shots = kShots;
    firing = 0;
    deploy = barrelAngle = spin = 0.0f;
    aimOrigin = aimDirection = {};
    hasAim = 0;
    // The fitting sound is left out only when the same kind is given again and giveFlag is set.
    if (!(sameKind && giveFlag != 0)) PlayAtCar(u"Audio\\Chain_Active.WAV", kActiveNear, kActiveFar);
    tracerSetting = 0.005f;
    spreadFactor = 1.0f;
}

void vzCarMiniGun::Trigger(const vzFireControl& control) {
    if (owner == nullptr || owner->health == 0.0f || shots <= 0) return;
    // Called with the button held, this sends nothing after the first time, since StartFiring and
    // StopFiring return when the flag already matches.
    if (control.held)
        StartFiring();
    else
        StopFiring();
}

void vzCarMiniGun::SendFireState(uint8_t on) { SendFire(msg::vzMiniGunFire.id, &on, 1); }

void vzCarMiniGun::StartFiring() {
    if (firing) return;
    // The message goes out before the flag is set: OnMiniGunFire ignores a start while firing is
    // 1, so the reverse order would lose the start sound on this machine.
    SendFireState(1);
    firing = 1;
}

void vzCarMiniGun::StopFiring() {
    if (!firing) return;
    SendFireState(0);
    firing = 0;
}

void vzCarMiniGun::OnCarWeaponFire(void* payload, int32_t size, uint32_t flags) {
    if (!TakesFire(size, kCarWeaponFireSize, flags)) return;
    int32_t value = 0;
    std::memcpy(&value, payload, 4);
    // As in StartFiring, the message is sent ahead of the flag. A value other than 1 means stop.
    SendFireState(value == 1 ? 1 : 0);
    firing = value == 1 ? 1 : 0;
}

void vzCarMiniGun::OnMiniGunFire(void* payload, int32_t size, uint32_t flags) {
    if (!TakesFire(size, 1, flags)) return;
    const uint8_t on = *static_cast<const uint8_t*>(payload);
    // Only 1 and 0 have a meaning here; another byte leaves the gun as it was.
    if (on == 1) {
        if (firing) return;
        if (startSound != nullptr && owner != nullptr && owner->body != nullptr) {
            startSound->Set3DPosition(owner->GetPosition());
            startSound->Play(false);
        }
        firing = 1;
    } else if (on == 0) {
        firing = 0;
    }
}

void vzCarMiniGun::OnMiniGunData(void* payload, int32_t size, uint32_t flags) {
    if (!TakesFire(size, weaponwire::kMiniGunDataSize, flags)) return;
    float f[6];
    std::memcpy(f, payload, sizeof(f));
    const vzVec3 origin{f[0], f[1], f[2]};
    const vzVec3 direction{f[3], f[4], f[5]};
    // A bad aim is dropped whole, and the gun goes on with the last good one.
    if (!FiniteVec(origin) || !FiniteVec(direction)) return;
    aimOrigin = origin;
    aimDirection = direction;
    hasAim = 1;
}

void vzCarMiniGun::Update(float* dt) {
    if (dt == nullptr || owner == nullptr || owner->body == nullptr) return;
    const float step = *dt;
    vzCar* car = owner;
    // 1.-3. Deploy and spin.
    deploy = std::min(deploy + step, 1.0f);
    if (car->health == 0.0f) firing = 0;
    const float oldSpin = spin;
    // Spin rises linearly, reaching full after one second and the firing threshold after an eighth
    // of one. It falls by a share of itself: a step of 0.05 takes 1.0 to 0.8. The clamp on that
    // share keeps a step longer than 0.25 from overshooting zero.
    if (firing)
        spin += step;
    else
        spin += (0.0f - spin) * std::clamp(4.0f * step, 0.0f, 1.0f);
    spin = std::clamp(spin, 0.0f, 1.0f);
    // 4.-5. The aim: the host's own every step, the peers' four times a second.
    dataTimer -= step;
    if (spin != 0.0f) {
        if (vzDriver* driver = Driver()) {
            float data[6] = {driver->aimOrigin.x,    driver->aimOrigin.y,    driver->aimOrigin.z,
                             driver->aimDirection.x, driver->aimDirection.y, driver->aimDirection.z};
            vzGameMLP* game = GameModule();
            // The timer also runs down while the barrel rests, so after a pause the first aim is
            // sent at once instead of up to a quarter second late.
            if (game != nullptr && game->IsNetworkHost() && dataTimer < 0.0f && id != 0) {
                game->netServerRouter->Send(id, msg::vzMiniGunData.id, data, sizeof(data), 0);
                dataTimer = kDataInterval;
            }
            HandleMessage(msg::vzMiniGunData.id, data, sizeof(data), 0);
        }
    }
    // 6. Crossing the firing spin.
    if (oldSpin < kFireSpin && spin >= kFireSpin) {
        if (fireSound != nullptr) fireSound->Play(true);
        // Starting from zero lets the first shot and the first casing burst come in this same
        // update and discards what the last burst left over.
        shotAccumulator = casingAccumulator = 0.0f;
    } else if (oldSpin > kFireSpin && spin <= kFireSpin) {
        if (fireSound != nullptr) fireSound->Stop();
        if (endSound != nullptr) {
            endSound->Set3DPosition(car->GetPosition());
            endSound->Play(false);
        }
        ReleaseCasingSensor();
    }
    // 7. Casings and shots.
    const vzQuat rotation = car->GetOrientation();
    const vzVec3 position = car->GetPosition();
    if (spin > kFireSpin) {
        // Time is weighted by spin, so the rate follows the barrel: a step of 0.02 at half spin
        // adds 0.01, the cost of one shot. A long step is made up by several turns of the loops
        // below.
        shotAccumulator += step * spin;
        casingAccumulator += step * spin;
        const vzVec3 muzzle = position + carmath::Rotate(car->definition->chainGunEnd, rotation);
        const vzVec3 barrel = carmath::Rotate({0.0f, 0.0f, -1.0f}, rotation);
        // This loop has to run before the shots, because the shells spawned there are given the
        // sensor made here. The old sensor is released first, as the gun keeps only one.
        while (casingAccumulator >= 0.0f) {
            ReleaseCasingSensor();
            vzVec3 eject{0.5f + WeaponRandom(-0.125f, 0.125f), 1.0f + WeaponRandom(-0.125f, 0.125f),
                         WeaponRandom(-0.125f, 0.125f)};
            eject.Normalize();
            casingSensor = SpawnShellSensor(muzzle, carmath::Rotate(eject, rotation) * kCasingSpeed);
            casingAccumulator -= kBurstCost;
        }
        // The shots fly from the aim origin along the aim direction the gun last received, plus
        // the spread (from the muzzle along the barrel until it has an aim).
        vzVec3 aim = hasAim && aimDirection.LengthSquared() > 1e-12f ? aimDirection : barrel;
        aim.Normalize();
        const vzVec3 start = hasAim ? aimOrigin : muzzle;
        while (shotAccumulator >= 0.0f) {
            // The same offset goes onto the aim and onto the barrel direction, so a bullet and its
            // visible trail scatter alike although they start at different points.
            const vzVec3 offset = vzVec3{WeaponRandom(-0.025f, 0.025f), WeaponRandom(-1.0f / 120.0f, 1.0f / 120.0f),
                                         WeaponRandom(-0.025f, 0.025f)} *
                                  spreadFactor;
            vzVec3 direction = aim + offset;
            direction.Normalize();
            vzVec3 trail = barrel + offset;
            trail.Normalize();
            FireBulletWithTrail(Shooter(), start, direction, muzzle, trail, tracerSetting != 0.0f, 1.0f);
            vzVec3 casing{0.5f + WeaponRandom(-0.25f, 0.25f), 1.0f + WeaponRandom(-0.25f, 0.25f),
                          WeaponRandom(-0.25f, 0.25f)};
            casing.Normalize();
            SpawnShell(muzzle, vzQuat{}, carmath::Rotate(casing, rotation) * kCasingSpeed,
                       {WeaponRandom(-10.0f, 10.0f), WeaponRandom(-10.0f, 10.0f), WeaponRandom(-10.0f, 10.0f)},
                       casingSensor);
            shotAccumulator -= kShotCost;
            shots = std::max(shots - 1, 0);
        }
        // 8. The muzzle flame's flicker.
        flashTimer -= step;
        if (flashTimer <= 0.0f) {
            flash ^= 1;
            flashTimer = WeaponRandom(0.025f, 0.075f);
        }
    }
    // 9.
    barrelAngle += kTwoPi * step * spin * kBarrelTurns;
    if (fireSound != nullptr) fireSound->Set3DPosition(position);
}

void vzCarMiniGun::Render(vzRenderInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    if (owner == nullptr || owner->body == nullptr || owner->hidden || !owner->effectsOn || gunModel == nullptr) return;
    if ((gunModel->Update(info->style) & info->mask) == 0) return;
    const vzVehicleDef* def = owner->definition;
    // Deploy slides the gun from its start to its end point: at 0.5 it sits halfway.
    const vzVec3 mount = def->chainGunStart + (def->chainGunEnd - def->chainGunStart) * deploy;
    for (vzMeshNode& node : gunModel->nodes) {
        if (node.name == u"vulcan_rotate") node.rotation = carmath::AxisAngle({0.0f, 0.0f, 1.0f}, barrelAngle);
        if (node.name == u"vulcan_flame")
            node.rotation = carmath::AxisAngle({0.0f, 0.0f, 1.0f}, WeaponRandom(0.0f, kTwoPi));
    }
    // The flame shows only above the firing spin and while flash is 1, which Update flips after
    // random spans of 0.025 to 0.075 seconds.
    gunModel->SetFloat(fader, spin > kFireSpin && flash ? 1.0f : 0.0f);
    const vzQuat rotation = owner->GetOrientation();
    gunModel->Draw(PoseMatrix(rotation, owner->GetPosition() + carmath::Rotate(mount, rotation)), info->pass,
                   info->style);
}
