// The car on the ground through the real physics step: settling, driving, gears, braking,
// steering, sleeping and waking, repeatable runs, and the engine and gearbox helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/vehicles/car_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using cartest::CarTest;

TEST_F(CarTest, UnusableDefinitionsBuildNoCar) {
    vzVehicleDef noModel;
    noModel.name = u"Empty";
    noModel.mass = 1000.0f;
    vzVehicleDef noMass;
    noMass.name = u"Light";
    noMass.chassisModels = {u"Vehicles\\Coupe\\Chassis1.VZM"};
    for (const vzVehicleDef* def : {&noModel, &noMass}) {
        testsupport::LogCapture log;
        EXPECT_EQ(vzCar::Create(def, 0), nullptr);
        EXPECT_TRUE(log.Contains(u"cannot be built"));
    }
}

// The front end and the game start read the definitions without their models: the first car of
// a kind gathers them, or no mission could build a car.
TEST_F(CarTest, ADefinitionReadWithoutAssetsGathersThemForItsFirstCar) {
    vzVehicleDef bare;
    bare.Load(u"Truck.VZC", false);
    ASSERT_FALSE(bare.assetsLoaded);
    vzCar* car = vzCar::Create(&bare, 0);
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(bare.assetsLoaded);
    EXPECT_TRUE(bare.IsDrivable());
    delete car;
}

TEST_F(CarTest, EveryDemoCarSettlesOnAllFourWheels) {
    for (const char16_t* name : {u"Coupe", u"Truck", u"Buggy"}) {
        vzCar* car = AddCar(name, {static_cast<float>(cars.size()) * 200.0f, 5.0f, 0.0f});
        ASSERT_NE(car, nullptr);
    }
    Run(3.0f);
    for (vzCar* car : cars) {
        EXPECT_TRUE(car->WheelsOnGround()) << NarrowFromWide(car->definition->name);
        for (const vzCarWheel& w : car->wheels) EXPECT_LE(w.contactAge, 0.15f);
        EXPECT_LT(car->GetVelocity().Length(), 2.0f);
        // Upright, the wheels' bottoms near the ground.
        EXPECT_GT(carmath::Rotate({0, 1, 0}, car->GetOrientation()).y, 0.99f);
        for (const vzCarWheel& w : car->wheels) {
            const float bottom = w.sphere->GetPosition().y - w.sphere->GetRadius();
            EXPECT_NEAR(bottom, 0.0f, 3.0f) << NarrowFromWide(car->definition->name);
        }
    }
}

TEST_F(CarTest, ThrottleAcceleratesForwardAndTheGearsClimb) {
    vzCar* car = AddCar(u"Coupe");
    Run(1.0f);
    const vzVec3 start = car->GetPosition();
    car->gear = 1;
    Drive(car, 1.0f, 1.0f, 0.0f, 0.0f);
    const float after1 = ForwardSpeed(car);
    EXPECT_GT(after1, 20.0f);
    Drive(car, 5.0f, 1.0f, 0.0f, 0.0f);
    const float after6 = ForwardSpeed(car);
    EXPECT_GT(after6, after1);
    EXPECT_GE(car->gear, 2);
    Drive(car, 6.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_GT(ForwardSpeed(car), after6);
    EXPECT_GE(car->gear, 3);
    // Forward is along -z; the car keeps its line and its wheels.
    EXPECT_LT(car->GetPosition().z, start.z - 100.0f);
    EXPECT_NEAR(car->GetPosition().x, start.x, 5.0f);
    EXPECT_TRUE(car->WheelsOnGround());
    EXPECT_GT(car->rpm, 1000.0f);
    EXPECT_GT(car->fuelUsed, 0.0f);
}

TEST_F(CarTest, BrakingStopsTheCar) {
    vzCar* car = AddCar(u"Coupe");
    Run(0.5f);
    car->gear = 1;
    Drive(car, 4.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_GT(ForwardSpeed(car), 100.0f);
    Drive(car, 4.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_LT(car->GetVelocity().Length(), 2.0f);
}

TEST_F(CarTest, SteeringTurnsBothWaysAboutTheRearAxle) {
    float turned[2] = {};
    for (int side = 0; side < 2; ++side) {
        vzCar* car = AddCar(u"Coupe", {side * 1000.0f, 0.0f, 0.0f});
        Run(0.5f);
        car->gear = 1;
        Drive(car, 1.5f, 1.0f, 0.0f, 0.0f);
        const float before = Heading(car);
        Drive(car, 1.0f, 0.6f, 0.0f, side == 0 ? 0.5f : -0.5f);
        turned[side] = Heading(car) - before;
        EXPECT_TRUE(car->WheelsOnGround());
    }
    EXPECT_GT(std::fabs(turned[0]), 0.3f);
    EXPECT_NEAR(turned[0], -turned[1], 0.05f);
}

TEST_F(CarTest, AnIdleCarSleepsAndThrottleWakesIt) {
    vzCar* car = AddCar(u"Truck");
    Run(4.0f);
    EXPECT_FALSE(car->body->IsEnabled());
    const vzVec3 resting = car->GetPosition();
    Run(1.0f);
    EXPECT_EQ(car->GetPosition(), resting);
    car->gear = 1;
    Drive(car, 1.0f / 75.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(car->body->IsEnabled());
    Drive(car, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_GT(ForwardSpeed(car), 10.0f);
}

TEST_F(CarTest, TwoRunsGiveIdenticalPoses) {
    std::vector<vzVec3> positions[2];
    std::vector<vzQuat> rotations[2];
    for (int run = 0; run < 2; ++run) {
        // A fresh game and physics world for each run.
        if (run == 1) {
            TearDown();
            SetUp();
        }
        vzSrand(7);
        vzCar* car = AddCar(u"Buggy", {0.0f, 3.0f, 0.0f});
        car->gear = 1;
        for (int i = 0; i < 150; ++i) {
            Drive(car, 1.0f / 75.0f, 1.0f, 0.0f, i > 75 ? 0.7f : 0.0f);
            positions[run].push_back(car->GetPosition());
            rotations[run].push_back(car->GetOrientation());
        }
    }
    EXPECT_EQ(positions[0], positions[1]);
    EXPECT_EQ(rotations[0], rotations[1]);
}

TEST_F(CarTest, EngineAndGearboxHelpers) {
    vzCar* car = AddCar(u"Coupe");
    Run(1.0f);
    // At rest: first and reverse floor at 1000 rpm, second turns nothing.
    EXPECT_FLOAT_EQ(car->EngineRpm(1), 1000.0f);
    EXPECT_FLOAT_EQ(car->EngineRpm(-1), 1000.0f);
    EXPECT_NEAR(car->EngineRpm(2), 0.0f, 5.0f);
    // Neutral: full throttle revs at 6000 per second up to the curve's end, none falls at 4000.
    car->gear = 0;
    car->rpm = 1000.0f;
    Drive(car, 0.5f, 1.0f, 0.0f, 0.0f, false);
    EXPECT_NEAR(car->rpm, 4000.0f, 90.0f);
    Drive(car, 2.0f, 1.0f, 0.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(car->rpm, 500.0f * static_cast<float>(car->definition->torqueCurve.size()));
    // Without throttle the body must be kept awake: a sleeping car's engine stands.
    auto idle = [this, car](float seconds) {
        for (int32_t i = 0; i < static_cast<int32_t>(seconds * 75.0f + 0.5f); ++i) {
            car->body->Enable();
            Drive(car, cartest::kStep, 0.0f, 0.0f, 0.0f, false);
        }
    };
    idle(0.5f);
    EXPECT_NEAR(car->rpm, 8500.0f - 2000.0f, 90.0f);
    idle(3.0f);
    EXPECT_FLOAT_EQ(car->rpm, 1000.0f);
    // The torque curve interpolates per 500 rpm and holds its ends, scaled by the definition.
    const auto& curve = car->definition->torqueCurve;
    const float scale = car->definition->torqueScale;
    EXPECT_FLOAT_EQ(car->EngineTorque(750.0f), scale * 0.5f * (curve[1] + curve[2]));
    EXPECT_FLOAT_EQ(car->EngineTorque(-50.0f), scale * curve[0]);
    EXPECT_FLOAT_EQ(car->EngineTorque(1.0e9f), scale * curve.back());
    // Out-of-range gears have no ratio.
    EXPECT_EQ(car->GearRatio(99), 0.0f);
    EXPECT_EQ(car->GearRatio(-2), 0.0f);
    // Without three wheels on the ground the gear stays.
    car->gear = 3;
    for (vzCarWheel& w : car->wheels) w.contactAge = 1.0f;
    EXPECT_EQ(car->ChooseGear(0.1f), 3);
    car->health = 0.0f;
    for (vzCarWheel& w : car->wheels) w.contactAge = 0.0f;
    EXPECT_FALSE(car->WheelsOnGround());
}

TEST_F(CarTest, SideGripTakesOutSidewaysSpeed) {
    vzCar* car = AddCar(u"Coupe");
    Run(1.0f);
    // Sideways 40 on the ground: without handbrake 40 x 10 / 75 goes, with it 25 x 10 / 75.
    for (float handbrake : {0.0f, 1.0f}) {
        car->handbrake = handbrake;
        car->body->Enable();
        car->body->SetLinearVelocity({40.0f, 0.0f, 0.0f});
        car->previousVelocity = {40.0f, 0.0f, 0.0f};
        for (vzCarWheel& w : car->wheels) w.contactAge = 0.0f;
        float dt = cartest::kStep;
        // The physics step first (the world does the same), then the car's update alone.
        car->Update(&dt, sizeof(dt), 0);
        const float expected = handbrake == 0.0f ? 40.0f - 40.0f * 10.0f / 75.0f : 40.0f - 25.0f * 10.0f / 75.0f;
        EXPECT_NEAR(car->GetVelocity().x, expected, 0.05f) << handbrake;
    }
}

TEST_F(CarTest, CrashDamageFollowsTheVelocityChange) {
    struct Case {
        float change;
        float damage;
    };
    for (const Case& c : {Case{30.0f, 0.0f}, Case{430.0f, 250.0f}, Case{830.0f, 500.0f}, Case{2000.0f, 500.0f}}) {
        vzCar* car = AddCar(u"Coupe", {static_cast<float>(cars.size()) * 500.0f, 0.0f, 0.0f});
        Run(1.0f);
        car->body->Enable();
        car->previousVelocity = car->GetVelocity() + vzVec3{c.change, 0.0f, 0.0f};
        float dt = cartest::kStep;
        car->Update(&dt, sizeof(dt), 0);
        EXPECT_NEAR(car->health, vzCar::kMaxHealth - c.damage, 0.5f) << c.change;
    }
}

TEST_F(CarTest, OnlyAPersonDrivenCarIsFlippedUpright) {
    // A player's car, a computer driver's car and a car nobody drives, each dropped on its roof: after
    // 1.25 s at a standstill there the player's is turned back onto its wheels, the others stay.
    struct Case {
        const char* name;
        bool person;
        bool activeDriver;
    };
    const Case cases[] = {
        {"player", true, true},
        {"computer driver", false, true},
        {"nobody", false, false},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        CarHooks().personDriven = [c](const vzCar*) { return c.person; };
        CarHooks().driverActive = [c](const vzCar*) { return c.activeDriver; };
        vzCar* car = AddCar(u"Coupe", {x, 0.0f, 0.0f});
        car->Place({x, 20.0f, 0.0f}, carmath::AxisAngle({0, 0, 1}, 3.14159265f), {});
        x += 500.0f;
        // The case: the car lies on its roof, at rest, long enough to count.
        float mostUpsideDown = 0.0f;
        for (int32_t i = 0; i < 3 * 75; ++i) {
            Run(cartest::kStep);
            mostUpsideDown = std::max(mostUpsideDown, car->upsideDownTime);
        }
        const float up = carmath::Rotate({0, 1, 0}, car->GetOrientation()).y;
        if (c.person) {
            EXPECT_GT(mostUpsideDown, 4.5f) << c.name;
            EXPECT_GT(up, 0.9f) << c.name;
        } else {
            EXPECT_GT(car->upsideDownTime, 5.0f) << c.name;
            EXPECT_LT(up, -0.9f) << c.name;
        }
    }
}

}  // namespace

namespace {

// A definition like the coupe's with the values the reader does not refuse but the step must
// guard: no torque curve, no steering angle, no fuel economy and a wheel without size.
std::unique_ptr<vzVehicleDef> GuardedCopy(const vzVehicleDef& from) {
    auto def = std::make_unique<vzVehicleDef>();
    const std::vector<uint8_t> bytes = from.Serialize();
    def->Parse(bytes.data(), bytes.size());
    def->name = from.name;
    def->chassisModels = from.chassisModels;
    def->wreckModel = from.wreckModel;
    def->skins.push_back(vzVehicleSkin{});
    def->boxCentre = from.boxCentre;
    def->boxHalfExtents = from.boxHalfExtents;
    for (int i = 0; i < 4; ++i) {
        def->wheelPositions[i] = from.wheelPositions[i];
        def->wheelRadii[i] = from.wheelRadii[i];
    }
    def->frontAxle = from.frontAxle;
    def->rearAxle = from.rearAxle;
    def->groundOffset = from.groundOffset;
    def->torqueCurve.clear();
    def->steeringAngle = 0.0f;
    def->fuelEconomy = 0.0f;
    def->wheelRadii[3] = 0.0f;
    def->assetsLoaded = true;  // as gathered: the model has no fourth wheel
    return def;
}

}  // namespace

TEST_F(CarTest, DefinitionValuesAreGuardedWhereTheyAreUsed) {
    const std::unique_ptr<vzVehicleDef> def = GuardedCopy(*Def(u"Coupe"));
    vzCar* car = vzCar::Create(def.get(), 0);
    ASSERT_NE(car, nullptr);
    car->AddToGame({}, {}, {}, 0);
    cars.push_back(car);
    // The wheel the model lacks is left out: no size and never in the physics space.
    EXPECT_EQ(car->wheels[3].sphere->GetRadius(), 0.0f);
    EXPECT_EQ(car->wheels[3].sphere->flags & vzGeom::InSpace, 0u);
    EXPECT_NE(car->wheels[2].sphere->flags & vzGeom::InSpace, 0u);
    Run(0.5f);
    EXPECT_EQ(car->EngineTorque(3000.0f), 0.0f);
    car->gear = 1;
    car->handbrake = 1.0f;
    car->body->SetLinearVelocity({0.0f, 0.0f, -200.0f});
    Drive(car, 1.0f, 1.0f, 0.0f, 1.0f, false);
    EXPECT_TRUE(std::isfinite(car->GetPosition().x) && std::isfinite(car->GetPosition().z));
    EXPECT_EQ(car->driftAngle, 0.0f);
    EXPECT_TRUE(std::isfinite(car->EngineRpm(1)));
    EXPECT_TRUE(std::isfinite(car->fuel));
    EXPECT_GT(car->fuelUsed, 0.0f);
    // Neutral revs between 1000 and the (empty) curve's end without turning the range over.
    car->gear = 0;
    Drive(car, 0.5f, 1.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(car->rpm, 1000.0f);
    // A crash with no crash sounds loaded plays nothing and clears the impact.
    car->impact = 500.0f;
    car->impactCooldown = 0.0f;
    Run(cartest::kStep);
    EXPECT_EQ(car->impact, 0.0f);
    game->container->Delete(car);
    cars.clear();
}
