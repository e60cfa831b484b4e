// Blasts next to each demo car standing on an open street of the demo city, through the real car
// step, the explosion's growing sphere and the contact rules: rockets that hit its sides, its
// back, its front and its roof (the blast then follows the car), a mine under it, and blasts on the
// road under it, beside it and ahead of it, near and far. A blast throws the car as a blast in a
// car-combat game does: a hop of a few metres at most, and the car comes down on its wheels or
// rolls back onto them within a few seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/rand.h"
#include "game/effects/explosion.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "tests/support/car_game.h"

namespace {

constexpr float kStep = 1.0f / 75.0f;

class CarBlastTest : public testsupport::DemoCarsGameTest {
protected:
    void SetUp() override {
        testsupport::DemoCarsGameTest::SetUp();
        ASSERT_TRUE(gametest::LoadDemoCity(*game));
    }
};

// A point of the car's frame given by its height above the road.
vzVec3 AboveRoad(const vzVehicleDef& def, float x, float height, float z) { return {x, height - def.groundOffset, z}; }

TEST_F(CarBlastTest, ABlastThrowsACarAHopAndItComesDownOnItsWheels) {
    // The most the body may rise (3.5 m, half a car's length) and the longest it may take to stand
    // on its wheels again.
    constexpr float kMostRise = 35.0f;
    constexpr float kBackWithin = 3.0f;
    struct Blast {
        const char* name;
        // Where the blast goes off, from the car's box: 0 the box's middle, +-1 its faces (x
        // across, z along, y up, -1 the box's bottom), plus the given distance outward.
        float x, y, z;
        float beyond;  // along the face's way out
        bool road;  // on the road under that point
        bool follows;  // the blast follows the car (a rocket that hit it, a mine it drove over)
        bool reaches;  // the blast reaches the car
        int32_t kind;
    };
    const Blast blasts[] = {
        {"a rocket on its side", 1, 0, 0, 0, false, true, true, kExplosionRocket},
        {"a rocket on its back", 0, 0, 1, 0, false, true, true, kExplosionRocket},
        {"a rocket on its front corner", 0.8f, 0, -1, 0, false, true, true, kExplosionRocket},
        {"a rocket on its roof", 0, 1, 0, 0, false, true, true, kExplosionRocket},
        {"a mine under it", 0, 0, 0, 0, true, true, true, kExplosionMine},
        {"a mine under its back", 0, 0, 0.8f, 0, true, true, true, kExplosionMine},
        {"a rocket on the road under it", 0, 0, 0, 0, true, false, true, kExplosionRocket},
        {"a rocket on the road beside it", 1, 0, 0, 10, true, false, true, kExplosionRocket},
        {"a rocket on the road ahead of it", 0, 0, -1, 10, true, false, true, kExplosionRocket},
        {"a rocket on the road far beside it", 1, 0, 0, 30, true, false, false, kExplosionRocket},
        {"a rocket on the road far ahead of it", 0, 0, -1, 30, true, false, false, kExplosionRocket},
    };
    for (const char16_t* name : {u"Coupe", u"Truck", u"Buggy"}) {
        const vzVehicleDef* def = Def(name);
        ASSERT_NE(def, nullptr);
        for (const Blast& b : blasts) {
            for (float heading : {0.0f, 75.0f}) {
                SCOPED_TRACE(testing::Message()
                             << NarrowFromWide(def->name) << ", " << b.name << ", heading " << heading << " degrees");
                vzSrand(3);
                vzCar* car = vzCar::Create(def, 0);
                ASSERT_NE(car, nullptr);
                const vzQuat turn = carmath::RotationY(heading * 3.14159265f / 180.0f);
                // The street south of the west block, open for a hundred units round the car.
                car->AddToGame({-400.0f, 0.0f, -140.0f}, turn, {}, 0);
                for (int32_t i = 0; i < 75; ++i) game->world.Step(kStep);
                const float rest = car->GetPosition().y;
                ASSERT_GT(carmath::Rotate({0, 1, 0}, car->GetOrientation()).y, 0.99f);
                const vzVec3& c = def->boxCentre;
                const vzVec3& h = def->boxHalfExtents;
                vzVec3 local{c.x + b.x * h.x, c.y + b.y * h.y, c.z + b.z * h.z};
                local.x += b.x > 0.0f ? b.beyond : 0.0f;
                local.z += b.z < 0.0f ? -b.beyond : (b.z > 0.0f ? b.beyond : 0.0f);
                if (b.road) local.y = AboveRoad(*def, 0, 0, 0).y;
                CreateExplosion(nullptr, car->LocalToWorld(local), {0, 1, 0}, b.kind, 0, b.follows ? car->id : 0);
                float highest = 0.0f, fastest = 0.0f, backAfter = 0.0f;
                for (int32_t i = 0; i < 6 * 75; ++i) {
                    game->world.Step(kStep);
                    const float up = carmath::Rotate({0, 1, 0}, car->GetOrientation()).y;
                    highest = std::max(highest, car->GetPosition().y - rest);
                    fastest = std::max(fastest, car->body->GetLinearVelocity().Length());
                    if (!(up > 0.9f && car->WheelsOnGround())) backAfter = static_cast<float>(i + 1) * kStep;
                }
                // The case: a blast that reaches the car hurts it.
                if (b.reaches) EXPECT_LT(car->health, car->maxHealth) << "the blast never reached the car";
                EXPECT_LT(highest, kMostRise) << "thrown up too high";
                EXPECT_LT(backAfter, kBackWithin) << "not back on its wheels soon";
                EXPECT_GT(carmath::Rotate({0, 1, 0}, car->GetOrientation()).y, 0.98f) << "not on its wheels";
                game->container->Delete(car);
                game->world.Step(kStep);
            }
        }
    }
}

}  // namespace
