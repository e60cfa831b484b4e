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

using citytest::CitySpawnTest;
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

class SpawnTraffic : public CitySpawnTest {
protected:
    void BeforeStart() override {
        CitySpawnTest::BeforeStart();
        if (HasFatalFailure()) return;
        if (beforeFire) beforeFire(*One<vzSpawnTraffic>());
    }
    vzSpawnTraffic* Mission(int32_t count, uint8_t fullStart, const std::string& name = "Traffic") {
        return SpawnMission<vzSpawnTraffic>(count, fullStart, name);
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
        EXPECT_GT(d, vzSpawnTraffic::kSpawnOut - 1.0f);
        EXPECT_LT(d, vzSpawnTraffic::kSpawnIn + 1.0f);
        auto* driver = dynamic_cast<vzTrafficDriver*>(game->container->Find(a.driver));
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->GetCar(), a.car);
        EXPECT_FLOAT_EQ(a.car->health, a.car->maxHealth);
    }
    // Over some seconds the cars drive; never more than the count, and after each update no car
    // of the node is farther than the remove distance.
    const float removeSq = vzSpawnTraffic::kRemove * vzSpawnTraffic::kRemove;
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
    // proxy of its own left behind; back in town, the traffic returns.
    Look({0.0f, 300.0f, 20000.0f});
    Update(node);
    EXPECT_TRUE(node->active.empty());
    ASSERT_EQ(node->pool.size(), 4u);
    for (vzCar* car : node->pool) EXPECT_EQ(car->scene, nullptr);
    EXPECT_EQ(CarsInGame(), 0);
    EXPECT_TRUE(All<vzTrafficDriver>().empty());
    // The only proxy left is the game entity's own.
    for (vzPlayer* player : All<vzPlayer>()) EXPECT_EQ(player, LocalPlayer());
    Look(eye);
    Run(3.0f);
    EXPECT_FALSE(node->active.empty());
    EXPECT_EQ(CarsInGame(), static_cast<int32_t>(node->active.size()));
}

TEST_F(SpawnTraffic, SpawnedTrafficHoldsAtStopsAndGoesOnWhenTheyClear) {
    vzSpawnTraffic* node = Mission(4, 1);
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->active.empty());
    // Every crossing red, as the lights set them (the two lit crossings run their own cycle).
    auto lit = [](const PathNode* n) { return n->position.z == -200.0f && std::fabs(n->position.x) == 200.0f; };
    for (PathNode& n : FirstPathGraph()) n.SetStopped(true);
    std::map<int32_t, PathNode*> heldAt;
    for (const auto& a : node->active) {
        auto* driver = dynamic_cast<vzTrafficDriver*>(game->container->Find(a.driver));
        ASSERT_NE(driver, nullptr);
        heldAt[a.handle] = driver->toNode;
    }
    Run(10.0f);
    int32_t held = 0;
    for (const auto& a : node->active) {
        if (heldAt.count(a.handle) == 0 || lit(heldAt[a.handle])) continue;
        auto* driver = dynamic_cast<vzTrafficDriver*>(game->container->Find(a.driver));
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->toNode, heldAt[a.handle]);
        EXPECT_LT(a.car->GetVelocity().Length(), 2.0f);
        ++held;
    }
    EXPECT_GT(held, 0);
    for (PathNode& n : FirstPathGraph()) n.SetStopped(false);
    Run(5.0f);
    int32_t movedOn = 0;
    for (const auto& a : node->active) {
        auto* driver = dynamic_cast<vzTrafficDriver*>(game->container->Find(a.driver));
        if (driver != nullptr && heldAt.count(a.handle) != 0 && driver->fromNode == heldAt[a.handle]) ++movedOn;
    }
    EXPECT_GT(movedOn, 0);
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

namespace {

// Polls both ends of the loopback until the condition holds (or about two seconds pass).
template <class Condition>
bool Pump(vzNetServer& server, vzNetClient& client, Condition done) {
    for (int32_t i = 0; i < 2000; ++i) {
        server.Poll(0.0f);
        client.Poll(0.0f, true);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

TEST_F(SpawnTraffic, AHostsTwinMessagesOverLoopbackRebuildItsCarsOnAClient) {
    // The host's server on loopback and one client connected to it.
    vzNetServerRouter hostRouter;
    vzNetServer server;
    hostRouter.SetServer(&server);
    ASSERT_TRUE(server.Start(u"127.0.0.1", 0, false));
    vzNetClientRouter clientRouter;
    vzNetClient client;
    clientRouter.SetClient(&client);
    ASSERT_TRUE(client.Connect(u"127.0.0.1", server.port));
    ASSERT_TRUE(Pump(server, client, [&] { return server.PeerCount() == 1; }));

    // The host loads and plays the mission; the client's receiver stands under the node's handle.
    game->netServerRouter = &hostRouter;
    game->netServer = &server;
    vzSpawnTraffic* host = Mission(4, 1);
    ASSERT_NE(host, nullptr);
    auto* twin = new TwinRecorder();
    ASSERT_TRUE(clientRouter.AddWithId(twin, host->id));
    Run(1.0f);
    // Away and back (every car taken back, then new ones), then near the parked car.
    Look({0.0f, 300.0f, 20000.0f});
    Update(host);
    Look({0.0f, 300.0f, 1500.0f});
    Run(2.0f);
    Look({600.0f, 5.0f, 500.0f});
    Update(host);
    ASSERT_TRUE(host->parked[0].car != nullptr && host->parked[0].car->scene != nullptr);
    size_t received = 0;
    Pump(server, client, [&] {
        if (twin->frames.size() == received && received > 0) return true;
        received = twin->frames.size();
        return false;
    });
    ASSERT_FALSE(twin->frames.empty());
    EXPECT_EQ(twin->frames[0].message, msg::vzTrafficCarPool.id);

    std::vector<int32_t> hostActive;
    std::map<int32_t, const vzVehicleDef*> hostCars;
    for (const auto& a : host->active) {
        hostActive.push_back(a.handle);
        hostCars[a.handle] = a.car->definition;
    }
    std::vector<const vzVehicleDef*> hostPool;
    for (vzCar* car : host->pool) hostPool.push_back(car->definition);
    const auto hostParked = ParkedKinds(*host);
    const int32_t hostParkedHandle = host->parked[0].handle;
    ASSERT_FALSE(hostActive.empty());

    // The same game now as the client: the host's objects leave, the mission loads again.
    uint8_t unused = 0;
    game->container->Broadcast(msg::vzGameReset.id, &unused, 1, 0);
    game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
    vzObject::Destroy(game->scriptGame);
    game->scriptGame = nullptr;
    ASSERT_EQ(CarsInGame(), 0);
    game->netServerRouter = nullptr;
    game->netServer = nullptr;
    game->netClientRouter = &clientRouter;
    game->netClient = &client;
    vzSpawnTraffic* mirror = Mission(4, 1);
    ASSERT_NE(mirror, nullptr);
    // No traffic of its own, never started; the same parked cars as the host.
    EXPECT_TRUE(mirror->pool.empty());
    EXPECT_EQ(mirror->running, 0);
    EXPECT_EQ(ParkedKinds(*mirror), hostParked);
    // The host's frames, in the order they came.
    for (auto& frame : twin->frames)
        mirror->HandleMessage(frame.message, frame.payload.data(), static_cast<int32_t>(frame.payload.size()), 0);
    game->netClientRouter = nullptr;
    game->netClient = nullptr;

    std::vector<int32_t> mirrorActive;
    for (const auto& a : mirror->active) {
        mirrorActive.push_back(a.handle);
        EXPECT_EQ(a.car->definition, hostCars[a.handle]) << a.handle;
        EXPECT_EQ(game->container->Find(a.handle), static_cast<vzObject*>(a.car));
    }
    EXPECT_EQ(mirrorActive, hostActive);
    std::vector<const vzVehicleDef*> mirrorPool;
    for (vzCar* car : mirror->pool) mirrorPool.push_back(car->definition);
    EXPECT_EQ(mirrorPool, hostPool);
    EXPECT_EQ(mirror->parked[0].handle, hostParkedHandle);
    EXPECT_EQ(game->container->Find(hostParkedHandle), static_cast<vzObject*>(mirror->parked[0].car));
    // Clients drive no traffic themselves.
    EXPECT_TRUE(All<vzTrafficDriver>().empty());
    clientRouter.Delete(twin);
    client.Close();
    server.Stop();
}

TEST_F(SpawnTraffic, HostilePayloadsAreDropped) {
    vzNetClientRouter clientRouter;
    game->netClientRouter = &clientRouter;
    vzSpawnTraffic* node = Mission(4, 1);
    ASSERT_NE(node, nullptr);
    const vzVehicleDef* coupe = VehicleDefAt(FindVehicleDef(u"Coupe", false));
    ASSERT_NE(coupe, nullptr);
    auto pool = [&](int32_t hash, int32_t skin, uint32_t flags = 0) {
        uint8_t wire[8];
        WriteInt32LE(wire, hash);
        WriteInt32LE(wire + 4, skin);
        node->HandleMessage(msg::vzTrafficCarPool.id, wire, 8, flags);
    };
    pool(coupe->nameHash, 0);
    pool(coupe->nameHash, 99999);  // a skin the vehicle lacks: its first
    pool(coupe->nameHash, 0, 3);  // a peer's frame
    pool(0x1234567, 0);  // an unknown vehicle: a listed one
    ASSERT_EQ(node->pool.size(), 2u + 1u);
    EXPECT_EQ(node->pool[1]->skinIndex, 0);
    EXPECT_NE(node->pool[2]->definition, nullptr);
    // A flood stops at the bound.
    for (int32_t i = 0; i < vzSpawnTraffic::kMaxPool + 10; ++i) pool(coupe->nameHash, 0);
    EXPECT_EQ(node->pool.size(), static_cast<size_t>(vzSpawnTraffic::kMaxPool));
    while (node->pool.size() > 2) {
        delete node->pool.back();
        node->pool.pop_back();
    }

    auto add = [&](int32_t index, int32_t handle, float x, float qw, int32_t size = 36, uint32_t flags = 0) {
        uint8_t wire[36] = {};
        WriteInt32LE(wire, index);
        WriteInt32LE(wire + 4, handle);
        const float values[7] = {x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, qw};
        for (int32_t i = 0; i < 7; ++i) std::memcpy(wire + 8 + 4 * i, &values[i], 4);
        node->HandleMessage(msg::vzAddCarMessage.id, wire, size, flags);
    };
    const float nan = std::nanf("");
    const struct {
        int32_t index;
        int32_t handle;
        float x;
        float qw;
        int32_t size;
        uint32_t flags;
    } refused[] = {
        {-1, 5001, 0.0f, 1.0f, 36, 0},    {2, 5001, 0.0f, 1.0f, 36, 0}, {0, 0, 0.0f, 1.0f, 36, 0},
        {0, node->id, 0.0f, 1.0f, 36, 0}, {0, 5001, nan, 1.0f, 36, 0},  {0, 5001, 0.0f, 0.0f, 36, 0},
        {0, 5001, 0.0f, 1.0f, 35, 0},     {0, 5001, 0.0f, 1.0f, 36, 3},
    };
    for (const auto& r : refused) {
        add(r.index, r.handle, r.x, r.qw, r.size, r.flags);
        ASSERT_TRUE(node->active.empty()) << r.index << " " << r.handle << " " << r.size;
    }
    add(1, 5001, 10.0f, 2.0f);
    ASSERT_EQ(node->active.size(), 1u);
    EXPECT_EQ(node->pool.size(), 1u);
    vzCar* car = FindCar(game->container.get(), 5001);
    ASSERT_NE(car, nullptr);
    EXPECT_NEAR(car->GetOrientation().w, 1.0f, 1e-5f);

    // Deleting: an unknown handle, a short frame, a peer's frame do nothing.
    auto del = [&](int32_t handle, int32_t size = 4, uint32_t flags = 0) {
        uint8_t wire[4];
        WriteInt32LE(wire, handle);
        node->HandleMessage(msg::vzDelCarMessage.id, wire, size, flags);
    };
    del(node->id);
    del(5001, 3);
    del(5001, 4, 3);
    EXPECT_EQ(node->active.size(), 1u);
    del(5001);
    EXPECT_TRUE(node->active.empty());
    EXPECT_EQ(node->pool.size(), 2u);

    // Parked: indices outside the list, a taken handle, a peer's frame.
    auto parked = [&](int32_t messageId, int32_t index, int32_t handle, uint32_t flags = 0) {
        uint8_t wire[8];
        WriteInt32LE(wire, index);
        WriteInt32LE(wire + 4, handle);
        node->HandleMessage(messageId, wire, messageId == msg::vzAddParked.id ? 8 : 4, flags);
    };
    ASSERT_EQ(node->parked.size(), 1u);
    for (int32_t index : {-1, 1, 1 << 30}) {
        parked(msg::vzAddParked.id, index, 6001);
        parked(msg::vzDelParked.id, index, 0);
    }
    parked(msg::vzAddParked.id, 0, node->id);
    parked(msg::vzAddParked.id, 0, 6001, 3);
    EXPECT_EQ(node->parked[0].handle, 0);
    parked(msg::vzAddParked.id, 0, 6001);
    EXPECT_EQ(node->parked[0].handle, 6001);
    parked(msg::vzAddParked.id, 0, 6002);  // already shown
    EXPECT_EQ(game->container->Find(6002), nullptr);
    parked(msg::vzDelParked.id, 0, 0, 3);
    EXPECT_NE(node->parked[0].car->scene, nullptr);
    parked(msg::vzDelParked.id, 0, 0);
    EXPECT_EQ(node->parked[0].car->scene, nullptr);
    game->netClientRouter = nullptr;

    // Every twin message has its minimum size on the wire.
    const struct {
        int32_t message;
        int32_t size;
    } sizes[] = {{msg::vzTrafficCarPool.id, 8},
                 {msg::vzAddCarMessage.id, 36},
                 {msg::vzDelCarMessage.id, 4},
                 {msg::vzAddParked.id, 8},
                 {msg::vzDelParked.id, 4}};
    for (const auto& s : sizes) {
        EXPECT_TRUE(IsNetMessageAllowed(s.message, s.size));
        EXPECT_FALSE(IsNetMessageAllowed(s.message, s.size - 1));
    }
}
