// The world's collision geometry (through the game module's loading steps and the physics world),
// the impact sound sets and the street lights' ground pools.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/main/engine.h"
#include "engine/physics/body.h"
#include "engine/render/camera.h"
#include "game/world/world.h"
#include "game/world/world_geometry.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"
#include "tests/engine/ui/fake_video.h"
#include "tests/game/world/game_fixture.h"
#include "tests/game/world/world_file_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/quiet_audio.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"
#include "tools/demodata/world_writer.h"

namespace {

// Loads a world file from a temporary folder through the game module's nine steps.
class GeometryTest : public gametest::WorldFileTest {
protected:
    void Load(const demodata::WorldSpec& world) { LoadWorld(world); }
};

// Records the damage that reaches it.
class DamageSink : public vzObject {
    VZ_CLASS(DamageSink, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestDamageSink");
    DamageSink() { VZ_ON(msg::vzDamageMessage, OnDamage); }
    void OnDamage(vzDamageMessage* damage) { hits.push_back(*damage); }
    std::vector<vzDamageMessage> hits;
};

TEST_F(GeometryTest, DemoCityGroundHoldsABoxAndThePlaneDestroysWhatFalls) {
    Load(demodata::DemoCity());
    vzWorld& world = game->world;
    ASSERT_NE(world.worldGeometry, nullptr);
    EXPECT_EQ(world.collisionGeometry, world.worldGeometry);
    EXPECT_EQ(world.worldGeometry->scene, game->container.get());
    // The ground, the buildings' blocks, the solid walls along its edges and the floors and rims
    // beyond them.
    EXPECT_EQ(world.worldGeometry->Vertices().Count(), 172);
    EXPECT_EQ(world.worldGeometry->Indices().Count(), 230);

    // A crate dropped on the street comes to rest on the ground: the mesh faces up.
    DamageSink crateOwner, fallingOwner;
    vzGeomBox crate(vzVec3{5.0f, 5.0f, 5.0f});
    crate.owner = &crateOwner;
    vzBody body(&world.physics);
    body.SetGeom(&crate);
    body.SetMass(10.0f);
    body.SetBoxInertia(vzVec3{5.0f, 5.0f, 5.0f});
    body.SetPosition(vzVec3{30.0f, 40.0f, 30.0f});
    body.Enable();
    crate.AddToSpace(&world.physics);
    // A sphere outside the city falls to the plane.
    vzGeomSphere falling(5.0f);
    falling.owner = &fallingOwner;
    vzBody fallingBody(&world.physics);
    fallingBody.SetGeom(&falling);
    fallingBody.SetMass(10.0f);
    fallingBody.SetSphereInertia(5.0f);
    fallingBody.SetPosition(vzVec3{5000.0f, 0.0f, 5000.0f});
    fallingBody.Enable();
    falling.AddToSpace(&world.physics);
    for (int32_t i = 0; i < 300; ++i) world.Step(1.0f / 75.0f);
    EXPECT_NEAR(body.GetPosition().y, 5.0f, 1.0f);
    EXPECT_TRUE(crateOwner.hits.empty());
    ASSERT_FALSE(fallingOwner.hits.empty());
    const vzDamageMessage& damage = fallingOwner.hits.front();
    EXPECT_EQ(damage.source, nullptr);
    EXPECT_FLOAT_EQ(damage.amount, 5000000.0f);
    EXPECT_EQ(damage.kind, 4);
    EXPECT_EQ(damage.force, 1);
    // The crate pushes on the city: its impulses are summed per body until a tenth frame.
    ASSERT_FALSE(world.worldGeometry->impulses.empty());
    EXPECT_EQ(world.worldGeometry->impulses.front().body, &body);
    EXPECT_GT(world.worldGeometry->impulses.front().sum.y, 0.0f);
    Engine().frameNumber = 20;
    world.worldGeometry->FlushImpulses();
    EXPECT_TRUE(world.worldGeometry->impulses.empty());
    crate.RemoveFromSpace();
    falling.RemoveFromSpace();
}

// The city's edges are closed: a body rolling fast toward each edge of the ground stays on it.
TEST_F(GeometryTest, DemoCityEdgeWallsKeepWhatRollsTowardThemOnTheGround) {
    Load(demodata::DemoCity());
    vzWorld& world = game->world;
    const vzVec3 toward[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const vzVec3& d : toward) {
        DamageSink owner;
        vzGeomSphere ball(5.0f);
        ball.owner = &owner;
        vzBody body(&world.physics);
        body.SetGeom(&ball);
        body.SetMass(10.0f);
        body.SetSphereInertia(5.0f);
        body.SetPosition(vzVec3{d.x * 900.0f, 5.0f, d.z * 900.0f});
        body.SetLinearVelocity(vzVec3{d.x * 400.0f, 0.0f, d.z * 400.0f});
        body.Enable();
        ball.AddToSpace(&world.physics);
        for (int32_t i = 0; i < 150; ++i) world.Step(1.0f / 75.0f);
        const vzVec3 at = body.GetPosition();
        EXPECT_LT(std::fabs(at.x), 1000.0f) << d.x << " " << d.z;
        EXPECT_LT(std::fabs(at.z), 1000.0f) << d.x << " " << d.z;
        EXPECT_GT(at.y, 0.0f) << d.x << " " << d.z;
        EXPECT_TRUE(owner.hits.empty()) << d.x << " " << d.z;
        ball.RemoveFromSpace();
    }
}

// A chassis-sized box shoved into the edge wall at a blast's speed, or put into it less than half
// its width, is held inside the city. (Deeper than that, the mesh's triangles let it through:
// the floor beyond the wall catches it, below.)
TEST_F(GeometryTest, DemoCityEdgeWallsHoldACarShovedIntoThem) {
    Load(demodata::DemoCity());
    vzWorld& world = game->world;
    const vzVec3 half{10.0f, 6.0f, 22.0f};
    struct Case {
        float into;
        float speed;
    };
    for (const Case& c : {Case{0.0f, 600.0f}, Case{6.0f, 0.0f}, Case{6.0f, 100.0f}}) {
        DamageSink owner;
        vzGeomBox box(half);
        box.owner = &owner;
        vzBody body(&world.physics);
        body.SetGeom(&box);
        body.SetMass(1000.0f);
        body.SetBoxInertia(half);
        // The wall's inner face stands at 995.
        body.SetPosition(vzVec3{995.0f - half.x + c.into, 8.0f, 0.0f});
        body.SetLinearVelocity(vzVec3{c.speed, 0.0f, 0.0f});
        body.Enable();
        box.AddToSpace(&world.physics);
        float lowest = 1000.0f;
        for (int32_t i = 0; i < 150; ++i) {
            world.Step(1.0f / 75.0f);
            lowest = std::min(lowest, body.GetPosition().y);
        }
        EXPECT_LT(body.GetPosition().x, 995.0f) << c.into << " " << c.speed;
        EXPECT_GT(lowest, 0.0f) << c.into << " " << c.speed;
        EXPECT_TRUE(owner.hits.empty()) << c.into << " " << c.speed;
        box.RemoveFromSpace();
    }
}

// What still gets over an edge wall lands on the floor beyond it, or falls into the harbour's
// sea and rests on its bed: nothing falls out of the world.
TEST_F(GeometryTest, DemoCityCatchesWhatGetsOverItsEdgeWalls) {
    Load(demodata::DemoCity());
    vzWorld& world = game->world;
    struct Case {
        vzVec3 at;
        float floor;
    };
    for (const Case& c : {Case{{0, 300, -1200}, 0.0f}, Case{{0, 300, 1200}, 0.0f}, Case{{-1200, 300, 0}, 0.0f},
                          Case{{1200, 300, 800}, 0.0f}, Case{{1200, 300, 0}, -200.0f}}) {
        DamageSink owner;
        vzGeomSphere ball(5.0f);
        ball.owner = &owner;
        vzBody body(&world.physics);
        body.SetGeom(&ball);
        body.SetMass(10.0f);
        body.SetSphereInertia(5.0f);
        body.SetPosition(c.at);
        body.Enable();
        ball.AddToSpace(&world.physics);
        for (int32_t i = 0; i < 600; ++i) world.Step(1.0f / 75.0f);
        EXPECT_NEAR(body.GetPosition().y, c.floor + 5.0f, 1.0f) << c.at.x << " " << c.at.z;
        ball.RemoveFromSpace();
    }
}

TEST_F(GeometryTest, ACrateHitByAFallingBodyTakesABodyAndTumbles) {
    Load(demodata::DemoCity());
    vzWorld& world = game->world;
    vzDynamicObject* crate = nullptr;
    for (vzDynamicObject* object : world.Renderer().dynamicObjects)
        if (object->name == vzString(u"DYNAMIC_CRATE_01")) crate = object;
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->kind, vzDynamicObject::kBreakableNoGround);
    // The demo's props fall through the city once hit; this one is to land on the ground, which
    // moving objects meet through the world's collision geometry.
    crate->kind = vzDynamicObject::kBreakable;
    // The loader put the crates' space into the physics world's space.
    ASSERT_NE(world.physics.GetSpace(), nullptr);
    ASSERT_NE(world.Renderer().dynamicSpace, nullptr);
    // Its impact set is the last attachment.
    ASSERT_NE(crate->attachments, nullptr);
    EXPECT_EQ(crate->attachments, ImpactSoundSet(ImpactSetForName(crate->name)));

    // The crates' space only meets what moves near the game camera.
    vzCamera camera;
    camera.SetPosition(crate->position + vzVec3{0.0f, 50.0f, 100.0f});
    camera.Update();
    world.camera = &camera;
    // A heavy ball of a category that breaks things drops onto it.
    DamageSink ballOwner;
    vzGeomSphere ball(5.0f);
    ball.owner = &ballOwner;
    ball.SetCategoryBits(0x40);
    ball.SetCollideBits(0xFFFFFFFFu);
    vzBody ballBody(&world.physics);
    ballBody.SetGeom(&ball);
    ballBody.SetMass(50.0f);
    ballBody.SetSphereInertia(5.0f);
    ballBody.SetPosition(crate->worldBox.centre + vzVec3{2.0f, 40.0f, 0.0f});
    ballBody.Enable();
    ball.AddToSpace(&world.physics);
    const vzVec3 home = crate->position;
    for (int32_t i = 0; i < 150 && crate->body == nullptr; ++i) world.Step(1.0f / 75.0f);
    ASSERT_NE(crate->body, nullptr);
    // Now moving, the grid tests it every frame.
    EXPECT_EQ(std::count(world.grid.tested.begin(), world.grid.tested.end(), crate), 1);
    for (int32_t i = 0; i < 150; ++i) world.Step(1.0f / 75.0f);
    // Pushed by the ball, it stays on the ground: it neither sinks through the city nor lets the
    // ball through.
    EXPECT_GT((crate->GetPosition() - home).Length(), 0.05f);
    EXPECT_NEAR(crate->GetPosition().y, home.y, 2.0f);
    EXPECT_GT(ballBody.GetPosition().y, crate->GetPosition().y);
    // Home again, it leaves the tested list.
    crate->ResetToStatic();
    EXPECT_EQ(crate->body, nullptr);
    EXPECT_EQ(std::count(world.grid.tested.begin(), world.grid.tested.end(), crate), 0);
    world.camera = nullptr;
}

TEST_F(GeometryTest, AMissingWorldStillGivesTheSpaceAndAnEmptyGeometry) {
    game->world.name = u"Maps\\None.VZW";
    for (int32_t i = 0; i < 100 && !game->IsLoadingDone(); ++i) game->RunLoadingStep();
    ASSERT_NE(game->world.worldGeometry, nullptr);
    EXPECT_NE(game->world.physics.GetSpace(), nullptr);
    EXPECT_EQ(game->world.worldGeometry->Indices().Count(), 0);
    EXPECT_TRUE(game->world.grid.blocks.empty());  // no extents: no grid
    // The dynamic objects' space and the renderer join the world all the same.
    EXPECT_NE(game->world.Renderer().dynamicSpace, nullptr);
    EXPECT_EQ(game->world.Renderer().scene, game->container.get());
}

// The demo city's street lights are lamps that show their pools: each has one on the street and
// its object is of a kind that tells its lights when it is seen, with the pool's wider box.
TEST_F(GeometryTest, TheDemoCitysStreetLightsShowTheirPools) {
    Load(demodata::DemoCity());
    int32_t lamps = 0;
    for (vzDynamicObject* object : game->world.Renderer().dynamicObjects) {
        if (!object->name.StartsWith(u"BULB")) continue;
        ++lamps;
        EXPECT_NE(object->kind, vzDynamicObject::kStatic) << NarrowFromWide(object->name);
        EXPECT_EQ(object->groundPool, 1) << NarrowFromWide(object->name);
        for (const auto& owned : object->ownedAttachments)
            if (auto* light = dynamic_cast<vzLightDecal*>(owned.get())) {
                EXPECT_EQ(light->poolPresent, 1);
            }
    }
    EXPECT_EQ(lamps, 4);
}

TEST_F(GeometryTest, AWorldWithABadHeaderStillGivesTheDynamicSpaceAndTheRenderer) {
    std::vector<uint8_t> bytes = demodata::WorldFileBytes(demodata::SmallestWorld());
    bytes[0] = 'X';
    folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
    game->world.name = u"Maps\\World.VZW";
    for (int32_t i = 0; i < 100 && !game->IsLoadingDone(); ++i) game->RunLoadingStep();
    ASSERT_TRUE(game->IsLoadingDone());
    EXPECT_NE(game->world.Renderer().dynamicSpace, nullptr);
    EXPECT_EQ(game->world.Renderer().scene, game->container.get());
}

// A street light whose ray finds the ground sets its object's ground-pool flag, whatever the
// object's class; the lights' neighbours are counted by where their objects stand.
TEST_F(GeometryTest, StreetLightsOnTheGroundSetTheirObjectsPoolFlag) {
    demodata::WorldSpec layout = demodata::SmallestWorld();
    auto add = [&](const char* name, const char* text, vzVec3 at, vzQuat turn, int32_t cls) {
        layout.dynamicObjects.push_back({name, text, at, turn, 0, cls, {5, 5, 5}, cls != 0 ? 1 : 0});
    };
    add("LAMP", "x -lightdecal", {-500, 40, -500}, {}, 0);
    add("POST", "-LIGHTDECAL -LIGHTFLARE", {-500, 5, 500}, {}, 0);
    add("TRAFFICLITEAB1_STATE02_BOX017", "-LIGHTDECAL", {500, 40, 500}, {}, 1);
    add("HIGH", "-LIGHTDECAL", {500, 300, -500}, {}, 0);  // the ray ends 200 above the ground
    // A lamp hung upside down (its light 20 below it) amid four upright ones 70 away: their
    // objects are neighbours, their lights 80 apart are not.
    add("MIDDLE", "-LIGHTDECAL", {0, 40, 0}, {1.0f, 0.0f, 0.0f, 0.0f}, 0);
    for (vzVec3 at : {vzVec3{70, 40, 0}, vzVec3{-70, 40, 0}, vzVec3{0, 40, 70}, vzVec3{0, 40, -70}})
        add("ROUND", "-LIGHTDECAL", at, {}, 0);
    Load(layout);
    ASSERT_FALSE(game->world.loadFailed);
    const auto& objects = game->world.Renderer().dynamicObjects;
    ASSERT_EQ(objects.size(), 9u);
    auto pool = [](vzDynamicObject* object) {
        for (const auto& owned : object->ownedAttachments)
            if (auto* light = dynamic_cast<vzLightDecal*>(owned.get())) return static_cast<int>(light->poolPresent);
        return -1;
    };
    const int expectedFlag[9] = {1, 1, 1, 0, 1, 1, 1, 1, 1};
    const int expectedPool[9] = {1, 1, 1, 0, 0, 1, 1, 1, 1};
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->groundPool, expectedFlag[i]) << i;
        EXPECT_EQ(pool(objects[i]), expectedPool[i]) << i;
    }
}

TEST_F(GeometryTest, ShowCollisionTogglesAndPrintsTheCountsEachTime) {
    Load(demodata::DemoCity());
    ShowCollision() = false;
    testsupport::LogCapture log;
    ASSERT_TRUE(game->ExecuteCommand(u"SHOWCOLLISION", u""));
    EXPECT_TRUE(ShowCollision());
    ASSERT_TRUE(game->ExecuteCommand(u"SHOWCOLLISION", u""));
    EXPECT_FALSE(ShowCollision());
    EXPECT_EQ(log.Count(u"VertexCount = 172"), 2u);
    EXPECT_EQ(log.Count(u"TriangleCount = 230"), 2u);
}

// Counts the debug lines it is asked to draw.
class GeometryLineVideo : public fakevideo::Video {
public:
    GeometryLineVideo() : fakevideo::Video(800, 600) {}
    void DrawDebugLine(const vzVec3& from, const vzVec3& to, const vzColour& colour) override {
        ++lines;
        ends.emplace_back(from, to);
        EXPECT_EQ(colour, (vzColour{1.0f, 1.0f, 1.0f, 1.0f}));
    }
    int32_t lines = 0;
    std::vector<std::pair<vzVec3, vzVec3>> ends;
};

TEST_F(GeometryTest, TheDebugViewDrawsTheTrianglesInViewInPassSixteen) {
    Load(demodata::DemoCity());
    GeometryLineVideo video;
    Engine().video = &video;
    vzCamera camera;
    camera.SetPosition(vzVec3{0.0f, 500.0f, 0.0f});
    camera.orientation.RotateAxisAngle(vzVec3{1.0f, 0.0f, 0.0f}, 1.5707963f);
    camera.Update();
    struct Case {
        bool show;
        int32_t pass;
        int32_t lines;
    };
    // In view from above (their bounding spheres meet the view): 164 of the 230 triangles, the
    // ground's, the buildings', the edge walls' and those of the floors and rims beyond them that
    // reach in, three lines each.
    for (const Case& c : {Case{true, 16, 492}, Case{true, 15, 0}, Case{false, 16, 0}}) {
        ShowCollision() = c.show;
        video.lines = 0;
        vzRenderInfo info;
        info.camera = &camera;
        info.pass = c.pass;
        info.mask = 1u << c.pass;
        game->world.worldGeometry->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
        EXPECT_EQ(video.lines, c.lines) << c.pass;
    }
    // The lines of the debug view are the edges of the geometry's triangles, each closed.
    vzWorldGeometry& geometry = *game->world.worldGeometry;
    const vzArray<vzVec3>& v = geometry.Vertices();
    ASSERT_EQ(video.ends.size() % 3, 0u);
    for (size_t i = 0; i + 2 < video.ends.size(); i += 3) {
        const vzVec3 a = video.ends[i].first, b = video.ends[i + 1].first, c = video.ends[i + 2].first;
        EXPECT_EQ(video.ends[i].second, b);
        EXPECT_EQ(video.ends[i + 1].second, c);
        EXPECT_EQ(video.ends[i + 2].second, a);
        bool found = false;
        for (const vzTriMeshTriangle& t : geometry.Indices())
            found = found || (v[static_cast<int32_t>(t.index[0])] == a && v[static_cast<int32_t>(t.index[1])] == b &&
                              v[static_cast<int32_t>(t.index[2])] == c);
        EXPECT_TRUE(found) << "line " << i << " is not the edge of a triangle of the geometry";
    }
    // Looking up into the sky from high above, the ground is culled (by each triangle's sphere).
    ShowCollision() = true;
    camera.SetPosition(vzVec3{0.0f, 3000.0f, 0.0f});
    camera.orientation = vzQuat{};
    camera.orientation.RotateAxisAngle(vzVec3{1.0f, 0.0f, 0.0f}, -1.5707963f);
    camera.Update();
    video.lines = 0;
    vzRenderInfo info;
    info.camera = &camera;
    info.pass = 16;
    game->world.worldGeometry->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
    EXPECT_EQ(video.lines, 0);
    ShowCollision() = false;
    Engine().video = nullptr;
}

TEST_F(GeometryTest, ShotsOnTheCityStartFiresOnlyOfKindZeroAndNearTheCamera) {
    Load(demodata::DemoCity());
    vzWorldGeometry& geometry = *game->world.worldGeometry;
    // On the heap: the world keeps the pointer until the end of the test.
    auto camera = std::make_unique<vzCamera>();
    game->world.camera = camera.get();
    struct Case {
        int32_t kind;
        vzVec3 point;
        bool fires;
    };
    for (const Case& c : {Case{0, {10.0f, 0.0f, 0.0f}, true}, Case{2, {10.0f, 0.0f, 0.0f}, false},
                          Case{0, {1000.0f, 0.0f, 0.0f}, false}}) {
        geometry.firesStarted = 0;
        // One shot in 32 starts a fire: 3200 shots start some (the generator is the game's own).
        for (int32_t i = 0; i < 3200; ++i) {
            vzExtDamageMessage shot;
            shot.damage.kind = c.kind;
            shot.hitPoint = c.point;
            shot.hitDirection = vzVec3{0.0f, 1.0f, 0.0f};
            game->world.worldGeometry->HandleMessage(msg::vzExtDamageMessage.id, &shot, sizeof(shot), 0);
        }
        EXPECT_EQ(geometry.firesStarted > 0, c.fires) << c.kind;
        if (c.fires) {
            EXPECT_GT(geometry.firesStarted, 50);
            EXPECT_LT(geometry.firesStarted, 150);
            EXPECT_EQ(geometry.lastFirePoint, (vzVec3{10.0f, 15.0f, 0.0f}));
        }
    }
    game->world.camera = nullptr;
}

// -- Impact sound sets --------------------------------------------------------------------------

class FakeSound : public testsupport::QuietSound {
public:
    explicit FakeSound(std::vector<std::string>* log, int32_t index) : log_(log), index_(index) {}
    void Play(bool loop) override { log_->push_back("play " + std::to_string(index_) + (loop ? " loop" : "")); }
    void Stop() override { log_->push_back("stop " + std::to_string(index_)); }
    void Set3DPosition(const vzVec3& p) override { position = p; }

    vzVec3 position;

private:
    std::vector<std::string>* log_;
    int32_t index_;
};

class FakeAudio : public testsupport::QuietAudio {
public:
    vzSound* CreateSound(vzSoundDesc& desc) override {
        names.push_back(desc.name);
        return new FakeSound(&log, static_cast<int32_t>(names.size()) - 1);
    }
    void DestroySound(vzSound* sound) override {
        ++destroyed;
        delete sound;
    }

    std::vector<vzString> names;
    std::vector<std::string> log;
    int32_t destroyed = 0;
};

class SoundSetTest : public ::testing::Test {
protected:
    // A short tone as a WAV file.
    void PutWav(const std::string& name) { testsupport::PutToneWav(folder, name); }

    void SetUp() override {
        previous_ = Audio();
        SetAudio(&audio);
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
    }
    void TearDown() override {
        SetAudio(previous_);
        FileSources::Instance().Clear();
    }

    TempFolder folder;
    FakeAudio audio;

private:
    vzAudio* previous_ = nullptr;
};

TEST_F(SoundSetTest, PlaysOncePerFrameRoundRobinOverEightVariants) {
    PutWav("Audio/Hit_Metal1.WAV");
    PutWav("Audio/Hit_Metal2.WAV");
    PutWav("Audio/Hit_Wood1.WAV");  // another set's file
    {
        vzSoundSet set(u"Hit_Metal");
        ASSERT_EQ(set.sounds.size(), 8u);
        auto* first = static_cast<FakeSound*>(set.sounds[0]);
        EXPECT_FLOAT_EQ(first->minD, 25.0f);
        EXPECT_FLOAT_EQ(first->maxD, 250.0f);

        Engine().frameNumber = 40;
        set.Play(vzVec3{1.0f, 2.0f, 3.0f});
        set.Play(vzVec3{9.0f, 9.0f, 9.0f});  // same frame: nothing
        EXPECT_EQ(audio.log, (std::vector<std::string>{"stop 0", "play 0"}));
        EXPECT_EQ(first->position, (vzVec3{1.0f, 2.0f, 3.0f}));
        // Nine frames later the ninth play has gone round to the first variant again.
        for (int32_t frame = 41; frame < 49; ++frame) {
            Engine().frameNumber = frame;
            set.Play(vzVec3{});
        }
        ASSERT_EQ(audio.log.size(), 18u);
        EXPECT_EQ(audio.log[14], "stop 7");
        EXPECT_EQ(audio.log[16], "stop 0");
    }
    EXPECT_EQ(audio.destroyed, 8);
}

TEST_F(SoundSetTest, ASetWithoutFilesLogsAndStaysSilent) {
    testsupport::LogCapture log;
    vzSoundSet set(u"Hit_Cone");
    EXPECT_TRUE(log.Has(u"Hit_Cone not found"));
    EXPECT_TRUE(set.sounds.empty());
    set.Play(vzVec3{});
    EXPECT_TRUE(audio.log.empty());
}

TEST_F(SoundSetTest, TheWorldMakesItsEightSetsInOrder) {
    folder.Put("Audio/Hit_Traffic1.WAV", "x");
    testsupport::LogCapture log;
    MakeImpactSoundSets();
    ASSERT_EQ(ImpactSoundSets().size(), 8u);
    EXPECT_EQ(ImpactSoundSet(kHitTraffic)->name, vzString(u"Hit_Traffic"));
    EXPECT_EQ(ImpactSoundSet(kHitTraffic)->sounds.size(), 8u);
    EXPECT_TRUE(ImpactSoundSet(kHitWood)->sounds.empty());
    EXPECT_EQ(log.Count(u"Hit_Wood not found"), 1u);
    EXPECT_EQ(ImpactSoundSet(8), nullptr);
    ImpactSoundSets().clear();
}

// -- Street-light pools -------------------------------------------------------------------------

class Lamp : public vzAttachmentHost {
public:
    void AddAttachment(vzAttachment* a) override { chain.push_back(a); }
    vzMatrix AttachmentPose() const override { return pose; }
    vzBox& AttachmentBox() override { return box; }

    std::vector<vzAttachment*> chain;
    vzMatrix pose;
    vzBox box{{0.0f, 10.0f, 0.0f}, {5.0f, 10.0f, 5.0f}};
};

TEST(LightDecal, GroundPoolReachesTheBoxDownAndLiesSquareAroundTheHit) {
    Lamp lamp;
    vzLightDecal light;
    EXPECT_EQ(light.chainable, 1);
    light.Attach(&lamp, false);
    ASSERT_EQ(lamp.chain.size(), 1u);
    light.PlaceGroundPool(vzVec3{3.0f, 0.0f, 4.0f}, vzMatrix{});
    EXPECT_EQ(light.poolPresent, 1);
    // Top face and horizontal extent unchanged; 100 lower: centre y 50 lower, half y 50 larger.
    EXPECT_FLOAT_EQ(lamp.box.centre.y, -40.0f);
    EXPECT_FLOAT_EQ(lamp.box.halfExtents.y, 60.0f);
    EXPECT_FLOAT_EQ(lamp.box.centre.y + lamp.box.halfExtents.y, 20.0f);
    EXPECT_FLOAT_EQ(lamp.box.halfExtents.x, 5.0f);
    EXPECT_FLOAT_EQ(lamp.box.centre.x, 0.0f);
    const float s = light.pool.corners[3].x - 3.0f;
    EXPECT_GE(s, 150.0f);
    EXPECT_LE(s, 225.0f);
    EXPECT_EQ(light.pool.corners[0], (vzVec3{3.0f - s, 0.0f, 4.0f - s}));
    EXPECT_EQ(light.pool.corners[1], (vzVec3{3.0f - s, 0.0f, 4.0f + s}));
    EXPECT_EQ(light.pool.uv[2], (vzVec2{1.0f, 0.0f}));
}

TEST_F(GeometryTest, StreetLightFindsTheGroundWithinItsRay) {
    Load(demodata::DemoCity());
    Lamp lamp;
    vzLightDecal light;
    light.Attach(&lamp, false);
    // Over the street west of the middle block.
    EXPECT_FALSE(light.PlaceOnGround(game->world, vzVec3{-200.0f, 150.0f, 0.0f}));  // 150 up: out of reach
    EXPECT_EQ(light.poolPresent, 0);
    ASSERT_TRUE(light.PlaceOnGround(game->world, vzVec3{-200.0f, 60.0f, 0.0f}));
    EXPECT_EQ(light.poolPresent, 1);
    // The pool lies flat on the ground (the kept point is 1.6 above the contact).
    EXPECT_NEAR(light.pool.corners[0].y, 1.6f, 0.01f);
    EXPECT_NEAR(light.pool.corners[3].y, 1.6f, 0.01f);
}

}  // namespace
