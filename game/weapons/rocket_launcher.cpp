// The rocket launcher: two rockets per rocket mount, the mounts used in turn with a cooldown each,
// the launch message, the last rocket of a wreck and the loaded rockets drawn on the car.
#include <algorithm>

#include "game/effects/rocket.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/world.h"

// Fires rockets from the car's mounts in turn and draws the ones still loaded. Fire only sends a
// launch message; OnRocketFire picks the mount, spawns the rocket and does the counting. The
// counter nextShot is shared with Render, so the mount due to fire next is also the first one
// drawn. Update runs the cooldowns down and lets a wreck fire once.
vzCarRocket::vzCarRocket() {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzRocketFire, OnRocketFire);
    VZ_ON(msg::vzCarWeaponFire, OnCarWeaponFire);
    LoadRocketResources();
    mounted.Load(u"Models\\Rocket.VZM");
    SetHudIcon(u"Hud_Rocket.VZT");
}

vzCarRocket::~vzCarRocket() { std::erase(CarWeaponPool<vzCarRocket>(), this); }

void vzCarRocket::SetOwner(vzCar* car, bool) {
    if (car == nullptr) {
        ReturnToPool(CarWeaponPool<vzCarRocket>(), this);
        return;
    }
    owner = car;
    launchers.clear();
    for (const vzMountRay& mount : car->definition->rocketTapes)
        launchers.push_back({mount.point, mount.direction, 0.0f});
    // Two rockets per mount: a car with three mounts starts with six.
    rockets = kRocketsPerMount * static_cast<int32_t>(launchers.size());
    nextShot = 0;
    PlayAtCar(u"Audio\\Rocket_Active.WAV", kActiveNear, kActiveFar);
}

void vzCarRocket::Trigger(const vzFireControl& control) {
    if (control.pressed && rockets > 0) Fire();
}

float vzCarRocket::GetAmmoFraction() const {
    // Without mounts the division below would be 0 by 0.
    if (launchers.empty()) return 0.0f;
    return static_cast<float>(rockets) / static_cast<float>(kRocketsPerMount * static_cast<int32_t>(launchers.size()));
}

void vzCarRocket::Fire() { SendLaunch(msg::vzRocketFire.id, false); }

void vzCarRocket::OnCarWeaponFire(void*, int32_t size, uint32_t flags) {
    if (TakesFire(size, kCarWeaponFireSize, flags)) Fire();
}

void vzCarRocket::OnRocketFire(void* payload, int32_t size, uint32_t flags) {
    weaponwire::LaunchFire fire;
    if (!TakesFire(size, weaponwire::kLaunchFireSize, flags) || !weaponwire::DecodeLaunchFire(payload, size, fire))
        return;
    if (launchers.empty()) return;
    // The counter keeps growing and the remainder picks the mount: with two mounts, shot 3 uses
    // mount 1.
    Launcher& launcher = launchers[static_cast<size_t>(nextShot) % launchers.size()];
    // A shot that meets a cooling mount is dropped without cost: neither the count nor the turn
    // moves on, and no other mount is tried.
    if (launcher.cooldown != 0.0f) return;
    const vzVec3 point = fire.position + carmath::Rotate(launcher.position, fire.orientation);
    const vzVec3 direction = carmath::Rotate(launcher.direction, fire.orientation);
    PlayAtCar(u"Audio\\Rocket_Start.WAV", kLaunchNear, kLaunchFar);
    if (fire.target != 0)
        FireRocket(Shooter(), point, direction, fire.speed, fire.target);
    else
        FireRocketAtPoint(Shooter(), fire.aimOrigin, fire.aimDirection, point, direction, fire.speed);
    launcher.cooldown = kCooldown;
    ++nextShot;
    --rockets;
}

void vzCarRocket::Update(float* dt) {
    if (dt == nullptr) return;
    // Stopping exactly at 0 matters, because the launch and the drawing test the cooldown for
    // being 0.
    for (Launcher& launcher : launchers) launcher.cooldown = std::max(launcher.cooldown - *dt, 0.0f);
    // A wreck fires its last rocket where the game logic runs (the peers get its message).
    if (owner != nullptr && owner->health == 0.0f && rockets != 0 && RunsGameLogic()) {
        Fire();
        // Cleared after Fire, because the handler takes one rocket off. In the reverse order the
        // count would end at -1, and the next update would fire again.
        rockets = 0;
    }
}

void vzCarRocket::Render(vzRenderInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    if (owner == nullptr || owner->body == nullptr || owner->hidden || !owner->effectsOn || rockets <= 0) return;
    if (launchers.empty() || !mounted.DrawsIn(*info)) return;
    const vzMatrix car = PoseMatrix(owner->GetOrientation(), owner->GetPosition());
    int32_t drawn = 0;
    const size_t count = launchers.size();
    // Cooling mounts are skipped without being counted. With two ready mounts and one rocket left,
    // only the mount next in turn is drawn.
    for (size_t k = 0; k < count && drawn < rockets; ++k) {
        const Launcher& launcher = launchers[(static_cast<size_t>(nextShot) + k) % count];
        if (launcher.cooldown != 0.0f) continue;
        mounted.Draw(launcher.position, launcher.direction, car, *info);
        ++drawn;
    }
}
