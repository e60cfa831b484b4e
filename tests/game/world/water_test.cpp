// The reflection cube's face cameras, the lookup textures' texels, the mirrored water camera and
// the lookup textures made on the real driver.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/shader_vars.h"
#include "engine/render/texture.h"
#include "game/world/water.h"
#include "tests/support/headless_window.h"

namespace {

vzVec3 ViewPoint(const vzCamera& camera, const vzVec3& p) { return p.Transform(camera.view); }

void ExpectNear(const vzVec3& a, const vzVec3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(RenderUtils, LookupTexelsFollowTheirFormulas) {
    // Texel (0, 0) of face +X at 256: the normalised (128, 127.5, 127.5).
    vzVec3 expected{128.0f, 127.5f, 127.5f};
    expected.Normalize();
    ExpectNear(vzRenderUtils::CubeTexelVector(0, 0, 0, 256), expected, 1e-6f);
    // The centre of face -Z points along -z.
    ExpectNear(vzRenderUtils::CubeTexelVector(5, 128, 128, 257), vzVec3{0.0f, 0.0f, -1.0f}, 1e-6f);
    const std::pair<int32_t, int32_t> ramp[] = {{0, 0}, {1, 5}, {1024, 180}, {2047, 254}};
    for (const auto& [texel, value] : ramp) EXPECT_EQ(vzRenderUtils::SqrtRampTexel(texel), value) << texel;
}

TEST(Reflection, EachFaceCameraSeesItsCubeFace) {
    // The cube faces' axes and their up directions as the device samples them.
    const vzVec3 looks[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const vzVec3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    for (int32_t face = 0; face < 6; ++face) {
        vzCamera camera;
        const vzQuat q = vzReflection::FaceOrientation(face);
        camera.SetRotation(q.x, q.y, q.z, q.w);
        camera.Update();
        // Left-handed view space: the look direction is +z, up is +y.
        ExpectNear(ViewPoint(camera, looks[face] * 10.0f), vzVec3{0.0f, 0.0f, 10.0f}, 1e-4f);
        ExpectNear(ViewPoint(camera, ups[face] * 10.0f), vzVec3{0.0f, 10.0f, 0.0f}, 1e-4f);
    }
}

TEST(WaterEffect, TheMirroredCameraSeesThePointBelowTheWater) {
    vzCamera camera;
    camera.SetPosition(vzVec3{30.0f, 120.0f, -200.0f});
    camera.SetRotation(0.2f, 0.1f, 0.0f, 0.97f);
    camera.Update();
    vzCamera mirrored;
    vzWaterEffect::MirrorCamera(camera, mirrored);
    // y = 0 lies 65 above the water plane y = -65; its mirror image lies at y = -130.
    const vzVec3 point{10.0f, 0.0f, 20.0f};
    ExpectNear(ViewPoint(mirrored, point), ViewPoint(camera, vzVec3{10.0f, -130.0f, 20.0f}), 1e-3f);
    EXPECT_EQ(mirrored.projection, camera.projection);
}

class LookupTextures : public testsupport::HeadlessWindowTest<64, 64> {};

TEST_F(LookupTextures, AreMadeAndDeclaredOnTheDriver) {
    D3D9Video video;
    std::vector<vzTexture*> none;
    video.InitWithHandle(window_, false, 64, 64, none);
    ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
    vzVideo* previous = Engine().video;
    Engine().video = &video;
    {
        vzShaderVars vars;
        vzRenderUtils utils(&vars);
        ASSERT_NE(utils.normalizeMap, nullptr);
        ASSERT_NE(utils.sqrtTexture, nullptr);
        EXPECT_NE(utils.normalizeMap->GetFace(0), nullptr);
        EXPECT_EQ(utils.normalizeMap->GetFace(6), nullptr);
        const vzShaderVariable* cube =
            vars.FindOwn(ShaderVarId(utils.signedCube ? u"NormalizeMap" : u"NormalizeMapSigned"));
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube->Data(), utils.normalizeMap);
        const vzShaderVariable* ramp = vars.FindOwn(ShaderVarId(u"SqrtTex"));
        ASSERT_NE(ramp, nullptr);
        EXPECT_EQ(ramp->Data(), utils.sqrtTexture);

        vzReflection reflection(&vars);
        ASSERT_NE(reflection.cube, nullptr);
        EXPECT_EQ(reflection.cube->GetImageWidth(), 128.0f);
        vzWaterEffect water(&vars);
        ASSERT_NE(water.target, nullptr);
        EXPECT_NE(vars.FindOwn(water.planeVar), nullptr);
    }
    Engine().video = previous;
}

}  // namespace
