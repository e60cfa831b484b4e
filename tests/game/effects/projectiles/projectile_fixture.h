// What the projectile and explosion tests share: the demo city loaded through the game module's
// loading steps (its collision mesh with the ground, the nine buildings' boxes of 160 x 150 x 160
// on the block centres and the edge walls; and its space), the game's effects, the demo cars, and
// small entities that record what reaches them. A test may load a city of its own making from a
// folder in front of the demo data.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <string>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/physics/geom.h"
#include "game/effects/entity_messages.h"
#include "game/effects/explosion.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_names.h"
#include "game/world/visibility_grid.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/world_writer.h"

namespace projtest {

constexpr float kStep = 1.0f / 75.0f;

// An entity with a body-less sphere that records the damage it gets and answers the target and
// orientation queries with its sphere's place (and a velocity and weight the test sets).
class Dummy : public vzObject {
    VZ_CLASS(Dummy, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestProjectileDummy");
    Dummy(uint32_t category, float radius) : sphere(radius) {
        VZ_ON(msg::vzDamageMessage, OnDamage);
        VZ_ON(msg::vzExtDamageMessage, OnExtDamage);
        VZ_ON(msg::vzTargetMessage, OnTarget);
        VZ_ON(msg::vzOrientation, OnOrientation);
        sphere.SetOwner(this);
        sphere.SetCategoryBits(category);
        sphere.SetCollideBits(0);
    }
    void OnDamage(vzDamageMessage* d) { hits.push_back(*d); }
    void OnExtDamage(vzExtDamageMessage* d) {
        if (!takesExtended) return;
        extHits.push_back(*d);
    }
    void OnTarget(vzTargetMessage* t) {
        t->geometry = &sphere;
        t->position = sphere.GetPosition();
        t->velocity = velocity;
        t->health = health;
        t->maxHealth = 100.0f;
        t->weight = weight;
    }
    void OnOrientation(vzOrientation* o) { o->position = sphere.GetPosition(); }
    float Total() const {
        float sum = 0.0f;
        for (const vzDamageMessage& d : hits) sum += d.amount;
        return sum;
    }

    vzGeomSphere sphere;
    std::vector<vzDamageMessage> hits;
    std::vector<vzExtDamageMessage> extHits;
    bool takesExtended = true;
    vzVec3 velocity;
    float health = 100.0f;
    float weight = 1.0f;
};

class ProjectileTest : public gametest::GameTest {
protected:
    void SetUp() override {
        const std::vector<uint8_t> bytes = demodata::WorldFileBytes(World());
        folder.Put("Maps/ProjectileCity.VZW", std::string(bytes.begin(), bytes.end()));
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(QZ_DEMO_DATA));
        FileSources::Instance().Append(std::make_unique<vzArchiveSource>(u"Data.VZP", QZ_DEMO_DATA));
        VisibilityFileState() = -1;
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        InstallGameLinks(kEffectsLinks);
        gametest::GameTest::SetUp();
        CarHooks() = vzCarHooks{};
        vzSrand(1);
        game->world.name = u"Maps\\ProjectileCity.VZW";
        for (int32_t i = 0; i < 100000 && !game->IsLoadingDone(); ++i) game->RunLoadingStep();
        ASSERT_TRUE(game->IsLoadingDone());
        ASSERT_FALSE(game->world.loadFailed);
    }
    // The world the test plays in.
    virtual demodata::WorldSpec World() { return demodata::DemoCity(); }
    void TearDown() override {
        for (Dummy* d : dummies) {
            d->sphere.RemoveFromSpace();
            if (d->scene != nullptr) d->scene->Remove(d);
        }
        if (game && game->container)
            for (vzCar* car : cars) game->container->Delete(car);
        cars.clear();
        gametest::GameTest::TearDown();
        owned.clear();
        dummies.clear();
        EffectsService() = vzEffectsService{};
        VehicleDefs().clear();
        FileSources::Instance().Clear();
        VisibilityFileState() = -1;
    }

    vzCar* AddCar(const char16_t* name, const vzVec3& position, const vzQuat& rotation = {}) {
        const vzVehicleDef* def = VehicleDefAt(FindVehicleDef(name, false));
        vzCar* car = vzCar::Create(def, 0);
        if (car == nullptr) return nullptr;
        car->AddToGame(position, rotation, {}, 0);
        cars.push_back(car);
        return car;
    }

    // A recording entity in the game's container with its sphere in the physics space.
    Dummy* AddDummy(uint32_t category, const vzVec3& position, float radius = 5.0f) {
        owned.push_back(std::make_unique<Dummy>(category, radius));
        Dummy* d = owned.back().get();
        d->sphere.SetPosition(position);
        d->sphere.AddToSpace(&game->world.physics);
        game->container->Add(d);
        dummies.push_back(d);
        return d;
    }

    void Step() { game->world.Step(kStep); }
    void Run(float seconds) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) Step();
    }

    TempFolder folder;
    std::vector<vzCar*> cars;
    std::vector<std::unique_ptr<Dummy>> owned;
    std::vector<Dummy*> dummies;
};

}  // namespace projtest
