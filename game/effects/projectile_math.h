// Small vector helpers the projectiles and explosions share: orientation frames built from one
// axis and a hint, normalising copies and the finiteness test of spawn values.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"

namespace projmath {

// A unit copy; the zero vector becomes (0, 0, 1), as vzVec3::Normalize does.
inline vzVec3 Normalised(vzVec3 v) {
    v.Normalize();
    return v;
}

inline float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

inline bool IsFinite(float v) { return std::isfinite(v); }
inline bool IsFinite(const vzVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The rotation (rows 0..2, zero translation) whose third axis is the forward direction and whose
// second axis leans toward the up hint. A forward along the hint takes (0, 0, 1) as the hint.
inline vzMatrix ForwardRotation(const vzVec3& forward, vzVec3 upHint) {
    const vzVec3 z = Normalised(forward);
    vzVec3 x = vzVec3::Cross(upHint, z);
    if (x.LengthSquared() < 1e-12f) x = vzVec3::Cross(vzVec3{0.0f, 0.0f, 1.0f}, z);
    if (x.LengthSquared() < 1e-12f) x = vzVec3::Cross(vzVec3{1.0f, 0.0f, 0.0f}, z);
    x = Normalised(x);
    const vzVec3 y = vzVec3::Cross(z, x);
    vzMatrix m;
    m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z;
    m.m[1][0] = y.x, m.m[1][1] = y.y, m.m[1][2] = y.z;
    m.m[2][0] = z.x, m.m[2][1] = z.y, m.m[2][2] = z.z;
    return m;
}

// The rotation whose second axis is exactly the up direction and whose third axis is the
// forward hint made perpendicular to it.
inline vzMatrix UpRotation(const vzVec3& up, const vzVec3& forwardHint) {
    const vzVec3 y = Normalised(up);
    vzVec3 x = vzVec3::Cross(y, forwardHint);
    if (x.LengthSquared() < 1e-12f) x = vzVec3::Cross(y, vzVec3{1.0f, 0.0f, 0.0f});
    x = Normalised(x);
    const vzVec3 z = vzVec3::Cross(x, y);
    vzMatrix m;
    m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z;
    m.m[1][0] = y.x, m.m[1][1] = y.y, m.m[1][2] = y.z;
    m.m[2][0] = z.x, m.m[2][1] = z.y, m.m[2][2] = z.z;
    return m;
}

}  // namespace projmath
