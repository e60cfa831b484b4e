// A player's hands on the arrow keys turning a car toward a point: for suites that play a
// mission through MissionGame (mission_game.h).
#pragma once

#include <cmath>

#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "tests/support/mission_game.h"

namespace testsupport {

// As a person does: the accelerator and the arrow toward the point held while it lies more than
// some 15 degrees off the car's nose (seen from above), both let go once it is ahead.
inline void TurnToward(MissionGame& play, vzCar& car, const vzVec3& target) {
    const vzVec3 at = car.GetPosition();
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car.GetOrientation());
    const float dx = target.x - at.x, dz = target.z - at.z;
    const float distance = std::hypot(dx, dz);
    const float side = distance > 1.0f ? (forward.x * dz - forward.z * dx) / distance : 0.0f;
    const float ahead = distance > 1.0f ? (forward.x * dx + forward.z * dz) / distance : 1.0f;
    const bool off = ahead < 0.96f;
    const auto hold = [&](SDL_Scancode key, bool down) { down ? play.Press(key) : play.Release(key); };
    hold(SDL_SCANCODE_RIGHT, off && side <= 0.0f);
    hold(SDL_SCANCODE_LEFT, off && side > 0.0f);
    hold(SDL_SCANCODE_UP, off);
}

}  // namespace testsupport
