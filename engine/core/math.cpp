/*
 * Implements the vector, quaternion, matrix, rectangle and box arithmetic. Vectors are rows
 * multiplied from the left, so in a product the left matrix acts first and the translation sits in
 * row 3; quaternion products likewise apply their first operand first. Most operations build the
 * full result before storing it, which is what lets calls such as MultiplyBy pass the same object
 * as input and output. Angles are in radians, and rotation axes are expected to have unit length.
 */
#include "engine/core/math.h"

#include <cmath>

// Drops the fraction towards zero, 3.9 to 3 and -3.9 to -3. The range tests come first because
// converting a NaN or an out-of-range float to an integer is undefined in C++.
int32_t TruncateToInt(float f) {
    if (std::isnan(f)) return 0;
    // 2^31 is exact in float; the float below it is the largest that fits.
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// ---------------------------------------------------------------------------------------------
// vzVec2, vzVec3

vzIntPoint vzVec2::ToPoint() const { return {TruncateToInt(x), TruncateToInt(y)}; }

void vzVec3::Add(const vzVec3& b, vzVec3& out) const { out = {x + b.x, y + b.y, z + b.z}; }

void vzVec3::Sub(const vzVec3& b, vzVec3& out) const { out = {x - b.x, y - b.y, z - b.z}; }

void vzVec3::Scale(float s, vzVec3& out) const { out = {x * s, y * s, z * s}; }

void vzVec3::Divide(float s, vzVec3& out) const {
    // One division and three multiplications, so the result can differ in the last bit from
    // dividing each component.
    const float inv = 1.0f / s;
    out = {x * inv, y * inv, z * inv};
}

void vzVec3::Negate(vzVec3& out) const { out = {-x, -y, -z}; }

// Right-handed in the order given: X (1, 0, 0) with Y (0, 1, 0) gives Z (0, 0, 1). Swapping the
// operands flips the sign.
vzVec3 vzVec3::Cross(const vzVec3& a, const vzVec3& b) {
    return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, b.y * a.x - a.y * b.x};
}

float vzVec3::Dot(const vzVec3& a, const vzVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float vzVec3::LengthSquared() const { return x * x + y * y + z * z; }

float vzVec3::Length() const { return std::sqrt(LengthSquared()); }

void vzVec3::Normalize() {
    const float length = Length();
    if (length == 0.0f) {
        *this = UnitAxis;
        return;
    }
    const float inv = 1.0f / length;
    x *= inv;
    y *= inv;
    z *= inv;
}

// Treats the vector as a point: row 3 is added as the translation. The fourth column is ignored
// and nothing is divided by w, so this does not suit a perspective projection.
void vzVec3::Transform(const vzMatrix& matrix, vzVec3& out) const {
    const auto& m = matrix.m;
    out = {x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0], x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1],
           x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]};
}

vzVec3 vzVec3::Transform(const vzMatrix& m) const {
    vzVec3 out;
    Transform(m, out);
    return out;
}

// Leaves out row 3, so it fits directions and offsets, which must not move with the position. Any
// scale in the matrix still applies.
void vzVec3::RotateByMatrix(const vzMatrix& matrix, vzVec3& out) const {
    const auto& m = matrix.m;
    out = {x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
           x * m[0][2] + y * m[1][2] + z * m[2][2]};
}

vzVec3 vzVec3::RotateByMatrix(const vzMatrix& m) const {
    vzVec3 out;
    RotateByMatrix(m, out);
    return out;
}

vzVec3 vzVec3::Lerp(vzVec3 a, vzVec3 b, float t) {
    // The leading :: is needed because inside the class the plain name finds this member and hides
    // the scalar function.
    return {::Lerp(a.x, b.x, t), ::Lerp(a.y, b.y, t), ::Lerp(a.z, b.z, t)};
}

// ---------------------------------------------------------------------------------------------
// vzQuat

void vzQuat::Multiply(const vzQuat& a, const vzQuat& b, vzQuat& out) {
    // 1 = a (applied first), 2 = b.
    out = {b.w * a.x + a.w * b.x + a.z * b.y - a.y * b.z, b.w * a.y + a.w * b.y + a.x * b.z - a.z * b.x,
           b.w * a.z + a.w * b.z + a.y * b.x - a.x * b.y, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void vzQuat::Multiply(const vzQuat& other, vzQuat& out) const { Multiply(*this, other, out); }

// Appends the turn after the rotation already held. The quaternion takes half the angle: a half
// turn about Y gives sin 90° = 1 and cos 90° = 0, so r is about (0, 1, 0, 0). An axis that is not
// of unit length would also change the quaternion's length.
void vzQuat::RotateAxisAngle(const vzVec3& axis, float angle) {
    const float s = std::sin(angle / 2.0f);
    const float c = std::cos(angle / 2.0f);
    const vzQuat r{axis.x * s, axis.y * s, axis.z * s, c};
    Multiply(*this, r, *this);
}

void vzQuat::RotateY(float angle) { RotateAxisAngle({0.0f, 1.0f, 0.0f}, angle); }

void vzQuat::RotateZ(float angle) { RotateAxisAngle({0.0f, 0.0f, 1.0f}, angle); }

// Turning about -X by an angle equals turning about +X by its negative.
void vzQuat::RotateNegX(float angle) { RotateAxisAngle({-1.0f, 0.0f, 0.0f}, angle); }

void vzQuat::Normalize() {
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length == 0.0f) {
        *this = vzQuat{};
        return;
    }
    const float inv = 1.0f / length;
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
}

// Reverses the rotation, but is the true inverse only for a unit quaternion.
void vzQuat::Conjugate(vzQuat& out) const { out = {-x, -y, -z, w}; }

vzQuat vzQuat::Conjugate() const { return {-x, -y, -z, w}; }

// ---------------------------------------------------------------------------------------------
// vzMatrix

void vzMatrix::Identity() { *this = IdentityMatrix; }

void vzMatrix::Multiply(const vzMatrix& a, const vzMatrix& b, vzMatrix& out) {
    // A separate result, because out may be a or b, as in MultiplyBy, and writing in place would
    // overwrite elements still to be read.
    vzMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

void vzMatrix::Multiply(const vzMatrix& b, vzMatrix& out) const { Multiply(*this, b, out); }

void vzMatrix::MultiplyBy(const vzMatrix& b) { Multiply(*this, b, *this); }

// Applied after what the matrix already does, so v is measured in the outer space: position (1, 0,
// 0) moved by (2, 0, 0) becomes (3, 0, 0). Only row 3 is set, which relies on a
// default-constructed matrix being the identity.
void vzMatrix::Translate(const vzVec3& v) {
    vzMatrix t;
    t.m[3][0] = v.x;
    t.m[3][1] = v.y;
    t.m[3][2] = v.z;
    MultiplyBy(t);
}

// Also applied last, so it scales the translation as well: a position of 5 scaled by 2 ends at 10.
void vzMatrix::Scale(const vzVec3& v) {
    vzMatrix s;
    s.m[0][0] = v.x;
    s.m[1][1] = v.y;
    s.m[2][2] = v.z;
    MultiplyBy(s);
}

void vzMatrix::Transpose(vzMatrix& out) const {
    vzMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
    out = r;
}

// Expects a unit quaternion and leaves row 3 as it was. Each row is the image of an axis: for a
// quarter turn about Z, z and w are about 0.7071, so row 0 becomes (0, 1, 0) and X turns to Y.
void vzMatrix::FromQuat(const vzQuat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m[0][1] = 2.0f * (x * y + w * z);
    m[0][2] = 2.0f * (x * z - w * y);
    m[0][3] = 0.0f;
    m[1][0] = 2.0f * (x * y - w * z);
    m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m[1][2] = 2.0f * (y * z + w * x);
    m[1][3] = 0.0f;
    m[2][0] = 2.0f * (x * z + w * y);
    m[2][1] = 2.0f * (y * z - w * x);
    m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    m[2][3] = 0.0f;
}

void vzMatrix::FromQuatAndPosition(const vzQuat& q, const vzVec3& p) {
    FromQuat(q);
    m[3][0] = p.x;
    m[3][1] = p.y;
    m[3][2] = p.z;
    m[3][3] = 1.0f;
}

void vzMatrix::FromRotationAndPosition(const float rows[3][4], const vzVec3& p) {
    for (int i = 0; i < 3; ++i) {
        // Only the first three values of each source row are used; the position comes from p.
        for (int j = 0; j < 3; ++j) m[i][j] = rows[i][j];
        m[i][3] = 0.0f;
    }
    m[3][0] = p.x;
    m[3][1] = p.y;
    m[3][2] = p.z;
    m[3][3] = 1.0f;
}

// Row 3 of out is never written, so with out being this matrix the position survives; otherwise
// out keeps the row it had.
void vzMatrix::Multiply3x3(const vzMatrix& b, vzMatrix& out) const {
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[i][j] = r[i][j];
        out.m[i][3] = 0.0f;
    }
}

// The transpose undoes a pure rotation, so this holds only without scale or shear. The offset has
// to be turned back as well: for a quarter turn about Z with position (1, 0, 0), the inverse has
// position (0, 1, 0), not (-1, 0, 0).
void vzMatrix::InvertRigid(vzMatrix& out) const {
    vzMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
    const vzVec3 t{m[3][0], m[3][1], m[3][2]};
    const vzVec3 back = (-t).RotateByMatrix(r);
    r.m[3][0] = back.x;
    r.m[3][1] = back.y;
    r.m[3][2] = back.z;
    r.m[3][3] = 1.0f;
    out = r;
}

// ---------------------------------------------------------------------------------------------
// Rectangles, colours, boxes

bool vzIntRect::Contains(const vzIntPoint& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }

// Left and top belong to the rectangle, right and bottom do not, so rectangles sharing an edge
// never both contain a point, and one of zero width contains none.
bool vzRect::Contains(const vzVec2& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }

vzRect vzRect::FromPosSize(const vzVec2& position, const vzVec2& size) {
    return {position.x, position.y, position.x + size.x, position.y + size.y};
}

// Each side is cut towards zero, so a left of -0.5 becomes 0 and a right of 10.9 becomes 10.
vzIntRect vzRect::ToIntRect() const {
    return {TruncateToInt(left), TruncateToInt(top), TruncateToInt(right), TruncateToInt(bottom)};
}

// Colour values are scaled but not clamped, 255 to about 1 and 510 to about 2; alpha is taken as
// it is.
vzColour vzColour::FromBytes(int32_t r, int32_t g, int32_t b, float a) {
    const float scale = 1.0f / 255.0f;
    return {static_cast<float>(r) * scale, static_cast<float>(g) * scale, static_cast<float>(b) * scale, a};
}

// Corners 0 to 3 go round the low z side and 4 to 7 repeat them at high z. The copied indices
// refer to corners by number, so this order must stay.
void vzBox::GetEdges(vzVec3 corners[8], uint16_t indices[24]) const {
    const vzVec3& c = centre;
    const vzVec3& h = halfExtents;
    corners[0] = {c.x - h.x, c.y - h.y, c.z - h.z};
    corners[1] = {c.x + h.x, c.y - h.y, c.z - h.z};
    corners[2] = {c.x + h.x, c.y + h.y, c.z - h.z};
    corners[3] = {c.x - h.x, c.y + h.y, c.z - h.z};
    corners[4] = {c.x - h.x, c.y - h.y, c.z + h.z};
    corners[5] = {c.x + h.x, c.y - h.y, c.z + h.z};
    corners[6] = {c.x + h.x, c.y + h.y, c.z + h.z};
    corners[7] = {c.x - h.x, c.y + h.y, c.z + h.z};
    for (int i = 0; i < 24; ++i) indices[i] = EdgeIndices[i];
}

// ---------------------------------------------------------------------------------------------
// Matrix and quaternion helpers

void TransformBox(const vzBox& box, const vzMatrix& matrix, vzBox& out) {
    const auto& m = matrix.m;
    const vzVec3& e = box.halfExtents;
    // Absolute values give the axis-aligned box that encloses the turned one. Half extents (2, 1,
    // 1) after a quarter turn about Z become (1, 2, 1); after 45° the box grows, since it has to
    // cover the tilted corners.
    const vzVec3 half{std::fabs(m[0][0] * e.x) + std::fabs(m[1][0] * e.y) + std::fabs(m[2][0] * e.z),
                      std::fabs(m[0][1] * e.x) + std::fabs(m[1][1] * e.y) + std::fabs(m[2][1] * e.z),
                      std::fabs(m[0][2] * e.x) + std::fabs(m[1][2] * e.y) + std::fabs(m[2][2] * e.z)};
    // Computed before out is written, because out may be the input box.
    const vzVec3 centre = box.centre.Transform(matrix);
    out.centre = centre;
    out.halfExtents = half;
}

namespace {

vzMatrix AxisRotation(const vzVec3& axis, float angle) {
    const float s = std::sin(angle / 2.0f);
    vzMatrix r;
    r.FromQuat({axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2.0f)});
    return r;
}

}  // namespace

// Turns the axes after the existing rotation but keeps the position, since Multiply3x3 leaves row
// 3 alone.
void vzMatrix::RotateAxis(const vzVec3& axis, float angle) { Multiply3x3(AxisRotation(axis, angle), *this); }

// The turn acts before the matrix, so it is about the object's own axes, and the position stays.
void MatrixRotateAxisPre(vzMatrix& m, const vzVec3& axis, float angle) {
    vzMatrix::Multiply(AxisRotation(axis, angle), m, m);
}

// The turn acts after the matrix, so the position swings round the origin too: (1, 0, 0) after a
// quarter turn about Z lies at (0, 1, 0).
void MatrixRotateAxisPost(vzMatrix& m, const vzVec3& axis, float angle) {
    vzMatrix::Multiply(m, AxisRotation(axis, angle), m);
}

// Expects a rotation without scale. The diagonal decides which component is large enough to divide
// by: one is taken from a square root, the others from sums or differences of mirrored elements.
// For a true rotation s is then at least 1 in each branch, apart from rounding.
vzQuat QuaternionFromMatrix(const vzMatrix& matrix) {
    const auto& m = matrix.m;
    vzQuat q;
    const float t = m[1][1] + m[2][2] + m[0][0];
    if (t >= 0.0f) {
        // For a rotation t + 1 equals 4w², so s is 2w and 0.5 / s is 1 / (4w). The identity has t
        // = 3, giving s = 2, w = 1 and zeros for the rest.
        float s = std::sqrt(t + 1.0f);
        q.w = s / 2.0f;
        s = 0.5f / s;
        q.x = (m[1][2] - m[2][1]) * s;
        q.y = (m[2][0] - m[0][2]) * s;
        q.z = (m[0][1] - m[1][0]) * s;
    } else if (m[1][1] > m[0][0] && !(m[2][2] > m[1][1])) {
        // Here the root is 2y. A half turn about Y has the diagonal (-1, 1, -1), so t is -1, s is
        // 2 and y is 1.
        float s = std::sqrt(m[1][1] - (m[2][2] + m[0][0]) + 1.0f);
        q.y = s / 2.0f;
        s = 0.5f / s;
        q.z = (m[2][1] + m[1][2]) * s;
        q.x = (m[1][0] + m[0][1]) * s;
        q.w = (m[2][0] - m[0][2]) * s;
    } else if (!(m[1][1] > m[0][0]) && !(m[2][2] > m[0][0])) {
        // Here the root is 2x; a tie between the first two diagonal elements lands here unless the
        // third is larger.
        float s = std::sqrt(m[0][0] - (m[1][1] + m[2][2]) + 1.0f);
        q.x = s / 2.0f;
        s = 0.5f / s;
        q.y = (m[1][0] + m[0][1]) * s;
        q.z = (m[2][0] + m[0][2]) * s;
        q.w = (m[1][2] - m[2][1]) * s;
    } else {
        // What remains has the third diagonal element largest, so the root is 2z.
        float s = std::sqrt(m[2][2] - (m[1][1] + m[0][0]) + 1.0f);
        q.z = s / 2.0f;
        s = 0.5f / s;
        q.x = (m[2][0] + m[0][2]) * s;
        q.y = (m[2][1] + m[1][2]) * s;
        q.w = (m[0][1] - m[1][0]) * s;
    }
    return q;
}
