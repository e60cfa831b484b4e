// The physics wrappers against the same scene in plain ODE calls: 200 boxes and 20 compound bodies
// (a box with a sphere placed off its body through a geometry transform) falling onto a triangle
// mesh ground, 1,000 steps of collision and quick step. Prints the time ratio (goal <= 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_world.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

constexpr int kBoxes = 200;
constexpr int kCompounds = 20;
constexpr int kSteps = 1000;
constexpr float kStep = 1.0f / 60.0f;
// With 16 cells of 10 units the ground is 160 units on a side, and its rows hold 17 vertices, one
// more than the cells.
constexpr int kGrid = 16;  // ground cells per side
constexpr float kCell = 10.0f;  // cell size

struct GroundData {
    std::vector<vzVec3> vertices;
    std::vector<vzTriMeshTriangle> triangles;
};

// Both runs call this, so they collide with the same mesh: 17 * 17 = 289 vertices stored row by
// row along x, and two triangles per cell, 512 in all. The remainder of 5 gives heights from 0 to
// 1.2, so the ground is uneven but identical in each run.
GroundData MakeGround() {
    GroundData g;
    const float half = kGrid * kCell * 0.5f;
    for (int z = 0; z <= kGrid; ++z)
        for (int x = 0; x <= kGrid; ++x)
            g.vertices.push_back({x * kCell - half, 0.3f * static_cast<float>((x * 7 + z * 3) % 5), z * kCell - half});
    for (int z = 0; z < kGrid; ++z) {
        for (int x = 0; x < kGrid; ++x) {
            // The index of the cell's corner at low x and low z. For x = 2, z = 1 it is 19 and the
            // corner one row on is 36, which gives the triangles 19, 36, 20 and 20, 36, 37. Both
            // wind so that their normals point up; swapping two indices would turn a face
            // downwards.
            const uint32_t i = static_cast<uint32_t>(z * (kGrid + 1) + x);
            vzTriMeshTriangle a, b;
            a.index[0] = i, a.index[1] = i + kGrid + 1, a.index[2] = i + 1;
            b.index[0] = i + 1, b.index[1] = i + kGrid + 1, b.index[2] = i + kGrid + 2;
            g.triangles.push_back(a);
            g.triangles.push_back(b);
        }
    }
    return g;
}

// Places 15 bodies per layer, layers 2.5 apart. Body 17 starts at x = 2 * 4 - 30 = -22, y = 3 +
// 2.5 = 5.5 and z = 14 * 4 - 30 = 26. As 7 and 15 share no factor, the bodies of one layer all get
// different z values. Body i + 15 starts straight above body i, so the bodies fall onto each other
// as well as onto the ground.
vzVec3 StartPosition(int i) {
    return {static_cast<float>((i % 15) * 4 - 30), 3.0f + static_cast<float>(i / 15) * 2.5f,
            static_cast<float>((i * 7) % 15) * 4.0f - 30.0f};
}

// Returns the seconds of the step loop alone; building and tearing down the scene are left out, as
// in RunRawOde. A change to the scene here has to be made there too, or the ratio compares
// different work.
double RunWrappers() {
    const GroundData data = MakeGround();
    vzPhysicsWorld world;
    world.CreateSpace({0, 0, 0}, {kGrid * kCell, 200, kGrid * kCell}, 5);
    world.SetGravity({0, -10, 0});
    vzGeomTriMesh ground;
    for (const vzVec3& v : data.vertices) ground.Vertices().Append(v);
    for (const vzTriMeshTriangle& t : data.triangles) ground.Indices().Append(t);
    ground.Build();
    ground.AddToSpace(&world);

    std::vector<std::unique_ptr<vzBody>> bodies;
    std::vector<std::unique_ptr<vzGeom>> geoms;
    for (int i = 0; i < kBoxes + kCompounds; ++i) {
        auto body = std::make_unique<vzBody>(&world);
        body->Enable();
        body->SetMass(10);
        body->SetBoxInertia({0.5f, 0.5f, 0.5f});
        // Sizes are given as halves here: 0.5 describes the same box as the full side lengths of 1
        // in RunRawOde.
        auto box = std::make_unique<vzGeomBox>(vzVec3{0.5f, 0.5f, 0.5f});
        body->SetGeom(box.get());
        // The last 20 bodies also carry a sphere. Its centre is 1 above the body's and its radius
        // is 0.5, so it just touches the top of the box.
        if (i >= kBoxes) {
            auto sphere = std::make_unique<vzGeomSphere>(0.5f);
            sphere->SetBody(body.get());
            sphere->SetOffset({0, 1.0f, 0});
            sphere->AddToSpace(&world);
            geoms.push_back(std::move(sphere));
        }
        body->SetPosition(StartPosition(i));
        box->AddToSpace(&world);
        geoms.push_back(std::move(box));
        bodies.push_back(std::move(body));
    }

    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < kSteps; ++s) {
        world.Collide();
        world.Step(kStep);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The geoms go before the bodies they are attached to, and both go before the ground and the
    // world, which are destroyed on return.
    geoms.clear();
    bodies.clear();
    return seconds;
}

struct RawScene {
    dWorldID world;
    dJointGroupID contacts;
    // RawNear asks for at most 50 contacts per pair, so they fit; raising that limit above 64
    // needs a larger buffer.
    std::vector<dContact> buffer = std::vector<dContact>(64);
};

void RawNear(void* data, dGeomID a, dGeomID b) {
    RawScene& scene = *static_cast<RawScene*>(data);
    const dBodyID ba = dGeomGetBody(a);
    const dBodyID bb = dGeomGetBody(b);
    // Goes on only if at least one side has an enabled body. The ground has no body, so a sleeping
    // box resting on it makes no contacts, while an awake box touching a sleeping one does.
    if (!(ba && dBodyIsEnabled(ba)) && !(bb && dBodyIsEnabled(bb))) return;
    // The stride of a whole dContact makes ODE write each result into the geom member of the next
    // buffer entry.
    const int n = dCollide(a, b, 50, &scene.buffer[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        dContact& c = scene.buffer[i];
        // dCollide fills in only geom, and the buffer is reused for each pair, so old surface
        // settings have to be cleared first.
        c.surface = dSurfaceParameters{};
        c.surface.mu = 10000.0;
        if (ba != nullptr && bb != nullptr) BoundCorrection(c, kStep);
        // The joint takes a copy of the contact, so the next pair may overwrite the buffer.
        const dJointID j = dJointCreateContact(scene.world, scene.contacts, &c);
        dJointAttach(j, ba, bb);
    }
}

double RunRawOde() {
    const GroundData data = MakeGround();
    InitOdeLibrary();
    // Quick step shuffles its constraints with ODE's random generator; a fixed seed makes the runs
    // repeatable.
    dRandSetSeed(0);
    RawScene scene;
    scene.world = dWorldCreate();
    scene.contacts = dJointGroupCreate(0);
    dWorldSetCFM(scene.world, 1e-8);
    dWorldSetERP(scene.world, 0.1);
    dWorldSetGravity(scene.world, 0, -10, 0);
    dWorldSetQuickStepNumIterations(scene.world, 3);
    dVector3 centre = {0, 0, 0, 0};
    dVector3 extents = {kGrid * kCell, 200, kGrid * kCell, 0};
    const dSpaceID space = dQuadTreeSpaceCreate(nullptr, centre, extents, 5);

    // The mesh data keeps pointers to the vertex and index arrays instead of copying them, so data
    // has to outlive the mesh.
    const dTriMeshDataID meshData = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(meshData, data.vertices.data(), sizeof(vzVec3), static_cast<int>(data.vertices.size()),
                                data.triangles.data(), static_cast<int>(3 * data.triangles.size()),
                                sizeof(vzTriMeshTriangle));
    dCreateTriMesh(space, meshData, nullptr, nullptr, nullptr);

    std::vector<dBodyID> bodies;
    for (int i = 0; i < kBoxes + kCompounds; ++i) {
        const dBodyID body = dBodyCreate(scene.world);
        dMass mass;
        dMassSetBoxTotal(&mass, 10, 1, 1, 1);
        dBodySetMass(body, &mass);
        const dGeomID box = dCreateBox(space, 1, 1, 1);
        dGeomSetBody(box, body);
        if (i >= kBoxes) {
            // The transform is what joins the space and the body. The sphere inside belongs to
            // neither, and its position counts relative to the body. With cleanup on, destroying
            // the transform destroys the sphere too.
            const dGeomID transform = dCreateGeomTransform(space);
            dGeomTransformSetCleanup(transform, 1);
            dGeomTransformSetInfo(transform, 1);
            const dGeomID sphere = dCreateSphere(nullptr, 0.5);
            dGeomTransformSetGeom(transform, sphere);
            dGeomSetPosition(sphere, 0, 1, 0);
            dGeomSetBody(transform, body);
        }
        const vzVec3 p = StartPosition(i);
        dBodySetPosition(body, p.x, p.y, p.z);
        bodies.push_back(body);
    }

    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < kSteps; ++s) {
        dSpaceCollide(space, &scene, &RawNear);
        dWorldQuickStep(scene.world, kStep);
        // Contacts hold for one step only; left in place, they would pile up and keep acting on
        // bodies that have moved apart.
        dJointGroupEmpty(scene.contacts);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    dSpaceDestroy(space);  // cleanup on: its geometries go with it
    dGeomTriMeshDataDestroy(meshData);
    dJointGroupDestroy(scene.contacts);
    dWorldDestroy(scene.world);
    return seconds;
}

// Best time of each side in seconds, where 0 means that it has not run.
double g_wrappers = 0;
double g_raw = 0;

void BM_Wrappers(benchmark::State& state) {
    for (auto _ : state) {
        const double s = RunWrappers();
        state.SetIterationTime(s);
        g_wrappers = g_wrappers == 0 ? s : std::min(g_wrappers, s);
    }
}

void BM_RawOde(benchmark::State& state) {
    for (auto _ : state) {
        const double s = RunRawOde();
        state.SetIterationTime(s);
        g_raw = g_raw == 0 ? s : std::min(g_raw, s);
    }
}

// Manual time reports only the seconds passed to SetIterationTime, without the scene setup. The
// fixed count keeps the library from choosing its own number of these long runs.
BENCHMARK(BM_RawOde)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Wrappers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A command-line filter can leave one side out; its time is then still 0 and no ratio is
    // printed.
    if (g_wrappers > 0 && g_raw > 0)
        std::printf("physics wrappers / raw ODE time ratio: %.3f (goal <= 1.2)\n", g_wrappers / g_raw);
    return 0;
}
