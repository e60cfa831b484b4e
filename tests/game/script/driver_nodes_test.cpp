// The driver nodes through loaded missions: a computer driver put into a created car chases its
// target, replacing and removing such drivers, the player seated by the human driver node and
// driving with the keyboard, and the fields of old dumps.
#include <gtest/gtest.h>

#include "game/links/install.h"
#include "settings/profile.h"
#include "game/characters/character.h"
#include "game/drivers/ai_driver.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/script/car_nodes.h"
#include "game/script/character_nodes.h"
#include "game/script/driver_nodes.h"
#include "game/vehicles/car_special.h"
#include "platform/dinput/dinput.h"
#include "tests/game/script/action_fixture.h"

using namespace actiontest;

namespace {

// Builds small missions node by node, plays them, and checks the cars, drivers and players that
// come out in the running game. The nodes made in a scene are only the source: once Play has run,
// the tests fetch the loaded nodes with One or All and read results from those. Missions list
// their car nodes ahead of the nodes that need the cars. The fixture replaces process-wide state
// (the profile's controls, the car creation hook, the local player), so its set-up and tear-down
// must stay paired. The last test plays nothing and feeds hand-built bytes to the reader instead.
class DriverNodes : public ActionTest {
protected:
    void SetUp() override {
        // The profile is shared by the whole process, so its controls are copied before the next
        // lines overwrite them.
        savedControls_ = Profile().controlProfiles;
        savedSelection_ = Profile().selectedControlProfile;
        Profile().controlProfiles = {DefaultKeyboardProfile()};
        Profile().selectedControlProfile = 0;
        ActionTest::SetUp();
        InstallGameLinks(kDriverLinks);
        // Records each request as car id and model name, for tests to compare. The lambda holds
        // this fixture's pointer, so the hook must not outlive the fixture.
        CreateCarHooks().seatDriverModel = [this](vzCar* car, const vzString& model) {
            seated.emplace_back(car->id, model);
        };
    }
    void TearDown() override {
        // Dropped first, because the hook writes into this fixture's list and a call after its
        // destruction would touch freed memory.
        CreateCarHooks() = vzCreateCarHooks{};
        ActionTest::TearDown();
        // The local player is global too; clearing it keeps the next test from starting with a
        // player of a game already torn down.
        SetLocalPlayer(nullptr);
        RespawnService() = vzRespawnService{};
        Profile().controlProfiles = savedControls_;
        Profile().selectedControlProfile = savedSelection_;
    }
    // The node makes no car by itself: the caller still has to link it from the root or from
    // another node that fires.
    vzCreateCar* CarNode(TestScene& scene, const vzVec3& at) {
        auto* node = scripttest::Make<vzCreateCar>(scene);
        node->vehicleType = u"Coupe";
        node->position = at;
        return node;
    }
    static float Distance(vzCar* a, vzCar* b) { return (a->GetPosition() - b->GetPosition()).Length(); }

    // One entry per hook call in call order, so the size also shows that a model was not seated
    // twice.
    std::vector<std::pair<int32_t, vzString>> seated;

private:
    std::vector<vzControlProfile> savedControls_;
    int32_t savedSelection_ = 0;
};

}  // namespace

TEST_F(DriverNodes, AComputerDriverTakesTheActivatorsCarAndChasesItsTarget) {
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    vzCreateCar* prey = CarNode(scene, {0.0f, 0.0f, 0.0f});
    vzCreateCar* hunter = CarNode(scene, {0.0f, 0.0f, 1200.0f});
    auto* ai = scripttest::Make<vzCreateAIDriver>(scene);
    auto* counter = scripttest::Make<vzCountTrigger>(scene);
    // Far above the single firing expected, so the count can be read as the number of times the
    // driver node fired its links.
    counter->maxCount = 100;
    ai->targets = {prey->id};
    ai->deviceOn = 1;
    ai->lightsOn = 1;
    ai->maxSpeed = 400.0f;
    ai->targetWeight = 0.8f;
    ai->driverModel = u"Models\\Driver.VZM";
    ai->links = {counter->id};
    // The driver node names no car sources, so it takes the car of the node that fires it, here
    // the hunter.
    hunter->links = {ai->id};
    // The prey comes first: its car has to exist when the hunter's firing reaches the driver node,
    // which looks up its target through the prey's node.
    root->links = {prey->id, hunter->id};
    Play(scene, root->id, "Hunt");

    vzCreateAIDriver* node = One<vzCreateAIDriver>();
    const std::vector<int32_t> equipped = Targets(node);
    ASSERT_EQ(equipped.size(), 1u);
    vzCar* car = FindCar(game->container.get(), equipped[0]);
    ASSERT_NE(car, nullptr);
    auto* driver = dynamic_cast<vzAIDriver*>(DriverOfCar(car));
    ASSERT_NE(driver, nullptr);
    EXPECT_FLOAT_EQ(driver->maxSpeed, 400.0f);
    // Neither this nor the option below was set on the node, so both check defaults that reach the
    // driver.
    EXPECT_EQ(driver->useWeapons, 1);
    EXPECT_EQ(driver->options[0], 1);
    ASSERT_EQ(driver->targets.size(), 1u);
    EXPECT_FLOAT_EQ(car->targetWeight, 0.8f);
    EXPECT_EQ(car->lightsOn, 1);
    ASSERT_NE(car->horn, nullptr);
    EXPECT_EQ(car->horn->active, 1);
    ASSERT_EQ(seated.size(), 1u);
    EXPECT_EQ(seated[0], std::make_pair(car->id, vzString(u"Models\\Driver.VZM")));
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);

    // The prey is the other created car; the hunter closes in on it through its own physics.
    std::vector<vzCar*> cars = All<vzCar>();
    ASSERT_EQ(cars.size(), 2u);
    // The order of the list is not relied on: whichever car the driver node did not equip is the
    // prey.
    vzCar* target = cars[0] == car ? cars[1] : cars[0];
    const float start = Distance(car, target);
    Run(4.0f);
    EXPECT_EQ(driver->currentTarget, target->id);
    EXPECT_GT(car->GetVelocity().Length(), 50.0f);
    // The cars start about 1200 apart, so the gap must shrink to under about 900 in four seconds,
    // an average of 75 units a second. The prey has no driver, so the closing is the hunter's
    // work.
    EXPECT_LT(Distance(car, target), start - 300.0f);
}

TEST_F(DriverNodes, ReequippingReplacesTheDriverAndDestroyRemovesOnlyTheEquippedCarsDrivers) {
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    vzCreateCar* first = CarNode(scene, {0.0f, 0.0f, 0.0f});
    vzCreateCar* second = CarNode(scene, {300.0f, 0.0f, 0.0f});
    auto* ai = scripttest::Make<vzCreateAIDriver>(scene);
    auto* other = scripttest::Make<vzCreateAIDriver>(scene);
    // The root fires these driver nodes directly and brings no car with it, so each has to name
    // the car node it equips.
    ai->carSources = {first->id};
    other->carSources = {second->id};
    root->links = {first->id, second->id, ai->id, other->id};
    Play(scene, root->id, "Replace");

    auto nodes = All<vzCreateAIDriver>();
    ASSERT_EQ(nodes.size(), 2u);
    vzCreateAIDriver* firstNode = nodes[0];
    // Using at makes the test fail with an exception if the node equipped nothing, where plain
    // indexing would read past an empty list.
    vzCar* car = FindCar(game->container.get(), Targets(firstNode).at(0));
    vzCar* otherCar = FindCar(game->container.get(), Targets(nodes[1]).at(0));
    ASSERT_NE(car, nullptr);
    ASSERT_NE(otherCar, nullptr);
    vzDriver* oldDriver = DriverOfCar(car);
    ASSERT_NE(oldDriver, nullptr);
    // The id is kept because the driver is destroyed by the second firing; afterwards it can be
    // looked up by id, but the old pointer must not be followed.
    const int32_t oldHandle = oldDriver->id;
    // Non-zero values make the reset visible: with the controls already at zero, the checks after
    // the firing would pass without any reset.
    car->throttle = 1.0f;
    car->brake = 0.5f;

    Fire(firstNode);
    EXPECT_EQ(game->container->Find(oldHandle), nullptr);
    vzDriver* newDriver = DriverOfCar(car);
    ASSERT_NE(newDriver, nullptr);
    EXPECT_NE(newDriver->id, oldHandle);
    // The old driver left the car with its controls reset; the new one has not driven yet.
    EXPECT_EQ(car->throttle, 0.0f);
    EXPECT_EQ(car->brake, 0.0f);
    // Still one driver for each of the two cars: firing again replaced a driver and did not add a
    // third.
    EXPECT_EQ(All<vzAIDriver>().size(), 2u);
    // The old driver's proxy went with it, the car stayed.
    EXPECT_EQ(All<vzCar>().size(), 2u);

    auto* remover = new vzDestroyAIDriver();
    // The link names the driver node whose equipped cars lose their drivers. The other driver node
    // is not named, so its car keeps its own.
    remover->links = {firstNode->id};
    remover->resetControls = 1;
    game->container->Add(remover);
    Fire(remover);
    EXPECT_EQ(DriverOfCar(car), nullptr);
    // Nothing of the car points at the proxy that went with the driver.
    EXPECT_EQ(car->player, nullptr);
    EXPECT_NE(DriverOfCar(otherCar), nullptr);
    EXPECT_EQ(All<vzCar>().size(), 2u);
    EXPECT_EQ(All<vzAIDriver>().size(), 1u);
}

TEST_F(DriverNodes, TheHumanDriverNodeSeatsThePlayerInTheNewCarWhoDrivesItWithTheKeys) {
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    vzCreateCar* carNode = CarNode(scene, {0.0f, 0.0f, 0.0f});
    auto* human = scripttest::Make<vzCreateHumanDriver>(scene);
    auto* counter = scripttest::Make<vzCountTrigger>(scene);
    counter->maxCount = 100;
    human->links = {counter->id};
    // The human driver node has no targets of its own, so the car reaches it through this link, as
    // the activator.
    carNode->links = {human->id};
    root->links = {carNode->id};
    Play(scene, root->id, "Seat");

    vzCar* car = One<vzCar>();
    ASSERT_NE(car, nullptr);
    vzPlayer* local = LocalPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetCar(), car);
    EXPECT_EQ(local->inCar, 1);
    auto* driver = dynamic_cast<vzHumanDriver*>(DriverOfCar(car));
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->id, One<vzCreateHumanDriver>()->createdDriver);
    ASSERT_NE(game->camera, nullptr);
    // The camera follows the player's proxy and not the car itself, so the ids compared here are
    // the player's.
    EXPECT_EQ(game->camera->target, local->id);
    EXPECT_EQ(Targets(One<vzCreateHumanDriver>()), (std::vector<int32_t>{local->id}));
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);
    // The cars now count the player as someone playing.
    ASSERT_TRUE(CarHooks().playerPositions);
    EXPECT_EQ(CarHooks().playerPositions().size(), 1u);

    Run(0.5f);
    // Taken after half a second without keys, so that any settling of the new car is not counted
    // as driving.
    const vzVec3 start = car->GetPosition();
    // The key works because the set-up made the default keyboard profile the selected one; the
    // held set stands for the keys that are down.
    input.held.insert(DIK_UP);
    Run(2.0f);
    input.held.clear();
    EXPECT_GT((car->GetPosition() - start).Length(), 50.0f);

    // Reset takes the driver out of the car.
    const int32_t driverHandle = driver->id;
    One<vzCreateHumanDriver>()->HandleMessage(msg::vzTriggerReset.id, nullptr, 0, 0);
    // Looked up by the id saved before the reset, since the driver pointer is no longer valid.
    EXPECT_EQ(game->container->Find(driverHandle), nullptr);
    EXPECT_EQ(DriverOfCar(car), nullptr);
    EXPECT_EQ(One<vzCreateHumanDriver>()->createdDriver, 0);
}

TEST_F(DriverNodes, TheHumanDriverTakesTheTargetsCarAndTheActivatorsCharacter) {
    // The targets name only a car; the firing character node supplies the character.
    TestScene scene;
    auto* root = scripttest::Make<vzStartTrigger>(scene);
    vzCreateCar* carNode = CarNode(scene, {0.0f, 0.0f, 0.0f});
    auto* person = scripttest::Make<vzCreateCharacter>(scene);
    person->characterName = u"Demo";
    auto* human = scripttest::Make<vzCreateHumanDriver>(scene);
    human->targets = {carNode->id};
    person->links = {human->id};
    // The car node fires before the person, whose link sets off the human driver node, so the
    // targeted car already exists by then.
    root->links = {carNode->id, person->id};
    Play(scene, root->id, "CarAndPerson");

    vzPlayer* local = LocalPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetCar(), One<vzCar>());
    EXPECT_EQ(local->GetCharacter(), One<vzCharacter>());
}

TEST_F(DriverNodes, OldDumpsKeepTheDefaultsOfLaterFields) {
    // Data version 2: one car source reference, the always-read fields, then the targets.
    scripttest::Bytes b;
    b.Header(1, 2).I(0).U(static_cast<uint32_t>(names::vzCreateAIDriver.id));
    // The first pair is a reference stored as null, and the 7 comes back as the weapon level.
    b.I(1).I(0).I(7).B(0).B(0).B(1).B(0).S("").I(0).T();
    TestScene scene;
    auto* node = scripttest::ReadOneRoot<vzCreateAIDriver>(scene, b.data);
    ASSERT_NE(node, nullptr);
    // A null car source is dropped, unlike the null targets of the human driver node below, which
    // still take up an entry.
    EXPECT_TRUE(node->carSources.empty());
    EXPECT_EQ(node->weaponLevel, 7);
    EXPECT_EQ(node->deviceOn, 1);
    EXPECT_FLOAT_EQ(node->maxSpeed, 1000000.0f);
    EXPECT_FLOAT_EQ(node->throttleLevel, 1.0f);
    EXPECT_EQ(node->useWeapons, 1);
    EXPECT_EQ(node->aiOption1, 1);
    EXPECT_EQ(node->aiOption2, 0);
    EXPECT_EQ(node->aiOption3, 0);
    EXPECT_TRUE(node->driverModel.empty());
    EXPECT_FLOAT_EQ(node->targetWeight, 0.5f);

    struct Case {
        int32_t dataVersion;
        std::vector<int32_t> refs;  // the stored references, -1 for a null one
        size_t kept;
    };
    // Version 1 stores one reference and version 8 stores two, of which one is kept; version 40
    // stores a counted list, here empty.
    for (const Case& c : {Case{1, {-1}, 1}, Case{8, {-1, -1}, 1}, Case{40, {}, 0}}) {
        scripttest::Bytes h;
        h.Header(1, c.dataVersion).I(0).U(static_cast<uint32_t>(names::vzCreateHumanDriver.id));
        // Versions after 8 put the number of references first; up to 8 the number is fixed by the
        // version and not written.
        if (c.dataVersion > 8) h.I(0);
        int32_t index = 1;
        // Only the length of refs matters: each entry is written as a running index and a zero for
        // null. The index starts at 1 because the root above used 0.
        for (size_t i = 0; i < c.refs.size(); ++i) h.I(index++).I(0);
        h.T();
        // A fresh scene for each case, so the one root expected below cannot be left over from an
        // earlier version.
        TestScene s;
        std::vector<int32_t> r;
        scripttest::ReadBytes(s, h.data, r);
        ASSERT_EQ(r.size(), 1u) << c.dataVersion;
        auto* human = dynamic_cast<vzCreateHumanDriver*>(s.Find(r[0]));
        ASSERT_NE(human, nullptr);
        EXPECT_EQ(human->targets.size(), c.kept) << c.dataVersion;
    }
}
