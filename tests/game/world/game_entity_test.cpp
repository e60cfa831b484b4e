// The game entity: message timing, target markers, mission helpers, script loading and restart,
// and respawn requests from peers.
#include <gtest/gtest.h>

#include "engine/core/language.h"
#include "engine/net/net_frame.h"
#include "game/world/game_entity.h"
#include "tests/game/world/game_fixture.h"

namespace {

using gametest::GameTest;

class EntityTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        entity = new vzScriptGame(u"Scripts\\Mission.vzScript");
        game->container->Add(entity);
        game->scriptGame = entity;
    }
    void Update(float dt) { entity->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0); }

    vzScriptGame* entity = nullptr;
};

TEST_F(EntityTest, MessagesReplaceAndExpireSixThenFourSeconds) {
    vzLanguages::Instance().Table()[501] = u"first";
    vzLanguages::Instance().Table()[502] = u"second";
    entity->ShowMessage(0, 501);
    entity->messages.push_back(vzGameMessage{1, u"queued"});
    entity->ShowMessage(2, 502);  // replaces at once
    ASSERT_EQ(entity->messages.size(), 1u);
    EXPECT_EQ(entity->messages[0].text, vzString(u"second"));
    entity->messages.push_back(vzGameMessage{1, u"next"});
    Update(5.9f);
    EXPECT_EQ(entity->messages.size(), 2u);
    Update(0.2f);  // 6 s over: the next one shows for 4 s
    ASSERT_EQ(entity->messages.size(), 1u);
    EXPECT_FLOAT_EQ(entity->messageTimer, 4.0f);
    Update(3.9f);
    EXPECT_EQ(entity->messages.size(), 1u);
    Update(0.2f);
    EXPECT_TRUE(entity->messages.empty());
}

TEST_F(EntityTest, MarkersFadeOutBeforeAColourChangeAndInUpToAlpha) {
    // Equal distance: the first added wins.
    entity->AddTargetMarker(0.0f, 0.0f, 10.0f, vzColour{1.0f, 1.0f, 1.0f, 0.5f});
    entity->AddTargetMarker(0.0f, 0.0f, -10.0f, vzColour{1.0f, 0.0f, 0.0f, 1.0f});
    Update(0.5f);
    EXPECT_FLOAT_EQ(entity->targetFade, 0.25f);  // alpha per second
    Update(2.0f);
    EXPECT_FLOAT_EQ(entity->targetFade, 0.5f);  // capped at alpha
    EXPECT_EQ(entity->targetPosition, (vzVec3{0.0f, 0.0f, 10.0f}));
    vzVec3 position;
    vzColour colour;
    EXPECT_TRUE(entity->GetObjective(position, colour));
    EXPECT_FLOAT_EQ(colour.a, 0.5f);
    // The nearest marker turns red: fade out at 1 per second first, then take the colour.
    entity->markers.erase(entity->markers.begin());
    Update(0.25f);
    EXPECT_FLOAT_EQ(entity->targetFade, 0.25f);
    EXPECT_EQ(entity->targetColour, (vzVec3{1.0f, 1.0f, 1.0f}));
    Update(0.5f);
    EXPECT_FLOAT_EQ(entity->targetFade, 0.0f);
    EXPECT_EQ(entity->targetColour, (vzVec3{1.0f, 0.0f, 0.0f}));
    Update(0.5f);
    EXPECT_FLOAT_EQ(entity->targetFade, 0.5f);
    // An empty list fades out at 1 per second.
    entity->markers.clear();
    Update(0.2f);
    EXPECT_FLOAT_EQ(entity->targetFade, 0.3f);
    Update(1.0f);
    EXPECT_FLOAT_EQ(entity->targetFade, 0.0f);
    EXPECT_FALSE(entity->GetObjective(position, colour));
}

TEST_F(EntityTest, FindMissionHelperMatchesPrefixesFromTheStartIndex) {
    game->world.missionHelpers = {vzMissionHelper{u"START1", vzVec3{0.0f, 0.0f, 10.0f}, vzVec3{0.0f, 0.0f, 0.0f}},
                                  vzMissionHelper{u"CP_A", vzVec3{3.0f, 0.0f, 0.0f}, vzVec3{0.0f, 0.0f, 0.0f}},
                                  vzMissionHelper{u"CP_B", vzVec3{0.0f, 5.0f, 0.0f}, vzVec3{0.0f, 1.0f, 0.0f}}};
    vzString rest;
    vzVec3 point, second, direction;
    EXPECT_EQ(entity->FindMissionHelper(u"cp_", rest, point, second, direction, 0), 2);
    EXPECT_EQ(rest, vzString(u"A"));
    EXPECT_EQ(direction, (vzVec3{1.0f, 0.0f, 0.0f}));  // normalised
    EXPECT_EQ(entity->FindMissionHelper(u"cp_", rest, point, second, direction, 2), 3);
    EXPECT_EQ(rest, vzString(u"B"));
    EXPECT_EQ(second, (vzVec3{0.0f, 1.0f, 0.0f}));
    // Past the last match: -1 and the outputs untouched.
    EXPECT_EQ(entity->FindMissionHelper(u"cp_", rest, point, second, direction, 3), -1);
    EXPECT_EQ(rest, vzString(u"B"));
    // No match from 0: neutral outputs.
    EXPECT_EQ(entity->FindMissionHelper(u"nothing", rest, point, second, direction, 0), -1);
    EXPECT_EQ(rest, vzString(u"nothing"));
    EXPECT_EQ(point, vzVec3{});
    EXPECT_EQ(direction, (vzVec3{0.0f, 0.0f, 1.0f}));
}

TEST_F(EntityTest, LoadScriptKeepsTheBareNameAndRestartTheFullPath) {
    entity->Reset();  // the loading screen's first Reset loads from the full path
    EXPECT_EQ(entity->scriptName, vzString(u"Mission"));
    EXPECT_EQ(entity->restartPath, vzString(u"Scripts\\Mission.vzScript"));
    // A script load resets the level but keeps the game entity (with a new player proxy).
    PlayerService().makePlayer = [] { return 77; };
    entity->LoadScript(u"Scripts\\Other.vzScript");
    PlayerService() = vzPlayerService{};
    EXPECT_EQ(game->container->Find(entity->id), entity);
    EXPECT_EQ(entity->player, 77);
    entity->Restart();
    EXPECT_EQ(entity->scriptName, vzString(u"Other"));
    EXPECT_EQ(entity->restartPath, vzString(u"Scripts\\Other.vzScript"));
    // A client's ids never meet the host's once the script game starts.
    vzNetClientRouter clientRouter;
    game->netClientRouter = &clientRouter;
    entity->Start();
    EXPECT_EQ(static_cast<uint32_t>(clientRouter.idCounter), 0x80000000u);
    game->netClientRouter = nullptr;
}

// The weapon commands hand their kind to the weapons library, which arms the local player's car
// and makes nothing without one (car_weapon_test.cpp, through the real library).
TEST_F(GameTest, ScriptCommandsLoadByNameAndHandTheWeaponKindOn) {
    game->testStart = true;
    auto* entity = new vzScriptGame(u"Scripts\\Autoload.vzScript");
    game->container->Add(entity);
    EXPECT_TRUE(game->ExecuteCommand(u"LOADSCRIPT", u"RACE1"));
    EXPECT_EQ(entity->scriptName, vzString(u"RACE1"));
    EXPECT_EQ(entity->restartPath, vzString(u"Scripts\\RACE1.vzScript"));
    std::vector<vzString> given;
    WeaponCommandService().give = [&given](const vzString& kind) { given.push_back(kind); };
    const std::vector<vzString> kinds = {u"AIRSTRIKE", u"MISSILE", u"ROCKET", u"MINE", u"FLAMER", u"MINIGUN", u"ROCK"};
    for (const vzString& command : kinds) EXPECT_TRUE(game->ExecuteCommand(command, u""));
    WeaponCommandService() = vzWeaponCommandService{};
    EXPECT_EQ(given, kinds);
    EXPECT_EQ(game->container->Find(entity->id), entity);
}

// A stand-in car and a non-car for the respawn checks.
class Car : public vzObject {
    VZ_CLASS(Car, vzObject, names::vzCar)
};
class NotACar : public vzObject {
    VZ_CLASS(NotACar, vzObject, names::vzBonus)
};

TEST_F(EntityTest, RespawnChecksSizeClassAndPathNode) {
    auto* car = new Car;
    auto* bonus = new NotACar;
    game->container->Add(car);
    game->container->Add(bonus);
    int32_t node = 4;
    std::vector<vzObject*> respawned;
    RespawnService().nearestPathNode = [&](vzObject*, vzVec3& position) {
        position = vzVec3{1.0f, 2.0f, 3.0f};
        return node;
    };
    RespawnService().respawnDriver = [&](vzObject* c, const vzVec3&, const vzQuat& rotation) {
        EXPECT_EQ(rotation, (vzQuat{0.0f, 0.0f, 0.0f, 1.0f}));
        respawned.push_back(c);
        return true;
    };
    auto send = [&](int32_t handle, int32_t size) {
        uint8_t wire[4];
        WriteInt32LE(wire, handle);
        entity->HandleMessage(msg::vzRespawnMessage.id, wire, size, 0);
    };
    send(car->id, 3);  // short frame
    send(bonus->id, 4);  // not a car
    send(0, 4);
    send(99999, 4);  // dead
    EXPECT_TRUE(respawned.empty());
    node = -1;  // no linked node: skipped
    send(car->id, 4);
    EXPECT_TRUE(respawned.empty());
    node = 4;
    send(car->id, 4);
    ASSERT_EQ(respawned.size(), 1u);
    EXPECT_EQ(respawned[0], car);
    // On the host a request is handled at once.
    entity->RequestRespawn(car);
    EXPECT_EQ(respawned.size(), 2u);
    RespawnService() = vzRespawnService{};
}

}  // namespace
