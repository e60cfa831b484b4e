// What the pedestrian tests share: a game module with the game's effects over the demo data, the
// demo city loaded (its pedestrian paths, its collision mesh) and the pedestrian types read.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "game/characters/ped_type.h"
#include "game/characters/smart_ped.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "game/world/path_graph.h"
#include "tests/game/world/game_fixture.h"

namespace pedtest {

constexpr float kStep = 1.0f / 75.0f;

class PedTest : public gametest::GameTest {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        InstallGameLinks(kEffectsLinks);
        gametest::GameTest::SetUp();
        vzSrand(1);
        ASSERT_TRUE(gametest::LoadDemoCity(*game));
        ASSERT_FALSE(PedestrianPathGraph().empty());
        LoadPedTypes();
        ASSERT_FALSE(PedTypes().empty());
    }
    void TearDown() override {
        gametest::GameTest::TearDown();
        ReleasePedShared();
        EffectsService() = vzEffectsService{};
        ReleasePedTypes();
        FileSources::Instance().Clear();
    }

    void Run(float seconds) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) game->world.Step(kStep);
    }

    // The horizontal distance from the point to the nearest segment of the pedestrian graph.
    static float DistanceToPaths(const vzVec3& p) {
        float best = 1e30f;
        for (const vzPlacement& node : PedestrianPathGraph())
            for (const vzPlacement* link : node.links) {
                const float ax = node.position.x, az = node.position.z;
                const float bx = link->position.x - ax, bz = link->position.z - az;
                const float len = bx * bx + bz * bz;
                float t = len > 0.0f ? ((p.x - ax) * bx + (p.z - az) * bz) / len : 0.0f;
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                const float dx = p.x - (ax + bx * t), dz = p.z - (az + bz * t);
                const float d = std::sqrt(dx * dx + dz * dz);
                if (d < best) best = d;
            }
        return best;
    }

    template <class T>
    int32_t CountOf() const {
        int32_t n = 0;
        for (const auto& [id, object] : game->container->Objects()) n += dynamic_cast<T*>(object) != nullptr ? 1 : 0;
        return n;
    }
};

}  // namespace pedtest
