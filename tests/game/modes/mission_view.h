// A mission's frames as the player sees them: the mission played as the program plays it (the
// demo city and data, the script, the real human driver reading the keys, the game camera in the
// car's own camera set-ups), with the game module's frames drawn by the real Direct3D 9 driver
// into a picture of kViewWidth x kViewHeight and read back as 0xRRGGBB.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/d3d9/d3d9_video.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_manager.h"
#include "game/drivers/player.h"
#include "game/vehicles/car.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"
#include "platform/win32/window.h"
#include "tests/support/headless_window.h"
#include "tests/support/mission_game.h"
#include "tests/support/video_device.h"

namespace missionview {

constexpr int kViewWidth = 160;
constexpr int kViewHeight = 120;

// A read-back pixel's channels (0xAARRGGBB).
inline int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

class MissionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device comes first: the city's textures and meshes are made on it while it loads.
        window_ = testsupport::OpenHeadlessWindow("views", kViewWidth, kViewHeight);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        testsupport::ReadPicturesFrom(QZ_DEMO_DATA);
        video_ = std::make_unique<D3D9Video>();
        ASSERT_TRUE(testsupport::StartVideoOnWindow(*video_, window_, kViewWidth, kViewHeight));
        Engine().video = video_.get();
        SetMeshVideo(video_.get());
        play = std::make_unique<testsupport::MissionGame>(40.0f);
        ASSERT_TRUE(play->loaded);
        target_.reset(testsupport::CreatePictureTarget(*video_, kViewWidth, kViewHeight));
        ASSERT_NE(target_, nullptr);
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

    // Starts the mission (`beforeStart` as for MissionGame::Start), plays half a second of it and
    // takes the local player's car and the game camera.
    void StartMission(const vzString& script, const std::function<void()>& beforeStart = {}) {
        ASSERT_NE(play->Start(script, beforeStart), nullptr);
        play->Run(0.5f);
        ASSERT_NE(LocalPlayer(), nullptr);
        car = LocalPlayer()->GetCar();
        ASSERT_NE(car, nullptr);
        camera = play->game->camera;
        ASSERT_NE(camera, nullptr);
    }

    // A frame of the game module as the program draws it, read back as 0xRRGGBB; kept as
    // "<test>_<n>.ppm" in $QZ_SHOT_DIR when it is set.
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

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * kViewWidth + x)]; }

    std::unique_ptr<testsupport::MissionGame> play;
    vzCar* car = nullptr;
    vzEntityCamera* camera = nullptr;
    std::vector<uint32_t> pixels;

private:
    // The test's name, a value-parameterised test's "/" (before its parameter's name) as "_".
    std::string Name() const {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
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

}  // namespace missionview
