// The room a car takes on the ground, as its definition gives it: for suites that look at how
// cars stand and pass each other.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"

namespace testsupport {

// Half sizes across (x) and along (z) the car that hold its body box and its wheels.
inline vzVec3 CarFootprint(const vzCar& car) {
    const vzVehicleDef& def = *car.definition;
    vzVec3 half{std::fabs(def.boxCentre.x) + def.boxHalfExtents.x, 0.0f,
                std::fabs(def.boxCentre.z) + def.boxHalfExtents.z};
    for (int32_t w = 0; w < 4; ++w) {
        half.x = std::max(half.x, std::fabs(def.wheelPositions[w].x) + def.wheelRadii[w]);
        half.z = std::max(half.z, std::fabs(def.wheelPositions[w].z) + def.wheelRadii[w]);
    }
    return half;
}

}  // namespace testsupport
