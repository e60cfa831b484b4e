// Cars on the demo city's triangle-mesh ground: a car placed anywhere (on the mesh's shared edge
// at the origin too) settles on its wheels, a car driven at a building stops at its wall, and a
// game reset while a car lays tyre marks frees the marks and the car in either order.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/effects/skid_marks.h"
#include "tests/game/drivers/city_fixture.h"

namespace {

using citytest::CityTest;

TEST_F(CityTest, ACarPlacedOnTheCityGroundSettlesOnItsWheels) {
    // Before its first step a car's wheel spheres stood where they were made; on the city's
    // mesh their contacts broke the physics step.
    vzCar* cars[] = {AddCar({0.0f, 0.0f, 0.0f}), AddCar({-200.0f, 10.0f, 600.0f}), AddCar({500.0f, 0.0f, -300.0f})};
    Run(3.0f);
    for (vzCar* car : cars) {
        ASSERT_TRUE(Finite(car->GetOrientation()));
        EXPECT_TRUE(car->WheelsOnGround());
        EXPECT_LT(car->GetVelocity().Length(), 2.0f);
        EXPECT_GT(carmath::Rotate({0.0f, 1.0f, 0.0f}, car->GetOrientation()).y, 0.99f);
    }
    // Moved again mid-game, it lands as well.
    cars[0]->Place({300.0f, 0.0f, 300.0f}, {}, {});
    Run(2.0f);
    EXPECT_TRUE(cars[0]->WheelsOnGround());
}

TEST_F(CityTest, ACarDrivenAtABuildingStopsAtItsWall) {
    // On the street west of the middle block (its west face at x = -80), facing east (+x) at it.
    vzCar* car = AddCar({-200.0f, 0.0f, 0.0f}, carmath::RotationY(-3.14159265f * 0.5f));
    ASSERT_NE(car, nullptr);
    car->gear = 1;
    float nearest = -1e9f;
    for (int i = 0; i < 75 * 4; ++i) {
        car->throttle = 1.0f;
        game->world.Step(citytest::kStep);
        nearest = std::max(nearest, car->GetPosition().x);
    }
    ASSERT_GT(nearest, -130.0f) << "the car reached the wall";
    // Its middle never passes the face (a Coupe is 62 long): it stands at the wall, upright.
    EXPECT_LT(nearest, -80.0f - 20.0f);
    EXPECT_LT(car->GetPosition().x, -80.0f - 20.0f);
    EXPECT_GT(carmath::Rotate({0.0f, 1.0f, 0.0f}, car->GetOrientation()).y, 0.9f);
    EXPECT_GT(car->GetPosition().y, -5.0f);
}

TEST_F(CityTest, AGameResetWhileACarSlidesFreesItsTyreMarksOnce) {
    vzCar* car = AddCar({-200.0f, 0.0f, -600.0f}, carmath::RotationY(3.14159265f));
    car->gear = 1;
    for (int i = 0; i < 75 * 4; ++i) {
        car->throttle = 1.0f;
        game->world.Step(citytest::kStep);
    }
    car->throttle = 0.0f;
    car->brake = 1.0f;
    car->handbrake = 1.0f;
    ASSERT_TRUE(RunUntil(1.0f, [&] { return car->wheels[0].skidMarks != nullptr; }));
    // The reset deletes the marks and the car in one pass (the sanitizer sees any use after free).
    const int32_t handle = car->id;
    uint8_t reset = 0;
    game->container->Broadcast(msg::vzGameReset.id, &reset, 1, 0);
    EXPECT_EQ(game->container->Find(handle), nullptr);
    // The pool hands out live marks afterwards.
    vzSkidMarks* marks = AcquireSkidMarks();
    ASSERT_NE(marks, nullptr);
    marks->EndStrip();
    ReleaseSkidMarks(marks);
}

}  // namespace
