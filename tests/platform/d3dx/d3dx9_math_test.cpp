#include "platform/d3dx/d3dx9_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "engine/core/math.h"

// The engine passes its own types where D3DX types are expected.
static_assert(sizeof(D3DXMATRIX) == sizeof(vzMatrix));
static_assert(sizeof(D3DXVECTOR3) == sizeof(vzVec3));
static_assert(sizeof(D3DXQUATERNION) == sizeof(vzQuat));
static_assert(offsetof(D3DXQUATERNION, w) == offsetof(vzQuat, w));
static_assert(offsetof(D3DXVECTOR3, z) == offsetof(vzVec3, z));

namespace {

constexpr float kPi = 3.14159265358979f;

void ExpectMatrix(const D3DXMATRIX& m, const float (&expected)[4][4], float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], expected[r][c], tolerance) << "row " << r << " column " << c;
}

void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(D3DXMath, BasicMatricesAndProducts) {
    D3DXMATRIX t, s, m;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 3, 4);
    // Scale first, then translate: row vectors read left to right.
    D3DXMatrixMultiply(&m, &s, &t);
    ExpectMatrix(m, {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}});
    D3DXVECTOR3 p{1, 1, 1}, out;
    ExpectVec(*D3DXVec3TransformCoord(&out, &p, &m), 3, 5, 7);
    ExpectVec(*D3DXVec3TransformNormal(&out, &p, &m), 2, 3, 4);

    // The output may alias an input.
    D3DXMatrixMultiply(&t, &t, &t);
    ExpectMatrix(t, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2, 4, 6, 1}});

    D3DXMATRIX tr;
    D3DXMatrixTranspose(&tr, &m);
    EXPECT_EQ(tr.m[0][3], 1.0f);
    EXPECT_EQ(tr.m[2][3], 3.0f);
}

TEST(D3DXMath, RotationsAreLeftHanded) {
    D3DXMATRIX m;
    D3DXVECTOR3 out;
    const D3DXVECTOR3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    D3DXMatrixRotationY(&m, kPi / 2);
    ExpectVec(*D3DXVec3TransformCoord(&out, &z, &m), 1, 0, 0);
    D3DXMatrixRotationX(&m, kPi / 2);
    ExpectVec(*D3DXVec3TransformCoord(&out, &y, &m), 0, 0, 1);
    D3DXMatrixRotationZ(&m, kPi / 2);
    ExpectVec(*D3DXVec3TransformCoord(&out, &x, &m), 0, 1, 0);

    // Axis rotation matches the named rotations, with the axis normalised.
    const D3DXVECTOR3 axis{0, 5, 0};
    D3DXMATRIX a, b;
    D3DXMatrixRotationAxis(&a, &axis, 0.7f);
    D3DXMatrixRotationY(&b, 0.7f);
    ExpectMatrix(a, b.m);

    // Quaternion <-> matrix: the quaternion of RotationY(0.7) is (0, sin 0.35, 0, cos 0.35).
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, &b);
    EXPECT_NEAR(q.x, 0, 1e-5f);
    EXPECT_NEAR(q.y, std::sin(0.35f), 1e-5f);
    EXPECT_NEAR(q.w, std::cos(0.35f), 1e-5f);
    D3DXMatrixRotationQuaternion(&a, &q);
    ExpectMatrix(a, b.m);
    // The other branches of the conversion (trace <= 0): half turns about each axis.
    for (const D3DXVECTOR3& v : {x, y, z}) {
        D3DXMatrixRotationAxis(&b, &v, kPi);
        D3DXQuaternionRotationMatrix(&q, &b);
        D3DXMatrixRotationQuaternion(&a, &q);
        ExpectMatrix(a, b.m);
    }
}

TEST(D3DXMath, InverseAndSingular) {
    D3DXMATRIX r, t, m, inv, product;
    D3DXMatrixRotationZ(&r, 0.3f);
    D3DXMatrixTranslation(&t, 4, -2, 7);
    D3DXMatrixMultiply(&m, &r, &t);
    m.m[0][3] = 0.25f;  // not affine: exercise every cofactor
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    D3DXMatrixMultiply(&product, &m, &inv);
    ExpectMatrix(product, D3DXMATRIX{}.m);

    D3DXMATRIX singular;
    D3DXMatrixScaling(&singular, 1, 0, 1);
    D3DXMATRIX untouched;
    untouched.m[0][0] = 42;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(untouched.m[0][0], 42.0f);
}

TEST(D3DXMath, Projections) {
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, kPi / 2, 2.0f, 1.0f, 101.0f);
    const float q = 101.0f / 100.0f;
    ExpectMatrix(p, {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, 1}, {0, 0, -q, 0}});
    // Depth 0 at the near plane, 1 at the far plane.
    D3DXVECTOR3 out;
    const D3DXVECTOR3 nearPoint{0, 0, 1}, farPoint{0, 0, 101};
    EXPECT_NEAR(D3DXVec3TransformCoord(&out, &nearPoint, &p)->z, 0.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3TransformCoord(&out, &farPoint, &p)->z, 1.0f, 1e-6f);

    D3DXMatrixOrthoLH(&p, 800, 600, 0, 100);
    ExpectMatrix(p, {{2.0f / 800, 0, 0, 0}, {0, 2.0f / 600, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}});

    const D3DXVECTOR3 eye{0, 0, -10}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    ExpectMatrix(view, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}});
    const D3DXVECTOR3 side{1, 0, 0};
    D3DXMatrixLookAtLH(&view, &eye, &side, &up);
    ExpectVec(*D3DXVec3TransformCoord(&out, &side, &view), 0, 0, std::sqrt(101.0f));

    // Project and unproject through a viewport at (10, 20), 200 x 100.
    D3DVIEWPORT9 vp{10, 20, 200, 100, 0, 1};
    D3DXMatrixPerspectiveFovLH(&p, kPi / 2, 2.0f, 1.0f, 101.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    const D3DXVECTOR3 point{2, 1, 0};  // 10 in front of the eye
    D3DXVec3Project(&out, &point, &vp, &p, &view, nullptr);
    // x' = 2 * 0.5 / 10 = 0.1, y' = 1 / 10 = 0.1.
    ExpectVec(out, 10 + 1.1f * 100, 20 + 0.9f * 50, q * (10 - 1) / 10);
    D3DXVECTOR3 back;
    ASSERT_NE(D3DXVec3Unproject(&back, &out, &vp, &p, &view, nullptr), nullptr);
    ExpectVec(back, 2, 1, 0, 1e-3f);
}

TEST(D3DXMath, Quaternions) {
    // D3DX order: q1 first, then q2. Y by 90 degrees then X by 90 degrees takes +z to +x, then
    // (x axis unchanged) stays +x.
    const float h = std::sqrt(0.5f);
    const D3DXQUATERNION qy{0, h, 0, h}, qx{h, 0, 0, h};
    D3DXQUATERNION q;
    D3DXQuaternionMultiply(&q, &qy, &qx);
    D3DXMATRIX m, my, mx, expected;
    D3DXMatrixRotationQuaternion(&m, &q);
    D3DXMatrixRotationY(&my, kPi / 2);
    D3DXMatrixRotationX(&mx, kPi / 2);
    D3DXMatrixMultiply(&expected, &my, &mx);
    ExpectMatrix(m, expected.m);

    // Slerp: half way between identity and 90 degrees about y is 45 degrees.
    const D3DXQUATERNION id{0, 0, 0, 1};
    D3DXQuaternionSlerp(&q, &id, &qy, 0.5f);
    EXPECT_NEAR(q.y, std::sin(kPi / 8), 1e-5f);
    EXPECT_NEAR(q.w, std::cos(kPi / 8), 1e-5f);
    // The shorter arc: -qy is the same rotation.
    const D3DXQUATERNION negated{0, -h, 0, -h};
    D3DXQuaternionSlerp(&q, &id, &negated, 0.5f);
    EXPECT_NEAR(std::fabs(q.y), std::sin(kPi / 8), 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), std::cos(kPi / 8), 1e-5f);
    // Nearly equal quaternions interpolate linearly without dividing by ~0.
    D3DXQuaternionSlerp(&q, &id, &id, 0.3f);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
}

TEST(D3DXMath, PlanesAndReflection) {
    const D3DXVECTOR3 a{0, 2, 0}, b{0, 2, 1}, c{1, 2, 0};
    D3DXPLANE plane;
    D3DXPlaneFromPoints(&plane, &a, &b, &c);  // y = 2, normal (0, 1, 0) by the winding
    EXPECT_NEAR(plane.a, 0, 1e-6f);
    EXPECT_NEAR(plane.b, 1, 1e-6f);
    EXPECT_NEAR(plane.d, -2, 1e-6f);

    const D3DXPLANE raw{0, 4, 0, -8};
    D3DXPlaneNormalize(&plane, &raw);
    EXPECT_NEAR(plane.b, 1, 1e-6f);
    EXPECT_NEAR(plane.d, -2, 1e-6f);
    const D3DXPLANE zero{};
    D3DXPlaneNormalize(&plane, &zero);  // no division by zero
    EXPECT_EQ(plane.a, 0.0f);

    // Mirror in y = -65 (the water plane): (1, 0, 3) goes to (1, -130, 3).
    const D3DXPLANE water{0, 1, 0, 65};
    D3DXMATRIX mirror;
    D3DXMatrixReflect(&mirror, &water);
    D3DXVECTOR3 out;
    const D3DXVECTOR3 p{1, 0, 3};
    ExpectVec(*D3DXVec3TransformCoord(&out, &p, &mirror), 1, -130, 3);

    // Moving the plane y = 2 up by 3 with the inverse transpose of the translation.
    D3DXMATRIX t, inv, invT;
    D3DXMatrixTranslation(&t, 0, 3, 0);
    D3DXMatrixInverse(&inv, nullptr, &t);
    D3DXMatrixTranspose(&invT, &inv);
    const D3DXPLANE y2{0, 1, 0, -2};
    D3DXPlaneTransform(&plane, &y2, &invT);
    EXPECT_NEAR(plane.b, 1, 1e-6f);
    EXPECT_NEAR(plane.d, -5, 1e-6f);
}

}  // namespace
