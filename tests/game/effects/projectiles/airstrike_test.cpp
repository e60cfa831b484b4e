// Air strikes over the demo city: the bombing pattern around a moving target, bombs on the ground
// or at the scatter point, the 100-unit attachment, a destroyed target's last place, a reused
// strike whose target never answers, and strikes running side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/effects/airstrike.h"
#include "tests/game/effects/projectiles/projectile_fixture.h"

namespace {

using projtest::Dummy;
using projtest::ProjectileTest;
using AirstrikeTest = ProjectileTest;

struct Bomb {
    float time;
    vzExplosion* blast;
    vzVec3 point;
    int32_t target;
    vzVec3 targetAt;
};

// Runs the strike to its end, moving the target by velocity each step; the bombs dropped.
std::vector<Bomb> Watch(vzGameMLP& game, vzAirstrike* strike, Dummy* target, const vzVec3& velocity, float seconds) {
    std::vector<Bomb> bombs;
    int32_t dropped = 0;
    for (int32_t i = 1; i <= static_cast<int32_t>(seconds * 75.0f) && strike->scene != nullptr; ++i) {
        if (target != nullptr) target->sphere.SetPosition(target->sphere.GetPosition() + velocity * projtest::kStep);
        game.world.Step(projtest::kStep);
        if (strike->bombs > dropped) {
            dropped = strike->bombs;
            vzExplosion* blast = LiveExplosions().back();
            bombs.push_back({static_cast<float>(i) / 75.0f, blast, blast->blastPoint, blast->target,
                             target != nullptr ? target->sphere.GetPosition() : vzVec3{}});
        }
    }
    return bombs;
}

TEST_F(AirstrikeTest, BombsFallOnTheGroundAroundAMovingTargetForFifteenSeconds) {
    Dummy* target = AddDummy(0, {200, 5, -400}, 5.0f);
    Dummy* shooter = AddDummy(0x200, {-600, 5, -600}, 5.0f);
    vzAirstrike* strike = SpawnAirstrike(&shooter->sphere, target->id);
    ASSERT_NE(strike, nullptr);
    EXPECT_TRUE(strike->targetAnswered);
    // The target drives up the street at 50 units a second.
    const std::vector<Bomb> bombs = Watch(*game, strike, target, {0, 0, 50}, 16.0f);
    EXPECT_EQ(strike->scene, nullptr);
    EXPECT_EQ(AirstrikePool().size(), 1u);
    ASSERT_GE(bombs.size(), 15u);
    EXPECT_LE(bombs.size(), 40u);
    EXPECT_GE(bombs[0].time, 1.0f);
    EXPECT_LE(bombs[0].time, 2.02f);
    EXPECT_LE(bombs.back().time, 15.0f);
    int32_t attached = 0;
    for (size_t i = 0; i < bombs.size(); ++i) {
        const Bomb& b = bombs[i];
        if (i > 0) {
            EXPECT_LE(b.time - bombs[i - 1].time, 1.02f);
        }
        // Where the target was at that moment (it had moved one step on since the drop).
        const vzVec3 at = b.targetAt - vzVec3{0, 0, 50.0f * projtest::kStep};
        const float horizontal = std::hypot(b.point.x - at.x, b.point.z - at.z);
        EXPECT_LE(horizontal, 250.5f);
        EXPECT_NEAR(b.point.y, 0.0f, 0.01f) << "on the street, not at the target's height";
        EXPECT_EQ(b.blast->kind, kExplosionAirstrike);
        EXPECT_EQ(b.blast->shooter, shooter->id);
        const bool near = (b.point - at).Length() < 100.0f;
        EXPECT_EQ(b.target, near ? target->id : 0);
        attached += near ? 1 : 0;
    }
    EXPECT_GT(attached, 0);
    EXPECT_GT(bombs.back().targetAt.z, 200.0f) << "the target moved on and the bombs came along";
    EXPECT_GT(bombs.back().point.z, 0.0f);
}

TEST_F(AirstrikeTest, HighAboveTheGroundTheBombGoesOffAtTheScatterPoint) {
    Dummy* target = AddDummy(0, {200, 1500, 0}, 5.0f);
    vzAirstrike* strike = SpawnAirstrike(nullptr, target->id);
    const std::vector<Bomb> bombs = Watch(*game, strike, target, {}, 4.0f);
    ASSERT_FALSE(bombs.empty());
    for (const Bomb& b : bombs) EXPECT_FLOAT_EQ(b.point.y, 1500.0f);
}

TEST_F(AirstrikeTest, ADestroyedTargetsLastPlaceIsStillBombedAndAStrikeOnNobodyDropsNothing) {
    Dummy* target = AddDummy(0, {600, 5, 600}, 5.0f);
    vzAirstrike* strike = SpawnAirstrike(nullptr, target->id);
    ASSERT_TRUE(strike->targetAnswered);
    game->container->Remove(target);  // destroyed right after the call
    const std::vector<Bomb> bombs = Watch(*game, strike, nullptr, {}, 16.0f);
    ASSERT_GE(bombs.size(), 10u);
    for (const Bomb& b : bombs) EXPECT_LE(std::hypot(b.point.x - 600.0f, b.point.z - 600.0f), 250.5f);

    // The pooled strike called on a handle that never answers: no bombs around the old target
    // or the origin, and it ends at its first drop.
    vzAirstrike* again = SpawnAirstrike(nullptr, 424242);
    ASSERT_EQ(again, strike);
    EXPECT_FALSE(again->targetAnswered);
    EXPECT_EQ(again->targetPose.position, vzVec3{});
    Run(2.1f);
    EXPECT_EQ(again->scene, nullptr);
    EXPECT_EQ(again->bombs, 0);
}

TEST_F(AirstrikeTest, StrikesSideBySideKeepTheirOwnTimers) {
    Dummy* a = AddDummy(0, {-200, 5, -400}, 5.0f);
    Dummy* b = AddDummy(0, {200, 5, 400}, 5.0f);
    vzAirstrike* first = SpawnAirstrike(nullptr, a->id);
    Run(0.5f);
    vzAirstrike* second = SpawnAirstrike(nullptr, b->id);
    ASSERT_NE(first, second);
    EXPECT_NEAR(first->timeLeft - second->timeLeft, -0.5f, 0.02f);
    Run(14.6f);
    EXPECT_EQ(first->scene, nullptr);
    EXPECT_NE(second->scene, nullptr);
    EXPECT_GT(first->bombs, 10);
    EXPECT_GT(second->bombs, 10);
    Run(0.5f);
    EXPECT_EQ(second->scene, nullptr);
}

}  // namespace
