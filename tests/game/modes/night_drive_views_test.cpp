// What the player sees from the car in the night drive: the fifth story mission played as the
// program plays it (the demo city and data, the script, the real human driver reading the view
// keys, the game camera in the Coupe's own camera set-ups), with the game module's frames drawn by
// the real Direct3D 9 driver and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/d3d9/d3d9_video.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_manager.h"
#include "game/drivers/player.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"
#include "platform/win32/window.h"
#include "tests/support/headless_window.h"
#include "tests/support/mission_game.h"
#include "tests/support/video_device.h"

namespace {

constexpr int kViewWidth = 160;
constexpr int kViewHeight = 120;

class NightDriveViews : public ::testing::Test {
protected:
    void SetUp() override {
        // The device comes first: the city's textures and meshes are made on it while it loads.
        window_ = testsupport::OpenHeadlessWindow("views", kViewWidth, kViewHeight);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        RegisterTextureLoaders();
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::AddFolderOnce(TextureResources(), u"Textures");
        testsupport::AddFolderOnce(ModelResources(), u"Models");
        video_ = std::make_unique<D3D9Video>();
        ASSERT_TRUE(testsupport::StartVideoOnWindow(*video_, window_, kViewWidth, kViewHeight));
        Engine().video = video_.get();
        SetMeshVideo(video_.get());
        play = std::make_unique<testsupport::MissionGame>(40.0f);
        ASSERT_TRUE(play->loaded);
        target_.reset(testsupport::CreatePictureTarget(*video_, kViewWidth, kViewHeight));
        ASSERT_NE(target_, nullptr);
        ASSERT_NE(play->Start(u"Scripts\\Mission05.vzScript"), nullptr);
        play->Run(0.5f);
        ASSERT_NE(LocalPlayer(), nullptr);
        car = LocalPlayer()->GetCar();
        ASSERT_NE(car, nullptr);
        camera = play->game->camera;
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override {
        // The game's device objects go while the device lives; the mission's own end (which
        // quits SDL) comes after the device and its window.
        if (play != nullptr && play->game != nullptr) {
            uint8_t unused = 0;
            play->game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
            Engine().SetModule(nullptr, false);
            play->game.reset();
        }
        target_.reset();
        SetMeshVideo(nullptr);
        Engine().video = nullptr;
        video_.reset();
        if (window_ != nullptr) DestroyGLWindow(window_);
        window_ = nullptr;
        play.reset();
    }

    // The view key held for a moment, as the player chooses a view; then a second of driving
    // time in it.
    void ChooseView(SDL_Scancode key) {
        play->Tap(key);
        play->Run(1.0f);
    }

    // A frame of the game module as the program draws it, read back as 0xRRGGBB.
    void Draw() {
        video_->BeginScene();
        video_->PushRenderTarget(target_.get());
        video_->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
        play->game->Render();
        video_->PopRenderTarget();
        video_->EndScene();
        std::vector<int32_t> read;
        ASSERT_TRUE(video_->ReadRenderTarget(target_.get(), read));
        pixels.assign(read.begin(), read.end());
        for (uint32_t& p : pixels) p &= 0xFFFFFFu;
        if (const char* dir = std::getenv("QZ_SHOT_DIR")) SavePpm(std::string(dir) + "/" + Name() + ".ppm");
    }

    // The share of the picture's pixels that are black.
    double BlackShare() const {
        size_t black = 0;
        for (uint32_t p : pixels) black += p == 0 ? 1 : 0;
        return static_cast<double>(black) / static_cast<double>(pixels.size());
    }

    // The share of the bottom quarter's middle third (the road just ahead of a view from the
    // car) lit as bright as the beam makes it (the night road without it stays dark).
    double LitShare() const {
        int lit = 0, all = 0;
        for (int y = kViewHeight * 3 / 4; y < kViewHeight; ++y)
            for (int x = kViewWidth / 3; x < kViewWidth * 2 / 3; ++x, ++all)
                lit += (pixels[static_cast<size_t>(y * kViewWidth + x)] & 0xFF) > 120 ? 1 : 0;
        return static_cast<double>(lit) / all;
    }

    std::unique_ptr<testsupport::MissionGame> play;
    vzCar* car = nullptr;
    vzEntityCamera* camera = nullptr;
    std::vector<uint32_t> pixels;

private:
    std::string Name() const {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return name + "_" + std::to_string(shots_++);
    }
    void SavePpm(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return;
        std::fprintf(f, "P6 %d %d 255\n", kViewWidth, kViewHeight);
        for (uint32_t p : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }

    HWND window_ = nullptr;
    std::unique_ptr<D3D9Video> video_;
    std::unique_ptr<vzTexture> target_;
    mutable int shots_ = 0;
};

// The high chase view (F8) shows the street and the car from above and behind: the camera is
// not pulled under the road by its wall ray (the road under the car's middle once put it there,
// and the picture was black).
TEST_F(NightDriveViews, TheHighChaseViewShowsTheStreetFromAbove) {
    ChooseView(SDL_SCANCODE_F8);
    ASSERT_EQ(camera->mode, 7);
    EXPECT_GT(camera->Position().y, car->GetPosition().y + 20.0f);
    Draw();
    EXPECT_LT(BlackShare(), 0.01) << "a black picture: the camera is under the road";
}

// The bumper (F3) and bonnet (F4) views look ahead from the car's front: the camera sits in
// front of the car's middle (the bumper one beyond the headlights) and looks the way the car
// faces, so the beam lights the road at the bottom of the picture. (Set at the car's back,
// they showed the empty road where the hidden car stands, and the people beside it.)
TEST_F(NightDriveViews, TheBumperAndBonnetViewsLookAheadFromTheFront) {
    struct View {
        SDL_Scancode key;
        int32_t mode;
        bool pastTheLamps;
    } const views[] = {{SDL_SCANCODE_F3, 2, true}, {SDL_SCANCODE_F4, 3, false}};
    ASSERT_FALSE(car->definition->headlights.empty());
    const float lamps = -car->definition->headlights.front().position.z;  // ahead of the middle
    for (const View& view : views) {
        SCOPED_TRACE(view.mode);
        ChooseView(view.key);
        ASSERT_EQ(camera->mode, view.mode);
        const vzVec3 front = car->LocalToWorld({0, 0, -1}) - car->LocalToWorld({0, 0, 0});
        const float ahead = vzVec3::Dot(camera->Position() - car->GetPosition(), front);
        EXPECT_GT(ahead, view.pastTheLamps ? lamps : 1.0f) << "the camera is not at the car's front";
        const vzVec3 looking{camera->view.m[0][2], camera->view.m[1][2], camera->view.m[2][2]};
        EXPECT_GT(vzVec3::Dot(looking, front), 0.95f) << "the camera does not look the way the car faces";
        Draw();
        EXPECT_GT(LitShare(), 0.5) << "the beam does not light the road below the view";
    }
}

// The chase view (F1) follows the car whichever way it faces: at the start, facing north, and
// respawned (R, the car standing) onto a crossing facing south, the car is seen from behind,
// its beam lighting the road ahead of it and not the road below the camera.
TEST_F(NightDriveViews, TheChaseViewStaysBehindTheCarWhicheverWayItFaces) {
    ChooseView(SDL_SCANCODE_F1);
    ASSERT_EQ(camera->mode, 0);
    for (const char* facing : {"north", "south"}) {
        SCOPED_TRACE(facing);
        if (facing[0] == 's') {
            const vzVec3 before = car->GetPosition();
            play->Tap(SDL_SCANCODE_R);
            play->Run(1.0f);
            ASSERT_GT((car->GetPosition() - before).Length(), 50.0f) << "no respawn";
        }
        const vzVec3 front = car->LocalToWorld({0, 0, -1}) - car->LocalToWorld({0, 0, 0});
        ASSERT_GT(front.z * (facing[0] == 'n' ? 1.0f : -1.0f), 0.9f);
        const vzVec3 toCamera = camera->Position() - car->GetPosition();
        EXPECT_LT(vzVec3::Dot(toCamera, front), -0.9f * std::sqrt(toCamera.x * toCamera.x + toCamera.z * toCamera.z))
            << "the camera is not behind the car";
        Draw();
        EXPECT_LT(LitShare(), 0.05) << "the beam comes at the camera";
    }
}

// From behind, the lit car shows its brake lights: two red glows at its back, with no pedal
// pressed.
TEST_F(NightDriveViews, TheChaseViewShowsTheRedLampsAtTheCarsBack) {
    ChooseView(SDL_SCANCODE_F1);
    ASSERT_EQ(camera->mode, 0);
    ASSERT_NE(car->lightsOn, 0);
    ASSERT_LT(car->brake, 0.1f);
    Draw();
    int red = 0;
    for (uint32_t p : pixels) {
        const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        red += r > 150 && g < 90 && b < 90 ? 1 : 0;
    }
    EXPECT_GT(red, 20) << "no brake light glows";
}

}  // namespace
