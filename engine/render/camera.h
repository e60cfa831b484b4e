// The engine camera: position, orientation, field of view, clip distances, viewport, the view and
// projection matrices, the six frustum planes for box culling, the frustum's eight corners and
// world-to-screen projection. The matrices are built with the D3DX layer (left-handed, row
// vectors); the view ends with a half turn about y, so a default camera looks down -z.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

// One frustum plane: a point p is inside when normal . p - distance > 0. absNormal holds the
// absolute values of the normal's components (for box tests).
struct vzFrustumPlane {
    vzVec3 normal;
    float distance = 0.0f;
    vzVec3 absNormal;
};

struct vzFrustum {
    enum { Near, Far, Left, Right, Top, Bottom, PlaneCount };

    // Builds the six normalised planes from view x projection; the eye is left as it is.
    void Build(const vzMatrix& view, const vzMatrix& projection);
    // False when the box lies wholly outside one of the planes (touching from outside counts as
    // outside). Conservative near the frustum's edges.
    bool IsBoxVisible(const vzBox& box) const;
    // Eye, normals and absolute normals to 0; the distances stay.
    void Clear();

    vzVec3 eye;  // the camera's position
    vzFrustumPlane planes[PlaneCount];
};

class vzCamera {
public:
    enum : uint32_t { FlagOrthographic = 1 };

    vzCamera();
    virtual ~vzCamera() = default;

    // Clamped to 1 .. 150 degrees (radians).
    virtual void SetFOV(float angle);
    // Recomputes view, projection, frustum planes and corners from the fields.
    virtual void Update();

    // Near 1, far 8192, field of view 75 degrees, position 0, orientation identity, scale 1,
    // perspective projection.
    void SetDefaults();
    void SetNearClip(float distance);
    // Also sets the five view distances.
    void SetFarClip(float distance);
    // Stores the rectangle and sets aspect = width / height (a rectangle without height keeps
    // the aspect).
    void SetViewport(const vzIntRect& rect);
    // Copied as given (not normalised); used at the next Update.
    void SetRotation(float x, float y, float z, float w);

    // The steps of Update.
    void UpdateProjection();
    void BuildViewMatrix();
    void ComputeCorners();

    // The point in pixels relative to the viewport's top-left corner.
    vzVec2 Project(const vzVec3& point) const;
    // The screen rectangle (min x, min y, max x, max y) of the box's projected corners.
    vzRect ScreenRectOfBox(const vzBox& box) const;

    const vzVec3& Position() const { return frustum.eye; }
    void SetPosition(const vzVec3& p) { frustum.eye = p; }

    vzFrustum frustum;
    vzQuat orientation;
    vzVec3 scale{1.0f, 1.0f, 1.0f};
    float fov = 1.308997f;
    float aspect = 800.0f / 600.0f;  // until the first SetViewport: the 800x600 screen
    float nearClip = 1.0f;
    float farClip = 8192.0f;
    float viewDistances[5] = {};
    vzIntRect viewport;
    vzMatrix projection;
    vzMatrix view;
    vzVec3 corners[8];
    uint32_t flags = 0;
    float orthoWidth = 0.0f;
    float orthoHeight = 0.0f;
};

// Spherical interpolation from q1 to q2 with t clamped to 0..1, the result normalised.
void QuaternionSlerpClamped(const vzQuat& q1, const vzQuat& q2, float t, vzQuat& out);
