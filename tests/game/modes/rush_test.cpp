// The race's player parameters, rush player nodes and start node on the demo cars: choices into
// the create-car nodes, the racer cars' names and entries, the drivers made for each kind of
// racer, the spoken countdown, the immediate start, the node lists and the race test command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>

#include "engine/core/language.h"
#include "engine/net/net_router.h"
#include "game/links/install.h"
#include "settings/profile.h"
#include "game/world/entity_camera.h"
#include "game/drivers/driver.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/drivers/race_driver.h"
#include "game/drivers/remote_driver.h"
#include "game/modes/race_finish.h"
#include "game/modes/race_services.h"
#include "game/modes/rush_nodes.h"
#include "game/script/car_nodes.h"
#include "tests/game/script/action_fixture.h"

namespace {

using actiontest::kStep;
using scripttest::Make;
using scripttest::TestScene;

constexpr int32_t kAiNameKey = 61234;

class RushTest : public actiontest::ActionTest {
protected:
    void SetUp() override {
        actiontest::ActionTest::SetUp();
        InstallRaceNodes();
        InstallGameLinks(kDriverLinks | kRaceLinks);
        ScriptParameters().clear();
        vzLanguages::Instance().Table()[kAiNameKey] = u"Rival";
        for (int32_t n = 0; n <= 3; ++n) vzLanguages::Instance().Table()[vzRushStart::kCountText + n] = Format("%d", n);
        vzLanguages::Instance().Table()[vzRushStart::kGoText] = u"GO";
    }
    void TearDown() override {
        actiontest::ActionTest::TearDown();
        ScriptParameters().clear();
        CarHooks() = vzCarHooks{};
        RespawnService() = vzRespawnService{};
    }

    vzScriptGame* MakeScriptGame() {
        auto* entity = new vzScriptGame(u"Scripts\\None.vzScript");
        game->container->Add(entity);
        game->scriptGame = entity;
        return entity;
    }
    vzRushCreatePlayerParameter* Parameter(int32_t n, const char16_t* vehicle, uint8_t computer, uint8_t local = 1) {
        auto* parameter = new vzRushCreatePlayerParameter;
        parameter->name = Format("Player %d", n);
        parameter->playerName = computer != 0 ? Format("AI %d", n) : vzString(u"Ann");
        parameter->vehicleName = vehicle;
        parameter->driverName = u"AI";
        parameter->computer = computer;
        parameter->local = local;
        parameter->AddToScene(game->container.get());
        return parameter;
    }
    template <class Node>
    Node* Add() {
        auto* node = new Node;
        game->container->Add(node);
        return node;
    }
    // A create-car node for a racer on the street x = -200, facing +z.
    vzCreateCar* CarNode(float x) {
        auto* node = Add<vzCreateCar>();
        node->vehicleType = u"Coupe";
        node->position = {x, 2.0f, -400.0f};
        node->rotation = {0.0f, 1.0f, 0.0f, 0.0f};
        node->maxHp = 1000.0f;
        node->hp = 800.0f;
        return node;
    }
    vzRushCreatePlayer* PlayerNode(int32_t n, vzCreateCar* car) {
        auto* node = Add<vzRushCreatePlayer>();
        node->parameterName = Format("Player %d", n);
        node->aiNameKey = kAiNameKey;
        node->links = {car->id};
        return node;
    }
    vzCar* MadeCar(vzCreateCar* node) {
        return node->createdCars.empty() ? nullptr : FindCar(game->container.get(), node->createdCars.back());
    }
    std::vector<std::string> Sounds() const {
        std::vector<std::string> out;
        for (const auto& shot : audio.oneShots) out.push_back(NarrowFromWide(shot.name));
        return out;
    }
};

TEST_F(RushTest, EachNodeServesItsOwnParametersWithTheirChoices) {
    vzScriptGame* entity = MakeScriptGame();
    vzRushCreatePlayerParameter* human = Parameter(1, u"Truck", 0);
    human->colour = 1;
    human->handicap = 0.5f;
    human->fuel = 30.0f;
    human->automaticGearbox = 0;
    vzRushCreatePlayerParameter* computer = Parameter(2, u"Buggy", 1);

    vzCreateCar* first = CarNode(-200.0f);
    vzCreateCar* noAi = CarNode(-180.0f);
    vzCreateCar* noSelect = CarNode(-160.0f);
    vzRushCreatePlayer* one = PlayerNode(1, first);
    vzRushCreatePlayer* skipsAi = PlayerNode(2, noAi);
    skipsAi->allowAi = 0;
    vzRushCreatePlayer* keepsCar = PlayerNode(2, noSelect);
    keepsCar->allowCarSelect = 0;
    for (vzRushCreatePlayer* node : {one, skipsAi, keepsCar}) node->TriggerSelf();

    // "Player 1" takes the human's whole choice; the car is named, seated and registered.
    EXPECT_EQ(first->vehicleType, vzString(u"Truck"));
    EXPECT_EQ(first->colour, 1);
    EXPECT_FLOAT_EQ(first->hp, 500.0f);
    EXPECT_FLOAT_EQ(first->fuel, 30.0f);
    EXPECT_EQ(first->automaticGearbox, 0);
    EXPECT_EQ(first->aiCar, 0);
    EXPECT_EQ(first->spotAllowed, 1);
    EXPECT_EQ(first->lightsOn, 1);
    vzCar* car = MadeCar(first);
    ASSERT_NE(car, nullptr);
    EXPECT_FLOAT_EQ(car->health, 500.0f);
    EXPECT_EQ(car->racerParameter, human->id);
    EXPECT_EQ(car->nameTag, vzString(u"Ann"));
    EXPECT_NE(car->driverModel, nullptr);
    EXPECT_EQ(one->Car(), car);
    ASSERT_EQ(entity->racers.size(), 1u);
    EXPECT_EQ(entity->racers[0].car, car->id);
    EXPECT_EQ(entity->racers[0].human, 1);

    // A computer parameter is skipped by a node that does not allow AI: no car at all.
    EXPECT_TRUE(noAi->createdCars.empty());
    EXPECT_EQ(noAi->vehicleType, vzString(u"Coupe"));

    // Without car select the node's own car stays; the flags still come from the parameter.
    EXPECT_EQ(noSelect->vehicleType, vzString(u"Coupe"));
    EXPECT_FLOAT_EQ(noSelect->hp, 800.0f);
    EXPECT_FLOAT_EQ(noSelect->fuel, 60.0f);
    EXPECT_EQ(noSelect->aiCar, 1);
    EXPECT_EQ(noSelect->spotAllowed, 1);
    vzCar* rival = MadeCar(noSelect);
    ASSERT_NE(rival, nullptr);
    EXPECT_EQ(rival->racerParameter, computer->id);
    EXPECT_EQ(rival->nameTag, vzString(u"Rival")) << "a computer racer is named by the node's text key";
    EXPECT_EQ(entity->racers.size(), 1u) << "computer racers are not registered";
    // The second racer's marker is red; positions beyond the fourth draw white.
    EXPECT_EQ(vzRushCreatePlayer::MarkerColour(1), (vzColour{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(vzRushCreatePlayer::MarkerColour(4), (vzColour{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(RushTest, TheNodeListsFollowTheNodesThatExist) {
    vzCreateCar* node = CarNode(-200.0f);
    vzRushCreatePlayer* a = PlayerNode(1, node);
    vzRushCreatePlayer* b = PlayerNode(2, node);
    auto* start = Add<vzRushStart>();
    ASSERT_EQ(RushPlayerNodes(), (std::vector<vzRushCreatePlayer*>{a, b}));
    ASSERT_EQ(RushStartNodes(), std::vector<vzRushStart*>{start});
    // A destroyed node leaves its list: the next one takes the first colour and the race test
    // never walks a freed node.
    game->container->Delete(a);
    EXPECT_EQ(RushPlayerNodes(), std::vector<vzRushCreatePlayer*>{b});
    game->container->Delete(start);
    EXPECT_TRUE(RushStartNodes().empty());
}

// The racers of one start: a local human, a local computer, another machine's racer and a car
// that no rush parameter made.
class RushStartTest : public RushTest {
protected:
    void SetUp() override {
        RushTest::SetUp();
        MakeScriptGame();
        Parameter(1, u"Coupe", 0);
        Parameter(2, u"Coupe", 1);
        Parameter(3, u"Coupe", 0, 0);
        for (int32_t n = 1; n <= 3; ++n) {
            carNodes.push_back(CarNode(-220.0f + 20.0f * static_cast<float>(n)));
            PlayerNode(n, carNodes.back())->TriggerSelf();
        }
        stray = CarNode(-120.0f);
        int32_t activator = 0;
        stray->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
        start = Add<vzRushStart>();
        for (vzCreateCar* node : carNodes) start->racerNodes.push_back(node->id);
        start->racerNodes.push_back(stray->id);
        counter = Add<vzCountTrigger>();
        counter->maxCount = 100;
        start->links = {counter->id};
    }
    vzDriver* DriverOf(int32_t n) { return DriverOfCar(MadeCar(carNodes[static_cast<size_t>(n - 1)])); }

    std::vector<vzCreateCar*> carNodes;
    vzCreateCar* stray = nullptr;
    vzRushStart* start = nullptr;
    vzCountTrigger* counter = nullptr;
};

TEST_F(RushStartTest, EachRacerGetsTheDriverOfItsKind) {
    Fire(start);
    ASSERT_EQ(start->drivers.size(), 3u) << "the stray car gets no driver";
    auto* human = dynamic_cast<vzHumanDriver*>(DriverOf(1));
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->GetCamera(), game->camera);
    EXPECT_EQ(LocalPlayer(), human->GetPlayer());
    auto* racer = dynamic_cast<vzRaceDriver*>(DriverOf(2));
    ASSERT_NE(racer, nullptr);
    EXPECT_EQ(racer->racerName, vzString(u"Player 2"));
    EXPECT_NE(dynamic_cast<vzRemoteDriver*>(DriverOf(3)), nullptr);
    EXPECT_EQ(DriverOfCar(MadeCar(stray)), nullptr);
    for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(DriverOf(n)->active, 0) << n;
}

TEST_F(RushStartTest, EveryNumberIsSpokenOnceWhateverTheStep) {
    const struct {
        const char* name;
        std::vector<float> steps;
    } cases[] = {
        {"frames", std::vector<float>(300, kStep)},
        {"half seconds", std::vector<float>(8, 0.5f)},
        {"2.5 to -0.2 at once", {0.5f, 2.7f, 0.1f}},
        {"one long step", {4.0f}},
    };
    const std::vector<std::string> spoken = {"AUDIO\\3.WAV", "AUDIO\\2.WAV", "AUDIO\\1.WAV", "AUDIO\\0.WAV"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        audio.oneShots.clear();
        counter->count = 0;
        Fire(start);
        EXPECT_FLOAT_EQ(start->countdown, vzRushStart::kCountdown);
        std::vector<std::string> heard;
        for (float dt : c.steps) {
            const bool before = start->countdown > 0.0f;
            start->Step(dt);
            // The drivers wait until the step that reaches 0.
            const bool started = start->countdown <= 0.0f;
            for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(DriverOf(n)->active, started ? 1 : 0);
            if (before && started) {
                EXPECT_EQ(Sounds().back(), "AUDIO\\0.WAV");
            }
        }
        EXPECT_EQ(Sounds(), spoken);
        EXPECT_EQ(counter->count, 1) << "the links fire once";
    }
    // The text counts down by whole seconds, shows the start text until -1, then nothing.
    const struct {
        float countdown;
        const char16_t* text;
    } texts[] = {{2.5f, u"2"}, {1.0f, u"1"}, {0.3f, u"0"}, {0.0f, u"GO"}, {-0.99f, u"GO"}, {-1.0f, u""}};
    for (const auto& t : texts) {
        start->countdown = t.countdown;
        EXPECT_EQ(start->CountdownText(), vzString(t.text)) << t.countdown;
    }
}

TEST_F(RushStartTest, StartNowReleasesTheDriversSilently) {
    start->StartNow();
    EXPECT_EQ(start->countdown, 0.0f);
    for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(DriverOf(n)->active, 1) << n;
    EXPECT_EQ(counter->count, 1);
    start->Step(kStep);
    EXPECT_TRUE(audio.oneShots.empty());
    EXPECT_EQ(counter->count, 1);
}

TEST_F(RushTest, TheRaceTestCommandStartsFourComputerRacersAtOnce) {
    // A race script: four rush player nodes with a car each, a start over their cars and a
    // finish with the cars as subjects.
    TestScene scene;
    auto* root = Make<vzStartTrigger>(scene);
    root->allowStart = 1;
    auto* finish = Make<vzFinish>(scene);
    auto* start = Make<vzRushStart>(scene);
    for (int32_t n = 1; n <= 4; ++n) {
        auto* car = Make<vzCreateCar>(scene);
        car->vehicleType = u"Buggy";
        car->position = {-260.0f + 20.0f * static_cast<float>(n), 2.0f, -400.0f};
        auto* player = Make<vzRushCreatePlayer>(scene);
        player->parameterName = Format("Player %d", n);
        player->links = {car->id};
        start->racerNodes.push_back(car->id);
        finish->SubjectLinks.push_back(car->id);
        root->links.push_back(player->id);
    }
    root->links.push_back(start->id);
    root->links.push_back(finish->id);
    Write(scene, root->id, "TestRace");
    // The nodes of the writer's scene go before the game's are made.
    RushPlayerNodes().clear();
    RushStartNodes().clear();
    FinishNodes().clear();

    game->testStart = true;
    vzScriptGame* entity = MakeScriptGame();
    ASSERT_TRUE(game->ExecuteCommand(u"PCPATH", u"TestRace"));
    EXPECT_EQ(entity->scriptName, vzString(u"TestRace"));
    ASSERT_EQ(PlayerEntities().size(), 4u);
    ASSERT_EQ(RushStartNodes().size(), 1u);
    vzRushStart* loaded = RushStartNodes()[0];
    EXPECT_EQ(loaded->countdown, 0.0f);
    ASSERT_EQ(loaded->drivers.size(), 4u);
    for (int32_t handle : loaded->drivers) {
        auto* driver = dynamic_cast<vzRaceDriver*>(game->container->Find(handle));
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->active, 1);
        ASSERT_NE(driver->GetCar(), nullptr);
        // The first vehicle of the list, not the script's own.
        EXPECT_EQ(driver->GetCar()->definition, VehicleDefAt(0));
    }
    ASSERT_EQ(FinishNodes().size(), 1u);
    EXPECT_EQ(FinishNodes()[0]->Running, 1);
    EXPECT_EQ(FinishNodes()[0]->Records.size(), 4u);
    EXPECT_EQ(FinishNodes()[0]->RaceClock, 0.0f);
    game->testStart = false;
}

// The end of a mission on a story profile whose file goes to the test's folder.
class RushEndTest : public RushTest {
protected:
    void SetUp() override {
        RushTest::SetUp();
        vzProfile& p = Profile();
        saved_ = {p.settingsPath, p.cash, p.ownedCars, p.carName, p.prologueDone, p.progress, p.missionResults};
        p.settingsPath = folder / "Test.MCS";
        p.cash = 100.0f;
        p.ownedCars = {{u"COUPE", 1.0f, 60.0f}, {u"BUGGY", 0.5f, 20.0f}};
        p.carName = u"COUPE";
        p.prologueDone = 1;
        p.progress = 2;
        p.missionResults.clear();
        RushEndScreens() = vzRushEndScreens{};
        RushEndScreens().storyMenu = [this] { screens.push_back("story menu"); };
        RushEndScreens().multiplayerScreen = [this] { screens.push_back("multiplayer"); };
        RushEndScreens().credits = [this] { screens.push_back("credits"); };
        RushEndScreens().setGameActive = [this](bool active) { screens.push_back(active ? "active" : "inactive"); };
        entity = MakeScriptGame();
        entity->scriptName = u"Mission01";
    }
    void TearDown() override {
        RushEndScreens() = vzRushEndScreens{};
        vzProfile& p = Profile();
        p.settingsPath = saved_.path;
        p.cash = saved_.cash;
        p.ownedCars = saved_.owned;
        p.carName = saved_.car;
        p.prologueDone = saved_.prologue;
        p.progress = saved_.progress;
        p.missionResults = saved_.results;
        RushTest::TearDown();
    }
    vzRushEndGame* EndNode(int32_t money, uint8_t showScores) {
        auto* node = Add<vzRushEndGame>();
        node->money = money;
        node->showHighScores = showScores;
        return node;
    }
    bool Saved() const { return std::filesystem::exists(folder / "Test.MCS"); }

    std::vector<std::string> screens;
    vzScriptGame* entity = nullptr;

private:
    struct {
        std::string path;
        float cash;
        std::vector<vzOwnedCar> owned;
        vzString car;
        uint8_t prologue;
        int32_t progress;
        std::vector<vzMissionResult> results;
    } saved_;
};

TEST_F(RushEndTest, WithoutScoresTheNodeBooksAtOnceAndOnlyOnce) {
    vzRushEndGame* node = EndNode(50, 0);
    // A second end node of the same script (made with it) does nothing once the first ran.
    vzRushEndGame* second = EndNode(50, 0);
    node->respect = 1;
    node->carsWon = {u"truck", u"coupe"};
    node->carsLost = {u"buggy"};
    Fire(node);
    vzProfile& p = Profile();
    EXPECT_FLOAT_EQ(p.cash, 150.0f);
    EXPECT_TRUE(Saved());
    ASSERT_EQ(p.missionResults.size(), 1u);
    EXPECT_EQ(p.missionResults[0].name, vzString(u"Mission01"));
    EXPECT_EQ(p.missionResults[0].result, 1);
    EXPECT_EQ(p.progress, 3);
    // Names match after upper-casing; an owned car won is neither added again nor chosen.
    ASSERT_EQ(p.ownedCars.size(), 2u);
    EXPECT_EQ(p.ownedCars[0].name, vzString(u"COUPE"));
    EXPECT_EQ(p.ownedCars[1].name, vzString(u"TRUCK"));
    EXPECT_EQ(p.ownedCars[1].fuel, 60.0f);
    EXPECT_EQ(p.carName, vzString(u"TRUCK"));
    EXPECT_EQ(screens, (std::vector<std::string>{"story menu", "inactive"}));

    // No confirmation is waited for: a later Enter books nothing again.
    input.pressed = {28};
    node->HandleMessage(msg::vzUserInput.id, nullptr, 0, 0);
    Fire(second);
    EXPECT_FLOAT_EQ(p.cash, 150.0f);
    EXPECT_EQ(screens.size(), 2u);
}

TEST_F(RushEndTest, LinksOnlyFireAndAnEmptyPurseEndsTheStory) {
    vzRushEndGame* linked = EndNode(50, 0);
    auto* counter = Add<vzCountTrigger>();
    counter->maxCount = 10;
    linked->links = {counter->id};
    Fire(linked);
    EXPECT_EQ(counter->count, 1);
    EXPECT_FLOAT_EQ(Profile().cash, 100.0f);
    EXPECT_TRUE(screens.empty());

    // Cash 100 and money -150: the profile starts over and the game-over script runs.
    Fire(EndNode(-150, 0));
    EXPECT_FLOAT_EQ(Profile().cash, 0.0f);
    EXPECT_EQ(Profile().prologueDone, 0);
    EXPECT_TRUE(Saved());
    EXPECT_EQ(entity->scriptName, vzString(u"GameOver"));
    EXPECT_FALSE(entity->roots.empty());
    EXPECT_TRUE(screens.empty());
}

TEST_F(RushEndTest, TheScoresShowUntilConfirmed) {
    // The player's car with its human driver; the camera goes to it in the outside view.
    Parameter(1, u"Coupe", 0);
    vzCreateCar* carNode = CarNode(-200.0f);
    PlayerNode(1, carNode)->TriggerSelf();
    auto* start = Add<vzRushStart>();
    start->racerNodes = {carNode->id};
    start->StartNow();
    vzCar* car = MadeCar(carNode);
    ASSERT_NE(DriverOfCar(car), nullptr);
    car->cash = 400;
    car->damageShown = 0.2f;
    car->fuelUsed = 10.0f;

    vzRushEndGame* node = EndNode(25, 1);
    Fire(node);
    EXPECT_EQ(DriverOfCar(car), nullptr) << "the player's car leaves its driver";
    EXPECT_EQ(game->camera->target, car->id);
    EXPECT_EQ(game->camera->mode, 9);
    ASSERT_EQ(node->storyScores.Size(), 1);
    EXPECT_EQ(node->storyScores[0].PlayerName, vzString(u"Ann"));
    EXPECT_FLOAT_EQ(node->storyScores[0].ValueA, 400.0f);
    EXPECT_EQ(node->shownMoney, 125);
    EXPECT_GE(RaceRecords().Find(u"Mission01"), 0);
    EXPECT_EQ(node->waiting, 1);
    EXPECT_FLOAT_EQ(Profile().cash, 100.0f) << "nothing is booked before the confirmation";

    node->HandleMessage(msg::vzUserInput.id, nullptr, 0, 0);
    EXPECT_EQ(node->waiting, 1);
    input.pressed = {57};  // Space
    node->HandleMessage(msg::vzUserInput.id, nullptr, 0, 0);
    EXPECT_EQ(node->waiting, 0);
    EXPECT_FLOAT_EQ(Profile().cash, 125.0f);
    EXPECT_EQ(screens, (std::vector<std::string>{"story menu", "inactive"}));
}

TEST_F(RushEndTest, AClientFollowsOnlyTheHostsActions) {
    // Two racers of a network game, the second with the better score.
    const int32_t cash[2] = {300, 500};
    for (int32_t n = 0; n < 2; ++n) {
        vzCreateCar* node = CarNode(-200.0f + 30.0f * static_cast<float>(n));
        Fire(node);
        vzCar* car = MadeCar(node);
        ASSERT_NE(car, nullptr);
        car->cash = cash[n];
        car->nameTag = Format("Racer %d", n + 1);
        entity->racers.push_back(vzRacerEntry{car->id, 1});
    }
    GameFrontEnd().returnToLobby = [this] {
        screens.push_back("lobby");
        return true;
    };
    vzNetClientRouter router;
    game->netClientRouter = &router;
    vzRushEndGame* node = EndNode(50, 1);
    int32_t show = 0;
    // A peer's frame (flags set) is not the host's.
    node->HandleMessage(msg::vzRushEndAction.id, &show, sizeof(show), 3);
    EXPECT_TRUE(node->networkScores.Empty());
    node->HandleMessage(msg::vzRushEndAction.id, &show, sizeof(show), 0);
    ASSERT_EQ(node->networkScores.Size(), 2);
    EXPECT_EQ(node->networkScores[0].PlayerName, vzString(u"Racer 2"));
    int32_t goOn = 1;
    node->HandleMessage(msg::vzRushEndAction.id, &goOn, 2, 0);  // short: ignored
    EXPECT_TRUE(screens.empty());
    node->HandleMessage(msg::vzRushEndAction.id, &goOn, sizeof(goOn), 0);
    // A network game books no money and returns to the lobby.
    EXPECT_FLOAT_EQ(Profile().cash, 100.0f);
    EXPECT_EQ(screens, (std::vector<std::string>{"lobby", "inactive"}));
    game->netClientRouter = nullptr;
    GameFrontEnd().returnToLobby = nullptr;
}

VZ_REGNAME(vzTestScoreScreen);

// A score screen the way the front end's are: a scene object with a back button's done flag.
class ScoreScreen : public vzObject {
    VZ_CLASS(ScoreScreen, vzObject, vzTestScoreScreen)
public:
    explicit ScoreScreen(bool network) : network(network) {}
    bool network;
    std::vector<int32_t> shownWith;  // the node's money at each showing
    bool done = false;
};

// The node makes its score screen with it (the network one in a network game), fills and shows
// it and puts it into the scene; the screen's back button confirms like Enter. The screen goes
// with the node: out of the scene when shown, deleted when never shown.
TEST_F(RushEndTest, TheScoreScreenShowsInTheSceneConfirmsAndGoesWithTheNode) {
    std::vector<ScoreScreen*> made;
    RushEndScreens().makeScores = [&](bool network) {
        made.push_back(new ScoreScreen(network));
        return made.back();
    };
    RushEndScreens().showScores = [](vzObject* screen, const vzRushEndGame& node, bool) {
        static_cast<ScoreScreen*>(screen)->shownWith.push_back(node.shownMoney);
    };
    RushEndScreens().scoresDone = [](vzObject* screen) { return static_cast<ScoreScreen*>(screen)->done; };
    vzRushEndGame* node = EndNode(25, 1);
    vzRushEndGame* unused = EndNode(25, 1);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FALSE(made[0]->network);
    EXPECT_EQ(node->scoreScreen, made[0]);
    EXPECT_EQ(made[0]->scene, nullptr) << "not in the scene before the end";

    Fire(node);
    ScoreScreen* screen = made[0];
    EXPECT_EQ(screen->shownWith, std::vector<int32_t>{125});
    ASSERT_NE(node->scoreScreenHandle, 0);
    EXPECT_EQ(game->container->Find(node->scoreScreenHandle), screen);
    node->HandleMessage(msg::vzUserInput.id, nullptr, 0, 0);
    EXPECT_EQ(node->waiting, 1);
    screen->done = true;
    node->HandleMessage(msg::vzUserInput.id, nullptr, 0, 0);
    EXPECT_EQ(node->waiting, 0);
    EXPECT_FLOAT_EQ(Profile().cash, 125.0f);

    // The game's reset takes the nodes out: the shown screen leaves the scene with its node, and
    // the other node's unshown screen is deleted with that node (the leak check sees it otherwise).
    const int32_t handles[3] = {node->scoreScreenHandle, node->id, unused->id};
    uint8_t payload = 0;
    game->container->Broadcast(msg::vzTriggerDestroy.id, &payload, 1, 0);
    for (int32_t handle : handles) EXPECT_EQ(game->container->Find(handle), nullptr);

    // In a network game the node makes the network screen.
    vzNetClientRouter router;
    game->netClientRouter = &router;
    EndNode(0, 1);
    game->netClientRouter = nullptr;
    ASSERT_EQ(made.size(), 3u);
    EXPECT_TRUE(made[2]->network);
}

TEST(RushEndScores, TheNetworkTableRanksByScoreAndKeepsTiesInOrder) {
    const struct {
        const char16_t* name;
        float cash, damage, fuel;
    } racers[] = {{u"a", 1000.0f, 0.5f, 50.0f},
                  {u"b", 800.0f, 0.0f, 0.0f},
                  {u"c", 800.0f, 0.0f, 0.0f},
                  {u"d", 900.0f, 0.0f, 0.0f},
                  {u"e", -10.0f, 0.0f, 0.0f}};
    vzScoreList list;
    for (const auto& r : racers) InsertByScore(list, vzScoreEntry{r.name, u"", r.cash, r.damage, r.fuel});
    std::vector<vzString> order;
    for (const vzScoreEntry& e : list.entries) order.push_back(e.PlayerName);
    // 900, 800, 800 (arrival order), 775, -10.
    EXPECT_EQ(order, (std::vector<vzString>{u"d", u"b", u"c", u"a", u"e"}));
}

}  // namespace
