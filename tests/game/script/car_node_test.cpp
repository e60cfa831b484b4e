// The create car node through a loaded mission: the car at the node's pose with its settings,
// several firings, pre-caching, an empty vehicle list, the clients' twin message, old dumps'
// defaults and the removal of its cars.
#include <gtest/gtest.h>

#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/model_instance.h"
#include "game/script/car_nodes.h"
#include "game/vehicles/car_special.h"
#include "tests/game/script/action_fixture.h"
#include "tests/support/log_capture.h"

using namespace actiontest;

namespace {
class CarNode : public ActionTest {
protected:
    // root -> create car -> counter; returns the root.
    int32_t Mission(TestScene& scene, const std::function<void(vzCreateCar&)>& setUp = nullptr) {
        auto* root = scripttest::Make<vzStartTrigger>(scene);
        auto* node = scripttest::Make<vzCreateCar>(scene);
        auto* counter = scripttest::Make<vzCountTrigger>(scene);
        counter->maxCount = 1000;
        node->vehicleType = u"Coupe";
        node->position = {100.0f, 0.0f, 50.0f};
        if (setUp) setUp(*node);
        node->links = {counter->id};
        root->links = {node->id};
        return root->id;
    }
};
}  // namespace

TEST_F(CarNode, MakesTheNamedCarAtTheNodeWithItsSettings) {
    TestScene scene;
    testsupport::LogCapture log;
    Play(scene,
         Mission(scene,
                 [](vzCreateCar& n) {
                     n.hp = 500.0f;
                     n.maxHp = 800.0f;
                     n.priority = 0.7f;
                     n.lightsOn = 1;
                     n.boost = 0.25f;
                     n.spotAllowed = 1;
                     n.hornOn = 1;
                     n.startVelocity = {0.0f, 0.0f, 10.0f};
                     n.driverModel = u"Models\\A.VZM";
                 }),
         "Car");
    std::vector<vzCar*> cars = All<vzCar>();
    ASSERT_EQ(cars.size(), 1u);
    vzCar* car = cars[0];
    EXPECT_EQ(car->definition, VehicleDefAt(FindVehicleDef(u"Coupe", false)));
    EXPECT_FALSE(log.Contains(u"Unable to find vehicle"));
    EXPECT_NEAR(car->GetPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(car->GetPosition().z, 50.0f, 1e-3f);
    // (0, 0, 10) km/h against the car's forward axis.
    EXPECT_NEAR(car->GetVelocity().z, -3.6f, 1e-3f);
    EXPECT_FLOAT_EQ(car->health, 500.0f);
    EXPECT_FLOAT_EQ(car->maxHealth, 800.0f);
    EXPECT_FLOAT_EQ(car->targetWeight, 0.7f);
    EXPECT_EQ(car->lightsOn, 1);
    EXPECT_EQ(car->hasHeadlight, 1);
    EXPECT_EQ(car->slipperyCarContact, 0);
    EXPECT_EQ(car->noSteerBlock, 1);
    ASSERT_TRUE(car->boost);
    EXPECT_FLOAT_EQ(car->boost->charge, 0.25f);
    ASSERT_NE(car->horn, nullptr);
    EXPECT_EQ(car->horn->active, 1);
    // The driver figure seated in the car.
    ASSERT_NE(car->driverModel, nullptr);
    EXPECT_FALSE(car->driverModel->nodes.empty());
    // Fuel is not saved: a loaded node fills the tank.
    EXPECT_FLOAT_EQ(car->fuel, 60.0f);
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);
    // The car drives in the game's frames.
    Run(0.5f);
    EXPECT_EQ(All<vzCar>().size(), 1u);
}

TEST_F(CarNode, EachFiringAddsACarAnsweredOldestFirstAndDestroyRemovesThem) {
    TestScene scene;
    Play(scene, Mission(scene), "Twice");
    vzCreateCar* node = One<vzCreateCar>();
    // Pre-cache after a firing builds nothing.
    EXPECT_EQ(node->preCachedCar, nullptr);
    Fire(node, 0);
    std::vector<int32_t> targets = Targets(node);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_LT(targets[0], targets[1]);
    EXPECT_EQ(All<vzCar>().size(), 2u);
    // A car gone from the game is dropped from the answer.
    game->container->Delete(game->container->Find(targets[0]));
    EXPECT_EQ(Targets(node), (std::vector<int32_t>{targets[1]}));
    // Destroying the node takes its cars with it.
    uint8_t unused = 0;
    node->HandleMessage(msg::vzTriggerDestroy.id, &unused, 1, 0);
    EXPECT_TRUE(All<vzCar>().empty());
    EXPECT_TRUE(All<vzCreateCar>().empty());
}

TEST_F(CarNode, PreCacheBeforeAnyFiringBuildsACarOutsideTheGame) {
    auto* node = new vzCreateCar();
    node->vehicleType = u"Coupe";
    game->container->Add(node);
    uint8_t unused = 0;
    node->HandleMessage(msg::vzTriggerPreCache.id, &unused, 1, 0);
    ASSERT_NE(node->preCachedCar, nullptr);
    EXPECT_EQ(node->preCachedCar->scene, nullptr);
    EXPECT_TRUE(All<vzCar>().empty());
}

TEST_F(CarNode, UnknownNamesTakeAListedVehicleAndAnEmptyListMakesNothing) {
    TestScene scene;
    testsupport::LogCapture log;
    Play(scene, Mission(scene, [](vzCreateCar& n) { n.vehicleType = u"NoSuchCar"; }), "Unknown");
    ASSERT_EQ(All<vzCar>().size(), 1u);
    ASSERT_NE(All<vzCar>()[0]->definition, nullptr);
    // The car built in its place is named (the pre-cache, which builds none, says nothing).
    EXPECT_TRUE(log.Has(u"Unable to find vehicle \"NoSuchCar\": " + All<vzCar>()[0]->definition->name +
                        u" is used in its place"))
        << testing::PrintToString(log.Narrow());
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const vzString& l) { return l.StartsWith(u"Unable to find vehicle"); }),
              1);

    vzCreateCar* node = One<vzCreateCar>();
    VehicleDefs().clear();
    const int32_t nextId = game->container->idCounter;
    Fire(node, 0);
    EXPECT_EQ(All<vzCar>().size(), 1u);
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);
    EXPECT_EQ(game->container->idCounter, nextId);
}

TEST_F(CarNode, ClientsBuildTheHostsCarUnderItsHandleWithTheirOwnFuel) {
    auto* node = new vzCreateCar();
    node->vehicleType = u"Coupe";
    node->fuel = 5.0f;
    game->container->Add(node);
    vzNetClientRouter client;
    game->netClientRouter = &client;
    uint8_t wire[8];
    WriteInt32LE(wire, 0);
    WriteInt32LE(wire + 4, 4242);
    // A peer's frame (flags: its id) and a short one are refused.
    node->HandleMessage(msg::vzCreateCarMessage.id, wire, 8, 3);
    node->HandleMessage(msg::vzCreateCarMessage.id, wire, 7, 0);
    EXPECT_TRUE(All<vzCar>().empty());
    node->HandleMessage(msg::vzCreateCarMessage.id, wire, 8, 0);
    game->netClientRouter = nullptr;
    vzCar* car = FindCar(game->container.get(), 4242);
    ASSERT_NE(car, nullptr);
    EXPECT_FLOAT_EQ(car->fuel, vzCar::kFuelCapacity);
    EXPECT_EQ(node->createdCars, (std::vector<int32_t>{4242}));
    // A handle already in use builds nothing.
    game->netClientRouter = &client;
    node->HandleMessage(msg::vzCreateCarMessage.id, wire, 8, 0);
    game->netClientRouter = nullptr;
    EXPECT_EQ(All<vzCar>().size(), 1u);
}

TEST_F(CarNode, DataVersionTwoKeepsTheDefaults) {
    scripttest::Bytes b;
    b.Header(1, 2).I(0).U(static_cast<uint32_t>(names::vzCreateCar.id));
    b.S("Coupe").F(1).F(2).F(3).F(0).F(0).F(0).F(1).F(0).F(0).F(0).T();
    TestScene scene;
    auto* node = scripttest::ReadOneRoot<vzCreateCar>(scene, b.data);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->position, (vzVec3{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(node->hp, 1000.0f);
    EXPECT_FLOAT_EQ(node->maxHp, 1000.0f);
    EXPECT_TRUE(node->driverModel.empty());
    EXPECT_FLOAT_EQ(node->priority, 0.5f);
    EXPECT_EQ(node->colour, 0);
    EXPECT_EQ(node->spotAllowed, 0);
    EXPECT_FLOAT_EQ(node->boost, 1.0f);
}
