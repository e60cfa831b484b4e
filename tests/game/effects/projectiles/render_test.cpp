// Projectiles and explosions drawn by the running game through the real driver (headless GL) and
// read back: the models of rockets, missiles, grenades and mines and the shock-wave rings in the
// models' pass, the fireball flipbook (additive) in the particles' pass, and a tracer's streak.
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
#include "game/effects/bullet.h"
#include "game/effects/explosion.h"
#include "game/effects/explosion_maker.h"
#include "game/effects/game_effects.h"
#include "game/effects/mine.h"
#include "game/effects/rocket.h"
#include "game/world/game_mlp.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"

namespace {

constexpr int kSize = 64;
constexpr vzColour kBackground{0.0f, 0.0f, 200.0f / 255.0f, 1.0f};
constexpr uint32_t kBackgroundPixel = 0xFF0000C8u;

class ProjectileRender : public testsupport::HeadlessWindowTest<kSize, kSize> {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::AddFolderOnce(TextureResources(), u"Textures");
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
    }
    void TearDown() override {
        target.reset();
        game.reset();
        EffectsService() = vzEffectsService{};
        SetMeshVideo(nullptr);
        Engine().video = nullptr;
        FileSources::Instance().Clear();
    }
    // Draws passes [first, first + count) and counts the pixels that are not the background,
    // in the left half, the right half and the middle column band.
    struct Count {
        int left = 0, right = 0, middle = 0;
    };
    Count Draw(int first, int count) {
        camera.Update();
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, kBackground, 1.0f, 0);
        game->world.RenderPasses(&camera, first, count, game->world.mainSet);
        video.PopRenderTarget();
        video.EndScene();
        std::vector<int32_t> pixels;
        EXPECT_TRUE(video.ReadRenderTarget(target.get(), pixels));
        Count c;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (static_cast<uint32_t>(pixels[static_cast<size_t>(y * kSize + x)]) == kBackgroundPixel) continue;
                (x < kSize / 2 ? c.left : c.right) += 1;
                if (x >= 28 && x < 36) ++c.middle;
            }
        return c;
    }

    D3D9Video video;
    std::unique_ptr<vzGameMLP> game;
    std::unique_ptr<vzTexture> target;
    vzCamera camera;
};

TEST_F(ProjectileRender, ModelsInTheirPassAndTheFireballInThePassOfParticles) {
    // The camera looks along -z with its right toward world -x: +x shows on the left.
    const Count empty = Draw(0, 32);
    EXPECT_EQ(empty.left + empty.right, 0);

    FireRocket(nullptr, {25, 0, -80}, {0, 0, -1}, 0.0f, 0);
    FireMissile(nullptr, {25, 10, -80}, {0, 0, -1}, 0.0f, 0);
    ThrowGrenade(nullptr, {25, -10, -80}, {}, 10.0f, 0.0f);
    DropMine(nullptr, {20, -20, -80}, {}, 10.0f, 0.0f);
    const Count models = Draw(1, 1);
    EXPECT_GT(models.left, 10);
    EXPECT_EQ(models.right, 0);
    const Count notYet = Draw(2, 30);
    EXPECT_EQ(notYet.left + notYet.right, 0) << "the models draw in their effect's pass only";

    // A blast on the right: the fireball in pass 4, the rings with the models.
    ASSERT_FALSE(ExplosionKinds().empty());
    ASSERT_NE(ExplosionKinds()[1].flipbooks[0]->Frame(), nullptr) << "the frames are loaded textures";
    CreateExplosion(nullptr, {-25, -15, -80}, {0, 1, 0}, kExplosionRocket, 0, 0);
    const Count fireball = Draw(4, 1);
    EXPECT_GT(fireball.right, 10);
    const Count withRings = Draw(1, 1);
    EXPECT_GT(withRings.right, 0);
    EXPECT_GT(withRings.left, 10);
}

TEST_F(ProjectileRender, ATracerDrawsItsStreakAndAPlainBulletDoesNot) {
    FireBullet(nullptr, {0, 0, -40}, {0, 0, -1}, false, 1.0f);
    EXPECT_EQ(Draw(0, 32).middle, 0);
    FireBulletWithTrail(nullptr, {0, 0, -40}, {0, 0, -1}, {0, 0, -40}, {0, 0, -1}, true, 1.0f);
    EXPECT_GT(Draw(1, 1).middle, 0);
}

}  // namespace
