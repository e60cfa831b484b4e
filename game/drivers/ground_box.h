// The room a car takes on the ground, seen from above, for the computer drivers that keep clear of
// other cars: the extent of its body box and wheels along a direction, and the gap between two
// cars. Heights play no part (a car's frame may lie anywhere up its body).
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"

// A car's body box and its wheels, seen from above: half sizes across and along the car, and its
// forward axis.
struct GroundBox {
    float halfWidth = 0.0f;
    float halfLength = 0.0f;
    vzVec3 forward;

    explicit GroundBox(vzCar& car) {
        const vzVehicleDef& def = *car.definition;
        halfWidth = std::fabs(def.boxCentre.x) + def.boxHalfExtents.x;
        halfLength = std::fabs(def.boxCentre.z) + def.boxHalfExtents.z;
        for (int32_t w = 0; w < 4; ++w) {
            halfWidth = std::max(halfWidth, std::fabs(def.wheelPositions[w].x) + def.wheelRadii[w]);
            halfLength = std::max(halfLength, std::fabs(def.wheelPositions[w].z) + def.wheelRadii[w]);
        }
        forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car.GetOrientation());
        forward.y = 0.0f;
        if (forward.LengthSquared() < 1e-6f) forward = {0.0f, 0.0f, -1.0f};
        forward.Normalize();
    }
    // Half the box's extent along a horizontal unit direction.
    float HalfExtent(const vzVec3& d) const {
        const float f = std::fabs(forward.x * d.x + forward.z * d.z);
        const float r = std::fabs(forward.z * d.x - forward.x * d.z);
        return halfLength * f + halfWidth * r;
    }
};

// The gap between two cars seen from above, along the line between their middles (0 or less: they
// touch). It never exceeds the true distance between the two boxes.
inline float GroundGap(vzCar& a, vzCar& b) {
    const GroundBox boxA(a), boxB(b);
    vzVec3 d = b.GetPosition() - a.GetPosition();
    d.y = 0.0f;
    const float apart = d.Length();
    d = apart > 1e-3f ? d * (1.0f / apart) : boxA.forward;
    return apart - boxA.HalfExtent(d) - boxB.HalfExtent(d);
}
