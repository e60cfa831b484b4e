// The game module without a video driver: the loading steps, pause and start pause around the
// world's steps, network clients and Pause, Escape, reset and leave, mouse look on the camera's
// own set-up and on the player's. (The mission editor's nodes in the game are tested with the
// editor's own nodes, in the editor's tests.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/language.h"
#include "engine/input/input.h"
#include "engine/net/net_router.h"
#include "engine/render/skeleton.h"
#include "engine/physics/geom.h"
#include "game/world/game_commands.h"
#include "game/world/game_entity.h"
#include "tests/game/world/game_fixture.h"

namespace {

using gametest::GameTest;
using gametest::Recorder;

TEST_F(GameTest, LoadingStepsReportOverallProgressOnceForTheProgramRun) {
    ASSERT_EQ(game->loadingSteps.size(), 9u);
    // The third step reports 0.4 once, then finishes.
    int calls = 0;
    game->loadingSteps[2] = [&](vzWorld&, int32_t&) { return ++calls == 1 ? 0.4f : 1.0f; };
    EXPECT_FLOAT_EQ(game->RunLoadingStep(), 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(game->RunLoadingStep(), 2.0f / 9.0f);
    EXPECT_FLOAT_EQ(game->RunLoadingStep(), 2.0f / 9.0f + 0.4f / 9.0f);
    EXPECT_FLOAT_EQ(game->RunLoadingStep(), 3.0f / 9.0f);
    while (!game->IsLoadingDone()) game->RunLoadingStep();
    EXPECT_EQ(game->loadingIndex, 9);
    // A second game start loads nothing: its first call already reports 1.0.
    game->loadingDone = 0;
    EXPECT_FLOAT_EQ(game->RunLoadingStep(), 1.0f);
    EXPECT_TRUE(game->IsLoadingDone());
}

TEST_F(GameTest, StartPauseHoldsTheWorldUntilAKeyIsPressed) {
    auto* listed = new Recorder;
    auto* other = new Recorder;
    game->container->Add(listed);
    game->container->Add(other);
    game->startPaused = 1;
    game->startPauseList = {listed->id, 12345};  // a dead handle is skipped
    const int64_t steps = game->world.stepCount;
    for (int frame = 0; frame < 12; ++frame) RunFrame(0.1f);
    EXPECT_EQ(game->world.stepCount, steps);  // no world step
    EXPECT_EQ(listed->updates.size(), 12u);  // the list gets vzUpdate every frame
    EXPECT_TRUE(other->updates.empty());
    EXPECT_FLOAT_EQ(game->startFade, 1.0f);  // risen at 1 per second, capped
    // The first key ends it and empties the list; the world steps again from the next frame.
    input.queued = {0x10};
    RunFrame(0.1f);
    EXPECT_EQ(game->startPaused, 0);
    EXPECT_TRUE(game->startPauseList.empty());
    EXPECT_EQ(game->world.stepCount, steps);
    RunFrame(0.1f);
    EXPECT_GT(game->world.stepCount, steps);
    EXPECT_FLOAT_EQ(game->startFade, 0.9f);
}

TEST_F(GameTest, PauseTogglesExceptOnANetworkClient) {
    // In a game without network Pause freezes the world and the overlay fades in.
    input.queued = {DIK_PAUSE};
    RunFrame(0.02f);
    EXPECT_EQ(game->paused, 1);
    const int64_t steps = game->world.stepCount;
    RunFrame(0.5f);
    EXPECT_EQ(game->world.stepCount, steps);
    EXPECT_NEAR(game->pauseFade, 0.5f, 1e-5f);
    input.queued = {DIK_PAUSE};
    RunFrame(0.02f);
    EXPECT_EQ(game->paused, 0);
    // A client ignores the key.
    vzNetClientRouter clientRouter;
    game->netClientRouter = &clientRouter;
    input.queued = {DIK_PAUSE};
    RunFrame(0.02f);
    EXPECT_EQ(game->paused, 0);
    EXPECT_FALSE(game->RunsScripts());
    game->netClientRouter = nullptr;
}

TEST_F(GameTest, EscapePushesTheMainMenuShownAtOnce) {
    vzMLP menu;
    bool active = false;
    GameFrontEnd().mainMenu = [&] { return &menu; };
    GameFrontEnd().setGameActive = [&](bool on) { active = on; };
    input.queued = {kKeyEscape};
    RunFrame(0.02f);
    EXPECT_TRUE(active);
    EXPECT_EQ(Engine().CurrentModule(), &menu);
    EXPECT_GE(menu.fade, 1.0f);
    Engine().SetModule(nullptr, false);
}

TEST_F(GameTest, ResetRemovesTheGameEntityAndCamera) {
    // The module's own render objects stay for its whole life.
    const size_t moduleObjects = game->container->Count();
    auto* entity = new vzScriptGame(u"Scripts\\Autoload.vzScript");
    game->scriptGame = entity;
    game->container->Add(entity);
    ASSERT_NE(game->camera, nullptr);
    EXPECT_EQ(game->world.camera, game->camera);
    EXPECT_TRUE(game->commands.count(u"MINIGUN"));
    game->Reset();
    EXPECT_EQ(game->camera, nullptr);
    EXPECT_EQ(game->scriptGame, nullptr);
    EXPECT_EQ(game->container->Count(), moduleObjects);
    EXPECT_FALSE(game->commands.count(u"MINIGUN"));  // the entity took its commands along
}

TEST_F(GameTest, LeaveDeletesThePlayerEntities) {
    auto* player = new Recorder;
    auto* kept = new Recorder;
    game->container->Add(player);
    game->container->Add(kept);
    const int32_t playerId = player->id;
    PlayerEntities() = {playerId};
    game->Leave();
    EXPECT_EQ(game->container->Find(playerId), nullptr);
    EXPECT_NE(game->container->Find(kept->id), nullptr);
    EXPECT_TRUE(PlayerEntities().empty());
}

TEST_F(GameTest, MouseCannotTurnTheOwnSetupOverOrTooSteeply) {
    auto* entity = new vzScriptGame(u"x");
    game->container->Add(entity);
    vzEntityCamera& camera = *game->camera;
    for (int32_t mode : {kCamModeOwnSetup, kCamModeOwnSetup2}) {
        camera.mode = mode;
        camera.ownSetup.orientation = vzQuat{};
        // A small turn goes through.
        input.mouse = vzVec3{10.0f, 0.0f, 0.0f};
        game->HandleInput();
        EXPECT_NE(camera.ownSetup.orientation, vzQuat{});
        // Looking down by a large step is undone whole.
        const vzQuat before = camera.ownSetup.orientation;
        input.mouse = vzVec3{0.0f, 100.0f, 0.0f};
        game->HandleInput();
        EXPECT_EQ(camera.ownSetup.orientation, before);
        input.mouse = vzVec3{0.0f, -100.0f, 0.0f};
        game->HandleInput();
        EXPECT_EQ(camera.ownSetup.orientation, before);
    }
    // Other modes keep their set-ups without the camera-edit flag.
    camera.mode = 0;
    const vzQuat own = camera.ownSetup.orientation;
    input.mouse = vzVec3{10.0f, 0.0f, 0.0f};
    game->HandleInput();
    EXPECT_EQ(camera.ownSetup.orientation, own);
}

// With the camera-edit flag the mouse turns the set-up the player's side hands over for the
// camera mode (a car's set-up may look down steeply); a mode it has no set-up for stays put.
TEST_F(GameTest, CameraEditTurnsThePlayersSetupOfTheMode) {
    auto* entity = new vzScriptGame(u"x");
    game->container->Add(entity);
    vzEntityCamera& camera = *game->camera;
    vzCamSetup carSetup;
    std::vector<int32_t> asked;
    PlayerCommandService().currentSetup = [&](int32_t mode) -> vzCamSetup* {
        asked.push_back(mode);
        return mode == 3 ? &carSetup : nullptr;
    };
    CamEditFlag() = true;
    camera.mode = 3;
    input.mouse = vzVec3{0.0f, 500.0f, 0.0f};
    game->HandleInput();
    EXPECT_NE(carSetup.orientation, vzQuat{});
    camera.mode = 4;
    const vzQuat turned = carSetup.orientation;
    game->HandleInput();
    EXPECT_EQ(carSetup.orientation, turned);
    EXPECT_EQ(asked, (std::vector<int32_t>{3, 4}));
    CamEditFlag() = false;
    PlayerCommandService() = vzPlayerCommandService{};
}

TEST_F(GameTest, LanguageTextSixSixSixDecidesBlood) {
    vzLanguageTable& table = vzLanguages::Instance().Table();
    for (const char16_t* text : {u"No blood", u"Blood", u"no blood"}) {
        table[666] = text;
        Engine().SetModule(nullptr, false);
        game.reset();
        game = std::make_unique<vzGameMLP>(false);
        EXPECT_EQ(BloodEnabled(), vzString(text) != vzString(u"No blood")) << NarrowFromWide(text);
    }
    table.erase(666);
}

TEST_F(GameTest, EachGameEntityReplacesTheCamera) {
    auto* first = new vzScriptGame(u"a");
    game->container->Add(first);
    vzEntityCamera* camera = game->camera;
    ASSERT_NE(camera, nullptr);
    const int32_t cameraId = camera->id;
    EXPECT_EQ(camera->mainCamera, 1);
    EXPECT_EQ(camera->farClip, 30000.0f);
    auto* second = new vzScriptGame(u"b");
    game->container->Add(second);
    EXPECT_NE(game->camera, nullptr);
    EXPECT_EQ(game->container->Find(cameraId), nullptr);
    EXPECT_EQ(game->world.camera, game->camera);
}

// Offers the arrow a target in every pass of a picture, where the target stands now, as the
// mission's arrow link does.
class TargetOffer : public vzObject {
    VZ_CLASS(TargetOffer, vzObject, kTargetOfferName)
public:
    static constexpr vzRegName kTargetOfferName = MakeRegName("vzTestTargetOffer");
    TargetOffer() { VZ_ON(msg::vzRender, OnRender); }
    void OnRender(vzRenderInfo*) {
        vzGameMLP* game = GameModule();
        if (offering && game != nullptr && game->scriptGame != nullptr)
            game->scriptGame->AddTargetMarker(at.x, at.y, at.z, vzColour{1.0f, 0.0f, 0.0f, 1.0f});
    }
    vzVec3 at;
    bool offering = true;
};

// The arrow points where the target is now, not at the nearest place it was offered at in an
// earlier picture; a target no longer offered fades out; the offers do not pile up.
TEST_F(GameTest, TheArrowFollowsWhatTheLastPictureOffered) {
    auto* entity = new vzScriptGame(u"a");
    game->container->Add(entity);
    game->scriptGame = entity;
    auto* offer = new TargetOffer;
    game->container->Add(offer);
    ASSERT_NE(game->camera, nullptr);
    const vzVec3 eye = game->camera->Position();
    // Near the camera, then driving away from it.
    offer->at = eye + vzVec3{0.0f, 0.0f, 20.0f};
    for (int32_t frame = 0; frame < 30; ++frame) {
        game->Render();
        RunFrame(0.05f);
        EXPECT_EQ(entity->targetPosition, offer->at) << "frame " << frame;
        EXPECT_LE(entity->markers.size(), 32u);
        offer->at.z += 10.0f;
    }
    vzVec3 position;
    vzColour colour;
    EXPECT_TRUE(entity->GetObjective(position, colour));
    // Gone: the arrow fades out within a second.
    offer->offering = false;
    for (int32_t frame = 0; frame < 25; ++frame) {
        game->Render();
        RunFrame(0.05f);
    }
    EXPECT_FALSE(entity->GetObjective(position, colour));
    game->scriptGame = nullptr;
}

TEST_F(GameTest, BlurWithoutItsTargetsIsOff) {
    // A lost device (or no device) leaves no targets: an amount set directly must not draw blur.
    auto* recorder = new Recorder;
    game->container->Add(recorder);
    game->OnDeviceLost();
    game->blurAmount = 0.5f;
    EXPECT_FALSE(game->BlurActive());
    RunFrame(0.02f);
    game->Render();
    ASSERT_EQ(recorder->passes.size(), 32u);
    for (int32_t p = 0; p < 32; ++p) EXPECT_EQ(recorder->passes[static_cast<size_t>(p)], p);
    // SetMotionBlur changes nothing then.
    game->SetMotionBlur(0.8f);
    EXPECT_FLOAT_EQ(game->blurAmount, 0.5f);
}

TEST_F(GameTest, TestStartKeysPauseAndSingleStepThePhysics) {
    game->world.testMode = true;
    auto* recorder = new Recorder;
    game->container->Add(recorder);
    input.queued = {DIK_F11};
    RunFrame(1.0f / 75.0f);  // the step that sees F11 still runs
    EXPECT_TRUE(PhysicsPaused());
    EXPECT_EQ(recorder->updates.size(), 1u);
    RunFrame(2.0f / 75.0f);
    EXPECT_EQ(recorder->updates.size(), 1u);  // paused: no vzUpdate
    EXPECT_EQ(recorder->finalUpdates, 3);  // vzFinalUpdate always
    input.queued = {DIK_F12};
    RunFrame(1.0f / 75.0f);
    EXPECT_EQ(recorder->updates.size(), 2u);  // one single step
    input.queued = {DIK_F11};
    RunFrame(1.0f / 75.0f);
    EXPECT_FALSE(PhysicsPaused());
}

TEST_F(GameTest, TestStartCameraKeysSwitchToFreeAndMapCameras) {
    auto* entity = new vzScriptGame(u"x");
    game->container->Add(entity);
    vzEntityCamera& camera = *game->camera;
    game->HandleInput();
    input.held = {45};  // X: not outside a test start
    game->HandleInput();
    EXPECT_EQ(camera.mode, 0);
    game->testStart = true;
    camera.testMode = true;
    game->HandleInput();
    EXPECT_EQ(camera.mode, kCamModeFree);
    input.held = {59};  // F1 leaves the free camera
    game->HandleInput();
    EXPECT_EQ(camera.mode, 0);
    input.held = {24, 19};  // O and R
    game->HandleInput();
    EXPECT_EQ(camera.mode, kCamModeMap);
    // The map camera starts above the world's centre.
    EXPECT_EQ(camera.Position(), game->world.boundsCentre);
}

TEST_F(GameTest, MinimapClampsFarPointsAndSurvivesAnEmptyWorld) {
    auto* entity = new vzScriptGame(u"x");
    game->container->Add(entity);
    // No bounds loaded: every point is at the centre (no division by zero).
    const vzVec2 centre = game->WorldToMinimap(vzVec3{5000.0f, 0.0f, 0.0f});
    EXPECT_TRUE(std::isfinite(centre.x) && std::isfinite(centre.y));
    game->world.boundsExtents = vzVec3{100.0f, 100.0f, 100.0f};
    // Without map textures the map has no size; with one of 256 units a far point sits on the rim.
    struct SizedTexture : vzTexture {
        float GetWidth() const override { return 256.0f; }
        float GetHeight() const override { return 256.0f; }
        int32_t GetFormat() const override { return 0; }
    };
    entity->mapTexture = new SizedTexture;
    game->scriptGame = entity;
    const vzVec2 far = game->WorldToMinimap(vzVec3{100000.0f, 0.0f, 0.0f});
    EXPECT_NEAR(std::hypot(far.x - centre.x, far.y - centre.y), kMinimapRadius, 1e-3f);
    // The map turns with the view: ahead is up, the view's right is right. The camera looks
    // along +x (its orientation is the inverse of the rotation toward its back).
    vzEntityCamera& camera = *game->camera;
    camera.orientation = QuaternionFromMatrix(OrientationFromDirection(vzVec3{-1.0f, 0.0f, 0.0f})).Conjugate();
    camera.Update();
    const vzVec3 ahead = vzVec3{100.0f, 0.0f, 0.0f}.Transform(camera.view);
    ASSERT_NEAR(ahead.x, 0.0f, 1e-3f);  // the set-up really looks along +x
    const vzVec2 up = game->WorldToMinimap(vzVec3{100000.0f, 0.0f, 0.0f});
    EXPECT_NEAR(up.x, centre.x, 1e-3f);
    EXPECT_NEAR(up.y, centre.y - kMinimapRadius, 1e-3f);
    const vzVec3 rightInView = vzVec3{0.0f, 0.0f, -100.0f}.Transform(camera.view);
    ASSERT_GT(rightInView.x, 0.0f);  // -z is the view's right
    const vzVec2 right = game->WorldToMinimap(vzVec3{0.0f, 0.0f, -100000.0f});
    EXPECT_NEAR(right.x, centre.x + kMinimapRadius, 1e-3f);
    EXPECT_NEAR(right.y, centre.y, 1e-3f);
}

}  // namespace
