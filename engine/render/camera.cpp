// The camera's matrices, frustum planes and culling tests.
#include "engine/render/camera.h"

#include <cmath>
#include <cstring>

#include "platform/d3dx/d3dx9_math.h"

namespace {

constexpr float kMinFov = 0.017453294f;  // 1 degree
constexpr float kMaxFov = 2.617994f;  // 150 degrees
constexpr float kPi = 3.14159265358979f;

// Convert copies raw bytes between these pairs, so their sizes must agree; their members must also
// lie in the same order, which this check cannot see.
static_assert(sizeof(D3DXMATRIX) == sizeof(vzMatrix) && sizeof(D3DXQUATERNION) == sizeof(vzQuat) &&
              sizeof(D3DXVECTOR3) == sizeof(vzVec3));

// Copying the bytes avoids reading an object through a pointer to an unrelated type, which C++
// does not allow.
template <class To, class From>
To Convert(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(static_cast<void*>(&to), &from, sizeof(To));
    return to;
}

// Column c (0-based) of m as (a, b, c, d).
void Column(const vzMatrix& m, int c, float out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = m.m[r][c];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// vzFrustum

void vzFrustum::Build(const vzMatrix& viewMatrix, const vzMatrix& projectionMatrix) {
    // Points are row vectors here, so each clip coordinate is the dot product of a point with one
    // column. Direct3D keeps -w <= x <= w, -w <= y <= w and 0 <= z <= w, and each limit gives a
    // plane: x >= -w becomes column 4 plus column 1 for the left side, and z >= 0 becomes column 3
    // alone for the near side.
    vzMatrix m;
    vzMatrix::Multiply(viewMatrix, projectionMatrix, m);
    float c1[4], c2[4], c3[4], c4[4];
    Column(m, 0, c1);
    Column(m, 1, c2);
    Column(m, 2, c3);
    Column(m, 3, c4);
    float p[PlaneCount][4];
    for (int i = 0; i < 4; ++i) {
        p[Near][i] = c3[i];
        p[Far][i] = c4[i] - c3[i];
        p[Left][i] = c4[i] + c1[i];
        p[Right][i] = c4[i] - c1[i];
        p[Top][i] = c4[i] - c2[i];
        p[Bottom][i] = c4[i] + c2[i];
    }
    for (int i = 0; i < PlaneCount; ++i) {
        vzFrustumPlane& plane = planes[i];
        plane.normal = {p[i][0], p[i][1], p[i][2]};
        // With the sign turned, a point is inside when Dot(normal, point) is greater than
        // distance.
        plane.distance = -p[i][3];
        const float length = plane.normal.Length();
        // Dividing both parts by the length keeps the plane in place: normal (0, 0, 2) with
        // distance 10 becomes (0, 0, 1) with 5. A normal of no length is left as it is.
        if (length > 0.0f) {
            plane.normal.Divide(length, plane.normal);
            plane.distance /= length;
        }
        plane.absNormal = {std::fabs(plane.normal.x), std::fabs(plane.normal.y), std::fabs(plane.normal.z)};
    }
}

bool vzFrustum::IsBoxVisible(const vzBox& box) const {
    for (const vzFrustumPlane& plane : planes) {
        // The dot product with absNormal is how far the box reaches along the normal. A centre 3
        // behind the plane with a reach of 2 is out, one only 1 behind is kept, and a box that
        // just touches from outside is out.
        if (vzVec3::Dot(plane.normal, box.centre) - plane.distance <= -vzVec3::Dot(plane.absNormal, box.halfExtents))
            return false;
    }
    // No single plane excludes the box. One lying outside near an edge of the frustum can still
    // get here, so true means possibly visible.
    return true;
}

void vzFrustum::Clear() {
    eye = {};
    for (vzFrustumPlane& plane : planes) {
        plane.normal = {};
        plane.absNormal = {};
    }
}

// ---------------------------------------------------------------------------------------------
// vzCamera

vzCamera::vzCamera() {
    frustum.Clear();
    SetDefaults();
}

void vzCamera::SetDefaults() {
    nearClip = 1.0f;
    SetFarClip(8192.0f);
    SetFOV(75.0f * kPi / 180.0f);
    frustum.eye = {};
    orientation = {};
    scale = {1.0f, 1.0f, 1.0f};
    flags &= ~static_cast<uint32_t>(FlagOrthographic);
}

void vzCamera::SetFOV(float angle) {
    if (angle < kMinFov)
        fov = kMinFov;
    else if (angle > kMaxFov)
        fov = kMaxFov;
    else
        fov = angle;
}

void vzCamera::SetNearClip(float distance) { nearClip = distance; }

void vzCamera::SetFarClip(float distance) {
    farClip = distance;
    // These distances follow the far clip only through this method: 8192 gives 3072, about 2731,
    // 2048, about 1365 and 1024.
    viewDistances[0] = distance * 0.375f;
    viewDistances[1] = distance * 0.33333334f;
    viewDistances[2] = distance * 0.25f;
    viewDistances[3] = distance * 0.16666667f;
    viewDistances[4] = distance * 0.125f;
}

void vzCamera::SetViewport(const vzIntRect& rect) {
    viewport = rect;
    const int32_t height = rect.bottom - rect.top;
    // A viewport without height keeps the previous aspect instead of dividing by zero.
    if (height != 0) aspect = static_cast<float>(rect.right - rect.left) / static_cast<float>(height);
}

void vzCamera::SetRotation(float x, float y, float z, float w) { orientation = {x, y, z, w}; }

// The setters only store values; matrices, planes and corners follow at the next call. The order
// matters, because the frustum needs both new matrices and the corners read the new view.
void vzCamera::Update() {
    BuildViewMatrix();
    UpdateProjection();
    frustum.Build(view, projection);
    ComputeCorners();
}

void vzCamera::UpdateProjection() {
    D3DXMATRIX p;
    // The orthographic volume starts at depth 0, so nearClip has no effect on it.
    if (flags & FlagOrthographic)
        D3DXMatrixOrthoLH(&p, orthoWidth, orthoHeight, 0.0f, farClip);
    else
        D3DXMatrixPerspectiveFovLH(&p, fov, aspect, nearClip, farClip);
    projection = Convert<vzMatrix>(p);
}

void vzCamera::BuildViewMatrix() {
    vzMatrix v;
    v.Scale(scale);
    v.Translate(-frustum.eye);
    vzMatrix rotation;
    rotation.FromQuat(orientation);
    v.MultiplyBy(rotation);
    // The half turn about y reverses x and z, bringing what the orientation left on the negative z
    // side in front of the left-handed projection, which looks along positive z.
    MatrixRotateAxisPost(v, {0.0f, 1.0f, 0.0f}, kPi);
    view = v;
}

void vzCamera::ComputeCorners() {
    // The columns of the view matrix hold the camera's axes in world space.
    const auto& v = view.m;
    const vzVec3 right{v[0][0], v[1][0], v[2][0]};
    const vzVec3 up{v[0][1], v[1][1], v[2][1]};
    const vzVec3 forward{v[0][2], v[1][2], v[2][2]};
    const float half = fov / 2.0f;
    const vzVec3 n = forward * nearClip;
    const vzVec3 w = right * (nearClip * aspect * half);
    const vzVec3 h = up * (nearClip * half);
    corners[0] = n - w - h;
    corners[1] = n - w + h;
    corners[2] = n + w + h;
    corners[3] = n + w - h;
    // The far corners lie on the same rays from the eye, so scaling the near ones reaches them.
    // This must happen while the corners are still relative to the eye, and nearClip must not be
    // 0.
    const float ratio = farClip / nearClip;
    for (int i = 0; i < 4; ++i) corners[i + 4] = corners[i] * ratio;
    for (vzVec3& c : corners) c += frustum.eye;
}

vzVec2 vzCamera::Project(const vzVec3& point) const {
    D3DVIEWPORT9 vp;
    // A zero origin makes the result relative to the viewport's own upper left corner, wherever
    // the viewport lies.
    vp.X = 0;
    vp.Y = 0;
    vp.Width = static_cast<DWORD>(viewport.right - viewport.left);
    vp.Height = static_cast<DWORD>(viewport.bottom - viewport.top);
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    const D3DXVECTOR3 in = Convert<D3DXVECTOR3>(point);
    const D3DXMATRIX p = Convert<D3DXMATRIX>(projection);
    const D3DXMATRIX v = Convert<D3DXMATRIX>(view);
    const D3DXMATRIX world;
    D3DXVECTOR3 out;
    D3DXVec3Project(&out, &in, &vp, &p, &v, &world);
    return {out.x, out.y};
}

vzRect vzCamera::ScreenRectOfBox(const vzBox& box) const {
    // The rectangle starts inside out, so the first projected corner replaces all four sides.
    vzRect r{1e8f, 1e8f, -1e8f, -1e8f};
    const vzVec3& c = box.centre;
    const vzVec3& e = box.halfExtents;
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks the side on one axis: i = 5 has bits 1 and 4 set and gives +x, -y,
        // +z.
        const vzVec3 corner{c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z)};
        const vzVec2 s = Project(corner);
        r.left = MinFloat(r.left, s.x);
        r.top = MinFloat(r.top, s.y);
        r.right = MaxFloat(r.right, s.x);
        r.bottom = MaxFloat(r.bottom, s.y);
    }
    return r;
}

void QuaternionSlerpClamped(const vzQuat& q1, const vzQuat& q2, float t, vzQuat& out) {
    // Both inputs are copied before out is written, so out may be the same object as either of
    // them.
    const D3DXQUATERNION a = Convert<D3DXQUATERNION>(q1);
    const D3DXQUATERNION b = Convert<D3DXQUATERNION>(q2);
    D3DXQUATERNION r;
    D3DXQuaternionSlerp(&r, &a, &b, Clamp(t, 0.0f, 1.0f));
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    // Normalising takes out the rounding drift of the interpolation; a result of no length is
    // passed on unchanged rather than divided by zero.
    if (length > 0.0f) {
        const float inv = 1.0f / length;
        r = {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
    }
    out = Convert<vzQuat>(r);
}
