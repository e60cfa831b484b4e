#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/engine/render/render_expect.h"

namespace {

using rendertest::ExpectNear;

// The default camera at the origin looking down -z, 90 degrees high, on an 800x600 viewport.
vzCamera ScreenCamera() {
    vzCamera c;
    c.SetViewport({0, 0, 800, 600});
    c.SetFOV(std::numbers::pi_v<float> / 2);
    c.Update();
    return c;
}

}  // namespace

TEST(Camera, DefaultsClampsViewDistancesAndAspect) {
    vzCamera c;
    EXPECT_FLOAT_EQ(c.fov, 1.308997f);
    EXPECT_FLOAT_EQ(c.nearClip, 1.0f);
    EXPECT_FLOAT_EQ(c.farClip, 8192.0f);
    EXPECT_EQ(c.Position(), vzVec3{});
    EXPECT_EQ(c.orientation, vzQuat{});
    EXPECT_EQ(c.flags, 0u);

    const struct {
        float in, out;
    } fovs[] = {{0.0f, 0.017453294f}, {-1.0f, 0.017453294f}, {3.0f, 2.617994f}, {1.0f, 1.0f}};
    for (const auto& f : fovs) {
        c.SetFOV(f.in);
        EXPECT_FLOAT_EQ(c.fov, f.out) << f.in;
    }

    const float distances[] = {3072.0f, 2730.6667f, 2048.0f, 1365.3334f, 1024.0f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(c.viewDistances[i], distances[i]) << i;
    c.SetFarClip(100.0f);
    EXPECT_FLOAT_EQ(c.viewDistances[0], 37.5f);

    c.SetViewport({0, 0, 800, 600});
    EXPECT_FLOAT_EQ(c.aspect, 1.3333334f);
    c.SetViewport({10, 10, 10, 10});  // no height: the aspect stays
    EXPECT_FLOAT_EQ(c.aspect, 1.3333334f);
}

TEST(Camera, ViewIsTheHalfTurnAfterPositionAndOrientation) {
    vzCamera c;
    c.SetViewport({0, 0, 800, 600});
    c.Update();
    ExpectNear({0, 0, -10}, vzVec3{0, 0, 10}.Transform(c.view), 1e-4f);

    // Moved to (5, 0, 0) and turned a quarter about y: world points shift, turn, then half-turn.
    c.SetPosition({5, 0, 0});
    vzQuat q;
    q.RotateY(std::numbers::pi_v<float> / 2);
    c.SetRotation(q.x, q.y, q.z, q.w);
    c.scale = {2, 2, 2};
    c.Update();
    vzMatrix expected;
    expected.Scale({2, 2, 2});
    expected.Translate({-5, 0, 0});
    vzMatrix r;
    r.FromQuat(q);
    expected.MultiplyBy(r);
    MatrixRotateAxisPost(expected, {0, 1, 0}, std::numbers::pi_v<float>);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(expected.m[i][j], c.view.m[i][j], 1e-5f);
}

TEST(Camera, ProjectionMatrices) {
    vzCamera c = ScreenCamera();
    const float ys = 1.0f;  // cot(45 degrees)
    const float q = 8192.0f / 8191.0f;
    EXPECT_NEAR(c.projection.m[0][0], ys / (4.0f / 3.0f), 1e-6f);
    EXPECT_NEAR(c.projection.m[1][1], ys, 1e-6f);
    EXPECT_NEAR(c.projection.m[2][2], q, 1e-6f);
    EXPECT_FLOAT_EQ(c.projection.m[2][3], 1.0f);
    EXPECT_NEAR(c.projection.m[3][2], -q, 1e-6f);

    c.flags |= vzCamera::FlagOrthographic;
    c.orthoWidth = 100.0f;
    c.orthoHeight = 50.0f;
    c.Update();
    EXPECT_FLOAT_EQ(c.projection.m[0][0], 0.02f);
    EXPECT_FLOAT_EQ(c.projection.m[1][1], 0.04f);
    EXPECT_FLOAT_EQ(c.projection.m[2][2], 1.0f / 8192.0f);  // near plane 0, whatever the near clip
    EXPECT_FLOAT_EQ(c.projection.m[3][2], 0.0f);
}

TEST(Camera, FrustumCullingKeepsAndDropsBoxes) {
    vzCamera c = ScreenCamera();
    struct Case {
        const char* what;
        vzBox box;
        bool visible;
    } cases[] = {
        {"around the eye, half extents 2", {{0, 0, 0}, {2, 2, 2}}, true},
        {"in front", {{0, 0, -100}, {1, 1, 1}}, true},
        {"far behind", {{0, 0, 1000}, {1, 1, 1}}, false},
        {"beyond the far plane", {{0, 0, -9000}, {1, 1, 1}}, false},
        {"reaching over the far plane", {{0, 0, -8200}, {10, 10, 10}}, true},
        {"left of the view", {{200, 0, -100}, {1, 1, 1}}, false},
        {"above the view", {{0, 150, -100}, {1, 1, 1}}, false},
        {"straddling the left plane", {{135, 0, -100}, {5, 5, 5}}, true},
    };
    for (const Case& k : cases) EXPECT_EQ(c.frustum.IsBoxVisible(k.box), k.visible) << k.what;

    // With exact planes (identity view): a box that only touches the near plane from behind is out.
    vzFrustum f;
    f.Build(IdentityMatrix, c.projection);
    EXPECT_FLOAT_EQ(f.planes[vzFrustum::Near].distance, 1.0f);
    EXPECT_FALSE(f.IsBoxVisible({{0, 0, 0}, {1, 1, 1}}));
    EXPECT_TRUE(f.IsBoxVisible({{0, 0, 0}, {1.001f, 1.001f, 1.001f}}));
    EXPECT_TRUE(f.IsBoxVisible({{0, 0, 0}, {2, 2, 2}}));
    for (const vzFrustumPlane& p : f.planes) {
        EXPECT_NEAR(p.normal.Length(), 1.0f, 1e-5f);
        EXPECT_EQ(p.absNormal.x, std::fabs(p.normal.x));
    }

    f.Clear();
    EXPECT_EQ(f.planes[3].normal, vzVec3{});
    EXPECT_FLOAT_EQ(f.planes[vzFrustum::Near].distance, 1.0f);  // distances stay
}

TEST(Camera, ProjectHitsKnownPixels) {
    vzCamera c = ScreenCamera();
    // The camera's right is world -x (the half turn), its up world +y.
    const struct {
        vzVec3 point;
        float x, y;
    } cases[] = {
        {{0, 0, -10}, 400, 300},  // the look-at point is the viewport centre
        {{-40.0f / 3.0f, 0, -10}, 800, 300},  // the right edge at 45 degrees x aspect
        {{0, 10, -10}, 400, 0},  // the top edge at 45 degrees
        {{5, -5, -20}, 325, 375},
    };
    for (const auto& k : cases) {
        const vzVec2 s = c.Project(k.point);
        EXPECT_NEAR(s.x, k.x, 1e-2f) << k.point.x << "," << k.point.y;
        EXPECT_NEAR(s.y, k.y, 1e-2f) << k.point.x << "," << k.point.y;
    }
    // Offset viewports report pixels from their own corner.
    c.SetViewport({100, 50, 900, 650});
    c.Update();
    const vzVec2 centre = c.Project({0, 0, -10});
    EXPECT_NEAR(centre.x, 400, 1e-2f);
    EXPECT_NEAR(centre.y, 300, 1e-2f);

    const vzRect r = c.ScreenRectOfBox({{0, 0, -10}, {1, 1, 0}});
    EXPECT_NEAR(r.left, 370, 1e-2f);
    EXPECT_NEAR(r.right, 430, 1e-2f);
    EXPECT_NEAR(r.top, 270, 1e-2f);
    EXPECT_NEAR(r.bottom, 330, 1e-2f);
}

TEST(Camera, CornersUseTheHalfAngleAsScale) {
    vzCamera c = ScreenCamera();
    const float half = std::numbers::pi_v<float> / 4;
    const float w = 4.0f / 3.0f * half;
    // Near corners: c0 = N - W - H, c1 = N - W + H, c2 = N + W + H, c3 = N + W - H, with the
    // camera's right = world -x, up = +y, forward = -z.
    const vzVec3 expected[4] = {{w, -half, -1}, {w, half, -1}, {-w, half, -1}, {-w, -half, -1}};
    for (int i = 0; i < 4; ++i) {
        ExpectNear(expected[i], c.corners[i], 1e-4f);
        ExpectNear(expected[i] * 8192.0f, c.corners[i + 4], 1e-1f);
    }
    c.SetPosition({1, 2, 3});
    c.Update();
    ExpectNear(expected[2] + vzVec3{1, 2, 3}, c.corners[2], 1e-4f);
    EXPECT_EQ(c.frustum.eye, (vzVec3{1, 2, 3}));
}

TEST(Camera, QuaternionSlerpClampedClampsAndNormalises) {
    const vzQuat q1{0, 0, 0, 2}, q2{0, 3, 0, 0};
    const struct {
        float t;
        vzQuat out;
    } cases[] = {
        {-1.0f, {0, 0, 0, 1}},
        {0.0f, {0, 0, 0, 1}},
        {1.0f, {0, 1, 0, 0}},
        {2.0f, {0, 1, 0, 0}},
        {0.5f, {0, 0.83205029f, 0, 0.55470020f}},  // (0, 3, 0, 2) / sqrt(13)
    };
    for (const auto& k : cases) {
        vzQuat out;
        QuaternionSlerpClamped(q1, q2, k.t, out);
        EXPECT_NEAR(out.x, k.out.x, 1e-5f) << k.t;
        EXPECT_NEAR(out.y, k.out.y, 1e-5f) << k.t;
        EXPECT_NEAR(out.z, k.out.z, 1e-5f) << k.t;
        EXPECT_NEAR(out.w, k.out.w, 1e-5f) << k.t;
    }
}
