// Several game machines in one process on loopback: each has its own game module (switched in
// as the current one while it runs), a flat ground, a script game and its network objects; the
// first is the host (server and a client of its own), the others join it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/net/net_client.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"
#include "engine/physics/geom.h"
#include "game/drivers/driver.h"
#include "game/links/install.h"
#include "game/modes/mp_nodes.h"
#include "game/script/script_loader.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "tests/game/world/game_fixture.h"

namespace mptest {

constexpr float kStep = 1.0f / 75.0f;

struct Machine {
    std::unique_ptr<vzGameMLP> game;
    std::unique_ptr<vzGeomPlane> ground;
    vzScriptGame* script = nullptr;
    std::unique_ptr<vzNetServer> server;
    std::unique_ptr<vzNetServerRouter> serverRouter;
    std::unique_ptr<vzNetClient> client;
    std::unique_ptr<vzNetClientRouter> clientRouter;
    // This machine's player id (the peer id its client has on the host).
    int32_t playerId = 0;
};

class MatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        vzEngine& engine = Engine();
        engine.input = &input;
        StepAccumulator() = 0.0f;
        StepRate() = 75;
        PhysicsPaused() = false;
        RegisterNodeFactories();
        InstallGameLinks(kScriptLinks);  // the game entity reads scripts
        InstallMPNodes();
        InstallGameLinks(kDriverLinks);
        vzSrand(1);
    }
    void TearDown() override {
        for (auto it = machines.rbegin(); it != machines.rend(); ++it) {
            Machine& m = **it;
            MakeCurrent(m);
            m.game->netClient = nullptr;
            m.game->netClientRouter = nullptr;
            m.game->netServer = nullptr;
            m.game->netServerRouter = nullptr;
            if (m.client) m.client->Close();
            if (m.server) m.server->Stop();
            m.game.reset();
            m.ground.reset();
        }
        machines.clear();
        GameModule() = nullptr;
        ScriptParameters().clear();
        MPLocalPlayerId() = 0;
        CarHooks() = vzCarHooks{};
        Engine().input = nullptr;
        GameFrontEnd() = vzGameFrontEnd{};
        VehicleDefs().clear();
        FileSources::Instance().Clear();
    }

    // A machine with a game; with network, the first is the host and the others join it.
    Machine& AddMachine(bool network = true) {
        auto m = std::make_unique<Machine>();
        m->game = std::make_unique<vzGameMLP>(false);
        vzGameMLP& game = *m->game;
        game.world.physics.CreateSpace({0.0f, 0.0f, 0.0f}, {8192.0f, 2048.0f, 8192.0f}, 4);
        m->ground = std::make_unique<vzGeomPlane>(0.0f, 1.0f, 0.0f, 0.0f);
        m->ground->SetCategoryBits(1);
        m->ground->SetCollideBits(0);
        m->ground->AddToSpace(&game.world.physics);
        m->script = new vzScriptGame(u"Scripts\\Match.vzScript");
        game.container->Add(m->script);
        game.scriptGame = m->script;
        if (network) {
            const bool host = machines.empty();
            if (host) {
                m->server = std::make_unique<vzNetServer>();
                m->serverRouter = std::make_unique<vzNetServerRouter>();
                m->serverRouter->SetServer(m->server.get());
                EXPECT_TRUE(m->server->Start(u"127.0.0.1", 0, false));
                m->serverRouter->entities = game.container.get();
                game.netServer = m->server.get();
                game.netServerRouter = m->serverRouter.get();
            }
            m->client = std::make_unique<vzNetClient>();
            m->clientRouter = std::make_unique<vzNetClientRouter>();
            m->clientRouter->SetClient(m->client.get());
            const int port = host ? m->server->port : HostPort();
            EXPECT_TRUE(m->client->Connect(u"127.0.0.1", port));
            // A host hears its own game through its server router.
            if (!host) m->clientRouter->entities = game.container.get();
            game.netClient = m->client.get();
            game.netClientRouter = m->clientRouter.get();
        }
        machines.push_back(std::move(m));
        Machine& added = *machines.back();
        if (network) {
            // The peer id the host gave this machine's connection: the newest one.
            Pump([&] { return Host().server->PeerCount() == static_cast<int32_t>(machines.size()); });
            int32_t newest = 0;
            for (const auto& c : Host().server->connections) newest = std::max(newest, c->peerId);
            added.playerId = newest;
        }
        return added;
    }
    Machine& Host() { return *machines.front(); }
    int HostPort() { return machines.empty() ? 0 : Host().server->port; }

    static void MakeCurrent(Machine& m) {
        GameModule() = m.game.get();
        GameWorld() = &m.game->world;
        MPLocalPlayerId() = m.playerId;
    }
    // One frame of every machine, in order.
    void Frame(float dt = kStep) {
        Engine().frameTime = dt;
        for (auto& m : machines) {
            MakeCurrent(*m);
            m->game->Frame();
        }
    }
    // Frames (with a short sleep for the loopback sockets) until done holds; false when it never
    // did within the bound.
    bool Pump(const std::function<bool()>& done, int32_t maxFrames = 400) {
        for (int32_t i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    template <class T>
    static std::vector<T*> All(Machine& m) {
        std::vector<T*> out;
        for (const auto& [key, object] : m.game->container->Objects())
            if (auto* o = dynamic_cast<T*>(object)) out.push_back(o);
        return out;
    }
    template <class T>
    T* Add(Machine& m, T* object) {
        MakeCurrent(m);
        m.game->container->Add(object);
        return object;
    }

    gametest::ScriptedInput input;
    std::vector<std::unique_ptr<Machine>> machines;
};

}  // namespace mptest
