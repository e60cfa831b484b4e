// Particles and decals drawn by the running game through the real driver (headless GL) into a
// render target and read back: additive and modulated particles, a blood decal on the ground,
// each only in the pass its effect file declares, every decal type of the game in one frame, with
// both vertex layouts of the renderers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "game/characters/script_ped.h"
#include "game/characters/smart_ped.h"
#include "game/effects/bullet.h"
#include "game/effects/decals.h"
#include "game/effects/emitters.h"
#include "game/effects/fire.h"
#include "game/effects/game_effects.h"
#include "game/effects/lamp_effects.h"
#include "game/links/install.h"
#include "game/world/game_mlp.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/video_device.h"

namespace {

constexpr int kSize = 64;
constexpr vzColour kBackground{0.0f, 0.0f, 200.0f / 255.0f, 1.0f};

struct Rgb {
    int r, g, b;
};

class EffectsRender : public testsupport::HeadlessWindowTest<kSize, kSize>, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::AddFolderOnce(TextureResources(), u"Textures");
        RegisterTextureLoaders();
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kSize, kSize, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        // The parameter picks the renderers' vertex layout: float colours or packed ones.
        if (GetParam())
            video.flags |= vzVideo::FlagHardwareVertexProcessing;
        else
            video.flags &= ~vzVideo::FlagHardwareVertexProcessing;
        Engine().video = &video;
        InstallGameLinks(kEffectsLinks);
        game = std::make_unique<vzGameMLP>(false);
        ASSERT_NE(ParticleRenderer(), nullptr);
        ASSERT_EQ(ParticleRenderer()->VertexSize(), GetParam() ? 36 : 24);

        target = testsupport::CreatePictureTarget(video, kSize, kSize);
        ASSERT_NE(target, nullptr);
        camera.SetViewport({0, 0, kSize, kSize});
    }
    void TearDown() override {
        delete target;
        ReleasePedShared();  // the people's decal types, when a test made them
        game.reset();
        EffectsService() = vzEffectsService{};
        Engine().video = nullptr;
        FileSources::Instance().Clear();
    }

    // Draws passes [first, first + count) of the world with the camera, reads the target back.
    void Draw(int first, int count) {
        camera.Update();
        video.BeginScene();
        video.PushRenderTarget(target);
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, kBackground, 1.0f, 0);
        game->world.RenderPasses(&camera, first, count, game->world.mainSet);
        video.PopRenderTarget();
        video.EndScene();
        ASSERT_TRUE(video.ReadRenderTarget(target, pixels));
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    }
    Rgb At(int x, int y) const {
        const auto p = static_cast<uint32_t>(pixels[static_cast<size_t>(y * kSize + x)]);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    static void ExpectNear(const Rgb& expected, const Rgb& actual, const char* what, int tolerance = 4) {
        EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
        EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
        EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
    }
    // Looks straight down at the point from 40 units above it.
    void LookDown(const vzVec3& over) {
        vzMatrix look;
        look.m[0][0] = -1, look.m[0][1] = 0, look.m[0][2] = 0;
        look.m[1][0] = 0, look.m[1][1] = 0, look.m[1][2] = 1;
        look.m[2][0] = 0, look.m[2][1] = 1, look.m[2][2] = 0;
        camera.orientation = QuaternionFromMatrix(look);
        camera.SetPosition(over + vzVec3{0, 40, 0});
        camera.Update();
    }
    Rgb At(const vzVec3& p) const {
        const vzIntPoint at = camera.Project(p).ToPoint();
        return At(at.x, at.y);
    }

    D3D9Video video;
    std::unique_ptr<vzGameMLP> game;
    vzTexture* target = nullptr;
    vzCamera camera;
    std::vector<int32_t> pixels;
};

// Smoke (modulated: the puff's middle, light grey 205 at alpha 0.15, at half alpha) and a flame
// (additive, 255/144/32, half alpha) 50 units ahead of a camera that looks along -z: its right is
// world -x, so the smoke at x -12 shows on the right of the image and the flame at +12 on the left.
TEST_P(EffectsRender, AdditiveAndModulatedParticlesInPassFourOnly) {
    vzParticle* puff = SmokeMaker()->NewParticle(0);
    puff->position = {-12, 0, -50};
    puff->colour.a = 0.5f;
    vzParticle* flame = FireMaker()->NewParticle(0);
    flame->position = {12, 0, -50};
    flame->colour.a = 0.5f;
    flame->rotation = 0.3f;  // turned in the screen plane: the centre stays

    Draw(0, 4);  // passes 0..3: nothing of theirs
    ExpectNear({0, 0, 200}, At(48, 32), "smoke before pass 4");
    ExpectNear({0, 0, 200}, At(16, 32), "flame before pass 4");

    Draw(4, 1);
    ExpectNear({0, 0, 200}, At(32, 32), "between them");
    // Modulated: 0.075 x 205 + 0.925 x background.
    ExpectNear({15, 15, 200}, At(kSize / 2 + 12 * kSize / 2 / 38, 32), "smoke");
    // Additive: background + 0.5 x flame.
    ExpectNear({128, 72, 216}, At(kSize / 2 - 12 * kSize / 2 / 38, 32), "flame");
}

// A blood splat laid on the ground 40 units below a camera that looks straight down.
TEST_P(EffectsRender, BloodDecalOnTheGroundInPassOneOnly) {
    ASSERT_NE(BloodMaker(), nullptr);
    ASSERT_NE(BloodMaker()->decalType.shader, nullptr);
    ASSERT_NE(BloodMaker()->decalType.texture, nullptr);
    // The camera's rotation: its view takes world -y to the view's forward and world +z up.
    vzMatrix look;
    look.m[0][0] = -1, look.m[0][1] = 0, look.m[0][2] = 0;
    look.m[1][0] = 0, look.m[1][1] = 0, look.m[1][2] = 1;
    look.m[2][0] = 0, look.m[2][1] = 1, look.m[2][2] = 0;
    camera.orientation = QuaternionFromMatrix(look);
    camera.SetPosition({0, 30, 0});

    const uint32_t number = vzDecalRing::Counter();
    vzDecal* splat = vzDecalRing::Add(&BloodMaker()->decalType);
    const float h = -10.0f;
    const vzVec3 corners[4] = {{-8, h, -8}, {-8, h, 8}, {8, h, -8}, {8, h, 8}};
    const vzVec2 uv[4] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int k = 0; k < 4; ++k) splat->corners[k] = corners[k], splat->uv[k] = uv[k];

    ASSERT_TRUE(vzDecalRing::Draw(number));
    Draw(2, 30);  // every pass but 0 and 1: the queue waits
    ExpectNear({0, 0, 200}, At(32, 32), "decal outside pass 1");
    Draw(1, 1);
    ExpectNear({120, 0, 0}, At(32, 32), "decal");
    ExpectNear({0, 0, 200}, At(2, 2), "beside the decal");
    // Drawn once per queueing: the next frame shows the ground without it.
    Draw(1, 1);
    ExpectNear({0, 0, 200}, At(32, 32), "decal not queued again");
    // A reset forgets the ring's marks.
    game->Reset();
    EXPECT_FALSE(vzDecalRing::Draw(number));
}

// Every kind of decal the game lays, queued in one frame, each on its own patch of the ground:
// each type's draw takes its own quads (first vertex and count), its texture and its blend, and
// the record's colour reaches the picture in its channels.
TEST_P(EffectsRender, EveryDecalTypeDrawsItsOwnQuadsInOneFrame) {
    InitBulletHitEffects();
    struct Case {
        const char* what;
        vzDecalType* type;
        vzVec3 centre;
        float half;  // half the side of the patch
        vzColour colour;
        Rgb expected;
        int tolerance;
    };
    const vzColour white{1, 1, 1, 1};
    // Over the background (0, 0, 200): modulated decals blend the texel over it by its alpha,
    // additive ones add the texel times its alpha.
    const Case cases[] = {
        // Blood 120/0/0, opaque at its centre.
        {"blood", &BloodMaker()->decalType, {-21, -10, -14}, 5, white, {120, 0, 0}, 4},
        // Dark grey 34/35/36 under a narrow bell of alpha, 0.7 at its top: on a patch larger
        // than the others (nothing shows of the bell as far out as the neighbours' patches) the
        // patch's middle pixel samples about 0.63, just off the top.
        {"bullet hole", &BulletHoleDecal(), {-7, -10, -14}, 10, white, {21, 22, 97}, 4},
        // Black at half alpha.
        {"pedestrian shadow", PedShadowType(), {7, -10, -14}, 5, white, {0, 0, 100}, 4},
        // 255/192/64 times a yellow record colour, added.
        {"fire glow", PedFireGlowType(), {21, -10, -14}, 5, {1, 1, 0, 1}, {255, 192, 200}, 4},
        // The lamps' pools: a glow that falls off steeply from its middle (255/64/51 and
        // 77/255/64 there, premultiplied by its alpha and blended by it again), on larger
        // patches; the pixel at a patch's middle samples about 0.8 of the peak.
        {"red lamp pool", LampPoolType(u"Lightmap_R.VZT"), {-12, -10, 10}, 10, white, {204, 51, 241}, 12},
        {"green lamp pool", LampPoolType(u"Lightmap_G.VZT"), {12, -10, 10}, 10, white, {61, 202, 251}, 12},
    };
    LookDown({0, -10, 0});
    const vzVec2 uv[4] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (const Case& c : cases) {
        ASSERT_NE(c.type, nullptr) << c.what;
        ASSERT_NE(c.type->shader, nullptr) << c.what;
        ASSERT_NE(c.type->texture, nullptr) << c.what;
        vzDecal decal;
        decal.type = c.type;
        decal.colour = c.colour;
        const vzVec3 corners[4] = {
            {-c.half, 0, -c.half}, {-c.half, 0, c.half}, {c.half, 0, -c.half}, {c.half, 0, c.half}};
        for (int k = 0; k < 4; ++k) decal.corners[k] = c.centre + corners[k], decal.uv[k] = uv[k];
        ASSERT_NE(decal.Draw(), nullptr) << c.what;
    }
    Draw(1, 1);
    for (const Case& c : cases) ExpectNear(c.expected, At(c.centre), c.what, c.tolerance);
    ExpectNear({0, 0, 200}, At(vzVec3{0, -10, -4}), "between the patches");
    ExpectNear({0, 0, 200}, At(vzVec3{-14, -10, -14}), "between the small patches");
}

// The demo city loaded by the game's steps: a small fire burning at its first mission helper
// and a blood splat beside it, seen from above through every pass of a game frame.
TEST_P(EffectsRender, FireAndBloodInTheDemoCity) {
    game->world.name = u"Maps\\World.VZW";
    while (!game->IsLoadingDone()) game->RunLoadingStep();
    ASSERT_FALSE(game->world.loadFailed);
    ASSERT_GT(game->world.missionHelpers.Count(), 0);
    const vzVec3 spot = game->world.missionHelpers[0].point;

    vzMatrix look;  // looking straight down, world +x to the right and +z up on the screen
    look.m[0][0] = -1, look.m[0][1] = 0, look.m[0][2] = 0;
    look.m[1][0] = 0, look.m[1][1] = 0, look.m[1][2] = 1;
    look.m[2][0] = 0, look.m[2][1] = 1, look.m[2][2] = 0;
    camera.orientation = QuaternionFromMatrix(look);
    camera.SetPosition(spot + vzVec3{0, 40, 0});

    ASSERT_NE(StartFire(0, 0, spot + vzVec3{8, 0, 0}, 3.0f, 0.0f), nullptr);
    Engine().frameTime = 1.0f / 75.0f;
    game->Frame();  // one fixed step: one flame
    ASSERT_EQ(FireMaker()->Live().size(), 1u);

    const uint32_t number = vzDecalRing::Counter();
    vzDecal* splat = vzDecalRing::Add(&BloodMaker()->decalType);
    const vzVec3 c = spot + vzVec3{-8, 0, 0};
    const vzVec3 corners[4] = {c + vzVec3{-4, 0, -4}, c + vzVec3{-4, 0, 4}, c + vzVec3{4, 0, -4}, c + vzVec3{4, 0, 4}};
    const vzVec2 uv[4] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int k = 0; k < 4; ++k) splat->corners[k] = corners[k], splat->uv[k] = uv[k];
    ASSERT_TRUE(vzDecalRing::Draw(number));

    Draw(0, 32);
    // x = 8 at 40 units under a 75-degree view is about 8 pixels right of the centre.
    ExpectNear({128, 72, 216}, At(40, 32), "flame");
    ExpectNear({120, 0, 0}, At(24, 32), "blood");
    ExpectNear({0, 0, 200}, At(32, 4), "open ground");
}

INSTANTIATE_TEST_SUITE_P(VertexLayouts, EffectsRender, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "FloatColour" : "PackedColour"; });

}  // namespace
