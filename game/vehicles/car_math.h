// Rotation helpers of the car and people code, over the engine's math (engine/core/math.h;
// interpolation is vzVec3::Lerp and QuaternionSlerpClamped of engine/render/camera.h). The
// conventions are the engine's: row vectors, vzQuat::Multiply(a, b) rotates by a first, then by b.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"

namespace carmath {

// v turned by the rotation q (v x M(q)).
inline vzVec3 Rotate(const vzVec3& v, const vzQuat& q) {
    vzMatrix m;
    m.FromQuat(q);
    return v.RotateByMatrix(m);
}

// v turned by the inverse of q (into q's frame).
inline vzVec3 RotateInverse(const vzVec3& v, const vzQuat& q) { return Rotate(v, q.Conjugate()); }

// a, then b.
inline vzQuat Then(const vzQuat& a, const vzQuat& b) {
    vzQuat out;
    vzQuat::Multiply(a, b, out);
    return out;
}

inline vzQuat AxisAngle(const vzVec3& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

inline vzQuat RotationY(float angle) { return AxisAngle({0.0f, 1.0f, 0.0f}, angle); }

inline vzQuat Normalised(const vzQuat& q) {
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(l > 0.0f)) return {};
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// The rotation whose matrix rows are x, y and z.
inline vzQuat FromRows(const vzVec3& x, const vzVec3& y, const vzVec3& z) {
    vzMatrix m;
    m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z;
    m.m[1][0] = y.x, m.m[1][1] = y.y, m.m[1][2] = y.z;
    m.m[2][0] = z.x, m.m[2][1] = z.y, m.m[2][2] = z.z;
    return Normalised(QuaternionFromMatrix(m));
}

// The rotation whose third axis is the direction and whose second axis leans to up.
inline vzQuat LookRotation(vzVec3 direction, const vzVec3& up) {
    direction.Normalize();
    vzVec3 x = vzVec3::Cross(up, direction);
    if (x.LengthSquared() < 1e-12f) x = {1.0f, 0.0f, 0.0f};
    x.Normalize();
    vzVec3 y = vzVec3::Cross(direction, x);
    y.Normalize();
    return FromRows(x, y, direction);
}

}  // namespace carmath
