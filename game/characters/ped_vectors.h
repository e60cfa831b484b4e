// The small vector helpers the people's movement and combat share.
#pragma once

#include "engine/core/math.h"

namespace pedvec {

inline constexpr vzVec3 kUp{0.0f, 1.0f, 0.0f};

// v scaled to length 1; the zero vector stays zero.
inline vzVec3 Unit(vzVec3 v) {
    if (v.LengthSquared() > 0.0f) v.Normalize();
    return v;
}

// v on the ground plane (its height dropped).
inline vzVec3 Flat(vzVec3 v) {
    v.y = 0.0f;
    return v;
}

}  // namespace pedvec
