// The demo city loaded by the game module's loading steps and drawn on the real driver: from the
// south edge the camera sees a building straight ahead over the street; looking down a street
// it sees the street below and nothing ahead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_manager.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "game/world/water.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/world_writer.h"
#include "tests/support/video_device.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr uint32_t kBackground = 0xFF0000FFu;  // cleared blue
// The demo textures' flat colours (A8R8G8B8), lit fully by the default sky.
constexpr uint32_t kStreet = 0xFF606064u;
constexpr uint32_t kWall = 0xFFB04830u;

bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(d) > 3) return false;
    }
    return true;
}

class CityDrawTest : public testsupport::HeadlessWindowTest<kWidth, kHeight> {
protected:
    void SetUp() override {
        char previous[4096] = {};
        ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);
        demodata::Output out;
        demodata::WriteGameWorld(out);
        demodata::WriteWorld(out);
        demodata::WriteCityAmbience(out);  // the sea's texture and water effect
        // The generator's grid compile runs a game module without a video driver.
        if (WithVisibility()) demodata::WriteVisibility(out);
        ASSERT_EQ(chdir(previous), 0);
        ASSERT_TRUE(out.errors.empty());
        testsupport::PutDemoShaders(folder);
        FileSources::Instance().Reset(folder.Path());
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::AddFolderOnce(TextureResources(), u"Textures");

        RegisterTextureLoaders();
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kWidth, kHeight, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        Engine().video = &video;
        SetMeshVideo(&video);
        target = testsupport::CreatePictureTarget(video, kWidth, kHeight);
        ASSERT_NE(target, nullptr);

        // Whether the level has a visibility file is found out again for this game.
        VisibilityFileState() = -1;
        game = std::make_unique<vzGameMLP>(false);
        ASSERT_TRUE(gametest::LoadDemoCity(*game));
    }
    void TearDown() override {
        game.reset();
        delete target;
        SetMeshVideo(nullptr);
        Engine().video = nullptr;
        FileSources::Instance().Clear();
        VisibilityFileState() = -1;
    }
    virtual bool WithVisibility() const { return false; }

    // One frame of the world's passes from the camera into the render target.
    std::vector<uint32_t> Draw(const vzVec3& eye) {
        vzCamera camera;
        camera.SetViewport(vzIntRect{0, 0, kWidth, kHeight});
        camera.SetPosition(eye);
        camera.Update();  // looking down -z
        vzWorld& world = game->world;
        world.camera = &camera;
        video.BeginScene();
        video.PushRenderTarget(target);
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 1, 1}, 1.0f, 0);
        world.VisibilityPrePass(&camera, world.mainSet);
        world.SetViewProjection(&camera);
        world.SetFrameConstants();
        world.RenderPasses(&camera, 0, 32, world.mainSet);
        video.PopRenderTarget();
        video.EndScene();
        world.camera = nullptr;
        std::vector<int32_t> pixels;
        EXPECT_TRUE(video.ReadRenderTarget(target, pixels));
        return std::vector<uint32_t>(pixels.begin(), pixels.end());
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y * kWidth + x)]; }

    TempFolder folder;
    D3D9Video video;
    vzTexture* target = nullptr;
    std::unique_ptr<vzGameMLP> game;
};

TEST_F(CityDrawTest, TheStreetAndABuildingAppearWhereTheCameraLooks) {
    vzWorldRender& render = game->world.Renderer();
    ASSERT_EQ(render.staticObjects.size(), 15u);
    ASSERT_EQ(render.dynamicObjects.size(), 14u);
    ASSERT_NE(render.materials[0].shaderObject, nullptr);
    EXPECT_EQ(render.staticObjects[0]->scene, game->container.get());
    EXPECT_EQ(render.scene, game->container.get());

    // From the south edge, 40 up, towards the middle column of blocks: the wall of the block at
    // z = 400 fills the middle, the street the bottom rows, the sky above the roof.
    const std::vector<uint32_t> ahead = Draw({0.0f, 40.0f, 700.0f});
    EXPECT_PRED2(Near, At(ahead, kWidth / 2, kHeight / 2), kWall);
    EXPECT_PRED2(Near, At(ahead, kWidth / 2, kHeight - 2), kStreet);
    EXPECT_PRED2(Near, At(ahead, kWidth / 2, 1), kBackground);

    // Down the street at x = 200: street below, open to the horizon in the middle.
    const std::vector<uint32_t> street = Draw({200.0f, 40.0f, 700.0f});
    EXPECT_PRED2(Near, At(street, kWidth / 2, kHeight - 2), kStreet);
    EXPECT_PRED2(Near, At(street, kWidth / 2, kHeight / 2 - 2), kBackground);
    int walls = 0;
    for (uint32_t p : street) walls += Near(p, kWall) ? 1 : 0;
    EXPECT_GT(walls, 0);  // the blocks on either side
}

TEST_F(CityDrawTest, TheHarbourShowsTheSeaWithItsWaterEffect) {
    vzDynamicObject* sea = nullptr;
    for (vzDynamicObject* o : game->world.Renderer().dynamicObjects)
        if (o->name == vzString(u"DYNAMIC_WATER_SEA")) sea = o;
    ASSERT_NE(sea, nullptr);
    EXPECT_EQ(sea->kind, vzDynamicObject::kWater);
    // From above the quay, looking out over the sea: the water's blue in the bottom rows (the
    // plain style while the reflection option is off), the sky's clear colour above the horizon.
    const std::vector<uint32_t> view = Draw({1500.0f, 40.0f, 600.0f});
    const uint32_t water = At(view, kWidth / 2, kHeight - 2);
    const int b = static_cast<int>(water & 0xFF), g = static_cast<int>((water >> 8) & 0xFF),
              r = static_cast<int>((water >> 16) & 0xFF);
    EXPECT_GT(b, r + 80) << std::hex << water;
    EXPECT_GT(b, g) << std::hex << water;
    EXPECT_EQ(WaterMark(), Engine().frameNumber);  // the frame showed water
}

// The game module's own frame render from the camera at the eye (looking down -z), into the
// render target.
std::vector<uint32_t> DrawGameView(CityDrawTest& test, D3D9Video& video, vzTexture* target, vzGameMLP& game,
                                   const vzVec3& eye) {
    auto* camera = new vzEntityCamera;
    game.container->Add(camera);
    camera->SetViewport(vzIntRect{0, 0, kWidth, kHeight});
    camera->mode = kCamModeFree;
    camera->ownPosition = eye;
    game.camera = camera;
    game.world.camera = camera;
    video.BeginScene();
    video.PushRenderTarget(target);
    game.Render();
    video.PopRenderTarget();
    video.EndScene();
    game.camera = nullptr;
    game.world.camera = nullptr;
    game.container->Delete(camera);
    std::vector<int32_t> pixels;
    EXPECT_TRUE(video.ReadRenderTarget(target, pixels));
    (void)test;
    return std::vector<uint32_t>(pixels.begin(), pixels.end());
}

int WhitePixels(const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels) n += ((p >> 16) & 0xFF) > 220 && ((p >> 8) & 0xFF) > 220 && (p & 0xFF) > 220 ? 1 : 0;
    return n;
}

// "SHOWNODES" shows the traffic graphs in the game's own view: the posts of the crossings stand
// white over the street ahead; without it the view has no white at all.
TEST_F(CityDrawTest, ShownPathNodesAppearInTheGameView) {
    const vzVec3 eye{-200.0f, 30.0f, 700.0f};  // down the street at x = -200
    const int without = WhitePixels(DrawGameView(*this, video, target, *game, eye));
    game->world.worldFlags[0] = 1;
    const int with = WhitePixels(DrawGameView(*this, video, target, *game, eye));
    game->world.worldFlags[0] = 0;
    EXPECT_EQ(without, 0);
    EXPECT_GT(with, 3);
}

// The mirrored pass renders the scene again only while the settings' water reflection is on.
TEST_F(CityDrawTest, TheWaterReflectionOptionGatesTheMirroredPass) {
    vzWaterEffect* water = nullptr;
    for (const auto& [id, object] : game->container->Objects())
        if (auto* w = dynamic_cast<vzWaterEffect*>(object)) water = w;
    ASSERT_NE(water, nullptr);
    const bool saved = WorldObjectSettings().waterReflection;
    const vzVec3 eye{1500.0f, 40.0f, 600.0f};  // over the sea
    WorldObjectSettings().waterReflection = false;
    Draw(eye);
    EXPECT_EQ(WaterMark(), Engine().frameNumber);
    EXPECT_TRUE(water->visibleSet.batches.empty()) << "no mirrored view was prepared";
    WorldObjectSettings().waterReflection = true;
    Draw(eye);
    EXPECT_EQ(water->visibleSet.batches.size(), game->world.Renderer().materials.size());
    WorldObjectSettings().waterReflection = saved;
}

// The same city with the visibility file the generator compiled beside it.
class CityGridDrawTest : public CityDrawTest {
protected:
    bool WithVisibility() const override { return true; }
};

TEST_F(CityGridDrawTest, TheGridFromTheFileShowsTheStreetAndTheBuilding) {
    vzWorld& world = game->world;
    vzWorldRender& render = world.Renderer();
    ASSERT_EQ(VisibilityFileState(), 1);
    ASSERT_EQ(render.staticObjects.size(), 15u);
    // The file's blocks were read: no compile list, ids counted from the first static object.
    ASSERT_FALSE(world.grid.blocks.empty());
    EXPECT_TRUE(world.grid.compileEntities.empty());
    EXPECT_EQ(world.grid.baseId, render.staticObjects[0]->id);
    vzWorldObject* ground = render.staticObjects[0];
    vzWorldObject* building = render.staticObjects[6];  // the block at (0, 400)
    ASSERT_EQ(building->name, vzString(u"Building_5"));

    const vzVec3 eye{0.0f, 40.0f, 700.0f};
    ASSERT_GE(world.grid.BlockAt(eye), 0);
    const std::vector<uint32_t> ahead = Draw(eye);
    const std::vector<vzObject*>& seen = world.mainSet.visibleEntities;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), ground), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), building), 1);
    // Drawn through the batches, not through vzRender of their own.
    const std::vector<vzObject*>& rendered = world.mainSet.entities;
    EXPECT_EQ(std::count(rendered.begin(), rendered.end(), building), 0);
    EXPECT_PRED2(Near, At(ahead, kWidth / 2, kHeight / 2), kWall);
    EXPECT_PRED2(Near, At(ahead, kWidth / 2, kHeight - 2), kStreet);
    EXPECT_PRED2(Near, At(ahead, kWidth / 2, 1), kBackground);
}

}  // namespace
