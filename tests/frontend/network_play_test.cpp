// Network play on loopback, several machines in one process: the local-network browser finds a
// host and joins it, the lobby admits the players, relays chat and player information, drops
// the silent, refuses a fifth player and starts the game with the same choices on every
// machine; the same through the lobby web server; a hostile peer sends every lobby message
// malformed and the game goes on for the others; each network mission of the demo data is
// played by two machines from the lobby to its end and back, twice alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/rand.h"
#include "engine/net/net_client.h"
#include "engine/net/net_helpers.h"
#include "engine/net/net_messages.h"
#include "engine/physics/geom.h"
#include "frontend/lobby.h"
#include "frontend/mp_screen.h"
#include "frontend/select_menu.h"
#include "game/links/install.h"
#include "settings/profile.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/effects/entity_messages.h"
#include "game/effects/explosion.h"
#include "game/effects/projectile_common.h"
#include "game/effects/rock_debris.h"
#include "game/effects/skid_marks.h"
#include "game/modes/mp_nodes.h"
#include "game/modes/race_services.h"
#include "game/modes/rush_nodes.h"
#include "game/script/item_nodes.h"
#include "game/script/text_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_records.h"
#include "game/vehicles/vehicle_def.h"
#include "game/weapons/car_weapon.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"
#include "tests/engine/net/lobby_server.h"
#include "tests/engine/net/stalled_listener.h"
#include "tests/engine/net/test_resolver.h"
#include "tests/frontend/widget_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/sdl_events.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/network_maps.h"

namespace {

using widgettest::WidgetTest;

// A free UDP port on loopback for the announcements.
int FreeUdpPort() {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at = MakeAddress(inet_addr("127.0.0.1"), 0);
    bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof(at));
    const int port = LocalPort(s);
    closesocket(s);
    return port;
}

// One machine: a select menu in network play with its lobby.
struct Machine {
    std::unique_ptr<vzSelectMenuModule> module;
    vzNewCarMPSection* lobby = nullptr;
    std::vector<vzNetworkStart> starts;
};

// A stand-in for one of the city's entities, which a program makes when it first reads the city
// and keeps from level to level.
VZ_REGNAME(vzTestCityEntity);
class CityEntity : public vzObject {
    VZ_CLASS(CityEntity, vzObject, vzTestCityEntity)
};
// As many as the demo city makes.
constexpr int kCityEntities = 40;

std::vector<std::unique_ptr<Machine>>* g_machines = nullptr;
Machine* g_updating = nullptr;

bool EnterTestLobby(vzLobbyNetwork&& network, bool host, bool webHost) {
    auto m = std::make_unique<Machine>();
    m->module = std::make_unique<vzSelectMenuModule>(1);
    vzNewSelectMenu& menu = *m->module->menu;
    menu.SetHost(host ? 1 : 0);
    menu.CreateSection();
    m->lobby = dynamic_cast<vzNewCarMPSection*>(menu.section);
    if (m->lobby == nullptr) return false;
    // Every machine knows the same three missions of two scripts each.
    vzMissionPage& page = *menu.missionPage;
    if (page.groups.empty()) {
        page.groups.emplace_back();
        page.groups.back().panel = std::make_unique<vzNewPanel>();
    }
    page.groups[0].missions.clear();
    for (int k = 0; k < 3; ++k) {
        vzMissionRecord r;
        r.scripts = {Format("MP\\M%dA.vzScript", k), Format("MP\\M%dB.vzScript", k)};
        page.groups[0].missions.push_back(r);
    }
    page.groupIndex = 0;
    page.ready = 1;
    m->lobby->webHost = webHost ? 1 : 0;
    m->lobby->TakeNetwork(std::move(network));
    m->lobby->ApplyClientLayout();
    m->lobby->Enter();
    g_machines->push_back(std::move(m));
    return true;
}

class NetworkPlayTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        g_machines = &machines;
        EnterLobbyHook() = EnterTestLobby;
        NetworkStartHook() = [](vzNetworkStart& start) { g_updating->starts.push_back(std::move(start)); };
        vzLobbyNetSettings& net = LobbyNetSettings();
        net.gamePort = 0;
        net.discoveryPort = FreeUdpPort();
        net.announceAddress = inet_addr("127.0.0.1");
        net.discoveryAddress = u"127.0.0.1";
        LobbyServer().host = u"127.0.0.1";
        vzProfile& p = Profile();
        p.settingsPath = settings / "Test.MCS";
        p.carName = u"Beetle";
        p.carVariant = 1;
        p.playerName = u"Host";
        p.lobbyText = u"Loopback Game";
        // Arrow and Beetle share class 1; Cobra is alone in class 2.
        VehicleDefs().clear();
        for (auto [name, carClass, skins] : {std::tuple{u"Arrow", 1, 3}, {u"Beetle", 1, 2}, {u"Cobra", 2, 1}})
            VehicleDefs().push_back(widgettest::TestCar(name, carClass, skins));
        SelectMenuServices().mainMenu = [this] { return &mainMenu; };
        vzSrand(7);
    }
    void TearDown() override {
        DropGames();
        machines.clear();
        browsers.clear();
        g_machines = nullptr;
        EnterLobbyHook() = EnterLobby;
        NetworkStartHook() = StartNetworkGame;
        LobbyNetSettings() = vzLobbyNetSettings{};
        LobbyServer() = vzLobbyServerSetting{};
        SelectMenuServices() = vzSelectMenuServices{};
        VehicleDefs().clear();
        Profile().settingsPath.clear();
        Engine().modules = vzModuleStack{};
        DeleteMultiplayerScreen();
        WidgetTest::TearDown();
    }

    // One frame of every machine and browser.
    void Frame(float dt = 0.02f) {
        for (auto& m : machines) {
            g_updating = m.get();
            m->lobby->Update(dt);
        }
        g_updating = nullptr;
        for (auto& b : browsers) b->Update(dt);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frames until the condition holds, at most about four seconds of them.
    bool RunUntil(const std::function<bool()>& done, float dt = 0.02f) {
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            Frame(dt);
        }
        return done();
    }
    // Frames with the browser's update until the condition holds.
    bool UpdateUntil(vzServerBrowser& browser, const std::function<bool()>& done) {
        return RunUntil([&] {
            browser.Update(0.02f);
            return done();
        });
    }
    vzNewCarMPSection& Lobby(size_t i) { return *machines.at(i)->lobby; }
    bool EveryoneSees(size_t players) {
        for (auto& m : machines) {
            if (m->lobby->players.size() != players) return false;
            for (const vzLobbyPlayer& p : m->lobby->players)
                if (p.name.empty()) return false;
        }
        return true;
    }
    bool ChatEverywhere(const vzString& line) {
        for (auto& m : machines) {
            const auto& entries = m->lobby->chatList.entries;
            if (std::none_of(entries.begin(), entries.end(),
                             [&](const vzListEntry& e) { return e.label.text == line; }))
                return false;
        }
        return true;
    }
    // Hosts through a local-network browser, then joins `clients` machines through browsers that
    // find the host by its announcement.
    void HostAndJoinLocally(int clients) {
        auto host = std::make_unique<vzMPScreen_Local>();
        host->CreateHost();
        ASSERT_TRUE(UpdateUntil(*host, [&] { return machines.size() == 1; }));
        Lobby(0).SetGameName(u"Loopback Game");
        Lobby(0).nameField.SetText(u"Host");
        for (int c = 0; c < clients && !HasFatalFailure(); ++c) JoinLocally(Format("Guest%d", c + 1));
    }
    // One more machine finds the host through a local-network browser, by its announcement, and
    // joins it as the named player.
    void JoinLocally(const vzString& name) {
        const size_t before = machines.size();
        browsers.clear();
        browsers.push_back(std::make_unique<vzMPScreen_Local>());
        vzServerBrowser& b = *browsers.back();
        // The announcement (once a second) comes to count every player.
        ASSERT_TRUE(RunUntil([&] { return !b.hosts.empty() && b.hosts[0].Players() == static_cast<int32_t>(before); }))
            << NarrowFromWide(name) << " hears no host";
        EXPECT_EQ(b.hosts[0].name, u"Loopback Game");
        b.JoinIndex(0);
        ASSERT_TRUE(RunUntil([&] { return machines.size() == before + 1; }));
        machines.back()->lobby->nameField.SetText(name);
        ASSERT_TRUE(RunUntil([&] { return machines.back()->lobby->playerId != 0; }));
        machines.back()->lobby->SendPlayerInfo();
        ASSERT_TRUE(RunUntil([&] { return EveryoneSees(before + 1); }));
        browsers.clear();
    }

    // The games of a started match, one per machine, over the demo vehicles and a ground plane.
    // (A program holds one level: the city's path graphs are its process's, so two cities do not
    // load in one process. The matches in the city are played by two programs, each a process
    // of its own, in tests/e2e/network_process_test.cpp.)
    // Each runs while it is the current one: the engine's module, the game module and world, the
    // local player id are its own, and the shared keyboard holds the keys its player holds.
    struct Game {
        std::unique_ptr<vzGameMLP> module;
        std::unique_ptr<vzGeomPlane> ground;
        int32_t ownId = 0;
        std::set<SDL_Scancode> keys;
        // The city's entities in the game's container (games loaded as a program loads them).
        std::vector<std::unique_ptr<CityEntity>> city;
    };
    void MakeCurrent(size_t i) {
        Game& g = games.at(i);
        GameModule() = g.module.get();
        GameWorld() = &g.module->world;
        MPLocalPlayerId() = g.ownId;
        Engine().modules.SetModule(g.module.get(), false);
        // Key changes go through SDL's queue; the game's next step reads them.
        for (auto it = keyboard.begin(); it != keyboard.end();)
            if (g.keys.count(*it) == 0) {
                testsupport::PushKey(*it, false);
                it = keyboard.erase(it);
            } else {
                ++it;
            }
        for (SDL_Scancode key : g.keys)
            if (keyboard.insert(key).second) testsupport::PushKey(key, true);
    }
    // The network missions of the demo data every machine's lobby offers, cut to the one named
    // (none when no mission has the title).
    void OfferOnly(const vzString& title) {
        vzSelectMenuModule demo(1);
        demo.menu->SetHost(1);
        demo.menu->CreateSection();
        const vzMissionGroup* group = demo.menu->missionPage->CurrentGroup();
        std::vector<vzMissionRecord> offered;
        if (group != nullptr)
            for (const vzMissionRecord& mission : group->missions)
                if (mission.title == title) offered.push_back(mission);
        for (auto& m : machines) {
            vzMissionPage& page = *m->module->menu->missionPage;
            page.groups.at(0).missions = offered;
            page.groupIndex = 0;
            page.ready = 1;
        }
    }
    // Every client ready, then the host's go: each machine gets its start (the only one it keeps).
    void StartMatch() {
        for (auto& m : machines) m->starts.clear();
        // The host numbers the level's handles from its own game's, when it played before.
        if (!games.empty()) GameModule() = games[0].module.get();
        for (size_t i = 1; i < machines.size(); ++i) Lobby(i).ReadyOrStart();
        ASSERT_TRUE(RunUntil([&] {
            return std::all_of(Lobby(0).players.begin() + 1, Lobby(0).players.end(),
                               [](const vzLobbyPlayer& p) { return p.ready != 0; });
        }));
        Lobby(0).ReadyOrStart();
        ASSERT_TRUE(RunUntil([&] {
            return std::all_of(machines.begin(), machines.end(), [](auto& m) { return m->starts.size() == 1; });
        }));
    }
    // The game modules' set-up for the games of the machines' starts: the demo vehicles, the
    // nodes and links the maps use, a game for each machine. A machine's first game is new, over a
    // ground plane: true for those.
    std::vector<bool> PrepareGames() {
        if (games.empty()) {
            VehicleDefs().clear();
            LoadVehicleDefs(true);
        }
        InstallMPNodes();
        InstallRaceNodes();
        // The maps arm the cars: the weapons' links too.
        InstallGameLinks(kDriverLinks | kScriptLinks | kWeaponLinks);
        games.resize(machines.size());
        std::vector<bool> fresh(games.size(), false);
        for (size_t i = 0; i < games.size(); ++i) {
            Game& g = games[i];
            if (g.module != nullptr) continue;
            fresh[i] = true;
            g.module = std::make_unique<vzGameMLP>(false);
            g.module->world.physics.CreateSpace({0.0f, 0.0f, 0.0f}, {8192.0f, 2048.0f, 8192.0f}, 4);
            g.ground = std::make_unique<vzGeomPlane>(0.0f, 1.0f, 0.0f, 0.0f);
            g.ground->SetCategoryBits(1);
            g.ground->SetCollideBits(0);
            g.ground->AddToSpace(&g.module->world.physics);
        }
        return fresh;
    }
    // Each machine's game from its start, the script read and started everywhere (it runs on
    // the host). A machine that played a match before keeps its game, as the program does: the
    // loading resets it and reads the next script into it.
    void BuildGames() {
        const std::vector<bool> fresh = PrepareGames();
        for (size_t i = 0; i < machines.size(); ++i) {
            vzNetworkStart& start = machines[i]->starts.at(0);
            Game& g = games[i];
            const bool playedBefore = !fresh[i];
            g.ownId = start.ownId;
            HandNetworkToGame(start, *g.module);
            MakeCurrent(i);
            if (playedBefore) g.module->Reset();
            auto* script = new vzScriptGame(start.scriptPath);
            g.module->container->Add(script);
            g.module->scriptGame = script;
            script->LoadScript(script->restartPath);
        }
        for (size_t i = 0; i < games.size(); ++i) {
            MakeCurrent(i);
            games[i].module->scriptGame->Start();
        }
    }
    // Each machine's game from its start as a program loads it: the start's loading screen, run
    // on every machine until each has started (the host tells the others where its script's ids
    // begin). A machine that never played reads the city first, as a program does when it first
    // loads a level: its entities join the game's container, numbered by the loading.
    void LoadGames() {
        const std::vector<bool> fresh = PrepareGames();
        std::vector<std::unique_ptr<vzLoadScreen>> screens(machines.size());
        for (size_t i = 0; i < machines.size(); ++i) {
            Game& g = games[i];
            if (fresh[i]) {
                g.module->loadingSteps = {[this, i](vzWorld&, int32_t&) {
                    for (int k = 0; k < kCityEntities; ++k) {
                        games[i].city.push_back(std::make_unique<CityEntity>());
                        games[i].module->container->Add(games[i].city.back().get());
                    }
                    return 1.0f;
                }};
            }
            vzNetworkStart& start = machines[i]->starts.at(0);
            g.ownId = start.ownId;
            MakeCurrent(i);
            screens[i].reset(MakeNetworkLoadScreen(start, *g.module));
            screens[i]->deleteWhenRemoved = false;
            screens[i]->fade = 1.0f;
            screens[i]->Activate();
        }
        const auto allStarted = [&] {
            return std::all_of(screens.begin(), screens.end(), [](const auto& s) { return s->started != 0; });
        };
        for (int n = 0; n < 2000 && !allStarted(); ++n) {
            for (size_t i = 0; i < screens.size(); ++i) {
                MakeCurrent(i);
                Engine().frameTime = 0.02f;
                screens[i]->Update();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool started = allStarted();
        for (size_t i = 0; i < screens.size(); ++i) {
            MakeCurrent(i);
            screens[i].reset();
        }
        ASSERT_TRUE(started) << "a machine's loading did not start its game";
    }
    // One frame of every game.
    void GameFrame(float dt) {
        for (size_t i = 0; i < games.size(); ++i) {
            MakeCurrent(i);
            Engine().frameTime = dt;
            games[i].module->Frame();
        }
    }
    template <class T>
    std::vector<T*> AllOf(size_t i) {
        std::vector<T*> out;
        for (const auto& [key, object] : games.at(i).module->container->Objects())
            if (auto* t = dynamic_cast<T*>(object)) out.push_back(t);
        return out;
    }
    // Every machine takes its network back from its game into a new lobby, which it enters.
    void BackToLobby() {
        for (size_t i = 0; i < games.size(); ++i) {
            MakeCurrent(i);
            vzSelectMenuModule* module = TakeBackNetwork(*games[i].module);
            ASSERT_NE(module, nullptr);
            EXPECT_EQ(games[i].module->netClient, nullptr);
            EXPECT_EQ(games[i].module->netServerRouter, nullptr);
            // A second return has nothing to take.
            EXPECT_EQ(TakeBackNetwork(*games[i].module), nullptr);
            machines[i]->module.reset(module);
            machines[i]->lobby = dynamic_cast<vzNewCarMPSection*>(module->menu->section);
            ASSERT_NE(machines[i]->lobby, nullptr);
        }
        for (auto& m : machines) m->lobby->Enter();
    }
    // Machine i's game goes (while current), its keys let go.
    void DropGame(size_t i) {
        games[i].keys.clear();
        MakeCurrent(i);
        Engine().modules.SetModule(nullptr, false);
        games[i].city.clear();
        games[i].module.reset();
        games[i].ground.reset();
    }
    // The games go, the keys are let go.
    void DropGames() {
        for (size_t i = games.size(); i-- > 0;) DropGame(i);
        games.clear();
        // The wrecks' explosions and debris, the cars' weapons and their shots wait in their pools for
        // the next game; none comes.
        FreeExplosions();
        FreeDebris();
        FreeCarWeapons();
        FreeProjectiles();
        GameModule() = nullptr;
        GameWorld() = nullptr;
        MPLocalPlayerId() = 0;
        ScriptParameters().clear();
        CarHooks() = vzCarHooks{};
        GameFrontEnd().returnToLobby = nullptr;
    }

    // Points the lobby at the web server and hosts a game through a new host browser; null when
    // the host's machine does not come up.
    std::unique_ptr<vzHostBrowser> HostOnTheWeb(nettest::LobbyWebServer& web) {
        web.Lobby();
        LobbyServer().port = web.Port();
        auto hosting = std::make_unique<vzHostBrowser>();
        hosting->CreateHost();
        const bool up = RunUntil([&] {
            hosting->Update(0.02f);
            return machines.size() == 1;
        });
        return up ? std::move(hosting) : nullptr;
    }

    TempFolder settings;
    vzMLP mainMenu;
    std::vector<Game> games;
    std::set<SDL_Scancode> keyboard;
    std::vector<std::unique_ptr<Machine>> machines;
    std::vector<std::unique_ptr<vzServerBrowser>> browsers;
};

TEST_F(NetworkPlayTest, FourMachinesMeetChatAndStartTheSameGame) {
    HostAndJoinLocally(3);
    // Every machine lists the players in admission order, the host first.
    for (auto& m : machines) {
        ASSERT_EQ(m->lobby->players.size(), 4u);
        EXPECT_EQ(m->lobby->players[0].name, u"Host");
        EXPECT_EQ(m->lobby->players[3].name, u"Guest3");
        EXPECT_EQ(m->lobby->playerList.Count(), 4);
    }
    EXPECT_EQ(Lobby(0).ownPeer, Lobby(0).players[0].id);

    // A chat line shows on every machine, the sender's included, with the sender's name.
    Lobby(2).chatBox.SetText(u"hello all");
    Lobby(2).SendChatLine();
    ASSERT_TRUE(RunUntil([&] { return ChatEverywhere(u"Guest2: hello all"); }));

    // The host's go button waits for every client.
    Lobby(0).ReadyOrStart();
    Frame();
    for (auto& m : machines) EXPECT_TRUE(m->starts.empty());
    for (size_t i = 1; i < machines.size(); ++i) Lobby(i).ReadyOrStart();
    ASSERT_TRUE(RunUntil([&] {
        return std::all_of(Lobby(0).players.begin(), Lobby(0).players.end(),
                           [](const vzLobbyPlayer& p) { return p.ready != 0; });
    }));
    Lobby(0).ReadyOrStart();
    ASSERT_TRUE(RunUntil(
        [&] { return std::all_of(machines.begin(), machines.end(), [](auto& m) { return m->starts.size() == 1; }); }));

    const vzNetworkStart& first = machines[0]->starts[0];
    EXPECT_FALSE(first.scriptPath.empty());
    for (size_t i = 0; i < machines.size(); ++i) {
        SCOPED_TRACE(i);
        const vzNetworkStart& s = machines[i]->starts[0];
        EXPECT_EQ(s.scriptPath, first.scriptPath);
        EXPECT_EQ(s.firstId, first.firstId);
        ASSERT_EQ(s.players.size(), 4u);  // four humans: no AI
        int here = 0;
        for (size_t k = 0; k < s.players.size(); ++k) {
            EXPECT_EQ(s.players[k].carName, u"Beetle");
            EXPECT_EQ(s.players[k].playerName, first.players[k].playerName);
            here += s.controlledHere[k];
        }
        EXPECT_EQ(here, 1);
        EXPECT_EQ(s.controlledHere[i], 1);  // admission order is the list's order
        EXPECT_EQ(s.host, i == 0);
        // The lobby handed its network over.
        EXPECT_NE(s.network.client, nullptr);
        EXPECT_EQ(s.network.server != nullptr, i == 0);
        EXPECT_EQ(Lobby(i).client, nullptr);
    }
}

TEST_F(NetworkPlayTest, AFullGameRefusesAFifthPlayerAndTheListShowsItFull) {
    HostAndJoinLocally(3);
    // A browser lists the full game; the screen's double click does not join it.
    browsers.push_back(std::make_unique<vzMPScreen_Local>());
    vzServerBrowser& b = *browsers.back();
    ASSERT_TRUE(RunUntil([&] { return !b.hosts.empty() && b.hosts[0].Players() == 4; }));
    EXPECT_FALSE(b.hosts[0].HasRoom());

    // A fifth connection all the same: closed by the host, nobody's list changes.
    vzNetClient intruder;
    ASSERT_TRUE(intruder.Connect(u"127.0.0.1", Lobby(0).server->port));
    RunUntil([&] {
        intruder.Poll(0.02f, true);
        return !intruder.IsOpen();
    });
    EXPECT_FALSE(intruder.IsOpen());
    for (auto& m : machines) EXPECT_EQ(m->lobby->players.size(), 4u);
}

// The multiplayer screen with its browser, frame by frame through the real input device: the
// host's game is listed (by its announcement, or by the web server) on the first row, a game on a
// port nobody serves on the second, and each case's clicks come as synthetic SDL events stamped
// with the times they were made, each where the pointer was (it starts on the first row). A quick
// double click joins the game it was made on (a second machine enters the lobby) however the
// frames of a quiet or a busy machine cut it, also when the pointer went on over the other row
// within the same frame; presses too far apart by the times they came, or on two rows, join none.
TEST_F(NetworkPlayTest, ADoubleClickOnAListedGameJoinsItAsTheClicksCame) {
    struct Edge {
        bool pressed;
        Uint32 at;  // made at (ms)
        int row = 0;  // where the pointer was
    };
    struct Poll {
        std::vector<Edge> edges;  // the left button's, in the order they came
        float seconds = 0.02f;  // the frame whose input step reads them
        int then = -1;  // the row the pointer goes on to after them within the poll (-1: stays)
        int selected = 0;  // the row selected after the frame
    };
    struct Case {
        const char* what;
        std::vector<Poll> polls;
        bool joins;  // the first row's game (the other row's never)
    };
    const Case cases[] = {
        {"one press or release a frame", {{{{true, 0}}}, {{{false, 60}}}, {{{true, 100}}}, {{{false, 160}}}}, true},
        {"both clicks within one frame", {{{{true, 0}, {false, 40}, {true, 90}, {false, 130}}, 0.2f}}, true},
        {"the release and the second press within one frame",
         {{{{true, 0}}}, {{{false, 60}, {true, 100}}}, {{{false, 160}}}},
         true},
        {"each click within one frame", {{{{true, 0}, {false, 30}}, 0.05f}, {{{true, 80}, {false, 110}}, 0.05f}}, true},
        {"a long frame between clicks that came quickly",
         {{{{true, 0}, {false, 40}}}, {{{true, 100}, {false, 140}}, 1.0f}},
         true},
        {"presses 0.3 s apart", {{{{true, 0}}}, {{{false, 60}}}, {{{true, 300}}}, {{{false, 360}}}}, false},
        {"presses 0.3 s apart within one long frame",
         {{{{true, 0}, {false, 60}, {true, 300}, {false, 360}}, 0.5f}},
         false},
        {"clicks on two rows within one frame",
         {{{{true, 0, 0}, {false, 40, 0}, {true, 90, 1}, {false, 130, 1}}, 0.2f, -1, 1}},
         false},
        {"a double click, then on over the other row, within one frame",
         {{{{true, 0}, {false, 40}, {true, 90}, {false, 130}}, 0.2f, 1, 0}},
         true},
    };
    nettest::LobbyWebServer web(120);
    std::unique_ptr<vzServerBrowser> hosting;
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local network" : "internet list");
        machines.clear();
        if (local) {
            hosting = std::make_unique<vzMPScreen_Local>();
            hosting->CreateHost();
            ASSERT_TRUE(UpdateUntil(*hosting, [&] { return machines.size() == 1; }));
        } else {
            hosting = HostOnTheWeb(web);
            ASSERT_NE(hosting, nullptr);
            ASSERT_TRUE(RunUntil([&] { return Lobby(0).players.size() == 1; }));
            Lobby(0).SetGameName(u"Web Game");
            Lobby(0).SendHostInfo(0, true);
            ASSERT_TRUE(RunUntil([&] { return Lobby(0).web.Idle(); }));
            LobbyNetSettings().gamePort = Lobby(0).server->port;
        }
        const vzString hosted = Lobby(0).GameName();
        vzMPScreen& screen = *MultiplayerScreen();
        Profile().browseMode = local ? 1 : 0;
        auto screenFrame = [&](float dt) {
            input.Poll(dt);
            Engine().frameTime = dt;
            screen.Input();
            screen.Update();
            Frame();
        };
        // The middle of a row (14 high, the first just under the list's top).
        auto rowY = [](int row) { return 207 + 14 * row; };
        // The times of each case lie apart from those of the case before, and from SDL's own.
        Uint32 caseStart = SDL_GetTicks() + 100000;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            caseStart += 10000;
            screen.Deactivate();
            screen.Activate();
            ASSERT_EQ(screen.localMode, local ? 1 : 0);
            for (int i = 0; i < 2000 && screen.hostList.Count() == 0; ++i) screenFrame(0.02f);
            ASSERT_EQ(screen.hostList.Count(), 1);
            vzHostEntry other;
            other.gameId = kLobbyGameId;
            other.address = u"127.0.0.1";
            other.port = 1;
            other.name = u"Nobody's Game";
            other.lifetime = 1000.0f;
            vzHostData room;
            room.players = 1;
            WriteHostData(room, other.hostData);
            screen.browser->hosts.push_back(other);
            screen.AddHostRow(1);
            ASSERT_EQ(screen.hostList.Count(), 2);
            ASSERT_EQ(screen.hostList.GetRow(0)->cells[0].label.text, hosted);
            int pointerRow = 0;
            MoveTo(300, rowY(pointerRow));
            screenFrame(0.02f);
            testsupport::LogCapture log(3);
            for (const Poll& p : c.polls) {
                const int endRow = p.then != -1 ? p.then : p.edges.back().row;
                MoveTo(300, rowY(endRow));
                for (const Edge& e : p.edges) {
                    if (e.row != pointerRow) testsupport::PushMouseMotion(0, rowY(e.row) - rowY(pointerRow));
                    pointerRow = e.row;
                    testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, e.pressed, caseStart + e.at);
                }
                if (endRow != pointerRow) testsupport::PushMouseMotion(0, rowY(endRow) - rowY(pointerRow));
                pointerRow = endRow;
                screenFrame(p.seconds);
                EXPECT_EQ(screen.hostList.GetSelection(), p.selected) << "each click selects its row";
            }
            EXPECT_EQ(log.Contains(u"Lobby: joining \""), c.joins);
            EXPECT_FALSE(log.Contains(u"Lobby: joining \"Nobody's Game\""));
            if (c.joins) {
                EXPECT_TRUE(log.Contains(u"Lobby: joining \"" + hosted + u"\""));
                // The connection opens beside the frames; then the lobby.
                for (int i = 0; i < 2000 && machines.size() < 2; ++i) screenFrame(0.02f);
                EXPECT_EQ(machines.size(), 2u) << "the double click joins";
                if (machines.size() > 1) machines.pop_back();
            } else {
                for (int i = 0; i < 20; ++i) screenFrame(0.02f);
                EXPECT_EQ(machines.size(), 1u);
                EXPECT_FALSE(screen.browser->Joining());
            }
        }
        screen.Deactivate();
    }
}

TEST_F(NetworkPlayTest, TheMultiplayerScreenJoinsOnlyGamesWithRoomAndKeepsItsMode) {
    vzMPScreen& screen = *MultiplayerScreen();
    Profile().browseMode = 1;
    screen.Activate();
    ASSERT_EQ(screen.localMode, 1);
    ASSERT_NE(screen.browser, nullptr);
    // Two listed games: the first full, the second with room, both on a port nobody serves.
    for (int32_t players : {4, 1}) {
        vzHostEntry e;
        e.gameId = kLobbyGameId;
        e.address = u"127.0.0.1";
        e.port = 1;
        e.name = Format("Game %d", players);
        vzHostData data;
        data.players = players;
        WriteHostData(data, e.hostData);
        screen.browser->hosts.push_back(e);
        screen.AddHostRow(static_cast<int32_t>(screen.browser->hosts.size()) - 1);
    }
    ASSERT_EQ(screen.hostList.Count(), 2);
    EXPECT_EQ(screen.hostList.GetRow(0)->cells[2].label.text, u"4 (4)");
    screen.hostList.SetSelection(0);
    screen.DoubleClicked(screen.hostList.id);
    // The full game: no attempt, the browser still listens.
    auto* local = dynamic_cast<vzMPScreen_Local*>(screen.browser.get());
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->network.client->discovery);
    // The game with room: a join is tried (and fails on the dead port), no lobby is made.
    screen.hostList.SetSelection(1);
    screen.DoubleClicked(screen.hostList.id);
    ASSERT_TRUE(RunUntil([&] {
        screen.Update();
        return !screen.browser->Joining();
    }));
    EXPECT_TRUE(machines.empty());

    // "CONNECT" joins by address in local mode: here a real host, by a name whose lookup goes on
    // beside the frames; the lobby opens once connected.
    nettest::TestResolver resolver;
    resolver.Answer("game.answers.test", inet_addr("127.0.0.1"));
    auto host = std::make_unique<vzMPScreen_Local>();
    host->CreateHost();
    ASSERT_TRUE(UpdateUntil(*host, [&] { return machines.size() == 1; }));
    EXPECT_TRUE(screen.ExecuteCommand(u"CONNECT", Format("game.answers.test:%d", Lobby(0).server->port)));
    ASSERT_TRUE(RunUntil([&] {
        screen.Update();
        return machines.size() == 2;
    }));
    EXPECT_EQ(resolver.Asked("game.answers.test"), 1);

    // Switching mode persists it at once; the internet browser ignores "CONNECT".
    screen.SwitchMode(false);
    EXPECT_EQ(Profile().browseMode, 0);
    vzProfile reread;
    reread.settingsPath = Profile().settingsPath;
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.browseMode, 0);
    screen.Connect(Format("127.0.0.1:%d", Lobby(0).server->port));
    EXPECT_EQ(machines.size(), 2u);
    screen.Deactivate();
    EXPECT_EQ(screen.browser, nullptr);
    // It opens again in the mode last chosen, on a new panel holding the same widgets.
    screen.Activate();
    EXPECT_EQ(screen.localMode, 0);
    EXPECT_NE(dynamic_cast<vzHostBrowser*>(screen.browser.get()), nullptr);
    EXPECT_EQ(screen.hostList.placement.GetParent(), screen.panel.get());
    screen.Update();
    screen.Deactivate();
}

TEST_F(NetworkPlayTest, LocalHostsExpireTenSecondsAfterTheirLastAnnouncement) {
    vzMPScreen_Local browser;
    auto Announce = [&](int32_t instance, const char16_t* name) {
        vzServerMessage record;
        record.gameKey = kLobbyGameId;
        record.serverId = instance;
        record.address = u"10.0.0.1";
        record.port = 24958;
        record.name = name;
        browser.OnServerMessage(&record, sizeof(record), 0);
    };
    Announce(1, u"A");
    Announce(2, u"B");
    Announce(3, u"C");
    Announce(1, u"A again");  // the same host: no new entry
    ASSERT_EQ(browser.hosts.size(), 3u);
    // Another game's record and a record coming through a server router are ignored.
    vzServerMessage foreign;
    foreign.gameKey = 1;
    browser.OnServerMessage(&foreign, sizeof(foreign), 0);
    vzServerMessage relayed;
    relayed.gameKey = kLobbyGameId;
    relayed.serverId = 9;
    browser.OnServerMessage(&relayed, sizeof(relayed), 5);
    EXPECT_EQ(browser.hosts.size(), 3u);

    for (int i = 0; i < 4; ++i) browser.Update(2.0f);  // 8 s
    Announce(2, u"B");
    browser.Update(2.5f);  // A and C are 10.5 s old, B 2.5 s
    ASSERT_EQ(browser.hosts.size(), 1u);
    EXPECT_EQ(browser.hosts[0].instanceId, 2);
    browser.Update(7.6f);
    EXPECT_TRUE(browser.hosts.empty());
}

TEST_F(NetworkPlayTest, KeepAliveDropsASilentClientAndAClientGivesUpOnASilentHost) {
    HostAndJoinLocally(2);
    // Machine 2 goes silent: it is no longer updated. The host drops it once its timer is below
    // -5 (more than 10 s after its last ping) and tells the others.
    auto silent = std::move(machines.back());
    machines.pop_back();
    const int32_t id = silent->lobby->playerId;
    ASSERT_TRUE(RunUntil([&] { return Lobby(0).FindPlayer(id) == nullptr; }, 0.25f));
    ASSERT_TRUE(RunUntil([&] { return Lobby(1).FindPlayer(id) == nullptr; }));
    EXPECT_EQ(Lobby(0).players.size(), 2u);
    EXPECT_EQ(Lobby(1).playerList.Count(), 2);

    // Without answers a client pings once and gives up 5 s after the ping went out.
    vzNewCarMPSection& client = *silent->lobby;
    client.pingTimer = 0.0f;
    client.pingOutstanding = 0;
    client.Update(0.1f);
    EXPECT_EQ(client.pingOutstanding, 1);
    client.Update(4.8f);
    EXPECT_EQ(client.gone, 0);
    client.Update(0.2f);
    EXPECT_EQ(client.gone, 1);
}

// A player just admitted builds its lobby, which on a busy machine takes many seconds, pinging at
// most once before (its first frame pings at once); the host keeps it meanwhile, and drops one that
// never pings again all the same.
TEST_F(NetworkPlayTest, AJustAdmittedPlayerHasTimeToBuildItsLobby) {
    HostAndJoinLocally(0);
    vzNewCarMPSection& host = Lobby(0);
    ASSERT_TRUE(RunUntil([&] { return host.players.size() == 1; }));
    // A machine that connects, pings once and then says nothing.
    vzLobbyNetwork joining;
    joining.MakeClient();
    ASSERT_TRUE(joining.client->Connect(u"127.0.0.1", host.server->port));
    ASSERT_TRUE(RunUntil([&] { return host.players.size() == 2; }));
    const uint8_t zero = 0;
    joining.clientRouter->Send(0, msg::vzLobbyPingMessage.id, &zero, kLobbyPingSize);
    // The host's next frame takes the ping in.
    WSAPOLLFD waiting{host.server->FindPeer(host.players[1].id)->socket, POLLRDNORM, 0};
    ASSERT_EQ(WSAPoll(&waiting, 1, 30000), 1) << "the ping never reached the host";
    Frame();
    const auto hostFrames = [&](float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.5f) Frame(0.5f);
    };
    // Longer than a silence after a ping may last.
    hostFrames(3.0f * (kLobbyPingInterval + kLobbyPingGrace));
    EXPECT_EQ(host.players.size(), 2u) << "dropped while its lobby could still be being built";
    hostFrames(kLobbyFirstPingTime + kLobbyPingGrace);
    EXPECT_EQ(host.players.size(), 1u) << "a player that never pings is kept";
    joining.Clear();
}

// A frame of several seconds (a busy machine, the lobby being built after a game) is no silence:
// the answer may wait in that very frame's poll. The client that sends its ping in such a frame
// keeps its host, and the host whose frame is that long keeps a player whose ping waits for it.
TEST_F(NetworkPlayTest, ALongFrameIsNoSilenceOfTheOtherSide) {
    HostAndJoinLocally(1);
    ASSERT_TRUE(RunUntil([&] { return EveryoneSees(2); }));
    vzNewCarMPSection& host = Lobby(0);
    vzNewCarMPSection& client = Lobby(1);
    // The client as it comes back from a game: its first ping goes out in a frame of 6 s.
    client.pingTimer = 0.0f;
    client.pingOutstanding = 0;
    g_updating = machines[1].get();
    client.Update(6.0f);
    g_updating = nullptr;
    EXPECT_EQ(client.pingOutstanding, 1);
    EXPECT_EQ(client.gone, 0) << "the client gave up in the frame that sent its ping";
    ASSERT_TRUE(RunUntil([&] { return client.pingOutstanding == 0; }));
    EXPECT_EQ(client.gone, 0);

    // The host's timer for the player has run out; the player's ping waits when the host's next
    // frame lasts 6 s.
    const int32_t id = client.playerId;
    ASSERT_NE(host.server->FindPeer(id), nullptr);
    const SOCKET fromClient = host.server->FindPeer(id)->socket;
    // A frame of no time: the host's poll takes what the client sent so far, so that what its
    // socket holds from here on is the ping.
    g_updating = machines[0].get();
    host.Update(0.0f);
    g_updating = nullptr;
    for (vzLobbyPlayer& p : host.players)
        if (p.id == id) p.pingTimer = 0.0f;
    client.pingTimer = 0.0f;
    g_updating = machines[1].get();
    client.Update(0.02f);
    g_updating = nullptr;
    ASSERT_EQ(client.pingOutstanding, 1);
    // The ping has reached the host's socket (the time limit only bounds a ping that never comes).
    WSAPOLLFD waiting{fromClient, POLLRDNORM, 0};
    ASSERT_EQ(WSAPoll(&waiting, 1, 30000), 1) << "the client's ping never reached the host";
    g_updating = machines[0].get();
    host.Update(6.0f);
    g_updating = nullptr;
    EXPECT_NE(host.FindPlayer(id), nullptr) << "the host dropped a player whose ping was waiting";
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_NE(host.FindPlayer(id), nullptr);
    EXPECT_EQ(client.gone, 0);
}

TEST_F(NetworkPlayTest, AClientWhosePingCameBeforeItsAdmissionStaysConnected) {
    auto browser = std::make_unique<vzMPScreen_Local>();
    browser->CreateHost();
    ASSERT_TRUE(UpdateUntil(*browser, [&] { return machines.size() == 1; }));
    ASSERT_TRUE(RunUntil([&] { return Lobby(0).players.size() == 1; }));
    vzLobbyNetwork network;
    network.MakeClient();
    ASSERT_TRUE(network.client->Connect(u"127.0.0.1", Lobby(0).server->port));
    ASSERT_TRUE(EnterTestLobby(std::move(network), false, false));
    // The new client speaks first: the host reads its ping in the poll that accepts it.
    g_updating = machines.back().get();
    Lobby(1).Update(0.02f);
    EXPECT_EQ(Lobby(1).pingOutstanding, 1);
    for (int i = 0; i < 60; ++i) Frame(0.25f);  // 15 s: three pings each way
    EXPECT_EQ(Lobby(1).gone, 0);
    EXPECT_EQ(Lobby(0).players.size(), 2u);
}

TEST_F(NetworkPlayTest, RenamesAreAnnouncedAndKickedClientsLeave) {
    HostAndJoinLocally(1);
    // The first name is announced once; a rename names the old and the new name.
    ASSERT_TRUE(RunUntil([&] { return ChatEverywhere(u"Guest1 joined the game"); }));
    Lobby(1).SendPlayerInfo();
    Lobby(1).nameField.SetText(u"Renamed");
    Lobby(1).SendPlayerInfo();
    ASSERT_TRUE(RunUntil([&] { return ChatEverywhere(u"Guest1 is now called Renamed"); }));
    for (auto& m : machines) {
        size_t joined = 0;
        for (const vzListEntry& e : m->lobby->chatList.entries) joined += e.label.text == u"Guest1 joined the game";
        EXPECT_EQ(joined, 1u);
        EXPECT_EQ(m->lobby->playerList.GetRow(1)->cells[0].label.text, u"Renamed");
    }

    // The host cannot kick its own row; kicking the client sends it back to the browser.
    Lobby(0).playerList.SetSelection(0);
    Lobby(0).KickSelected();
    EXPECT_EQ(Lobby(0).players.size(), 2u);
    Lobby(0).playerList.SetSelection(1);
    Lobby(0).KickSelected();
    EXPECT_EQ(Lobby(0).players.size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return Lobby(1).gone != 0; }));
}

TEST_F(NetworkPlayTest, TheInternetPathCreatesListsJoinsAndValidates) {
    nettest::LobbyWebServer web(30);
    const std::unique_ptr<vzHostBrowser> hosting = HostOnTheWeb(web);
    ASSERT_NE(hosting, nullptr);
    vzNewCarMPSection& host = Lobby(0);
    EXPECT_EQ(host.webHost, 1);
    host.SetGameName(u"Web Game");
    host.nameField.SetText(u"Host");
    // The host's own client is admitted without asking the web server; the entry is updated.
    ASSERT_TRUE(RunUntil([&] { return host.players.size() == 1; }));
    host.SendHostInfo(0, true);
    ASSERT_TRUE(RunUntil([&] { return host.web.Idle(); }));
    // The game port the joiners use: where this host listens.
    LobbyNetSettings().gamePort = host.server->port;

    // Another machine lists the games: the one just updated, with its name and player count.
    vzHostBrowser joining;
    joining.Refresh();
    ASSERT_TRUE(RunUntil([&] {
        joining.Update(0.02f);
        return !joining.hosts.empty() && joining.hosts[0].name == u"Web Game";
    }));
    EXPECT_EQ(joining.hosts[0].Players(), 1);
    joining.JoinIndex(0);
    ASSERT_TRUE(RunUntil([&] {
        joining.Update(0.02f);
        return machines.size() == 2;
    }));
    // The host asked the web server before admitting the second machine.
    machines.back()->lobby->nameField.SetText(u"Guest");
    ASSERT_TRUE(RunUntil([&] { return machines.back()->lobby->playerId != 0; }));
    machines.back()->lobby->SendPlayerInfo();
    ASSERT_TRUE(RunUntil([&] { return EveryoneSees(2); }));
    bool validated = false;
    for (const auto& r : web.Requests()) validated |= r.path == "/Game_ValidateClient.php";
    EXPECT_TRUE(validated);

    // A peer the web server does not know is refused and its connection closed.
    vzNetClient stranger;
    ASSERT_TRUE(stranger.Connect(u"127.0.0.1", host.server->port));
    RunUntil([&] {
        stranger.Poll(0.02f, true);
        return !stranger.IsOpen();
    });
    EXPECT_FALSE(stranger.IsOpen());
    EXPECT_EQ(host.players.size(), 2u);
    EXPECT_TRUE(host.pending.empty());

    // The host's lobby going away removes the game from the list.
    machines.erase(machines.begin());
    ASSERT_TRUE(RunUntil([&] { return web.HostCount() == 0; }));
}

TEST_F(NetworkPlayTest, AHostWhoseOwnConnectionFailsFreesItsPort) {
    // The server listens on 127.0.0.2 only: its own client's "localhost" finds nobody.
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = MakeAddress(inet_addr("127.0.0.2"), 0);
    const bool bound = bind(probe, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0;
    const int port = LocalPort(probe);
    closesocket(probe);
    if (!bound) GTEST_SKIP() << "127.0.0.2 is not available";
    LobbyNetSettings().hostAddress = u"127.0.0.2";
    LobbyNetSettings().gamePort = port;
    vzMPScreen_Local browser;
    browser.CreateHost();
    ASSERT_TRUE(UpdateUntil(browser, [&] { return !browser.Joining(); }));
    EXPECT_TRUE(machines.empty());
    // The port is free again: a new server takes it.
    vzNetServer again;
    EXPECT_TRUE(again.Start(u"127.0.0.2", port, false));
    // The browser still listens.
    EXPECT_TRUE(browser.network.client->discovery);
}

// A lobby web server and a host whose listen queues never take the handshake (behind a firewall,
// or under load), or whose name server never answers: entering the internet list, its refresh,
// hosting through the web server and a join from the web server's answer hold no frame, and the
// frames go on until each is given up with its log line; a join by address from the local list
// the same. No lobby is made and the screen stays as it was.
TEST_F(NetworkPlayTest, AServerThatNeverAnswersHoldsNoFrameAndAJoinGivesUpInTime) {
    nettest::StalledListener stalled;
    if (!stalled.Stalled()) GTEST_SKIP() << "this system answers a full listen queue";
    nettest::TestResolver resolver;
    using Clock = std::chrono::steady_clock;
    const auto secondsSince = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    };
    using nettest::kConnectBound;
    using nettest::kPromptly;
    testsupport::LogCapture log(2);
    const vzString port = Format("%d", stalled.Port());
    struct Case {
        const char* what;
        vzString lobby;  // the web server's host
        vzString game;  // the game's host
        vzString dropped;  // the start of a dropped request's log line
    } cases[] = {
        {"queues that never accept", u"127.0.0.1", u"127.0.0.1",
         u"HTTP: cannot connect to 127.0.0.1:" + port + u", request "},
        {"a name server that never answers", u"lobby.silent.test", u"game.silent.test",
         u"HTTP: cannot resolve lobby.silent.test, request "},
    };
    vzMPScreen& screen = *MultiplayerScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyServer().host = c.lobby;
        LobbyServer().port = stalled.Port();
        LobbyNetSettings().gamePort = stalled.Port();
        int frames = 0;
        double longestFrame = 0.0;
        // The screen's frames until the condition holds, for three connects' time at most.
        const auto framesUntil = [&](const std::function<bool()>& done) {
            const Clock::time_point start = Clock::now();
            while (!done() && secondsSince(start) < 3 * kConnectBound) {
                const Clock::time_point before = Clock::now();
                Engine().frameTime = 0.02f;
                screen.Update();
                longestFrame = std::max(longestFrame, secondsSince(before));
                ++frames;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return done();
        };

        Profile().browseMode = 0;
        Clock::time_point start = Clock::now();
        screen.Activate();
        EXPECT_LT(secondsSince(start), kPromptly) << "entering the internet list";
        auto* internet = dynamic_cast<vzHostBrowser*>(screen.browser.get());
        ASSERT_NE(internet, nullptr);
        start = Clock::now();
        screen.Clicked(screen.refreshButton.id);
        EXPECT_LT(secondsSince(start), kPromptly) << "the refresh";
        start = Clock::now();
        screen.Clicked(screen.createButton.id);
        EXPECT_LT(secondsSince(start), kPromptly) << "hosting through the web server";
        const std::string address = NarrowFromWide(c.game);
        start = Clock::now();
        internet->OnReply(kReplyClientConnectOk, vzByteBlock(address.begin(), address.end()));
        EXPECT_LT(secondsSince(start), kPromptly) << "the web server's answer to a join";
        // Both listings (the entry's and the refresh's), the registration and the join are given
        // up while the frames go on.
        EXPECT_TRUE(framesUntil([&] {
            return log.Count(c.dropped + u"/Game_GetHosts.php not sent") == 2 && internet->web.Idle() &&
                   !internet->Joining();
        }));
        EXPECT_TRUE(log.Has(c.dropped + u"/Game_CreateHost.php not sent"));
        EXPECT_TRUE(log.Has(u"Lobby: cannot join " + c.game));
        EXPECT_EQ(screen.hostList.Count(), 0);

        // A join by address from the local list: the list listens all the while.
        screen.SwitchMode(true);
        auto* local = dynamic_cast<vzMPScreen_Local*>(screen.browser.get());
        ASSERT_NE(local, nullptr);
        start = Clock::now();
        screen.Connect(c.game + u":" + port);
        EXPECT_LT(secondsSince(start), kPromptly) << "a join by address";
        EXPECT_TRUE(framesUntil([&] { return !local->Joining(); }));
        EXPECT_TRUE(log.Has(u"Lobby: cannot join " + c.game + u":" + port));
        EXPECT_TRUE(local->network.client->discovery);

        EXPECT_TRUE(machines.empty());
        EXPECT_LT(longestFrame, kPromptly);
        EXPECT_GT(frames, 20);
        screen.Deactivate();
    }
}

// A web-hosted game back from its game registers again before its lobby is entered: entering
// connects the web client, which must not cut off the registration while its connect is still
// under way (a web server that takes its time: here one that never accepts).
TEST_F(NetworkPlayTest, EnteringTheLobbyKeepsAWebRequestWhoseConnectIsUnderWay) {
    nettest::StalledListener stalled;
    if (!stalled.Stalled()) GTEST_SKIP() << "this system answers a full listen queue";
    testsupport::LogCapture log(2);
    LobbyServer().port = stalled.Port();
    vzLobbyWebClient web;
    web.SendCreateHost();
    EXPECT_TRUE(web.ConnectLobby());
    EXPECT_TRUE(web.Connecting());
    const vzString dropped =
        Format("HTTP: cannot connect to 127.0.0.1:%d, request /Game_CreateHost.php not sent", stalled.Port());
    for (int i = 0; i < 4000 && !web.Idle(); ++i) {
        web.Update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(web.Idle());
    EXPECT_TRUE(log.Has(dropped)) << "the registration was not the request that waited";
}

TEST_F(NetworkPlayTest, AnnouncementsWithoutTerminatorsAreCut) {
    vzMPScreen& screen = *MultiplayerScreen();
    Profile().browseMode = 1;
    screen.Activate();
    // A datagram of the right size, every text byte non-zero and a huge player count.
    uint8_t datagram[kAnnouncementSize];
    std::memset(datagram, 'Z', sizeof(datagram));
    WriteInt32LE(datagram, kLobbyGameId);
    WriteInt32LE(datagram + 76 + 40, 0x7FFFFFFF);
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = MakeAddress(inet_addr("127.0.0.1"), LobbyNetSettings().discoveryPort);
    sendto(s, reinterpret_cast<const char*>(datagram), kAnnouncementSize, 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof(to));
    // A short one and one of another game are ignored; a longer one (another host) is read.
    sendto(s, reinterpret_cast<const char*>(datagram), kAnnouncementSize - 1, 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof(to));
    uint8_t longer[kAnnouncementSize + 60];
    std::memset(longer, 'Z', sizeof(longer));
    std::memcpy(longer, datagram, kAnnouncementSize);
    WriteInt32LE(longer + 4, 0x5A5A0001);
    sendto(s, reinterpret_cast<const char*>(longer), sizeof(longer), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof(to));
    WriteInt32LE(datagram, 1);
    sendto(s, reinterpret_cast<const char*>(datagram), kAnnouncementSize, 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof(to));
    closesocket(s);
    for (int i = 0; i < 20; ++i) {
        Engine().frameTime = 0.02f;
        screen.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(screen.browser->hosts.size(), 2u);
    ASSERT_EQ(screen.hostList.Count(), 2);
    EXPECT_EQ(screen.browser->hosts[1].instanceId, 0x5A5A0001);
    const vzListRow& row = *screen.hostList.GetRow(0);
    EXPECT_EQ(row.cells[0].label.text, vzString(std::u16string(kMaxNameChars, u'Z')));
    EXPECT_EQ(row.cells[1].label.text, vzString(std::u16string(kHostTextBytes - 1, u'Z')));
    EXPECT_FALSE(screen.browser->hosts[0].HasRoom());
    screen.Deactivate();
}

TEST_F(NetworkPlayTest, WebRequestsWaitForTheReplyBeforeThem) {
    nettest::LobbyWebServer web;
    web.SetReply("/Game_UpdateHost.php", {"<UH_OK>"});
    web.SetReply("/Game_ValidateClient.php", {"<VC_OK 10.1.1.1>"});
    LobbyServer().port = web.Port();
    vzLobbyWebClient client;
    std::vector<std::string> codes;
    client.onReply = [&](const vzString& code, const vzByteBlock&) { codes.push_back(NarrowFromWide(code)); };
    // A validation asked right after an update: both answers come, in order.
    const uint8_t record[kHostMessageSize] = {};
    client.SendUpdateHost(record, kHostMessageSize);
    client.SendValidateClient(u"10.1.1.1");
    EXPECT_FALSE(client.Idle());
    for (int i = 0; i < 2000 && !client.Idle(); ++i) {
        client.Update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"UH_OK", "VC_OK"}));
    ASSERT_EQ(web.Count(), 2u);
    EXPECT_EQ(web.Requests()[0].body.substr(0, 5), "Data=");
    EXPECT_EQ(web.Requests()[1].body, "IP=10.1.1.1");
}

// A peer that sends every lobby message malformed or in someone else's name.
TEST_F(NetworkPlayTest, AHostilePeerCannotDisturbTheHostOrTheOtherPlayers) {
    HostAndJoinLocally(1);
    vzNewCarMPSection& host = Lobby(0);
    vzNewCarMPSection& guest = Lobby(1);
    const int32_t hostClientId = host.playerId;
    const int32_t guestId = guest.playerId;

    vzNetClient hostile;
    vzNetClientRouter hostileRouter;
    hostileRouter.SetClient(&hostile);
    ASSERT_TRUE(hostile.Connect(u"127.0.0.1", host.server->port));
    ASSERT_TRUE(RunUntil([&] {
        hostile.Poll(0.02f, true);
        return host.players.size() == 3;
    }));
    const int32_t hostileId = host.players.back().id;

    auto send = [&](int32_t target, int32_t id, std::vector<uint8_t> bytes) {
        hostile.SendFrame(target, id, bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
    };
    auto int32 = [](int32_t v) {
        std::vector<uint8_t> b(4);
        WriteInt32LE(b.data(), v);
        return b;
    };
    vzPlayerInfo impostor;
    impostor.id = guestId;
    impostor.name = u"Impostor";
    std::vector<uint8_t> player(kPlayerMessageSize);
    WritePlayerInfo(impostor, player.data());
    std::vector<uint8_t> unterminated(kPlayerMessageSize, 0x41);
    WriteInt32LE(unterminated.data(), hostileId);
    std::vector<uint8_t> connect(kConnectNoticeSize, 0xEE);
    std::vector<uint8_t> hostInfo(kHostMessageSize, 0x7F);
    std::vector<uint8_t> start(kStartLoadSize, 0);
    for (int32_t target : {0, 1, 12345}) {
        send(target, msg::vzLogin.id, int32(999));
        send(target, msg::vzKickedMessage.id, {1});
        send(target, msg::vzStartLoadMessage.id, start);
        send(target, msg::vzConnectMessage.id, connect);
        send(target, msg::vzServerMessage.id, std::vector<uint8_t>(200, 1));
        send(target, msg::vzDisconnectMessage.id, int32(guestId));
        send(target, msg::vzDisconnectMessage.id, int32(hostClientId));
        send(target, msg::vzPlayerMessage.id, player);
        send(target, msg::vzPlayerMessage.id, {1, 2, 3});
        send(target, msg::vzHostMessage.id, hostInfo);
        send(target, msg::vzHostMessage.id, {});
        send(target, msg::vzLobbyPingMessage.id, {});
        send(target, msg::vzChatMessage.id, {0x41});
    }
    send(0, msg::vzPlayerMessage.id, unterminated);
    send(0, msg::vzChatMessage.id, std::vector<uint8_t>(vzNetFrame::kMaxPayload, 0x42));
    for (int i = 0; i < 50; ++i) {
        hostile.Poll(0.02f, true);
        Frame();
    }

    // The host runs on: same players, same own ids, no game started, nobody left.
    ASSERT_EQ(host.players.size(), 3u);
    EXPECT_EQ(host.playerId, hostClientId);
    EXPECT_EQ(host.ownPeer, host.players[0].id);
    EXPECT_EQ(host.gone, 0);
    EXPECT_EQ(guest.gone, 0);
    EXPECT_EQ(guest.playerId, guestId);
    for (auto& m : machines) EXPECT_TRUE(m->starts.empty());
    EXPECT_EQ(host.FindPlayer(guestId)->name, u"Guest1");
    // The hostile peer's name is cut to 63 characters; its long line is cut before the relay.
    EXPECT_EQ(host.FindPlayer(hostileId)->name.Length(), kMaxNameChars);
    ASSERT_TRUE(RunUntil([&] { return guest.chatList.Count() > 0; }));
    for (const vzListEntry& e : guest.chatList.entries)
        EXPECT_LE(e.label.text.Length(), kMaxNameChars + 2 + kMaxChatChars);
    EXPECT_EQ(guest.players.size(), 3u);

    // The others still talk.
    guest.chatBox.SetText(u"still here");
    guest.SendChatLine();
    ASSERT_TRUE(RunUntil([&] { return ChatEverywhere(u"Guest1: still here"); }));
    hostile.Close();
}

TEST_F(NetworkPlayTest, TheLobbyOffersTheNetworkMissionsOfTheDemoData) {
    vzSelectMenuModule module(1);
    module.menu->SetHost(1);
    module.menu->CreateSection();
    ASSERT_NE(dynamic_cast<vzNewCarMPSection*>(module.menu->section), nullptr);
    const vzMissionGroup* group = module.menu->missionPage->CurrentGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->missions.size(), 2u);
    EXPECT_EQ(group->missions[0].title, u"Arena");
    EXPECT_EQ(group->missions[0].scripts, std::vector<vzString>{u"Scripts\\MP\\Arena.vzScript"});
    EXPECT_EQ(group->missions[1].title, u"Streets");
}

TEST_F(NetworkPlayTest, TheStartNumbersAIDriversAndDrawsEachCandidateOnce) {
    vzMissionGroup group;
    vzMissionRecord mission;
    mission.scripts = {u"MP\\A.vzScript"};
    group.missions = {mission};
    vzStartPlanInput input;
    input.seed = 99;
    input.group = &group;
    vzLobbyPlayer alone;
    alone.id = 5;
    alone.name = u"Solo";
    alone.carHash = MissionNameHash(u"Beetle");
    input.players = {alone};
    input.ownId = 5;

    // Candidates: every skin of Arrow (class 1, not driven); Cobra is of another class.
    for (bool host : {true, false}) {
        input.host = host;
        vzNetworkStart start;
        PlanNetworkStart(input, start);
        ASSERT_EQ(start.players.size(), 4u);
        EXPECT_EQ(start.scriptPath, u"MP\\A.vzScript");
        std::vector<int32_t> skins;
        for (size_t k = 1; k < 4; ++k) {
            EXPECT_EQ(start.players[k].parameterName, Format("Player %d", static_cast<int32_t>(k) + 1));
            EXPECT_EQ(start.players[k].playerName, Format("AI %d", static_cast<int32_t>(k)));
            EXPECT_EQ(start.players[k].carName, u"Arrow");
            EXPECT_EQ(start.controlledHere[k], host ? 1 : 0);
            skins.push_back(start.players[k].skin);
        }
        std::sort(skins.begin(), skins.end());
        EXPECT_EQ(skins, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(start.controlledHere[0], 1);
    }

    // A car no definition matches is driven in a definition the generator's next value picks
    // (after the mission's and the script's), the same on every machine; it brings no AI
    // candidates. An empty mission group or a mission without scripts picks nothing.
    input.players[0].carHash = 12345;
    vzNetworkStart unknown;
    PlanNetworkStart(input, unknown);
    vzLobbyRandom draws(99);
    draws.Pick(1);
    draws.Pick(1);
    const int32_t picked = draws.Pick(static_cast<int32_t>(VehicleDefs().size()));
    ASSERT_GE(picked, 0);
    EXPECT_EQ(unknown.players[0].carName, VehicleDefs()[static_cast<size_t>(picked)]->name);
    EXPECT_EQ(unknown.players.size(), 1u);  // no class to share: no candidates
    input.host = !input.host;
    vzNetworkStart elsewhere;
    PlanNetworkStart(input, elsewhere);
    EXPECT_EQ(elsewhere.players[0].carName, unknown.players[0].carName);
    vzMissionGroup empty;
    input.group = &empty;
    vzNetworkStart none;
    PlanNetworkStart(input, none);
    EXPECT_EQ(none.missionIndex, -1);
    EXPECT_TRUE(none.scriptPath.empty());
    group.missions[0].scripts.clear();
    input.group = &group;
    PlanNetworkStart(input, none);
    EXPECT_EQ(none.missionIndex, 0);
    EXPECT_EQ(none.scriptIndex, -1);
}

}  // namespace

// The demo match from the lobby on two machines, each with a game module of its own: the same
// mission and ids everywhere, the host's script builds both players' cars and the client mirrors
// them, a score action reaches both, then both machines return to the lobby (as the mission-end
// node makes them do), where the players are admitted again and can chat and start once more.
TEST_F(NetworkPlayTest, TwoMachinesPlayTheDemoMatchAndReturnToTheLobby) {
    HostAndJoinLocally(1);
    OfferOnly(u"Arena");
    StartMatch();
    for (auto& m : machines) ASSERT_EQ(m->starts[0].scriptPath, u"Scripts\\MP\\Arena.vzScript");
    BuildGames();
    EXPECT_EQ(games[0].ownId, Lobby(0).players[0].id);
    EXPECT_EQ(games[1].ownId, Lobby(0).players[1].id);
    auto sidesOf = [&](size_t i) { return AllOf<vzMPCreateCar>(i); };
    auto frame = [&] {
        GameFrame(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto runUntil = [&](const std::function<bool()>& done) {
        for (int n = 0; n < 500 && !done(); ++n) frame();
        return done();
    };
    ASSERT_EQ(sidesOf(0).size(), 4u);
    ASSERT_TRUE(
        runUntil([&] { return sidesOf(1)[0]->createdCars.size() == 1 && sidesOf(1)[1]->createdCars.size() == 1; }));
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sidesOf(1)[k]->id, sidesOf(0)[k]->id);
        EXPECT_EQ(sidesOf(1)[k]->createdCars, sidesOf(0)[k]->createdCars);
        EXPECT_EQ(sidesOf(0)[k]->createdCars.size(), k < 2 ? 1u : 0u);
    }
    EXPECT_EQ(sidesOf(0)[1]->sideName, u"Guest1");
    // Each machine drives its own player's car.
    for (size_t i = 0; i < 2; ++i) {
        MakeCurrent(i);
        vzPlayer* local = LocalPlayer();
        ASSERT_NE(local, nullptr);
        ASSERT_NE(local->GetCar(), nullptr);
        EXPECT_EQ(local->GetCar()->id, sidesOf(i)[i]->createdCars[0]);
    }

    // Once both cars rest everywhere, the host pushes the guest's car: the guest's sleeping copy
    // follows the host's word.
    auto carOf = [&](size_t i, size_t side) {
        return FindCar(games[i].module->container.get(), sidesOf(i)[side]->createdCars.at(0));
    };
    auto resting = [&] {
        for (size_t i = 0; i < 2; ++i)
            for (size_t side = 0; side < 2; ++side)
                if (carOf(i, side)->body->IsEnabled()) return false;
        return true;
    };
    ASSERT_TRUE(runUntil(resting));
    const vzVec3 pushedFrom = carOf(0, 1)->GetPosition();
    carOf(0, 1)->body->Enable();
    carOf(0, 1)->body->SetLinearVelocity({0.0f, 0.0f, 200.0f});
    for (int n = 0; n < 2000 && (n < 10 || !resting()); ++n) frame();
    ASSERT_TRUE(resting());
    // (The copy eases towards each snapshot and keeps what is left when the host's car stops
    // sending: it comes most of the way.)
    const float travelled = (carOf(0, 1)->GetPosition() - pushedFrom).Length();
    EXPECT_GT(travelled, 100.0f);
    EXPECT_LT((carOf(1, 1)->GetPosition() - carOf(0, 1)->GetPosition()).Length(), 0.05f * travelled);

    // What the guest makes for itself (here a blast) takes no handle the host hands out later:
    // the host builds the guest a second car, and the guest builds it under the same handle.
    MakeCurrent(1);
    CreateExplosion(nullptr, carOf(1, 1)->GetPosition(), {0.0f, 1.0f, 0.0f}, 0, 0, 0);
    MakeCurrent(0);
    int32_t sideHandle = kMPSideFirstId + 1;
    sidesOf(0)[1]->HandleMessage(msg::vzTriggerMessage.id, &sideHandle, sizeof(sideHandle), 0);
    ASSERT_EQ(sidesOf(0)[1]->createdCars.size(), 2u);
    ASSERT_TRUE(runUntil([&] { return sidesOf(1)[1]->createdCars.size() == 2; }));
    EXPECT_EQ(sidesOf(1)[1]->createdCars, sidesOf(0)[1]->createdCars);

    // The second side's point lost, then the end of the match: on both machines.
    MakeCurrent(0);
    std::vector<vzMPAction*> actions = AllOf<vzMPAction>(0);
    // A point won and one lost for each of the four sides, and the end.
    ASSERT_EQ(actions.size(), 9u);
    for (vzMPAction* action : actions)
        if (action->action == kMPEndGame ||
            (action->action == kMPDelScore && action->targets == std::vector<int32_t>{sidesOf(0)[1]->id})) {
            int32_t activator = 0;
            action->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
        }
    ASSERT_TRUE(runUntil([&] { return sidesOf(1)[1]->score == -1; }));
    EXPECT_EQ(sidesOf(0)[1]->score, -1);
    EXPECT_EQ(sidesOf(1)[0]->score, 0);

    // The match's end node (the same handle everywhere) runs on the host; its action takes
    // every machine back to the lobby. The players still hold F (the fire key) as it ends: its
    // character came with the press, in the match.
    input.TypeCharacter(u'f');
    std::vector<size_t> backToLobby;
    GameFrontEnd().returnToLobby = [&] {
        backToLobby.push_back(GameModule() == games[0].module.get() ? 0u : 1u);
        return true;
    };
    auto endNodeOf = [&](size_t i) -> vzRushEndGame* {
        const std::vector<vzRushEndGame*> nodes = AllOf<vzRushEndGame>(i);
        return nodes.empty() ? nullptr : nodes[0];
    };
    ASSERT_NE(endNodeOf(0), nullptr);
    ASSERT_NE(endNodeOf(1), nullptr);
    EXPECT_EQ(endNodeOf(1)->id, endNodeOf(0)->id);
    MakeCurrent(0);
    int32_t endActivator = 0;
    endNodeOf(0)->HandleMessage(msg::vzTriggerMessage.id, &endActivator, sizeof(endActivator), 0);
    ASSERT_TRUE(runUntil([&] { return backToLobby.size() == 2; }));
    EXPECT_EQ(backToLobby, (std::vector<size_t>{0, 1}));
    GameFrontEnd().returnToLobby = nullptr;

    // Back to the lobby on both machines before either hears the other again. F is still held:
    // its typematic repeats type nothing into the chat lines.
    BackToLobby();
    EXPECT_TRUE(Lobby(0).IsHost());
    EXPECT_FALSE(Lobby(1).IsHost());
    EXPECT_EQ(Lobby(1).playerId, games[1].ownId);
    ASSERT_TRUE(RunUntil([&] {
        input.TypeCharacter(u'f', true);
        return EveryoneSees(2);
    }));
    for (int i = 0; i < 30; ++i) {
        input.TypeCharacter(u'f', true);
        Frame();
    }
    for (auto& m : machines) EXPECT_EQ(m->lobby->chatBox.GetText(), u"");
    Lobby(1).chatBox.SetText(u"again?");
    Lobby(1).SendChatLine();
    // (The machines share one profile here: the names come back from it.)
    const vzLobbyPlayer* guest = Lobby(0).FindPlayer(Lobby(1).playerId);
    ASSERT_NE(guest, nullptr);
    const vzString line = guest->name + u": again?";
    ASSERT_TRUE(RunUntil([&] { return ChatEverywhere(line); }));
    // The players who played the match come back: nobody is announced as joining (the line above
    // came after anything the host said before it).
    for (auto& m : machines)
        for (const vzListEntry& e : m->lobby->chatList.entries)
            EXPECT_EQ(e.label.text.find(u"joined the game"), vzString::npos) << NarrowFromWide(e.label.text);
    // The host announces the game again: a browser finds it.
    browsers.push_back(std::make_unique<vzMPScreen_Local>());
    ASSERT_TRUE(RunUntil([&] { return !browsers.back()->hosts.empty(); }));
    browsers.clear();
}

namespace {

// What the machines of a played match see at its end.
struct MatchOutcome {
    // Per machine: each side's score, in the create-car nodes' order.
    std::vector<std::vector<int32_t>> scores;
    // Per machine: the step at which its score table came up and the one at which it went back
    // to the lobby (-1: never).
    std::vector<int32_t> tableStep;
    std::vector<int32_t> lobbyStep;
    // Per machine: where each player's car stands at the end (side order).
    std::vector<std::vector<vzVec3>> cars;
};

// Two plays end alike: the same scores, the host's table and way back at the same steps, the
// guest's within a few steps of them, every car within a few units of where it stood (loopback
// may deliver a frame a step late on a loaded machine; a car moves by its speed times a step).
bool Alike(const MatchOutcome& a, const MatchOutcome& b) {
    if (a.scores != b.scores || a.cars.size() != b.cars.size() || a.tableStep.size() != 2 || b.tableStep.size() != 2 ||
        a.lobbyStep.size() != 2 || b.lobbyStep.size() != 2)
        return false;
    if (a.tableStep[0] != b.tableStep[0] || a.lobbyStep[0] != b.lobbyStep[0] ||
        std::abs(a.tableStep[1] - b.tableStep[1]) > 3 || std::abs(a.lobbyStep[1] - b.lobbyStep[1]) > 3)
        return false;
    for (size_t i = 0; i < a.cars.size(); ++i) {
        if (a.cars[i].size() != b.cars[i].size()) return false;
        for (size_t k = 0; k < a.cars[i].size(); ++k)
            if ((a.cars[i][k] - b.cars[i][k]).Length() > 5.0f) return false;
    }
    return true;
}

void PrintTo(const MatchOutcome& o, std::ostream* out) {
    for (size_t i = 0; i < o.scores.size(); ++i) {
        *out << "\n machine " << i << ": scores";
        for (int32_t score : o.scores[i]) *out << ' ' << score;
        *out << "; table at step " << o.tableStep.at(i) << ", lobby at step " << o.lobbyStep.at(i) << "; cars";
        for (const vzVec3& p : o.cars.at(i)) *out << " (" << p.x << ", " << p.y << ", " << p.z << ')';
    }
}

}  // namespace

// Each network mission of the demo data, played on two machines from the lobby to its end with
// keys on both: the host drives with the arrows, the guest's keys reach its car on the host
// through its input records (and the guest's records for the host's car do not). On the host
// blasts nobody caused wreck the guest's car twice and the host's once: each wreck costs the side
// a point on both machines, and the car comes back on its spawn point and drives again. When the time is
// up the score table shows on both machines, a few seconds later both go back to the lobby,
// where the players meet again. Two plays end alike.
class NetworkMatchTest : public NetworkPlayTest {
protected:
    static constexpr float kStep = 1.0f / 75.0f;
    static constexpr int32_t kStepsPerSecond = 75;
    static constexpr int32_t At(float seconds) { return static_cast<int32_t>(seconds * kStepsPerSecond); }

    // The keys a player holds at a time: ahead, braking to a stop; each drives again for a while
    // once back from its wreck. Every drive starts with a bend to the left, off the line the car
    // started on: the maps start the sides looking away from each other (the Arena's with their
    // backs to each other).
    static std::set<SDL_Scancode> KeysAt(size_t machine, float t) {
        std::set<SDL_Scancode> keys;
        const float again = machine == 0 ? 100.0f : 40.0f;
        if (t < 12.0f || (t >= again && t < again + 4.0f)) keys.insert(SDL_SCANCODE_UP);
        if (t < 2.0f || (t >= again && t < again + 2.0f)) keys.insert(SDL_SCANCODE_LEFT);
        if ((t >= 12.0f && t < 16.0f) || (t >= again + 4.0f && t < again + 8.0f)) keys.insert(SDL_SCANCODE_DOWN);
        return keys;
    }

    vzCar* CarOf(size_t machine, size_t side) {
        const std::vector<vzMPCreateCar*> sides = AllOf<vzMPCreateCar>(machine);
        if (side >= sides.size() || sides[side]->createdCars.empty()) return nullptr;
        return FindCar(games[machine].module->container.get(), sides[side]->createdCars[0]);
    }
    // A rocket on the host: more than the car can take.
    void Rocket(size_t side) {
        MakeCurrent(0);
        vzCar* car = CarOf(0, side);
        ASSERT_NE(car, nullptr);
        vzDamageMessage rocket;
        rocket.Init(5000.0f, kDamageBlast);
        rocket.force = 1;
        car->HandleMessage(msg::vzDamageMessage.id, &rocket, sizeof(rocket), 0);
        EXPECT_EQ(car->health, 0.0f);
    }
    // The guest's machine sends full throttle for the host's car.
    void GuestDrivesHostCar() {
        MakeCurrent(1);
        vzCar* car = CarOf(1, 0);
        ASSERT_NE(car, nullptr);
        vzCarInputRecord record;
        record.throttle = 1.0f;
        record.gear = 1;
        uint8_t wire[kCarInputSize];
        EncodeCarInput(record, wire);
        games[1].module->netClientRouter->Send(car->id, msg::vzCarInput.id, wire, kCarInputSize);
    }
    float Apart(vzCar* a, vzCar* b) { return (a->GetPosition() - b->GetPosition()).Length(); }

    // Host and guest meet in the lobby, each with the demo Coupe, and start the map with the title
    // on two games.
    void Begin(const char16_t* title) {
        vzSrand(7);
        std::srand(7);
        Profile().controlProfiles = {DefaultKeyboardProfile()};
        Profile().selectedControlProfile = 0;
        // Both players choose a demo car in the lobby.
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        Profile().carName = u"Coupe";
        Profile().carVariant = 0;
        HostAndJoinLocally(1);
        OfferOnly(title);
        StartMatch();
        if (HasFatalFailure()) return;
        // The lobby's waits on the network take as many frames as they take: the games start
        // from a seed of their own.
        vzSrand(11);
        std::srand(11);
        BuildGames();
    }

    void Play(const char16_t* title, float seconds, MatchOutcome& outcome) {
        Begin(title);
        if (HasFatalFailure()) return;
        // A network match books nothing into the story.
        const float cash = Profile().cash;
        const size_t results = Profile().missionResults.size();
        outcome.tableStep.assign(2, -1);
        outcome.lobbyStep.assign(2, -1);
        int32_t step = 0;
        GameFrontEnd().returnToLobby = [&] {
            const size_t i = GameModule() == games[0].module.get() ? 0 : 1;
            if (outcome.lobbyStep[i] < 0) outcome.lobbyStep[i] = step;
            return true;
        };
        vzVec3 from[2];
        for (; step < At(seconds + 12.0f); ++step) {
            const float t = static_cast<float>(step) / kStepsPerSecond;
            for (size_t i = 0; i < games.size(); ++i) games[i].keys = KeysAt(i, t);
            if (step == At(1.0f)) {
                for (size_t side = 0; side < 2; ++side) {
                    ASSERT_NE(CarOf(0, side), nullptr);
                    ASSERT_NE(CarOf(1, side), nullptr);
                    from[side] = CarOf(0, side)->GetPosition();
                    // Each the car its player chose, unhurt: the spawn points leave room between them.
                    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(CarOf(i, side)->definition->name, u"Coupe");
                    EXPECT_EQ(CarOf(0, side)->health, CarOf(0, side)->maxHealth);
                }
                // Under the city's evening sky on both machines.
                for (size_t i = 0; i < 2; ++i) {
                    const vzSky* sky = games[i].module->world.sky;
                    ASSERT_NE(sky, nullptr) << i;
                    EXPECT_EQ(sky->folder, vzString(u"Skies\\Orange1")) << i;
                }
            }
            if (step == At(20.0f)) {
                // Both drove off; the guest through its input records.
                for (size_t side = 0; side < 2; ++side) {
                    EXPECT_GT((CarOf(0, side)->GetPosition() - from[side]).Length(), 100.0f) << "side " << side;
                    from[side] = CarOf(0, side)->GetPosition();
                }
            }
            if (step >= At(20.0f) && step < At(24.0f)) GuestDrivesHostCar();
            if (step == At(26.0f)) {
                // (Four seconds of full throttle would have taken it far.)
                EXPECT_LT((CarOf(0, 0)->GetPosition() - from[0]).Length(), 10.0f) << "the guest drove the host's car";
                // The wheels laid skid marks on both machines, each in its own machine's game.
                for (size_t i = 0; i < 2; ++i) EXPECT_FALSE(AllOf<vzSkidMarks>(i).empty()) << i;
                for (vzSkidMarks* mark : SkidMarksPool().Returned()) EXPECT_NE(mark->scene, nullptr);
            }
            if (step == At(30.0f) || step == At(60.0f)) Rocket(1);
            if (step == At(90.0f)) Rocket(0);
            if (step == At(39.0f)) {
                // The guest's car is back with full health and a full tank (what its dial reads),
                // where the host put it on both machines.
                for (size_t i = 0; i < 2; ++i) {
                    EXPECT_EQ(CarOf(i, 1)->health, CarOf(i, 1)->maxHealth) << i;
                    EXPECT_GT(CarOf(i, 1)->fuel, 0.95f * CarOf(i, 1)->fuelCapacity) << i;
                }
                EXPECT_LT(Apart(CarOf(0, 1), CarOf(1, 1)), 1.0f);
                from[1] = CarOf(0, 1)->GetPosition();
            }
            if (step == At(48.0f)) {
                // ... and drives again.
                EXPECT_GT((CarOf(0, 1)->GetPosition() - from[1]).Length(), 50.0f) << "the guest's car after its wreck";
                // (The guest's copy runs a little ahead of the host's word while it drives.)
                EXPECT_LT(Apart(CarOf(0, 1), CarOf(1, 1)), 5.0f);
            }
            if (step == At(99.0f)) from[0] = CarOf(0, 0)->GetPosition();
            if (step == At(108.0f)) {
                EXPECT_GT((CarOf(0, 0)->GetPosition() - from[0]).Length(), 50.0f) << "the host's car after its wreck";
                for (size_t i = 0; i < 2; ++i)
                    EXPECT_GT(CarOf(i, 0)->fuel, 0.9f * CarOf(i, 0)->fuelCapacity)
                        << "the host's tank on machine " << i;
            }
            GameFrame(kStep);
            for (size_t i = 0; i < games.size(); ++i)
                for (vzMPScoreMenu* table : AllOf<vzMPScoreMenu>(i))
                    if (table->showing != 0 && outcome.tableStep[i] < 0) outcome.tableStep[i] = step;
            if (outcome.lobbyStep[0] >= 0 && outcome.lobbyStep[1] >= 0) break;
        }
        for (size_t i = 0; i < games.size(); ++i) {
            games[i].keys.clear();
            outcome.scores.emplace_back();
            for (vzMPCreateCar* side : AllOf<vzMPCreateCar>(i)) outcome.scores.back().push_back(side->score);
            outcome.cars.emplace_back();
            for (size_t side = 0; side < 2; ++side)
                if (vzCar* car = CarOf(i, side)) outcome.cars.back().push_back(car->GetPosition());
        }
        GameFrontEnd().returnToLobby = nullptr;
        EXPECT_EQ(Profile().cash, cash);
        EXPECT_EQ(Profile().missionResults.size(), results);

        // Everybody meets again in the lobby.
        BackToLobby();
        EXPECT_TRUE(RunUntil([&] { return EveryoneSees(2); }));
        DropGames();
        machines.clear();
    }
};

TEST_F(NetworkMatchTest, EachDemoMissionPlaysToItsEndOnTwoMachinesAlikeTwice) {
    struct Case {
        const char16_t* title;
        float seconds;  // the mission's time
    };
    for (const Case& c : {Case{u"Arena", 180.0f}, Case{u"Streets", 300.0f}}) {
        SCOPED_TRACE(NarrowFromWide(c.title));
        MatchOutcome first;
        Play(c.title, c.seconds, first);
        if (HasFatalFailure()) return;
        // Host and guest see the same scores: the guest wrecked twice, the host once.
        const std::vector<int32_t> scores{-1, -2, 0, 0};
        ASSERT_EQ(first.scores.size(), 2u);
        EXPECT_EQ(first.scores[0], scores);
        EXPECT_EQ(first.scores[1], scores);
        // The table comes up in the frame the time is up (step k is the game's frame k + 1), on
        // the guest once the host's word arrives; the way back to the lobby comes the map's few
        // seconds later.
        const int32_t timeUp = At(c.seconds);
        EXPECT_EQ(first.tableStep[0] + 1, timeUp);
        EXPECT_GE(first.tableStep[1], first.tableStep[0]);
        EXPECT_LE(first.tableStep[1], first.tableStep[0] + 3);
        EXPECT_EQ(first.lobbyStep[0], first.tableStep[0] + At(demodata::kScoresShownSeconds));
        EXPECT_GE(first.lobbyStep[1], first.lobbyStep[0]);
        EXPECT_LE(first.lobbyStep[1], first.lobbyStep[0] + 3);
        // Each car stands where the host put it on both machines.
        ASSERT_EQ(first.cars.size(), 2u);
        ASSERT_EQ(first.cars[0].size(), 2u);
        ASSERT_EQ(first.cars[1].size(), 2u);
        for (size_t side = 0; side < 2; ++side)
            EXPECT_LT((first.cars[1][side] - first.cars[0][side]).Length(), 0.05f) << "side " << side;

        MatchOutcome second;
        Play(c.title, c.seconds, second);
        EXPECT_TRUE(Alike(second, first))
            << ::testing::PrintToString(first) << "\nthen" << ::testing::PrintToString(second);
    }
}

// Each demo map is a match worth playing, on both machines alike: every car carries the map's
// weapon; a player's fire key (F) works that player's weapon only, aimed at the other's car,
// wherever the player presses it; the time left, a mark on the minimap for the other player's car
// (never one's own) and the message naming the map show on both machines. The host's car fires
// until the guest's car is wrecked: the wreck scores a point for the host's side on both machines,
// and a wreck of the guest car's own making costs the guest's side a point.
TEST_F(NetworkMatchTest, EachDemoMapGivesEveryPlayerTheFightKeyAndScoresAWreckForItsCause) {
    for (const demodata::NetworkMapSpec& map : demodata::NetworkMaps()) {
        SCOPED_TRACE(NarrowFromWide(map.internalName));
        Begin(map.internalName);
        if (HasFatalFailure()) return;
        auto frames = [&](float seconds) {
            for (int32_t n = 0; n < At(seconds); ++n) GameFrame(kStep);
        };
        // The shots a car's weapon fired, as the machine sees it (a missile: launched or not).
        auto shots = [&](size_t machine, size_t side) -> int32_t {
            vzCar* car = CarOf(machine, side);
            if (car == nullptr || car->weapon == nullptr) return -1;
            if (auto* rockets = dynamic_cast<vzCarRocket*>(car->weapon)) return rockets->nextShot;
            if (auto* missile = dynamic_cast<vzCarMissile*>(car->weapon)) return missile->launched;
            return -1;
        };
        auto press = [&](size_t machine) {
            games[machine].keys = {SDL_SCANCODE_F};
            GameFrame(kStep);
            games[machine].keys.clear();
            frames(0.5f);
        };
        frames(1.0f);
        for (size_t i = 0; i < 2; ++i)
            for (size_t side = 0; side < 2; ++side) {
                ASSERT_NE(CarOf(i, side), nullptr) << i << " " << side;
                EXPECT_EQ(shots(i, side), 0) << "the map's weapon, unused, on machine " << i << " side " << side;
                EXPECT_EQ(CarOf(i, side)->maxHealth, map.hp);
                const vzVec3 at = CarOf(i, side)->GetPosition(), spawn = map.spawns[side].position;
                EXPECT_LT(std::hypot(at.x - spawn.x, at.z - spawn.z), 5.0f) << i << " " << side;
            }
        // What each player sees: the clock, the other car's mark, the map's name.
        for (size_t i = 0; i < 2; ++i) {
            MakeCurrent(i);
            bool clock = false, marks = false;
            for (vzHUDLink* link : AllOf<vzHUDLink>(i)) {
                EXPECT_EQ(link->active, 1) << "machine " << i;
                if (link->mode == vzHUDLink::StatusLower) {
                    const std::vector<vzHUDLink::StatusText> texts = link->StatusTexts(nullptr);
                    clock = texts.size() == 1 && texts[0].text.find(u':') != vzString::npos;
                }
                if (link->mode == vzHUDLink::Map) {
                    const std::vector<vzVec3> live = link->LiveTargets();
                    const vzVec3 other = CarOf(i, 1 - i)->GetPosition();
                    marks = live.size() == 1 && (live[0] - other).Length() < 1.0f;
                }
            }
            EXPECT_TRUE(clock) << "machine " << i;
            EXPECT_TRUE(marks) << "machine " << i;
            EXPECT_EQ(games[i].module->scriptGame->messages.size(), 1u) << "machine " << i;
        }

        // The guest's key fires the guest's weapon (on the host, which runs the match, and on the
        // guest, which the host tells), not the host's; then the host's key the host's.
        press(1);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_GT(shots(i, 1), 0) << "the guest's F on machine " << i;
            EXPECT_EQ(shots(i, 0), 0) << "the host's weapon on machine " << i;
        }
        // The host fires until the guest's car is wrecked, its car turned to the guest's (a rocket
        // turns toward its target only when the car faces it, and the Arena's sides start with their
        // backs to each other). (A missile wrecks whatever it hits: in the Streets the guest's one
        // has wrecked the host's car meanwhile, a point for the guest.)
        if (CarOf(0, 0)->health > 0.0f) {
            vzCar& host = *CarOf(0, 0);
            const vzVec3 to = CarOf(0, 1)->GetPosition() - host.GetPosition();
            const vzVec3 road = host.GetPosition() - vzVec3{0.0f, host.definition->groundOffset, 0.0f};
            host.Place(road, carmath::RotationY(std::atan2(-to.x, -to.z)), {});
            frames(0.5f);
        }
        int32_t presses = 0;
        for (; presses < 80 && CarOf(0, 1)->health > 0.0f; ++presses) press(0);
        ASSERT_EQ(CarOf(0, 1)->health, 0.0f) << "the host's fire never wrecked the guest's car";
        std::printf("%s: the guest's car wrecked after %d presses\n", NarrowFromWide(map.internalName).c_str(),
                    presses);
        const int32_t guestPoints = map.weapon == vzGiveItem::Missile ? 1 : 0;
        const std::vector<vzMPCreateCar*> host = AllOf<vzMPCreateCar>(0), guest = AllOf<vzMPCreateCar>(1);
        frames(1.0f);
        for (const auto* sides : {&host, &guest}) {
            EXPECT_EQ((*sides)[0]->score, 1);
            EXPECT_EQ((*sides)[1]->score, guestPoints);
        }
        // Back from the wreck, the guest's car wrecks itself (a blast nobody caused).
        frames(vzMPCreateCar::kRespawnDelay + 1.0f);
        ASSERT_EQ(CarOf(0, 1)->health, CarOf(0, 1)->maxHealth);
        Rocket(1);
        frames(1.0f);
        for (const auto* sides : {&host, &guest}) {
            EXPECT_EQ((*sides)[0]->score, 1);
            EXPECT_EQ((*sides)[1]->score, guestPoints - 1);
        }
        BackToLobby();
        DropGames();
        machines.clear();
    }
    // The two maps start their sides in places of their own, well apart from each other's.
    const std::vector<demodata::NetworkMapSpec>& maps = demodata::NetworkMaps();
    ASSERT_EQ(maps.size(), 2u);
    for (const demodata::NetworkMapSpawn& a : maps[0].spawns)
        for (const demodata::NetworkMapSpawn& b : maps[1].spawns) EXPECT_GT((a.position - b.position).Length(), 100.0f);
}

// Players come and go between the Streets matches of one lobby and during them, each machine
// keeping its game from match to match as the program does. In every match, on every machine, the
// players the match started with and still has are the ones it shows: one car each with the
// player's name tag, a mark on the minimap for each other player's car, a place on the score table
// and in the "Match over" line; of a player who has gone nothing is left: no side, no car, no mark,
// no place on the table.
class ComingAndGoingTest : public NetworkPlayTest {
protected:
    void SetUp() override {
        NetworkPlayTest::SetUp();
        // Every player chooses a demo car.
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        Profile().carName = u"Coupe";
        Profile().carVariant = 0;
    }

    // Frames of every game until the condition holds (at most some seconds of them).
    bool GamesUntil(const std::function<bool()>& done) {
        for (int n = 0; n < 500 && !done(); ++n) {
            GameFrame(kStep);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // The players as the host's lobby lists them, sorted.
    std::vector<vzString> LobbyNames() {
        std::vector<vzString> names;
        for (const vzLobbyPlayer& p : Lobby(0).players) names.push_back(p.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Each machine's player takes the name anew (the machines share one profile, which keeps the
    // name the last start stored), until every lobby lists them all.
    void NameEveryone(const std::vector<vzString>& names) {
        for (size_t i = 0; i < machines.size(); ++i) {
            Lobby(i).nameField.SetText(names.at(i));
            Lobby(i).SendPlayerInfo();
        }
        std::vector<vzString> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_TRUE(RunUntil([&] {
            for (auto& m : machines) {
                std::vector<vzString> listed;
                for (const vzLobbyPlayer& p : m->lobby->players) listed.push_back(p.name);
                std::sort(listed.begin(), listed.end());
                if (listed != sorted) return false;
            }
            return true;
        }));
    }
    // The lobby's players start the Streets: every machine's start names them all, and each
    // machine builds every player's car.
    void StartStreets() {
        OfferOnly(u"Streets");
        StartMatch();
        if (HasFatalFailure()) return;
        const std::vector<vzString> players = LobbyNames();
        for (auto& m : machines) {
            const vzNetworkStart& start = m->starts.at(0);
            ASSERT_EQ(start.scriptPath, u"Scripts\\MP\\Streets.vzScript");
            // What the start line counts ("with <n> players").
            std::vector<vzString> starting;
            for (const vzLoadingPlayer& p : start.loadingPlayers) starting.push_back(p.name);
            std::sort(starting.begin(), starting.end());
            ASSERT_EQ(starting, players);
        }
        LoadGames();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(GamesUntil([&] {
            for (size_t i = 0; i < games.size(); ++i)
                if (AllOf<vzCar>(i).size() < players.size()) return false;
            return true;
        })) << "the match did not start on every machine";
    }
    // The players named (one per machine, in order) start the Streets, and every machine's match
    // is theirs.
    void PlayStreets(const std::vector<vzString>& names) {
        NameEveryone(names);
        if (!HasFatalFailure()) StartStreets();
        if (!HasFatalFailure()) ExpectMatchOf(names);
    }
    // What every machine's match shows is the players named, and nothing of anybody else.
    void ExpectMatchOf(const std::vector<vzString>& players) {
        std::vector<std::string> names;
        for (const vzString& name : players) names.push_back(NarrowFromWide(name));
        std::sort(names.begin(), names.end());
        for (size_t i = 0; i < games.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "machine " << i);
            MakeCurrent(i);
            std::vector<std::string> tags, sides, proxies, listed;
            const std::vector<vzLoadingPlayer>& starting = machines[i]->starts.at(0).loadingPlayers;
            for (vzCar* car : AllOf<vzCar>(i)) {
                tags.push_back(NarrowFromWide(car->nameTag));
                // Each car is a named player's.
                const auto owner = std::find_if(starting.begin(), starting.end(),
                                                [&](const vzLoadingPlayer& p) { return p.playerId == car->ownerPeer; });
                EXPECT_TRUE(owner != starting.end() &&
                            std::find(players.begin(), players.end(), owner->name) != players.end())
                    << "a car of player " << car->ownerPeer;
            }
            for (vzMPSide* side : AllOf<vzMPSide>(i))
                for (const vzMPSidePlayer& p : side->players) sides.push_back(NarrowFromWide(p.playerName));
            for (vzPlayer* proxy : AllOf<vzPlayer>(i))
                if (!proxy->name.empty()) proxies.push_back(NarrowFromWide(proxy->name));
            const std::vector<vzMPScoreMenu*> tables = AllOf<vzMPScoreMenu>(i);
            ASSERT_EQ(tables.size(), 1u);
            for (const vzMPCreateCar* side : tables[0]->Listed())
                if (side != nullptr) listed.push_back(NarrowFromWide(side->sideName));
            for (auto* list : {&tags, &sides, &proxies, &listed}) std::sort(list->begin(), list->end());
            EXPECT_EQ(tags, names) << "the cars' name tags";
            EXPECT_EQ(sides, names) << "the sides' players";
            EXPECT_EQ(proxies, names) << "the players' proxies";
            EXPECT_EQ(listed, names) << "the score table";
            // The minimap marks each other player's car, and nothing else.
            const vzCar* own = LocalPlayer() != nullptr ? LocalPlayer()->GetCar() : nullptr;
            ASSERT_NE(own, nullptr);
            std::vector<vzVec3> others;
            for (vzCar* car : AllOf<vzCar>(i))
                if (car != own) others.push_back(car->GetPosition());
            for (vzHUDLink* link : AllOf<vzHUDLink>(i)) {
                if (link->mode != vzHUDLink::Map) continue;
                const std::vector<vzVec3> marks = link->LiveTargets();
                EXPECT_EQ(marks.size(), names.size() - 1) << "marks on the minimap";
                for (const vzVec3& mark : marks)
                    EXPECT_TRUE(std::any_of(others.begin(), others.end(), [&](const vzVec3& at) {
                        return (at - mark).Length() < 1.0f;
                    })) << "a mark where no other player's car stands";
            }
            // Every script parameter the game lists is alive.
            for (int32_t handle : ScriptParameters()) EXPECT_NE(games[i].module->container->Find(handle), nullptr);
        }
    }
    // The host's clock runs out: every machine shows the table and logs it, listing the players
    // named with their scores (none: nobody fired), in the lobby's order; then everybody goes
    // back to the lobby and meets again there.
    void EndMatch(const std::vector<vzString>& names) {
        testsupport::FullLogCapture log;
        MakeCurrent(0);
        bool ended = false;
        for (vzMPAction* action : AllOf<vzMPAction>(0))
            if (action->action == kMPEndGame) {
                int32_t activator = 0;
                action->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
                ended = true;
            }
        ASSERT_TRUE(ended);
        ASSERT_TRUE(GamesUntil([&] {
            for (size_t i = 0; i < games.size(); ++i)
                if (AllOf<vzMPScoreMenu>(i).at(0)->showing == 0) return false;
            return true;
        })) << "the table did not show on every machine";
        vzString table;
        for (const vzLoadingPlayer& p : machines[0]->starts[0].loadingPlayers)
            if (std::find(names.begin(), names.end(), p.name) != names.end())
                table += Format("%s%s 0", table.empty() ? "" : ", ", p.name);
        const vzString expected = u"Match over: " + table;
        std::string over;
        for (const std::string& line : log.Narrow())
            if (line.find("Match over") != std::string::npos) over += "\n" + line;
        EXPECT_EQ(log.Count(expected), games.size()) << NarrowFromWide(expected) << " logged as" << over;
        BackToLobby();
        ASSERT_TRUE(RunUntil([&] { return EveryoneSees(names.size()); }));
    }
    // Machine i is gone, with its lobby and its game.
    void DropMachine(size_t i) {
        if (i < games.size()) {
            DropGame(i);
            games.erase(games.begin() + static_cast<std::ptrdiff_t>(i));
        }
        machines.erase(machines.begin() + static_cast<std::ptrdiff_t>(i));
        GameModule() = nullptr;
        GameWorld() = nullptr;
    }

    static constexpr float kStep = 1.0f / 75.0f;
};

TEST_F(ComingAndGoingTest, APlayerWhoLeftTheLobbyIsNotInTheNextMatchAndOneWhoJoinedIs) {
    HostAndJoinLocally(2);
    std::vector<vzString> names = {u"Alfa", u"Bert", u"Cara"};
    PlayStreets(names);
    ASSERT_FALSE(HasFatalFailure());
    EndMatch(names);
    ASSERT_FALSE(HasFatalFailure());

    // The third player clicks Back in the lobby: the others see two players.
    const int32_t gone = Lobby(2).playerId;
    Lobby(2).Leave();
    ASSERT_TRUE(RunUntil([&] { return Lobby(0).FindPlayer(gone) == nullptr; }));
    DropMachine(2);
    ASSERT_TRUE(RunUntil([&] { return EveryoneSees(2); }));
    names.pop_back();
    PlayStreets(names);
    ASSERT_FALSE(HasFatalFailure());
    EndMatch(names);
    ASSERT_FALSE(HasFatalFailure());

    // A new player joins the lobby: the next match has three again.
    JoinLocally(u"Dora");
    ASSERT_FALSE(HasFatalFailure());
    names.push_back(u"Dora");
    PlayStreets(names);
    ASSERT_FALSE(HasFatalFailure());
    EndMatch(names);
}

TEST_F(ComingAndGoingTest, APlayerWhoLeavesDuringAMatchIsGoneFromItOnEveryMachine) {
    HostAndJoinLocally(2);
    std::vector<vzString> names = {u"Alfa", u"Bert", u"Cara"};
    PlayStreets(names);
    ASSERT_FALSE(HasFatalFailure());

    // The third player leaves the game (its connection closes) a second into the match.
    for (int n = 0; n < 75; ++n) GameFrame(kStep);
    const int32_t gone = games[2].ownId;
    MakeCurrent(2);
    games[2].module->Leave();
    DropMachine(2);
    ASSERT_TRUE(GamesUntil([&] { return games[0].module->netServer->FindPeer(gone) == nullptr; }))
        << "the host still has the player's connection";
    EXPECT_TRUE(GamesUntil([&] { return AllOf<vzCar>(0).size() == 2 && AllOf<vzCar>(1).size() == 2; }))
        << "the gone player's car stays";
    names.pop_back();
    ExpectMatchOf(names);
    EndMatch(names);
}

// A new host counts its own player from its first announcement: a list that hears it from the
// start shows "1 (4)" (a listed row keeps the count it first showed).
TEST_F(NetworkPlayTest, ANewHostIsListedWithItsOwnPlayerFromItsFirstAnnouncement) {
    vzMPScreen& screen = *MultiplayerScreen();
    Profile().browseMode = 1;
    screen.Activate();
    auto host = std::make_unique<vzMPScreen_Local>();
    host->CreateHost();
    ASSERT_TRUE(UpdateUntil(*host, [&] { return machines.size() == 1; }));
    ASSERT_TRUE(RunUntil([&] {
        screen.Update();
        return screen.hostList.Count() == 1;
    }));
    EXPECT_EQ(screen.hostList.GetRow(0)->cells[2].label.text, u"1 (4)");
    EXPECT_EQ(Lobby(0).players.size(), 1u);
    screen.Deactivate();
}

// A web-hosted game's lobby removes the game from the web server's list once it handed the
// network to the game; back in the lobby after the game, the game is registered again.
TEST_F(NetworkPlayTest, AWebHostedGameBackFromItsGameRegistersAgain) {
    nettest::LobbyWebServer web(30);
    const std::unique_ptr<vzHostBrowser> browser = HostOnTheWeb(web);
    ASSERT_NE(browser, nullptr);
    vzHostBrowser& hosting = *browser;
    ASSERT_TRUE(RunUntil([&] {
        hosting.Update(0.02f);
        return Lobby(0).players.size() == 1;
    }));
    ASSERT_TRUE(RunUntil([&] { return web.HostCount() == 1; }));
    Lobby(0).players[0].ready = 1;
    Lobby(0).ReadyOrStart();
    ASSERT_TRUE(RunUntil([&] { return machines[0]->starts.size() == 1; }));
    vzNetworkStart start = std::move(machines[0]->starts[0]);
    EXPECT_TRUE(start.webHost);
    // The select menu goes with the start; its lobby still takes the game off the list.
    machines.clear();
    ASSERT_TRUE(RunUntil([&] { return web.HostCount() == 0; }));

    vzGameMLP game(false);
    HandNetworkToGame(start, game);
    EXPECT_NE(game.netServer, nullptr);
    std::unique_ptr<vzSelectMenuModule> module(TakeBackNetwork(game));
    ASSERT_NE(module, nullptr);
    auto* lobby = dynamic_cast<vzNewCarMPSection*>(module->menu->section);
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->webHost, 1);
    lobby->Enter();
    for (int i = 0; i < 2000 && web.HostCount() == 0; ++i) {
        lobby->Update(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(web.HostCount(), 1u);
    // The host's own client is admitted again.
    EXPECT_EQ(lobby->players.size(), 1u);
    module.reset();
    ScriptParameters().clear();
    MPLocalPlayerId() = 0;
}
