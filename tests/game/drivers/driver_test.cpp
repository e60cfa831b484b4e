// The driver base: attaching to players and cameras, changing cars, respawn, the links when either
// side goes first, and the car hooks it serves (driver, personDriven, OnCarHit, race clock).
#include <algorithm>

#include "game/characters/character.h"
#include "game/links/install.h"
#include "game/world/entity_camera.h"
#include "game/world/game_commands.h"
#include "game/world/world_object.h"
#include "tests/game/drivers/driver_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using drivertest::DriverTest;
using drivertest::Walker;

class CountingDriver : public vzDriver {
public:
    void OnCarHit() override { ++hits; }
    int32_t hits = 0;
};

TEST_F(DriverTest, AttachPointsTheCameraAtThePlayerAndKeepsOnlyTheFreeMode) {
    struct Case {
        int32_t modeBefore;
        int32_t modeAfter;
    };
    for (const Case& c : {Case{3, 0}, Case{15, 0}, Case{kCamModeFree, kCamModeFree}}) {
        vzCar* car = AddCar(u"Coupe");
        vzPlayer* player = AddPlayer(car);
        player->inCar = 0;
        auto* driver = new vzDriver;
        game->container->Add(driver);
        vzEntityCamera camera;
        camera.mode = c.modeBefore;
        driver->Attach(player, &camera);
        EXPECT_EQ(camera.mode, c.modeAfter);
        EXPECT_EQ(camera.target, player->id);
        EXPECT_EQ(player->driver, driver->id);
        EXPECT_EQ(player->inCar, 1) << "a player with a car is in it";
        EXPECT_EQ(car->GetDriver(), driver);
        EXPECT_EQ(driver->GetCamera(), &camera);
        game->container->Delete(driver);
    }
}

TEST_F(DriverTest, AttachWithoutCarSeatsThePlayerOnItsCharacter) {
    Walker* walker = AddWalker();
    vzPlayer* player = AddPlayer(nullptr);
    player->SetCharacter(walker->id);
    std::vector<vzObject*> attached;
    CharacterHooks().attach = [&](vzObject* character, vzObject* driver, vzPlayer* p, vzEntityCamera*) {
        attached = {character, driver, p};
    };
    vzDriver driver;
    driver.SetPlayer(player);
    EXPECT_EQ(player->inCar, 0);
    EXPECT_EQ(attached, (std::vector<vzObject*>{walker, nullptr, player}));
    EXPECT_EQ(driver.GetCar(), nullptr);
    EXPECT_EQ(driver.GetCharacter(), walker);
    driver.Respawn({0.0f, 5.0f, 0.0f}, {});  // no car: nothing
}

TEST_F(DriverTest, SetCarResetsTheOldCarsControlsButNotItsGear) {
    vzCar* car = AddCar(u"Coupe");
    vzPlayer* player = AddPlayer(car);
    vzDriver driver;
    driver.SetCar(car);  // no player yet: nothing
    driver.Attach(player, nullptr);
    car->throttle = 1.0f;
    car->brake = 0.5f;
    car->steering = -0.5f;
    car->handbrake = 1.0f;
    car->gear = 3;
    car->boost->SetBoosting(true);
    driver.SetCar(nullptr);
    EXPECT_EQ(car->throttle, 0.0f);
    EXPECT_EQ(car->brake, 0.0f);
    EXPECT_EQ(car->steering, 0.0f);
    EXPECT_EQ(car->handbrake, 0.0f);
    EXPECT_EQ(car->boost->boosting, 0);
    EXPECT_EQ(car->gear, 3);
    EXPECT_EQ(player->car, 0);
    EXPECT_TRUE(car->listeners.empty());
    EXPECT_EQ(driver.GetCar(), nullptr);

    vzCar* other = AddCar(u"Truck", {50.0f, 0.0f, 0.0f});
    driver.SetCar(other);
    EXPECT_EQ(driver.GetCar(), other);
    EXPECT_EQ(other->listeners, std::vector<int32_t>{player->id});
}

TEST_F(DriverTest, RespawnPlacesTheCarAtRest) {
    vzCar* car = AddCar(u"Coupe");
    vzPlayer* player = AddPlayer(car);
    vzDriver driver;
    driver.SetPlayer(player);
    car->gear = 1;
    Drive(car, 1.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_GT(car->GetVelocity().Length(), 10.0f);
    vzQuat turned;
    turned.RotateAxisAngle({0.0f, 1.0f, 0.0f}, 1.0f);
    driver.Respawn({300.0f, 0.0f, -40.0f}, turned);
    EXPECT_NEAR(car->GetPosition().x, 300.0f, 0.01f);
    EXPECT_NEAR(car->GetPosition().z, -40.0f, 0.01f);
    EXPECT_NEAR(car->GetOrientation().y, turned.y, 1e-4f);
    EXPECT_EQ(car->GetVelocity().Length(), 0.0f);
    // The wheels came along: left behind, their contacts would tear the body back.
    for (vzCarWheel& w : car->wheels) EXPECT_LT((w.sphere->GetPosition() - car->GetPosition()).Length(), 30.0f);
}

TEST_F(DriverTest, LinksSurviveEitherSideGoingFirst) {
    vzCar* car = AddCar(u"Coupe");
    vzPlayer* player = AddPlayer(car);
    auto* driver = new vzDriver;
    driver->AddToGame(0);
    driver->SetPlayer(player);
    ASSERT_EQ(DriverOfCar(car), driver);
    // The driver goes: the car has no driver.
    game->container->Delete(driver);
    EXPECT_EQ(car->GetDriver(), nullptr);
    // The player goes while a driver still points at it (its car with it).
    vzCar* other = AddCar(u"Coupe", {40.0f, 0.0f, 0.0f});
    vzPlayer* second = AddPlayer(other);
    vzDriver kept;
    kept.SetPlayer(second);
    Forget(other);
    game->container->Delete(second);
    EXPECT_EQ(kept.player, nullptr);
    EXPECT_EQ(kept.GetCar(), nullptr);
    kept.Respawn({}, {});
    // A car whose player link outlived the player finds no driver.
    vzCar* third = AddCar(u"Coupe", {80.0f, 0.0f, 0.0f});
    {
        vzPlayer gone;
        third->player = &gone;
    }
    EXPECT_EQ(third->GetDriver(), nullptr);
}

TEST_F(DriverTest, CarAsksItsDriverAboutHitsAndTheRaceClock) {
    vzCar* car = AddCar(u"Coupe");
    vzPlayer* player = AddPlayer(car);
    auto* driver = new CountingDriver;
    driver->AddToGame(0);
    driver->SetPlayer(player);
    EXPECT_FALSE(CarHooks().personDriven(car));
    driver->personDriven = 1;
    EXPECT_TRUE(CarHooks().personDriven(car));
    CarHooks().carHit(car, nullptr);
    EXPECT_EQ(driver->hits, 1);

    // The race clock runs only while the car has checkpoints and its driver is active.
    car->raceClock = 10.0f;
    Run(1.0f);
    EXPECT_FLOAT_EQ(car->raceClock, 10.0f);
    car->checkpoints.push_back(12345);
    driver->Deactivate();
    Run(1.0f);
    EXPECT_FLOAT_EQ(car->raceClock, 10.0f);
    driver->Activate();
    Run(1.0f);
    EXPECT_NEAR(car->raceClock, 9.0f, 1e-3f);
}

TEST_F(DriverTest, PlayersArePeoplePlayingAndTheLocalPlayerOwnsItsCar) {
    vzCar* car = AddCar(u"Coupe", {100.0f, 0.0f, 0.0f});
    vzCar* other = AddCar(u"Coupe", {-300.0f, 0.0f, 0.0f});
    vzPlayer* player = AddPlayer(car);
    vzPlayer* computer = AddPlayer(other);
    auto* person = new vzDriver;
    person->AddToGame(0);
    person->SetPlayer(player);
    person->personDriven = 1;
    auto* ai = new vzDriver;
    ai->AddToGame(0);
    ai->SetPlayer(computer);

    const std::vector<vzVec3> positions = CarHooks().playerPositions();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0].x, 100.0f, 0.01f);

    EXPECT_FALSE(CarHooks().isLocalPlayerCar(car));
    SetLocalPlayer(player);
    EXPECT_EQ(LocalPlayer(), player);
    EXPECT_TRUE(CarHooks().isLocalPlayerCar(car));
    EXPECT_FALSE(CarHooks().isLocalPlayerCar(other));
}

// The player list keeps a record for each person who played in the level: the end of a race
// takes the person's driver away, the player may lose its car, and the distance rules still find
// the player where it was; a new level starts an empty list.
TEST_F(DriverTest, ThePlayerListKeepsItsRecordsForTheLevel) {
    vzCar* car = AddCar(u"Coupe", {100.0f, 0.0f, 0.0f});
    vzPlayer* player = AddPlayer(car);
    auto* person = new vzDriver;
    person->AddToGame(0);
    person->SetPlayer(player);
    person->personDriven = 1;
    ASSERT_EQ(CarHooks().playerPositions().size(), 1u);

    // The race's end: the driver goes; the record follows the player's car.
    vzObject::Destroy(person);
    car->Place({400.0f, 0.0f, 0.0f}, car->GetOrientation(), {});
    std::vector<vzVec3> positions = CarHooks().playerPositions();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0].x, 400.0f, 0.01f);

    // The car goes: the record keeps where it was last.
    cars.erase(std::find(cars.begin(), cars.end(), car));
    vzObject::Destroy(car);
    positions = CarHooks().playerPositions();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0].x, 400.0f, 0.01f);

    // Another person joins beside the kept record.
    vzCar* second = AddCar(u"Coupe", {-300.0f, 0.0f, 0.0f});
    auto* other = new vzDriver;
    other->AddToGame(0);
    other->SetPlayer(AddPlayer(second));
    other->personDriven = 1;
    positions = CarHooks().playerPositions();
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_NEAR(positions[1].x, -300.0f, 0.01f);
    EXPECT_EQ(CarHooks().playerPositions().size(), 2u);  // each player once

    // A new level: the reset takes the players and their cars away.
    cars.clear();
    entity->LoadScript(u"Scripts\\Other.vzScript");
    EXPECT_TRUE(CarHooks().playerPositions().empty());
}

TEST_F(DriverTest, TheGameEntityMakesItsPlayerProxyAndANewOneWithEachScriptLoad) {
    vzPlayer* first = LocalPlayer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->scene, game->container.get());
    EXPECT_EQ(first->GetCar(), nullptr);
    const int32_t firstHandle = entity->player;
    // A script load resets the level: the old proxy leaves with it and the entity makes another.
    entity->LoadScript(u"Scripts\\Other.vzScript");
    EXPECT_EQ(game->container->Find(firstHandle), nullptr);
    vzPlayer* second = LocalPlayer();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(entity->player, firstHandle);
    EXPECT_EQ(second->scene, game->container.get());
}

TEST_F(DriverTest, TheTestCommandsTuneMoveAndSaveTheLocalPlayersCar) {
    vzCar* car = AddCar(u"Coupe");
    vzPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    player->SetCar(car->id);
    player->inCar = 1;
    vzPlayerCommandService& commands = PlayerCommandService();
    // The set-up of the camera mode is the car definition's (shared with its other cars).
    vzCamSetup* setup = commands.currentSetup(2);
    EXPECT_EQ(setup, &car->definition->cameras[2]);
    EXPECT_EQ(commands.currentSetup(9), nullptr) << "the camera's own modes have no car set-up";
    commands.teleport({40.0f, 30.0f, -20.0f}, vzQuat{});
    EXPECT_NEAR(car->GetPosition().x, 40.0f, 0.01f);
    EXPECT_NEAR(car->GetPosition().z, -20.0f, 0.01f);
    {
        TempFolder folder;
        folder.MakeFolder("Vehicles/Coupe");
        CurrentFolder here(folder.Path());
        EXPECT_TRUE(commands.saveCameraSetups());
        for (int32_t k = 1; k <= 8; ++k)
            EXPECT_EQ(folder.Get("Vehicles/Coupe/" + std::to_string(k) + ".CAM").size(), 65u) << k;
    }
    // Without a player nothing is tuned or written.
    entity->player = 0;
    EXPECT_EQ(commands.currentSetup(0), nullptr);
    EXPECT_FALSE(commands.saveCameraSetups());
}

TEST_F(DriverTest, TheCharacterOnFootTakesItsLinksStopsAndIsHealed) {
    InstallGameLinks(kDriverLinks);  // with the character's own hooks, which the fixture clears
    vzCar* car = AddCar(u"Coupe");
    auto* character = new vzCharacter(u"Demo");
    game->container->Add(character);
    character->Place({0.0f, 0.0f, 50.0f}, vzQuat{}, 0);
    vzPlayer* player = AddPlayer(car);
    player->SetCharacter(character->id);
    auto* driver = new vzDriver;
    driver->AddToGame(0);
    driver->SetPlayer(player);
    EXPECT_EQ(character->player, player);
    EXPECT_EQ(character->driver, nullptr) << "SetPlayer links only the player";
    driver->Attach(player, nullptr);
    EXPECT_EQ(character->driver, driver);
    // The human driver's uses: a dead player's character stops and the respawn heals it.
    character->SetMove(1.0f, 0.5f, 0.0f, false);
    character->aiming = 1;
    CharacterHooks().stopMoving(character);
    EXPECT_EQ(character->moveForward, 0.0f);
    EXPECT_EQ(character->aiming, 0);
    character->health = 3.0f;
    CharacterHooks().leaveStreet(character);
    CharacterHooks().restoreHealth(character);
    EXPECT_EQ(character->present, 0);
    EXPECT_EQ(character->health, character->maxHealth);
    // On foot the test commands tune and move the character.
    player->inCar = 0;
    SetLocalPlayer(player);
    EXPECT_EQ(PlayerCommandService().currentSetup(0), &character->camSetup);
    PlayerCommandService().teleport({10.0f, 0.0f, 70.0f}, vzQuat{});
    EXPECT_EQ(character->present, 1);
    EXPECT_NEAR(character->cameraAnchor.z, 70.0f, 0.01f);
}

// In the camera's own modes the mouse turns the on-foot character's set-up, which the camera
// keeps for the character; in the car those modes turn the camera's own set-up.
TEST_F(DriverTest, OnFootTheMouseTurnsTheCharactersSetupInTheCamerasOwnModes) {
    InstallGameLinks(kDriverLinks);
    vzCar* car = AddCar(u"Coupe");
    auto* character = new vzCharacter(u"Demo");
    game->container->Add(character);
    vzPlayer* player = AddPlayer(car);
    player->SetCharacter(character->id);
    player->inCar = 0;
    SetLocalPlayer(player);
    ASSERT_NE(game->camera, nullptr);
    vzEntityCamera& camera = *game->camera;
    for (int32_t mode : {kCamModeOwnSetup, kCamModeOwnSetup2}) {
        camera.mode = mode;
        character->camSetup.orientation = vzQuat{};
        camera.ownSetup.orientation = vzQuat{};
        input.mouse = vzVec3{10.0f, 0.0f, 0.0f};
        game->HandleInput();
        EXPECT_NE(character->camSetup.orientation, vzQuat{}) << mode;
        EXPECT_EQ(camera.ownSetup.orientation, vzQuat{}) << mode;
    }
    player->inCar = 1;
    const vzQuat onFoot = character->camSetup.orientation;
    game->HandleInput();
    EXPECT_NE(camera.ownSetup.orientation, vzQuat{});
    EXPECT_EQ(character->camSetup.orientation, onFoot);
    input.mouse = vzVec3{};
    SetLocalPlayer(nullptr);
}

TEST_F(DriverTest, TheWorldAsksTheLocalPlayerForItsModeAndBody) {
    vzCar* car = AddCar(u"Coupe", {100.0f, 0.0f, 0.0f});
    Walker* walker = AddWalker();
    vzPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    player->SetCar(car->id);
    player->SetCharacter(walker->id);
    player->inCar = 1;
    EXPECT_EQ(PlayerModeHook()(), 1);
    EXPECT_EQ(PlayerBodyHook()(), car->id);
    player->inCar = 0;
    EXPECT_EQ(PlayerModeHook()(), 2);
    EXPECT_EQ(PlayerBodyHook()(), walker->id);
    // The people playing: a person drives this player.
    std::vector<vzVec3> positions;
    PlayerPositionsHook()(positions);
    EXPECT_TRUE(positions.empty());
    auto* person = new vzDriver;
    person->AddToGame(0);
    person->SetPlayer(player);
    person->personDriven = 1;
    player->inCar = 1;
    PlayerPositionsHook()(positions);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0].x, 100.0f, 0.01f);
    entity->player = 0;
    EXPECT_EQ(PlayerModeHook()(), 0);
    EXPECT_EQ(PlayerBodyHook()(), 0);
}

}  // namespace
