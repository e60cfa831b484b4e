// The missile launcher: one homing missile on the missile mount, its launch message, the launch
// of a wreck and the missile drawn on the car until it leaves.
#include "engine/render/model_instance.h"
#include "engine/render/shader_vars.h"
#include "game/drivers/driver.h"
#include "game/effects/rocket.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/world.h"

vzCarMissile::vzCarMissile() {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzMissileFire, OnMissileFire);
    VZ_ON(msg::vzCarWeaponFire, OnCarWeaponFire);
    LoadMissileResources();
    model = std::make_unique<vzModelInstance>(u"Models\\HMissile.VZM", vzString());
    model->SetParent(GameWorld());
    fader = model->Declare(u"AlphaFader", kShaderVarFloat, true);
    SetHudIcon(u"Hud_Missile.VZT");
}

vzCarMissile::~vzCarMissile() { std::erase(CarWeaponPool<vzCarMissile>(), this); }

void vzCarMissile::SetOwner(vzCar* car, bool) {
    if (car == nullptr) {
        ReturnToPool(CarWeaponPool<vzCarMissile>(), this);
        return;
    }
    owner = car;
    launched = 0;
    PlayAtCar(u"Audio\\Missile_Active.WAV", kActiveNear, kActiveFar);
}

void vzCarMissile::Trigger(const vzFireControl& control) {
    if (control.pressed) Fire();
}

void vzCarMissile::Fire() {
    vzDriver* driver = Driver();
    if (driver == nullptr) return;
    weaponwire::LaunchFire fire;
    fire.position = owner->GetPosition();
    fire.orientation = owner->GetOrientation();
    fire.speed = owner->GetVelocity().Length();
    fire.aimOrigin = driver->aimOrigin;
    fire.aimDirection = driver->aimDirection;
    fire.target = driver->lockedTarget != 0 ? driver->lockedTarget : driver->aimTarget;
    uint8_t wire[weaponwire::kLaunchFireSize];
    weaponwire::EncodeLaunchFire(fire, wire);
    SendFire(msg::vzMissileFire.id, wire, weaponwire::kLaunchFireSize);
}

void vzCarMissile::OnCarWeaponFire(void*, int32_t size, uint32_t flags) {
    if (TakesFire(size, kCarWeaponFireSize, flags)) Fire();
}

void vzCarMissile::OnMissileFire(void* payload, int32_t size, uint32_t flags) {
    weaponwire::LaunchFire fire;
    if (!TakesFire(size, weaponwire::kLaunchFireSize, flags) || !weaponwire::DecodeLaunchFire(payload, size, fire))
        return;
    if (owner == nullptr) return;
    PlayAtCar(u"Audio\\Missile_Start.WAV", kLaunchNear, kLaunchFar);
    const vzVehicleDef* def = owner->definition;
    const vzVec3 point = fire.position + carmath::Rotate(def->missilePoint, fire.orientation);
    const vzVec3 direction = carmath::Rotate(def->missileDirection, fire.orientation);
    if (fire.target != 0)
        FireMissile(Shooter(), point, direction, fire.speed, fire.target);
    else
        FireMissileAtPoint(Shooter(), fire.aimOrigin, fire.aimDirection, point, direction, fire.speed);
    launched = 1;
}

void vzCarMissile::Update(float* dt) {
    if (dt == nullptr || owner == nullptr) return;
    // A wreck launches its missile where the game logic runs (the peers get its message).
    if (owner->health == 0.0f && !launched && RunsGameLogic()) Fire();
}

void vzCarMissile::Render(vzRenderInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    if (owner == nullptr || owner->body == nullptr || owner->hidden || !owner->effectsOn || launched) return;
    if ((model->Update(info->style) & info->mask) == 0) return;
    model->SetFloat(fader, 0.0f);
    const vzVehicleDef* def = owner->definition;
    const vzMatrix local =
        PoseMatrix(carmath::LookRotation(def->missileDirection, {0.0f, 1.0f, 0.0f}), def->missilePoint);
    model->Draw(local * PoseMatrix(owner->GetOrientation(), owner->GetPosition()), info->pass, info->style);
}
