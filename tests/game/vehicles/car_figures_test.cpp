// The demo cars against what the menus say of them, through the real car step on a flat straight:
// the figures the car menu shows (0-100 km/h, 0-160 km/h, top speed) are what a player's full
// throttle from a standstill gives, and cars of different weights that meet share the blow as
// those weights say, as if their bodies weighed what the menu shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/vehicles/car_fixture.h"

namespace {

using cartest::CarTest;

constexpr float kKmh = 0.36f;  // km/h in a unit per second

// A player's full throttle from a standstill on the flat, the gears chosen as the player's driver
// chooses them: the first times past 100 and 160 km/h (0 when never) and the top speed, driven
// until the speed has settled (less than half a km/h gained over the last ten seconds).
struct FullThrottle {
    float to100 = 0.0f, to160 = 0.0f, top = 0.0f;
    bool settled = false;
};

TEST_F(CarTest, TheMenuFiguresAreWhatAFullThrottleDriveGives) {
    // The figures are rounded to a tenth of a second and a whole km/h: a time within 3 % and a top
    // speed within 2 km/h of what the drive gives are true.
    constexpr float kTimeShare = 0.03f;
    constexpr float kTopKmh = 2.0f;
    constexpr float kLongest = 120.0f;
    for (const char16_t* name : {u"Coupe", u"Truck", u"Buggy"}) {
        const vzVehicleDef* def = Def(name);
        ASSERT_NE(def, nullptr);
        SCOPED_TRACE(NarrowFromWide(def->name));
        vzCar* car = AddCar(name, {static_cast<float>(cars.size()) * 200.0f, 0.0f, 0.0f});
        ASSERT_NE(car, nullptr);
        Run(1.0f);
        car->gear = 1;
        FullThrottle drive;
        std::vector<float> perSecond;  // the speed at each whole second
        for (int32_t i = 1; i <= static_cast<int32_t>(kLongest * 75.0f) && !drive.settled; ++i) {
            car->throttle = 1.0f;
            if (car->gear > 0) car->gear = car->ChooseGear(0.45f);
            game->world.Step(cartest::kStep);
            const float t = static_cast<float>(i) * cartest::kStep;
            const float kmh = ForwardSpeed(car) * kKmh;
            if (drive.to100 == 0.0f && kmh >= 100.0f) drive.to100 = t;
            if (drive.to160 == 0.0f && kmh >= 160.0f) drive.to160 = t;
            drive.top = std::max(drive.top, kmh);
            if (i % 75 == 0) {
                perSecond.push_back(kmh);
                drive.settled = perSecond.size() > 10 && kmh - perSecond[perSecond.size() - 11] < 0.5f;
            }
        }
        std::printf("%s: 0-100 km/h %.2f s, 0-160 km/h %.2f s, top speed %.1f km/h\n",
                    NarrowFromWide(def->name).c_str(), drive.to100, drive.to160, drive.top);
        // The case: the car drove on its wheels up the straight until its speed settled.
        EXPECT_TRUE(drive.settled) << "still gaining speed after " << kLongest << " s";
        EXPECT_TRUE(car->WheelsOnGround());
        EXPECT_GT(drive.to100, 0.0f) << "never reached 100 km/h";
        EXPECT_NEAR(def->time0To100, drive.to100, kTimeShare * drive.to100) << "0-100 km/h";
        // A car that never reaches 160 km/h shows no time for it.
        if (drive.to160 > 0.0f)
            EXPECT_NEAR(def->time0To160, drive.to160, kTimeShare * drive.to160) << "0-160 km/h";
        else
            EXPECT_EQ(def->time0To160, 0.0f) << "0-160 km/h shown for a car that never reaches it";
        EXPECT_NEAR(def->topSpeedFigure, drive.top, kTopKmh) << "top speed";
    }
}

// The demo definitions' bodies as heavy as the menu's weights, with the engine, brakes, drag and
// springs scaled back alike, while it lives (the fixture loads the definitions afresh each test).
class ShownWeight {
public:
    explicit ShownWeight(const vzVehicleDef& def) : def_(const_cast<vzVehicleDef&>(def)), saved_(Values(def)) {
        const float s = def.mass / def.weight;
        def_.mass = def.weight;
        def_.torqueScale /= s;
        def_.rollFriction /= s;
        def_.aeroFriction /= s;
        def_.brakePower /= s;
        def_.suspensionCfm *= s;
    }
    ~ShownWeight() {
        def_.mass = saved_[0], def_.torqueScale = saved_[1], def_.rollFriction = saved_[2];
        def_.aeroFriction = saved_[3], def_.brakePower = saved_[4], def_.suspensionCfm = saved_[5];
    }
    ShownWeight(const ShownWeight&) = delete;
    ShownWeight& operator=(const ShownWeight&) = delete;

private:
    static std::array<float, 6> Values(const vzVehicleDef& d) {
        return {d.mass, d.torqueScale, d.rollFriction, d.aeroFriction, d.brakePower, d.suspensionCfm};
    }
    vzVehicleDef& def_;
    std::array<float, 6> saved_;
};

// A car at 60 km/h into the back of a standing one: what each car loses of its health (a fare
// riding in it is upset in proportion) and the most crash it sounds (its `impact`).
struct Crash {
    float lost[2] = {};
    float impact[2] = {};
};

TEST_F(CarTest, CarsThatMeetShareTheBlowAsTheirShownWeightsSay) {
    const auto crash = [this](const char16_t* moving, const char16_t* standing) {
        Crash result;
        vzCar* pair[2] = {AddCar(moving, {0.0f, 0.0f, 20.0f}), AddCar(standing, {0.0f, 0.0f, -100.0f})};
        Run(1.0f);
        const vzVec3 v{0.0f, 0.0f, -60.0f / kKmh};
        pair[0]->body->SetLinearVelocity(v);
        pair[0]->previousVelocity = v;
        for (int32_t i = 0; i < 150; ++i) {
            game->world.Step(cartest::kStep);
            for (int k = 0; k < 2; ++k) result.impact[k] = std::max(result.impact[k], pair[k]->impact);
        }
        for (int k = 0; k < 2; ++k) {
            result.lost[k] = pair[k]->maxHealth - pair[k]->health;
            game->container->Delete(pair[k]);
            cars.erase(std::find(cars.begin(), cars.end(), pair[k]));
        }
        game->world.Step(cartest::kStep);
        return result;
    };
    const std::pair<const char16_t*, const char16_t*> meetings[] = {
        {u"Coupe", u"Truck"}, {u"Truck", u"Coupe"}, {u"Buggy", u"Truck"}, {u"Coupe", u"Buggy"}, {u"Truck", u"Buggy"}};
    for (const auto& [moving, standing] : meetings) {
        SCOPED_TRACE(NarrowFromWide(vzString(moving)) + " into the back of a " + NarrowFromWide(vzString(standing)));
        const Crash played = crash(moving, standing);
        Crash shown;
        {
            const ShownWeight a(*Def(moving)), b(*Def(standing));
            shown = crash(moving, standing);
        }
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k == 0 ? "the moving car" : "the standing car");
            // The case: the crash hurt both cars.
            EXPECT_GT(shown.lost[k], 10.0f);
            EXPECT_NEAR(played.lost[k], shown.lost[k], 0.05f * shown.lost[k]) << "health lost";
            EXPECT_NEAR(played.impact[k], shown.impact[k], 0.05f * shown.impact[k]) << "crash sound";
        }
    }
}

}  // namespace
