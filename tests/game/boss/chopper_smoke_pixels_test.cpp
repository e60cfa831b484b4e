// The hurt chopper's smoke drawn through the real driver: the boss in a running game smokes
// black when nearly destroyed, light grey (the smoke texture's first image) when badly hurt and
// the thin lighter smoke of the texture's second image when lightly hurt, and the puffs show
// those images' colours in the picture (one puff is a faint haze: its middle darkens or lightens
// the grey behind it a little, the thin smoke least); every puff has the smoke group's size.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/boss/chopper_boss.h"
#include "game/effects/emitters.h"
#include "game/effects/entity_messages.h"
#include "game/effects/particles.h"
#include "tests/game/effects/effect_device.h"

namespace {

using effecttest::kSize;

// A still target with a weight, so that the boss's update runs through to its smoke.
class SmokeTestTarget : public vzObject {
    VZ_CLASS(SmokeTestTarget, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestSmokeTarget");
    SmokeTestTarget() { VZ_ON(msg::vzTargetMessage, OnTarget); }
    void OnTarget(vzTargetMessage* t) {
        t->position = position;
        t->weight = 1.0f;
    }
    vzVec3 position;
};

class ChopperSmokePixels : public effecttest::GameDeviceTest<> {};

TEST_F(ChopperSmokePixels, EachBandShowsItsImageOfTheSmokeTexture) {
    ASSERT_NE(SmokeMaker(), nullptr);
    ASSERT_EQ(ParticleImageCount(SmokeMaker()->texture), 2) << "the demo smoke texture's two images";
    auto* target = new SmokeTestTarget;
    target->position = {0.0f, 0.0f, -500.0f};
    game->container->Add(target);
    const vzVec3 at{0.0f, 200.0f, 0.0f};
    auto* boss = new vzChopperBoss();
    ASSERT_TRUE(boss->Spawn(at, {}, {target->id}, game->container->NewId()));
    boss->state = vzChopperBoss::kAttack;  // holding its place, not side-stepping
    camera.SetPosition(at + vzVec3{0.0f, 0.0f, 60.0f});  // looking down -z at the boss
    camera.Update();

    struct Band {
        float fraction;
        int32_t image;
        int grey;  // the puff's middle over the grey background (64)
    } const bands[] = {{0.02f, 0, 56}, {0.15f, 0, 79}, {0.3f, 1, 75}};
    for (const Band& band : bands) {
        SCOPED_TRACE(band.fraction);
        SmokeMaker()->ClearParticles();
        boss->hitPoints = band.fraction * boss->maxHitPoints;
        game->world.Step(1.0f / 75.0f);
        ASSERT_EQ(SmokeMaker()->Live().size(), 1u);
        const vzParticle* puff = SmokeMaker()->Live().back();
        EXPECT_EQ(puff->image, band.image);
        // The smoke group's 10 x 10 puff about its position.
        ASSERT_EQ(puff->quads.size(), 1u);
        EXPECT_EQ(puff->quads[0].x0, -5.0f);
        EXPECT_EQ(puff->quads[0].y0, -5.0f);
        EXPECT_EQ(puff->quads[0].w, 10.0f);
        EXPECT_EQ(puff->quads[0].h, 10.0f);
        const vzVec3 middle = puff->position;
        DrawGame(vzColour{0.25f, 0.25f, 0.25f, 1.0f}, false, 4, 1);  // the particles' pass
        const uint32_t c = At(middle);
        EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), band.grey, 3) << std::hex << c;
    }
    // Unhurt enough: no smoke.
    SmokeMaker()->ClearParticles();
    boss->hitPoints = 0.4f * boss->maxHitPoints;
    game->world.Step(1.0f / 75.0f);
    EXPECT_TRUE(SmokeMaker()->Live().empty());
    game->container->Delete(boss);
    game->container->Delete(target);
}

}  // namespace
