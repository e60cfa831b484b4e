// vzGameMLP: the main-loop module of the running game ("Game"). It owns the object container of
// every game entity (a server router, ids from 1000), the message groups of vzUserInput, vzUpdate
// and vzFinalUpdate, the embedded world and the game camera; it runs the nine loading steps for
// the loading screen, the frame (network polling, pause fades, the world's fixed steps), the
// game's input, the render of the 32 passes with optional motion blur, and the pause overlay.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/module.h"
#include "engine/core/scene.h"
#include "engine/main/gui_console.h"
#include "engine/net/net_router.h"
#include "engine/render/shader_vars.h"
#include "engine/render/video.h"
#include "game/world/entity_camera.h"
#include "game/world/game_links.h"
#include "game/world/program_links.h"
#include "game/world/world.h"

class vzFont;
class vzGameMLP;
class vzModelInstance;
class vzNetClient;
class vzNetServer;
class vzScriptGame;
class vzTexture;

// What the game asks of the front end and the editor above it: GameFrontEnd() and EditorLink()
// (program_links.h). Unset entries do nothing (and the main menu is then null).

// The game's effects are made and ended through EffectsService() (game_links.h); unset, the game
// has no effects.

// The editor's scene while its nodes are shown in the game, else null.
vzScene* ShownEditorScene();

// The players and drivers made outside the mission graph (front end, test start, a few nodes);
// the game's Leave deletes them.
std::vector<int32_t>& PlayerEntities();

// The blood flag: false when language text 666 reads "No blood".
bool& BloodEnabled();

// The vzTriggerSendOrientation payload: a pose for the mission editor's selected nodes.
struct vzTriggerOrientation {
    vzVec3 position;
    vzQuat rotation;
    uint32_t flags = 0;  // low byte 1: Insert held
};

// Keys of the running game.
// The pause overlay's language text and its font (the ninth of the game's fonts).
constexpr int32_t kPauseTextKey = 9900606;
constexpr int32_t kPauseFont = 9;
// Motion blur draws while the amount is at most this.
constexpr float kBlurLimit = 0.99f;
// The minimap's dots stay within this many units of its centre.
constexpr float kMinimapRadius = 66.0f;

class vzGameMLP : public vzMLP {
public:
    // A loading step: the world and the per-step progress counter; returns the step's progress.
    using LoadingStep = std::function<float(vzWorld& world, int32_t& counter)>;

    // testStart: the program was started with "-TEST" (test-only commands and keys).
    explicit vzGameMLP(bool testStart);
    ~vzGameMLP() override;

    // Module operations.
    void Input() override { HandleInput(); }
    void Update() override { Frame(); }
    void Render() override;
    void Activate() override;
    void Deactivate() override;
    void Removed() override {}

    void HandleInput();
    void Frame();

    // The overall loading progress 0..1; index/count + p/count of the step run now.
    float RunLoadingStep();
    bool IsLoadingDone() const { return loadingDone != 0; }
    void Reset();
    void Leave();
    void SetMotionBlur(float amount);
    // True while blur draws: the amount is at most 0.99 and both targets exist.
    bool BlurActive() const;
    void PrepareRender();
    void RenderPassRange(int32_t first, int32_t count);
    void RenderOverlay();

    bool IsNetworkClient() const { return netClientRouter != nullptr; }
    bool IsNetworkHost() const { return netServerRouter != nullptr; }
    bool RunsScripts() const { return netClientRouter == nullptr || netServerRouter != nullptr; }
    vzVec2 WorldToMinimap(const vzVec3& position) const;
    bool ConfirmPressed() const;
    int32_t SendTriggerOrientation(vzScene* container, int32_t handle, vzTriggerOrientation& record, uint32_t flags);

    // The device listener: the motion-blur targets follow the device.
    void OnDeviceLost();
    void OnDeviceReset();

    // Loading.
    std::vector<LoadingStep> loadingSteps;
    int32_t loadingIndex = 0;
    uint8_t loadingDone = 0;

    // The container (a server router whose ids start at 1000) and the network of a multiplayer
    // game (all null in a game without network; the front end sets them).
    std::unique_ptr<vzNetServerRouter> container;
    vzNetClient* netClient = nullptr;
    vzNetClientRouter* netClientRouter = nullptr;
    vzNetServer* netServer = nullptr;
    vzNetServerRouter* netServerRouter = nullptr;
    uint8_t networkSet = 0;

    vzMessageGroup userInputGroup;
    vzMessageGroup updateGroup;
    vzMessageGroup finalUpdateGroup;

    vzScriptGame* scriptGame = nullptr;
    vzWorld world;
    vzEntityCamera* camera = nullptr;

    uint8_t paused = 0;
    float pauseFade = 0.0f;
    uint8_t startPaused = 0;
    float startFade = 0.0f;
    std::vector<int32_t> startPauseList;
    float timeScale = 1.0f;

    vzShaderVars globals;
    vzTexture* frameTarget = nullptr;
    vzTexture* accumulationTarget = nullptr;
    float blurAmount = 1.0f;
    // The settings' motion-blur option (the front end's settings set it).
    bool motionBlurOption = true;
    // The container's next id once a level's permanent entities are made: each loading screen
    // sets the container back to it, so every level's entities take the same ids from there while
    // the player parameters made before it keep their low ids (from 3).
    int32_t firstFreeId = 1000;

    bool testStart = false;
    // Test controls: the visibility debug view (T), the light and flare editors ("LIGHTEDIT",
    // "LENSFLARE").
    bool visibilityDebug = false;
    bool lightEdit = false;
    bool flareEdit = false;

    std::vector<vzFont*> fonts;  // the fifteen game fonts (index 0 is font 1)
    std::unique_ptr<vzModelInstance> unitBox;
    std::unique_ptr<vzModelInstance> unitSphere;

    // The map camera of the test controls, kept from its first frame on.
    struct MapCamera {
        bool made = false;
        vzQuat rotation;
        float worldSize = 0.0f;
        vzVec3 position;
        float zoom = 2.0f;
    } mapCamera;

private:
    class DeviceListener : public vzDeviceListener {
    public:
        explicit DeviceListener(vzGameMLP& game) : game_(game) {}
        void OnDeviceLost(vzVideo*) override { game_.OnDeviceLost(); }
        void OnDeviceReset(vzVideo*) override { game_.OnDeviceReset(); }

    private:
        vzGameMLP& game_;
    };

    void RenderBlurFrame();
    void DrawTarget(vzTexture* texture, const vzColour& colour);
    void MouseLook(float dt);
    void TestDebugKeys(float dt);
    // Backspace, = and Home move the editor's selected nodes to the camera, or the camera to
    // them, while the editor's nodes are shown.
    void EditorPlacementKeys();
    // The numpad turns the lens flare (flareEdit) or the current sky light (lightEdit).
    void EditSkyWithKeys(float dt);
    // While lightEdit is set: a small square where the current light's sun stands.
    void MarkSun();
    void FreeAndMapCamera(float dt);

    DeviceListener deviceListener_{*this};
    vzVideo* video_ = nullptr;
    vzCamSetup* editedSetup_ = nullptr;
};

// The one game module (set by its constructor) and its embedded world.
vzGameMLP*& GameModule();
// Puts the object into the running game's container under the handle (0: a new one); the game, or
// null (nothing done) without a game or container.
vzGameMLP* AddToGameContainer(vzObject* object, int32_t handle);

// Quaternion helpers of the game's controls.
// q turned about an axis of its own frame (the axis rotation first, then q's own). On a view
// rotation (a camera's orientation, world to camera) that axis is the world's; vzQuat's own
// RotateAxisAngle turns a view rotation about the camera's axis.
void RotateByAxisAngle(vzQuat& q, const vzVec3& axis, float angle);
inline void RotateLocalY(vzQuat& q, float angle) { RotateByAxisAngle(q, vzVec3{0.0f, 1.0f, 0.0f}, angle); }
inline void RotateLocalNegX(vzQuat& q, float angle) { RotateByAxisAngle(q, vzVec3{-1.0f, 0.0f, 0.0f}, angle); }
// The transposed rotation of a rotation-and-translation matrix, with zero translation.
vzMatrix MatrixTranspose3x3(const vzMatrix& m);
