// The network match nodes with a host and a client on loopback: the host builds the side's cars
// on its spawn points and the client mirrors them under the same handles, each machine drives its
// own player; score actions reach every machine; frames from peers and malformed ones are
// dropped; wrecks respawn after their wait; the score table returns to the main menu once.
#include <gtest/gtest.h>

#include "engine/net/net_frame.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/script/target_nodes.h"
#include "tests/game/modes/mp_fixture.h"
#include "tests/game/script/script_fixture.h"

using namespace mptest;

namespace {

class MPNodes : public MatchTest {
protected:
    // The same nodes on a machine (the order fixes their handles, as a loaded script does):
    // spawn points at x = 100 and x = 200 (unless none), the create-car node, an action adding 3
    // to it and the score table over it.
    struct Nodes {
        std::vector<vzTriggerTarget*> spawns;
        vzMPCreateCar* side = nullptr;
        vzMPAction* action = nullptr;
        vzMPScoreMenu* table = nullptr;
    };
    Nodes Build(Machine& m, int32_t spawnCount = 2) {
        Nodes n;
        for (int32_t k = 0; k < spawnCount; ++k) {
            auto* spawn = Add(m, new vzTriggerTarget());
            spawn->position = {100.0f * static_cast<float>(k + 1), 0.0f, 0.0f};
            n.spawns.push_back(spawn);
        }
        n.side = Add(m, new vzMPCreateCar());
        for (vzTriggerTarget* s : n.spawns) n.side->spawnNodes.push_back(s->id);
        n.action = Add(m, new vzMPAction());
        n.action->targets = {n.side->id};
        n.action->amount = 3;
        n.table = Add(m, new vzMPScoreMenu());
        n.table->sides = {n.side->id};
        return n;
    }
    // The side of the players on every machine.
    static void AddSide(Machine& m, const std::vector<vzMPSidePlayer>& players) {
        MakeCurrent(m);
        ASSERT_NE(AddMPSide(0, u"Red", players), nullptr);
    }
    void Fire(Machine& m, vzObject* node, int32_t activator) {
        MakeCurrent(m);
        node->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    }
    static vzObject* DriverOf(Machine& m, vzCar* car) {
        MakeCurrent(m);
        return car->GetDriver();
    }
};

}  // namespace

TEST_F(MPNodes, TheHostBuildsTheSidesCarsAndTheClientMirrorsThemUnderTheSameHandles) {
    Machine& host = AddMachine();
    Machine& client = AddMachine();
    const std::vector<vzMPSidePlayer> players = {{host.playerId, u"Hosting", u"Coupe"},
                                                 {client.playerId, u"Joining", u"NoSuchCar"}};
    Nodes h = Build(host), c = Build(client);
    AddSide(host, players);
    AddSide(client, players);
    ASSERT_EQ(h.side->id, c.side->id);

    Fire(host, h.side, kMPSideFirstId);
    ASSERT_EQ(h.side->createdCars.size(), 2u);
    EXPECT_EQ(h.side->sideName, u"Red");
    ASSERT_TRUE(Pump([&] { return c.side->createdCars.size() == 2u; }));
    EXPECT_EQ(c.side->createdCars, h.side->createdCars);
    EXPECT_EQ(c.side->sideName, u"Red");
    // The same cars on the same spawn points on both machines.
    for (Machine* m : {&host, &client}) {
        MakeCurrent(*m);
        for (size_t i = 0; i < 2; ++i) {
            vzCar* car = FindCar(m->game->container.get(), h.side->createdCars[i]);
            ASSERT_NE(car, nullptr);
            EXPECT_NEAR(car->GetPosition().x, 100.0f * static_cast<float>(i + 1), 1.0f) << i;
            EXPECT_EQ(car->nameTag, players[i].playerName);
            // An unknown vehicle still gets a listed one.
            EXPECT_NE(car->definition, nullptr);
        }
    }
    // Each machine drives its own player's car; the others get plain drivers.
    auto isHuman = [&](Machine& m, int32_t index) {
        vzCar* car = FindCar(m.game->container.get(), h.side->createdCars[static_cast<size_t>(index)]);
        return dynamic_cast<vzHumanDriver*>(DriverOf(m, car)) != nullptr;
    };
    EXPECT_TRUE(isHuman(host, 0));
    EXPECT_FALSE(isHuman(host, 1));
    EXPECT_TRUE(isHuman(client, 1));
    EXPECT_FALSE(isHuman(client, 0));
    for (Machine* m : {&host, &client}) {
        EXPECT_EQ(All<vzHumanDriver>(*m).size(), 1u);
        EXPECT_EQ(All<vzDriver>(*m).size(), 2u);
        MakeCurrent(*m);
        ASSERT_NE(LocalPlayer(), nullptr);
    }
    MakeCurrent(host);
    EXPECT_EQ(LocalPlayer()->GetCar()->id, h.side->createdCars[0]);
    MakeCurrent(client);
    EXPECT_EQ(LocalPlayer()->GetCar()->id, h.side->createdCars[1]);

    // "Add score" 3, twice: 6 on both machines, and the tables show.
    Fire(host, h.action, 0);
    Fire(host, h.action, 0);
    EXPECT_EQ(h.side->score, 6);
    ASSERT_TRUE(Pump([&] { return c.side->score == 6; }));
    EXPECT_EQ(c.table->showing, 0);  // the action went to the side node only
    Frame();
    EXPECT_EQ(h.side->score, 6);
}

TEST_F(MPNodes, FramesFromPeersAndMalformedTwinsChangeNothing) {
    Machine& host = AddMachine();
    Machine& client = AddMachine();
    const std::vector<vzMPSidePlayer> players = {{host.playerId, u"Hosting", u"Coupe"},
                                                 {client.playerId, u"Joining", u"Coupe"}};
    Nodes h = Build(host), c = Build(client);
    AddSide(host, players);
    AddSide(client, players);

    // A client sends the host's own messages to the host's nodes: they arrive with its peer id.
    // Its word that a player has left (itself, or the host's player) takes nobody out of the side:
    // the host hears that from its own connections.
    for (int32_t leaving : {client.playerId, host.playerId}) {
        uint8_t left[4];
        WriteInt32LE(left, leaving);
        client.clientRouter->Send(kMPSideFirstId, msg::vzDisconnectMessage.id, left, 4);
    }
    uint8_t action[kMPActionBytes];
    WriteInt32LE(action, kMPAddScore);
    WriteInt32LE(action + 4, 50);
    WriteInt32LE(action + 8, 0);
    client.clientRouter->Send(h.side->id, msg::vzMPActionMessage.id, action, kMPActionBytes);
    client.clientRouter->Send(h.table->id, msg::vzMPActionMessage.id, action, kMPActionBytes);
    uint8_t create[kMPCreateCarBytes] = {};
    WriteInt32LE(create, kMPSideFirstId);
    WriteInt32LE(create + 4 + 4 * kMPMaxSidePlayers, 5000);
    client.clientRouter->Send(h.side->id, msg::vzMPCreateCarMessage.id, create, kMPCreateCarBytes);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(h.side->score, 0);
    EXPECT_EQ(h.table->showing, 0);
    EXPECT_TRUE(All<vzCar>(host).empty());
    ASSERT_EQ(All<vzMPSide>(host).size(), 1u);
    EXPECT_EQ(All<vzMPSide>(host)[0]->players.size(), 2u);

    // On the client, twins that are short, name a side that is not one, or reuse a handle.
    MakeCurrent(client);
    auto deliver = [&](const uint8_t* bytes, int32_t size) {
        std::vector<uint8_t> copy(bytes, bytes + kMPCreateCarBytes);
        c.side->HandleMessage(msg::vzMPCreateCarMessage.id, copy.data(), size, 0);
    };
    deliver(create, kMPCreateCarBytes - 1);
    uint8_t notSide[kMPCreateCarBytes];
    std::copy(create, create + kMPCreateCarBytes, notSide);
    WriteInt32LE(notSide, c.action->id);
    deliver(notSide, kMPCreateCarBytes);
    uint8_t taken[kMPCreateCarBytes];
    std::copy(create, create + kMPCreateCarBytes, taken);
    WriteInt32LE(taken + 4 + 4 * kMPMaxSidePlayers, c.table->id);
    deliver(taken, kMPCreateCarBytes);
    EXPECT_TRUE(All<vzCar>(client).empty());
    c.side->HandleMessage(msg::vzMPActionMessage.id, action, kMPActionBytes - 1, 0);
    EXPECT_EQ(c.side->score, 0);
    // The well-formed twin builds the car.
    deliver(create, kMPCreateCarBytes);
    EXPECT_EQ(c.side->createdCars, (std::vector<int32_t>{5000}));
    // Only a side fires the node: another activator builds nothing on the host.
    Fire(host, h.side, h.action->id);
    EXPECT_TRUE(h.side->createdCars.empty());
}

TEST_F(MPNodes, SpawnPointsAreTakenInTurnAndRefilledAndWithoutAnyCarsStartAtTheOrigin) {
    Machine& solo = AddMachine(false);
    // Three players on two spawn points: 0, 1, then 0 again.
    Nodes two = Build(solo, 2);
    AddSide(solo, {{1, u"A", u"Coupe"}, {2, u"B", u"Coupe"}, {3, u"C", u"Coupe"}});
    Fire(solo, two.side, kMPSideFirstId);
    ASSERT_EQ(two.side->createdCars.size(), 3u);
    const float expectedX[3] = {100.0f, 200.0f, 100.0f};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(FindCar(solo.game->container.get(), two.side->createdCars[i])->GetPosition().x, expectedX[i],
                    1e-3f);

    // No spawn points, more players than a side holds: cars at the origin for the first 32.
    Nodes n = Build(solo, 0);
    std::vector<vzMPSidePlayer> players;
    for (int32_t i = 0; i < 40; ++i) players.push_back({100 + i, Format("P%d", i), u"Coupe"});
    ASSERT_NE(AddMPSide(1, u"Blue", players), nullptr);
    Fire(solo, n.side, kMPSideFirstId + 1);
    ASSERT_EQ(n.side->createdCars.size(), static_cast<size_t>(kMPMaxSidePlayers));
    vzCar* first = FindCar(solo.game->container.get(), n.side->createdCars[0]);
    EXPECT_NEAR(first->GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(first->GetPosition().z, 0.0f, 1e-3f);
}

TEST_F(MPNodes, AWreckRespawnsAtItsOwnSpawnPointOnlyAfterFourSeconds) {
    Machine& solo = AddMachine(false);
    Nodes n = Build(solo, 2);
    AddSide(solo, {{1, u"A", u"Coupe"}, {2, u"B", u"Coupe"}, {3, u"C", u"Coupe"}});
    Fire(solo, n.side, kMPSideFirstId);
    ASSERT_EQ(n.side->createdCars.size(), 3u);
    vzCar* first = FindCar(solo.game->container.get(), n.side->createdCars[0]);
    vzCar* second = FindCar(solo.game->container.get(), n.side->createdCars[1]);
    vzCar* third = FindCar(solo.game->container.get(), n.side->createdCars[2]);
    // The others drive off; the third, moved away, is wrecked: player 2 goes back to spawn point
    // 2 mod 2 = 0 (x = 100).
    first->Place({-500.0f, 0.0f, 500.0f}, {}, {});
    second->Place({-500.0f, 0.0f, -500.0f}, {}, {});
    third->Place({500.0f, 0.0f, 500.0f}, {}, {});
    third->health = 0.0f;
    third->disabledTime = 4.0f;
    n.side->Respawn();
    EXPECT_EQ(third->health, 0.0f);
    third->disabledTime = 4.01f;
    n.side->Respawn();
    EXPECT_FLOAT_EQ(third->health, third->maxHealth);
    EXPECT_NEAR(third->GetPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(third->GetPosition().z, 0.0f, 1e-3f);
}

// A car that stands on or near a wreck's spawn point (a wreck too) keeps the wreck off it: put down
// into that car, the wreck would be thrown out of it over the roofs. It takes the next clear
// spawn point, and waits while none is.
TEST_F(MPNodes, AWreckComesBackOnlyWhereNoOtherCarStands) {
    Machine& solo = AddMachine(false);
    Nodes n = Build(solo, 2);
    AddSide(solo, {{1, u"A", u"Coupe"}, {2, u"B", u"Coupe"}});
    Fire(solo, n.side, kMPSideFirstId);
    ASSERT_EQ(n.side->createdCars.size(), 2u);
    vzScene* scene = solo.game->container.get();
    vzCar* first = FindCar(scene, n.side->createdCars[0]);
    vzCar* second = FindCar(scene, n.side->createdCars[1]);
    const auto wreck = [&](vzCar* car) {
        car->Place({500.0f, 0.0f, 500.0f}, {}, {});
        car->health = 0.0f;
        car->disabledTime = 5.0f;
    };
    struct Case {
        const char* what;
        vzVec3 second;  // where the other car stands
        float comesBackAtX;  // 0: it waits
    };
    for (const Case& c : {Case{"the other car on the spawn point", {100.0f, 0.0f, 0.0f}, 200.0f},
                          Case{"the other car parked beside it", {100.0f, 0.0f, 30.0f}, 200.0f},
                          Case{"the other car further off", {100.0f, 0.0f, 120.0f}, 100.0f},
                          Case{"the other car between both points", {150.0f, 0.0f, 0.0f}, 0.0f}}) {
        SCOPED_TRACE(c.what);
        second->Place(c.second, {}, {});
        second->health = second->maxHealth;
        wreck(first);
        n.side->Respawn();
        if (c.comesBackAtX == 0.0f) {
            EXPECT_EQ(first->health, 0.0f);
            // Once the way is clear it comes back.
            second->Place({-500.0f, 0.0f, 0.0f}, {}, {});
            n.side->Respawn();
            EXPECT_NEAR(first->GetPosition().x, 100.0f, 1e-3f);
        } else {
            EXPECT_NEAR(first->GetPosition().x, c.comesBackAtX, 1e-3f);
        }
        EXPECT_FLOAT_EQ(first->health, first->maxHealth);
    }
}

TEST_F(MPNodes, TheScoreTableReturnsToTheMainMenuOnceTenSecondsAfterAnAction) {
    Machine& solo = AddMachine(false);
    Nodes n = Build(solo, 0);
    int32_t menus = 0;
    GameFrontEnd().mainMenu = [&]() -> vzMLP* {
        ++menus;
        return nullptr;
    };
    // An action to the table itself (the activator when the action has no targets).
    n.action->targets.clear();
    Fire(solo, n.action, n.table->id);
    EXPECT_EQ(n.table->showing, 1);
    for (int32_t i = 0; i < 740; ++i) Frame();  // 9.87 s
    EXPECT_EQ(menus, 0);
    for (int32_t i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(menus, 1);
    for (int32_t i = 0; i < 200; ++i) Frame();
    EXPECT_EQ(menus, 1);
}

TEST_F(MPNodes, NodesKeepTheirFieldsThroughADumpAndOldActionsHoldOneTarget) {
    Machine& solo = AddMachine(false);
    Nodes n = Build(solo, 2);
    n.side->startVelocity = {1.0f, 2.0f, 3.0f};
    n.side->hp = 700.0f;
    n.side->maxHp = 900.0f;
    n.side->hornOn = 1;
    n.side->lightsOn = 1;
    n.side->driverModel = u"Figure";
    n.side->priority = 0.25f;
    n.side->randomLocations = 1;
    n.action->source = n.side->id;
    n.action->action = kMPDelKill;
    n.table->sides = {n.side->id, n.side->id};
    n.side->links = {n.action->id};
    n.action->links = {n.table->id};
    vzSerialWriter writer(solo.game->container.get());
    writer.dataVersion = 30;
    writer.WriteDump({n.side->id});

    vzNetServerRouter scene;
    vzSerialReader reader(&scene, true);
    AddAllFactories(reader);
    std::vector<int32_t> roots;
    reader.ReadDump(writer.bytes, u"Dump", roots);
    ASSERT_EQ(roots.size(), 1u);
    auto* side = dynamic_cast<vzMPCreateCar*>(scene.Find(roots[0]));
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->startVelocity, (vzVec3{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(side->hp, 700.0f);
    EXPECT_FLOAT_EQ(side->maxHp, 900.0f);
    EXPECT_EQ(side->hornOn, 1);
    EXPECT_EQ(side->lightsOn, 1);
    EXPECT_EQ(side->driverModel, u"Figure");
    EXPECT_FLOAT_EQ(side->priority, 0.25f);
    EXPECT_EQ(side->randomLocations, 1);
    ASSERT_EQ(side->spawnNodes.size(), 2u);
    ASSERT_EQ(side->links.size(), 1u);
    auto* action = dynamic_cast<vzMPAction*>(scene.Find(side->links[0]));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->targets, (std::vector<int32_t>{side->id}));
    EXPECT_EQ(action->source, side->id);
    EXPECT_EQ(action->action, kMPDelKill);
    EXPECT_EQ(action->amount, 3);
    auto* table = dynamic_cast<vzMPScoreMenu*>(scene.Find(action->links[0]));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->sides, (std::vector<int32_t>{side->id, side->id}));

    // Before data version 19 an action holds one target reference in place of the list.
    scripttest::Bytes old;
    old.Header(1, 18).I(0).U(static_cast<uint32_t>(names::vzMPAction.id));
    old.I(1).U(static_cast<uint32_t>(names::vzMPScoreMenu.id)).I(0).T();  // the target: a table
    old.I(2).I(0);  // no source
    old.I(kMPEndGame).I(2).T();
    roots.clear();
    scripttest::ReadBytes(scene, old.data, roots);
    ASSERT_EQ(roots.size(), 1u);
    auto* oldAction = dynamic_cast<vzMPAction*>(scene.Find(roots[0]));
    ASSERT_NE(oldAction, nullptr);
    ASSERT_EQ(oldAction->targets.size(), 1u);
    EXPECT_NE(dynamic_cast<vzMPScoreMenu*>(scene.Find(oldAction->targets[0])), nullptr);
    EXPECT_EQ(oldAction->source, 0);
    EXPECT_EQ(oldAction->action, kMPEndGame);
    EXPECT_EQ(oldAction->amount, 2);
    while (scene.Count() > 0) scene.Delete(scene.Objects().begin()->second);
}

// Fire keys in a network match: a key trigger armed by a side takes the keys of that side's
// players only, wherever they press them (a joined machine sends its presses to the host, which
// runs the graph); one armed by anything else takes the host's own keyboard. A peer cannot press
// for another side, and malformed or unwatched presses change nothing.
TEST_F(MPNodes, AKeyTriggerArmedByASideTakesThatSidesPlayersKeysFromTheirMachines) {
    Machine& host = AddMachine();
    Machine& client = AddMachine();
    constexpr int32_t kF = 33;
    // The same nodes on both machines: one trigger per side and one armed by no side, each with a
    // probe behind it.
    struct Keys {
        vzKeyTrigger* trigger[3];
        scripttest::Probe* probe[3];
    };
    auto build = [&](Machine& m) {
        Keys k{};
        for (int32_t i = 0; i < 3; ++i) {
            k.trigger[i] = Add(m, new vzKeyTrigger());
            k.trigger[i]->keys = {kF};
            k.probe[i] = Add(m, new scripttest::Probe());
            k.trigger[i]->links = {k.probe[i]->id};
        }
        return k;
    };
    const Keys h = build(host), c = build(client);
    for (Machine* m : {&host, &client}) {
        MakeCurrent(*m);
        ASSERT_NE(AddMPSide(0, u"Red", {{host.playerId, u"Hosting", u"Coupe"}}), nullptr);
        ASSERT_NE(AddMPSide(1, u"Blue", {{client.playerId, u"Joining", u"Coupe"}}), nullptr);
    }
    auto arm = [&] {
        const int32_t activators[3] = {kMPSideFirstId, kMPSideFirstId + 1, 0};
        for (int32_t i = 0; i < 3; ++i) Fire(host, h.trigger[i], activators[i]);
    };
    // A frame of a machine whose game is the engine's current module (which takes the input).
    auto frame = [&](Machine& m) {
        MakeCurrent(m);
        Engine().modules.SetModule(m.game.get(), false);
        Engine().frameTime = kStep;
        m.game->Frame();
    };
    auto frames = [&] {
        for (int32_t i = 0; i < 20; ++i) {
            for (Machine* m : {&host, &client}) frame(*m);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // A press on one machine's keyboard, then frames enough for the other to hear of it.
    auto press = [&](Machine& m) {
        input.queued = {kF};
        frame(m);
        frames();
    };
    auto fired = [&] { return std::vector<int32_t>{h.probe[0]->triggers, h.probe[1]->triggers, h.probe[2]->triggers}; };

    arm();
    press(client);
    EXPECT_EQ(fired(), (std::vector<int32_t>{0, 1, 0}));
    // The client's own copies run nothing.
    EXPECT_EQ(c.probe[1]->triggers, 0);
    arm();
    press(host);
    EXPECT_EQ(fired(), (std::vector<int32_t>{1, 1, 1}));

    // The client presses for the host's side, sends short or unwatched presses, floods: nothing
    // fires but its own side's trigger, once.
    arm();
    auto send = [&](vzKeyTrigger* to, int32_t key, int32_t size) {
        uint8_t wire[vzKeyTrigger::kInputBytes];
        WriteInt32LE(wire, key);
        WriteInt32LE(wire + 4, 1);
        client.clientRouter->Send(to->id, msg::vzKeyTriggerInput.id, wire, size);
    };
    send(h.trigger[0], kF, vzKeyTrigger::kInputBytes);
    send(h.trigger[2], kF, vzKeyTrigger::kInputBytes);
    send(h.trigger[1], kF, vzKeyTrigger::kInputBytes - 1);
    send(h.trigger[1], 57, vzKeyTrigger::kInputBytes);
    frames();
    EXPECT_EQ(fired(), (std::vector<int32_t>{1, 1, 1}));
    for (int32_t i = 0; i < 500; ++i) send(h.trigger[1], kF, vzKeyTrigger::kInputBytes);
    frames();
    EXPECT_EQ(fired(), (std::vector<int32_t>{1, 2, 1}));
    EXPECT_LE(h.trigger[1]->peerHeld.size(), 1u);
    Engine().modules.SetModule(nullptr, false);
}
