// The taxi manager: the drivers its trigger gives the run's cars, the single-player repair with
// its charge and the run's failure, the cash target, the run's end on request, the host's
// respawn in a network game and the checks on the respawn message, and its saved fields.
#include "game/taxi/taxi_manager.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/net/net_client.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/race_driver.h"
#include "game/drivers/remote_driver.h"
#include "game/modes/rush_nodes.h"
#include "game/script/script_loader.h"
#include "game/taxi/taxi_character.h"
#include "tests/game/taxi/taxi_manager_fixture.h"
#include "tests/support/dump_round_trip.h"

namespace {

using taxitest::CarList;
using taxitest::Probe;
using testsupport::DumpScene;
using testsupport::RoundTripDump;

// Builds the respawn message by hand: the car's handle in 4 little-endian bytes, then the seven
// pose floats in 28 bytes, first the position x, y, z and then the rotation x, y, z, w. The caller
// may pass any handle and any floats, so the same helper makes good and broken messages.
std::vector<uint8_t> RespawnWire(int32_t car, const float pose[7]) {
    std::vector<uint8_t> wire(kTaxiRespawnBytes);
    WriteInt32LE(wire.data(), car);
    std::memcpy(wire.data() + 4, pose, 28);
    return wire;
}

class TaxiManagerTest : public taxitest::TaxiTest {};

// Each car's driver comes from the player parameter that made it; a car whose parameter is gone
// gets none.
TEST_F(TaxiManagerTest, TriggerGivesEachCarTheDriverItsPlayerAsksFor) {
    // Makes a player parameter in the game's container and returns its handle, because a car
    // refers to its parameter by handle and not by pointer. Local without computer asks for the
    // human driver, local with computer for a race driver, and neither for a remote driver.
    auto parameter = [&](uint8_t local, uint8_t computer, const char16_t* name) {
        auto* made = new vzRushCreatePlayerParameter;
        made->local = local;
        made->computer = computer;
        made->name = name;
        made->AddToScene(game->container.get());
        return made->id;
    };
    vzCar* human = AddCar(u"Coupe", {0, 2, 0});
    human->racerParameter = parameter(1, 0, u"Player");
    vzCar* computer = AddCar(u"Coupe", {40, 2, 0});
    computer->racerParameter = parameter(1, 1, u"Route A");
    vzCar* remote = AddCar(u"Coupe", {80, 2, 0});
    remote->racerParameter = parameter(0, 0, u"Peer");
    vzCar* gone = AddCar(u"Coupe", {120, 2, 0});
    gone->racerParameter = parameter(1, 0, u"Gone");
    // The car keeps the handle of the destroyed parameter, so the manager's lookup finds nothing.
    // This differs from a car that never had a parameter.
    vzObject::Destroy(game->container->Find(gone->racerParameter));
    auto* manager = Add(new vzTaxiManager);
    // Two lists of two cars, so that the order of RunCars can be checked across lists: first by
    // link, then by place in the list.
    manager->SubjectLinks = {Names({human->id, computer->id})->id, Names({remote->id, gone->id})->id};
    Trigger(manager, 0);

    ASSERT_NE(LocalPlayer(), nullptr);
    EXPECT_EQ(LocalPlayer()->GetCar(), human);
    EXPECT_NE(dynamic_cast<vzHumanDriver*>(DriverOfCar(human)), nullptr);
    EXPECT_EQ(game->camera->target, LocalPlayer()->id);
    auto* race = dynamic_cast<vzRaceDriver*>(DriverOfCar(computer));
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->racerName, vzString(u"Route A"));
    EXPECT_NE(dynamic_cast<vzRemoteDriver*>(DriverOfCar(remote)), nullptr);
    EXPECT_EQ(DriverOfCar(gone), nullptr);
    // The car without a driver still belongs to the run.
    EXPECT_EQ(manager->RunCars(), (std::vector<int32_t>{human->id, computer->id, remote->id, gone->id}));
}

TEST_F(TaxiManagerTest, WithoutSubjectsTheActivatorIsTheRunAndADisabledNodeIgnoresTriggers) {
    vzCar* car = AddCar(u"Coupe");
    CarList* list = Names({car->id});
    auto* manager = Add(new vzTaxiManager);
    manager->enabled = 0;
    Trigger(manager, list->id);
    EXPECT_TRUE(manager->RunNodes.empty());
    // Kept from before the run, so that the later comparison shows the trigger reused this player
    // and did not make a second one.
    vzPlayer* own = LocalPlayer();  // the game entity's proxy
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetCar(), nullptr);
    manager->enabled = 1;
    Trigger(manager, list->id);
    // With no subject links the activator's own handle becomes the run node; its cars are looked
    // up through it.
    EXPECT_EQ(manager->RunNodes, std::vector<int32_t>{list->id});
    // Without player parameters the run's first car drives for the local human, through the
    // entity's own proxy.
    EXPECT_EQ(LocalPlayer(), own);
    EXPECT_EQ(own->GetCar(), car);
}

TEST_F(TaxiManagerTest, AWreckWithoutNetworkChargesTheRepairKeepsMoneyAtZeroAndFailsTheRun) {
    struct Case {
        float money;
        float expected;
    };
    // The price: 250 + 2 x the 60-unit tank.
    for (const Case c : {Case{1000.0f, 630.0f}, Case{370.0f, 0.0f}, Case{100.0f, 0.0f}}) {
        SCOPED_TRACE(c.money);
        vzCar* car = AddCar(u"Coupe");
        auto* failure = Add(new Probe);
        Profile().cash = c.money;
        // Owned cars are matched by the definition's name in upper case. The second entry has
        // another name and must come through the repair untouched.
        Profile().ownedCars = {{car->definition->name.Upper(), 0.5f, 3.0f}, {u"OTHER", 0.25f, 1.0f}};
        const int32_t saves = Profile().saveCount;
        auto* manager = Add(new vzTaxiManager);
        manager->FailureLinks = {failure->id};
        // Off, so that the cash check cannot end the run with success before the wreck is handled.
        manager->AutoFinish = 0;
        manager->SubjectLinks = {Names({car->id})->id};
        TaxiManagerHooks().playerChoice = [](vzCar*, vzTaxiPlayerChoice&) { return false; };
        Trigger(manager, 0);
        car->Wreck(nullptr);
        Update(manager);

        EXPECT_FLOAT_EQ(Profile().cash, c.expected);
        EXPECT_EQ(Profile().saveCount, saves + 1);
        EXPECT_FLOAT_EQ(Profile().ownedCars[0].condition, 1.0f);
        EXPECT_FLOAT_EQ(Profile().ownedCars[0].fuel, car->fuelCapacity);
        EXPECT_FLOAT_EQ(Profile().ownedCars[1].condition, 0.25f);
        EXPECT_TRUE(manager->RunNodes.empty());
        // Comparing the whole list checks two things: the failure link fired exactly once, and it
        // received the manager itself as its activator.
        EXPECT_EQ(failure->activators, std::vector<int32_t>{manager->id});
        // The run is over: later steps charge nothing more.
        Update(manager);
        // The car is still a wreck here, so a manager that kept looking at it would take the price
        // a second time.
        EXPECT_FLOAT_EQ(Profile().cash, c.expected);
    }
}

TEST_F(TaxiManagerTest, EachStepCopiesConditionAndFuelIntoTheOwnedCar) {
    vzCar* car = AddCar(u"Coupe");
    Profile().ownedCars = {{car->definition->name.Upper(), 1.0f, 60.0f}};
    auto* manager = StartRun({Names({car->id})});
    // Clearing this after the trigger is early enough, because the cash is first compared in an
    // update and none has run yet.
    manager->AutoFinish = 0;
    car->health = car->maxHealth * 0.25f;
    car->fuel = 12.5f;
    Update(manager);
    // The condition is a share of the full health, here a quarter, while the fuel is copied in the
    // tank's own units.
    EXPECT_FLOAT_EQ(Profile().ownedCars[0].condition, 0.25f);
    EXPECT_FLOAT_EQ(Profile().ownedCars[0].fuel, 12.5f);
}

TEST_F(TaxiManagerTest, AutoFinishEndsTheRunWhenTheCashReachesTheTarget) {
    struct Case {
        int32_t target;
        int32_t cash;
        bool ends;
    };
    // -1: any cash ends the run at the first step.
    for (const Case c : {Case{-1, 0, true}, Case{500, 499, false}, Case{500, 500, true}}) {
        SCOPED_TRACE(c.target);
        SCOPED_TRACE(c.cash);
        vzCar* car = AddCar(u"Coupe");
        car->cash = c.cash;
        // Not zero, so that booking must add to the money already there: 20 + 500 gives 520. In
        // the first case the run ends with no cash and the 20 stay as they are.
        Profile().cash = 20.0f;
        auto* failure = Add(new Probe);
        auto* success = Add(new Probe);
        auto* manager = Add(new vzTaxiManager);
        manager->TargetCash = c.target;
        manager->FailureLinks = {failure->id};
        manager->links = {success->id};
        manager->SubjectLinks = {Names({car->id})->id};
        TaxiManagerHooks().playerChoice = [](vzCar*, vzTaxiPlayerChoice&) { return false; };
        Trigger(manager, 0);
        Update(manager);
        EXPECT_EQ(manager->RunNodes.empty(), c.ends);
        EXPECT_EQ(success->activators.size(), c.ends ? 1u : 0u);
        EXPECT_TRUE(failure->activators.empty());
        EXPECT_FLOAT_EQ(Profile().cash, c.ends ? 20.0f + static_cast<float>(c.cash) : 20.0f);
        // A second step after the end must not fire the success link again.
        Update(manager);
        EXPECT_EQ(success->activators.size(), c.ends ? 1u : 0u);
    }
}

TEST_F(TaxiManagerTest, ARequestedEndSucceedsOnlyWithoutAutoFinishAndWithTheTargetReached) {
    struct Case {
        uint8_t autoFinish;
        int32_t target;
        int32_t cash;
        bool success;
    };
    // Success needs all three conditions, and the first three cases each break one: AutoFinish is
    // on, the target is -1, the cash is one short. The last case meets them all and books 5 + 300
    // = 305.
    for (const Case c :
         {Case{1, 300, 1000, false}, Case{0, -1, 1000, false}, Case{0, 300, 299, false}, Case{0, 300, 300, true}}) {
        SCOPED_TRACE(testing::Message() << int(c.autoFinish) << " " << c.target << " " << c.cash);
        vzCar* car = AddCar(u"Coupe");
        auto* player = AddPlayer(car);
        // The manager has no subjects and was never triggered, so the cash of this car can reach
        // it only through the local player.
        SetLocalPlayer(player);
        car->cash = c.cash;
        Profile().cash = 5.0f;
        auto* failure = Add(new Probe);
        auto* success = Add(new Probe);
        auto* manager = Add(new vzTaxiManager);
        manager->AutoFinish = c.autoFinish;
        manager->TargetCash = c.target;
        manager->FailureLinks = {failure->id};
        manager->links = {success->id};
        uint8_t signal = 1;
        manager->HandleMessage(msg::vzTriggerReset.id, &signal, 1, 0);
        EXPECT_EQ(success->activators.size(), c.success ? 1u : 0u);
        // A requested end fires exactly one of the two links, so a refused success counts as a
        // failure.
        EXPECT_EQ(failure->activators.size(), c.success ? 0u : 1u);
        EXPECT_FLOAT_EQ(Profile().cash, c.success ? 5.0f + static_cast<float>(c.cash) : 5.0f);
        // Leaves no local player behind for the next case or for the teardown.
        SetLocalPlayer(nullptr);
    }
}

TEST_F(TaxiManagerTest, ARunNodeWithoutCarsLeavesAndTheNextWaitsForTheNextStep) {
    vzCar* car = AddCar(u"Coupe");
    car->cash = 10;
    CarList* empty = Names({});
    CarList* full = Names({car->id});
    auto* success = Add(new Probe);
    auto* failure = Add(new Probe);
    auto* manager = StartRun({empty, full});
    // The links are set after the trigger, which works because they are read when the run ends and
    // not when it starts.
    manager->links = {success->id};
    manager->FailureLinks = {failure->id};
    Update(manager);
    // The first step removes the empty node and stops there. The second list's car already has
    // enough cash to finish, yet it is not judged until the next step.
    EXPECT_EQ(manager->RunNodes, std::vector<int32_t>{full->id});
    EXPECT_TRUE(success->activators.empty());
    Update(manager);
    EXPECT_TRUE(manager->RunNodes.empty());
    EXPECT_EQ(success->activators.size(), 1u);
    // A node that leaves for lack of cars is not a failure of the run.
    EXPECT_TRUE(failure->activators.empty());
}

TEST_F(TaxiManagerTest, TheHostRespawnsAWreckAfterFiveSecondsAtTheNearestRoadPoint) {
    vzCar* car = AddCar(u"Coupe", {10, 2, 10});
    car->cash = 100;
    std::vector<PathNode>& graph = FirstPathGraph();
    graph.assign(2, PathNode{});
    // The far point comes first on purpose. From the car at x 10, z 10 it is about 693 units away
    // and the second about 22, so taking the first entry would fail the test.
    graph[0].position = {500, 3, 500};
    graph[1].position = {30, 3, 20};
    graph[0].links = {&graph[1]};
    graph[1].links = {&graph[0]};
    vzNetClient client;
    game->netClient = &client;
    // A net client together with a server router makes this game the host.
    game->netServerRouter = game->container.get();
    auto* manager = StartRun({Names({car->id})});
    manager->AutoFinish = 0;
    car->Wreck(nullptr);
    // The wait must be exceeded, not just reached: at exactly 5 seconds the wreck stays. The time
    // is set by hand because the test steps the manager alone and not the car.
    car->disabledTime = 5.0f;
    Update(manager);
    EXPECT_EQ(car->health, 0.0f);
    car->disabledTime = 5.01f;
    Update(manager);
    EXPECT_FLOAT_EQ(car->health, car->maxHealth);
    EXPECT_FLOAT_EQ(car->fuel, car->fuelCapacity);
    // In a network game the price comes from the car's own cash, which may go below zero: 100 -
    // 370 = -270.
    EXPECT_EQ(car->cash, 100 - 370);
    EXPECT_NEAR(car->GetPosition().x, 30.0f, 1e-3f);
    EXPECT_NEAR(car->GetPosition().z, 20.0f, 1e-3f);
    EXPECT_EQ(manager->RunNodes.size(), 1u);

    // A client never respawns; without road points the host cannot.
    car->Wreck(nullptr);
    // Already past the wait, so the time cannot be what holds back the respawn in the two checks
    // below.
    car->disabledTime = 6.0f;
    vzNetClientRouter clientRouter;
    game->netServerRouter = nullptr;
    game->netClientRouter = &clientRouter;
    Update(manager);
    EXPECT_EQ(car->health, 0.0f);
    game->netClientRouter = nullptr;
    game->netServerRouter = game->container.get();
    graph.clear();
    Update(manager);
    EXPECT_EQ(car->health, 0.0f);
    // The net client and the client router are locals of this test, so the game must not keep
    // pointers to them when it is torn down.
    game->netServerRouter = nullptr;
    game->netClient = nullptr;
}

TEST_F(TaxiManagerTest, TheRespawnMessageIsRefusedFromPeersShortNonFiniteWithoutRotationOrForNoCar) {
    vzCar* car = AddCar(u"Coupe");
    auto* other = Add(new Probe);
    auto* manager = Add(new vzTaxiManager);
    // The rotation has length 2, so the w of 1 checked at the end proves the normalising.
    const float good[7] = {5, 4, 3, 0, 0, 0, 2};  // normalised on arrival
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A NaN in the position, an infinity in the rotation, and a rotation of all zeros, which is
    // finite but has no length to divide by.
    const float bad[3][7] = {{5, nan, 3, 0, 0, 0, 1}, {5, 4, 3, 0, inf, 0, 1}, {5, 4, 3, 0, 0, 0, 0}};
    struct Case {
        std::vector<uint8_t> wire;
        uint32_t flags;
    };
    std::vector<uint8_t> shortWire = RespawnWire(car->id, good);
    shortWire.pop_back();
    // The first case carries the same bytes as the accepted message at the end and differs in its
    // flags alone. The last names an object that exists but is not a car.
    for (const Case& c : {Case{RespawnWire(car->id, good), 2}, Case{shortWire, 0},
                          Case{RespawnWire(car->id, bad[0]), 0}, Case{RespawnWire(car->id, bad[1]), 0},
                          Case{RespawnWire(car->id, bad[2]), 0}, Case{RespawnWire(other->id, good), 0}}) {
        // Wrecked anew for each case: health still at 0 shows no repair, and cash still at 0 shows
        // no charge.
        car->Wreck(nullptr);
        std::vector<uint8_t> wire = c.wire;
        manager->HandleMessage(msg::vzTaxiRespawnMessage.id, wire.data(), static_cast<int32_t>(wire.size()), c.flags);
        EXPECT_EQ(car->health, 0.0f);
        EXPECT_EQ(car->cash, 0);
    }
    // The counterpart to the refusals: the same manager, never triggered, accepts a sound message,
    // so it was the messages that were refused and not the setup.
    std::vector<uint8_t> wire = RespawnWire(car->id, good);
    manager->HandleMessage(msg::vzTaxiRespawnMessage.id, wire.data(), static_cast<int32_t>(wire.size()), 0);
    EXPECT_FLOAT_EQ(car->health, car->maxHealth);
    EXPECT_EQ(car->cash, -370);
    // Placed at the message's point: its frame stands the model's ground offset above it.
    EXPECT_NEAR(car->GetPosition().y, 4.0f + car->definition->groundOffset, 1e-3f);
    EXPECT_NEAR(car->GetOrientation().w, 1.0f, 1e-5f);
}

TEST_F(TaxiManagerTest, SavedFieldsRoundTripAndOlderDumpsKeepAutoFinish) {
    for (const int32_t version : {37, 38, vzSerialReader::kDataVersion}) {
        SCOPED_TRACE(version);
        DumpScene source;
        auto* node = new vzTaxiManager;
        source.Add(node);
        // Linked nodes of a registered class, which the dump holds inline.
        auto* failure = new vzTaxiCharacter;
        source.Add(failure);
        auto* subject = new vzTaxiCharacter;
        source.Add(subject);
        node->TargetCash = 1500;
        // The opposite of the value a new manager starts with, so a field lost on the way would
        // show.
        node->AutoFinish = 0;
        node->FailureLinks = {failure->id};
        // The same handle twice: the list must keep duplicates, hence the 2 expected below.
        node->SubjectLinks = {subject->id, subject->id};
        DumpScene target;
        const std::vector<int32_t> loaded = RoundTripDump(source, {node->id}, version, target);
        ASSERT_EQ(loaded.size(), 1u);
        auto* copy = dynamic_cast<vzTaxiManager*>(target.Find(loaded[0]));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->TargetCash, 1500);
        // Version 37 has no such field, so the copy keeps its starting value of 1; from 38 on the
        // saved 0 comes back.
        EXPECT_EQ(copy->AutoFinish, version >= 38 ? 0 : 1);
        EXPECT_EQ(copy->FailureLinks.size(), 1u);
        EXPECT_EQ(copy->SubjectLinks.size(), 2u);
    }
}

}  // namespace
