// The finish node's race display drawn through the real Direct3D 9 driver (400 x 300, half the
// virtual screen): the announcement and the in-race display (lap counter, clock, place,
// standings) follow the display switch that Scroll Lock toggles; the results screen does not.
#include <vector>

#include "game/world/game_entity.h"
#include "tests/game/display_fixture.h"
#include "tests/game/modes/race_fixture.h"

namespace {

class RaceDisplay : public displaytest::DisplayTest<racetest::RaceTest> {
protected:
    void BeforeGame() override { UseEnglishTexts(); }
    void SetUp() override {
        DisplayTest::SetUp();
        if (HasFatalFailure()) return;
        // The race display's HUD fonts: slots 3 to 8.
        MakeHudFonts(3, {22, 10, 9, 27, 19, 45}, false);
        entity = new vzScriptGame(u"Scripts\\Mission.vzScript");
        game->container->Add(entity);
        game->scriptGame = entity;
        vzCar* car = AddCar(u"Coupe");
        vzCar* other = AddCar(u"Coupe", {50.0f, 2.0f, 0.0f});
        playerCar = car->id;
        auto* subjects = Names({car->id, other->id});
        finish = Add(new vzFinish);
        finish->SubjectLinks = {subjects->id};
        finish->ResetNow();
        finish->Step(0.1f);  // places
        ASSERT_NE(finish->PlayerRecord(), nullptr);
    }
    void TearDown() override {
        game->scriptGame = nullptr;
        DisplayTest::TearDown();
    }

    int LitPixels() {
        DrawPass(finish, 31, vzColour{0, 0, 0, 1}, game->camera);
        int n = 0;
        for (int32_t p : pixels) n += (p & 0xFFFFFF) != 0 ? 1 : 0;
        return n;
    }

    vzScriptGame* entity = nullptr;
    vzFinish* finish = nullptr;
};

TEST_F(RaceDisplay, TheSwitchHidesTheAnnouncementAndTheRaceButNotTheResults) {
    // The announcement alone (a race not running yet), then the running race with it.
    finish->Running = 0;
    finish->AnnounceText = u"GO!";
    finish->AnnounceTimer = 0.8f;
    EXPECT_GT(LitPixels(), 50);
    entity->hudVisible = 0;
    EXPECT_EQ(LitPixels(), 0);

    finish->Running = 1;
    finish->AnnounceTimer = 0.0f;
    entity->hudVisible = 1;
    finish->PlayerOut = 0;
    EXPECT_GT(LitPixels(), 200);  // the lap panel, the clock, the place and the standings
    entity->hudVisible = 0;
    EXPECT_EQ(LitPixels(), 0);

    // Out of the race: the results screen shows whatever the switch says.
    finish->PlayerOut = 1;
    EXPECT_GT(LitPixels(), 200);
}

}  // namespace
