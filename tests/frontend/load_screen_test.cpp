// The loading screen's network side: a host with its own client and a second player over
// loopback sockets, a client that gets its vzLoadScript too early, the host's decision table and
// peers' messages of the wrong size.
#include "frontend/load_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/main/engine.h"
#include "engine/net/net_client.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"
#include "game/script/core_nodes.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"

namespace {

VZ_REGNAME(vzTestLoadingPeer);

// The other player's end: records the three messages its router delivers.
class PeerScreen : public vzObject {
    VZ_CLASS(PeerScreen, vzObject, vzTestLoadingPeer)
public:
    PeerScreen() {
        VZ_ON(msg::vzLoadingMessage, OnLoading);
        VZ_ON(msg::vzLoadScript, OnLoadScript);
        VZ_ON(msg::vzStartGame, OnStart);
    }
    void OnLoading(void* payload, int32_t size, uint32_t) {
        if (size >= kLoadingMessageSize) reports.push_back(ReadLoadingReport(static_cast<uint8_t*>(payload)));
    }
    void OnLoadScript(void* payload, int32_t size, uint32_t) {
        if (size < 4) return;
        const auto* b = static_cast<const uint8_t*>(payload);
        nextIds.push_back(static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24)));
    }
    void OnStart() { ++starts; }
    std::vector<vzLoadingReport> reports;
    std::vector<int32_t> nextIds;
    int starts = 0;
};

class LoadScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine().frameTime = 0.05f;
        game = std::make_unique<vzGameMLP>(false);
        // One quick level step instead of the demo world's.
        game->loadingSteps = {[](vzWorld&, int32_t&) { return 1.0f; }};
        screen = std::make_unique<vzLoadScreen>();
        screen->deleteWhenRemoved = false;
        screen->scriptPath = u"Scripts\\NoSuchMission.vzScript";
        screen->fade = 1.0f;
    }
    void TearDown() override {
        Engine().SetModule(nullptr, false);
        screen.reset();
        game.reset();
        GameFrontEnd() = vzGameFrontEnd{};
    }
    // Runs frames (with the other machines' polls) until the condition holds; false after 2000.
    bool RunUntil(const std::function<bool()>& done, const std::function<void()>& others = {}) {
        for (int i = 0; i < 2000; ++i) {
            screen->Update();
            if (others) others();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::unique_ptr<vzGameMLP> game;
    std::unique_ptr<vzLoadScreen> screen;
};

// The host waits for every player's progress before the script starts, tells the clients the
// next object id at that moment, and starts the game once every player's script is ready; a
// player whose connection goes counts as finished. Silence counts only while the host waits.
TEST_F(LoadScreenTest, HostStartsScriptAndGameWhenEveryPlayerIsThroughOverLoopback) {
    vzNetServerRouter serverRouter;
    vzNetServer server;
    serverRouter.SetServer(&server);
    ASSERT_TRUE(server.Start(u"127.0.0.1", 0, false));
    vzNetClientRouter hostRouter;
    vzNetClient hostClient;
    hostRouter.SetClient(&hostClient);
    vzNetClientRouter peerRouter;
    vzNetClient peerClient;
    peerRouter.SetClient(&peerClient);
    auto peer = std::make_unique<PeerScreen>();  // leaves the router when it goes
    ASSERT_TRUE(peerRouter.AddWithId(peer.get(), kLoadScreenNetworkId));

    // The host joins its own game first, then the other player.
    ASSERT_TRUE(hostClient.Connect(u"127.0.0.1", server.port));
    ASSERT_TRUE(RunUntil([&] { return server.PeerCount() == 1; }, [&] { server.Poll(0.0f); }));
    const int32_t hostId = server.connections[0]->peerId;
    ASSERT_TRUE(peerClient.Connect(u"127.0.0.1", server.port));
    ASSERT_TRUE(RunUntil([&] { return server.PeerCount() == 2; }, [&] { server.Poll(0.0f); }));
    const int32_t peerId = server.connections[1]->peerId;

    game->netServer = &server;
    game->netServerRouter = &serverRouter;
    game->netClient = &hostClient;
    game->netClientRouter = &hostRouter;
    screen->players = {vzLoadingPlayer{hostId, u"Host"}, vzLoadingPlayer{peerId, u"Guest"}};
    screen->Activate();
    const auto peerPoll = [&] { peerClient.Poll(0.05f, true); };

    // The host loads through and reports itself; the silent guest holds the script back.
    ASSERT_TRUE(RunUntil([&] { return screen->lastPhase == kLoadingPhaseFrames; }, peerPoll));
    EXPECT_FLOAT_EQ(screen->players[1].silence, 0.0f);  // not counted while loading
    ASSERT_TRUE(RunUntil([&] { return screen->players[0].progress >= 1.0f; }, peerPoll));
    for (int i = 0; i < 20; ++i) {
        screen->Update();
        peerPoll();
    }
    EXPECT_EQ(screen->ready, 0);
    EXPECT_GT(screen->players[1].silence, 0.5f);
    EXPECT_LT(screen->players[1].silence, kLoadingSilenceLimit);
    // The host forwards every report to the clients, with the sender's id filled in.
    ASSERT_FALSE(peer->reports.empty());
    EXPECT_EQ(peer->reports.back().playerId, hostId);
    EXPECT_TRUE(peer->nextIds.empty());

    // The guest reports full progress: the script starts and the guest learns the next id.
    uint8_t report[kLoadingMessageSize];
    WriteLoadingReport(vzLoadingReport{0, 1.0f, 0}, report);
    peerRouter.Send(kLoadScreenNetworkId, msg::vzLoadingMessage.id, report, kLoadingMessageSize);
    ASSERT_TRUE(RunUntil([&] { return !peer->nextIds.empty(); }, peerPoll));
    EXPECT_EQ(screen->ready, 1);
    ASSERT_NE(game->scriptGame, nullptr);
    EXPECT_EQ(serverRouter.defaultReceiver, game->scriptGame);
    EXPECT_EQ(peer->nextIds.size(), 1u);
    // The id the script's nodes would take next in the host's container.
    EXPECT_EQ(peer->nextIds[0], game->scriptGame->id + 1);
    EXPECT_EQ(peer->starts, 0);
    EXPECT_EQ(screen->started, 0);  // the guest's script is not ready yet

    // The guest leaves before its script is ready: it counts as finished, the game starts.
    peerClient.Close();
    ASSERT_TRUE(RunUntil([&] { return screen->started != 0; }, [] {}));
    EXPECT_EQ(screen->players[1].gone, 1);
    EXPECT_EQ(peer->nextIds.size(), 1u);  // sent once
    screen.reset();
    game->netServer = nullptr;
    game->netServerRouter = nullptr;
    game->netClient = nullptr;
    game->netClientRouter = nullptr;
    server.Stop();
}

// A client keeps a vzLoadScript and a vzStartGame that come before its script game exists, and
// acts on them once it does: the router's ids follow the host's, the script starts, then the game.
TEST_F(LoadScreenTest, ClientHoldsBackAnEarlyLoadScript) {
    vzNetClientRouter router;
    game->netClientRouter = &router;
    screen->Activate();
    EXPECT_EQ(screen->scene, &router);
    EXPECT_EQ(screen->id, kLoadScreenNetworkId);

    const uint8_t nextId[4] = {0x34, 0x12, 0, 0};
    screen->OnLoadScript(const_cast<uint8_t*>(nextId), 4, 0);
    uint8_t start = 0;
    screen->OnStartGame(&start, 1, 0);
    EXPECT_EQ(screen->ready, 0);
    EXPECT_EQ(screen->loadScriptHeld, 1);
    EXPECT_EQ(screen->started, 0);

    ASSERT_TRUE(RunUntil([&] { return screen->ready != 0; }));
    EXPECT_EQ(screen->lastPhase, kLoadingPhaseFrames);
    EXPECT_EQ(screen->loadScriptHeld, 0);
    EXPECT_EQ(screen->heldNextId, 0x1234);
    // The script game started after taking the host's ids (its nodes count from 0x1234 in the
    // game's container): a client's own objects count from the top bit from then on, in the
    // container and in the router.
    EXPECT_EQ(game->container->idCounter, static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(router.idCounter, static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(router.defaultReceiver, game->scriptGame);
    ASSERT_TRUE(RunUntil([&] { return screen->started != 0; }));
    screen.reset();
    game->netClientRouter = nullptr;
}

// The player parameters made before a loading screen keep their low ids; each level's entities
// count from the first free id the last loading remembered, so a second level takes the ids the
// first level's nodes had instead of growing towards the permanent entities' range.
TEST_F(LoadScreenTest, EachLevelCountsFromTheRememberedFirstFreeId) {
    const int32_t permanent = game->firstFreeId;
    ASSERT_GE(permanent, 1000);
    auto loadLevel = [&] {
        game->container->idCounter = 3;
        auto* parameter = new PeerScreen;  // survives the reset, as a player parameter does
        game->container->Add(parameter);
        EXPECT_EQ(parameter->id, 3);
        auto level = std::make_unique<vzLoadScreen>();
        level->deleteWhenRemoved = false;
        level->scriptPath = u"Scripts\\NoSuchMission.vzScript";
        level->fade = 1.0f;
        EXPECT_EQ(game->container->idCounter, game->firstFreeId);
        for (int i = 0; i < 200 && level->ready == 0; ++i) level->Update();
        EXPECT_NE(level->ready, 0);
        vzObject::Destroy(parameter);
        // The level's sky came before the remembered id; the script game's camera is the
        // level's first entity.
        EXPECT_NE(game->scriptGame, nullptr);
        EXPECT_EQ(game->camera != nullptr ? game->camera->id : 0, game->firstFreeId);
        return game->firstFreeId;
    };
    const int32_t first = loadLevel();
    EXPECT_GT(first, permanent);
    // The mission's nodes, which the next level's reset removes.
    for (int i = 0; i < 100; ++i) game->container->Add(new vzDummyTrigger);
    const int32_t second = loadLevel();
    // Only the next level's new sky takes an id beyond the first level's start.
    EXPECT_GE(second, first);
    EXPECT_LE(second, first + 1);
}

// Peers' messages shorter than their layout are dropped; a report from a peer is filed under the
// peer's id whatever id it names.
TEST_F(LoadScreenTest, PeerMessagesAreCheckedForSize) {
    vzNetServerRouter serverRouter;
    game->netServerRouter = &serverRouter;
    screen->players = {vzLoadingPlayer{7, u"A"}, vzLoadingPlayer{8, u"B"}};
    uint8_t report[kLoadingMessageSize];
    WriteLoadingReport(vzLoadingReport{8, 0.5f, 1}, report);
    screen->OnLoadingMessage(report, kLoadingMessageSize - 1, 7);
    EXPECT_FLOAT_EQ(screen->players[0].progress, 0.0f);
    EXPECT_FLOAT_EQ(screen->players[1].progress, 0.0f);
    screen->OnLoadingMessage(report, kLoadingMessageSize, 7);
    EXPECT_FLOAT_EQ(screen->players[0].progress, 0.5f);  // the sender's record, not the named one
    EXPECT_FLOAT_EQ(screen->players[1].progress, 0.0f);

    vzNetClientRouter clientRouter;
    game->netServerRouter = nullptr;
    game->netClientRouter = &clientRouter;
    const uint8_t shortId[3] = {1, 2, 3};
    screen->OnLoadScript(const_cast<uint8_t*>(shortId), 3, 0);
    EXPECT_EQ(screen->loadScriptHeld, 0);
    screen->OnStartGame(nullptr, 0, 0);
    EXPECT_EQ(screen->startHeld, 0);
    int32_t peer = 8;
    screen->OnDisconnect(&peer, 2, 0);
    EXPECT_EQ(screen->players[1].gone, 0);
    screen->OnDisconnect(&peer, 4, 0);
    EXPECT_EQ(screen->players[1].gone, 1);
    screen.reset();
    game->netClientRouter = nullptr;
}

TEST(LoadingDecisions, EveryPlayerLoadedOrReadyOrFinished) {
    struct Case {
        std::vector<vzLoadingPlayer> players;
        bool loaded;
        bool ready;
    };
    const auto P = [](float progress, uint8_t ready, float silence = 0.0f, uint8_t gone = 0) {
        vzLoadingPlayer p;
        p.progress = progress;
        p.ready = ready;
        p.silence = silence;
        p.gone = gone;
        return p;
    };
    const Case cases[] = {
        {{}, true, true},
        {{P(1.0f, 0), P(1.0f, 0)}, true, false},
        {{P(1.0f, 1), P(0.99f, 0)}, false, false},
        {{P(1.0f, 1), P(1.0f, 1)}, true, true},
        {{P(1.0f, 1), P(0.2f, 0, 9.99f)}, false, false},
        {{P(1.0f, 1), P(0.2f, 0, 10.0f)}, true, true},  // silent too long
        {{P(1.0f, 1), P(0.0f, 0, 0.0f, 1)}, true, true},  // disconnected
        {{P(0.5f, 1), P(1.0f, 1)}, false, false},  // ready without full progress is not enough
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(AllPlayersLoaded(cases[i].players), cases[i].loaded) << "case " << i;
        EXPECT_EQ(AllPlayersReady(cases[i].players), cases[i].ready) << "case " << i;
    }
}

}  // namespace
