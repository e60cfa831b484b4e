// What the city driver tests share: the demo city loaded by the game module's loading steps (its path
// graphs, collision mesh and helpers), the demo cars, the game's effects and the drivers' car
// hooks, and helpers that make cars and step the world.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/path_graph.h"
#include "tests/support/car_game.h"

namespace citytest {

constexpr float kStep = 1.0f / 75.0f;

class CityTest : public testsupport::DemoCarsGameTest {
protected:
    void SetUp() override {
        testsupport::DemoCarsGameTest::SetUp();
        InstallGameLinks(kDriverLinks);
        vzSrand(1);
        ASSERT_TRUE(gametest::LoadDemoCity(*game));
        // The demo city's crossings: 4 x 4 nodes in both traffic graphs.
        ASSERT_EQ(FirstPathGraph().size(), 16u);
    }
    void TearDown() override {
        testsupport::DemoCarsGameTest::TearDown();
        ClearPathGraphs();
    }

    // A demo car at rest in the game, facing along -z unless turned.
    vzCar* AddCar(const vzVec3& position, const vzQuat& rotation = {}, const char16_t* name = u"Coupe") {
        vzCar* car = vzCar::Create(Def(name), 0);
        if (car == nullptr) return nullptr;
        car->AddToGame(position, rotation, {}, 0);
        return car;
    }

    // The node of the first traffic graph at a crossing of the street lines -600, -200, 200, 600.
    static PathNode* Crossing(float x, float z) {
        for (PathNode& node : FirstPathGraph())
            if (node.position.x == x && node.position.z == z) return &node;
        return nullptr;
    }

    // The point of the city's mission helper of the name (its world file's helpers).
    vzVec3 HelperPoint(const char16_t* name) {
        const vzArray<vzMissionHelper>& helpers = game->world.missionHelpers;
        for (int32_t i = 0; i < helpers.Count(); ++i)
            if (helpers[i].name == vzString(name)) return helpers[i].point;
        ADD_FAILURE() << "no helper " << NarrowFromWide(name);
        return {};
    }

    void Run(float seconds) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) game->world.Step(kStep);
    }
    // Steps until the condition holds or the time is up; true when it held.
    template <class Condition>
    bool RunUntil(float seconds, Condition condition) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) {
            game->world.Step(kStep);
            if (condition()) return true;
        }
        return false;
    }

    static float Horizontal(const vzVec3& a, const vzVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
    static bool Finite(const vzQuat& q) {
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    }
};

}  // namespace citytest
