// The demo data's car mission ("Scripts\CarDemo.vzScript") played headless to its end through
// the script game: the fade from black, the camera's fly-in under letterbox bars, the car at the
// start point, the message with its beep, the sound cue and the final node.
#include <gtest/gtest.h>

#include "engine/core/language.h"
#include "game/script/camera_node.h"
#include "game/script/car_nodes.h"
#include "game/script/text_nodes.h"
#include "tests/game/script/action_fixture.h"

using namespace actiontest;

namespace {
class DemoMission : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        vzLanguages::Instance().FindLanguageFiles();
        vzLanguages::Instance().SelectLanguageByName(u"English");
    }
    // name in upper case: the sound set gives the archive's spelling.
    bool Played(const char* name) const {
        for (const auto& shot : audio.oneShots)
            if (Utf8FromWide(shot.name).find(name) != std::string::npos) return true;
        return false;
    }
};
}  // namespace

TEST_F(DemoMission, CarDemoPlaysToItsEnd) {
    auto* entity = new vzScriptGame(u"Scripts\\CarDemo.vzScript");
    game->container->Add(entity);
    game->scriptGame = entity;
    entity->LoadScript(entity->restartPath);
    ASSERT_EQ(entity->roots.size(), 1u);
    entity->Start();

    // At the start: the car at the start point, the screen black, the bars on, the camera high.
    std::vector<vzCar*> cars = All<vzCar>();
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_NEAR(cars[0]->GetPosition().x, -200.0f, 1.0f);
    EXPECT_NEAR(cars[0]->GetPosition().z, -400.0f, 1.0f);
    vzScreenImage* fade = One<vzScreenImage>();
    vzCutSceneBars* bars = One<vzCutSceneBars>();
    EXPECT_TRUE(fade->Showing());
    EXPECT_EQ(bars->barsOn, 1);
    EXPECT_NEAR(game->camera->Position().y, 250.0f, 1.0f);
    vzCountTrigger* done = One<vzCountTrigger>();

    // Half-way through the fly-in the camera is coming down; the fade has cleared.
    Run(1.5f);
    EXPECT_LT(game->camera->Position().y, 200.0f);
    EXPECT_GT(game->camera->Position().y, 80.0f);
    EXPECT_FALSE(fade->Showing());
    EXPECT_TRUE(game->scriptGame->messages.empty());

    // On arrival: bars off, the message with its beep, the cue.
    Run(1.6f);
    EXPECT_NEAR(game->camera->Position().y, 30.0f, 0.5f);
    EXPECT_EQ(bars->barsOn, 0);
    ASSERT_EQ(game->scriptGame->messages.size(), 1u);
    EXPECT_EQ(game->scriptGame->messages[0].text, vzString(u"Your car is ready: drive!"));
    EXPECT_TRUE(Played("MESSAGEBEEP"));
    EXPECT_TRUE(Played("CUE"));
    EXPECT_EQ(done->count, 0);

    // Four seconds later the mission is done; the car is still there.
    Run(4.1f);
    EXPECT_EQ(done->count, 1);
    EXPECT_EQ(All<vzCar>().size(), 1u);
}
