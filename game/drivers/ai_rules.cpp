// The chase speed rule, the weapon rules and the weapons' hooks.
#include "game/drivers/ai_rules.h"

#include <algorithm>

#include "game/vehicles/car.h"
#include "game/world/game_names.h"

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

vzChaseSpeed ChaseSpeed(float speed, float excess, float maxSpeed, float throttleLevel, float dt, float& stuckTime,
                        float& reverseTime) {
    vzChaseSpeed out;
    // While the reverse timer runs, speed and excess play no part. The update that takes the timer
    // to 0 or below still reverses; the next one drives forward.
    if (reverseTime > 0.0f) {
        out.throttle = throttleLevel;
        out.brake = 0.0f;
        out.reverse = true;
        reverseTime -= dt;
        return out;
    }
    // Slowing has two stages, so throttle and brake are not both above 0 in a turn. An excess of
    // 0.1 gives e = 0.6: throttle 0.4 of its level, no brake. An excess of 0.25 gives e = 1.5: no
    // throttle, brake 0.5.
    const float e = excess * 6.0f;
    if (speed < maxSpeed) {
        if (speed > vzChaseSpeed::kFullThrottleSpeed) {
            out.throttle = Clamp01(1.0f - e) * throttleLevel;
            out.brake = Clamp01(e - 1.0f);
        } else {
            out.throttle = throttleLevel;
            out.brake = 0.0f;
        }
        if (speed < vzChaseSpeed::kStuckSpeed) {
            stuckTime += dt;
            if (stuckTime > vzChaseSpeed::kStuckTime) {
                // The pedals of this update are already chosen, so the backing out starts with the
                // next call.
                reverseTime = vzChaseSpeed::kReverseTime;
                stuckTime = 0.0f;
            }
        } else {
            stuckTime = 0.0f;
        }
    } else {
        out.throttle = 0.0f;
        out.brake = Clamp01(e - 1.0f);
    }
    return out;
}

void ChaseGoal(vzCar& car, const vzVec3& position, const vzVec3& goal, float speed, float maxSpeed, float throttleLevel,
               float dt, float& stuckTime, float& reverseTime) {
    vzVec3 away = position - goal;
    away.Normalize();
    // The excess must come from this update's steering, as the pedals below are chosen from it.
    const float excess = car.SteerToward(away, false);
    const vzChaseSpeed pedals = ChaseSpeed(speed, excess, maxSpeed, throttleLevel, dt, stuckTime, reverseTime);
    car.throttle = pedals.throttle;
    car.brake = pedals.brake;
    car.gear = pedals.reverse ? -1 : car.ChooseGear(0.0f);
}

vzWeaponDecision DecideWeapon(int32_t weaponClass, float align, float speed, float distance, float targetSpeed) {
    // A rule whose conditions fail leaves kNone with cooldown -1, so the choice comes up again.
    vzWeaponDecision d;
    if (weaponClass == names::vzCarRocket.id) {
        // A cosine above 0.8 means the target lies within about 37 degrees of the car's nose; 0.7
        // below means about 45.
        if (align > 0.8f && speed > 100.0f && distance > 150.0f) d = {vzWeaponDecision::kFire, 5.0f, 0.0f};
    } else if (weaponClass == names::vzCarAirStrike.id) {
        d = {vzWeaponDecision::kFire, 10.0f, 0.0f};
    } else if (weaponClass == names::vzCarMissile.id) {
        if (align > 0.7f && speed > 100.0f && distance > 150.0f) d = {vzWeaponDecision::kFire, 10.0f, 0.0f};
    } else if (weaponClass == names::vzCarMiniGun.id) {
        // Both actions keep the negative cooldown, so switching the gun does not restart the
        // running one.
        d.action = align > 0.7f ? vzWeaponDecision::kMiniGunOn : vzWeaponDecision::kMiniGunOff;
    } else if (weaponClass == names::vzCarMine.id) {
        // The target is behind: the fuse is the time it needs to reach the mines, 1 to 10 s (a
        // standing target gets the longest).
        if (align < -0.7f && speed > 100.0f && distance > 50.0f) {
            // At distance 300 a target moving at 50 gives 6 s; at 20 it would be 15 s, cut to 10.
            // The test for a speed above 0 also keeps the division from a zero divisor.
            const float delay = targetSpeed > 0.0f ? std::clamp(distance / targetSpeed, 1.0f, 10.0f) : 10.0f;
            d = {vzWeaponDecision::kLayMines, 5.0f, delay};
        }
    }
    // The flamer is never used while chasing; other classes have no rule.
    return d;
}
