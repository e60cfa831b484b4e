// The decision rules the computer drivers share, kept apart from the drivers so they can be
// checked on their own: the AI's target choice, the chase speed rule with its stuck test and
// reversing (and the chase of a goal that applies it to a car), and the AI's weapon rules by
// weapon class. The weapons themselves are reached through vzAIWeaponHooks.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/math.h"
#include "game/world/game_links.h"

class vzCar;
class vzObject;

// The AI's target choice over the offered entities: a greater weight wins, an equal weight wins
// when nearer. A candidate with geometry must also be in view (asked only when it would win).
class vzTargetChooser {
public:
    // True when an entity of the weight at the squared distance would beat the best so far.
    bool Beats(float weight, float distanceSq) const {
        return weight > 0.0f && (weight > bestWeight || (weight == bestWeight && distanceSq < bestDistanceSq));
    }
    void Take(int32_t handle, float weight, float distanceSq) {
        best = handle;
        bestWeight = weight;
        bestDistanceSq = distanceSq;
    }

    int32_t best = 0;
    float bestWeight = 0.0f;
    float bestDistanceSq = 1e18f;
};

// The chase speed rule of the AI and traffic drivers.
struct vzChaseSpeed {
    // Below this the car only accelerates; above it the turn's excess over full lock slows it.
    static constexpr float kFullThrottleSpeed = 27.777777f;
    // Below this speed the car counts as stuck; after kStuckTime it reverses for kReverseTime.
    static constexpr float kStuckSpeed = 10.0f;
    static constexpr float kStuckTime = 3.0f;
    static constexpr float kReverseTime = 3.0f;

    float throttle = 0.0f;
    float brake = 0.0f;
    bool reverse = false;  // drive in reverse gear (else the gearbox picks a forward gear)
};

// One update of the rule for a car at the speed whose turn exceeds full lock by `excess`. The
// stuck and reverse timers are the driver's. A car that starts reversing has its stuck time
// cleared, so after reversing it drives forward for the full stuck time again before it backs
// out once more, rather than reversing without end while it stays slow.
vzChaseSpeed ChaseSpeed(float speed, float excess, float maxSpeed, float throttleLevel, float dt, float& stuckTime,
                        float& reverseTime);
// The chase of a car at `position` moving at `speed` toward `goal`: it steers there, and the chase
// speed rule sets its throttle, brake and gear (reverse while it backs out).
void ChaseGoal(vzCar& car, const vzVec3& position, const vzVec3& goal, float speed, float maxSpeed, float throttleLevel,
               float dt, float& stuckTime, float& reverseTime);

// What the AI does with its car's weapon this update.
struct vzWeaponDecision {
    enum Action : int32_t {
        kNone,  // nothing; the cooldown stays and the choice is made again next update
        kFire,  // fire once
        kMiniGunOn,  // the mini gun fires with kMiniGunSpread and kMiniGunInterval
        kMiniGunOff,
        kLayMines,  // lay mines with the fuse `mineDelay`
    };
    static constexpr float kMiniGunSpread = 4.0f;
    static constexpr float kMiniGunInterval = 0.15f;

    Action action = kNone;
    // The cooldown after acting; negative keeps the running one.
    float cooldown = -1.0f;
    float mineDelay = 0.0f;
};

// The weapon rule for a weapon class (its registered id) against a target at the distance,
// `align` the cosine between the car's forward axis and the direction to the target, `speed` the
// car's speed and `targetSpeed` the target's.
vzWeaponDecision DecideWeapon(int32_t weaponClass, float align, float speed, float distance, float targetSpeed);

// The weapons are reached through AIWeaponHooks() (game/world/game_links.h); unset, the AI's
// decisions reach no weapon.
