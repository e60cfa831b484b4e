// vzGameMLP: construction and destruction, the loading steps, the frame, the render with motion
// blur, the overlay, the minimap projection, reset and leave.
#include "game/world/game_mlp.h"

#include <algorithm>
#include <cmath>

#include "engine/core/language.h"
#include "engine/core/logger.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/net/net_client.h"
#include "engine/net/net_server.h"
#include "engine/render/model_instance.h"
#include "engine/render/skeleton.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/world/game_commands.h"
#include "game/world/game_entity.h"
#include "game/world/sky.h"
#include "game/world/water.h"

// Both hooks are tested before viewOn is called, so an unset link simply gives null. The scene is
// asked for only while viewOn answers true, and RenderOverlay takes null to mean that there are no
// editor markers to draw.
vzScene* ShownEditorScene() {
    const vzEditorLink& link = EditorLink();
    if (!link.viewOn || !link.scene || !link.viewOn()) return nullptr;
    return link.scene();
}

// Holds container handles rather than pointers: Leave looks each one up again, so an entity that
// has already gone is passed over instead of being deleted twice.
std::vector<int32_t>& PlayerEntities() {
    static std::vector<int32_t> list;
    return list;
}

bool& BloodEnabled() {
    static bool blood = true;
    return blood;
}

vzGameMLP*& GameModule() {
    static vzGameMLP* game = nullptr;
    return game;
}

vzGameMLP* AddToGameContainer(vzObject* object, int32_t handle) {
    vzGameMLP* game = GameModule();
    // The container needs its own test: the constructor publishes the game before it makes the
    // container, and the destructor drops the container before it withdraws the game.
    if (game == nullptr || game->container == nullptr) return nullptr;
    if (handle != 0)
        game->container->AddWithId(object, handle);
    else
        game->container->Add(object);
    return game;
}

void RotateByAxisAngle(vzQuat& q, const vzVec3& axis, float angle) {
    vzQuat turn{0.0f, 0.0f, 0.0f, 1.0f};
    turn.RotateAxisAngle(axis, angle);
    // The turn goes in as the first operand and q as the second, with the result written back to
    // q. Swapping the two would turn about an axis of the other frame.
    vzQuat::Multiply(turn, q, q);
}

// Element [0][2] of the input lands in [2][0] of the result, and the input's translation row is
// not read. The result undoes the rotation only if the matrix has no scale.
vzMatrix MatrixTranspose3x3(const vzMatrix& m) {
    vzMatrix out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = m.m[c][r];
    return out;
}

namespace {

// The per-step progress counter of the loading steps.
int32_t g_stepCounter = 0;

// The game's fonts: face (language key), size, bold, blur, outline, character sets.
struct FontSpec {
    // A key and not a face name, so the language data picks the face; the constructor resolves it
    // through LanguageText when it makes the fonts.
    int32_t faceKey;
    int32_t size;
    bool bold;
    float blur;
    float outline;
    uint32_t sets;
};
// The order matters, because fonts are found by position. The pause overlay's font 9 is the ninth
// entry, size 45 and bold, so an entry put in before it would change the overlay's font.
constexpr FontSpec kFonts[15] = {
    {555662, 18, false, 0.0f, 0.0f, 31},  {555662, 10, false, 0.0f, 0.0f, 31}, {555662, 14, false, 0.0f, 0.0f, 31},
    {555661, 22, false, 0.0f, 3.0f, 4},   {555661, 10, false, 0.0f, 2.0f, 31}, {555661, 9, false, 0.0f, 2.0f, 31},
    {555661, 27, false, 0.0f, 4.0f, 31},  {555661, 19, false, 0.0f, 3.0f, 31}, {555661, 45, true, 0.0f, 5.0f, 31},
    {555661, 100, true, 0.0f, 10.0f, 31}, {555662, 8, true, 0.25f, 2.0f, 31},  {555662, 10, true, 0.5f, 2.0f, 31},
    {555662, 12, true, 0.25f, 2.0f, 31},  {555662, 15, true, 1.0f, 3.0f, 31},  {555662, 20, true, 1.0f, 4.0f, 31},
};

// Returns a copy, and an empty string for an unknown key, so callers need no null test.
vzString LanguageText(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text != nullptr ? *text : vzString();
}

}  // namespace

vzGameMLP::vzGameMLP(bool testStartFlag) : world(Engine().video), testStart(testStartFlag) {
    GameWorld() = &world;
    timeScale = 1.0f;
    userInputGroup.AddMessage(msg::vzUserInput.id);
    updateGroup.AddMessage(msg::vzUpdate.id);
    finalUpdateGroup.AddMessage(msg::vzFinalUpdate.id);
    flags |= MLP_NO_ENGINE_INPUT;
    // The world keeps pointers to groups that belong to the game. They are declared before the
    // world in the class, so they are destroyed after it; keep that order.
    world.updateGroup = &updateGroup;
    world.finalUpdateGroup = &finalUpdateGroup;
    world.testMode = testStart;

    video_ = Engine().video;
    if (video_ != nullptr) {
        video_->AddDeviceListener(&deviceListener_);
        // Called by hand to make the blur targets for the device that already exists; the listener
        // just added serves later losses and resets.
        OnDeviceReset();
    }
    GameModule() = this;
    // The text is compared as a whole, so a language whose text 666 is worded differently leaves
    // blood on.
    BloodEnabled() = LanguageText(666) != vzString(u"No blood");
    name = u"Game";
    loadingDone = 0;
    scriptGame = nullptr;

    container = std::make_unique<vzNetServerRouter>();
    // Set before the first Add, so that the ids the container hands out itself start from here.
    container->idCounter = 1000;
    // The groups and the grid listen before anything is added below, so no entity joins the
    // container without their being registered.
    container->AddListener(&userInputGroup);
    container->AddListener(&updateGroup);
    container->AddListener(&finalUpdateGroup);
    container->AddListener(&world.grid);
    camera = nullptr;
    RegisterGameNetMessages();
    if (testStart) RegisterGameCommands(*this);

    using Step = float (vzWorld::*)(int32_t&);
    // The list order is the running order, and RunLoadingStep finishes one step before it starts
    // the next. Each lambda captures its member pointer by value, since the loop variable is gone
    // by the time the step runs.
    for (Step step : {&vzWorld::LoadHeader, &vzWorld::LoadCollision, &vzWorld::LoadPaths, &vzWorld::LoadRenderGeometry,
                      &vzWorld::LoadMaterials, &vzWorld::LoadWorldMeshes, &vzWorld::LoadStaticObjects,
                      &vzWorld::LoadDynamicObjects, &vzWorld::LoadHelpers})
        loadingSteps.push_back([step](vzWorld& w, int32_t& counter) { return (w.*step)(counter); });
    loadingIndex = 0;

    if (video_ != nullptr) {
        unitBox = std::make_unique<vzModelInstance>(u"Models\\UnitBox.VZM", u"");
        unitBox->SetParent(&world);
        unitSphere = std::make_unique<vzModelInstance>(u"Models\\UnitSphere.VZM", u"");
        unitSphere->SetParent(&world);
    }
    // The effect singletons: sparks, decals, car shadows, the particle makers and the explosion
    // maker with its preloaded kinds, the particle groups and renderer, the view ray; then the
    // render utilities, the reflection and the water.
    if (EffectsService().create) EffectsService().create(*this);
    // Handed over as raw pointers: whatever is still in the container at the end is deleted one by
    // one by the destructor.
    container->Add(new vzRenderUtils(&world));
    container->Add(new vzReflection(&world));
    container->Add(new vzWaterEffect(&world));

    if (video_ != nullptr) {
        const vzColour white{1.0f, 1.0f, 1.0f, 1.0f};
        const vzColour black{0.0f, 0.0f, 0.0f, 1.0f};
        // Appended in table order, so table index and font index agree. Without video the list
        // stays empty, which is why RenderOverlay checks its size before indexing.
        for (const FontSpec& font : kFonts)
            fonts.push_back(CreateFontFromSets(video_, font.sets, LanguageText(font.faceKey), font.size, font.bold,
                                               font.blur, font.outline, white, black));
    }

    paused = startPaused = 0;
    pauseFade = startFade = 0.0f;
    globals.SetParent(&world);
    // (The car-shadow renderer joined the container with the other effect singletons.)
    firstFreeId = container->idCounter;
}

vzGameMLP::~vzGameMLP() {
    // The listener goes first, so that no device reset can make new targets after OnDeviceLost has
    // freed them.
    if (video_ != nullptr) video_->RemoveDeviceListener(&deviceListener_);
    OnDeviceLost();
    // Runs while the container and its listeners are still in place, as its broadcasts have to
    // reach the entities.
    Reset();
    // The grid lets go of everything at once rather than entity by entity.
    if (container != nullptr) {
        container->RemoveListener(&world.grid);
        world.grid.OnClear();
    }
    // Every entity still in the container goes with the game (the container deletes none).
    while (container != nullptr && container->Count() > 0) container->Delete(container->Objects().begin()->second);
    if (EffectsService().destroy) EffectsService().destroy(*this);
    container.reset();
    for (vzFont* font : fonts) delete font;
    fonts.clear();
    unitBox.reset();
    unitSphere.reset();
    // Cleared only if it still points here, so that a game made in the meantime keeps its
    // registration. The same goes for the world below.
    if (GameModule() == this) GameModule() = nullptr;
    if (GameWorld() == &world) GameWorld() = nullptr;
}

// -- Device listener ----------------------------------------------------------------------------

void vzGameMLP::OnDeviceLost() {
    // Both pointers have to be null afterwards: BlurActive and SetMotionBlur take a non-null
    // target as one that can be drawn to.
    SafeDelete(accumulationTarget);
    SafeDelete(frameTarget);
}

void vzGameMLP::OnDeviceReset() {
    if (!motionBlurOption || video_ == nullptr) return;
    vzTextureDesc desc;
    desc.format = kPixelA8R8G8B8;
    // The targets have the size of the screen, because DrawTarget copies them unscaled from the
    // top left corner.
    desc.width = desc.allocWidth = video_->width;
    desc.height = desc.allocHeight = video_->height;
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    // The old target is given up only once a new one exists. After a device loss both are null, so
    // a failed creation leaves the blur off.
    if (vzTexture* target = video_->CreateTexture(desc)) {
        delete frameTarget;
        frameTarget = target;
    }
    if (vzTexture* target = video_->CreateTexture(desc)) {
        delete accumulationTarget;
        accumulationTarget = target;
    }
}

// -- Module -------------------------------------------------------------------------------------

void vzGameMLP::Activate() {
    if (GameFrontEnd().applyGameDisplayMode) GameFrontEnd().applyGameDisplayMode();
    fade = 1.5f;
    // Above kBlurLimit, so the blur is off on entry and the next SetMotionBlur that turns it on
    // starts from a fresh picture.
    blurAmount = 1.0f;
}

void vzGameMLP::Deactivate() {
    if (GameFrontEnd().applyMenuDisplayMode) GameFrontEnd().applyMenuDisplayMode();
    // Frame raises this by one each time until it reaches 10, so after a return to the game it
    // takes nine frames to get there.
    Engine().smoothingCount = 1;
}

// Called again and again by the loading screen, with one slice of work per call. A step stays
// current until it returns exactly 1.0. loadingDone is set by the call after the one that finished
// the last step, so a progress of 1 alone does not mean that loading is done.
float vzGameMLP::RunLoadingStep() {
    const int32_t count = static_cast<int32_t>(loadingSteps.size());
    if (loadingIndex >= count) {
        loadingDone = 1;
        return 1.0f;
    }
    // The first step makes the level's effect entities (the lens flare).
    if (loadingIndex == 0 && g_stepCounter == 0 && EffectsService().loadLevel) EffectsService().loadLevel(*this);
    // Kept because loadingIndex may move on before the result is computed. Finishing step 2 of
    // nine gives 2/9 + 1/9 = 3/9; with the raised index it would give 4/9.
    const int32_t index = loadingIndex;
    const float progress = loadingSteps[index](world, g_stepCounter);
    if (progress == 1.0f) {
        ++loadingIndex;
        // The steps share this counter, so the next one has to find it at zero.
        g_stepCounter = 0;
    }
    return static_cast<float>(index) / static_cast<float>(count) + progress / static_cast<float>(count);
}

void vzGameMLP::Frame() {
    vzEngine& engine = Engine();
    const float dt = engine.frameTime;
    if (engine.smoothingCount < 10) ++engine.smoothingCount;
    // The network is polled before the world moves, so that messages received now can count in
    // this frame's update.
    if (netServer != nullptr) netServer->Poll(dt);
    if (netClient != nullptr) netClient->Poll(dt, true);
    // The fades use the plain frame time, not timeScale, so they take one second at any game
    // speed. The limits keep them within 0 and 1: at 0.99 a frame of 0.02 gives 1.0, not 1.01.
    pauseFade = paused ? std::min(pauseFade + dt, 1.0f) : std::max(pauseFade - dt, 0.0f);
    startFade = startPaused ? std::min(startFade + dt, 1.0f) : std::max(startFade - dt, 0.0f);
    // Either pause holds the world still; input alone is still run.
    if (paused || startPaused)
        engine.Input(dt * timeScale);
    else
        world.Update(camera, dt * timeScale);
    if (camera != nullptr) camera->UpdateView();
    // The blur picture is built here, once per frame and after the world has moved. Render then
    // only shows the accumulated result.
    if (BlurActive()) RenderBlurFrame();
}

bool vzGameMLP::BlurActive() const {
    // Covers all that RenderBlurFrame uses without testing, so that method must be called only
    // while this is true.
    return blurAmount <= kBlurLimit && frameTarget != nullptr && accumulationTarget != nullptr && video_ != nullptr;
}

void vzGameMLP::RenderBlurFrame() {
    video_->PushRenderTarget(frameTarget);
    video_->BeginScene();
    PrepareRender();
    RenderPassRange(0, 16);
    video_->EndScene();
    video_->PopRenderTarget();
    video_->PushRenderTarget(accumulationTarget);
    video_->BeginScene();
    // The accumulation target is not cleared, so the new picture is blended over the earlier ones
    // with blurAmount as its alpha. At 0.25 the result is a quarter new and three quarters old; a
    // smaller amount leaves longer trails.
    DrawTarget(frameTarget, vzColour{1.0f, 1.0f, 1.0f, blurAmount});
    video_->EndScene();
    video_->PopRenderTarget();
}

void vzGameMLP::DrawTarget(vzTexture* texture, const vzColour& colour) {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr || texture == nullptr) return;
    const vzRect source{0.0f, 0.0f, texture->GetWidth(), texture->GetHeight()};
    sprites->DrawSpriteAt(texture, source, vzVec2{0.0f, 0.0f}, colour, SpriteShaderAlpha);
}

void vzGameMLP::SetMotionBlur(float amount) {
    if (!motionBlurOption || frameTarget == nullptr || accumulationTarget == nullptr || video_ == nullptr) return;
    // Only the change from off to on redraws the target, which may hold a picture from long ago.
    // Going from 1.0 to 0.5 does so; going from 0.5 to 0.3 merely changes the amount and keeps the
    // trail.
    if (blurAmount > kBlurLimit && amount <= kBlurLimit) {
        // Start the blur from the present picture.
        video_->PushRenderTarget(accumulationTarget);
        video_->BeginScene();
        PrepareRender();
        RenderPassRange(0, 16);
        video_->EndScene();
        video_->PopRenderTarget();
    }
    blurAmount = amount;
}

void vzGameMLP::PrepareRender() {
    // A new picture: the targets the last one's passes offered the arrow are let go, so that the
    // steps until the next picture follow what its passes offer, and a target no longer offered
    // fades out.
    if (scriptGame != nullptr) scriptGame->markers.clear();
    if (camera != nullptr) camera->UpdateView();
    // Fills the main set that RenderPassRange draws from, so it has to come before any pass and
    // after the camera's view is up to date.
    world.VisibilityPrePass(camera, world.mainSet);
    if (video_ != nullptr) {
        video_->SetViewport(&world, video_->viewport, 0.0f, 1.0f);
        if (camera != nullptr) camera->UpdateView();
        const bool wireframe = (video_->flags & vzVideo::FlagWireframe) != 0;
        video_->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth | vzVideo::ClearStencil,
                      wireframe ? vzColour{0.0f, 0.0f, 1.0f, 1.0f} : vzColour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    }
    world.SetViewProjection(camera);
    world.SetFrameConstants();
}

void vzGameMLP::RenderPassRange(int32_t first, int32_t count) {
    world.RenderPasses(camera, first, count, world.mainSet);
    if (lightEdit) MarkSun();
}

void vzGameMLP::MarkSun() {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (camera == nullptr || sprites == nullptr || world.sky == nullptr || world.sky->lightTable.empty()) return;
    // The table is known not to be empty here, so the upper limit is at least 0. With five lights
    // an index of 7 becomes 4.
    const size_t index =
        static_cast<size_t>(std::clamp(CurrentLightIndex(), 0, static_cast<int32_t>(world.sky->lightTable.size()) - 1));
    vzMatrix m;
    m.FromQuat(world.sky->lightTable[index]->orientation);
    // The third row of the light's rotation is its direction. The point is set 100 units from the
    // camera along it, so it moves with the camera and only the direction counts.
    const vzVec3 sun = camera->Position() + vzVec3{m.m[2][0], m.m[2][1], m.m[2][2]} * 100.0f;
    // A point on or outside a single plane ends the method. This also keeps a sun behind the
    // camera from being projected onto the screen.
    for (const vzFrustumPlane& plane : camera->frustum.planes)
        if (vzVec3::Dot(plane.normal, sun) - plane.distance <= 0.0f) return;
    const vzVec2 at = camera->Project(sun);
    sprites->DrawRect(vzRect{at.x, at.y, at.x + 4.0f, at.y + 4.0f}, vzColour{1.0f, 0.0f, 1.0f, 1.0f},
                      SpriteShaderSolid);
}

void vzGameMLP::Render() {
    if (BlurActive()) {
        DrawTarget(accumulationTarget, vzColour{1.0f, 1.0f, 1.0f, 1.0f});
        // PrepareRender is left out on purpose: RenderBlurFrame has already filled the visible
        // set, and another clear would wipe the picture just drawn.
        RenderPassRange(17, 15);
    } else {
        PrepareRender();
        RenderPassRange(0, 32);
    }
    RenderOverlay();
}

void vzGameMLP::RenderOverlay() {
    world.SetViewProjection(camera);
    world.SetFrameConstants();
    // The traffic path graphs while "SHOWNODES" has them shown.
    world.DrawPathGraphs();
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (pauseFade != 0.0f && sprites != nullptr && video_ != nullptr) {
        // The screen is darkened by half at most, reached when pauseFade is 1.
        sprites->DrawRect(video_->viewport, vzColour{0.0f, 0.0f, 0.0f, pauseFade * 0.5f}, SpriteShaderAlpha);
        // kPauseFont counts from 1, so at least nine fonts are needed and fonts[8] is taken.
        vzFont* font = static_cast<int32_t>(fonts.size()) >= kPauseFont ? fonts[kPauseFont - 1] : nullptr;
        if (font != nullptr) {
            const vzString text = LanguageText(kPauseTextKey);
            // Places the text in 800 by 600 units whatever the real resolution; ResetScale below
            // ends that for later sprites.
            sprites->SetVirtualSize(800.0f, 600.0f);
            // The offset is taken from the middle of the screen. A text 200 units wide starts at
            // -100 and so is centred.
            sprites->DrawText(text, font, AlignTop | AlignLeft, vzVec2{-MeasureText(font, text) * 0.5f, -64.0f},
                              AlignVCenter | AlignHCenter, vzColour{1.0f, 1.0f, 1.0f, pauseFade}, SpriteShaderAlpha,
                              false);
            sprites->ResetScale();
        }
    }
    if (visibilityDebug) world.grid.DrawBlocks(video_, camera);
    // The mission editor's nodes draw their markers in the game's view, pass by pass.
    if (vzScene* editor = ShownEditorScene()) {
        // The markers' lines are in world space: the last object the passes drew leaves its own
        // matrix in the world's "World" variable.
        vzMatrix identity;
        identity.Identity();
        world.SetMatrix(WorldVarId(), &identity.m[0][0]);
        for (int32_t pass = 0; pass < 32; ++pass) {
            vzRenderInfo info;
            info.camera = camera;
            info.pass = pass;
            // One bit per pass, so pass 5 gives 32. The literal is unsigned because pass 31 uses
            // the top bit.
            info.mask = 1u << pass;
            editor->Broadcast(msg::vzTriggerRender.id, &info, sizeof(info), 0);
        }
    }
}

vzVec2 vzGameMLP::WorldToMinimap(const vzVec3& position) const {
    vzVec2 frame{0.0f, 0.0f};
    vzVec2 map{0.0f, 0.0f};
    if (scriptGame != nullptr) {
        if (scriptGame->mapMask != nullptr) frame = scriptGame->mapMask->GetSize();
        if (scriptGame->mapTexture != nullptr) map = scriptGame->mapTexture->GetSize();
    }
    // The minimap sits in the lower right corner of an 800 by 600 screen. A mask of 128 by 128
    // puts its centre at 736, 536.
    const vzVec2 centre{800.0f - frame.x * 0.5f, 600.0f - frame.y * 0.5f};
    if (camera == nullptr) return centre;
    // A world without extents (nothing loaded) puts everything at the centre instead of dividing
    // by zero.
    auto u = [&](const vzVec3& p) {
        return world.boundsExtents.x != 0.0f ? (p.x - world.boundsCentre.x) / world.boundsExtents.x : 0.0f;
    };
    auto v = [&](const vzVec3& p) {
        return world.boundsExtents.z != 0.0f ? (p.z - world.boundsCentre.z) / world.boundsExtents.z : 0.0f;
    };
    const vzVec3& eye = camera->Position();
    // Offset from the camera as a fraction of the world's extents, with v negated because screen y
    // grows downwards. Half the map's size then turns it into map units: with extents of 2000 and
    // a map 1024 wide, 100 world units along x become 0.05 * 512 = 25.6.
    vzVec2 d{u(position) - u(eye), -(v(position) - v(eye))};
    d.x *= map.x * 0.5f;
    d.y *= map.y * 0.5f;
    vzMatrix rotation;
    rotation.FromQuat(camera->orientation);
    // The height part is dropped before normalizing, so looking up or down does not shrink or tilt
    // the map.
    vzVec3 forward{rotation.m[2][0], 0.0f, rotation.m[2][2]};
    forward.Normalize();
    // The horizontal part of the heading, negated, turns the map so that the view points up.
    const vzMatrix heading = OrientationFromDirection(forward);
    const float a = -heading.m[0][0], b = -heading.m[0][2], c = -heading.m[2][0], e = -heading.m[2][2];
    d = vzVec2{a * d.x + b * d.y, c * d.x + e * d.y};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Both parts are scaled alike, so a far dot keeps its direction and stops at the rim. For (99,
    // 132) the length is 165 and the factor 0.4, giving (39.6, 52.8), whose length is 66. A zero
    // offset never reaches the division.
    if (length > kMinimapRadius) {
        d.x *= kMinimapRadius / length;
        d.y *= kMinimapRadius / length;
    }
    return vzVec2{centre.x + d.x, centre.y + d.y};
}

bool vzGameMLP::ConfirmPressed() const {
    vzInput* input = Engine().input;
    return input != nullptr &&
           (input->WasPressed(kKeyPadEnter) || input->WasPressed(kKeyEnter) || input->WasPressed(DIK_SPACE));
}

int32_t vzGameMLP::SendTriggerOrientation(vzScene* scene, int32_t handle, vzTriggerOrientation& record,
                                          uint32_t messageFlags) {
    // A null scene and an unknown handle both give 0; otherwise the caller gets the node's own
    // answer. The record goes by address, so a handler can fill it in as well as read it.
    vzObject* node = scene != nullptr ? scene->Find(handle) : nullptr;
    if (node == nullptr) return 0;
    return node->HandleMessage(msg::vzTriggerSendOrientation.id, &record, sizeof(record), messageFlags);
}

void vzGameMLP::Reset() {
    if (container == nullptr) return;
    uint8_t reason = 0;
    // Sent before the destroy message, so that entities hear of the reset while the others are
    // still there.
    container->Broadcast(msg::vzGameReset.id, &reason, 1, 0);
    uint8_t unused = 0;
    container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
    if (camera != nullptr) {
        vzObject::Destroy(camera);
        camera = nullptr;
        // The world holds its own pointer to the camera, which must not outlive it. With both
        // cleared, a second Reset, as when Leave is followed by the destructor, skips this block.
        world.camera = nullptr;
    }
}

void vzGameMLP::Leave() {
    if (GameFrontEnd().setGameActive) GameFrontEnd().setGameActive(false);
    Reset();
    if (netClient != nullptr) {
        netClient->Close();
        delete netClient;
        // The router has its own pointer to the client just deleted, so it is cleared before the
        // game lets go of the router. A null netClientRouter is also what makes IsNetworkClient
        // false; the server below follows the same pattern.
        if (netClientRouter != nullptr) netClientRouter->client = nullptr;
        netClient = nullptr;
        netClientRouter = nullptr;
    }
    if (netServer != nullptr) {
        netServer->Stop();
        delete netServer;
        if (netServerRouter != nullptr) netServerRouter->server = nullptr;
        netServer = nullptr;
        netServerRouter = nullptr;
    }
    // Runs after Reset, which may already have removed some of these entities, hence the lookup
    // before each deletion.
    for (int32_t handle : PlayerEntities())
        if (vzObject* entity = container->Find(handle)) container->Delete(entity);
    // Emptied so that old handles cannot match entities of a later game that are given the same
    // ids.
    PlayerEntities().clear();
}
