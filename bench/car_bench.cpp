// Twenty demo cars driving for 1000 fixed steps through the game's world step (collision pass,
// physics step, the cars' own update), against the same bodies, shapes and contact surfaces
// stepped in raw ODE without the car logic (each body pushed forward by a force instead). The
// difference is the car logic's share. Goal: the twenty cars' steps under 25% of a 40 ms frame
// (three 75 Hz steps a frame) in Release.
//
// The ground is a flat static plane: the demo city's collision mesh comes with the world's
// collision geometry.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_world.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_mlp.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

constexpr int32_t kCars = 20;
constexpr int32_t kSteps = 1000;
constexpr float kStep = 1.0f / 75.0f;

// The demo cars written into a folder of their own, loaded once.
struct Vehicles {
    Vehicles() {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        demodata::Output out;
        demodata::WriteVehicles(out);
        std::filesystem::current_path(previous);
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
        VehicleDefs().clear();
        LoadVehicleDefs(true);
    }
    TempFolder folder;
};

const vzVehicleDef* Def(int32_t i) {
    static Vehicles vehicles;
    return VehicleDefAt(i % static_cast<int32_t>(VehicleDefs().size()));
}

vzVec3 Start(int32_t i) { return {static_cast<float>(i % 5) * 150.0f, 0.0f, static_cast<float>(i / 5) * 300.0f}; }

void BM_CarsStep(benchmark::State& state) {
    Def(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<vzGameMLP>(false);
        game->world.physics.CreateSpace({0.0f, 0.0f, 0.0f}, {8192.0f, 2048.0f, 8192.0f}, 4);
        vzGeomPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
        ground.SetCategoryBits(1);
        ground.SetCollideBits(0);
        ground.AddToSpace(&game->world.physics);
        std::vector<vzCar*> cars;
        for (int32_t i = 0; i < kCars; ++i) {
            vzCar* car = vzCar::Create(Def(i), 0);
            car->AddToGame(Start(i), {}, {}, 0);
            car->gear = 1;
            cars.push_back(car);
        }
        state.ResumeTiming();
        for (int32_t step = 0; step < kSteps; ++step) {
            for (int32_t i = 0; i < kCars; ++i) {
                vzCar* car = cars[static_cast<size_t>(i)];
                car->throttle = 1.0f;
                car->steering = (step / 150 + i) % 3 == 0 ? 0.4f : 0.0f;
                car->gear = car->ChooseGear(0.1f);
            }
            game->world.Step(kStep);
        }
        state.PauseTiming();
        float sum = 0.0f;
        for (vzCar* car : cars) sum += car->GetPosition().z;
        benchmark::DoNotOptimize(sum);
        for (vzCar* car : cars) game->container->Delete(car);
        ground.RemoveFromSpace();
        game.reset();
        state.ResumeTiming();
    }
    state.counters["seconds_per_step"] = benchmark::Counter(
        static_cast<double>(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CarsStep)->Unit(benchmark::kMillisecond);

// Baseline: one ODE body per car with its chassis box and four wheel spheres, the same contact
// surfaces (wheels soft and frictionless, chassis stiff) and the same world settings.
struct RawWorld {
    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contacts = nullptr;
    std::vector<dBodyID> bodies;
    std::vector<dGeomID> geoms;
    std::vector<float> wheelErp, wheelCfm;
};

void RawNear(void* data, dGeomID a, dGeomID b) {
    RawWorld& w = *static_cast<RawWorld*>(data);
    dContact contact[8];
    const int n = dCollide(a, b, 8, &contact[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        dGeomID mine = dGeomGetBody(a) != nullptr ? a : b;
        const bool wheel = dGeomGetClass(mine) == dSphereClass;
        const size_t car = reinterpret_cast<size_t>(dGeomGetData(mine));
        contact[i].surface.mode = dContactSoftERP | dContactSoftCFM;
        contact[i].surface.mu = 0.0;
        contact[i].surface.soft_erp = wheel ? w.wheelErp[car] : 0.99;
        contact[i].surface.soft_cfm = wheel ? w.wheelCfm[car] : 1e-8;
        if (dGeomGetBody(a) != nullptr && dGeomGetBody(b) != nullptr) BoundCorrection(contact[i], kStep);
        dJointID joint = dJointCreateContact(w.world, w.contacts, &contact[i]);
        dJointAttach(joint, dGeomGetBody(a), dGeomGetBody(b));
    }
}

void BM_RawOdeStep(benchmark::State& state) {
    InitOdeLibrary();
    for (auto _ : state) {
        state.PauseTiming();
        RawWorld w;
        dRandSetSeed(1);
        w.world = dWorldCreate();
        dWorldSetGravity(w.world, 0.0, -147.15, 0.0);
        dWorldSetERP(w.world, 0.1);
        dWorldSetCFM(w.world, 1e-8);
        dWorldSetQuickStepNumIterations(w.world, 3);
        w.space = dHashSpaceCreate(nullptr);
        w.contacts = dJointGroupCreate(0);
        dGeomID plane = dCreatePlane(w.space, 0.0, 1.0, 0.0, 0.0);
        for (int32_t i = 0; i < kCars; ++i) {
            const vzVehicleDef* def = Def(i);
            dBodyID body = dBodyCreate(w.world);
            dMass mass;
            dMassSetBoxTotal(&mass, def->mass, 2.0 * def->boxHalfExtents.x, 2.0 * def->boxHalfExtents.y,
                             2.0 * def->boxHalfExtents.z);
            dBodySetMass(body, &mass);
            const vzVec3 p = Start(i);
            dBodySetPosition(body, p.x, p.y + def->groundOffset, p.z);
            dGeomID box = dCreateBox(w.space, 2.0 * def->boxHalfExtents.x, 2.0 * def->boxHalfExtents.y,
                                     2.0 * def->boxHalfExtents.z);
            dGeomSetBody(box, body);
            dGeomSetOffsetPosition(box, def->boxCentre.x, def->boxCentre.y, def->boxCentre.z);
            dGeomSetData(box, reinterpret_cast<void*>(static_cast<size_t>(i)));
            w.geoms.push_back(box);
            for (int32_t k = 0; k < 4; ++k) {
                dGeomID sphere = dCreateSphere(w.space, def->wheelRadii[k]);
                dGeomSetBody(sphere, body);
                dGeomSetOffsetPosition(sphere, def->wheelPositions[k].x, def->wheelPositions[k].y,
                                       def->wheelPositions[k].z);
                dGeomSetData(sphere, reinterpret_cast<void*>(static_cast<size_t>(i)));
                w.geoms.push_back(sphere);
            }
            w.bodies.push_back(body);
            w.wheelErp.push_back(def->suspensionErp);
            w.wheelCfm.push_back(def->suspensionCfm);
        }
        state.ResumeTiming();
        for (int32_t step = 0; step < kSteps; ++step) {
            for (dBodyID body : w.bodies) dBodyAddRelForce(body, 0.0, 0.0, -40000.0);
            dSpaceCollide(w.space, &w, &RawNear);
            dWorldQuickStep(w.world, kStep);
            dJointGroupEmpty(w.contacts);
        }
        state.PauseTiming();
        double sum = 0.0;
        for (dBodyID body : w.bodies) sum += dBodyGetPosition(body)[2];
        benchmark::DoNotOptimize(sum);
        for (dGeomID g : w.geoms) dGeomDestroy(g);
        dGeomDestroy(plane);
        dJointGroupDestroy(w.contacts);
        dSpaceDestroy(w.space);
        dWorldDestroy(w.world);
        state.ResumeTiming();
    }
    state.counters["seconds_per_step"] = benchmark::Counter(
        static_cast<double>(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RawOdeStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
