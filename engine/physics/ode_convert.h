// Conversions between the engine's math types and ODE's. ODE quaternions are (w, x, y, z); its
// rotation matrices are 3x4, row-major, acting on column vectors, so they are the transpose of the
// engine's row-vector 3x3 block.
#pragma once

#include <ode/ode.h>

#include <cmath>

#include "engine/core/math.h"

// ODE takes no undefined or infinite value quietly: callers check what they hand on.
// x - x is 0 for a finite x and undefined for an infinite or undefined one: the sum of the three is 0
// exactly when all are finite (and never overflows), tested with one comparison.
inline bool IsFinite(const vzVec3& v) { return (v.x - v.x) + (v.y - v.y) + (v.z - v.z) == 0.0f; }

inline vzVec3 ToVec3(const dReal* v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

inline void ToOdeQuat(const vzQuat& q, dQuaternion out) {
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

inline vzQuat ToQuat(const dReal* q) {
    return {static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3]), static_cast<float>(q[0])};
}

// Rows 0..2 of out get the transposed rotation with column 3 zero; row 3 is left alone.
inline void ToMatrixRotation(const dReal* r, vzMatrix& out) {
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) out.m[row][col] = static_cast<float>(r[col * 4 + row]);
        out.m[row][3] = 0.0f;
    }
}

// The rotation block with the position in row 3: a pose as a row-vector transform.
inline vzMatrix PoseMatrix(vzMatrix rotation, const vzVec3& position) {
    rotation.m[3][0] = position.x;
    rotation.m[3][1] = position.y;
    rotation.m[3][2] = position.z;
    rotation.m[3][3] = 1.0f;
    return rotation;
}

inline void ToOdeRotation(const vzMatrix& m, dMatrix3 out) {
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) out[row * 4 + col] = m.m[col][row];
        out[row * 4 + 3] = 0;
    }
}

// r x v for an ODE rotation and a vector.
inline vzVec3 RotateByOde(const dReal* r, const vzVec3& v) {
    return {static_cast<float>(r[0] * v.x + r[1] * v.y + r[2] * v.z),
            static_cast<float>(r[4] * v.x + r[5] * v.y + r[6] * v.z),
            static_cast<float>(r[8] * v.x + r[9] * v.y + r[10] * v.z)};
}

// An ODE quad-tree space (no parent) over the root block's centre and extents. ODE aborts or
// never returns on a block that is not finite or has negative extents, and makes 4^depth blocks:
// such values are replaced, each logged whenever a space is made: the centre by the origin,
// extents by the largest sane world, the depth kept between 1 and MaxQuadTreeDepth.
constexpr int32_t MaxQuadTreeDepth = 8;
dSpaceID CreateQuadTreeSpace(const vzVec3& centre, const vzVec3& extents, int32_t depth);
