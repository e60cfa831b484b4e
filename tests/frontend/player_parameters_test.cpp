// The players of a start as race parameters in the game's scene: the choices they carry and the
// parameters of the last start replaced.
#include <gtest/gtest.h>

#include "frontend/front_end.h"
#include "frontend/select_menu.h"
#include "game/modes/rush_nodes.h"
#include "tests/game/world/game_fixture.h"

namespace {

// Turns hand-built player choices into race parameters with PutPlayerParameters and reads them
// back from the fixture's game scene. The ids of a start stay in two lists reached through free
// functions, so both are emptied before and after the test, and no id from one scene reaches
// another. At goes through the id list, so it needs a preceding PutPlayerParameters.
class PlayerParametersTest : public gametest::GameTest {
protected:
    void SetUp() override {
        gametest::GameTest::SetUp();
        ScriptParameters().clear();
        PlayerParameterIds().clear();
    }
    void TearDown() override {
        PlayerParameterIds().clear();
        ScriptParameters().clear();
        gametest::GameTest::TearDown();
    }
    // The index is the player's position in the last start; at() throws when that start had fewer
    // players.
    vzRushCreatePlayerParameter* At(size_t i) {
        return FindRushParameter(game->container.get(), PlayerParameterIds().at(i));
    }
};

TEST_F(PlayerParametersTest, EachPlayerBecomesAParameterAndTheLastStartsGo) {
    vzPlayerChoice human;
    human.parameterName = u"Player 1";
    human.playerName = u"Ann";
    human.driverName = u"Kid";
    human.carName = u"Coupe";
    human.skin = 1;
    human.owned = 1;
    human.ownedCondition = 0.5f;
    human.ownedFuel = 20.0f;
    human.option = 0;  // shifts by the keys
    vzPlayerChoice ai;
    ai.parameterName = u"Player 2";
    ai.playerName = u"AI 1";
    ai.carName = u"Buggy";
    ai.ai = 1;
    // The copy keeps the condition 0.5 and fuel 20, but with owned at 0 the parameter must carry
    // 1.0 and 60 instead.
    vzPlayerChoice peer = human;
    peer.parameterName = u"Player 3";
    peer.owned = 0;
    peer.local = 0;
    peer.ownerPeer = 7;
    PutPlayerParameters({human, ai, peer});
    ASSERT_EQ(PlayerParameterIds().size(), 3u);
    // Both lists must hold the same ids in the same order.
    EXPECT_EQ(ScriptParameters(), PlayerParameterIds());

    const struct {
        const char16_t* name;
        const char16_t* vehicle;
        float handicap, fuel;
        uint8_t computer, local;
        int32_t owner;
        uint8_t automatic;
    } expected[] = {{u"Player 1", u"Coupe", 0.5f, 20.0f, 0, 1, 0, 0},
                    {u"Player 2", u"Buggy", 1.0f, 60.0f, 1, 1, 0, 1},
                    {u"Player 3", u"Coupe", 1.0f, 60.0f, 0, 0, 7, 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        vzRushCreatePlayerParameter* p = At(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, vzString(expected[i].name));
        EXPECT_EQ(p->vehicleName, vzString(expected[i].vehicle));
        EXPECT_FLOAT_EQ(p->handicap, expected[i].handicap);
        EXPECT_FLOAT_EQ(p->fuel, expected[i].fuel);
        EXPECT_EQ(p->computer, expected[i].computer);
        EXPECT_EQ(p->local, expected[i].local);
        EXPECT_EQ(p->ownerPeer, expected[i].owner);
        EXPECT_EQ(p->automaticGearbox, expected[i].automatic);
    }
    EXPECT_EQ(At(0)->playerName, vzString(u"Ann"));
    EXPECT_EQ(At(0)->driverName, vzString(u"Kid"));
    // The colour comes from the choice's skin, 1 here.
    EXPECT_EQ(At(0)->colour, 1);

    // The next start replaces them: the old objects leave the scene.
    const std::vector<int32_t> old = PlayerParameterIds();
    PutPlayerParameters({ai});
    ASSERT_EQ(PlayerParameterIds().size(), 1u);
    // This also fails if the new parameter reuses one of the three old ids, because the lookup
    // would then find it.
    for (int32_t id : old) EXPECT_EQ(game->container->Find(id), nullptr);
    EXPECT_EQ(At(0)->name, vzString(u"Player 2"));
}

}  // namespace
