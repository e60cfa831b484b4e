// vzRockDebris: bursts of the demo rocks in the game's container, their fall, the release of the
// whole burst and the pool.
#include "game/effects/rock_debris.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/rand.h"
#include "engine/render/model_instance.h"
#include "tests/game/effects/game_effects_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using effecttest::GameEffectsTest;

class RockDebrisTest : public GameEffectsTest {
protected:
    void TearDown() override {
        GameEffectsTest::TearDown();  // the game's reset pools the bursts still out
        FreeDebris();
    }
    bool Pooled(vzRockDebris* burst) const {
        return std::find(DebrisPool().begin(), DebrisPool().end(), burst) != DebrisPool().end();
    }
};

TEST_F(RockDebrisTest, ExplosionBurstHasTwelveToTwentyThreePiecesOfTheDemoRocks) {
    vzSrand(7);
    for (int i = 0; i < 20; ++i) {
        vzRockDebris* burst = SpawnDebris({0, 10, 0}, 7.0f, 12, 23, 100.0f, false, u"");
        ASSERT_NE(burst, nullptr);
        EXPECT_EQ(burst->scene, &Container());
        const size_t n = burst->pieces.size();
        EXPECT_GE(n, 12u);
        EXPECT_LE(n, 23u);
        for (const vzRockDebris::Piece& p : burst->pieces) {
            EXPECT_GE(p.model, 0);
            EXPECT_LT(p.model, 2);
            EXPECT_NEAR(p.velocity.Length(), 100.0f, 1e-2f);
            EXPECT_GT(p.velocity.y, 0.0f) << "pieces fly upward";
        }
    }
    EXPECT_EQ(DebrisModels().size(), 2u);
}

TEST_F(RockDebrisTest, PiecesFallAtAQuarterOfGravityAndTheBurstGoesTogether) {
    vzRockDebris* burst = SpawnDebris({0, 10, 0}, 7.0f, 12, 23, 100.0f, false, u"");
    ASSERT_NE(burst, nullptr);
    burst->pieces.resize(1);
    burst->pieces[0].velocity = {0, 100, 0};
    burst->pieces[0].spin = {0, 0, 0};
    for (int i = 0; i < 75; ++i) Step(*burst, 1.0f / 75.0f);
    EXPECT_NEAR(burst->pieces[0].velocity.y, 100.0f + vzWorld::kGravity * 0.25f, 1e-2f);

    // Lifetime 7 s: 6 s after the first second it is still out, half a second later it is gone.
    for (int i = 0; i < 12; ++i) Step(*burst, 0.5f);
    EXPECT_EQ(burst->scene, &Container());
    Step(*burst, 0.5f);
    EXPECT_EQ(burst->scene, nullptr);
    EXPECT_TRUE(Pooled(burst));
    // The next burst reuses it with fresh pieces.
    EXPECT_EQ(SpawnDebris({0, 0, 0}, 7.0f, 12, 13, 50.0f, false, u""), burst);
    EXPECT_EQ(burst->pieces.size(), 12u);
}

TEST_F(RockDebrisTest, GameResetPoolsEveryBurst) {
    vzRockDebris* a = SpawnDebris({0, 0, 0}, 7.0f, 12, 23, 100.0f, false, u"");
    vzRockDebris* b = SpawnDebris({0, 0, 0}, 7.0f, 12, 23, 100.0f, false, u"");
    ASSERT_NE(a, b);
    ResetGame();
    EXPECT_TRUE(Pooled(a));
    EXPECT_TRUE(Pooled(b));
    EXPECT_EQ(a->scene, nullptr);
}

TEST_F(RockDebrisTest, WithoutRockModelsNoDebrisIsSpawned) {
    TempFolder empty;
    FileSources::Instance().Reset(empty.Path());
    EXPECT_EQ(SpawnDebris({0, 0, 0}, 7.0f, 12, 23, 100.0f, false, u""), nullptr);
    EXPECT_TRUE(DebrisModels().empty());
}

}  // namespace
