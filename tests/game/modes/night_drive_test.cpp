// The demo's night drive, the fifth story mission, played as the program plays it: the script
// read and started by a script game in the demo city, the night sky loaded, and the player seated
// in a Coupe whose create-car node allows the headlight projector, so the car carries its beam
// with the lights on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/language.h"
#include "game/drivers/player.h"
#include "game/effects/entity_messages.h"
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_light.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"
#include "tests/support/mission_end.h"
#include "tests/support/mission_game.h"
#include "tools/demodata/demo_set.h"

namespace {

// The drive started with the game's English texts; its script game and its two end nodes (won,
// lost).
void StartInEnglish(testsupport::MissionGame& play, vzScriptGame*& script, std::vector<vzRushEndGame*>& ends) {
    ASSERT_TRUE(play.loaded);
    vzLanguages::Instance().FindLanguageFiles();
    vzLanguages::Instance().SelectLanguageByName(u"English");
    script = play.Start(u"Scripts\\Mission05.vzScript");
    ASSERT_NE(script, nullptr);
    ends = play.All<vzRushEndGame>();
    ASSERT_EQ(ends.size(), 2u);
}

TEST(NightDrive, TheNightSkyAndThePlayersHeadlightBeam) {
    auto play = std::make_unique<testsupport::MissionGame>(40.0f);
    ASSERT_TRUE(play->loaded);
    ASSERT_NE(play->Start(u"Scripts\\Mission05.vzScript"), nullptr);
    play->Run(1.0f);
    vzGameMLP* game = play->game.get();
    ASSERT_NE(game->world.sky, nullptr);
    EXPECT_EQ(game->world.sky->folder.Upper(), vzString(u"SKIES\\NIGHT"));
    ASSERT_NE(LocalPlayer(), nullptr);
    vzCar* car = LocalPlayer()->GetCar();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->hasHeadlight, 1) << "the create-car node's flag";
    EXPECT_EQ(car->lightsOn, 1);
    ASSERT_NE(car->headlight, nullptr);
    EXPECT_EQ(car->headlight->on, 1) << "the projector follows the lit, undamaged car";
}

// The night drive's clock shows its seconds left from the start; a player who keeps the car whole
// for the minute is told so a few seconds before the scores, the clock at 0, and the scores book
// the win.
TEST(NightDrive, ItsClockRunsAndItsEndIsSaidBeforeTheScores) {
    auto play = std::make_unique<testsupport::MissionGame>(40.0f);
    vzScriptGame* script = nullptr;
    std::vector<vzRushEndGame*> ends;
    StartInEnglish(*play, script, ends);
    ASSERT_FALSE(HasFatalFailure());
    play->Run(2.5f);
    EXPECT_EQ(testsupport::ClockShown(play->All<vzHUDLink>()),
              Format("%d", static_cast<int32_t>(demodata::kNightDriveSeconds) - 2));
    testsupport::LastWords said;
    const auto listen = [&] { said.Listen(*script, play->steps, play->All<vzHUDLink>()); };
    play->Run(demodata::kNightDriveSeconds + demodata::kFightEndDelay + 2.0f, listen,
              [&] { return testsupport::ShowingScores(ends) != nullptr; });
    vzRushEndGame* shown = testsupport::ShowingScores(ends);
    ASSERT_NE(shown, nullptr) << "no scores after the minute";
    EXPECT_EQ(shown->endGame, 1) << "the win ends the story";
    EXPECT_EQ(said.text, vzString(u"You made it through the night."));
    EXPECT_NEAR(static_cast<float>(play->steps - said.step) / testsupport::MissionGame::kStepsPerSecond,
                demodata::kFightEndDelay, 0.1f);
    EXPECT_EQ(said.clock, vzString(u"0"));
    EXPECT_EQ(testsupport::ClockShown(play->All<vzHUDLink>()), vzString(u"0"));
}

// A car wrecked after the clock ran out but before the won scores show has not come through the
// night: the game says so last, and the scores that show are the lost end's, with the wreck's row;
// the story does not end.
TEST(NightDrive, ACarWreckedBeforeTheWonScoresLosesTheDrive) {
    auto play = std::make_unique<testsupport::MissionGame>(40.0f);
    vzScriptGame* script = nullptr;
    std::vector<vzRushEndGame*> ends;
    StartInEnglish(*play, script, ends);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(LocalPlayer(), nullptr);
    vzCar* car = LocalPlayer()->GetCar();
    ASSERT_NE(car, nullptr);
    testsupport::LastWords said;
    const auto listen = [&] { said.Listen(*script, play->steps, play->All<vzHUDLink>()); };
    const vzString won(u"You made it through the night.");
    play->Run(demodata::kNightDriveSeconds + 2.0f, listen, [&] { return said.text == won; });
    ASSERT_EQ(said.text, won);
    play->Run(demodata::kFightEndDelay * 0.5f, listen);
    ASSERT_EQ(testsupport::ShowingScores(ends), nullptr);
    vzDamageMessage damage;
    damage.Init(1.0e7f, kDamageBlast);
    damage.force = 1;
    SendDamageMessage(car->scene, car->id, damage);
    play->Run(demodata::kFightEndDelay + 2.0f, listen, [&] { return testsupport::ShowingScores(ends) != nullptr; });
    vzRushEndGame* shown = testsupport::ShowingScores(ends);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->endGame, 0) << "the won end showed its scores";
    EXPECT_EQ(shown->finishedDead, 1);
    EXPECT_EQ(said.text, vzString(u"Your car is wrecked: the night drive is over."));
    // Only one end shows.
    play->Run(demodata::kFightEndDelay + 1.0f, listen);
    int32_t waiting = 0;
    for (vzRushEndGame* end : ends) waiting += end->waiting != 0 ? 1 : 0;
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(testsupport::ShowingScores(ends), shown);
}

// The night drive's title, goal and won texts are the ones the game's English table gives for
// their keys (no other mission's text under the same key hides them).
TEST(NightDrive, ItsTextsAreTheLanguageTablesOwn) {
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    vzLanguageTable table;
    vzLanguage::Load(u"Misc\\English.VZL", table);
    FileSources::Instance().Clear();
    for (const vzLanguageEntry& e : demodata::NightDriveTexts()) {
        ASSERT_TRUE(table.count(e.key)) << e.key;
        EXPECT_EQ(NarrowFromWide(table.at(e.key)), NarrowFromWide(e.text)) << e.key;
    }
}

}  // namespace
