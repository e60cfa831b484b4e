// What the car tests share: the demo data's vehicle definitions, a game module with the game's
// effects (sparks, shadows, smoke, skid marks and trails from their pools), a physics space and a
// flat static ground (category 1), and helpers that make, drive and step cars.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/physics/geom.h"
#include "game/effects/explosion.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "tests/support/car_game.h"

namespace cartest {

constexpr float kStep = 1.0f / 75.0f;

class CarTest : public testsupport::DemoCarsGameTest {
protected:
    void SetUp() override {
        testsupport::DemoCarsGameTest::SetUp();
        vzSrand(1);
        ground = testsupport::AddFlatGround(game->world.physics);
    }
    void TearDown() override {
        if (game && game->container) {
            for (vzCar* car : cars) game->container->Delete(car);
        }
        cars.clear();
        extra.clear();
        ground.reset();
        testsupport::DemoCarsGameTest::TearDown();
    }

    // A car of the definition added to the game at the position, at rest.
    vzCar* AddCar(const char16_t* name, const vzVec3& position = {}, const vzQuat& rotation = {}) {
        vzCar* car = vzCar::Create(Def(name), 0);
        if (car == nullptr) return nullptr;
        car->AddToGame(position, rotation, {}, 0);
        cars.push_back(car);
        return car;
    }

    void Run(float seconds) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) game->world.Step(kStep);
    }

    // Drives with the controls for the time, choosing gears as a driver does.
    void Drive(vzCar* car, float seconds, float throttle, float brake, float steering, bool autoGear = true) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) {
            car->throttle = throttle;
            car->brake = brake;
            car->steering = steering;
            if (autoGear && car->gear > 0) car->gear = car->ChooseGear(0.1f);
            game->world.Step(kStep);
        }
    }

    // The car's forward speed (positive forward, along its -z).
    static float ForwardSpeed(vzCar* car) {
        return -carmath::RotateInverse(car->GetVelocity(), car->GetOrientation()).z;
    }
    // The heading: the angle of the car's forward axis about y.
    static float Heading(vzCar* car) {
        const vzVec3 f = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
        return std::atan2(f.x, -f.z);
    }

    std::unique_ptr<vzGeomPlane> ground;
    std::vector<vzCar*> cars;
    std::vector<std::unique_ptr<vzGeom>> extra;
};

}  // namespace cartest
