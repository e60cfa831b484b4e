/*
 * Builds and combines the matrices, quaternions and planes behind 3D transforms, and carries
 * points between object space and the screen. Local helpers return results by value, and the
 * public functions store a finished value through out, which is what lets out also be an input.
 * Matrix builders lay out their result row by row through Rows, while projection and unprojection
 * chain Combined, the inverse and D3DXVec3TransformCoord. Nothing is kept between calls, so they
 * can come in any order. Directions and plane normals of length zero give zeros instead of a
 * division by zero.
 */
#include "platform/d3dx/d3dx9_math.h"

#include <cmath>

namespace {

D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Swapping the operands flips the sign, and the axes of D3DXMatrixLookAtLH and the normal of
// D3DXPlaneFromPoints depend on that sign. (1, 0, 0) with (0, 1, 0) gives (0, 0, 1).
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector comes back as zero instead of NaN. Three points on a line, such as x = 0, 1 and 2,
// therefore give D3DXPlaneFromPoints a zero normal.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

// Arguments come in memory order: value i lands in row i / 4, column i % 4, so index 13 becomes
// m[3][1], the y translation.
D3DXMATRIX Rows(float a0, float a1, float a2, float a3, float b0, float b1, float b2, float b3, float c0, float c1,
                float c2, float c3, float d0, float d1, float d2, float d3) {
    D3DXMATRIX r;
    const float values[16] = {a0, a1, a2, a3, b0, b1, b2, b3, c0, c1, c2, c3, d0, d1, d2, d3};
    for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = values[i];
    return r;
}

// (x, y, z, w) x m
D3DXVECTOR4 Transform4(float x, float y, float z, float w, const D3DXMATRIX& m) {
    return {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + w * m.m[3][0],
            x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + w * m.m[3][1],
            x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + w * m.m[3][2],
            x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + w * m.m[3][3]};
}

// A null operand counts as the identity, and two nulls return the identity that r starts as. The
// sum is gathered in r, so a caller may store it over a or b.
D3DXMATRIX Product(const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX r;
    if (!a || !b) {
        if (a) r = *a;
        if (b) r = *b;
        return r;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    return r;
}

// world x view x proj with null entries skipped.
D3DXMATRIX Combined(const D3DXMATRIX* world, const D3DXMATRIX* view, const D3DXMATRIX* proj) {
    D3DXMATRIX wv = Product(world, view);
    return Product(&wv, proj);
}

}  // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX{};
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    *out = Product(a, b);
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    // Cofactor expansion over 2x2 sub-determinants of the top and bottom row pairs.
    const float(*a)[4] = m->m;
    // s0 to s5 come from rows 0 and 1, c0 to c5 from rows 2 and 3. Doubles keep precision where
    // the two products nearly cancel.
    const double s0 = double(a[0][0]) * a[1][1] - double(a[1][0]) * a[0][1];
    const double s1 = double(a[0][0]) * a[1][2] - double(a[1][0]) * a[0][2];
    const double s2 = double(a[0][0]) * a[1][3] - double(a[1][0]) * a[0][3];
    const double s3 = double(a[0][1]) * a[1][2] - double(a[1][1]) * a[0][2];
    const double s4 = double(a[0][1]) * a[1][3] - double(a[1][1]) * a[0][3];
    const double s5 = double(a[0][2]) * a[1][3] - double(a[1][2]) * a[0][3];
    const double c5 = double(a[2][2]) * a[3][3] - double(a[3][2]) * a[2][3];
    const double c4 = double(a[2][1]) * a[3][3] - double(a[3][1]) * a[2][3];
    const double c3 = double(a[2][1]) * a[3][2] - double(a[3][1]) * a[2][2];
    const double c2 = double(a[2][0]) * a[3][3] - double(a[3][0]) * a[2][3];
    const double c1 = double(a[2][0]) * a[3][2] - double(a[3][0]) * a[2][2];
    const double c0 = double(a[2][0]) * a[3][1] - double(a[3][0]) * a[2][1];
    // Each s is multiplied by the c built from the two columns it does not use: s0 has columns 0
    // and 1, c5 columns 2 and 3. Scaling by (2, 3, 4) gives s0 = 6, c5 = 4 and det = 24.
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Stored before the singularity test, so the caller gets the value even when the function
    // returns null.
    if (determinant) *determinant = static_cast<float>(det);
    // An infinite or NaN determinant counts as singular too.
    if (det == 0.0 || !std::isfinite(det)) return nullptr;
    const double inv = 1.0 / det;
    // The transposed cofactors, still to be divided by det. The whole table is finished before the
    // loop writes, so out may be m.
    const double r[4][4] = {
        {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3), (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3),
         (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3), (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3)},
        {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1), (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1),
         (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1), (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1)},
        {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0), (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0),
         (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0), (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0)},
        {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0), (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0),
         (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0), (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0)}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(r[i][j] * inv);
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    // With out equal to m, writing directly would overwrite m[0][1] before it is read for m[1][0],
    // hence the local copy.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    *out = Rows(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
    *out = Rows(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
    return out;
}

// Row 1 shows where +y goes: at pi / 2, c is 0 and s is 1, so (0, 1, 0) becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = Rows(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = Rows(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// Row 0 shows where +x goes: at pi / 2 it is (0, 1, 0), so +x turns to +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = Rows(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    const D3DXVECTOR3 v = Normalised(*axis);
    // t weights the part along the axis. For the axis (0, 0, 1) the terms reduce to the matrix of
    // D3DXMatrixRotationZ.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = Rows(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0, t * v.x * v.y - s * v.z,
                t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0, t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x,
                t * v.z * v.z + c, 0, 0, 0, 0, 1);
    return out;
}

// The formulas hold for a unit quaternion, and q is not normalised here. (0, 0, 0, 1) gives the
// identity.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = Rows(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, 2 * (x * y - z * w),
                1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, 2 * (x * z + y * w), 2 * (y * z - x * w),
                1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    // A fovy of pi / 2 gives ys = 1, and an aspect of 2 then gives xs = 0.5. The divisions need a
    // fovy and aspect other than 0 and zn different from zf.
    const float ys = std::cos(fovy / 2) / std::sin(fovy / 2);
    const float xs = ys / aspect;
    const float q = zf / (zf - zn);
    *out = Rows(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -q * zn, 0);
    return out;
}

// Depth becomes (z - zn) / (zf - zn): with zn = 1 and zf = 5, z = 1 gives 0 and z = 5 gives 1. The
// last column keeps w at 1, so there is no foreshortening.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = Rows(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    const D3DXVECTOR3 zaxis = Normalised(Sub(*at, *eye));
    // up must not be parallel to the view direction, or the cross product and with it xaxis and
    // yaxis become zero.
    const D3DXVECTOR3 xaxis = Normalised(Cross(*up, zaxis));
    // Needs no normalising, since zaxis and xaxis are perpendicular unit vectors. The axes become
    // the columns of the matrix, and the negated dot products in the last row bring the eye to the
    // origin.
    const D3DXVECTOR3 yaxis = Cross(zaxis, xaxis);
    *out = Rows(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                -Dot(xaxis, *eye), -Dot(yaxis, *eye), -Dot(zaxis, *eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane) {
    D3DXPLANE p;
    // The mirror terms need a unit normal. The plane y = 3 is (0, 1, 0, -3): y is negated and 6
    // added, so y = 5 goes to 1.
    D3DXPlaneNormalize(&p, plane);
    const float a = p.a, b = p.b, c = p.c, d = p.d;
    *out = Rows(1 - 2 * a * a, -2 * a * b, -2 * a * c, 0, -2 * a * b, 1 - 2 * b * b, -2 * b * c, 0, -2 * a * c,
                -2 * b * c, 1 - 2 * c * c, 0, -2 * a * d, -2 * b * d, -2 * c * d, 1);
    return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2) {
    // Both inputs are copied because out may be q1 or q2, and each result component reads all
    // their components.
    const D3DXQUATERNION a = *q1, b = *q2;
    *out = {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2, float t) {
    const D3DXQUATERNION a = *q1;
    D3DXQUATERNION b = *q2;
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (cosine < 0.0f) {  // the shorter arc goes to -q2
        cosine = -cosine;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float k0 = 1.0f - t, k1 = t;
    // Nearly equal quaternions keep the linear weights: sin(angle) would be close to 0, and
    // rounding can push cosine above 1, where acos gives NaN.
    if (cosine < 0.9999f) {
        const float angle = std::acos(cosine);
        const float s = std::sin(angle);
        // At t = 0.5 and an angle of 90 degrees both weights are 0.7071, which keeps the result at
        // unit length.
        k0 = std::sin((1.0f - t) * angle) / s;
        k1 = std::sin(t * angle) / s;
    }
    *out = {k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w};
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* matrix) {
    const float(*m)[4] = matrix->m;
    // For a rotation the trace is 4 w w - 1. When it is not positive, the branch of the largest
    // diagonal entry is taken, so the divisor s stays well away from 0. A half turn about x has
    // the diagonal (1, -1, -1), giving s = 4 and x = 1.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4 w
        q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, s / 4.0f};
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;  // 4 x
        q = {s / 4.0f, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
    } else if (m[1][1] >= m[2][2]) {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;  // 4 y
        q = {(m[0][1] + m[1][0]) / s, s / 4.0f, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    } else {
        const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;  // 4 z
        q = {(m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, s / 4.0f, (m[0][1] - m[1][0]) / s};
    }
    *out = q;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // For an affine matrix r.w is 1 and the division changes nothing; it matters once a projection
    // is part of m.
    const D3DXVECTOR4 r = Transform4(v->x, v->y, v->z, 1.0f, *m);
    *out = {r.x / r.w, r.y / r.w, r.z / r.w};
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // With w = 0 the translation row drops out. The result is not normalised, so a scale in m
    // changes its length.
    const D3DXVECTOR4 r = Transform4(v->x, v->y, v->z, 0.0f, *m);
    *out = {r.x, r.y, r.z};
    return out;
}

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DXMATRIX* proj, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    const D3DXMATRIX m = Combined(world, view, proj);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, v, &m);
    // Clip y points up and viewport y down, hence 1 - p.y below. In a 640 x 480 viewport at (0,
    // 0), p = (0.5, 0.5) lands on (480, 120).
    const float width = static_cast<float>(viewport->Width);
    const float height = static_cast<float>(viewport->Height);
    *out = {static_cast<float>(viewport->X) + (1.0f + p.x) * width / 2.0f,
            static_cast<float>(viewport->Y) + (1.0f - p.y) * height / 2.0f,
            viewport->MinZ + p.z * (viewport->MaxZ - viewport->MinZ)};
    return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* proj, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    const D3DXMATRIX m = Combined(world, view, proj);
    D3DXMATRIX inverse;
    // out has not been written at this point and keeps its contents.
    if (!D3DXMatrixInverse(&inverse, nullptr, &m)) return nullptr;
    const float width = static_cast<float>(viewport->Width);
    const float height = static_cast<float>(viewport->Height);
    const float depth = viewport->MaxZ - viewport->MinZ;
    // Undoes the viewport step: x = 480 in a width of 640 gives 0.5. An extent of zero yields 0
    // for its coordinate instead of a division by zero.
    const D3DXVECTOR3 clip{width != 0.0f ? (v->x - static_cast<float>(viewport->X)) * 2.0f / width - 1.0f : 0.0f,
                           height != 0.0f ? 1.0f - (v->y - static_cast<float>(viewport->Y)) * 2.0f / height : 0.0f,
                           depth != 0.0f ? (v->z - viewport->MinZ) / depth : 0.0f};
    D3DXVec3TransformCoord(out, &clip, &inverse);
    return out;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2, const D3DXVECTOR3* p3) {
    // The order of the points picks the side of the normal: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives
    // +z, and swapping the last two gives -z.
    const D3DXVECTOR3 n = Normalised(Cross(Sub(*p2, *p1), Sub(*p3, *p1)));
    *out = {n.x, n.y, n.z, -Dot(n, *p1)};
    return out;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
    // d is divided as well, so the plane stays in place: (0, 2, 0, -6) becomes (0, 1, 0, -3).
    const float length = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    if (length == 0.0f) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return out;
    }
    *out = {p->a / length, p->b / length, p->c / length, p->d / length};
    return out;
}

D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m) {
    // d takes the place of w, so row 3 of m contributes too. The result is not normalised again.
    const D3DXVECTOR4 r = Transform4(p->a, p->b, p->c, p->d, *m);
    *out = {r.x, r.y, r.z, r.w};
    return out;
}
