// The world file's nine loading steps through vzWorld: the demo city end to end, the slicing,
// damaged files of every kind and the placed objects' name rules.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ode/ode.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "engine/core/file_sources.h"
#include "game/world/path_graph.h"
#include "game/world/world.h"
#include "game/world/world_geometry.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/world_writer.h"

namespace {

using demodata::WorldSpec;

// Lays out world files as bytes, loads them through the nine steps of vzWorld and checks the
// loaded data, the progress values and the log lines. Put writes the file into the temporary
// folder and names it on the world, so it comes before LoadAll, which drives the steps in order. A
// LogCapture made before LoadAll lets WorldLines count the lines that name the file, and
// ExpectEmpty describes the state a rejected file must leave. The file sources are shared by the
// whole process and so are set up and cleared around each test. Several tests load repeatedly into
// the same world, so each load must replace the one before.
class WorldFileTest : public ::testing::Test {
protected:
    // The world's files are found in the test's folder, as the game finds them in its data.
    void SetUp() override {
        // The source list is a singleton, so a source left there by another test could answer for
        // this test's file; clearing it first leaves the temporary folder as the only one.
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
    }
    // Runs before the fixture's members are destroyed, so no source is left pointing at the folder
    // once it is gone.
    void TearDown() override { FileSources::Instance().Clear(); }

    // Every call overwrites the same file, which is why a test can put one damaged layout after
    // another. The file is stored with a forward slash and opened under a backslash name, so each
    // load also relies on the directory source translating the game's paths.
    void Put(const std::vector<uint8_t>& bytes) {
        folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
        world.name = u"Maps\\World.VZW";
    }
    void Put(const WorldSpec& layout) { Put(demodata::WorldFileBytes(layout)); }

    // The game module's driver: each step is called until it reports 1.0; its counter starts
    // at 0. Returns every progress value in order.
    std::vector<float> LoadAll() {
        using Step = float (vzWorld::*)(int32_t&);
        std::vector<float> progress;
        for (Step step : {&vzWorld::LoadHeader, &vzWorld::LoadCollision, &vzWorld::LoadPaths,
                          &vzWorld::LoadRenderGeometry, &vzWorld::LoadMaterials, &vzWorld::LoadWorldMeshes,
                          &vzWorld::LoadStaticObjects, &vzWorld::LoadDynamicObjects, &vzWorld::LoadHelpers}) {
            // The step keeps its place between calls in this counter, so it must live across the
            // calls of one step and start afresh for the next.
            int32_t counter = 0;
            // The limit stops a step that does not reach 1.0 from hanging the test run; the checks
            // on the result then fail instead.
            for (int32_t call = 0; call < 100000; ++call) {
                const float p = (world.*step)(counter);
                progress.push_back(p);
                // The exact comparison works because a finished step returns 1.0 itself, while
                // unfinished ones return other values such as 0.9.
                if (p == 1.0f) break;
            }
        }
        return progress;
    }

    // The world's own lines (other suites' late lines are not this test's).
    static size_t WorldLines(const testsupport::LineRecorder& log) {
        size_t n = 0;
        // Matching on the file name means a load under another name, such as "None.VZW", is not
        // counted here.
        for (const vzString& line : log.lines) n += line.find(u"World.VZW") != vzString::npos ? 1 : 0;
        return n;
    }

    // A rejected file must leave no partial data behind: lists filled before the damage was found
    // have to be emptied again. The first graph is the exception, as it keeps one node without
    // links and with value 1, so code that reads node 0 still finds one.
    void ExpectEmpty() {
        EXPECT_TRUE(world.file.staticObjects.empty());
        EXPECT_TRUE(world.Renderer().chunks.empty());
        EXPECT_TRUE(world.Renderer().staticObjects.empty());
        EXPECT_EQ(world.missionHelpers.Count(), 0);
        // Stops this helper before the lines below index node 0 of an empty graph; being an ASSERT
        // in a helper, it does not stop the calling test.
        ASSERT_EQ(FirstPathGraph().size(), 1u);  // the default node
        EXPECT_TRUE(FirstPathGraph()[0].links.empty());
        EXPECT_FLOAT_EQ(FirstPathGraph()[0].Value(), 1.0f);
        EXPECT_TRUE(PedestrianPathGraph().empty());
    }

    TempFolder folder;
    // Declared after the folder, so it is destroyed first, while the folder object still exists.
    vzWorld world{nullptr};
};

// Pins the demo city's counts. Changing the layout in the demo data means changing the numbers
// here with it.
TEST_F(WorldFileTest, DemoCityLoadsThroughTheNineSteps) {
    Put(demodata::DemoCity());
    testsupport::LogCapture log;
    LoadAll();
    EXPECT_EQ(WorldLines(log), 0u);
    ASSERT_FALSE(world.loadFailed);
    EXPECT_EQ(world.loadStream, nullptr);  // closed after the last step
    EXPECT_FLOAT_EQ(world.boundsExtents.x, 1000.0f);
    EXPECT_FLOAT_EQ(world.boundsExtents.y, 500.0f);
    // The ground; eighteen solid boxes (the nine buildings, the four edge walls and the five rim
    // pieces beyond them); six floors (beyond the walls and the sea's bed).
    EXPECT_EQ(world.file.collisionVertices.size(), 4u + 18u * 8u + 6u * 4u);
    // A floor is a quad of 4 vertices and 2 triangles, a box has 8 and 12. That gives 4 + 144 + 24
    // = 172 vertices and 2 + 216 + 12 = 230 triangles.
    EXPECT_EQ(world.file.collisionTriangles.size(), 2u + 18u * 12u + 6u * 2u);

    // The street grid: 16 crossings, corners with 2 links, edges 3, inner 4.
    ASSERT_EQ(FirstPathGraph().size(), 16u);
    // In the 4 x 4 grid node 0 is a corner, node 1 lies on an edge and node 5 is the first inner
    // crossing.
    EXPECT_EQ(FirstPathGraph()[0].links.size(), 2u);
    EXPECT_EQ(FirstPathGraph()[1].links.size(), 3u);
    EXPECT_EQ(FirstPathGraph()[5].links.size(), 4u);
    // The file's link indices have become pointers into the graph's own storage, so the graph must
    // not be resized once its nodes are linked.
    EXPECT_EQ(FirstPathGraph()[0].links[0], &FirstPathGraph()[4]);
    EXPECT_EQ(SecondPathGraph().size(), 16u);
    ASSERT_EQ(PathNodeIds().size(), 16u);
    // A node's id is separate from its index: the node at index 7 carries id 17. Traffic lights
    // refer to the id.
    EXPECT_EQ(PathNodeIds()[7], 17);
    EXPECT_EQ(PedestrianPathGraph().size(), 4u);
    EXPECT_EQ(PedestrianPathGraph()[0].links[0], &PedestrianPathGraph()[1]);
    EXPECT_EQ(DecorationPath().nodes.size(), 4u);
    EXPECT_EQ(DecorationPath().strides, std::vector<int32_t>{1});

    EXPECT_EQ(static_cast<int32_t>(world.Renderer().vertexPool.size()), 4);
    // The chunks: ground, building, crate, traffic-light pole, lamp post, lantern, sea and the two
    // walls; the materials street, walls, props, lanterns and sea; a mesh for each chunk (the lamp
    // post and its lantern make one) and the road marking's.
    EXPECT_EQ(world.Renderer().chunks.size(), 9u);
    EXPECT_EQ(world.Renderer().chunks[1].vertexCount, 24);
    EXPECT_EQ(world.Renderer().materials.size(), 5u);
    // Nine chunks, less one because the lamp post and its lantern share a mesh, plus the road
    // marking's mesh, make nine again.
    ASSERT_EQ(world.Renderer().meshes.size(), 9u);
    EXPECT_EQ(world.Renderer().meshes[0].sizeClass, 0);  // the ground: 1000
    EXPECT_EQ(world.Renderer().meshes[2].sizeClass, 3);  // a crate
    EXPECT_EQ(world.file.staticObjects.size(), 15u);
    EXPECT_EQ(world.file.dynamicObjects.size(), 14u);
    // Every record became an object of the renderer's lists, on its mesh.
    ASSERT_EQ(world.Renderer().staticObjects.size(), 15u);
    ASSERT_EQ(world.Renderer().dynamicObjects.size(), 14u);
    // Objects point straight into the renderer's mesh list, so the meshes must be complete before
    // the object steps run, and the list must not be reallocated afterwards.
    EXPECT_EQ(world.Renderer().staticObjects[1]->mesh, &world.Renderer().meshes[1]);
    EXPECT_EQ(world.Renderer().dynamicObjects[0]->name, vzString(u"DYNAMIC_CRATE_01"));
    ASSERT_EQ(world.missionHelpers.Count(), 8);
    EXPECT_EQ(world.missionHelpers[0].name, vzString(u"START_1"));

    // Traffic lights name ids of the second graph.
    for (const vzWorldObjectRecord& o : world.file.dynamicObjects) {
        // Objects that are not traffic lights parse as invalid and are skipped; for the others the
        // number that ends the name must be found among the ids.
        const vzTrafficLightName tl = ParseTrafficLightName(o.name);
        if (!tl.valid) continue;
        EXPECT_NE(std::find(PathNodeIds().begin(), PathNodeIds().end(), tl.nodeId), PathNodeIds().end());
    }
}

TEST_F(WorldFileTest, GeneratedDemoWorldFileLoads) {
    // The generator writes relative to the working directory, which belongs to the whole process,
    // so the old one is kept and restored right after the write.
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    demodata::Output out;
    demodata::WriteWorld(out);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(out.errors.empty());
    // Comparing byte for byte ties the tool's output to WorldFileBytes, so what the other demo
    // city tests load is also what the tool writes.
    EXPECT_EQ(folder.Get("Maps/World.VZW"), [] {
        const std::vector<uint8_t> b = demodata::WorldFileBytes(demodata::DemoCity());
        return std::string(b.begin(), b.end());
    }());
    // Put is not used here, so the name has to be set by hand.
    world.name = u"Maps\\World.VZW";
    LoadAll();
    EXPECT_FALSE(world.loadFailed);
    EXPECT_EQ(world.file.staticObjects.size(), 15u);
}

// Steps that go through many objects return between slices. With 1000 static objects one call
// fills a slice and reports 1001 / 1000 x 0.9 = 0.9009, and the next call finishes with 1. Three
// dynamic objects do not fill a slice, so that step goes from 0 straight to 1.
TEST_F(WorldFileTest, SlicedStepsReportTheirProgress) {
    WorldSpec layout = demodata::SmallestWorld();
    layout.staticObjects.assign(1000, layout.staticObjects[0]);
    layout.dynamicObjects.assign(3, {"CRATE", "", {}, {}, 0, 0, {}, 0});
    Put(layout);
    const std::vector<float> p = LoadAll();
    // header 1; collision 0.1 0.3 0.5 0.9 1; paths 0.4 0.5 0.7 1; geometry 0.2, chunk 0 -> 0.2, 1;
    // materials 0, 1; meshes 0, 1; statics 0, 1001/1000 x 0.9, 1; dynamics 0, 1; helpers 1.
    const std::vector<float> want = {1.0f,
                                     0.1f,
                                     0.3f,
                                     0.5f,
                                     0.9f,
                                     1.0f,
                                     0.4f,
                                     0.5f,
                                     0.7f,
                                     1.0f,
                                     0.2f,
                                     0.2f,
                                     1.0f,
                                     0.0f,
                                     1.0f,
                                     0.0f,
                                     1.0f,
                                     0.0f,
                                     1001.0f / 1000.0f * 0.9f,
                                     1.0f,
                                     0.0f,
                                     1.0f,
                                     1.0f};
    // Must hold before the loop, which uses the same index for both lists: 23 calls in all for the
    // nine steps.
    ASSERT_EQ(p.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(p[i], want[i]) << i;
    EXPECT_EQ(world.file.staticObjects.size(), 1000u);

    // A full slice of dynamic objects reports (counter + 1) / Y x 0.9.
    layout.staticObjects.resize(1);
    layout.dynamicObjects.assign(1000, {"CRATE", "", {}, {}, 0, 0, {}, 0});
    Put(layout);
    const std::vector<float> q = LoadAll();
    // Counted from the end: the last value is the helpers' 1, the one before it the dynamic step's
    // own 1, and the third from last its full slice, 1002 / 1000 x 0.9 = 0.9018.
    EXPECT_FLOAT_EQ(q[q.size() - 3], 1002.0f / 1000.0f * 0.9f);
    EXPECT_EQ(world.file.dynamicObjects.size(), 1000u);
}

// The collision mesh is built once, by the call that makes the physics space; the last call of
// the step only puts it into that space, and the later steps leave it as it is.
TEST_F(WorldFileTest, TheCollisionMeshIsBuiltOnceThenJoinsTheSpace) {
    Put(demodata::DemoCity());
    int32_t counter = 0;
    world.LoadHeader(counter);
    // The geometry object exists once the header step has run. The pointer is kept to show that
    // later steps work on this object and do not replace it.
    vzWorldGeometry* geometry = world.worldGeometry;
    ASSERT_NE(geometry, nullptr);
    // The data object the physics library collides with: each build of the mesh makes a new one.
    const auto meshData = [&] { return dGeomTriMeshGetTriMeshDataID(geometry->GetShape()); };
    counter = 0;
    for (float want : {0.1f, 0.3f, 0.5f}) EXPECT_FLOAT_EQ(world.LoadCollision(counter), want);
    // The first three calls must leave the mesh without indices; the fourth, which reports 0.9,
    // fills it.
    EXPECT_EQ(geometry->Indices().Count(), 0);
    EXPECT_FLOAT_EQ(world.LoadCollision(counter), 0.9f);
    // Taken between the building call and the joining call, so a second build in the last call or
    // in a later step would show as a different data object.
    const dTriMeshDataID built = meshData();
    // The count is in whole triangles, so the demo city gives 230 here and not 690.
    EXPECT_EQ(geometry->Indices().Count(), static_cast<int32_t>(world.file.collisionTriangles.size()));
    EXPECT_NE(world.physics.GetSpace(), nullptr);
    // The space already exists at this point, but the geometry joins it only in the next call,
    // together with its safety plane.
    EXPECT_EQ(geometry->GetWorld(), nullptr);
    EXPECT_FLOAT_EQ(world.LoadCollision(counter), 1.0f);
    EXPECT_EQ(meshData(), built);
    EXPECT_EQ(geometry->GetWorld(), &world.physics);
    EXPECT_EQ(geometry->safetyPlane.GetWorld(), &world.physics);

    using Step = float (vzWorld::*)(int32_t&);
    for (Step step :
         {&vzWorld::LoadPaths, &vzWorld::LoadRenderGeometry, &vzWorld::LoadMaterials, &vzWorld::LoadWorldMeshes,
          &vzWorld::LoadStaticObjects, &vzWorld::LoadDynamicObjects, &vzWorld::LoadHelpers}) {
        counter = 0;
        // All the work is in the condition: the step is called until it reports 1.0, with 100
        // calls as the limit.
        for (int32_t call = 0; call < 100 && (world.*step)(counter) != 1.0f; ++call) {}
    }
    // The comparisons below mean something only if the remaining steps really ran on a good file.
    ASSERT_FALSE(world.loadFailed);
    EXPECT_EQ(world.worldGeometry, geometry);
    EXPECT_EQ(meshData(), built);
}

// Cuts the file after every byte up to 600 and then at every 97th to keep the run short. As 97 is
// not a multiple of four, the later cuts also fall at changing places within the 4-byte words. The
// full length is left out, because that file is valid.
TEST_F(WorldFileTest, EveryTruncationLoadsAsAnEmptyWorld) {
    const std::vector<uint8_t> bytes = demodata::WorldFileBytes(demodata::DemoCity());
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 600 ? 1 : 97)) {
        Put(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        testsupport::LogCapture log;
        LoadAll();
        // Exactly one line: the step that finds the damage reports it, and the steps called after
        // it stay silent. The cut is printed so that a failure can be repeated.
        ASSERT_EQ(WorldLines(log), 1u) << cut;
        ExpectEmpty();
    }
}

TEST_F(WorldFileTest, DamagedRecordsAreRejected) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each one changes
        // the fresh layout it is handed.
        void (*damage)(WorldSpec&);
    };
    const Case cases[] = {
        {"link past the graph", [](WorldSpec& w) { w.firstGraph[0].links.push_back(99); }},
        {"negative link", [](WorldSpec& w) { w.secondGraph[1].links.push_back(-1); }},
        {"pedestrian link",
         [](WorldSpec& w) {
             // The graph has a single node, index 0, so link 3 points past it.
             w.pedestrians = {{{}, {3}}};
         }},
        {"triangle index", [](WorldSpec& w) { w.collisionTriangles[1][2] = 4; }},
        {"zero bounds", [](WorldSpec& w) { w.boundsExtents.x = 0.0f; }},
        {"negative height", [](WorldSpec& w) { w.boundsExtents.y = -1.0f; }},
        {"bounds not a number", [](WorldSpec& w) { w.boundsExtents.z = std::nanf(""); }},
        {"bounds beyond reach", [](WorldSpec& w) { w.boundsCentre.x = 3.0e38f; }},
        {"chunk index", [](WorldSpec& w) { w.chunks[0].indices[0] = 4; }},
        {"stride", [](WorldSpec& w) { w.chunks[0].streams[0].stride = -32; }},
        {"pool index", [](WorldSpec& w) { w.poolIndices = {7}; }},
        {"part chunk", [](WorldSpec& w) { w.meshes[0].parts[0].chunk = 1; }},
        {"part material", [](WorldSpec& w) { w.meshes[0].parts[0].material = 1; }},
        {"material below -1", [](WorldSpec& w) { w.meshes[0].parts[0].material = -2; }},
        {"vertex range", [](WorldSpec& w) { w.meshes[0].parts[0].vertexCount = 5; }},
        {"index range", [](WorldSpec& w) { w.meshes[0].parts[0].firstIndex = -1; }},
        {"pool range", [](WorldSpec& w) { w.meshes[0].parts[0].chunk = -1; }},
        // Streaming rebases a pool part's indices on its vertex range: one outside it would
        // address vertices the frame never wrote.
        {"pool index outside its part",
         [](WorldSpec& w) {
             // Six vertices of 32 bytes are added, so indices 0 to 5 all lie within the pool and a
             // check against the pool's size alone would pass. The part covers only vertices 0 to
             // 2, which makes 3, 4 and 5 the offending indices.
             for (int32_t k = 0; k < 6; ++k) w.poolVertices.resize(w.poolVertices.size() + 32, 0);
             w.poolIndices = {0, 1, 2, 3, 4, 5};
             w.meshes[0].parts[0] = {-1, 0, 0, 3, 0, 6};
         }},
        {"element past its stride", [](WorldSpec& w) { w.chunks[0].elements[2][1] = 28; }},
        {"element in a missing stream", [](WorldSpec& w) { w.chunks[0].elements[1][0] = 1; }},
        {"pool element past 32 bytes", [](WorldSpec& w) { w.poolElements[2][1] = 30; }},
        {"static mesh", [](WorldSpec& w) { w.staticObjects[0].mesh = 1; }},
        {"dynamic box negative",
         [](WorldSpec& w) {
             w.dynamicObjects = {{"X", "", {}, {}, 0, 1, {1.0f, -1.0f, 1.0f}, 0}};
         }},
        {"dynamic mesh",
         [](WorldSpec& w) {
             // An object must name a real mesh; -1 does not stand for "no mesh" here as it stands
             // for the pool in a part's chunk.
             w.dynamicObjects = {{"X", "", {}, {}, -1, 0, {}, 0}};
         }},
        {"leaf stride",
         [](WorldSpec& w) {
             // The stream's bytes are resized to 4 vertices of 48 bytes, so the file agrees with
             // itself and only the pairing of this shader with that stride is wrong.
             w.materials[0].shader = "Shaders\\vzDynamic_Leaf.VZS";
             w.chunks[0].streams[0].stride = 48;
             w.chunks[0].streams[0].bytes.resize(48 * 4);
         }},
        {"kind 3", [](WorldSpec& w) { w.kind = 3; }},
    };
    for (const Case& c : cases) {
        // A fresh layout for every case, so that one case's damage does not carry into the next.
        WorldSpec layout = demodata::SmallestWorld();
        // Gives the last section something to load, so the zero helper count in ExpectEmpty shows
        // that the file was dropped as a whole.
        layout.helpers.push_back({"START", {}, {}});
        c.damage(layout);
        Put(layout);
        testsupport::LogCapture log;
        LoadAll();
        EXPECT_EQ(WorldLines(log), 1u) << c.what;
        ExpectEmpty();
    }
}

// The main check is that every load returns: a count taken at its word would ask for two thousand
// million records, and a negative one would turn huge when converted to an unsigned size.
TEST_F(WorldFileTest, HugeCountsNeitherAllocateNorHang) {
    const std::vector<uint8_t> good = demodata::WorldFileBytes(demodata::SmallestWorld());
    // Overwrite each 4-byte word in turn with a huge and with a negative count.
    for (size_t at = 15; at + 4 <= good.size(); at += 4)
        for (int32_t value : {0x7FFFFFFF, -5}) {
            std::vector<uint8_t> bytes = good;
            // Copied bytewise because the offsets 15, 19, 23 and so on are not aligned for a
            // 4-byte store.
            std::memcpy(&bytes[at], &value, 4);
            Put(bytes);
            testsupport::LogCapture log;
            LoadAll();
            // Not every word is a count. Some changed words still make a valid file, so no line at
            // all is as acceptable as one.
            EXPECT_LE(WorldLines(log), 1u) << at;
        }
}

TEST_F(WorldFileTest, BadHeaderRunsTheOtherStepsOnEmptySections) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char16_t* line;
    };
    std::vector<uint8_t> notWorld = demodata::WorldFileBytes(demodata::SmallestWorld());
    // The magic stays intact, so this file gets past the first check and is turned away with a
    // different line, "is not a world".
    notWorld[7] = 3;
    std::vector<uint8_t> badMagic = demodata::WorldFileBytes(demodata::SmallestWorld());
    badMagic[0] = 'X';
    for (const Case& c : {Case{badMagic, u"is not a valid world"}, Case{{'V', 'Z', '2'}, u"is not a valid world"},
                          Case{notWorld, u"is not a world"}}) {
        Put(c.bytes);
        testsupport::LogCapture log;
        const std::vector<float> p = LoadAll();
        // One call for each of the nine steps, even for collision, which takes five calls on a
        // good file.
        EXPECT_EQ(p.size(), 9u);  // every step finishes at once
        ASSERT_EQ(WorldLines(log), 1u);
        EXPECT_TRUE(log.Contains(c.line));
        ExpectEmpty();
    }
    // A missing file is no valid world either.
    world.name = u"Maps\\None.VZW";
    testsupport::LogCapture log;
    LoadAll();
    // Looks for the text itself, since WorldLines counts only lines that name "World.VZW".
    EXPECT_TRUE(log.Contains(u"is not a valid world"));
}

TEST_F(WorldFileTest, DecorationObjectsNeedThreeIndicesOnThePath) {
    WorldSpec layout = demodata::SmallestWorld();
    // The four points form a ring, as point 3 links back to (3 + 1) % 4 = 0.
    for (int32_t i = 0; i < 4; ++i) layout.decoPath.push_back({{}, 1.0f, {(i + 1) % 4}});
    // The second object has only two indices and the third names point 4; both are left out while
    // the load goes on, unlike a bad link or mesh index, which rejects the whole file. Models 0
    // and 3 remain, in file order.
    layout.decoObjects = {{0, {0, 1, 2}}, {1, {0, 1}}, {2, {0, 1, 4}}, {3, {3, 2, 1, 0}}};
    Put(layout);
    LoadAll();
    ASSERT_FALSE(world.loadFailed);
    // Index 4 lies past the 4 points: dropped like a short list.
    ASSERT_EQ(world.file.decoObjects.size(), 2u);
    EXPECT_EQ(world.file.decoObjects[0].model, 0);
    EXPECT_EQ(world.file.decoObjects[1].model, 3);
}

TEST_F(WorldFileTest, DecorationModelsPastZTakeTheNextCharacters) {
    WorldSpec layout = demodata::SmallestWorld();
    for (int32_t i = 0; i < 4; ++i) layout.decoPath.push_back({{}, 1.0f, {(i + 1) % 4}});
    // The model's character is code 65 + model, so 25 gives 90, "Z", and -65 gives 0. Of these
    // nine objects the ones with -65 and the surrogate 0xDFFF are dropped, which leaves seven.
    layout.decoObjects = {{25, {0, 1, 2}},          {26, {0, 1, 2}},          {40, {0, 1, 2}},
                          {-1, {0, 1, 2}},          {-64, {0, 1, 2}},         {-65, {0, 1, 2}},
                          {0xE000 - 65, {0, 1, 2}}, {0xDFFF - 65, {0, 1, 2}}, {0xFFFF - 65, {0, 1, 2}}};
    Put(layout);
    LoadAll();
    ASSERT_FALSE(world.loadFailed);
    // 25 is "Z", 26 "[" and 40 "i", -1 "@" and -64 the character of code 1; -65 names none, nor
    // does a surrogate code; the characters above the surrogates up to U+FFFF are models again.
    ASSERT_EQ(world.file.decoObjects.size(), 7u);
    EXPECT_EQ(world.file.decoObjects[1].model, 26);
    EXPECT_EQ(world.file.decoObjects[2].model, 40);
    EXPECT_EQ(world.file.decoObjects[3].model, -1);
    EXPECT_EQ(world.file.decoObjects[4].model, -64);
    EXPECT_EQ(world.file.decoObjects[5].model, 0xE000 - 65);
    EXPECT_EQ(world.file.decoObjects[6].model, 0xFFFF - 65);

    struct Name {
        int32_t model;
        vzString file;
    };
    // An empty name means that the model has no file. The cases sit on both sides of each limit,
    // and INT32_MAX is there because adding 65 to it in 32 bits would overflow, so the range has
    // to be tested without that sum.
    for (const Name& c : {Name{0, u"Models\\A.VZM"}, Name{25, u"Models\\Z.VZM"}, Name{-1, u"Models\\@.VZM"},
                          Name{-64, vzString(u"Models\\") + vzString(1, char16_t{1}) + vzString(u".VZM")},
                          Name{0xD7FF - 65, u"Models\\\uD7FF.VZM"}, Name{0xE000 - 65, u"Models\\\uE000.VZM"},
                          Name{0xFFFF - 65, u"Models\\\uFFFF.VZM"}, Name{-65, u""}, Name{0xD800 - 65, u""},
                          Name{0xDFFF - 65, u""}, Name{0x10000 - 65, u""}, Name{INT32_MIN, u""}, Name{INT32_MAX, u""}})
        EXPECT_EQ(DecoModelFileName(c.model), c.file) << c.model;
}

// The smallest dynamic-object record: a one-character name, no text, class 0 (57 bytes).
TEST_F(WorldFileTest, ShortDynamicObjectRecordsLoad) {
    WorldSpec layout = demodata::SmallestWorld();
    // A check of the count against the bytes left in the file must not assume more than 57 bytes a
    // record, or this valid list would be rejected. The 2000 records also take more than one
    // slice.
    for (int32_t i = 0; i < 2000; ++i) layout.dynamicObjects.push_back({"D", "", {}, {}, 0, 0, {}, 0});
    Put(layout);
    LoadAll();
    ASSERT_FALSE(world.loadFailed);
    EXPECT_EQ(world.Renderer().dynamicObjects.size(), 2000u);
    EXPECT_EQ(world.Renderer().staticObjects.size(), 1u);
}

TEST_F(WorldFileTest, DynamicObjectsFollowTheirClass) {
    WorldSpec layout = demodata::SmallestWorld();
    layout.dynamicObjects = {{"crate", "", {}, {}, 0, 1, {1, 2, 3}, 2},
                             {"Dynamic_Water_1", "", {}, {}, 0, 2, {1, 1, 1}, 0},
                             {"still", "", {}, {}, 0, 0, {}, 7},
                             {"NOVIS_x", "", {}, {}, 0, 0, {}, 0},
                             {"BONUS_C", "", {}, {}, 0, 0, {}, 0}};
    Put(layout);
    LoadAll();
    const auto& d = world.file.dynamicObjects;
    ASSERT_EQ(d.size(), 5u);
    // Names are put in capitals on loading, so the name rules, which are written in capitals, also
    // apply to "crate" and "Dynamic_Water_1".
    EXPECT_EQ(d[0].name, vzString(u"CRATE"));
    EXPECT_TRUE(d[0].detail);
    EXPECT_FLOAT_EQ(d[0].boxHalfExtents.z, 3.0f);
    // The file gives this object class 2 and behaviour 0; the water in its name turns them into 3
    // and 4.
    EXPECT_EQ(d[1].collisionClass, 3);
    EXPECT_EQ(d[1].behaviour, 4);
    // The 7 in the layout does not survive for an object of class 0.
    EXPECT_EQ(d[2].behaviour, 0);
    EXPECT_TRUE(d[3].hidden);
    EXPECT_TRUE(d[4].hidden);
    // The objects: kinds, boxes 1% larger than the file's, bits by collision class.
    const auto& objects = world.Renderer().dynamicObjects;
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0]->kind, 2);
    EXPECT_TRUE(objects[0]->detail);
    // 3 x 1.01 = 3.03; the record itself keeps the file's 3.0, as checked above.
    EXPECT_FLOAT_EQ(objects[0]->box->GetHalfExtents().z, 3.03f);
    EXPECT_EQ(objects[0]->box->GetCategoryBits(), 12u);
    EXPECT_EQ(objects[0]->box->GetCollideBits(), 0xFFFFFFFFu);
    EXPECT_EQ(objects[1]->kind, 4);  // water
    EXPECT_EQ(objects[1]->box->GetCategoryBits(), 12u);  // class 3
    EXPECT_EQ(objects[2]->kind, 0);
    EXPECT_TRUE(objects[3]->hidden);
    EXPECT_TRUE(objects[4]->hidden);
}

TEST(WorldNameRules, Table) {
    struct Impact {
        const char16_t* name;
        int32_t set;
    };
    // The words are found inside longer names too, as in "DYNAMIC_BARREL_WOOD_1". A name without a
    // known word, the empty one included, gets kHitLight.
    for (const Impact& c :
         {Impact{u"DYNAMIC_BARREL_WOOD_1", kHitWood}, Impact{u"PAAL_WOOD", kHitWood},
          Impact{u"DYNAMIC_PHONECELL", kHitPhone}, Impact{u"DYNAMIC_PARKMTRA2", kHitPark}, Impact{u"PION_3", kHitCone},
          Impact{u"BARRICADE", kHitMetal}, Impact{u"TRAFFICLITEAB1", kHitTraffic}, Impact{u"DYNAMIC_LEAF", kHitLeafs},
          Impact{u"DYNAMIC_CRATE", kHitLight}, Impact{u"", kHitLight}})
        EXPECT_EQ(ImpactSetForName(c.name), c.set) << NarrowFromWide(c.name);

    struct Pickup {
        const char16_t* name;
        vzPickupKind kind;
        int32_t weapon;
        bool hidden;
    };
    // The letter after "BONUS_" decides. An unlisted letter such as D, or none at all, gives a
    // hidden Random pickup, while a name that does not begin with "BONUS" is no pickup and stays
    // visible.
    for (const Pickup& c :
         {Pickup{u"BONUS_A", vzPickupKind::Boost, 0, false}, Pickup{u"BONUS_B", vzPickupKind::Repair, 0, false},
          Pickup{u"BONUS_C", vzPickupKind::Weapon, 0, true}, Pickup{u"BONUS_E", vzPickupKind::Empty, 0, false},
          Pickup{u"BONUS_F", vzPickupKind::Rock, 0, false}, Pickup{u"BONUS_H", vzPickupKind::Weapon, 1, false},
          Pickup{u"BONUS_K", vzPickupKind::Weapon, 4, true}, Pickup{u"BONUS_L", vzPickupKind::Bomb, 0, false},
          Pickup{u"BONUS_M", vzPickupKind::Weapon, 5, false}, Pickup{u"BONUS_D", vzPickupKind::Random, 0, true},
          // Too short for the letter: no read past the name.
          Pickup{u"BONUS_", vzPickupKind::Random, 0, true}, Pickup{u"BONUS", vzPickupKind::Random, 0, true},
          Pickup{u"BULB", vzPickupKind::None, 0, false}}) {
        const vzPickupRule r = PickupForName(c.name);
        EXPECT_EQ(r.kind, c.kind) << NarrowFromWide(c.name);
        EXPECT_EQ(r.weapon, c.weapon) << NarrowFromWide(c.name);
        EXPECT_EQ(r.hidden, c.hidden) << NarrowFromWide(c.name);
    }

    EXPECT_TRUE(IsStreetLight(u"BULB_1", u""));
    // Either source is enough: "BULB" in the name, or "-LIGHTFLARE" in the object's text even
    // after other lines.
    EXPECT_TRUE(IsStreetLight(u"POLE", u"HP 3\n-LIGHTFLARE"));
    EXPECT_FALSE(IsStreetLight(u"BONUS_A", u"-LIGHTDECAL"));
    EXPECT_FLOAT_EQ(StreetLightPoint(u"-LIGHTDECAL").y, 20.0f);
    // With both words in the text the flare decides, so the decal's height of 20 is not used.
    EXPECT_FLOAT_EQ(StreetLightPoint(u"-LIGHTFLARE -LIGHTDECAL").y, 0.0f);
    EXPECT_FLOAT_EQ(StreetLightPoint(u"").z, -4.0f);

    struct Traffic {
        const char16_t* name;
        bool valid;
        const char16_t* group;
        int32_t phase;
        int32_t node;
    };
    // In the first name the group is the three characters "AB1", state 00 gives phase 0 and box
    // 017 gives node 17. A name cut short keeps the group it has, but its phase and node stay 0,
    // even where "STATE01" could still be read.
    for (const Traffic& c :
         {Traffic{u"TRAFFICLITEAB1_STATE00_BOX017", true, u"AB1", 0, 17},
          Traffic{u"TRAFFICLITEAB1_STATE01_BOX020", true, u"AB1", 1, 20},
          Traffic{u"TRAFFICLITEAB1_STATE0", false, u"AB1", 0, 0},
          Traffic{u"TRAFFICLITEAB1_STATE01_BOX02", false, u"AB1", 0, 0}, Traffic{u"TRAFFICLITEA", false, u"", 0, 0}}) {
        const vzTrafficLightName t = ParseTrafficLightName(c.name);
        EXPECT_EQ(t.valid, c.valid) << NarrowFromWide(c.name);
        EXPECT_EQ(t.group, vzString(c.group)) << NarrowFromWide(c.name);
        EXPECT_EQ(t.phase, c.phase) << NarrowFromWide(c.name);
        EXPECT_EQ(t.nodeId, c.node) << NarrowFromWide(c.name);
    }

    struct Sound {
        const char16_t* name;
        bool is;
        const char16_t* sound;
    };
    // A time of day is removed along with its underscore, and "SOUND_NIGHT" with nothing after it
    // yields an empty sound and not "NIGHT". The prefix is case-sensitive, so "SOUNd_City" is no
    // sound helper.
    for (const Sound& c :
         {Sound{u"SOUND_MORNING_Birds", true, u"Birds"}, Sound{u"SOUND_AFTERNOON_Kids", true, u"Kids"},
          Sound{u"SOUND_EVENING_Bar", true, u"Bar"}, Sound{u"SOUND_NIGHT_Owl", true, u"Owl"},
          Sound{u"SOUND_City", true, u"City"}, Sound{u"SOUND_NIGHT", true, u""}, Sound{u"SOUND_", true, u""},
          Sound{u"SOUND", true, u""}, Sound{u"START", false, u""}, Sound{u"SOUNd_City", false, u""}}) {
        // Filled beforehand so that a call which returns true without writing the name is caught,
        // above all where the expected name is empty.
        vzString sound(u"before");
        EXPECT_EQ(SoundHelperName(c.name, sound), c.is) << NarrowFromWide(c.name);
        if (c.is) {
            EXPECT_EQ(sound, vzString(c.sound)) << NarrowFromWide(c.name);
        }
    }

    // Street lights 70 apart: a row of 5 keeps every pool (at most 2 neighbours each); a cluster
    // of 5 within 75 loses them all.
    std::vector<vzVec3> row, cluster;
    // In the row only the next light lies within 75, as the one after is 140 away, so the inner
    // lights have 2 neighbours and the ends 1. In the cluster the farthest pair is 40 apart, so
    // each light has 4.
    for (int32_t k = 0; k < 5; ++k) {
        row.push_back({70.0f * k, 0.0f, 0.0f});
        cluster.push_back({10.0f * k, 0.0f, 0.0f});
    }
    EXPECT_EQ(StreetLightPools(row), std::vector<bool>(5, true));
    EXPECT_EQ(StreetLightPools(cluster), std::vector<bool>(5, false));

    // One long axis is enough to set the class, whichever it is. The limit itself belongs to the
    // smaller size: 301 gives class 0, but 300 gives class 1.
    EXPECT_EQ(MeshSizeClass({301, 0, 0}), 0);
    EXPECT_EQ(MeshSizeClass({0, 300, 0}), 1);
    EXPECT_EQ(MeshSizeClass({0, 0, 200}), 2);
    EXPECT_EQ(MeshSizeClass({100, 100, 100}), 3);
}

}  // namespace
