// The human driver's controls: the default keyboard bindings drive a car through the real input
// device (synthetic SDL key events), the automatic and manual gearbox decisions, records sent only
// on change, the camera keys, the HUD toggle, respawn, kick and the dead player's brake.
#include "game/drivers/human_driver.h"

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input/di8_input.h"
#include "settings/profile.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/entity_camera.h"
#include "tests/game/drivers/driver_fixture.h"
#include "tests/support/sdl_events.h"

namespace {

using testsupport::PushKey;

// Counts the kicks it gets.
class Passenger : public vzObject {
    VZ_CLASS(Passenger, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestPassenger");
    // Routes the kick message to OnKick, so the count rises only when a message really reaches
    // this object.
    Passenger() { VZ_ON(msg::vzKickMessage, OnKick); }
    void OnKick() { ++kicks; }
    int32_t kicks = 0;
};

// A car, its player and a human driver wired to a real input device. A pushed SDL key event is
// read by the device, which the driver consults through Engine().input during Run, so a key has no
// effect until the game has stepped. A key stays held until its release is pushed.
class HumanDriverTest : public drivertest::DriverTest {
protected:
    void SetUp() override {
        window_ = testsupport::OpenInputWindow("driver", 200, 100);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        // The profile is shared by the whole process, so its bindings and selection are kept here
        // and put back in TearDown.
        savedControls_ = Profile().controlProfiles;
        savedSelection_ = Profile().selectedControlProfile;
        // With a single profile in the list, index 0 is the valid selection, and the keys used by
        // the tests do not depend on the user's settings.
        Profile().controlProfiles = {DefaultKeyboardProfile()};
        Profile().selectedControlProfile = 0;
        DriverTest::SetUp();
        record_.window = window_;
        keys.Init(&record_, false);
        Engine().input = &keys;
        car = AddCar(u"Coupe");
        player = AddPlayer(car);
        SetLocalPlayer(player);
        driver = new vzHumanDriver;
        game->container->Add(driver);
        driver->Attach(player, game->camera);
        Run(0.5f);  // settle on the ground
    }
    void TearDown() override {
        // The base teardown runs while the input device and its window still exist. The device is
        // then shut down before the window it was opened on is destroyed, and SDL quits last.
        DriverTest::TearDown();
        keys.Shutdown();
        SDL_DestroyWindow(window_);
        SDL_Quit();
        Profile().controlProfiles = savedControls_;
        Profile().selectedControlProfile = savedSelection_;
        // The respawn test installs a lambda that refers to one of its local variables; it must
        // not outlive that test.
        RespawnService() = vzRespawnService{};
    }
    // Presses (or releases) a key for the next input step.
    static void Key(SDL_Scancode scan, bool down) { PushKey(scan, down); }
    // A key pressed and released within one step.
    void Tap(SDL_Scancode scan) {
        // The run between press and release lets the driver see the key down. The second run lets
        // it see the key up, so the next Tap of the same key counts as a new press.
        Key(scan, true);
        Run(1.0f / 75.0f);
        Key(scan, false);
        Run(1.0f / 75.0f);
    }

    DI8Input keys;
    vzCar* car = nullptr;
    vzPlayer* player = nullptr;
    vzHumanDriver* driver = nullptr;

private:
    SDL_Window* window_ = nullptr;
    // A member, not a local of SetUp, so that the address given to keys.Init stays valid for the
    // whole test.
    WindowRecord record_;
    std::vector<vzControlProfile> savedControls_;
    int32_t savedSelection_ = 0;
};

TEST_F(HumanDriverTest, DefaultKeysDriveSteerBoostBrakeAndReverseTheCar) {
    // No gear key is pressed in this test: the forward gear and the later reverse both depend on
    // the automatic gearbox.
    ASSERT_EQ(car->automaticGearbox, 1);
    Key(SDL_SCANCODE_UP, true);
    Run(2.0f);
    EXPECT_GT(ForwardSpeed(car), 50.0f);
    EXPECT_GE(car->gear, 1);
    EXPECT_EQ(car->throttle, 1.0f);

    // Right, then left, turn the car opposite ways.
    float heading = Heading(car);
    Key(SDL_SCANCODE_RIGHT, true);
    Run(0.5f);
    EXPECT_EQ(car->steering, 1.0f);
    const float right = Heading(car) - heading;
    Key(SDL_SCANCODE_RIGHT, false);
    Key(SDL_SCANCODE_LEFT, true);
    // The reference heading is taken again, so the left turn is measured from where the right turn
    // ended.
    heading = Heading(car);
    Run(0.5f);
    EXPECT_EQ(car->steering, -1.0f);
    const float left = Heading(car) - heading;
    Key(SDL_SCANCODE_LEFT, false);
    EXPECT_GT(std::fabs(right), 0.05f);
    // Only the signs are compared: the product is negative when the two turns are opposite,
    // whichever way Heading counts as positive.
    EXPECT_LT(right * left, 0.0f) << right << " " << left;

    // Left Ctrl boosts while held.
    const float charge = car->boost->charge;
    Key(SDL_SCANCODE_LCTRL, true);
    // Up is still held here, so the boost acts on top of full throttle.
    Run(0.5f);
    EXPECT_EQ(car->boost->boosting, 1);
    EXPECT_LT(car->boost->charge, charge);
    Key(SDL_SCANCODE_LCTRL, false);
    Run(0.1f);
    EXPECT_EQ(car->boost->boosting, 0);

    // Down brakes the moving car, then backs it up.
    Key(SDL_SCANCODE_UP, false);
    Key(SDL_SCANCODE_DOWN, true);
    Run(0.2f);
    EXPECT_EQ(car->brake, 1.0f);
    EXPECT_GT(ForwardSpeed(car), 0.0f);
    // Long enough for the car to stop with Down still held. Once it is nearly at rest the same
    // pedal selects reverse and drives the car backwards.
    Run(6.0f);
    EXPECT_EQ(car->gear, -1);
    EXPECT_LT(ForwardSpeed(car), -5.0f);
}

TEST_F(HumanDriverTest, GearboxDecisions) {
    // One call of ChoosePedals: the car's state and the pedals going in, the record expected out.
    // In automatic mode the pedals swap roles with direction: at rest, brake 1 gives throttle 1 in
    // gear -1, while rolling back at -20 in gear -1, accelerate 1 gives brake 1.
    struct Case {
        const char* what;
        bool automatic;
        bool active;
        float forward;  // the car's forward speed
        int32_t gear;  // the car's gear before
        float accelerate;
        float brake;
        bool gearUp;
        bool gearDown;
        float throttleOut;
        float brakeOut;
        int32_t gearOut;  // 99: the gear ChooseGear(0.45) picks
    };
    const int32_t top = car->definition->forwardGears;
    const Case cases[] = {
        {"equal pedals: no reverse", true, true, 0.0f, 0, 1.0f, 1.0f, false, false, 0.0f, 1.0f, 99},
        {"accelerate", true, true, 0.0f, 0, 1.0f, 0.0f, false, false, 1.0f, 0.0f, 99},
        {"brake at rest reverses", true, true, 0.0f, 1, 0.0f, 1.0f, false, false, 1.0f, 0.0f, -1},
        {"rolling back: accelerate brakes", true, true, -20.0f, -1, 1.0f, 0.0f, false, false, 0.0f, 1.0f, -1},
        {"brake while moving", true, true, 30.0f, 2, 0.0f, 0.6f, false, false, 0.0f, 0.6f, 99},
        {"inactive: nothing", true, false, 0.0f, 2, 1.0f, 0.0f, false, false, 0.0f, 0.0f, 0},
        {"manual down to neutral", false, true, 0.0f, 1, 0.5f, 0.25f, false, true, 0.5f, 0.25f, 0},
        {"manual down to reverse", false, true, 0.0f, 0, 0.0f, 0.0f, false, true, 0.0f, 0.0f, -1},
        {"manual stays in reverse", false, true, 0.0f, -1, 0.0f, 0.0f, false, true, 0.0f, 0.0f, -1},
        {"manual top gear stays", false, true, 0.0f, top, 0.0f, 0.0f, true, false, 0.0f, 0.0f, top},
        {"manual inactive keeps gear", false, false, 0.0f, 2, 0.0f, 0.0f, true, false, 0.0f, 0.0f, 2},
    };
    for (const Case& c : cases) {
        // A car faces -z, so a forward speed of 30 is a velocity of -30 along z.
        car->Place({0.0f, 0.0f, 0.0f}, {}, {0.0f, 0.0f, -c.forward});
        Run(0.05f);
        // Set after the run, so that nothing in those steps can replace the case's starting gear.
        car->gear = c.gear;
        vzCarInputRecord out;
        vzHumanDriver::ChoosePedals(*car, c.automatic, c.active, c.accelerate, c.accelerate >= 0.05f, c.brake,
                                    c.brake >= 0.05f, c.gearUp, c.gearDown, out);
        EXPECT_EQ(out.throttle, c.throttleOut) << c.what;
        EXPECT_EQ(out.brake, c.brakeOut) << c.what;
        // For 99 the expected gear is asked of the car in its present state, so the table does not
        // depend on the car's gear ratios.
        EXPECT_EQ(out.gear, c.gearOut == 99 ? car->ChooseGear(0.45f) : c.gearOut) << c.what;
    }
}

TEST_F(HumanDriverTest, SendsARecordOnlyWhenTheInputChanges) {
    // Counted after SetUp has let the car settle, so records sent by then do not matter.
    const int32_t before = driver->inputsSent;
    Run(0.2f);
    EXPECT_EQ(driver->inputsSent, before) << "idle: nothing to send";
    Key(SDL_SCANCODE_LEFT, true);
    Run(0.2f);
    // Left is held over many steps but adds one record; the release below adds the second.
    EXPECT_EQ(driver->inputsSent, before + 1);
    Key(SDL_SCANCODE_LEFT, false);
    Run(0.2f);
    EXPECT_EQ(driver->inputsSent, before + 2);
    EXPECT_EQ(car->steering, 0.0f);
}

TEST_F(HumanDriverTest, CameraKeysLookBackAndTheHudToggle) {
    vzEntityCamera* camera = game->camera;
    Key(SDL_SCANCODE_F3, true);
    Run(0.05f);
    EXPECT_EQ(camera->mode, 2);
    Key(SDL_SCANCODE_F3, false);
    // The last view mode, so one press of C has to go round to 0 instead of on to 8.
    camera->mode = 7;
    Tap(SDL_SCANCODE_C);
    EXPECT_EQ(camera->mode, 0) << "the view modes wrap";
    Key(SDL_SCANCODE_B, true);
    Run(0.05f);
    EXPECT_EQ(camera->reverse, 1);
    Key(SDL_SCANCODE_B, false);
    Run(0.05f);
    EXPECT_EQ(camera->reverse, 0);
    ASSERT_TRUE(HudVisible());
    Tap(SDL_SCANCODE_SCROLLLOCK);
    EXPECT_FALSE(HudVisible());
    Tap(SDL_SCANCODE_SCROLLLOCK);
    EXPECT_TRUE(HudVisible());
}

// The driver aims the game camera at its player: in the bumper view the player's own car is not
// drawn and makes no smoke, sparks or flares; in the chase view it is.
TEST_F(HumanDriverTest, TheBumperViewHidesThePlayersOwnCar) {
    vzEntityCamera* camera = game->camera;
    ASSERT_EQ(camera->target, player->id) << "the camera follows the player, not the car";
    // Asks the car whether this camera sees it; the car writes its answer into the message's own
    // payload.
    auto ask = [&] {
        carmsg::VisTest test;
        test.camera = camera;
        car->HandleMessage(msg::vzVisTest.id, &test, sizeof(test), 0);
        return test.visible;
    };
    camera->SetPosition(car->LocalToWorld({0.0f, 20.0f, 60.0f}));  // behind the car, as the chase view
    // The qualified call runs the base camera's update for the position set by hand, not an
    // override in vzEntityCamera.
    camera->vzCamera::Update();
    const vzVec3 outside = camera->Position();
    const vzQuat looking = camera->orientation;
    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(car->effectsOn, 1);
    Key(SDL_SCANCODE_F3, true);
    Run(0.05f);
    ASSERT_EQ(camera->mode, 2);
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(car->effectsOn, 0);
    Key(SDL_SCANCODE_F3, false);
    camera->mode = 0;  // back in the chase view, where it was
    camera->orientation = looking;
    camera->SetPosition(outside);
    camera->vzCamera::Update();
    EXPECT_EQ(ask(), 1);
}

TEST_F(HumanDriverTest, RespawnOnlyWhenNearlyStillAndKickThePassenger) {
    int32_t asked = 0;
    RespawnService().nearestPathNode = [&](vzObject*, vzVec3& position) {
        ++asked;
        position = {500.0f, 0.0f, 500.0f};
        return 0;
    };
    // Speed 100 reads as 36 km/h, so 20 is 20 x 0.36 = 7.2 km/h: too fast, and the respawn service
    // is not even asked.
    car->body->SetLinearVelocity({0.0f, 0.0f, -20.0f});  // 7.2 km/h
    Tap(SDL_SCANCODE_R);
    EXPECT_EQ(asked, 0);
    car->Place({0.0f, 0.0f, 0.0f}, {}, {});
    Tap(SDL_SCANCODE_R);
    EXPECT_EQ(asked, 1);
    // The tolerance is wide because the car goes on moving in the steps that Tap runs after the
    // respawn.
    EXPECT_NEAR(car->GetPosition().x, 500.0f, 1.0f) << "the driver respawned the car";

    auto* passenger = new Passenger;
    game->container->Add(passenger);
    car->passenger = passenger->id;
    Tap(SDL_SCANCODE_K);
    EXPECT_EQ(passenger->kicks, 1);
}

TEST_F(HumanDriverTest, DeadPlayerBrakesOnce) {
    Key(SDL_SCANCODE_UP, true);
    Run(0.5f);
    const int32_t before = driver->inputsSent;
    // The driver takes the player for dead from the car's health. Up stays held, so the brake
    // record has to override a pressed throttle, and it is sent once, not at each step.
    car->health = 0.0f;
    Run(0.5f);
    EXPECT_EQ(driver->inputsSent, before + 1);
    EXPECT_EQ(driver->lastInput.brake, 1.0f);
    EXPECT_EQ(driver->lastInput.throttle, 0.0f);
    // Compared whole: no other flag may be set in the dead player's record.
    EXPECT_EQ(driver->lastInput.flags, kCarInputDirectSteering);
}

}  // namespace

namespace {

TEST_F(HumanDriverTest, RespawnSeatsAPlayerOnFootBackInItsCar) {
    drivertest::Walker* walker = AddWalker();
    player->SetCharacter(walker->id);
    // The hooks log their names here, so comparing the vectors checks the order of the calls as
    // well as their number.
    std::vector<std::string> calls;
    CharacterHooks().leaveStreet = [&](vzObject*) { calls.push_back("leave"); };
    CharacterHooks().restoreHealth = [&](vzObject*) { calls.push_back("health"); };
    // On foot, though the player still has its car: Respawn has to move the car and seat the
    // player in it.
    player->inCar = 0;
    driver->Respawn({40.0f, 0.0f, 0.0f}, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"leave", "health"}));
    EXPECT_EQ(player->inCar, 1);
    EXPECT_NEAR(car->GetPosition().x, 40.0f, 0.01f);
    calls.clear();
    // inCar is 1 after the first respawn, so the leaveStreet hook is skipped and only the health
    // is restored.
    driver->Respawn({0.0f, 0.0f, 0.0f}, {});
    EXPECT_EQ(calls, std::vector<std::string>{"health"}) << "already in the car";
}

}  // namespace
