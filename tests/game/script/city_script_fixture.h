// What the population tests share: the demo city loaded by the game module's loading steps (its
// path graphs, helpers and collision mesh), the demo cars and pedestrian types, the drivers' car
// hooks and a temporary "Scripts" folder whose missions run through the script game.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "game/characters/ped_type.h"
#include "game/characters/people_hooks.h"
#include "game/characters/smart_ped.h"
#include "game/drivers/driver.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/path_graph.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/temp_folder.h"

namespace citytest {

using scripttest::TestScene;

constexpr float kStep = 1.0f / 75.0f;

class CityScriptTest : public scripttest::MissionFolderTest {
protected:
    void SetUp() override {
        ReadFolderThenDemoData();
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        InstallGameLinks(kEffectsLinks);
        gametest::GameTest::SetUp();
        CarHooks() = vzCarHooks{};
        InstallGameLinks(kDriverLinks);
        PeopleHooks() = vzPeopleHooks{};
        RegisterNodeFactories();
        InstallGameLinks(kScriptLinks);  // the game entity reads scripts
        vzSrand(1);
        std::srand(1);
        ASSERT_TRUE(gametest::LoadDemoCity(*game));
        LoadPedTypes();
        ASSERT_FALSE(PedTypes().empty());
    }
    void TearDown() override {
        if (game && game->container) {
            uint8_t unused = 0;
            game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
        }
        CarHooks() = vzCarHooks{};
        gametest::GameTest::TearDown();
        ReleasePedShared();
        EffectsService() = vzEffectsService{};
        ReleasePedTypes();
        VehicleDefs().clear();
        ClearPathGraphs();
        FileSources::Instance().Clear();
    }
};

// The spawn nodes' tests: the game entity's camera free, south of the city looking north over it
// (the camera looks along -z), and missions whose start fires one spawn node.
class CitySpawnTest : public CityScriptTest {
protected:
    void BeforeStart() override {
        ASSERT_NE(game->camera, nullptr);
        game->camera->mode = kCamModeFree;
        game->camera->SetFarClip(30000.0f);
        Look({0.0f, 300.0f, 1500.0f});
    }
    void Look(const vzVec3& at) {
        game->camera->ownPosition = at;
        game->camera->UpdateView();
    }
    // A mission whose start fires a Node with the count and the full-start flag, played under the
    // name; returns the loaded node.
    template <class Node>
    Node* SpawnMission(int32_t count, uint8_t fullStart, const std::string& name) {
        TestScene scene;
        auto* root = scripttest::Make<vzStartTrigger>(scene);
        auto* node = scripttest::Make<Node>(scene);
        node->count = count;
        node->fullStart = fullStart;
        root->links = {node->id};
        Play(scene, root->id, name);
        return One<Node>();
    }
};

}  // namespace citytest
