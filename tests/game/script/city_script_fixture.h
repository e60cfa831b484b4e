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
#include "game/world/game_entity.h"
#include "game/world/path_graph.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/temp_folder.h"

namespace citytest {

using scripttest::TestScene;

constexpr float kStep = 1.0f / 75.0f;

class CityScriptTest : public gametest::GameTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "Scripts");
        FileSources::Instance().Reset(folder.Path());
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(QZ_DEMO_DATA));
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
        game->world.name = u"Maps\\World.VZW";
        for (int32_t i = 0; i < 100000 && !game->IsLoadingDone(); ++i) game->RunLoadingStep();
        ASSERT_TRUE(game->IsLoadingDone());
        ASSERT_FALSE(game->world.loadFailed);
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

    // Writes the graph under "Scripts\<name>.vzScript", loads it through a script game and starts
    // it (the roots fire).
    vzScriptGame* Play(TestScene& scene, int32_t root, const std::string& name) {
        vzSerialWriter writer(&scene);
        writer.WriteDump({root});
        std::ofstream out(folder / ("Scripts/" + name + ".vzScript"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(writer.bytes.data()),
                  static_cast<std::streamsize>(writer.bytes.size()));
        out.close();
        auto* entity = new vzScriptGame(WideFromNarrow(("Scripts\\" + name + ".vzScript").c_str()));
        game->container->Add(entity);
        game->scriptGame = entity;
        entity->LoadScript(entity->restartPath);
        BeforeStart();
        entity->Start();
        return entity;
    }
    // Runs once the script is loaded, before its roots fire (the game entity made its camera).
    virtual void BeforeStart() {}
    template <class T>
    std::vector<T*> All() const {
        std::vector<T*> out;
        for (const auto& [key, object] : game->container->Objects())
            if (auto* t = dynamic_cast<T*>(object)) out.push_back(t);
        return out;
    }
    template <class T>
    T* One() const {
        std::vector<T*> all = All<T>();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all[0];
    }
    void Fire(vzObject* node, int32_t activator = 0) {
        node->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    }
    void Run(float seconds) {
        const int32_t frames = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < frames; ++i) RunFrame(kStep);
    }

    TempFolder folder;
};

}  // namespace citytest
