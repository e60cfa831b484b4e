// People drawn by the real driver in the demo city: a passer-by, a script pedestrian and the
// character on foot each change the picture where they stand, and a passer-by is not drawn at
// the lowest detail setting.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/character.h"
#include "game/characters/ped_type.h"
#include "game/characters/script_ped.h"
#include "game/effects/game_effects.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"

namespace {

constexpr int kSize = 64;

class PeopleRender : public testsupport::HeadlessWindowTest<kSize, kSize> {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::AddFolderOnce(TextureResources(), u"Textures");
        testsupport::AddFolderOnce(ModelResources(), u"Models");
        RegisterTextureLoaders();
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kSize, kSize, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        Engine().video = &video;
        SetMeshVideo(&video);
        InstallGameEffects();
        game = std::make_unique<vzGameMLP>(false);
        vzTextureDesc desc;
        desc.format = kPixelA8R8G8B8;
        desc.width = desc.height = desc.allocWidth = desc.allocHeight = kSize;
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        target.reset(video.CreateTexture(desc));
        ASSERT_NE(target, nullptr);
        game->world.name = u"Maps\\World.VZW";
        while (!game->IsLoadingDone()) game->RunLoadingStep();
        ASSERT_FALSE(game->world.loadFailed);
        LoadPedTypes();
        // On the west pavement looking south (the engine's camera looks along -z).
        camera.SetViewport({0, 0, kSize, kSize});
        camera.SetFarClip(30000.0f);
        camera.SetPosition({-180.0f, 20.0f, 60.0f});
        camera.vzCamera::Update();
        game->camera = &camera;
    }
    void TearDown() override {
        game->camera = nullptr;
        target.reset();
        game.reset();
        ReleasePedShared();
        ReleasePedTypes();
        EffectsService() = vzEffectsService{};
        SetMeshVideo(nullptr);
        Engine().video = nullptr;
        PedDetailSetting() = 2;
        FileSources::Instance().Clear();
    }
    std::vector<int32_t> Draw() {
        std::vector<int32_t> pixels;
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0.5f, 0.5f, 0.5f, 1}, 1.0f, 0);
        game->world.VisibilityPrePass(&camera, game->world.mainSet);
        game->world.RenderPasses(&camera, 0, 32, game->world.mainSet);
        video.PopRenderTarget();
        video.EndScene();
        EXPECT_TRUE(video.ReadRenderTarget(target.get(), pixels));
        return pixels;
    }
    static int32_t Differing(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
        int32_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
        return n;
    }
    void Step(float seconds) {
        for (int32_t i = 0; i < static_cast<int32_t>(seconds * 75.0f); ++i) game->world.Step(1.0f / 75.0f);
    }

    D3D9Video video;
    std::unique_ptr<vzGameMLP> game;
    std::unique_ptr<vzTexture> target;
    vzEntityCamera camera;
};

TEST_F(PeopleRender, EachPersonChangesThePictureWhereItStands) {
    // Time changes the city's light: every picture here is of one moment. The first skinned body
    // drawn changes the city's later frames (constants the body's program shares with the city's
    // are set anew), so the empty picture is taken after one person has been drawn and removed.
    Step(0.1f);
    const vzVec3 spot{-180.0f, 0.0f, 0.0f};
    auto* first = new vzAmbientPed(FindPedType(u"PedDemo"));
    first->Spawn(&PedestrianPathGraph()[0], 0.0f);
    first->body->SetPosition(spot);
    Draw();
    game->container->Delete(first);
    Draw();
    const std::vector<int32_t> empty = Draw();
    ASSERT_EQ(Differing(empty, Draw()), 0);

    auto* walker = new vzAmbientPed(FindPedType(u"PedDemo"));
    walker->Spawn(&PedestrianPathGraph()[0], 0.0f);
    walker->body->SetPosition(spot);
    PedDetailSetting() = 0;
    EXPECT_EQ(Differing(empty, Draw()), 0) << "lowest detail: no passers-by";
    PedDetailSetting() = 2;
    EXPECT_GT(Differing(empty, Draw()), 20) << "the passer-by";
    game->container->Delete(walker);
    EXPECT_EQ(Differing(empty, Draw()), 0);

    auto* scripted = new vzScriptPed(FindPedType(u"TerroristDemo"), 0);
    scripted->Spawn(spot, vzQuat{});
    PedDetailSetting() = 0;
    EXPECT_GT(Differing(empty, Draw()), 20) << "the script pedestrian, at any detail";
    PedDetailSetting() = 2;
    game->container->Delete(scripted);
    EXPECT_EQ(Differing(empty, Draw()), 0);

    auto* character = new vzCharacter(u"Demo");
    game->container->Add(character);
    EXPECT_EQ(Differing(empty, Draw()), 0) << "not placed yet";
    character->Place(spot, vzQuat{}, 0);
    EXPECT_GT(Differing(empty, Draw()), 20) << "the character";
}

}  // namespace
