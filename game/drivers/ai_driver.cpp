// vzAIDriver: target choice, driving at the target, stopping at markers, stuck handling, aiming
// and the weapon decisions.
#include "game/drivers/ai_driver.h"

#include <cmath>

#include "engine/core/scene.h"
#include "engine/physics/geom.h"
#include "game/drivers/ai_rules.h"
#include "game/drivers/own_player.h"
#include "game/drivers/player.h"
#include "game/effects/view_ray.h"
#include "game/script/script_names.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"

vzAIDriver::vzAIDriver() { StartComputerDriver(this); }

vzAIDriver::~vzAIDriver() { DropOwnPlayer(this); }

// Clearing the clocks here gives each stay in a game a fresh start. With retargetTime at zero, the
// first active Update that takes time off it chooses a target at once.
void vzAIDriver::AddToGame(int32_t handle) {
    vzDriver::AddToGame(handle);
    stuckTime = reverseTime = retargetTime = weaponCooldown = 0.0f;
}

void vzAIDriver::OnSceneDel() {
    if (player != nullptr && player->scene != nullptr) vzObject::Destroy(player);
}

// Asks the target again through its handle rather than keeping a pointer, so a target that no
// longer answers gives false. Handle 0 means no target and sends no message.
bool vzAIDriver::RefreshTarget(vzTargetMessage& record) const {
    record.Init();
    return currentTarget != 0 && SendTargetMessage(scene, currentTarget, record) != 0;
}

// The record must carry geometry, because its bounds are read without a test; both the chooser and
// this function's ray rely on the caller having checked it.
bool vzAIDriver::InView(vzCar* car, const vzTargetMessage& record) const {
    vzViewRay* ray = ViewRay();
    if (ray == nullptr) return true;  // no ray to test with: nothing is known to hide it
    const vzVec3 eye = car->GetPosition() + vzVec3{0.0f, kEyeHeight, 0.0f};
    // Toward the middle of the target's geometry: a car's body origin lies below its chassis box,
    // and a ray at it would pass under the box of a car standing farther than a few lengths.
    vzVec3 direction = record.geometry->GetBounds().centre - eye;
    const float distance = direction.Length();
    direction.Normalize();
    ray->ray.Set(eye, direction);
    ray->target = record.geometry;
    // The reach goes a tenth past the centre of the bounds: at a distance of 50 the ray is 55
    // long.
    const bool seen = ray->Cast(false, distance * 1.1f);
    // The ray is shared, so the target set for this cast must not stay behind for the next user.
    ray->target = nullptr;
    return seen;
}

void vzAIDriver::ChooseTarget(vzCar* car) {
    vzTargetChooser chooser;
    // Cleared first; if no candidate passes, the chooser's result replaces it at the end.
    currentTarget = 0;
    const vzVec3 p = car->GetPosition();
    for (int32_t handle : targets) {
        // A script node names its entities; anything else is the entity itself.
        std::vector<int32_t> entities;
        vzObject* object = scene != nullptr ? scene->Find(handle) : nullptr;
        if (object == nullptr) continue;
        std::vector<int32_t>* answer = &entities;
        // An answer of zero means the object names no entities, so its own handle becomes the
        // single candidate. A node that answers with an empty list adds none.
        if (object->HandleMessage(msg::vzGetTriggerTarget.id, answer, sizeof(answer), 0) == 0) entities = {handle};
        for (int32_t entity : entities) {
            vzTargetMessage record;
            record.Init();
            // A weight of zero keeps an entity from being chosen at all.
            if (SendTargetMessage(scene, entity, record) == 0 || record.weight == 0.0f) continue;
            const float distanceSq = (record.position - p).LengthSquared();
            if (!chooser.Beats(record.weight, distanceSq)) continue;
            // The ray is cast only for a candidate that would win, and before Take, so a hidden
            // entity cannot displace a visible one. Without geometry there is nothing to test and
            // the candidate passes.
            if (record.geometry != nullptr && !InView(car, record)) continue;
            chooser.Take(entity, record.weight, distanceSq);
        }
    }
    currentTarget = chooser.best;
}

void vzAIDriver::Update(float* dtPayload, int32_t size, uint32_t) {
    if (dtPayload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    const float dt = *dtPayload;
    vzCar* car = GetCar();
    if (!active || car == nullptr) return;
    // 1.-2.
    const float speed = car->GetVelocity().Length();
    const vzVec3 p = car->GetPosition();
    retargetTime -= dt;
    if (retargetTime <= 0.0f) ChooseTarget(car);
    // 3. The target's position is the goal; a marker near by is where the car stops.
    vzTargetMessage record;
    // When the target does not answer, goal keeps its last value and the car goes on driving
    // there.
    if (RefreshTarget(record)) {
        goal = record.position;
        // A maximum health of zero is what tells a marker from a target that can be hurt. The
        // return also skips Aim, so aim and weapon stay as they were.
        if (record.maxHealth == 0.0f && (record.position - p).Length() < kMarkerStop) {
            car->throttle = 0.0f;
            car->steering = 0.0f;
            car->brake = 1.0f;
            return;
        }
    }
    // 4.-5. Steering and speed.
    ChaseGoal(*car, p, goal, speed, maxSpeed, throttleLevel, dt, stuckTime, reverseTime);
    // 6.
    Aim(car, dt);
}

void vzAIDriver::Aim(vzCar* car, float dt) {
    const vzVec3 p = car->GetPosition();
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
    vzObject* weapon = car->weapon;
    const int32_t weaponClass = weapon != nullptr ? weapon->GetClassId() : 0;
    vzAIWeaponHooks& hooks = AIWeaponHooks();
    vzTargetMessage record;
    // The car's own health counts too: a wrecked car takes the branch below and stops its weapon.
    const bool live = RefreshTarget(record) && car->health != 0.0f && record.geometry != nullptr;
    aimOrigin = p;
    if (!live) {
        // Only aimTarget is cleared; lockedTarget still names the last live target.
        aimTarget = 0;
        aimDirection = forward;
        if (!useWeapons || weapon == nullptr) return;
        if (weaponClass == names::vzCarMiniGun.id && hooks.miniGun) hooks.miniGun(weapon, false, 0.0f, 0.0f);
        if (weaponClass == names::vzCarFlamer.id && hooks.stopFlamer) hooks.stopFlamer(weapon);
        return;
    }
    aimTarget = lockedTarget = currentTarget;
    vzVec3 toTarget = record.position - p;
    const float distance = toTarget.Length();
    toTarget.Normalize();
    aimDirection = toTarget;
    if (!useWeapons || weapon == nullptr) return;
    weaponCooldown -= dt;
    // Exactly zero still waits: from 0.5 with steps of 0.25 the clock reads 0.25, 0, then -0.25,
    // and the third update decides.
    if (weaponCooldown >= 0.0f) return;
    // Cosine of the angle off the nose: 1 straight ahead, 0 abeam, -1 behind.
    const float align = vzVec3::Dot(toTarget, forward);
    const vzWeaponDecision d =
        DecideWeapon(weaponClass, align, car->GetVelocity().Length(), distance, record.velocity.Length());
    switch (d.action) {
    case vzWeaponDecision::kFire:
        if (hooks.fire) hooks.fire(weapon);
        break;
    case vzWeaponDecision::kMiniGunOn:
        if (hooks.miniGun)
            hooks.miniGun(weapon, true, vzWeaponDecision::kMiniGunSpread, vzWeaponDecision::kMiniGunInterval);
        break;
    case vzWeaponDecision::kMiniGunOff:
        if (hooks.miniGun) hooks.miniGun(weapon, false, 0.0f, 0.0f);
        break;
    case vzWeaponDecision::kLayMines:
        if (hooks.layMines) hooks.layMines(weapon, d.mineDelay);
        break;
    case vzWeaponDecision::kNone: break;
    }
    // A negative cooldown leaves the clock below zero, so the next update decides again.
    if (d.cooldown >= 0.0f) weaponCooldown = d.cooldown;
}
