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

    // Lit and white pixels of the virtual rectangle in the last drawing.
    int Count(float x0, float y0, float x1, float y1, bool white) const {
        int n = 0;
        for (float y = y0; y < y1; y += 2.0f)
            for (float x = x0; x < x1; x += 2.0f) {
                const uint32_t c = AtVirtual(x, y);
                const bool lit =
                    white ? ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200 : c != 0;
                n += lit ? 1 : 0;
            }
        return n;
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

// The player's driver, which shows the mission's messages while the car races, is gone once the
// player is out: the results screen carries the current message, white on a band under the title,
// and only while there is one. During the race the results' band stays empty.
TEST_F(RaceDisplay, TheResultsShowTheMissionsCurrentMessage) {
    const auto band = [&](bool white) { return Count(200.0f, 305.0f, 600.0f, 350.0f, white); };
    finish->PlayerOut = 1;
    DrawPass(finish, 31, vzColour{0, 0, 0, 1}, game->camera);
    EXPECT_EQ(band(false), 0);
    entity->messages = {vzGameMessage{0, u"Out of time: the race is lost."}};
    DrawPass(finish, 31, vzColour{0, 0, 0, 1}, game->camera);
    EXPECT_GT(band(true), 40) << "no message text";
    EXPECT_GT(band(false), 1000) << "no band behind the message";
    finish->PlayerOut = 0;
    DrawPass(finish, 31, vzColour{0, 0, 0, 1}, game->camera);
    EXPECT_EQ(band(false), 0);
}

}  // namespace
