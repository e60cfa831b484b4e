// What the tests that drive cars in a game share: a game module over the demo data with its
// vehicle definitions loaded, the game's effects installed and the car hooks empty, and a flat
// static ground. Header only: for suites that link the vehicle and effects libraries.
#pragma once

#include <memory>

#include "engine/core/file_sources.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_world.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_mlp.h"
#include "tests/game/world/game_fixture.h"

namespace testsupport {

// The plane y = 0 in the physics world (category 1, colliding with nothing itself), in a space
// that covers the demo city.
inline std::unique_ptr<vzGeomPlane> AddFlatGround(vzPhysicsWorld& physics) {
    physics.CreateSpace({0.0f, 0.0f, 0.0f}, {8192.0f, 2048.0f, 8192.0f}, 4);
    auto ground = std::make_unique<vzGeomPlane>(0.0f, 1.0f, 0.0f, 0.0f);
    ground->SetCategoryBits(1);
    ground->SetCollideBits(0);
    ground->AddToSpace(&physics);
    return ground;
}

// The demo data's files and vehicle definitions, the game's effects and a game module with empty
// car hooks; all taken back at the end.
class DemoCarsGameTest : public gametest::GameTest {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        InstallGameLinks(kEffectsLinks);
        gametest::GameTest::SetUp();
        CarHooks() = vzCarHooks{};
    }
    void TearDown() override {
        CarHooks() = vzCarHooks{};
        gametest::GameTest::TearDown();
        EffectsService() = vzEffectsService{};
        VehicleDefs().clear();
        FileSources::Instance().Clear();
    }

    const vzVehicleDef* Def(const char16_t* name) { return VehicleDefAt(FindVehicleDef(name, false)); }
};

}  // namespace testsupport
