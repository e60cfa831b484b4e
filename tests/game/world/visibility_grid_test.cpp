// The visibility grid: its blocks, the ".VZV" file of every version with the merge, the
// per-camera query with its fallbacks, the container's entities, and the compiler without a
// video driver through the game module's "VISCOMPILE".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "game/world/visibility_grid.h"
#include "game/world/path_graph.h"
#include "game/world/world.h"
#include "tests/engine/ui/fake_video.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/world_writer.h"

namespace {

// An entity of the city: answers the visibility test as told and, as an occluder, its box.
class Thing : public vzObject {
    VZ_CLASS(Thing, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestVisThing");
    explicit Thing(vzVec3 place = {}) : position(place) {
        VZ_ON(msg::vzVisTest, OnVisTest);
        VZ_ON(msg::vzOcclusionData, OnOcclusionData);
    }
    void OnVisTest(vzVisTestInfo* test) {
        ++asked;
        test->visible = visible ? 1 : 0;
        if (batched) test->renderCall = 0;
    }
    void OnOcclusionData(vzOcclusionDataInfo* data) {
        data->centre = vzVec3{};
        data->halfExtents = vzVec3{10.0f, 10.0f, 10.0f};
        data->world = vzMatrix{};
        data->world.m[3][0] = position.x, data->world.m[3][1] = position.y, data->world.m[3][2] = position.z;
        data->range = 0.01f;
    }
    bool visible = true;
    bool batched = false;  // drawn through the batches, without a vzRender of its own
    int32_t asked = 0;
    vzVec3 position;
};

// A moving thing: answers vzVisTest only.
class Mover : public vzObject {
    VZ_CLASS(Mover, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestVisMover");
    Mover() { VZ_ON(msg::vzVisTest, OnVisTest); }
    void OnVisTest(vzVisTestInfo* test) { test->visible = 1; }
};

struct Scene : vzScene {
    int32_t NewId() override { return ++idCounter; }
};

// Writes a visibility file of any version: blocks of (ids, nodes).
struct Block {
    std::vector<int32_t> ids;
    std::vector<int32_t> nodes;
};
std::string VzvBytes(int32_t version, int32_t split, vzVec3 centre, vzVec3 half, int32_t base,
                     const std::vector<Block>& blocks) {
    std::string b = "VZ2";
    auto i32 = [&](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto f32 = [&](float v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    i32(version);
    if (version >= 1) {
        i32(split);
        for (float v : {centre.x, centre.y, centre.z, half.x, half.y, half.z}) f32(v);
    }
    if (version >= 2) i32(base);
    i32(static_cast<int32_t>(blocks.size()));
    for (const Block& block : blocks) {
        for (int k = 0; k < 6; ++k) f32(1.0f);
        i32(static_cast<int32_t>(block.ids.size()));
        for (int32_t id : block.ids) i32(id);
        if (version >= 3) {
            i32(static_cast<int32_t>(block.nodes.size()));
            for (int32_t n : block.nodes) i32(n);
        }
    }
    return b;
}

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        GridSplitCount() = 80;
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
        scene.AddListener(&grid);
        for (int32_t i = 0; i < 4; ++i) {
            things.push_back(std::make_unique<Thing>());
            scene.AddWithId(things.back().get(), 100 + i);
        }
    }
    void TearDown() override {
        for (auto& t : things) scene.Remove(t.get());
        FileSources::Instance().Clear();
        GridSplitCount() = 80;
    }
    vzCamera CameraAt(float x, float z) {
        vzCamera camera;
        camera.SetPosition(vzVec3{x, 10.0f, z});
        return camera;
    }

    TempFolder folder;
    Scene scene;
    vzOcclusionGrid grid;
    std::vector<std::unique_ptr<Thing>> things;
};

TEST_F(GridTest, BuildGridSplitsTheShorterSideIntoSplitCountBlocks) {
    grid.BuildGrid(vzVec3{0.0f, 0.0f, 0.0f}, vzVec3{1000.0f, 500.0f, 500.0f});
    ASSERT_EQ(grid.blocks.size(), 160u * 80u);
    // Block (i, j) sits at index i x 80 + j.
    const vzGridBlock& block = grid.blocks[3 * 80 + 5];
    EXPECT_FLOAT_EQ(block.halfExtents.x, 6.25f);
    EXPECT_FLOAT_EQ(block.halfExtents.z, 6.25f);
    EXPECT_FLOAT_EQ(block.halfExtents.y, 80.0f);
    EXPECT_FLOAT_EQ(block.centre.x, -1000.0f + 6.25f + 12.5f * 3.0f);
    EXPECT_FLOAT_EQ(block.centre.y, 75.0f);
    EXPECT_FLOAT_EQ(block.centre.z, -500.0f + 6.25f + 12.5f * 5.0f);
    EXPECT_EQ(grid.BlockAt(block.centre), 3 * 80 + 5);
    // The far edges belong to no block; neither do points outside.
    EXPECT_EQ(grid.BlockAt(vzVec3{1000.0f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(grid.BlockAt(vzVec3{0.0f, 0.0f, -500.1f}), -1);
    EXPECT_EQ(grid.BlockAt(vzVec3{-1000.0f, 0.0f, -500.0f}), 0);
    // Extents without width make no blocks (and no division by zero).
    grid.BuildGrid(vzVec3{}, vzVec3{});
    EXPECT_TRUE(grid.blocks.empty());
    EXPECT_EQ(grid.BlockAt(vzVec3{}), -1);
}

TEST_F(GridTest, SavedFileReadsBackAndOlderVersionsLoadTheirParts) {
    GridSplitCount() = 1;
    grid.BuildGrid(vzVec3{}, vzVec3{100.0f, 50.0f, 200.0f});  // 1 x 2 blocks
    ASSERT_EQ(grid.blocks.size(), 2u);
    grid.baseId = 100;
    grid.blocks[0].entities = {things[0].get(), things[2].get()};
    grid.blocks[0].nodes = {7, 9};
    grid.blocks[1].entities = {things[1].get()};
    const std::vector<uint8_t> saved = grid.SaveBytes(false);
    folder.Put("Maps/World.VZV", std::string(saved.begin(), saved.end()));

    vzOcclusionGrid back;
    scene.AddListener(&back);
    back.baseId = 100;
    ASSERT_TRUE(back.Load(u"Maps\\World.VZV"));
    EXPECT_EQ(back.splitCount, 1);
    EXPECT_EQ(back.halfExtents, (vzVec3{100.0f, 50.0f, 200.0f}));
    ASSERT_EQ(back.blocks.size(), 2u);
    EXPECT_EQ(back.blocks[0].entities, grid.blocks[0].entities);
    EXPECT_EQ(back.blocks[0].nodes, (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(back.blocks[1].entities, grid.blocks[1].entities);
    EXPECT_EQ(back.blocks[0].centre, grid.blocks[0].centre);
    // Written again, the bytes are the same.
    EXPECT_EQ(back.SaveBytes(false), saved);

    // Ids shift by (current base - file base) from version 2 on; version 1 has no base and no
    // nodes; version 0 has neither bounds nor split count and is called obsolete.
    struct Case {
        int32_t version;
        int32_t fileBase;
        std::vector<vzObject*> first;
        std::vector<int32_t> nodes;
    };
    for (const Case& c : {Case{3, 50, {things[2].get()}, {4}}, Case{2, 50, {things[2].get()}, {}},
                          Case{1, 50, {things[1].get()}, {}}, Case{0, 50, {things[1].get()}, {}}}) {
        folder.Put("Maps/Old.VZV", VzvBytes(c.version, 3, vzVec3{}, vzVec3{10.0f, 1.0f, 10.0f}, c.fileBase,
                                            {Block{{52, 101, 77777}, {4}}, Block{{}, {}}}));
        vzOcclusionGrid old;
        scene.AddListener(&old);
        old.baseId = 100;
        testsupport::LogCapture log;
        ASSERT_TRUE(old.Load(u"Maps\\Old.VZV")) << c.version;
        ASSERT_EQ(old.blocks.size(), 2u);
        // Ids without an object are dropped (52 unshifted, 151 and 77777 in every version).
        EXPECT_EQ(old.blocks[0].entities, c.first) << c.version;
        EXPECT_EQ(old.blocks[0].nodes, c.nodes) << c.version;
        EXPECT_EQ(old.splitCount, c.version >= 1 ? 3 : 80) << c.version;
        EXPECT_EQ(log.Contains(u"is obsolete"), c.version == 0);
        scene.RemoveListener(&old);
    }
    scene.RemoveListener(&back);
}

TEST_F(GridTest, DamagedFilesLeaveTheGridAsItWas) {
    GridSplitCount() = 1;
    grid.BuildGrid(vzVec3{}, vzVec3{100.0f, 50.0f, 100.0f});
    grid.blocks[0].entities = {things[0].get()};
    const std::string good =
        VzvBytes(3, 1, vzVec3{}, vzVec3{100.0f, 50.0f, 100.0f}, 0, {Block{{101}, {1, 2}}, Block{{102}, {}}});
    std::vector<std::string> bad = {"", "VZ2", "VZX" + good.substr(3), good.substr(0, good.size() - 1)};
    // Huge and negative counts at the block count, the entity count and the node count.
    for (size_t at : {size_t{39}, size_t{67}, size_t{75}})
        for (int32_t value : {0x7FFFFFFF, -1}) {
            std::string b = good;
            std::memcpy(&b[at], &value, 4);
            bad.push_back(b);
        }
    for (int32_t version : {-1, 4}) {
        std::string b = good;
        std::memcpy(&b[3], &version, 4);
        bad.push_back(b);
    }
    for (const std::string& bytes : bad) {
        folder.Put("Maps/Bad.VZV", bytes);
        EXPECT_FALSE(grid.Load(u"Maps\\Bad.VZV"));
        ASSERT_EQ(grid.blocks.size(), 1u);
        EXPECT_EQ(grid.blocks[0].entities, std::vector<vzObject*>{things[0].get()});
    }
    folder.Put("Maps/Bad.VZV", good);
    EXPECT_TRUE(grid.Load(u"Maps\\Bad.VZV"));
    EXPECT_EQ(grid.blocks.size(), 2u);
}

TEST_F(GridTest, MergeGivesEachBlockItsNeighboursEntitiesButNotTheirNodes) {
    GridSplitCount() = 3;
    grid.BuildGrid(vzVec3{}, vzVec3{300.0f, 10.0f, 300.0f});  // 3 x 3
    grid.blocks[0].entities = {things[0].get()};
    grid.blocks[0].nodes = {5};
    grid.blocks[8].entities = {things[1].get(), things[0].get()};
    grid.blocks[4].entities = {things[2].get()};
    grid.Merge();
    // Corner 0 sees its own, the centre's and nothing of the far corner.
    EXPECT_EQ(grid.blocks[0].entities, (std::vector<vzObject*>{things[0].get(), things[2].get()}));
    EXPECT_EQ(grid.blocks[0].nodes, std::vector<int32_t>{5});
    EXPECT_TRUE(grid.blocks[1].nodes.empty());
    // The centre takes both corners, without duplicates.
    EXPECT_EQ(grid.blocks[4].entities, (std::vector<vzObject*>{things[2].get(), things[0].get(), things[1].get()}));
    EXPECT_EQ(grid.blocks[5].entities, (std::vector<vzObject*>{things[2].get(), things[1].get(), things[0].get()}));
    // A saved file is merged the same way.
    grid.blocks[2].entities.clear();
    const std::vector<uint8_t> bytes = grid.SaveBytes(true);
    EXPECT_EQ(grid.blocks[2].entities.size(), 3u);
    EXPECT_FALSE(bytes.empty());
}

TEST_F(GridTest, QueryTestsTheCameraBlockAndFallsBackOutsideAndOnEmptyBlocks) {
    GridSplitCount() = 2;
    grid.BuildGrid(vzVec3{}, vzVec3{100.0f, 10.0f, 100.0f});  // 2 x 2, blocks of 100
    Mover mover;
    scene.AddWithId(&mover, 500);
    ASSERT_EQ(grid.tested, std::vector<vzObject*>{&mover});
    things[1]->batched = true;
    things[3]->visible = false;
    grid.blocks[0].entities = {things[0].get(), things[1].get(), things[3].get()};
    grid.blocks[3].entities = {things[2].get()};

    vzVisibleSet set;
    vzCamera camera = CameraAt(-50.0f, -50.0f);  // block 0
    grid.QueryVisible(&camera, 1, 31, set);
    EXPECT_EQ(set.lastBlock, 0);
    EXPECT_EQ(set.entities, (std::vector<vzObject*>{things[0].get(), &mover}));
    EXPECT_EQ(set.visibleEntities, (std::vector<vzObject*>{things[1].get(), &mover}));
    EXPECT_EQ(things[3]->asked, 1);

    // Block 1 is empty: the last block with entities answers.
    camera = CameraAt(-50.0f, 50.0f);
    grid.QueryVisible(&camera, 1, 31, set);
    EXPECT_EQ(set.lastBlock, 0);
    EXPECT_EQ(set.entities, (std::vector<vzObject*>{things[0].get(), &mover}));

    // Outside the grid: only the tested (and compile) entities.
    camera = CameraAt(500.0f, 0.0f);
    grid.QueryVisible(&camera, 1, 31, set);
    EXPECT_EQ(set.entities, std::vector<vzObject*>{&mover});
    grid.AddCompileEntity(things[2].get());
    EXPECT_EQ(grid.baseId, 102);
    grid.QueryVisible(&camera, 1, 31, set);
    EXPECT_EQ(set.entities, (std::vector<vzObject*>{&mover, things[2].get()}));
    EXPECT_EQ(set.visibleEntities, (std::vector<vzObject*>{&mover, things[2].get()}));

    // A fresh set in an empty block has no last block: nothing from the blocks.
    vzVisibleSet fresh;
    camera = CameraAt(-50.0f, 50.0f);
    grid.QueryVisible(&camera, 1, 31, fresh);
    EXPECT_EQ(fresh.lastBlock, -1);
    EXPECT_EQ(fresh.entities, (std::vector<vzObject*>{&mover, things[2].get()}));
    scene.Remove(&mover);
    EXPECT_TRUE(grid.tested.empty());
}

TEST_F(GridTest, AFileForAnotherWorldKeepsItsBlocksAndTheRestIsNoBlock) {
    // The file holds 2 blocks; the world now makes 2 x 2 of the file's split count.
    folder.Put("Maps/World.VZV",
               VzvBytes(3, 2, vzVec3{}, vzVec3{100.0f, 10.0f, 100.0f}, 100, {Block{{100}, {}}, Block{{101}, {}}}));
    grid.baseId = 100;
    ASSERT_TRUE(grid.Load(u"Maps\\World.VZV"));
    grid.SetBounds(vzVec3{}, vzVec3{100.0f, 10.0f, 100.0f});
    vzVisibleSet set;
    // Block 1 (i 0, j 1) lies in the file: the city there is visible.
    vzCamera camera = CameraAt(-50.0f, 50.0f);
    grid.QueryVisible(&camera, 1, 31, set);
    EXPECT_EQ(set.entities, std::vector<vzObject*>{things[1].get()});
    // Block 3 lies past the file's two blocks: no block, no read past them.
    camera = CameraAt(50.0f, 50.0f);
    EXPECT_EQ(grid.BlockAt(camera.Position()), -1);
    vzVisibleSet other;
    grid.QueryVisible(&camera, 1, 31, other);
    EXPECT_TRUE(other.entities.empty());
    // A set whose last block was valid for a bigger file stays in range too.
    other.lastBlock = 3;
    camera = CameraAt(-50.0f, 50.0f);
    grid.blocks[1].entities.clear();
    grid.QueryVisible(&camera, 1, 31, other);
    EXPECT_TRUE(other.entities.empty());
}

TEST_F(GridTest, DestroyedEntitiesLeaveEveryList) {
    GridSplitCount() = 1;
    grid.BuildGrid(vzVec3{}, vzVec3{100.0f, 10.0f, 100.0f});
    Thing* doomed = things[1].get();
    grid.blocks[0].entities = {things[0].get(), doomed};
    grid.AddCompileEntity(doomed);
    grid.AddTestedEntity(doomed);
    grid.AddTestedEntity(doomed);  // once only
    EXPECT_EQ(grid.tested.size(), 1u);
    scene.Delete(things[1].release());
    things.erase(things.begin() + 1);
    EXPECT_EQ(grid.blocks[0].entities, std::vector<vzObject*>{things[0].get()});
    EXPECT_TRUE(grid.compileEntities.empty());
    EXPECT_TRUE(grid.tested.empty());
    vzVisibleSet set;
    vzCamera camera = CameraAt(0.0f, 0.0f);
    grid.QueryVisible(&camera, 1, 31, set);
    EXPECT_EQ(set.entities, std::vector<vzObject*>{things[0].get()});
}

// Records the debug lines it is asked to draw.
class LineVideo : public fakevideo::Video {
public:
    LineVideo() : fakevideo::Video(800, 600) {}
    void DrawDebugLine(const vzVec3& a, const vzVec3& b, const vzColour& colour) override {
        lines.push_back({a, b, colour});
    }
    struct Line {
        vzVec3 a, b;
        vzColour colour;
    };
    std::vector<Line> lines;
};

TEST_F(GridTest, DrawBlocksOutlinesTheBlocksInViewRedWhenEmpty) {
    GridSplitCount() = 2;
    grid.BuildGrid(vzVec3{}, vzVec3{100.0f, 10.0f, 100.0f});
    grid.blocks[1].entities = {things[0].get()};
    // A camera high above the middle, looking down at the whole grid.
    vzCamera camera;
    camera.SetPosition(vzVec3{0.0f, 1000.0f, 0.0f});
    camera.orientation.RotateAxisAngle(vzVec3{1.0f, 0.0f, 0.0f}, 1.5707963f);
    camera.Update();
    LineVideo video;
    grid.DrawBlocks(&video, &camera);
    ASSERT_EQ(video.lines.size(), 48u);
    int32_t white = 0;
    for (const LineVideo::Line& line : video.lines) white += line.colour == vzColour{1.0f, 1.0f, 1.0f, 1.0f} ? 1 : 0;
    EXPECT_EQ(white, 12);
    EXPECT_EQ(video.lines[12].colour, (vzColour{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(video.lines[0].colour, (vzColour{1.0f, 0.0f, 0.0f, 1.0f}));
    // Looking away, nothing is drawn.
    camera.orientation = vzQuat{};
    camera.orientation.RotateAxisAngle(vzVec3{1.0f, 0.0f, 0.0f}, -1.5707963f);
    camera.Update();
    video.lines.clear();
    grid.DrawBlocks(&video, &camera);
    EXPECT_TRUE(video.lines.empty());
}

TEST(GridListening, EntitiesJoinTheListTheirMessagesChoose) {
    Scene scene;
    vzOcclusionGrid grid;
    scene.AddListener(&grid);
    Thing occluder;
    Mover mover;
    gametest::Recorder drawn;
    scene.AddWithId(&occluder, 1);
    scene.AddWithId(&mover, 2);
    scene.AddWithId(&drawn, 3);
    EXPECT_EQ(grid.tested, std::vector<vzObject*>{&mover});
    EXPECT_EQ(grid.alwaysDrawn, std::vector<vzObject*>{&drawn});
    scene.Remove(&drawn);
    EXPECT_TRUE(grid.alwaysDrawn.empty());
    scene.Remove(&mover);
    scene.Remove(&occluder);
}

// -- Through the game module --------------------------------------------------------------------

class GridGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        vzEngine& engine = Engine();
        engine.input = &input;
        char cwd[4096] = {};
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        previous_ = cwd;
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
        VisibilityFileState() = -1;
        GridSplitCount() = 8;
        const std::vector<uint8_t> bytes = demodata::WorldFileBytes(demodata::DemoCity());
        folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override {
        game.reset();
        Engine().input = nullptr;
        FileSources::Instance().Clear();
        VisibilityFileState() = -1;
        GridSplitCount() = 80;
        ASSERT_EQ(chdir(previous_.c_str()), 0);
    }
    void StartGame(bool test) {
        game = std::make_unique<vzGameMLP>(test);
        game->world.name = u"Maps\\World.VZW";
        for (int32_t i = 0; i < 100000 && !game->IsLoadingDone(); ++i) game->RunLoadingStep();
    }

    TempFolder folder;
    gametest::ScriptedInput input;
    std::unique_ptr<vzGameMLP> game;

private:
    std::string previous_;
};

TEST_F(GridGameTest, TestStartCompilesWithoutADeviceAndTheNextGameReadsTheFile) {
    StartGame(true);
    vzOcclusionGrid& grid = game->world.grid;
    ASSERT_EQ(grid.blocks.size(), 64u);  // 1000 x 1000 at split count 8
    EXPECT_TRUE(game->commands.count(u"VISCOMPILE"));
    EXPECT_TRUE(game->commands.count(u"SPLITCOUNT"));
    // Settings are console commands that parse their value.
    game->ExecuteCommand(u"SPLITCOUNT", u" 4");
    EXPECT_EQ(GridSplitCount(), 4);
    game->ExecuteCommand(u"VIEWDISTANCE", u"300");
    EXPECT_FLOAT_EQ(GridViewDistance(), 300.0f);

    // The level's own world objects registered at load; this test counts two occluders only:
    // one in the middle of the city, one far outside any block's reach.
    EXPECT_FALSE(grid.compileEntities.empty());
    grid.compileEntities.clear();
    Thing near(vzVec3{0.0f, 0.0f, 0.0f});
    Thing far(vzVec3{20000.0f, 0.0f, 0.0f});
    game->container->Add(&near);
    game->container->Add(&far);
    grid.AddCompileEntity(&near);
    grid.AddCompileEntity(&far);
    ASSERT_TRUE(game->ExecuteCommand(u"VISCOMPILE", u""));
    ASSERT_EQ(grid.blocks.size(), 16u);
    // The four middle blocks reach the near occluder; merged, their neighbours (all the others)
    // list it too. No block lists the far one.
    const std::string unmerged = folder.Get("Maps/PreFuckWorld.VZV");
    const std::string merged = folder.Get("Maps/World.VZV");
    EXPECT_EQ(unmerged.size(), 43u + 16u * 32u + 4u * 4u);
    EXPECT_EQ(merged.size(), 43u + 16u * 32u + 16u * 4u);
    for (const vzGridBlock& block : grid.blocks) {
        EXPECT_EQ(std::count(block.entities.begin(), block.entities.end(), &far), 0);
        EXPECT_EQ(std::count(block.entities.begin(), block.entities.end(), &near), 1);
    }
    game->container->Remove(&near);
    game->container->Remove(&far);
    game.reset();

    // The next load of the process knows a file exists... once found out; a fresh process state
    // reads it instead of building.
    VisibilityFileState() = -1;
    StartGame(false);
    EXPECT_EQ(VisibilityFileState(), 1);
    EXPECT_EQ(game->world.grid.blocks.size(), 16u);
    EXPECT_EQ(game->world.grid.splitCount, 4);
    EXPECT_EQ(game->world.grid.halfExtents, game->world.boundsExtents);
    EXPECT_FALSE(game->commands.count(u"VISCOMPILE"));
    GridViewDistance() = 10000.0f;
}

// -- The compiler with a video driver -------------------------------------------------------------

namespace compile {

// A driver whose occlusion queries count what the occluders say they drew between BeginQuery and
// EndQuery; results arrive with the first flushing poll (or never).
class QueryVideo : public fakevideo::Video {
public:
    QueryVideo() : fakevideo::Video(800, 600) {}
    void SetRenderTarget(vzTexture* t) override {
        targets.push_back(t);
        targetWidths.push_back(t != nullptr ? t->GetWidth() : 0.0f);
    }
    void SetDepthStencil(vzDepthStencil* d) override { depths.push_back(d); }
    void BeginScene() override { ++scenes; }
    void Clear(uint32_t flags, const vzColour&, float, int32_t) override { clears.push_back(flags); }
    void CreateQuery(vzOcclusionQuery* q) override {
        q->video = this;
        live.push_back(q);
        ++created;
    }
    bool ReleaseQuery(vzOcclusionQuery* q) override {
        q->video = nullptr;
        std::erase(live, q);
        return true;
    }
    void BeginQuery(vzOcclusionQuery*) override { pixels = 0; }
    void EndQuery(vzOcclusionQuery* q) override {
        q->issued = 1;
        q->age = pixels;  // the count, kept until the poll
    }
    void PollQueries(bool flush) override {
        ++polls;
        if (!flush || !answer) return;
        const std::vector<vzOcclusionQuery*> copy = live;
        for (vzOcclusionQuery* q : copy)
            if (q->issued) {
                q->issued = 0;
                q->OnResult(!everythingVisible && q->age == 0);
            }
    }

    std::vector<vzTexture*> targets;  // deleted by the compiler when it is done
    std::vector<float> targetWidths;
    std::vector<vzDepthStencil*> depths;
    std::vector<uint32_t> clears;
    std::vector<vzOcclusionQuery*> live;
    int32_t scenes = 0;
    int32_t created = 0;
    int32_t polls = 0;
    int32_t pixels = 0;
    bool answer = true;
    bool everythingVisible = false;
};

// An occluder that draws pixels in the query pass when it is meant to be seen.
class Occluder : public vzObject {
    VZ_CLASS(Occluder, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestOccluder");
    Occluder(QueryVideo* v, vzVec3 place, bool seen) : video(v), position(place), visible(seen) {
        VZ_ON(msg::vzOcclusionData, OnOcclusionData);
        VZ_ON(msg::vzOcclusionRender, OnOcclusionRender);
    }
    void OnOcclusionData(vzOcclusionDataInfo* data) {
        data->halfExtents = vzVec3{20.0f, 20.0f, 20.0f};
        data->world = vzMatrix{};
        data->world.m[3][0] = position.x, data->world.m[3][1] = position.y, data->world.m[3][2] = position.z;
        data->range = 1.0f;
    }
    void OnOcclusionRender(vzOcclusionRenderInfo* draw) {
        ++renders[draw->pass & 1];
        EXPECT_EQ(draw->mask, 1u << draw->pass);
        if (draw->pass == 1 && visible) video->pixels += 100;
    }

    QueryVideo* video;
    vzVec3 position;
    bool visible;
    int32_t renders[2] = {};
};

class CompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
        const std::vector<uint8_t> bytes = demodata::WorldFileBytes(demodata::DemoCity());
        folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
        world.name = u"Maps\\World.VZW";
        using Step = float (vzWorld::*)(int32_t&);
        for (Step step : {&vzWorld::LoadHeader, &vzWorld::LoadCollision, &vzWorld::LoadPaths,
                          &vzWorld::LoadRenderGeometry, &vzWorld::LoadMaterials, &vzWorld::LoadWorldMeshes,
                          &vzWorld::LoadStaticObjects, &vzWorld::LoadDynamicObjects, &vzWorld::LoadHelpers}) {
            int32_t counter = 0;
            while ((world.*step)(counter) != 1.0f) {}
        }
        GridSplitCount() = 2;  // 2 x 2 blocks of 500
        scene.AddListener(&world.grid);
    }
    void TearDown() override {
        for (Occluder* o : {&inBlock, &seen, &hidden}) scene.Remove(o);
        GridSplitCount() = 80;
        FileSources::Instance().Clear();
    }
    void Register() {
        scene.AddWithId(&inBlock, 1);
        scene.AddWithId(&seen, 2);
        scene.AddWithId(&hidden, 3);
        for (Occluder* o : {&inBlock, &seen, &hidden}) world.grid.AddCompileEntity(o);
    }

    TempFolder folder;
    Scene scene;
    vzWorld world{nullptr};
    QueryVideo video;
    // One occluder inside block 0 (listed by the probe), two in block 3 (seen by queries or not).
    Occluder inBlock{&video, vzVec3{-500.0f, 0.0f, -500.0f}, false};
    Occluder seen{&video, vzVec3{500.0f, 0.0f, 500.0f}, true};
    Occluder hidden{&video, vzVec3{600.0f, 0.0f, 400.0f}, false};
};

TEST_F(CompileTest, BlocksListWhatTheirProbeHoldsAndWhatTheQueriesSaw) {
    Register();
    testsupport::LogCapture log;
    world.grid.Compile(world, &video);
    ASSERT_EQ(world.grid.blocks.size(), 4u);
    const std::vector<vzObject*>& first = world.grid.blocks[0].entities;
    EXPECT_EQ(std::count(first.begin(), first.end(), &inBlock), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), &seen), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), &hidden), 0);
    // The far block lists its own two by the probe, and the other one it could not see.
    const std::vector<vzObject*>& last = world.grid.blocks[3].entities;
    EXPECT_EQ(std::count(last.begin(), last.end(), &seen), 1);
    EXPECT_EQ(std::count(last.begin(), last.end(), &hidden), 1);
    EXPECT_EQ(std::count(last.begin(), last.end(), &inBlock), 0);
    // Four views a block, each cleared (depth and stencil) and ended by a poll.
    EXPECT_EQ(video.scenes, 16);
    EXPECT_EQ(std::count(video.clears.begin(), video.clears.end(), 6u), 16);
    EXPECT_EQ(log.Count(u"Sector 1 / 4"), 4u);
    EXPECT_EQ(log.Count(u"Occlusion completed after 1 runs"), 4u);
    EXPECT_TRUE(video.live.empty());  // every query released
    // The 512 target is bound first and the back buffer again at the end.
    ASSERT_EQ(video.targets.size(), 2u);
    ASSERT_NE(video.targets[0], nullptr);
    EXPECT_EQ(video.targetWidths[0], 512.0f);
    EXPECT_EQ(video.targets[1], nullptr);
    EXPECT_EQ(video.depths.back(), nullptr);
    // The probe's own occluder is never drawn for its block; the others are, in both passes.
    EXPECT_GT(seen.renders[0], 0);
    EXPECT_EQ(seen.renders[0], seen.renders[1]);
}

TEST_F(CompileTest, NodeQueriesListMiddleDistanceNodesAndMissingResultsGiveUp) {
    Register();
    video.everythingVisible = true;
    world.grid.Compile(world, &video);
    const std::vector<PathNode>& nodes = FirstPathGraph();
    bool anyNode = false;
    for (const vzGridBlock& block : world.grid.blocks) {
        for (int32_t n : block.nodes) {
            ASSERT_GE(n, 0);
            ASSERT_LT(n, static_cast<int32_t>(nodes.size()));
            anyNode = true;
        }
    }
    EXPECT_TRUE(anyNode);

    video.answer = false;
    testsupport::LogCapture log;
    world.grid.Compile(world, &video);
    EXPECT_EQ(log.Count(u"Occlusion test missed!!"), 4u);
    // Without answers the probe's own occluders are all a block lists.
    EXPECT_EQ(world.grid.blocks[0].entities, std::vector<vzObject*>{&inBlock});
}

}  // namespace compile

}  // namespace
