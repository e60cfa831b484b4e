// The spawn boss node through a loaded mission: the helicopter attacking the car the node names,
// a boss per firing, old dumps' single target, other kinds; and the host's messages over
// loopback reaching a peer, which spawns the boss under the host's handle and follows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/net/net_client.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"
#include "game/boss/chopper_boss.h"
#include "game/drivers/tank.h"
#include "game/script/boss_node.h"
#include "game/script/car_nodes.h"
#include "tests/game/script/action_fixture.h"

using namespace actiontest;

namespace {

// What a peer receives for one object: each frame's message id and payload.
class PeerObject : public vzObject {
    VZ_CLASS(PeerObject, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestBossPeer");
    PeerObject() {
        VZ_ON(msg::vzSpawnBossMessage, OnSpawn);
        VZ_ON(msg::vzChopperData, OnData);
        VZ_ON(msg::vzChopperRocket, OnRocket);
    }
    void Keep(int32_t messageId, const void* payload, int32_t size) {
        const auto* bytes = static_cast<const uint8_t*>(payload);
        frames.push_back({messageId, std::vector<uint8_t>(bytes, bytes + size)});
    }
    void OnSpawn(void* p, int32_t size, uint32_t) { Keep(msg::vzSpawnBossMessage.id, p, size); }
    void OnData(void* p, int32_t size, uint32_t) { Keep(msg::vzChopperData.id, p, size); }
    void OnRocket(void* p, int32_t size, uint32_t) { Keep(msg::vzChopperRocket.id, p, size); }
    int32_t Count(int32_t messageId) const {
        int32_t n = 0;
        for (const auto& f : frames) n += f.first == messageId ? 1 : 0;
        return n;
    }
    const std::vector<uint8_t>* First(int32_t messageId) const {
        for (const auto& f : frames)
            if (f.first == messageId) return &f.second;
        return nullptr;
    }
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> frames;
};

class BossNode : public ActionTest {
protected:
    // root -> player's car; root -> spawn boss (targets: the car node) -> counter.
    int32_t Mission(TestScene& scene) {
        auto* root = scripttest::Make<vzStartTrigger>(scene);
        auto* car = scripttest::Make<vzCreateCar>(scene);
        car->vehicleType = u"Coupe";
        auto* spawn = scripttest::Make<vzSpawnBoss>(scene);
        spawn->position = {0.0f, 300.0f, 1500.0f};
        spawn->targets = {car->id};
        auto* counter = scripttest::Make<vzCountTrigger>(scene);
        counter->maxCount = 100;
        spawn->links = {counter->id};
        root->links = {car->id, spawn->id};
        return root->id;
    }
};

}  // namespace

TEST_F(BossNode, SpawnsAHelicopterThatAttacksTheNamedCarOnePerFiring) {
    TestScene scene;
    Play(scene, Mission(scene), "Boss");
    vzSpawnBoss* node = One<vzSpawnBoss>();
    vzChopperBoss* boss = One<vzChopperBoss>();
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(Targets(node), (std::vector<int32_t>{boss->id}));
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);
    vzCar* car = One<vzCar>();
    Run(6.0f);
    // The car node's car is its target: it closed in and fired at it.
    EXPECT_EQ(boss->currentTarget, car->id);
    EXPECT_LT((boss->GetPosition() - car->GetPosition()).Length(), 1500.0f);
    EXPECT_GT(boss->rocketsFired, 0);

    Fire(node);
    std::vector<vzChopperBoss*> bosses = All<vzChopperBoss>();
    ASSERT_EQ(bosses.size(), 2u);
    EXPECT_EQ(Targets(node), (std::vector<int32_t>{std::max(bosses[0]->id, bosses[1]->id)}));
    EXPECT_EQ(One<vzCountTrigger>()->count, 2);
}

TEST_F(BossNode, KindsAndOldDumps) {
    // Below data version 29 the targets are one reference, dropped when it is null.
    struct Case {
        int32_t dataVersion;
        bool withTarget;
        size_t targets;
    };
    for (const Case& c : {Case{28, false, 0}, Case{28, true, 1}, Case{29, true, 1}}) {
        scripttest::Bytes b;
        b.Header(1, c.dataVersion).I(0).U(static_cast<uint32_t>(names::vzSpawnBoss.id));
        b.S("Chopper").F(1).F(2).F(3).F(0).F(0).F(0).F(1);
        b.I(1).I(0);  // the reserved reference
        if (c.dataVersion >= 29) b.I(c.withTarget ? 1 : 0);
        if (c.withTarget)
            b.I(2).U(static_cast<uint32_t>(names::vzDummyTrigger.id)).T();
        else
            b.I(2).I(0);
        b.T();
        TestScene scene;
        auto* node = scripttest::ReadOneRoot<vzSpawnBoss>(scene, b.data);
        ASSERT_NE(node, nullptr) << c.dataVersion;
        EXPECT_EQ(node->position, (vzVec3{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(node->targets.size(), c.targets) << c.dataVersion;
    }

    // The tank stub, and a kind the node does not know (nothing spawned, links still fired).
    auto* node = new vzSpawnBoss();
    game->container->Add(node);
    node->bossKind = u"Tank";
    Fire(node);
    EXPECT_EQ(All<vzTank>().size(), 1u);
    EXPECT_EQ(Targets(node), (std::vector<int32_t>{One<vzTank>()->id}));
    node->bossKind = u"Zeppelin";
    Fire(node);
    EXPECT_EQ(All<vzTank>().size(), 1u);
    EXPECT_TRUE(All<vzChopperBoss>().empty());
    // Without any vehicle definition there is no tank either.
    VehicleDefs().clear();
    node->bossKind = u"Tank";
    Fire(node);
    EXPECT_EQ(All<vzTank>().size(), 1u);
}

TEST_F(BossNode, APeerOnLoopbackSpawnsTheHostsBossUnderItsHandleAndFollowsIt) {
    vzNetServerRouter serverRouter;
    vzNetServer server;
    serverRouter.SetServer(&server);
    ASSERT_TRUE(server.Start(u"127.0.0.1", 0, false));
    vzNetClientRouter peerRouter;
    vzNetClient peer;
    peerRouter.SetClient(&peer);
    ASSERT_TRUE(peer.Connect(u"127.0.0.1", server.port));
    for (int i = 0; i < 2000 && server.PeerCount() == 0; ++i) {
        server.Poll(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.PeerCount(), 1);
    game->netServer = &server;
    game->netServerRouter = &serverRouter;

    auto* node = new vzSpawnBoss();
    node->position = {0.0f, 300.0f, 2500.0f};
    game->container->Add(node);
    auto* prey = new vzCreateCar();
    prey->vehicleType = u"Coupe";
    game->container->Add(prey);
    Fire(prey);
    node->targets = {prey->id};
    auto* atNode = new PeerObject();
    ASSERT_TRUE(peerRouter.AddWithId(atNode, node->id));
    Fire(node, 77);
    vzChopperBoss* hostBoss = One<vzChopperBoss>();
    ASSERT_NE(hostBoss, nullptr);
    const int32_t handle = hostBoss->id;
    auto* atBoss = new PeerObject();
    ASSERT_TRUE(peerRouter.AddWithId(atBoss, handle));
    // The host's frames: the spawn, then its pose once a second and each rocket.
    for (int i = 0; i < 375; ++i) {
        RunFrame(kStep);
        peer.Poll(kStep, true);
    }
    for (int i = 0; i < 200 && atBoss->Count(msg::vzChopperRocket.id) == 0; ++i) {
        peer.Poll(kStep, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(atNode->Count(msg::vzSpawnBossMessage.id), 1);
    const std::vector<uint8_t>& spawn = *atNode->First(msg::vzSpawnBossMessage.id);
    ASSERT_EQ(spawn.size(), 8u);
    EXPECT_EQ(ReadInt32LE(spawn.data()), 77);
    EXPECT_EQ(ReadInt32LE(spawn.data() + 4), handle);
    EXPECT_GE(atBoss->Count(msg::vzChopperData.id), 4);
    EXPECT_LE(atBoss->Count(msg::vzChopperData.id), 6);
    EXPECT_GE(atBoss->Count(msg::vzChopperRocket.id), 1);
    game->netServer = nullptr;
    game->netServerRouter = nullptr;
    peer.Close();
    server.Stop();

    // The same frames on a client: the boss appears under the host's handle and takes its pose.
    vzObject::Destroy(hostBoss);
    vzNetClientRouter clientRouter;
    game->netClientRouter = &clientRouter;
    std::vector<uint8_t> frame = spawn;
    node->HandleMessage(msg::vzSpawnBossMessage.id, frame.data(), 8, 3);  // not from the host
    EXPECT_TRUE(All<vzChopperBoss>().empty());
    node->HandleMessage(msg::vzSpawnBossMessage.id, frame.data(), 7, 0);  // short
    EXPECT_TRUE(All<vzChopperBoss>().empty());
    node->HandleMessage(msg::vzSpawnBossMessage.id, frame.data(), 8, 0);
    vzChopperBoss* clientBoss = One<vzChopperBoss>();
    ASSERT_NE(clientBoss, nullptr);
    EXPECT_EQ(clientBoss->id, handle);
    std::vector<uint8_t> data = *atBoss->First(msg::vzChopperData.id);
    vzChopperDataRecord record;
    ASSERT_TRUE(DecodeChopperData(data.data(), static_cast<int32_t>(data.size()), record));
    game->container->Find(handle)->HandleMessage(msg::vzChopperData.id, data.data(), static_cast<int32_t>(data.size()),
                                                 0);
    EXPECT_EQ(clientBoss->GetPosition(), record.position);
    EXPECT_EQ(clientBoss->currentTarget, record.target);
    game->netClientRouter = nullptr;
    peerRouter.Remove(atNode);
    peerRouter.Remove(atBoss);
    delete atNode;
    delete atBoss;
}
