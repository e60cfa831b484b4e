// Twenty demo cars driving for 1000 fixed steps, measured three ways in thread CPU time (the best
// step of each, which a busy machine disturbs least):
// - BM_CarsStep: the game's world step (collision pass, physics step, the cars' own update).
// - BM_PhysicsEdgeStep: the same bodies and shapes through the physics wrappers, driven through
//   the wrapper calls a car's update makes but without its logic (see EdgeCar).
// - BM_RawOdeStep: the same bodies, shapes, space, collision bits, contact surfaces, contact
//   feedback and drive in plain ODE calls.
// The program ends with two ratios against the raw ODE step: the physics edge (what the wrappers
// and their checks add to ODE; goal at most 1.15) and the whole car step (the car logic on top).
// Each benchmark reports the contact joints it made per step: the edge and raw ODE make the same
// ones. The cars' steps: goal under 25% of a 40 ms frame (three 75 Hz steps a frame) in Release.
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
#include "engine/core/object.h"
#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "engine/physics/ode_convert.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/physics_world.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

// The baseline builds the chassis transform as the wrappers do.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

constexpr int32_t kCars = 20;
constexpr int32_t kSteps = 1000;
constexpr float kStep = 1.0f / 75.0f;
constexpr float kGravity = vzWorld::kGravity;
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
double g_edgeStep = 0.0;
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

// The physics edge: the cars' bodies and shapes through the physics wrappers, stepped the way the
// game steps them, with an owner answering the contacts as a car does (its body takes them, no
// friction, the wheels' suspension and the chassis' stiff surface) and listening to the contact
// forces. Each step every body is driven through the wrapper calls a car's update makes (read its
// pose and velocities and the speed of its wheel mounts, push it, write pose and velocities back,
// place the wheel spheres), without the car's own logic between them. BM_RawOdeStep makes the
// same ODE calls on the same bodies, shapes, space and contacts: the ratio of the two is what the
// wrappers and their checks add to ODE.

// The pushes of the drive, the same in both.
constexpr float kPush = -40000.0f;
constexpr float kWheelPush = -2500.0f;
constexpr float kDamping = 0.999f;
constexpr float kSpinDamping = 0.99f;

// The body's forward axis from its orientation (x, y, z, w).
vzVec3 Forward(const vzQuat& q) {
    return {2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)};
}

VZ_REGNAME(vzBenchCarOwner);

class EdgeCar : public vzObject {
    VZ_CLASS(EdgeCar, vzObject, vzBenchCarOwner)
public:
    EdgeCar(vzPhysicsWorld* world, const vzVehicleDef* def, const vzVec3& start) : def(def) {
        VZ_ON(msg::vzContact, OnContact);
        VZ_ON(msg::vzPhysicsForce, OnForce);
        // Made as the car makes its chassis, body and wheels.
        chassis = std::make_unique<vzGeomBox>(def->boxHalfExtents);
        chassis->SetOwner(this);
        chassis->SetCategoryBits(vzCar::kChassisCategory);
        chassis->SetCollideBits(vzCar::kChassisCollide);
        body = std::make_unique<vzBody>(world);
        vzCar::ShapeBody(*body, *chassis, *def);
        body->SetPosition({start.x, start.y + def->groundOffset, start.z});
        for (int32_t k = 0; k < 4; ++k) {
            wheels[k] = std::make_unique<vzGeomSphere>(def->wheelRadii[k]);
            wheels[k]->SetOwner(this);
            wheels[k]->flags |= vzGeom::Active;
            wheels[k]->SetCategoryBits(kWheelCategory);
            wheels[k]->SetCollideBits(kWheelCollide);
        }
        PlaceWheels();
        chassis->AddToSpace(world);
        for (auto& w : wheels) w->AddToSpace(world);
        body->Enable();
    }

    void PlaceWheels() {
        const vzMatrix m = body->GetTransform();
        for (int32_t k = 0; k < 4; ++k) wheels[k]->SetPosition(def->wheelPositions[k].Transform(m));
    }

    // What a car's update hands the body each step, its own logic left out.
    void Drive() {
        body->Enable();
        body->SetMass(def->mass);
        float turns = 0.0f;
        for (int32_t k = 0; k < 4; ++k) turns += body->GetPointVelocity(def->wheelPositions[k]).z;
        const vzVec3 position = body->GetPosition();
        const vzQuat orientation = body->GetOrientation();
        const vzVec3 velocity = body->GetLinearVelocity();
        const vzVec3 spin = body->GetAngularVelocity();
        body->AddRelForce({0.0f, 0.0f, kPush});
        const vzVec3 forward = Forward(orientation);
        for (int32_t k = 0; k < 4; ++k) body->AddForce(forward * kWheelPush);
        body->SetLinearVelocity(velocity * kDamping);
        body->SetAngularVelocity(spin * kSpinDamping);
        body->SetOrientation(orientation);
        body->SetPosition(position);
        PlaceWheels();
        benchmark::DoNotOptimize(turns);
    }

    void OnContact(vzContactData* contact, int32_t size, uint32_t) {
        if (contact == nullptr || size < static_cast<int32_t>(sizeof(vzContactData))) return;
        contact->body = body.get();
        contact->friction = contact->friction2 = 0.0f;
        const bool wheel = contact->geom != chassis.get();
        contact->softErp = wheel ? def->suspensionErp : 0.99f;
        contact->softCfm = wheel ? def->suspensionCfm : 0.00000001f;
    }
    void OnForce(vzPhysicsForceData* data, int32_t size, uint32_t) {
        if (data != nullptr && size >= static_cast<int32_t>(sizeof(vzPhysicsForceData))) force += data->force1.y;
    }

    const vzVehicleDef* def;
    std::unique_ptr<vzGeomBox> chassis;
    std::unique_ptr<vzBody> body;
    std::unique_ptr<vzGeomSphere> wheels[4];
    float force = 0.0f;
};

void BM_PhysicsEdgeStep(benchmark::State& state) {
    Def(0);
    int64_t contacts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<vzPhysicsWorld>();
        world->SetGravity({0.0f, kGravity, 0.0f});
        world->CreateSpace({0.0f, 0.0f, 0.0f}, {kSpaceExtents[0], kSpaceExtents[1], kSpaceExtents[2]}, kSpaceDepth);
        vzGeomPlane ground(0.0f, 1.0f, 0.0f, 0.0f);
        ground.SetCategoryBits(kGroundCategory);
        ground.SetCollideBits(kGroundCollide);
        ground.AddToSpace(world.get());
        std::vector<std::unique_ptr<EdgeCar>> cars;
        for (int32_t i = 0; i < kCars; ++i) cars.push_back(std::make_unique<EdgeCar>(world.get(), Def(i), Start(i)));
        state.ResumeTiming();
        const double start = ThreadSeconds();
        for (int32_t step = 0; step < kSteps; ++step) {
            for (auto& car : cars) car->Drive();
            world->Collide();
            contacts += world->GetStats().jointsRequested;
            world->Step(kStep);
        }
        KeepBest(g_edgeStep, (ThreadSeconds() - start) / kSteps);
        state.PauseTiming();
        double sum = 0.0;
        for (auto& car : cars) sum += car->body->GetPosition().z + car->force;
        benchmark::DoNotOptimize(sum);
        cars.clear();
        ground.RemoveFromSpace();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["seconds_per_step"] = benchmark::Counter(
        static_cast<double>(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    CountContacts(state, contacts);
}
BENCHMARK(BM_PhysicsEdgeStep)->Unit(benchmark::kMillisecond);

// Baseline: the same bodies (mass, inertia and centre of mass as the wrappers set them), chassis
// boxes in geometry transforms, free wheel spheres, space, collision bits, contact surfaces and
// contact feedback, and the same drive, in plain ODE calls.
constexpr size_t kGroundMark = ~size_t{0};

struct RawCar {
    dBodyID body = nullptr;
    dGeomID chassis = nullptr;
    dGeomID wheels[4] = {};
    const vzVehicleDef* def = nullptr;
};

struct RawWorld {
    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contacts = nullptr;
    std::vector<RawCar> cars;
    std::vector<dJointFeedback> feedback = std::vector<dJointFeedback>(vzPhysicsWorld::MaxContactJoints);
    std::vector<int32_t> listeners = std::vector<int32_t>(vzPhysicsWorld::MaxContactJoints);
    int32_t joints = 0;
    float force = 0.0f;
};

// The car's centre of mass in its frame: the ODE body sits there.
const vzVec3 kCom = vzCar::CentreOfMass();

vzVec3 RawFrameOrigin(dBodyID body) {
    const dReal* p = dBodyGetPosition(body);
    const vzVec3 s = RotateByOde(dBodyGetRotation(body), kCom);
    return {static_cast<float>(p[0] - s.x), static_cast<float>(p[1] - s.y), static_cast<float>(p[2] - s.z)};
}

void RawSetFrameOrigin(dBodyID body, const vzVec3& p) {
    const vzVec3 s = RotateByOde(dBodyGetRotation(body), kCom);
    dBodySetPosition(body, dReal(p.x) + s.x, dReal(p.y) + s.y, dReal(p.z) + s.z);
}

void RawPlaceWheels(const RawCar& car) {
    const vzVec3 origin = RawFrameOrigin(car.body);
    const dReal* r = dBodyGetRotation(car.body);
    for (int32_t k = 0; k < 4; ++k) {
        const vzVec3 p = origin + RotateByOde(r, car.def->wheelPositions[k]);
        dGeomSetPosition(car.wheels[k], p.x, p.y, p.z);
    }
}

void RawDrive(const RawCar& car) {
    dBodyEnable(car.body);
    float turns = 0.0f;
    for (int32_t k = 0; k < 4; ++k) {
        const vzVec3& m = car.def->wheelPositions[k];
        dVector3 out;
        dBodyGetRelPointVel(car.body, dReal(m.x) - kCom.x, dReal(m.y) - kCom.y, dReal(m.z) - kCom.z, out);
        turns += static_cast<float>(out[2]);
    }
    const vzVec3 position = RawFrameOrigin(car.body);
    const vzQuat orientation = ToQuat(dBodyGetQuaternion(car.body));
    const vzVec3 velocity = ToVec3(dBodyGetLinearVel(car.body));
    const vzVec3 spin = ToVec3(dBodyGetAngularVel(car.body));
    dBodyAddRelForce(car.body, 0.0, 0.0, kPush);
    const vzVec3 push = Forward(orientation) * kWheelPush;
    for (int32_t k = 0; k < 4; ++k) dBodyAddForce(car.body, push.x, push.y, push.z);
    const vzVec3 v = velocity * kDamping;
    const vzVec3 w = spin * kSpinDamping;
    dBodySetLinearVel(car.body, v.x, v.y, v.z);
    dBodySetAngularVel(car.body, w.x, w.y, w.z);
    dQuaternion q;
    ToOdeQuat(orientation, q);
    dBodySetQuaternion(car.body, q);
    RawSetFrameOrigin(car.body, position);
    RawPlaceWheels(car);
    benchmark::DoNotOptimize(turns);
}

void RawNear(void* data, dGeomID a, dGeomID b) {
    RawWorld& w = *static_cast<RawWorld*>(data);
    const size_t carA = reinterpret_cast<size_t>(dGeomGetData(a));
    const size_t carB = reinterpret_cast<size_t>(dGeomGetData(b));
    dContact contact[vzPhysicsWorld::MaxPairContacts];
    const int n = dCollide(a, b, vzPhysicsWorld::MaxPairContacts, &contact[0].geom, sizeof(dContact));
    const RawCar* ca = carA != kGroundMark ? &w.cars[carA] : nullptr;
    const RawCar* cb = carB != kGroundMark ? &w.cars[carB] : nullptr;
    // A side's soft error reduction and mixing as the car answers its contacts.
    auto erp = [](const RawCar* car, dGeomID g) {
        return car == nullptr ? 0.0f : g == car->chassis ? 0.99f : car->def->suspensionErp;
    };
    auto cfm = [](const RawCar* car, dGeomID g) {
        return car == nullptr ? 0.0f : g == car->chassis ? 0.00000001f : car->def->suspensionCfm;
    };
    for (int i = 0; i < n; ++i) {
        dContact& c = contact[i];
        c.surface = dSurfaceParameters{};
        c.surface.mode = dContactSoftERP | dContactSoftCFM;
        c.surface.mu = 0.0;
        c.surface.soft_erp = std::min(erp(ca, a) + erp(cb, b), MaxContactErp);
        c.surface.soft_cfm = cfm(ca, a) + cfm(cb, b);
        if (ca != nullptr && cb != nullptr) BoundCorrection(c, kStep);
        if (w.joints >= vzPhysicsWorld::MaxContactJoints) continue;
        dJointID joint = dJointCreateContact(w.world, w.contacts, &c);
        dJointAttach(joint, ca != nullptr ? ca->body : nullptr, cb != nullptr ? cb->body : nullptr);
        dJointSetFeedback(joint, &w.feedback[static_cast<size_t>(w.joints)]);
        w.listeners[static_cast<size_t>(w.joints)] = (ca != nullptr ? 1 : 0) + (cb != nullptr ? 1 : 0);
        ++w.joints;
    }
}

void BM_RawOdeStep(benchmark::State& state) {
    InitOdeLibrary();
    int64_t contacts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RawWorld w;
        dRandSetSeed(0);
        w.world = dWorldCreate();
        dWorldSetGravity(w.world, 0.0, kGravity, 0.0);
        dWorldSetERP(w.world, WorldErp);
        dWorldSetCFM(w.world, 1e-8);
        const dVector3 centre = {0.0, 0.0, 0.0, 0.0};
        const dVector3 extents = {kSpaceExtents[0], kSpaceExtents[1], kSpaceExtents[2], 0.0};
        w.space = dQuadTreeSpaceCreate(nullptr, centre, extents, kSpaceDepth);
        w.contacts = dJointGroupCreate(0);
        dGeomID plane = dCreatePlane(nullptr, 0.0, 1.0, 0.0, 0.0);
        dGeomSetCategoryBits(plane, kGroundCategory);
        dGeomSetCollideBits(plane, kGroundCollide);
        dGeomSetData(plane, reinterpret_cast<void*>(kGroundMark));
        dSpaceAdd(w.space, plane);
        w.cars.resize(kCars);
        for (int32_t i = 0; i < kCars; ++i) {
            RawCar& car = w.cars[static_cast<size_t>(i)];
            car.def = Def(i);
            const vzVehicleDef* def = car.def;
            void* mark = reinterpret_cast<void*>(static_cast<size_t>(i));
            car.body = dBodyCreate(w.world);
            dMass mass;
            dBodyGetMass(car.body, &mass);
            mass.mass = def->mass;
            dBodySetMass(car.body, &mass);
            const vzVec3& h = def->boxHalfExtents;
            const float m = def->mass;
            const vzVec3 inertia = vzCar::ScaledInertia(*def);
            mass.I[0] = m * inertia.x / 12.0f;
            mass.I[5] = m * inertia.y / 12.0f;
            mass.I[10] = m * inertia.z / 12.0f;
            dBodySetMass(car.body, &mass);
            const vzVec3 p = Start(i);
            RawSetFrameOrigin(car.body, {p.x, p.y + def->groundOffset, p.z});
            dGeomID box = dCreateBox(nullptr, 2.0 * h.x, 2.0 * h.y, 2.0 * h.z);
            dGeomSetPosition(box, def->boxCentre.x, def->boxCentre.y, def->boxCentre.z);
            car.chassis = dCreateGeomTransform(nullptr);
            dGeomTransformSetInfo(car.chassis, 1);
            dGeomTransformSetCleanup(car.chassis, 1);
            dGeomTransformSetGeom(car.chassis, box);
            dGeomSetBody(car.chassis, car.body);
            dGeomSetOffsetPosition(car.chassis, -kCom.x, -kCom.y, -kCom.z);
            dGeomSetCategoryBits(car.chassis, vzCar::kChassisCategory);
            dGeomSetCollideBits(car.chassis, vzCar::kChassisCollide);
            dGeomSetData(car.chassis, mark);
            dGeomSetData(box, mark);
            for (int32_t k = 0; k < 4; ++k) {
                car.wheels[k] = dCreateSphere(nullptr, def->wheelRadii[k]);
                dGeomSetCategoryBits(car.wheels[k], kWheelCategory);
                dGeomSetCollideBits(car.wheels[k], kWheelCollide);
                dGeomSetData(car.wheels[k], mark);
            }
            RawPlaceWheels(car);
            dSpaceAdd(w.space, car.chassis);
            for (dGeomID g : car.wheels) dSpaceAdd(w.space, g);
            dBodyEnable(car.body);
        }
        state.ResumeTiming();
        const double start = ThreadSeconds();
        for (int32_t step = 0; step < kSteps; ++step) {
            for (const RawCar& car : w.cars) RawDrive(car);
            dSpaceCollide(w.space, &w, &RawNear);
            contacts += w.joints;
            dWorldSetQuickStepNumIterations(w.world, 3);
            dWorldQuickStep(w.world, kStep);
            for (int32_t j = 0; j < w.joints; ++j)
                for (int32_t k = 0; k < w.listeners[static_cast<size_t>(j)]; ++k)
                    w.force += static_cast<float>(w.feedback[static_cast<size_t>(j)].f1[1]);
            w.joints = 0;
            dJointGroupEmpty(w.contacts);
        }
        KeepBest(g_rawStep, (ThreadSeconds() - start) / kSteps);
        state.PauseTiming();
        double sum = 0.0;
        for (const RawCar& car : w.cars) sum += RawFrameOrigin(car.body).z;
        sum += w.force;
        benchmark::DoNotOptimize(sum);
        for (const RawCar& car : w.cars) {
            dGeomDestroy(car.chassis);
            for (dGeomID g : car.wheels) dGeomDestroy(g);
        }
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
    if (g_rawStep > 0.0) {
        std::printf("best step, thread CPU time: raw ODE %.1f us", 1e6 * g_rawStep);
        if (g_edgeStep > 0.0) std::printf(", physics edge %.1f us", 1e6 * g_edgeStep);
        if (g_carsStep > 0.0) std::printf(", whole car step %.1f us", 1e6 * g_carsStep);
        std::printf("\n");
        if (g_edgeStep > 0.0) {
            std::printf("physics edge (wrappers and checks) / raw ODE, same steps: %.3f (goal <= 1.15)\n",
                        g_edgeStep / g_rawStep);
        }
        if (g_carsStep > 0.0)
            std::printf("whole car step (game world step with the car logic) / raw ODE: %.3f\n",
                        g_carsStep / g_rawStep);
    }
    return 0;
}
