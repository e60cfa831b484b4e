// Traffic cars in the demo city through the real physics and car: the seeded walk, stopping at a
// stop-flagged node and going on when it clears, waiting at the city's own red light until its
// group turns it green, a start node without links, and backing off after touching another car.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/drivers/route_plan.h"
#include "game/drivers/traffic_driver.h"
#include "game/world/traffic_light.h"
#include "tests/game/drivers/city_fixture.h"

namespace {

using citytest::CityTest;

class TrafficTest : public CityTest {
protected:
    vzTrafficDriver* Spawn(PathNode* start, int32_t seed, vzCar** carOut = nullptr) {
        vzCar* car = AddCar(start->position);
        auto* driver = new vzTrafficDriver();
        driver->SetCar(car);
        driver->Spawn(&FirstPathGraph(), &SecondPathGraph(), start, seed, 0);
        if (carOut != nullptr) *carOut = car;
        return driver;
    }
};

TEST_F(TrafficTest, SpawnPlacesTheCarFacingItsFirstNodeAndTheWalkFollowsTheStreets) {
    PathNode* start = Crossing(-600, -600);
    vzCar* car = nullptr;
    vzTrafficDriver* driver = Spawn(start, 12345, &car);
    ASSERT_NE(driver->GetCar(), nullptr);
    EXPECT_EQ(driver->scene, game->container.get());
    EXPECT_EQ(driver->player->driver, driver->id);
    EXPECT_EQ(DriverOfCar(car), driver);
    // A corner has two links; the car faces the one picked and rolls at 50.
    ASSERT_NE(driver->toNode, nullptr);
    ASSERT_NE(driver->toNode, start);
    vzVec3 toward = driver->toNode->position - start->position;
    toward.Normalize();
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
    EXPECT_GT(vzVec3::Dot(forward, toward), 0.999f);
    EXPECT_NEAR(vzVec3::Dot(car->GetVelocity(), toward), vzTrafficDriver::kSpawnSpeed, 0.5f);

    // It drives on along the streets from node to node: never farther from a street's middle line
    // than the street is wide (the blocks stand 120 off each line), cutting corners at most.
    std::vector<PathNode*> visited{driver->fromNode};
    float worstOffStreet = 0.0f;
    for (int32_t i = 0; i < 75 * 40; ++i) {
        game->world.Step(citytest::kStep);
        if (driver->fromNode != visited.back()) visited.push_back(driver->fromNode);
        const vzVec3 p = car->GetPosition();
        float offStreet = 1e9f;
        for (float line : {-600.0f, -200.0f, 200.0f, 600.0f})
            offStreet = std::min({offStreet, std::fabs(p.x - line), std::fabs(p.z - line)});
        worstOffStreet = std::max(worstOffStreet, offStreet);
    }
    EXPECT_GE(visited.size(), 8u);
    EXPECT_LT(worstOffStreet, 110.0f);
    for (size_t i = 1; i < visited.size(); ++i) {
        const auto& links = visited[i - 1]->links;
        EXPECT_NE(std::find(links.begin(), links.end(), visited[i]), links.end()) << "step " << i;
    }
    EXPECT_LE(car->GetVelocity().Length(), vzTrafficDriver::kMaxSpeed * 1.1f);
}

TEST_F(TrafficTest, TheSameSeedOnTheSameNodeTakesTheSameTurns) {
    // Two cars, one after the other in fresh games, record the nodes they pass.
    std::vector<PathNode*> walks[2];
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            TearDown();
            SetUp();
        }
        vzTrafficDriver* driver = Spawn(Crossing(-200, -200), 777);
        for (int32_t i = 0; i < 75 * 25; ++i) {
            game->world.Step(citytest::kStep);
            if (walks[run].empty() || walks[run].back() != driver->toNode) walks[run].push_back(driver->toNode);
        }
    }
    ASSERT_GE(walks[0].size(), 5u);
    // The graphs are rebuilt by the second load at the same places: compare positions.
    ASSERT_EQ(walks[0].size(), walks[1].size());
    for (size_t i = 0; i < walks[0].size(); ++i) {
        EXPECT_EQ(walks[0][i]->position.x, walks[1][i]->position.x);
        EXPECT_EQ(walks[0][i]->position.z, walks[1][i]->position.z);
    }
}

TEST_F(TrafficTest, StopsAtAStopFlaggedNodeAndGoesOnWhenItClears) {
    // Along the west street from (-600, 600) toward (-600, 200): a red light at (-600, 200).
    PathNode* start = Crossing(-600, 600);
    PathNode* light = Crossing(-600, 200);
    vzCar* car = nullptr;
    vzTrafficDriver* driver = Spawn(start, 1, &car);
    // The corner's first pick depends on the seed; make it the light's node.
    if (driver->toNode != light) {
        driver->toNode = light;
        car->Place(start->position, FacingRotation(start->position, light->position, {}), {0.0f, 0.0f, -50.0f});
    }
    light->SetStopped(true);
    Run(12.0f);
    EXPECT_EQ(driver->toNode, light);
    EXPECT_LT(car->GetVelocity().Length(), 2.0f);
    EXPECT_EQ(car->throttle, 0.0f);
    EXPECT_EQ(car->brake, 1.0f);
    // Stopped before the crossing, not past it.
    EXPECT_GT(car->GetPosition().z, light->position.z - 20.0f);
    EXPECT_LT(Horizontal(car->GetPosition(), light->position), 200.0f);
    // Still there after long enough to count as stuck: a stop is not being stuck.
    Run(5.0f);
    EXPECT_EQ(driver->toNode, light);
    EXPECT_EQ(driver->reverseTime, 0.0f);
    EXPECT_GE(car->gear, 0);

    light->SetStopped(false);
    ASSERT_TRUE(RunUntil(3.0f, [&] { return driver->fromNode == light; }));
    EXPECT_TRUE(RunUntil(6.0f, [&] { return Horizontal(car->GetPosition(), light->position) > 200.0f; }));
    EXPECT_GT(car->GetVelocity().Length(), 50.0f);
}

TEST_F(TrafficTest, WaitsAtTheCitysRedLightUntilItsGroupTurnsItGreen) {
    // The city's light group AB1: phase 0 drives the crossing at (-200, -200), phase 1 the one at
    // (200, -200). After a reset all are red; phase 1 is green first, phase 0 after it.
    vzTLGroup* group = FindTrafficLightGroup(u"AB1");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->phases.size(), 2u);
    ASSERT_FALSE(group->phases[0].empty());
    vzTrafficLight* lamp = group->phases[0][0];
    PathNode* light = Crossing(-200, -200);
    ASSERT_EQ(lamp->Node(), light);
    // The group cycles with the game's steps.
    group->OnGameReset();

    // A traffic car from (-600, -200) heading east for the light.
    PathNode* start = Crossing(-600, -200);
    vzCar* car = nullptr;
    vzTrafficDriver* driver = Spawn(start, 1, &car);
    if (driver->toNode != light) {
        driver->toNode = light;
        car->Place(start->position, FacingRotation(start->position, light->position, {}), {50.0f, 0.0f, 0.0f});
    }
    Run(9.0f);
    EXPECT_EQ(lamp->state & 7u, vzTrafficLight::kRed);
    EXPECT_EQ(group->currentPhase, 1) << "the other street has its green";
    EXPECT_EQ(driver->toNode, light);
    EXPECT_LT(car->GetVelocity().Length(), 2.0f);
    EXPECT_LT(car->GetPosition().x, light->position.x) << "stopped before the crossing";
    EXPECT_LT(Horizontal(car->GetPosition(), light->position), 200.0f);

    // Phase 0's green: the car drives on over the crossing.
    ASSERT_TRUE(RunUntil(8.0f, [&] { return (lamp->state & vzTrafficLight::kGreen) != 0; }));
    EXPECT_TRUE(RunUntil(
        8.0f, [&] { return Horizontal(car->GetPosition(), light->position) > 150.0f && driver->fromNode == light; }));
}

TEST_F(TrafficTest, AStartNodeWithoutLinksKeepsTheCarsFacing) {
    // An empty level's graph: one default node without links.
    std::vector<PathNode> empty{DefaultPathNode()};
    empty[0].position = {100.0f, 0.0f, 100.0f};
    const vzQuat facing = carmath::RotationY(0.6f);
    vzCar* car = AddCar({100.0f, 0.0f, 100.0f}, facing);
    auto* driver = new vzTrafficDriver();
    driver->SetCar(car);
    driver->Spawn(&empty, &empty, &empty[0], 5, 0);
    EXPECT_EQ(driver->toNode, &empty[0]);
    const vzQuat q = car->GetOrientation();
    ASSERT_TRUE(Finite(q));
    EXPECT_NEAR(std::fabs(q.x * facing.x + q.y * facing.y + q.z * facing.z + q.w * facing.w), 1.0f, 1e-4f);
    Run(2.0f);
    EXPECT_TRUE(Finite(car->GetOrientation()));
    EXPECT_TRUE(std::isfinite(car->GetPosition().x) && std::isfinite(car->GetPosition().z));
}

TEST_F(TrafficTest, TouchingACarBacksOffUpToTwoSeconds) {
    vzCar* car = nullptr;
    vzTrafficDriver* driver = Spawn(Crossing(-200, -600), 3, &car);
    Run(1.0f);
    driver->OnCarHit();
    driver->OnCarHit();
    EXPECT_FLOAT_EQ(driver->backOffTime, 1.0f);
    EXPECT_EQ(std::fabs(car->steering), 1.0f);
    for (int i = 0; i < 10; ++i) driver->OnCarHit();
    EXPECT_FLOAT_EQ(driver->backOffTime, 2.0f);
    // While backing off the controls stay reset: the car rolls out.
    Run(1.0f);
    EXPECT_EQ(car->throttle, 0.0f);
    EXPECT_EQ(car->steering, 0.0f);
    EXPECT_GT(driver->backOffTime, 0.0f);
    Run(1.1f);
    EXPECT_LE(driver->backOffTime, 0.0f);
    EXPECT_GT(car->throttle, 0.0f);

    // Through the car's contact: a traffic car driven into a parked one backs off.
    vzCar* parked = AddCar(car->GetPosition() + carmath::Rotate({0.0f, 0.0f, -60.0f}, car->GetOrientation()),
                           car->GetOrientation());
    ASSERT_NE(parked, nullptr);
    ASSERT_TRUE(RunUntil(6.0f, [&] { return driver->backOffTime > 0.0f; }));
}

}  // namespace
