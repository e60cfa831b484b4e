// The chase camera in the demo city keeps the car in sight: a car driven close along a building's
// wall and round its corner, seen from the near and the far chase view, is never hidden behind a
// building. The buildings' boxes come from the city's description (its static objects named
// "Building_" and their meshes), not from the game's collision geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/world/entity_camera.h"
#include "tests/game/drivers/city_fixture.h"
#include "tools/demodata/world_writer.h"

namespace {

using citytest::CityTest;

struct Block {
    std::string name;
    vzVec3 low, high;
};

// The demo city's buildings as world boxes (they stand unturned on their blocks).
std::vector<Block> Buildings() {
    const demodata::WorldSpec city = demodata::DemoCity();
    std::vector<Block> blocks;
    for (const demodata::WorldObject& o : city.staticObjects) {
        if (o.name.rfind("Building_", 0) != 0) continue;
        const demodata::WorldMesh& mesh = city.meshes.at(static_cast<size_t>(o.mesh));
        const vzVec3 centre = o.position + mesh.centre;
        blocks.push_back({o.name, centre - mesh.halfExtents, centre + mesh.halfExtents});
    }
    return blocks;
}

// Whether the segment from a to b passes through the inside of the box (slab test).
bool Crosses(const vzVec3& a, const vzVec3& b, const Block& box) {
    float enter = 0.0f, leave = 1.0f;
    for (int k = 0; k < 3; ++k) {
        const float from = (&a.x)[k], along = (&b.x)[k] - from;
        const float lo = (&box.low.x)[k], hi = (&box.high.x)[k];
        if (std::fabs(along) < 1e-6f) {
            if (from <= lo || from >= hi) return false;
            continue;
        }
        float t0 = (lo - from) / along, t1 = (hi - from) / along;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter >= leave) return false;
    }
    return true;
}

// A route: the points of a polyline on the ground (x, z) and the pace held along it.
struct Route {
    const char* name;
    std::vector<std::pair<float, float>> points;
    float pace;
};

// As a driver keeping to the route does: the wheel turned toward a point 30 units ahead on it,
// the throttle and the brake holding the pace.
void Drive(vzCar& car, const Route& route) {
    const vzVec3 at = car.GetPosition();
    // The nearest point of the route, then 30 units on along it.
    size_t leg = 0;
    float along = 0.0f, best = 1e30f;
    for (size_t i = 0; i + 1 < route.points.size(); ++i) {
        const auto [ax, az] = route.points[i];
        const auto [bx, bz] = route.points[i + 1];
        const float lx = bx - ax, lz = bz - az, length = std::hypot(lx, lz);
        const float t = std::clamp(((at.x - ax) * lx + (at.z - az) * lz) / (length * length), 0.0f, 1.0f);
        const float d = std::hypot(ax + t * lx - at.x, az + t * lz - at.z);
        if (d < best) best = d, leg = i, along = t * length;
    }
    float left = along + 30.0f;
    float tx = route.points.back().first, tz = route.points.back().second;
    for (size_t i = leg; i + 1 < route.points.size(); ++i) {
        const auto [ax, az] = route.points[i];
        const auto [bx, bz] = route.points[i + 1];
        const float length = std::hypot(bx - ax, bz - az);
        if (left <= length) {
            tx = ax + (bx - ax) * left / length, tz = az + (bz - az) * left / length;
            break;
        }
        left -= length;
    }
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car.GetOrientation());
    const float dx = tx - at.x, dz = tz - at.z;
    const float distance = std::max(std::hypot(dx, dz), 1.0f);
    const float side = (forward.x * dz - forward.z * dx) / distance;
    car.steering = std::clamp(-side * 3.0f, -1.0f, 1.0f);
    const float speed = car.GetVelocity().Length();
    car.throttle = speed < route.pace ? 1.0f : 0.0f;
    car.brake = speed > route.pace * 1.25f ? 1.0f : 0.0f;
}

TEST_F(CityTest, TheChaseCameraKeepsTheCarInSightAlongABuildingAndRoundItsCorner) {
    const std::vector<Block> buildings = Buildings();
    ASSERT_EQ(buildings.size(), 9u);
    // The middle block's west face stands at x = -80 and its north face at z = 80; the car sets
    // out north along the west face, 18 units off it.
    const Route routes[] = {
        {"round the corner", {{-98, -300}, {-98, 98}, {300, 98}}, 40.0f},
        {"round the corner fast", {{-98, -300}, {-98, 98}, {300, 98}}, 80.0f},
        {"away from the wall", {{-98, -300}, {-98, 0}, {-250, 120}, {-250, 300}}, 60.0f},
    };
    for (const Route& route : routes)
        for (int32_t mode : {0, 1}) {  // the near and the far chase view
            SCOPED_TRACE(std::string(route.name) + (mode == 0 ? ", near chase view" : ", far chase view"));
            vzCar* car = AddCar({-98.0f, 0.0f, -300.0f}, carmath::RotationY(3.14159265f));
            ASSERT_NE(car, nullptr);
            car->gear = 1;
            auto* camera = new vzEntityCamera;
            game->container->Add(camera);
            camera->target = car->id;
            camera->mode = mode;
            Run(0.5f);
            camera->Snap();

            int32_t blocked = 0, steps = 0;
            std::string first;
            const auto [endX, endZ] = route.points.back();
            while (steps < 75 * 20 && std::hypot(car->GetPosition().x - endX, car->GetPosition().z - endZ) > 50.0f) {
                Drive(*car, route);
                game->world.Step(citytest::kStep);
                ++steps;
                const vzVec3 carAt = car->GetPosition() + vzVec3{0.0f, 3.0f, 0.0f};
                const vzVec3 eye = camera->Position();
                for (const Block& b : buildings)
                    if (Crosses(eye, carAt, b)) {
                        if (blocked++ == 0)
                            first = b.name + " hides the car at (" + std::to_string(carAt.x) + ", " +
                                    std::to_string(carAt.z) + ") from the eye at (" + std::to_string(eye.x) + ", " +
                                    std::to_string(eye.y) + ", " + std::to_string(eye.z) + ")";
                    }
            }
            EXPECT_LT(std::hypot(car->GetPosition().x - endX, car->GetPosition().z - endZ), 50.0f)
                << "the car drives the route";
            EXPECT_EQ(blocked, 0) << first;
            game->container->Delete(camera);
            game->container->Delete(car);
        }
}

}  // namespace
