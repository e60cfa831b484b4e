// The missile launcher: one homing missile on the missile mount, its launch message, the launch
// of a wreck and the missile drawn on the car until it leaves.
#include "game/effects/rocket.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/world.h"

// Launches the car's single missile and draws it on its mount until then. A press, a control
// message or the wreck of the car leads to Fire, which only sends a launch message; OnMissileFire
// spawns the missile and sets launched. That flag is what Render, Update and the ammo fraction go
// by, so it changes where the message is handled and not where the button was pressed.
vzCarMissile::vzCarMissile() {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzMissileFire, OnMissileFire);
    VZ_ON(msg::vzCarWeaponFire, OnCarWeaponFire);
    LoadMissileResources();
    mounted.Load(u"Models\\HMissile.VZM");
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

void vzCarMissile::Fire() { SendLaunch(msg::vzMissileFire.id, true); }

// The value in the payload is not read: an accepted control message launches whatever it holds.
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
    // The mount is placed with the pose carried in the message, not with the car's present pose
    // here, so machines whose cars stand slightly apart still launch from the same point.
    const vzVec3 point = fire.position + carmath::Rotate(def->missilePoint, fire.orientation);
    const vzVec3 direction = carmath::Rotate(def->missileDirection, fire.orientation);
    // A handle of 0 means no target, and the missile then gets the aim ray from the message
    // instead.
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
    // Once launched is set the mount stays empty until SetOwner fits the weapon again.
    if (owner == nullptr || owner->body == nullptr || owner->hidden || !owner->effectsOn || launched) return;
    // Must come before Draw, since it also sets the fader the drawing relies on.
    if (!mounted.DrawsIn(*info)) return;
    const vzVehicleDef* def = owner->definition;
    mounted.Draw(def->missilePoint, def->missileDirection, PoseMatrix(owner->GetOrientation(), owner->GetPosition()),
                 *info);
}
