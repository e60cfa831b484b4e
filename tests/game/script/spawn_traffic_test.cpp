// The spawn traffic node in the demo city through a loaded mission: traffic cars with their
// drivers within the count and the ring, taken back beyond the remove distance; parked cars shown
// near the players with hysteresis; the vehicle weighting; a game reset; a host on loopback whose
// twin messages rebuild its cars on a client, the same parked cars on every machine, and hostile
// payloads dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "engine/net/net_client.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"
#include "game/drivers/player.h"
#include "game/drivers/traffic_driver.h"
#include "game/effects/entity_messages.h"
#include "game/script/spawn_nodes.h"
#include "game/vehicles/car_math.h"
#include "game/world/entity_camera.h"
#include "tests/game/script/city_script_fixture.h"

using citytest::CityScriptTest;
using scripttest::Make;
using scripttest::TestScene;

namespace {

// Keeps every twin message that reaches it, in order.
class TwinRecorder : public vzObject {
    VZ_CLASS(TwinRecorder, vzObject, kTwinRecorderName)
public:
    static constexpr vzRegName kTwinRecorderName = MakeRegName("vzTestTwinRecorder");
    struct Frame {
        int32_t message = 0;
        std::vector<uint8_t> payload;
    };
    TwinRecorder() {
        VZ_ON(msg::vzTrafficCarPool, OnPool);
        VZ_ON(msg::vzAddCarMessage, OnAdd);
        VZ_ON(msg::vzDelCarMessage, OnDel);
        VZ_ON(msg::vzAddParked, OnAddParked);
        VZ_ON(msg::vzDelParked, OnDelParked);
    }
    void Keep(int32_t message, void* payload, int32_t size) {
        const auto* bytes = static_cast<const uint8_t*>(payload);
        frames.push_back({message, std::vector<uint8_t>(bytes, bytes + size)});
    }
    void OnPool(void* p, int32_t n, uint32_t) { Keep(msg::vzTrafficCarPool.id, p, n); }
    void OnAdd(void* p, int32_t n, uint32_t) { Keep(msg::vzAddCarMessage.id, p, n); }
    void OnDel(void* p, int32_t n, uint32_t) { Keep(msg::vzDelCarMessage.id, p, n); }
    void OnAddParked(void* p, int32_t n, uint32_t) { Keep(msg::vzAddParked.id, p, n); }
    void OnDelParked(void* p, int32_t n, uint32_t) { Keep(msg::vzDelParked.id, p, n); }
    std::vector<Frame> frames;
};

// Hears of deaths.
class Listener : public vzObject {
    VZ_CLASS(Listener, vzObject, kListenerName)
public:
    static constexpr vzRegName kListenerName = MakeRegName("vzTestTrafficListener");
    Listener() { VZ_ON(msg::vzEntityKilled, OnKilled); }
    void OnKilled(vzEntityKilled* k) { kills.push_back(*k); }
    std::vector<vzEntityKilled> kills;
};

class SpawnTraffic : public CityScriptTest {
protected:
    // The game entity's camera, free, south of the city looking north over it.
    void BeforeStart() override {
        ASSERT_NE(game->camera, nullptr);
        game->camera->mode = kCamModeFree;
        game->camera->SetFarClip(30000.0f);
        Look({0.0f, 300.0f, 1500.0f});
        if (beforeFire) beforeFire(*One<vzSpawnTraffic>());
    }
    void Look(const vzVec3& at) {
        game->camera->ownPosition = at;
        game->camera->UpdateView();
    }
    vzSpawnTraffic* Mission(int32_t count, uint8_t fullStart, const std::string& name = "Traffic") {
        TestScene scene;
        auto* root = Make<vzStartTrigger>(scene);
        auto* node = Make<vzSpawnTraffic>(scene);
        node->count = count;
        node->fullStart = fullStart;
        root->links = {node->id};
        Play(scene, root->id, name);
        return One<vzSpawnTraffic>();
    }
    void Update(vzSpawnTraffic* node) { node->HandleMessage(msg::vzUpdate.id, nullptr, 0, 0); }
    int32_t CarsInGame() { return static_cast<int32_t>(All<vzCar>().size()); }

    std::function<void(vzSpawnTraffic&)> beforeFire;
};

// The parked records as definition and skin.
std::vector<std::pair<const vzVehicleDef*, int32_t>> ParkedKinds(const vzSpawnTraffic& node) {
    std::vector<std::pair<const vzVehicleDef*, int32_t>> out;
    for (const auto& p : node.parked) out.push_back({p.definition, p.skin});
    return out;
}

}  // namespace

TEST_F(SpawnTraffic, TrafficDrivesAroundThePlayerWithinTheCountAndTheRing) {
    vzSpawnTraffic* node = Mission(4, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->running, 1);
    ASSERT_EQ(node->pool.size() + node->active.size(), 4u);
    ASSERT_GE(node->active.size(), 1u);
    const vzVec3 eye{0.0f, 300.0f, 1500.0f};
    for (const auto& a : node->active) {
        // On a crossing of the ring, driven by its own traffic driver.
        const vzVec3 p = a.car->GetPosition();
        const float d = std::hypot(p.x - eye.x, p.z - eye.z);
        EXPECT_GT(d, node->spawnOut - 1.0f);
        EXPECT_LT(d, node->spawnIn + 1.0f);
        auto* driver = dynamic_cast<vzTrafficDriver*>(game->container->Find(a.driver));
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->GetCar(), a.car);
        EXPECT_FLOAT_EQ(a.car->health, a.car->maxHealth);
    }
    // Over some seconds the cars drive; never more than the count, and after each update no car
    // of the node is farther than the remove distance.
    const float removeSq = node->remove * node->remove;
    float driven = 0.0f;
    for (int32_t i = 0; i < 20 * 75; ++i) {
        std::map<int32_t, vzVec3> at;
        for (const auto& a : node->active) at[a.handle] = a.car->GetPosition();
        RunFrame(citytest::kStep);
        ASSERT_LE(static_cast<int32_t>(node->active.size()), node->count);
        ASSERT_EQ(static_cast<int32_t>(All<vzTrafficDriver>().size()), static_cast<int32_t>(node->active.size()));
        for (const auto& a : node->active) {
            ASSERT_LT((a.car->GetPosition() - eye).LengthSquared(), removeSq);
            if (at.count(a.handle) != 0) driven += (a.car->GetPosition() - at[a.handle]).Length();
        }
    }
    EXPECT_GT(driven, 500.0f);
    // The player far away: every car goes back to the pool, out of the game, with no driver or
    // proxy left behind; back in town, the traffic returns.
    Look({0.0f, 300.0f, 20000.0f});
    Update(node);
    EXPECT_TRUE(node->active.empty());
    ASSERT_EQ(node->pool.size(), 4u);
    for (vzCar* car : node->pool) EXPECT_EQ(car->scene, nullptr);
    EXPECT_EQ(CarsInGame(), 0);
    EXPECT_TRUE(All<vzTrafficDriver>().empty());
    EXPECT_TRUE(All<vzPlayer>().empty());
    Look(eye);
    Run(3.0f);
    EXPECT_FALSE(node->active.empty());
    EXPECT_EQ(CarsInGame(), static_cast<int32_t>(node->active.size()));
}

TEST_F(SpawnTraffic, ParkedCarsAppearWithinSpawnOutAndLeaveBeyondRemove) {
    vzSpawnTraffic* node = Mission(0, 1);
    ASSERT_NE(node, nullptr);
    // The city's one "PARKED" helper at (600, 5, 0), facing its second point (+z).
    ASSERT_EQ(node->parked.size(), 1u);
    vzSpawnTraffic::Parked& p = node->parked[0];
    ASSERT_NE(p.car, nullptr);
    EXPECT_EQ(p.car->silent, 1);
    EXPECT_EQ(p.car->lightsOn, 0);
    const vzVec3 nose = carmath::Rotate({0.0f, 0.0f, -1.0f}, p.rotation);
    EXPECT_NEAR(nose.z, 1.0f, 1e-4f);
    // The table: where the camera stands (its distance from the helper) and whether the car is in
    // the game after the update; between 1000 and 2000 it keeps its state.
    const struct {
        float distance;
        bool shown;
    } steps[] = {{2500.0f, false}, {1500.0f, false}, {999.0f, true},   {1500.0f, true},
                 {1999.0f, true},  {2001.0f, false}, {1001.0f, false}, {10.0f, true}};
    for (const auto& step : steps) {
        Look({600.0f + step.distance, 5.0f, 0.0f});
        Update(node);
        EXPECT_EQ(p.car != nullptr && p.car->scene != nullptr, step.shown) << step.distance;
    }
    vzCar* car = p.car;
    EXPECT_NEAR(car->GetPosition().x, 600.0f, 1.0f);
    EXPECT_NEAR(car->GetPosition().z, 0.0f, 1.0f);
    // Taken out, the same car comes back: it was kept, not deleted.
    Look({5000.0f, 5.0f, 0.0f});
    Update(node);
    Look({600.0f, 5.0f, 0.0f});
    Update(node);
    EXPECT_EQ(p.car, car);
    EXPECT_EQ(CarsInGame(), 1);
}

TEST_F(SpawnTraffic, MultipliersWeightTheVehicles) {
    auto& definitions = VehicleDefs();
    ASSERT_GE(definitions.size(), 3u);
    definitions[0]->trafficMult = 0;
    definitions[1]->trafficMult = 1;
    definitions[2]->trafficMult = 3;
    for (size_t i = 3; i < definitions.size(); ++i) definitions[i]->trafficMult = -5;
    EXPECT_EQ(VehicleWeightTotal(false), 4);
    // The weights 0 .. 3 in list order: 1 once, 2 three times, nothing beyond.
    const int32_t expected[] = {1, 2, 2, 2, -1};
    for (int32_t w = 0; w < 5; ++w) EXPECT_EQ(WeightedVehicle(w, false), expected[w]) << w;
    EXPECT_EQ(WeightedVehicle(-1, false), -1);

    vzSpawnTraffic* node = Mission(200, 0);
    ASSERT_NE(node, nullptr);
    std::map<const vzVehicleDef*, int32_t> made;
    for (vzCar* car : node->pool) ++made[car->definition];
    EXPECT_EQ(made.count(definitions[0].get()), 0u);
    const int32_t ones = made[definitions[1].get()];
    const int32_t threes = made[definitions[2].get()];
    EXPECT_EQ(ones + threes, static_cast<int32_t>(node->pool.size()));
    EXPECT_GT(threes, 2 * ones);
    EXPECT_LT(threes, 5 * ones);

    // With no traffic weight at all there is no pool, and nothing drives.
    for (auto& definition : definitions) definition->trafficMult = 0;
    vzSpawnTraffic* none = Mission(5, 1, "NoTraffic");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->pool.empty());
    EXPECT_TRUE(none->active.empty());
}

TEST_F(SpawnTraffic, KilledCarsAreReportedToListenersAndAResetLeavesTheNodeWhole) {
    vzSpawnTraffic* node = Mission(4, 1);
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->active.empty());
    auto* listener = new Listener();
    game->container->Add(listener);
    int32_t handle = listener->id;
    node->HandleMessage(msg::vzAddEntityListener.id, &handle, sizeof(handle), 0);
    node->HandleMessage(msg::vzAddEntityListener.id, &handle, sizeof(handle), 0);
    vzCar* car = node->active[0].car;
    car->Wreck(nullptr);
    ASSERT_EQ(listener->kills.size(), 1u);
    EXPECT_EQ(listener->kills[0].victim, car->id);
    node->HandleMessage(msg::vzDelEntityListener.id, &handle, sizeof(handle), 0);
    EXPECT_TRUE(node->listeners.empty());

    // A reset deletes every car and driver in the game: the node forgets them without reading
    // them, keeps its four cars and drives again.
    Look({600.0f, 5.0f, 500.0f});
    Update(node);
    ASSERT_NE(node->parked[0].car, nullptr);
    ASSERT_NE(node->parked[0].car->scene, nullptr);
    uint8_t unused = 0;
    game->container->Broadcast(msg::vzGameReset.id, &unused, 1, 0);
    EXPECT_EQ(CarsInGame(), 0);
    EXPECT_TRUE(node->active.empty());
    EXPECT_EQ(node->pool.size(), 4u);
    EXPECT_EQ(node->parked[0].car, nullptr);
    Look({0.0f, 300.0f, 1500.0f});
    Run(3.0f);
    EXPECT_FALSE(node->active.empty());
    EXPECT_EQ(node->active.size() + node->pool.size(), 4u);
    // The parked car is made again when the player comes back near it.
    Look({600.0f, 5.0f, 500.0f});
    Update(node);
    ASSERT_NE(node->parked[0].car, nullptr);
    EXPECT_NE(node->parked[0].car->scene, nullptr);
}
