// What the effect tests share: the real Direct3D 9 driver on a hidden 64 x 64 window over the
// built demo data, a camera 20 units in front of the plane z = 0 (looking down -z, so the plane
// fills the picture at about 2 pixels a unit), a parent block holding the camera's "View" and
// "Proj" as the world sets them, and frames read back pixel by pixel. GameDeviceTest is the
// running game's version: a game module with the effects installed over the same driver, drawn
// through the world's own passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/shader_vars.h"
#include "engine/render/skeleton.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "game/effects/game_effects.h"
#include "game/links/install.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_mlp.h"
#include "game/world/game_names.h"
#include "game/world/world.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/video_device.h"

namespace effecttest {

constexpr int kSize = 64;

class EffectDeviceTest : public testsupport::HeadlessWindowTest<kSize, kSize> {
protected:
    static void SetUpTestSuite() {
        HeadlessWindowTest::SetUpTestSuite();
        if (HasFatalFailure()) return;
        testsupport::ReadPicturesFrom(QZ_DEMO_DATA);
    }
    static void TearDownTestSuite() {
        FileSources::Instance().Clear();
        HeadlessWindowTest::TearDownTestSuite();
    }

    void SetUp() override {
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kSize, kSize, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        SetMeshVideo(&video);
        target.reset(testsupport::CreatePictureTarget(video, kSize, kSize));
        ASSERT_NE(target, nullptr);
        camera.SetViewport(vzIntRect{0, 0, kSize, kSize});
        camera.SetPosition(vzVec3{0.0f, 0.0f, 20.0f});
        camera.SetFarClip(30000.0f);  // the game camera's
        UpdateCamera();
        world_ = IdentityMatrix;
        block.SetMatrix(block.Declare(u"View", kShaderVarMatrix, false), &view_.m[0][0]);
        block.SetMatrix(block.Declare(u"Proj", kShaderVarMatrix, false), &proj_.m[0][0]);
        block.SetMatrix(block.Declare(u"World", kShaderVarMatrix, false), &world_.m[0][0]);
    }
    void TearDown() override {
        target.reset();
        SetMeshVideo(nullptr);
    }

    // After a change of the camera: its matrices, and "View" and "Proj" as the world sets them.
    void UpdateCamera() {
        camera.Update();
        camera.view.Transpose(view_);
        camera.projection.Transpose(proj_);
        block.SetMatrix(ShaderVarId(u"View"), &view_.m[0][0]);
        block.SetMatrix(ShaderVarId(u"Proj"), &proj_.m[0][0]);
    }

    // The render message for a pass of the camera.
    vzRenderInfo Info(int32_t pass) {
        vzRenderInfo info;
        info.camera = &camera;
        info.pass = pass;
        info.mask = 1u << pass;
        return info;
    }
    // Sends vzRender for passes [first, first + count) to the object.
    void RenderPasses(vzObject& object, int32_t first = 0, int32_t count = 32) {
        for (int32_t pass = first; pass < first + count; ++pass) {
            vzRenderInfo info = Info(pass);
            object.HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
        }
    }
    void Step(vzObject& object, float dt) { object.HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0); }

    // Clears the target to the colour, runs the drawing and reads the target back.
    template <class F>
    void Frame(const vzColour& clear, F&& draw) {
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, clear, 1.0f, 0);
        draw();
        video.PopRenderTarget();
        video.EndScene();
        ASSERT_TRUE(video.ReadRenderTarget(target.get(), pixels));
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize) * kSize);
    }
    // 0xRRGGBB of a pixel of the last frame.
    uint32_t At(int x, int y) const {
        return static_cast<uint32_t>(pixels[static_cast<size_t>(y) * kSize + x]) & 0xFFFFFFu;
    }
    // The green channel (the brightness of a grey).
    int Green(int x, int y) const { return static_cast<int>((At(x, y) >> 8) & 0xFF); }
    // The pixel a point of the plane z = 0 lands on.
    vzIntPoint PixelOf(const vzVec3& p) const { return camera.Project(p).ToPoint(); }

    D3D9Video video;
    std::unique_ptr<vzTexture> target;
    vzCamera camera;
    vzShaderVars block;
    std::vector<int32_t> pixels;

private:
    vzMatrix view_, proj_, world_;
};

// A running game module with the effects installed, on the real driver (the program's video
// driver while the test runs) and a render target of Width x Height (64 x 64 unless given), seen
// by a camera of type Camera.
template <class Camera = vzCamera, int Width = kSize, int Height = kSize>
class GameDeviceTest : public testsupport::HeadlessWindowTest<Width, Height> {
protected:
    using testsupport::HeadlessWindowTest<Width, Height>::window_;

    void SetUp() override {
        testsupport::ReadPicturesFrom(QZ_DEMO_DATA);
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, Width, Height, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        Engine().video = &video;
        SetMeshVideo(&video);
        InstallGameLinks(kEffectsLinks);
        game = std::make_unique<vzGameMLP>(false);
        target.reset(testsupport::CreatePictureTarget(video, Width, Height));
        ASSERT_NE(target, nullptr);
        camera.SetViewport({0, 0, Width, Height});
        camera.SetFarClip(30000.0f);  // the game camera's
    }
    void TearDown() override {
        EndGame();
        VehicleDefs().clear();
        EffectsService() = vzEffectsService{};
        SetMeshVideo(nullptr);
        Engine().video = nullptr;
        FileSources::Instance().Clear();
    }
    // Ends the game module (and the render target) before a suite's own tear-down frees what
    // outlived it; TearDown does it too. The game does not delete the fixture's camera.
    void EndGame() {
        if (game && static_cast<const void*>(game->camera) == static_cast<const void*>(&camera)) game->camera = nullptr;
        target.reset();
        game.reset();
    }

    // The demo cars' vehicle definitions with their models (the list is emptied again at the end).
    void LoadCars() {
        VehicleDefs().clear();
        LoadVehicleDefs(true);
    }
    // Loads the demo city into the game module (again, when it is loaded).
    void LoadCity() {
        game->world.name = u"Maps\\World.VZW";
        game->loadingIndex = 0;
        game->loadingDone = 0;
        while (!game->IsLoadingDone()) game->RunLoadingStep();
        ASSERT_FALSE(game->world.loadFailed);
    }
    // Clears the target to the colour, draws the world's passes [first, first + count) for the
    // camera (after the visibility pre-pass when asked) and reads the target back into pixels.
    const std::vector<int32_t>& DrawGame(const vzColour& clear, bool prePass = true, int32_t first = 0,
                                         int32_t count = 32) {
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, clear, 1.0f, 0);
        if (prePass) game->world.VisibilityPrePass(&camera, game->world.mainSet);
        game->world.RenderPasses(&camera, first, count, game->world.mainSet);
        video.PopRenderTarget();
        video.EndScene();
        EXPECT_TRUE(video.ReadRenderTarget(target.get(), pixels));
        return pixels;
    }
    // Puts the camera at the eye, looking at the point.
    void Aim(const vzVec3& eye, const vzVec3& lookAt) {
        camera.SetPosition(eye);
        vzVec3 back = eye - lookAt;
        back.Normalize();
        camera.orientation = QuaternionFromMatrix(OrientationFromDirection(back)).Conjugate();
        camera.Update();
    }
    // Every pass of the game with the camera as the game's own, lit by the sky and sized by the
    // camera as a frame of the game is (DrawGame after the frame's view and constants).
    const std::vector<int32_t>& DrawFrame(const vzColour& clear) {
        vzWorld& world = game->world;
        world.camera = &camera;
        world.SetViewProjection(&camera);
        world.SetFrameConstants();
        DrawGame(clear);
        world.camera = nullptr;
        return pixels;
    }
    // 0xRRGGBB of a pixel of the last frame, and of the pixel a world point lands on.
    uint32_t At(int x, int y) const {
        return static_cast<uint32_t>(pixels[static_cast<size_t>(y) * Width + x]) & 0xFFFFFFu;
    }
    uint32_t At(const vzVec3& p) const {
        const vzIntPoint at = camera.Project(p).ToPoint();
        return At(at.x, at.y);
    }
    // The green channel at a world point.
    int Green(const vzVec3& p) const { return static_cast<int>((At(p) >> 8) & 0xFF); }

    D3D9Video video;
    std::unique_ptr<vzGameMLP> game;
    std::unique_ptr<vzTexture> target;
    Camera camera;
    std::vector<int32_t> pixels;
};

}  // namespace effecttest
