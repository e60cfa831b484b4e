// Cars driven into the demo city's solid walls through the real car step and contact rules, at the
// game's fixed step: each demo car, flat out into the middle block's west face and into the east
// boundary wall, head on and at 30 and 60 degrees, from a crawl to the speed its definition gives
// as its top. A wall stops the car or turns it aside: the car stays on its wheels (never tipped
// far, never stood on its end against the wall), never rises much above the road, and rests on
// the road again at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/rand.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "tests/support/car_game.h"

namespace {

constexpr float kStep = 1.0f / 75.0f;
constexpr float kKmh = 1.0f / 0.36f;  // units per second in one km/h

class CarWallTest : public testsupport::DemoCarsGameTest {
protected:
    void SetUp() override {
        testsupport::DemoCarsGameTest::SetUp();
        ASSERT_TRUE(gametest::LoadDemoCity(*game));
    }
};

// What the player sees of one run: how near the chassis came to the face (its farthest corner
// along +x), the most the car tipped (the least y of its up axis), how high its body rose above the
// road, and where it stands at the end.
struct WallRun {
    float nearestX = -1e9f;
    float leastUp = 1.0f;
    float highest = 0.0f;
    float endUp = 1.0f;
    float endHeight = 0.0f;
};

// The chassis box's farthest reach along +x in the world.
float FarthestX(vzCar& car) {
    const vzVehicleDef& def = *car.definition;
    float most = -1e9f;
    for (int32_t i = 0; i < 8; ++i) {
        const vzVec3 corner{def.boxCentre.x + ((i & 1) ? 1.0f : -1.0f) * def.boxHalfExtents.x,
                            def.boxCentre.y + ((i & 2) ? 1.0f : -1.0f) * def.boxHalfExtents.y,
                            def.boxCentre.z + ((i & 4) ? 1.0f : -1.0f) * def.boxHalfExtents.z};
        most = std::max(most, car.LocalToWorld(corner).x);
    }
    return most;
}

TEST_F(CarWallTest, ACarDrivenIntoAWallStaysOnItsWheels) {
    struct Wall {
        const char* name;
        float faceX;  // the face the car drives at, along +x at z = 0
    };
    // The middle block's west face across the west street, and the boundary wall east of the last
    // blocks, both with open road in front of them.
    const Wall walls[] = {{"building", -80.0f}, {"boundary wall", 995.0f}};
    struct Speed {
        float kmh;  // 0: the definition's top speed
        float rise;  // the most the body may rise above the road
    };
    // A crawl, the speeds into a building and the boundary wall, and the top speed, where a
    // head-on crash may throw the car up by at most about its own height.
    const Speed speeds[] = {{30.0f, 8.0f}, {60.0f, 8.0f}, {87.0f, 12.0f}, {0.0f, 22.0f}};
    const float angles[] = {0.0f, 30.0f, 60.0f};

    // The turn whose forward (-z) is +x.
    vzQuat east = carmath::RotationY(1.5707964f);
    if (carmath::Rotate({0, 0, -1}, east).x < 0.0f) east = carmath::RotationY(-1.5707964f);

    for (const char16_t* name : {u"Coupe", u"Truck", u"Buggy"}) {
        const vzVehicleDef* def = Def(name);
        ASSERT_NE(def, nullptr);
        for (const Wall& wall : walls) {
            for (const Speed& speed : speeds) {
                for (float angle : angles) {
                    const float kmh = speed.kmh > 0.0f ? speed.kmh : def->topSpeedFigure;
                    SCOPED_TRACE(testing::Message() << NarrowFromWide(def->name) << " into the " << wall.name << " at "
                                                    << kmh << " km/h, " << angle << " degrees");
                    vzSrand(1);
                    const vzQuat turn = carmath::Then(east, carmath::RotationY(angle * 3.14159265f / 180.0f));
                    const vzVec3 forward = carmath::Rotate({0, 0, -1}, turn);
                    // The front of the car starts 40 short of the face, along its way.
                    const float back = 40.0f + def->boxHalfExtents.z;
                    vzCar* car = vzCar::Create(def, 0);
                    ASSERT_NE(car, nullptr);
                    car->AddToGame({wall.faceX - forward.x * back, 0.0f, -forward.z * back}, turn,
                                   {0.0f, 0.0f, -kmh * kKmh}, 0);
                    car->gear = 1;
                    const float road = car->GetPosition().y;
                    WallRun run;
                    // The player holds the accelerator into the wall for 3 s.
                    for (int32_t i = 0; i < 225; ++i) {
                        car->throttle = 1.0f;
                        if (car->gear > 0) car->gear = car->ChooseGear(0.1f);
                        game->world.Step(kStep);
                        const float up = carmath::Rotate({0, 1, 0}, car->GetOrientation()).y;
                        run.leastUp = std::min(run.leastUp, up);
                        run.highest = std::max(run.highest, car->GetPosition().y - road);
                        run.nearestX = std::max(run.nearestX, FarthestX(*car));
                    }
                    // Let it come to rest.
                    car->throttle = 0.0f;
                    for (int32_t i = 0; i < 150; ++i) game->world.Step(kStep);
                    run.endUp = carmath::Rotate({0, 1, 0}, car->GetOrientation()).y;
                    run.endHeight = car->GetPosition().y - road;

                    // The case: the chassis met the face.
                    EXPECT_GT(run.nearestX, wall.faceX - 1.0f) << "never reached the wall";
                    EXPECT_GT(run.leastUp, 0.8f) << "tipped over";
                    EXPECT_LT(run.highest, speed.rise) << "rose off the road";
                    EXPECT_GT(run.endUp, 0.98f) << "not back on its wheels";
                    EXPECT_LT(std::fabs(run.endHeight), 2.0f) << "not back on the road";
                    game->container->Delete(car);
                    game->world.Step(kStep);
                }
            }
        }
    }
}

}  // namespace
