// The running game's effects through the real driver: the game module makes the spark and
// car-shadow renderers and the view ray, its first loading step the lens flare, and after the
// demo city has loaded a car shadow, a skid mark, a speed trail and sparks draw in the game's
// passes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "game/effects/car_shadow.h"
#include "game/effects/game_effects.h"
#include "game/effects/lens_flare.h"
#include "game/effects/skid_marks.h"
#include "game/effects/sparks.h"
#include "game/effects/speed_trail.h"
#include "game/effects/view_ray.h"
#include "game/world/game_mlp.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"

namespace {

constexpr int kSize = 64;

class GameModuleEffectsTest : public testsupport::HeadlessWindowTest<kSize, kSize> {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::AddFolderOnce(TextureResources(), u"Textures");
        testsupport::AddFolderOnce(ModelResources(), u"Models");
        RegisterTextureLoaders();
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kSize, kSize, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        Engine().video = &video;
        SetMeshVideo(&video);
        InstallGameEffects();
        game = std::make_unique<vzGameMLP>(false);
        vzTextureDesc desc;
        desc.format = kPixelA8R8G8B8;
        desc.width = desc.height = desc.allocWidth = desc.allocHeight = kSize;
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        target.reset(video.CreateTexture(desc));
        ASSERT_NE(target, nullptr);
        camera.SetViewport({0, 0, kSize, kSize});
        camera.SetFarClip(30000.0f);
        camera.SetPosition({0, 0, 40});
        camera.Update();
    }
    void TearDown() override {
        target.reset();
        game.reset();
        EffectsService() = vzEffectsService{};
        SetMeshVideo(nullptr);
        Engine().video = nullptr;
        FileSources::Instance().Clear();
    }
    void LoadCity() {
        game->world.name = u"Maps\\World.VZW";
        game->loadingIndex = 0;
        game->loadingDone = 0;
        while (!game->IsLoadingDone()) game->RunLoadingStep();
        ASSERT_FALSE(game->world.loadFailed);
    }
    void Draw() {
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0.5f, 0.5f, 0.5f, 1}, 1.0f, 0);
        game->world.VisibilityPrePass(&camera, game->world.mainSet);
        game->world.RenderPasses(&camera, 0, 32, game->world.mainSet);
        video.PopRenderTarget();
        video.EndScene();
        ASSERT_TRUE(video.ReadRenderTarget(target.get(), pixels));
    }
    int Green(const vzVec3& p) const {
        const vzIntPoint at = camera.Project(p).ToPoint();
        return static_cast<int>((static_cast<uint32_t>(pixels[static_cast<size_t>(at.y * kSize + at.x)]) >> 8) & 0xFF);
    }

    D3D9Video video;
    std::unique_ptr<vzGameMLP> game;
    std::unique_ptr<vzTexture> target;
    vzCamera camera;
    std::vector<int32_t> pixels;
};

TEST_F(GameModuleEffectsTest, GameMakesTheRenderersTheViewRayAndAtItsFirstStepTheLensFlare) {
    ASSERT_NE(SparkRenderer(), nullptr);
    ASSERT_NE(CarShadowRenderer(), nullptr);
    ASSERT_NE(ViewRay(), nullptr);
    EXPECT_EQ(SparkRenderer()->scene, game->container.get());
    EXPECT_EQ(CarShadowRenderer()->scene, game->container.get());
    EXPECT_EQ(ViewRay()->scene, nullptr) << "the ray stays outside the container";
    EXPECT_EQ(LensFlare(), nullptr);
    LoadCity();
    ASSERT_NE(LensFlare(), nullptr);
    EXPECT_EQ(LensFlare()->scene, game->container.get());
    vzLensFlare* flare = LensFlare();
    LoadCity();  // a second level load keeps the one flare
    EXPECT_EQ(LensFlare(), flare);

    game.reset();
    EXPECT_EQ(SparkRenderer(), nullptr);
    EXPECT_EQ(CarShadowRenderer(), nullptr);
    EXPECT_EQ(ViewRay(), nullptr);
    EXPECT_EQ(LensFlare(), nullptr);
}

TEST_F(GameModuleEffectsTest, ShadowSkidMarkTrailAndSparksDrawInTheDemoCity) {
    LoadCity();
    // Looking down -z from z = 40: world +x shows on the left of the image.
    const vzVec3 shadowAt{15, 10, 0}, skidAt{-15, 10, 0}, trailAt{15, -12, 0}, sparksAt{-15, -12, 0};
    const vzVec3 corners[4] = {shadowAt + vzVec3{-5, 5, 0}, shadowAt + vzVec3{-5, -5, 0}, shadowAt + vzVec3{5, 5, 0},
                               shadowAt + vzVec3{5, -5, 0}};
    CarShadowRenderer()->AddQuad(corners);
    vzSkidMarks* skid = AcquireSkidMarks();
    for (float y = 0; y <= 20; y += 4) skid->AddSegment({-15, y, 0}, {0, 1, 0}, {0, 0, 1}, 0.0f);
    vzSpeedTrail* trail = AcquireSpeedTrail();
    trail->AddRing({8, -12, 0}, {1, 0, 0}, 2.0f, 1.0f);
    trail->AddRing({22, -12, 0}, {1, 0, 0}, 2.0f, 1.0f);
    const float plane[4] = {0, -1, 0, 1000};
    AddSparks({-22, -12, 0}, 1.0f, 1.0f, {600, 0, 0}, plane);
    SparkRenderer()->streaks[0].points.push_back({{-8, -12, 0}, {1, 0, 0}, 0.25f});
    SparkRenderer()->streaks[0].bounds = vzBox{{-15, -12, 0}, {7, 1, 1}};
    float dt = 0.05f;
    trail->Update(&dt);

    Draw();
    EXPECT_NEAR(Green({0, 25, 0}), 128, 2) << "untouched ground";
    EXPECT_LT(Green(shadowAt), 100) << "car shadow";
    EXPECT_LT(Green(skidAt), 100) << "skid mark";
    EXPECT_GT(Green(trailAt), 140) << "speed trail";
    EXPECT_GT(Green(sparksAt), 140) << "sparks";
    ReleaseSkidMarks(skid);
    ReleaseSpeedTrail(trail);
}

}  // namespace
