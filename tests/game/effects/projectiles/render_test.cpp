// Projectiles and explosions drawn by the running game through the real driver (headless GL) and
// read back: the models of rockets, missiles, grenades and mines in the models' pass, the fireball
// flipbook (additive) and the shock-wave rings in the particles' pass, and a tracer's streak.
#include <gtest/gtest.h>

#include "game/effects/bullet.h"
#include "game/effects/explosion.h"
#include "game/effects/explosion_maker.h"
#include "game/effects/mine.h"
#include "game/effects/rocket.h"
#include "engine/core/file_sources.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader.h"
#include "tests/game/effects/effect_device.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

using effecttest::kSize;
constexpr vzColour kBackground{0.0f, 0.0f, 200.0f / 255.0f, 1.0f};
constexpr uint32_t kBackgroundPixel = 0xFF0000C8u;

class ProjectileRender : public effecttest::GameDeviceTest<> {
protected:
    // Draws passes [first, first + count) and counts the pixels that are not the background,
    // in the left half, the right half and the middle column band.
    struct Count {
        int left = 0, right = 0, middle = 0;
    };
    Count Draw(int first, int count) {
        camera.Update();
        DrawGame(kBackground, false, first, count);
        Count c;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (static_cast<uint32_t>(pixels[static_cast<size_t>(y * kSize + x)]) == kBackgroundPixel) continue;
                (x < kSize / 2 ? c.left : c.right) += 1;
                if (x >= 28 && x < 36) ++c.middle;
            }
        return c;
    }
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

    // A blast on the right: the fireball and the shock-wave rings in the particles' pass 4, blended
    // over what the models' pass drew.
    ASSERT_FALSE(ExplosionKinds().empty());
    ASSERT_NE(ExplosionKinds()[1].flipbooks[0]->Frame(), nullptr) << "the frames are loaded textures";
    CreateExplosion(nullptr, {-25, -15, -80}, {0, 1, 0}, kExplosionRocket, 0, 0);
    const Count fireball = Draw(4, 1);
    EXPECT_GT(fireball.right, 10);
    ASSERT_NE(ShockwaveModel(), nullptr);
    EXPECT_EQ(ShockwaveModel()->Update(0), 1u << 4);
    EXPECT_GT(Draw(1, 1).left, 10) << "the models stay";
}

TEST_F(ProjectileRender, TheFireballDrawsInEveryPassOfTheAdditiveShader) {
    // An additive particle shader of pass 6 in place of the demo's pass 4.
    TempFolder shaders;
    shaders.Put(
        "Shaders/vzParticle_Add6.VZS",
        demodata::EffectText({{"", 6, "vzParticle.vsh", "vzSprite.psh",
                               R"(ZWrite="0" Culling="None" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="One")"}}));
    FileSources::Instance().Append(std::make_unique<vzDirectorySource>(shaders.Path()));
    vzParticleRenderer* renderer = ParticleRenderer();
    ASSERT_NE(renderer, nullptr);
    std::unique_ptr<vzShader> pass6(video.CreateShader(u"vzParticle_Add6.VZS"));
    ASSERT_NE(pass6, nullptr);
    ASSERT_EQ(pass6->GetPassMask(0), 1u << 6);
    vzShader* demo = renderer->shaders[kBlendAdditive];
    pass6->SetParent(renderer);
    renderer->shaders[kBlendAdditive] = pass6.get();
    CreateExplosion(nullptr, {-25, -15, -80}, {0, 1, 0}, kExplosionRocket, 0, 0);
    EXPECT_GT(Draw(6, 1).right, 10) << "the fireball in the shader's pass";
    renderer->shaders[kBlendAdditive] = demo;
}

TEST_F(ProjectileRender, ATracerDrawsItsStreakAndAPlainBulletDoesNot) {
    FireBullet(nullptr, {0, 0, -40}, {0, 0, -1}, false, 1.0f);
    EXPECT_EQ(Draw(0, 32).middle, 0);
    FireBulletWithTrail(nullptr, {0, 0, -40}, {0, 0, -1}, {0, 0, -40}, {0, 0, -1}, true, 1.0f);
    EXPECT_GT(Draw(1, 1).middle, 0);
}

}  // namespace
