// The car drawn on the real driver: its chassis model with the chosen skin, seen from behind by
// a camera above the ground, read back from a render target.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/core/resource_set.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/model_instance.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "platform/win32/window.h"
#include "tests/game/vehicles/car_fixture.h"
#include "tests/game/vehicles/car_video_fixture.h"
#include "tests/support/headless_window.h"
#include "tests/support/video_device.h"

namespace {

constexpr int kSize = cartest::kCarViewSize;

class CarPixelsTest : public cartest::CarVideoTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartVideo());
        CarTest::SetUp();
        target = testsupport::CreatePictureTarget(video, kSize, kSize);
        ASSERT_NE(target, nullptr);
        // White ambient light only, so the pixels are the skin's texels.
        vzWorld& world = game->world;
        world.SetValue(world.Declare(u"LightDir", kShaderVarBytes, false), lightDir, 12);
        world.SetValue(world.Declare(u"LightDiffuse", kShaderVarBytes, false), black, 16);
        world.SetValue(world.Declare(u"LightAmbient", kShaderVarBytes, false), white, 16);
    }
    void TearDown() override {
        CarTest::TearDown();
        delete target;
        SetMeshVideo(nullptr);
    }

    // Draws the car in every pass its model draws in and returns the pixels.
    std::vector<uint32_t> Draw(vzCar* car) {
        vzCamera camera;
        camera.SetPosition({0.0f, 25.0f, 85.0f});
        camera.SetViewport({0, 0, kSize, kSize});
        camera.Update();
        game->world.SetViewProjection(&camera);
        video.BeginScene();
        video.PushRenderTarget(target);
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
        vzModelInstance* model = car->ModelToDraw();
        const uint32_t passes = model->Update(0);
        for (int32_t pass = 0; pass < 32; ++pass) {
            if ((passes & (1u << pass)) == 0) continue;
            vzRenderInfo info;
            info.camera = &camera;
            info.pass = pass;
            info.mask = 1u << pass;
            car->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
        }
        video.PopRenderTarget();
        video.EndScene();
        std::vector<int32_t> pixels;
        EXPECT_TRUE(video.ReadRenderTarget(target, pixels));
        return std::vector<uint32_t>(pixels.begin(), pixels.end());
    }

    // Pixels whose colour is near the given one (bytes of A8R8G8B8).
    static int Count(const std::vector<uint32_t>& pixels, int r, int g, int b) {
        int n = 0;
        for (uint32_t p : pixels) {
            const int pr = static_cast<int>((p >> 16) & 0xFF), pg = static_cast<int>((p >> 8) & 0xFF),
                      pb = static_cast<int>(p & 0xFF);
            if (std::abs(pr - r) < 24 && std::abs(pg - g) < 24 && std::abs(pb - b) < 24) ++n;
        }
        return n;
    }

    vzTexture* target = nullptr;
    float lightDir[3] = {0, 0, 1};
    float black[4] = {0, 0, 0, 0};
    float white[4] = {1, 1, 1, 1};
};

TEST_F(CarPixelsTest, TheCarDrawsWithItsSkin) {
    // The coupe's skins: red, and blue with a white stripe.
    vzCar* red = vzCar::Create(Def(u"Coupe"), 0);
    vzCar* blue = vzCar::Create(Def(u"Coupe"), 1);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    red->AddToGame({}, {}, {}, 0);
    cars.push_back(red);
    const std::vector<uint32_t> redPixels = Draw(red);
    EXPECT_GT(Count(redPixels, 200, 30, 30), 100);
    EXPECT_EQ(Count(redPixels, 30, 60, 200), 0);
    game->container->Delete(red);
    cars.clear();
    blue->AddToGame({}, {}, {}, 0);
    cars.push_back(blue);
    const std::vector<uint32_t> bluePixels = Draw(blue);
    EXPECT_GT(Count(bluePixels, 30, 60, 200), 100);
    EXPECT_GT(Count(bluePixels, 240, 240, 240), 0);
    EXPECT_EQ(Count(bluePixels, 200, 30, 30), 0);
}

}  // namespace
