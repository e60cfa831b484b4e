// The spawn pedestrians node in the demo city through a loaded mission: the first fill places
// walking pedestrians where the game camera looks, within the count and the ring; without a full
// start one comes per update; the unseen far ones go back to the pool and the seen ones stay; a
// game reset leaves the node working; view sources without cameras; the pool's bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "game/characters/ambient_ped.h"
#include "game/characters/script_ped.h"
#include "game/effects/entity_messages.h"
#include "game/script/spawn_nodes.h"
#include "game/world/entity_camera.h"
#include "tests/game/script/city_script_fixture.h"

using citytest::CitySpawnTest;
using scripttest::Make;
using scripttest::TestScene;

namespace {

// An entity that answers only its pose.
class Post : public vzObject {
    VZ_CLASS(Post, vzObject, kPostName)
public:
    static constexpr vzRegName kPostName = MakeRegName("vzTestSpawnPost");
    Post() { VZ_ON(msg::vzOrientation, OnOrientation); }
    void OnOrientation(vzOrientation* o) { o->position = position; }
    vzVec3 position;
};

class SpawnPeds : public CitySpawnTest {
protected:
    vzSpawnPedestrians* Mission(int32_t count, uint8_t fullStart) {
        return SpawnMission<vzSpawnPedestrians>(count, fullStart, "Peds");
    }
    int32_t InGame() { return static_cast<int32_t>(All<vzAmbientPed>().size()) - hookers(); }
    int32_t hookers() { return static_cast<int32_t>(All<vzHookerPed>().size()); }
};

}  // namespace

TEST_F(SpawnPeds, TheFirstFillPlacesWalkersWhereTheCameraLooksAndKeepsTheCount) {
    vzSpawnPedestrians* node = Mission(3, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->running, 1);
    // The pool holds the ordinary type only. The city has four pavement nodes: the first fill's
    // limited tries place one to three.
    ASSERT_EQ(node->active.size() + node->pool.size(), 3u);
    ASSERT_GE(node->active.size(), 1u);
    EXPECT_EQ(InGame(), static_cast<int32_t>(node->active.size()));
    std::vector<std::pair<int32_t, vzVec3>> start;
    for (const auto& a : node->active) {
        EXPECT_EQ(a.ped->type->name, vzString(u"PedDemo"));
        const vzVec3 p = a.ped->GetPosition();
        const float d = std::hypot(p.x, p.z - 1500.0f);
        EXPECT_GT(d, node->spawnOut);
        EXPECT_LT(d, node->spawnIn);
        start.push_back({a.handle, p});
    }
    // They walk, the rest join, and no more than the count ever do.
    for (int32_t i = 0; i < 5 * 75; ++i) {
        RunFrame(citytest::kStep);
        ASSERT_LE(InGame(), 3);
    }
    EXPECT_EQ(InGame(), 3);
    for (const auto& [handle, p] : start) {
        auto* ped = dynamic_cast<vzAmbientPed*>(game->container->Find(handle));
        ASSERT_NE(ped, nullptr);
        const vzVec3 now = ped->GetPosition();
        EXPECT_GT(std::hypot(now.x - p.x, now.z - p.z), 20.0f) << handle;
    }
    // The node answers the active pedestrians, then the pooled ones.
    std::vector<int32_t> answer;
    SendGetTriggerTarget(game->container.get(), node->id, answer);
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_EQ(answer[0], node->active[0].handle);
}

TEST_F(SpawnPeds, WithoutAFullStartOnePedestrianComesPerUpdate) {
    vzSpawnPedestrians* node = Mission(3, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(InGame(), 0);
    int32_t before = 0;
    for (int32_t i = 0; i < 60 && before < 3; ++i) {
        node->HandleMessage(msg::vzUpdate.id, nullptr, 0, 0);
        const int32_t now = InGame();
        ASSERT_TRUE(now == before || now == before + 1) << before << " -> " << now;
        before = now;
    }
    EXPECT_EQ(before, 3);
}

TEST_F(SpawnPeds, UnseenFarPedestriansGoBackAndSeenOnesStayHoweverFar) {
    vzSpawnPedestrians* node = Mission(3, 1);
    ASSERT_NE(node, nullptr);
    Run(2.0f);
    ASSERT_EQ(node->active.size(), 3u);
    // Far beyond the remove distance but looking at them: they stay.
    node->remove = 10.0f;
    Look({0.0f, 300.0f, 20000.0f});
    node->HandleMessage(msg::vzUpdate.id, nullptr, 0, 0);
    EXPECT_EQ(node->active.size(), 3u);
    // Turned away (now beyond the city, looking north away from it): all go back to the pool,
    // and none comes back while nothing is in view.
    Look({0.0f, 300.0f, -5000.0f});
    node->HandleMessage(msg::vzUpdate.id, nullptr, 0, 0);
    EXPECT_TRUE(node->active.empty());
    EXPECT_EQ(node->pool.size(), 3u);
    EXPECT_EQ(InGame(), 0);
    for (vzAmbientPed* ped : node->pool) EXPECT_EQ(ped->scene, nullptr);
    // Close again, within the remove distance: they return.
    node->remove = 3500.0f;
    Look({0.0f, 300.0f, 1500.0f});
    Run(2.0f);
    EXPECT_EQ(InGame(), 3);
}

TEST_F(SpawnPeds, AGameResetLeavesTheNodeWorking) {
    vzSpawnPedestrians* node = Mission(3, 1);
    ASSERT_NE(node, nullptr);
    Run(2.0f);
    ASSERT_EQ(InGame(), 3);
    uint8_t unused = 0;
    game->container->Broadcast(msg::vzGameReset.id, &unused, 1, 0);
    EXPECT_EQ(InGame(), 0);
    // The destroyed pedestrians are forgotten, never touched again; the node fills up from what
    // is left in its pool.
    EXPECT_TRUE(node->active.empty());
    Run(1.0f);
    std::vector<int32_t> answer;
    SendGetTriggerTarget(game->container.get(), node->id, answer);
    EXPECT_EQ(answer.size(), node->pool.size() + node->active.size());
    EXPECT_EQ(InGame(), static_cast<int32_t>(node->active.size()));
}

TEST_F(SpawnPeds, ViewSourcesWithoutCamerasGiveRingsAtTheirPose) {
    auto* post = new Post();
    post->position = {100.0f, 0.0f, 50.0f};
    game->container->Add(post);
    auto* mute = new scripttest::Probe();  // answers neither question: a view at the origin
    game->container->Add(mute);
    auto* source = new scripttest::Probe();
    source->entities = {post->id, mute->id, 999999};
    game->container->Add(source);
    auto* node = new vzSpawnPedestrians();
    game->container->Add(node);
    node->viewSources = {source->id};
    node->BuildViews(true);
    ASSERT_EQ(node->views.size(), 2u);
    EXPECT_EQ(node->views[0].centre.x, 100.0f);
    EXPECT_FALSE(node->views[0].usePlanes);
    EXPECT_FLOAT_EQ(node->views[0].innerSq, 1000.0f * 1000.0f);
    EXPECT_EQ(node->views[1].centre.x, 0.0f);
    node->BuildViews(false);
    EXPECT_FLOAT_EQ(node->views[0].innerSq, 2250.0f * 2250.0f);
}

TEST_F(SpawnPeds, ThePoolHasOnlyOrdinaryTypesAndABoundedSize) {
    // A damaged count builds no more than the bound, and survives the round trip unchanged.
    TestScene scene;
    auto* node = Make<vzSpawnPedestrians>(scene);
    node->count = 100000;
    node->kind = 7;
    node->instantEmpty = 0;
    node->spawnIn = 900.0f;
    vzSerialWriter writer(&scene);
    writer.WriteDump({node->id});
    TestScene copy;
    auto* loaded = scripttest::ReadOneRoot<vzSpawnPedestrians>(copy, writer.bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->pool.size(), static_cast<size_t>(vzSpawnPedestrians::kMaxPool));
    EXPECT_EQ(loaded->count, 100000);
    EXPECT_EQ(loaded->kind, 7);
    EXPECT_EQ(loaded->instantEmpty, 0);
    EXPECT_EQ(loaded->spawnIn, 900.0f);

    // Without an ordinary type the pool is empty and firing places nobody.
    for (vzPedType* type : PedTypes()) type->flags &= ~static_cast<uint32_t>(vzPedType::Ordinary);
    vzSpawnPedestrians* empty = Mission(3, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->pool.empty());
    Run(0.5f);
    EXPECT_EQ(InGame(), 0);
}

TEST_F(SpawnPeds, TheDemoCityLifeMissionPopulatesTheCity) {
    auto* entity = new vzScriptGame(u"Scripts\\CityLife.vzScript");
    game->container->Add(entity);
    game->scriptGame = entity;
    entity->LoadScript(entity->restartPath);
    ASSERT_EQ(entity->roots.size(), 1u);
    BeforeStart();
    entity->Start();
    vzScriptPed* man = One<vzScriptPed>();
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(man->mode, vzScriptPed::kModeIdle);
    EXPECT_NE(man->animation, nullptr);
    vzSpawnPedestrians* walkers = One<vzSpawnPedestrians>();
    ASSERT_NE(walkers, nullptr);
    vzSpawnTraffic* traffic = One<vzSpawnTraffic>();
    ASSERT_NE(traffic, nullptr);
    EXPECT_FALSE(traffic->active.empty());
    for (int32_t i = 0; i < 6 * 75; ++i) {
        RunFrame(citytest::kStep);
        ASSERT_LE(InGame(), walkers->count);
        ASSERT_LE(static_cast<int32_t>(traffic->active.size()), traffic->count);
    }
    EXPECT_GT(InGame(), 1);
    EXPECT_FALSE(traffic->active.empty());
    EXPECT_EQ(man->mode, vzScriptPed::kModePray);
}
