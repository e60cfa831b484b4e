// Twenty demo cars driving for 1000 fixed steps through the game's world step (collision pass,
// physics step, the cars' own update), against the same bodies, shapes, space, collision bits and
// contact surfaces stepped in raw ODE without the car logic (each body pushed forward by a force
// instead). The difference is the car logic's share. Goal: the twenty cars' steps under 25% of a
// 40 ms frame (three 75 Hz steps a frame) in Release. Both report the contact joints they made per
// step (the two should be close: the same cars on the same ground), and the program ends with the
// ratio of their best step times in thread CPU time, which a busy machine disturbs least.
//
// The ground is a flat static plane: the demo city's collision mesh comes with the world's
// collision geometry.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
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
// The space of both worlds: a quad tree over the game's root block.
constexpr float kSpaceExtents[3] = {8192.0f, 2048.0f, 8192.0f};
constexpr int32_t kSpaceDepth = 4;
// The collision bits the car gives its wheel spheres and the ground plane here.
constexpr uint32_t kWheelCategory = 0;
constexpr uint32_t kWheelCollide = 1;
constexpr uint32_t kGroundCategory = 1;
constexpr uint32_t kGroundCollide = 0;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The best thread CPU time of one step of each benchmark, for the closing ratio.
double g_carsStep = 0.0;
double g_rawStep = 0.0;

void KeepBest(double& best, double seconds) { best = best == 0.0 ? seconds : std::min(best, seconds); }

// Contact joints per step, for the counters.
void CountContacts(benchmark::State& state, int64_t contacts) {
    state.counters["contacts_per_step"] =
        static_cast<double>(contacts) / (static_cast<double>(state.iterations()) * static_cast<double>(kSteps));
}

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
    int64_t contacts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<vzGameMLP>(false);
        game->world.physics.CreateSpace({0.0f, 0.0f, 0.0f}, {kSpaceExtents[0], kSpaceExtents[1], kSpaceExtents[2]},
                                        kSpaceDepth);
        vzGeomPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
        ground.SetCategoryBits(kGroundCategory);
        ground.SetCollideBits(kGroundCollide);
        ground.AddToSpace(&game->world.physics);
        std::vector<vzCar*> cars;
        for (int32_t i = 0; i < kCars; ++i) {
            vzCar* car = vzCar::Create(Def(i), 0);
            car->AddToGame(Start(i), {}, {}, 0);
            car->gear = 1;
            cars.push_back(car);
        }
        state.ResumeTiming();
        const double start = ThreadSeconds();
        for (int32_t step = 0; step < kSteps; ++step) {
            for (int32_t i = 0; i < kCars; ++i) {
                vzCar* car = cars[static_cast<size_t>(i)];
                car->throttle = 1.0f;
                car->steering = (step / 150 + i) % 3 == 0 ? 0.4f : 0.0f;
                car->gear = car->ChooseGear(0.1f);
            }
            game->world.Step(kStep);
            contacts += game->world.physics.GetStats().jointsRequested;
        }
        KeepBest(g_carsStep, (ThreadSeconds() - start) / kSteps);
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
    CountContacts(state, contacts);
}
BENCHMARK(BM_CarsStep)->Unit(benchmark::kMillisecond);

// Baseline: one ODE body per car with its chassis box and four wheel spheres, the same space and
// collision bits, the same contact surfaces (wheels soft and frictionless, chassis stiff) and the
// same world settings.
struct RawWorld {
    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contacts = nullptr;
    std::vector<dBodyID> bodies;
    std::vector<dGeomID> geoms;
    std::vector<float> wheelErp, wheelCfm;
    int64_t contactCount = 0;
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
        ++w.contactCount;
    }
}

void BM_RawOdeStep(benchmark::State& state) {
    InitOdeLibrary();
    int64_t contacts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RawWorld w;
        dRandSetSeed(1);
        w.world = dWorldCreate();
        dWorldSetGravity(w.world, 0.0, -147.15, 0.0);
        dWorldSetERP(w.world, 0.1);
        dWorldSetCFM(w.world, 1e-8);
        dWorldSetQuickStepNumIterations(w.world, 3);
        const dVector3 centre = {0.0, 0.0, 0.0, 0.0};
        const dVector3 extents = {kSpaceExtents[0], kSpaceExtents[1], kSpaceExtents[2], 0.0};
        w.space = dQuadTreeSpaceCreate(nullptr, centre, extents, kSpaceDepth);
        w.contacts = dJointGroupCreate(0);
        dGeomID plane = dCreatePlane(w.space, 0.0, 1.0, 0.0, 0.0);
        dGeomSetCategoryBits(plane, kGroundCategory);
        dGeomSetCollideBits(plane, kGroundCollide);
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
            dGeomSetCategoryBits(box, vzCar::kChassisCategory);
            dGeomSetCollideBits(box, vzCar::kChassisCollide);
            dGeomSetData(box, reinterpret_cast<void*>(static_cast<size_t>(i)));
            w.geoms.push_back(box);
            for (int32_t k = 0; k < 4; ++k) {
                dGeomID sphere = dCreateSphere(w.space, def->wheelRadii[k]);
                dGeomSetBody(sphere, body);
                dGeomSetOffsetPosition(sphere, def->wheelPositions[k].x, def->wheelPositions[k].y,
                                       def->wheelPositions[k].z);
                dGeomSetCategoryBits(sphere, kWheelCategory);
                dGeomSetCollideBits(sphere, kWheelCollide);
                dGeomSetData(sphere, reinterpret_cast<void*>(static_cast<size_t>(i)));
                w.geoms.push_back(sphere);
            }
            w.bodies.push_back(body);
            w.wheelErp.push_back(def->suspensionErp);
            w.wheelCfm.push_back(def->suspensionCfm);
        }
        state.ResumeTiming();
        const double start = ThreadSeconds();
        for (int32_t step = 0; step < kSteps; ++step) {
            for (dBodyID body : w.bodies) dBodyAddRelForce(body, 0.0, 0.0, -40000.0);
            dSpaceCollide(w.space, &w, &RawNear);
            dWorldQuickStep(w.world, kStep);
            dJointGroupEmpty(w.contacts);
        }
        KeepBest(g_rawStep, (ThreadSeconds() - start) / kSteps);
        contacts += w.contactCount;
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
    CountContacts(state, contacts);
}
BENCHMARK(BM_RawOdeStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_carsStep > 0.0 && g_rawStep > 0.0)
        std::printf("cars step / raw ODE step, best thread CPU times: %.3f\n", g_carsStep / g_rawStep);
    return 0;
}
