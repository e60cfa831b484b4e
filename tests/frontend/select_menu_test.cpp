// The select menu on the demo missions through the real input device: the mission list, the
// opponent rules, the story start with its AI players, an imposed car, the car list and the
// ways back and forward.
#include "frontend/select_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "frontend/car_section.h"
#include "frontend/front_end.h"
#include "frontend/load_screen.h"
#include "settings/profile.h"
#include "game/world/game_mlp.h"
#include "tests/frontend/widget_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_folder.h"

namespace {

using widgettest::WidgetTest;

using widgettest::TestCar;

void SetCars(std::vector<std::unique_ptr<vzVehicleDef>> cars) { VehicleDefs() = std::move(cars); }

class SelectMenuTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        vzProfile& p = Profile();
        p.progress = 0;
        p.ownedCars.clear();
        p.carName = u"Beetle";
        p.carVariant = 1;
        p.carOption = 1;
        p.playerName = u"Tester";
        p.characterName.clear();
        p.cash = 41.6f;
        p.missionResults.clear();
        // Three cars of class 1 and 2: Arrow (3 skins), Beetle (2 skins), Cobra (1 skin).
        std::vector<std::unique_ptr<vzVehicleDef>> cars;
        cars.push_back(TestCar(u"Arrow", 1, 3));
        cars.push_back(TestCar(u"Beetle", 1, 2));
        cars.push_back(TestCar(u"Cobra", 2, 1));
        SetCars(std::move(cars));
        SelectMenuServices().startGame = [this](const vzString& map, const vzString& script) {
            started.push_back(NarrowFromWide(map) + " " + NarrowFromWide(script));
        };
        SelectMenuServices().mainMenu = [this] { return &mainMenu; };
        vzSrand(1);
    }
    void TearDown() override {
        Engine().modules = vzModuleStack{};
        delete module;
        module = nullptr;
        SelectMenuServices() = vzSelectMenuServices{};
        VehicleDefs().clear();
        WidgetTest::TearDown();
    }

    // The module made and activated as the main menu would; one frame of it.
    vzNewSelectMenu& Open() {
        module = new vzSelectMenuModule(0);
        module->Activate();
        audio.played.clear();
        return *module->menu;
    }
    void Frame(float dt = 0.02f) {
        input.Poll(dt);
        Engine().frameTime = dt;
        module->Input();
        module->Update();
    }
    void ClickAtMenu(int x, int y) {
        MoveTo(x, y);
        testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
        Frame();
        testsupport::PushMouseButton(SDL_BUTTON_LEFT, false);
        Frame();
    }
    void KeyTap(SDL_Scancode key) {
        testsupport::PushKey(key, true);
        Frame();
        testsupport::PushKey(key, false);
        Frame();
    }

    vzSelectMenuModule* module = nullptr;
    vzMLP mainMenu;
    std::vector<std::string> started;
};

TEST_F(SelectMenuTest, TheMissionListComesFromTheSortedMissionFiles) {
    vzNewSelectMenu& menu = Open();
    ASSERT_EQ(menu.missionPage->groups.size(), 1u);
    const std::vector<vzMissionRecord>& missions = menu.missionPage->groups[0].missions;
    ASSERT_EQ(missions.size(), 5u);
    const struct {
        const char16_t* script;
        const char16_t* title;
        int32_t rule;
        uint8_t locked;
    } expected[] = {{u"Scripts\\Mission01.vzScript", u"First run", 0, 0},
                    {u"Scripts\\Mission02.vzScript", u"Rocket duel", 2, 1},
                    {u"Scripts\\Mission03.vzScript", u"Chopper hunt", 3, 1},
                    {u"Scripts\\Mission04.vzScript", u"Taxi run", 2, 1},
                    {u"Scripts\\Mission05.vzScript", u"Night drive", 3, 1}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(missions[i].scripts.size(), 1u);
        EXPECT_EQ(missions[i].scripts[0], expected[i].script);
        EXPECT_EQ(missions[i].title, expected[i].title);
        EXPECT_FALSE(missions[i].description.empty());
        EXPECT_EQ(missions[i].opponentRule, expected[i].rule);
        EXPECT_EQ(missions[i].locked, expected[i].locked);
        EXPECT_EQ(missions[i].carHash[0], 0);
    }
    EXPECT_EQ(menu.missionSettingB, 42);
    EXPECT_EQ(menu.refreshed, 1);
    EXPECT_EQ(menu.missionPage->ready, 1);
    // The progress picks the record, wrapping past the last one.
    EXPECT_EQ(menu.missionPage->RecordFor(0), &missions[0]);
    EXPECT_EQ(menu.missionPage->RecordFor(6), &missions[1]);
}

TEST_F(SelectMenuTest, OpponentRulesListTheirCandidates) {
    VehicleDefs().push_back(TestCar(u"Dart", 3, 1));
    using C = vzOpponentCandidate;
    const struct {
        int32_t rule, player, skin;
        std::vector<C> expected;
    } cases[] = {
        {0, 0, 1, {{0, 0}, {0, 2}}},  // the player's car in its other skins
        {0, 2, 0, {}},  // a car with one skin: none
        {1, 0, 2, {{0, 2}}},  // the player's own choice
        {1, 0, -1, {{0, 0}}},  // a variant of -1 shows the first skin
        {2, 0, 0, {{1, 0}, {1, 1}}},  // the other cars of the same class
        {2, 2, 0, {}},  // none of the class: rule 0, one skin: none
        {3, 0, 0, {{2, 0}, {3, 0}}},  // every car of a higher class
        {3, 1, 0, {{2, 0}, {3, 0}}},
        {3, 3, 0, {}},  // none higher, none of the class, one skin
        {7, 0, 0, {}},  // an unknown rule
        {0, -1, 0, {}},  // the player's car has no definition
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << " player " << c.player);
        EXPECT_EQ(OpponentCandidates(c.rule, c.player, c.skin), c.expected);
    }
}

TEST_F(SelectMenuTest, TheStartNamesThreeAIPlayersAndDrawsEachCandidateOnceBeforeRepeating) {
    vzNewSelectMenu& menu = Open();
    // Rule 2 for a Beetle: the Arrow's three skins.
    Profile().progress = 1;
    Profile().carName = u"Beetle";
    ASSERT_TRUE(menu.StartSinglePlayer(false));
    EXPECT_EQ(audio.played, std::vector<std::string>{"CLICK.WAV"});
    EXPECT_EQ(started, std::vector<std::string>{"Maps\\World.VZW Scripts\\Mission02.vzScript"});
    const std::vector<vzPlayerChoice>& players = SelectMenuPlayers();
    ASSERT_EQ(players.size(), 4u);
    EXPECT_EQ(players[0].parameterName, u"Player 1");
    EXPECT_EQ(players[0].playerName, u"Tester");
    EXPECT_EQ(players[0].carName, u"Beetle");
    EXPECT_EQ(players[0].skin, 1);
    EXPECT_EQ(players[0].ai, 0);
    std::vector<int32_t> skins;
    for (int k = 1; k <= 3; ++k) {
        const vzPlayerChoice& ai = players[static_cast<size_t>(k)];
        EXPECT_EQ(ai.parameterName, Format("Player %d", k + 1));
        EXPECT_EQ(ai.playerName, Format("AI %d", k));
        EXPECT_EQ(ai.driverName, u"AI");
        EXPECT_EQ(ai.carName, u"Arrow");
        EXPECT_EQ(ai.ai, 1);
        skins.push_back(ai.skin);
    }
    std::sort(skins.begin(), skins.end());
    EXPECT_EQ(skins, (std::vector<int32_t>{0, 1, 2}));

    // Rule 3 from a Cobra (class 2): no higher class, no other Cobra class, one skin: the game
    // starts without AI players.
    Profile().progress = 2;
    Profile().carName = u"Cobra";
    Profile().carVariant = 0;
    menu.CreateSection();
    ASSERT_TRUE(menu.StartSinglePlayer(true));
    EXPECT_EQ(SelectMenuPlayers().size(), 1u);
    EXPECT_EQ(started.size(), 2u);
}

// Without a start of the program's own the story start goes through the front end's loading
// screen: it becomes the current module with the mission, and the players' parameters wait in
// the game's scene under low ids, below those the level's entities will take.
TEST_F(SelectMenuTest, TheStartLoadsTheMissionThroughTheLoadingScreen) {
    SelectMenuServices().startGame = nullptr;
    vzGameMLP game(false);
    vzNewSelectMenu& menu = Open();
    Profile().progress = 1;
    ASSERT_TRUE(menu.StartSinglePlayer(false));
    auto* screen = dynamic_cast<vzLoadScreen*>(Engine().CurrentModule());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mapPath, u"Maps\\World.VZW");
    EXPECT_EQ(screen->scriptPath, u"Scripts\\Mission02.vzScript");
    ASSERT_EQ(PlayerParameterIds().size(), 4u);
    for (int32_t id : PlayerParameterIds()) {
        EXPECT_LT(id, 100);
        EXPECT_NE(game.container->Find(id), nullptr);
    }
    EXPECT_EQ(game.container->idCounter, game.firstFreeId);
    Engine().SetModule(nullptr, false);
    DeleteLiveLoadScreens();
    DropPlayerParameters();
}

// Both car sections (story and lobby) show the same statistics: the definition's three, then
// the owned car's fuel and its damage in percent, or 60 and 0 for a car the player does not own.
TEST_F(SelectMenuTest, TheCarStatisticsShowTheOwnedCarsFuelAndDamageInPercent) {
    Profile().ownedCars = {{u"BEETLE", 0.75f, 25.0f}};
    const vzVehicleDef& beetle = *VehicleDefAt(1);
    const std::array<double, 5> owned = CarStatistics(beetle);
    EXPECT_EQ(owned[0], beetle.time0To100);
    EXPECT_EQ(owned[1], beetle.topSpeedFigure);
    EXPECT_EQ(owned[2], beetle.weight);
    EXPECT_DOUBLE_EQ(owned[3], 25.0);
    EXPECT_DOUBLE_EQ(owned[4], 25.0);
    const std::array<double, 5> other = CarStatistics(*VehicleDefAt(0));
    EXPECT_DOUBLE_EQ(other[3], 60.0);
    EXPECT_DOUBLE_EQ(other[4], 0.0);
}

TEST_F(SelectMenuTest, WithoutMissionFilesTheStartIsRefusedAndNoCarIsImposed) {
    // The sounds only: no mission files.
    TempFolder empty;
    ASSERT_TRUE(testsupport::CopyDemoData(empty, QZ_DEMO_DATA, {"Data.VZP"}));
    FileSources::Instance().Reset(empty.Path());
    vzNewSelectMenu& menu = Open();
    EXPECT_TRUE(menu.missionPage->groups[0].missions.empty());
    EXPECT_EQ(menu.missionPage->RecordFor(0), nullptr);
    Frame();
    EXPECT_EQ(menu.soloSection->chooser->forced, -1);
    EXPECT_FALSE(menu.StartSinglePlayer(false));
    EXPECT_EQ(audio.played, std::vector<std::string>{"FALSE.WAV"});
    EXPECT_TRUE(started.empty());
}

TEST_F(SelectMenuTest, AMissionsImposedCarLocksTheChoiceUntilReleased) {
    vzNewSelectMenu& menu = Open();
    vzSoloCarSection& section = *menu.soloSection;
    ASSERT_EQ(section.chooser->cars.size(), 3u);  // nothing owned: every car
    EXPECT_EQ(section.chooser->carIndex, 1);  // the profile's Beetle
    EXPECT_EQ(section.chooser->skin, 1);
    // Right and Left step through the cars.
    KeyTap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(section.chooser->carIndex, 2);
    KeyTap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(section.chooser->carIndex, 0);
    EXPECT_EQ(audio.Count("CLICK.WAV"), 2u);

    // Progress 6 maps to record 1 (of 5), which imposes the Cobra with a colour of -1.
    std::vector<vzMissionRecord>& missions = menu.missionPage->groups[0].missions;
    missions[1].carHash[0] = MissionNameHash(u"cobra");
    missions[1].carSkin[0] = -1;
    Profile().progress = 6;
    Frame();
    EXPECT_EQ(section.chooser->forced, MissionNameHash(u"COBRA"));
    EXPECT_EQ(section.chooser->shownDef, 2);
    EXPECT_EQ(section.chooser->shownSkin, 0);
    EXPECT_EQ(section.nextButton.enabled, 0);
    EXPECT_EQ(section.previousButton.label.red, 0.5f);
    EXPECT_EQ(section.carCaption.label.text, u"Cobra");
    KeyTap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(section.chooser->carIndex, 0);
    // Back at a record without a car the choice returns.
    Profile().progress = 3;
    Frame();
    EXPECT_EQ(section.chooser->forced, -1);
    EXPECT_EQ(section.nextButton.enabled, 1);
    EXPECT_EQ(section.carCaption.label.text, u"Arrow");
}

TEST_F(SelectMenuTest, OwnedCarsWithDefinitionsAreTheChoiceAndAnUnknownNamePicksTheFirst) {
    Profile().ownedCars = {{u"COBRA", 0.5f, 20.0f}, {u"GHOST", 1.0f, 10.0f}, {u"ARROW", 1.0f, 30.0f}};
    Profile().carName = u"Ghost";
    vzNewSelectMenu& menu = Open();
    vzSoloCarSection& section = *menu.soloSection;
    EXPECT_EQ(section.chooser->cars, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(section.chooser->carIndex, 0);
    EXPECT_EQ(section.chooser->skin, 0);
    // Only a car with several skins has skin buttons.
    EXPECT_TRUE(section.entries[0].skinButtons.empty());
    EXPECT_EQ(section.entries[1].skinButtons.size(), 3u);
    // The start stores the choice and the owned car's values.
    ASSERT_TRUE(menu.StartSinglePlayer(true));
    EXPECT_EQ(Profile().carName, u"Cobra");
    EXPECT_TRUE(SelectMenuPlayers()[0].owned);
    EXPECT_EQ(SelectMenuPlayers()[0].ownedCondition, 0.5f);
}

TEST_F(SelectMenuTest, TheStartButtonStartsWithItsOwnSoundAndEscapeGoesBack) {
    vzNewSelectMenu& menu = Open();
    for (int i = 0; i < 30; ++i) Frame(0.05f);  // the section slides into place
    // The start button at (300 + 317, 551), 100 x 30.
    ClickAtMenu(650, 565);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(audio.Count("CLICK.WAV"), 1u);  // the button's, not a second one
    // The option button toggles the option.
    const uint8_t option = menu.soloSection->optionOn;
    ClickAtMenu(575, 500);
    EXPECT_NE(menu.soloSection->optionOn, option);

    KeyTap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menu.leaving, 1);
    EXPECT_EQ(Engine().CurrentModule(), &mainMenu);
}

TEST_F(SelectMenuTest, DraggingThePreviewTurnsTheCarByTheSquareOfTheMotion) {
    vzCarChooser chooser(kPreviewWidth, kPreviewHeight);
    chooser.SetPreviewOrigin(100, 100);
    auto frame = [&](float dt) {
        input.Poll(dt);
        Engine().frameTime = dt;
        chooser.RenderPreview(dt);
    };
    // Left alone it turns one radian a second.
    frame(0.5f);
    EXPECT_FLOAT_EQ(chooser.angle, 0.5f);
    // A press in the top 30 units of the preview does not grab it.
    MoveTo(200, 120);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
    frame(0.25f);
    EXPECT_EQ(chooser.dragging, 0);
    EXPECT_FLOAT_EQ(chooser.angle, 0.75f);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, false);
    frame(0.0f);
    // Grabbed below it, 10 units to the right turn it back by 0.1 and 20 to the left on by 0.4.
    MoveTo(200, 200);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
    frame(0.0f);
    EXPECT_EQ(chooser.dragging, 1);
    testsupport::PushMouseMotion(10, 0);
    frame(0.1f);
    EXPECT_FLOAT_EQ(chooser.angle, 0.65f);
    testsupport::PushMouseMotion(-20, 0);
    frame(0.1f);
    EXPECT_FLOAT_EQ(chooser.angle, 1.05f);
    // Released: it turns by itself again.
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, false);
    frame(0.5f);
    EXPECT_EQ(chooser.dragging, 0);
    EXPECT_FLOAT_EQ(chooser.angle, 1.55f);
}

}  // namespace
