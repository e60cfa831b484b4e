// Cars that meet through the real car update and contact rules: head on at race speeds they part
// no faster than they met and neither comes out faster than it went in; a car put down into
// another is pushed out without being thrown across the city.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/game/vehicles/car_fixture.h"

namespace {

using cartest::CarTest;

TEST_F(CarTest, CarsMeetingHeadOnPartNoFasterThanTheyMet) {
    // 85, 160 and 200 km/h each (a unit per second is 0.36 km/h).
    for (float speed : {236.0f, 444.0f, 556.0f}) {
        for (const char16_t* name : {u"Truck", u"Coupe"}) {
            SCOPED_TRACE(testing::Message() << speed << " " << (name[0] == u'T' ? "trucks" : "coupes"));
            vzCar* a = AddCar(name, {0.0f, 0.0f, 150.0f});
            vzCar* b = AddCar(name, {0.0f, 0.0f, -150.0f}, carmath::RotationY(3.14159265f));
            a->body->SetLinearVelocity({0.0f, 0.0f, -speed});
            b->body->SetLinearVelocity({0.0f, 0.0f, speed});
            const float closing = 2.0f * speed;
            float parting = 0.0f, fastest = 0.0f, farthest = 0.0f;
            for (int32_t i = 0; i < 225; ++i) {
                game->world.Step(cartest::kStep);
                parting = std::max(parting, a->GetVelocity().z - b->GetVelocity().z);
                for (vzCar* car : {a, b}) {
                    fastest = std::max(fastest, car->GetVelocity().Length());
                    farthest = std::max(farthest, std::fabs(car->GetPosition().z));
                }
            }
            EXPECT_LE(parting, closing);
            EXPECT_LE(fastest, speed * 1.05f);
            EXPECT_LT(farthest, 150.0f + speed * 3.0f);
            for (vzCar* car : {a, b}) {
                cars.erase(std::find(cars.begin(), cars.end(), car));
                game->container->Delete(car);
            }
        }
    }
}

// A car put down where another stands (as a race driver puts a stuck car onto its route) is
// pushed out at a bounded speed: neither car is thrown across the city.
TEST_F(CarTest, ACarPutIntoAnotherIsPushedOutGently) {
    for (float overlap : {5.0f, 14.8f}) {
        SCOPED_TRACE(overlap);
        vzCar* a = AddCar(u"Truck");
        const float length = 2.0f * a->definition->boxHalfExtents.z;
        vzCar* b = AddCar(u"Truck", {0.0f, 0.0f, length - overlap});
        float fastest = 0.0f;
        for (int32_t i = 0; i < 150; ++i) {
            game->world.Step(cartest::kStep);
            for (vzCar* car : {a, b}) {
                fastest = std::max(fastest, car->GetVelocity().Length());
            }
        }
        EXPECT_LE(fastest, vzPhysicsWorld::MaxCorrectingSpeed);
        for (vzCar* car : {a, b}) {
            cars.erase(std::find(cars.begin(), cars.end(), car));
            game->container->Delete(car);
        }
    }
}

}  // namespace
