// vzGameMLP::HandleInput: the running game's input step (user input broadcast, start pause,
// Pause, Escape, mouse look on camera set-ups) and the test start's debug, set-up editing, free
// camera and map camera controls.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/core/logger.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/physics_world.h"
#include "engine/render/skeleton.h"
#include "game/world/game_entity.h"
#include "game/world/game_commands.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"
#include "game/world/world_object.h"

namespace {

// DirectInput scan codes of the game's keys.

// Mouse-look rates (radians per mouse unit).
constexpr float kLookRate = 0.0175f;
constexpr float kLookRateEdit = 0.00175f;
constexpr float kMapLookRate = 0.0029166667f;
constexpr float kDegrees = 57.295776f;

vzVec3 RotateVector(const vzVec3& v, const vzQuat& q) {
    vzMatrix m;
    m.FromQuat(q);
    return v.Transform(m);
}

// How far the placement ray looks down from the camera.
constexpr float kPlacementRayLength = 50000.0f;
// A pose sent as vzOrientation: the position and rotation that open vzTriggerOrientation.
constexpr int32_t kOrientationBytes = 28;
static_assert(offsetof(vzTriggerOrientation, flags) == kOrientationBytes);

VZ_REGNAME(vzPlacementRayHit);

// The nearest contact of the placement ray with the static world.
class PlacementRayHit : public vzObject {
    VZ_CLASS(PlacementRayHit, vzObject, vzPlacementRayHit)
public:
    PlacementRayHit() { VZ_ON(msg::vzContact, OnContact); }
    void OnContact(vzContactData* contact) {
        if (contact == nullptr || (held && contact->depth >= depth)) return;
        held = true;
        depth = contact->depth;
        point = contact->position;
        normal = contact->normal;
    }
    bool held = false;
    float depth = 0.0f;
    vzVec3 point;
    vzVec3 normal;
};

}  // namespace

void vzGameMLP::EditorPlacementKeys() {
    vzScene* editor = ShownEditorScene();
    vzInput* input = Engine().input;
    if (editor == nullptr || camera == nullptr || input == nullptr) return;
    const bool ground = input->IsDown(DIK_BACK);
    const bool here = input->IsDown(DIK_EQUALS);
    const bool fetch = input->IsDown(DIK_HOME);
    if (!ground && !here && !fetch) return;
    const std::vector<int32_t> selected = EditorLink().selected ? EditorLink().selected() : std::vector<int32_t>{};
    // The camera's own pose: its position and the inverse of its view rotation.
    vzTriggerOrientation cameraPose;
    cameraPose.position = camera->Position();
    cameraPose.rotation = camera->orientation.Conjugate();
    cameraPose.flags = input->IsDown(DIK_INSERT) ? 1u : 0u;
    if (ground) {
        // The point straight below the camera, upright on the ground and facing the view.
        vzTriggerOrientation record = cameraPose;
        if (world.collisionGeometry != nullptr) {
            PlacementRayHit hit;
            vzGeomRay ray(kPlacementRayLength);
            ray.owner = &hit;
            ray.SetCategoryBits(16);
            ray.SetCollideBits(1);
            ray.Set(camera->Position(), vzVec3{0.0f, -1.0f, 0.0f});
            vzPhysicsWorld::TestPair(&world.physics, &ray, world.collisionGeometry);
            if (hit.held) {
                const vzVec3 forward = RotateVector(vzVec3{0.0f, 0.0f, 1.0f}, cameraPose.rotation);
                record.position = hit.point;
                record.rotation = QuaternionFromMatrix(OrientationFromUp(forward, hit.normal));
            }
        }
        for (int32_t handle : selected) SendTriggerOrientation(editor, handle, record, 0);
    }
    if (here) {
        vzTriggerOrientation record = cameraPose;
        for (int32_t handle : selected) SendTriggerOrientation(editor, handle, record, 0);
    }
    if (fetch) {
        // Each selected node overwrites the pose with its own; the camera goes to the last.
        vzTriggerOrientation pose = cameraPose;
        for (int32_t handle : selected)
            if (vzObject* node = editor->Find(handle))
                node->HandleMessage(msg::vzOrientation.id, &pose, kOrientationBytes, 0);
        camera->SetPosition(pose.position);
        camera->orientation = pose.rotation.Conjugate();
    }
}

void vzGameMLP::HandleInput() {
    vzEngine& engine = Engine();
    vzInput* input = engine.input;
    const float dt = engine.frameTime;
    float stepLength = world.physics.GetLastStepTime();
    userInputGroup.Broadcast(msg::vzUserInput.id, &stepLength, sizeof(stepLength), 0);

    if (startPaused) {
        float payload = dt;
        for (int32_t handle : startPauseList)
            if (vzObject* entity = container->Find(handle))
                entity->HandleMessage(msg::vzUpdate.id, &payload, sizeof(payload), 0);
        if (input != nullptr) {
            for (int32_t key = 0; key < 256; ++key) {
                if (input->WasPressed(key)) {
                    startPaused = 0;
                    startPauseList.clear();
                    break;
                }
            }
        }
        return;
    }
    if (input == nullptr) return;
    if (!IsNetworkClient() && input->WasPressed(DIK_PAUSE)) paused = paused ? 0 : 1;
    if (paused) return;
    if (input->WasPressed(kKeyEscape)) {
        if (GameFrontEnd().setGameActive) GameFrontEnd().setGameActive(true);
        vzMLP* menu = GameFrontEnd().mainMenu ? GameFrontEnd().mainMenu() : nullptr;
        if (menu != nullptr) engine.PushModuleFade(menu, false);
        return;
    }
    if (testStart) TestDebugKeys(dt);
    MouseLook(dt);
    if (testStart) FreeAndMapCamera(dt);
}

void vzGameMLP::TestDebugKeys(float dt) {
    vzInput* input = Engine().input;
    if (input->WasPressed(DIK_I) && PlayerCommandService().placeAtFirstCheckpoint)
        PlayerCommandService().placeAtFirstCheckpoint();
    if (input->WasPressed(DIK_T)) visibilityDebug = !visibilityDebug;
    EditSkyWithKeys(dt);
    EditorPlacementKeys();
    if (camera != nullptr && camera->mode == kCamModeFree && input->IsDown(DIK_F1)) camera->mode = 0;
}

void vzGameMLP::EditSkyWithKeys(float dt) {
    vzInput* input = Engine().input;
    vzSky* sky = world.sky;
    if (sky == nullptr) return;
    // Numpad 4/6 turn about the vertical, 8/2 tilt; a third of a radian per second.
    const float turn = (input->IsDown(DIK_NUMPAD6) ? dt : 0.0f) - (input->IsDown(DIK_NUMPAD4) ? dt : 0.0f);
    const float tilt = (input->IsDown(DIK_NUMPAD8) ? dt : 0.0f) - (input->IsDown(DIK_NUMPAD2) ? dt : 0.0f);
    if (turn == 0.0f && tilt == 0.0f) return;
    if (flareEdit) {
        vzMatrix m;
        MatrixRotateAxisPost(m, vzVec3{0.0f, 1.0f, 0.0f}, turn / 3.0f);
        MatrixRotateAxisPost(m, vzVec3{0.0f, 0.0f, 1.0f}, tilt / 3.0f);
        sky->flareDirection = sky->flareDirection.Transform(m);
    }
    if (lightEdit && !sky->lightTable.empty()) {
        const size_t index =
            static_cast<size_t>(std::clamp(CurrentLightIndex(), 0, static_cast<int32_t>(sky->lightTable.size()) - 1));
        vzQuat& rotation = sky->lightTable[index]->orientation;
        rotation.RotateY(turn / 3.0f);
        RotateLocalNegX(rotation, tilt / 3.0f);
    }
}

void vzGameMLP::MouseLook(float dt) {
    editedSetup_ = nullptr;
    if (camera == nullptr) return;
    const int32_t mode = camera->mode;
    const bool ownModes = mode == kCamModeOwnSetup || mode == kCamModeOwnSetup2;
    if (!ownModes && !(CamEditFlag() && mode >= 0 && mode <= 11)) return;
    // On foot the character's set-up is edited, in every mode; in a car the camera's own set-up
    // in its own modes, else the car's set-up of the mode. The player's side hands over the
    // character's or the car's (none in modes the car has no set-up for).
    const bool onFoot = PlayerModeHook() && PlayerModeHook()() == 2;
    vzCamSetup* edited = &camera->ownSetup;
    if (onFoot || !ownModes) {
        const vzPlayerCommandService& player = PlayerCommandService();
        edited = player.currentSetup ? player.currentSetup(mode) : nullptr;
        if (edited == nullptr) return;
    }
    vzCamSetup& setup = *edited;
    editedSetup_ = &setup;
    vzInput* input = Engine().input;
    const vzVec3 mouse = input->GetMouseDelta();
    const float rate = CamEditFlag() ? kLookRateEdit : kLookRate;
    const vzQuat old = setup.orientation;
    setup.orientation.RotateAxisAngle(vzVec3{0.0f, 1.0f, 0.0f}, mouse.x * rate);
    RotateByAxisAngle(setup.orientation, vzVec3{-1.0f, 0.0f, 0.0f}, mouse.y * rate);
    // The own set-up never turns upside down nor looks down more steeply than -0.1.
    const vzVec3 up = RotateVector(vzVec3{0.0f, 1.0f, 0.0f}, setup.orientation);
    const vzVec3 forward = RotateVector(vzVec3{0.0f, 0.0f, 1.0f}, setup.orientation);
    if (ownModes && (up.y < 0.0f || forward.y < -0.1f)) setup.orientation = old;

    if (!testStart) return;
    const bool shift = input->IsDown(DIK_LSHIFT) || input->IsDown(DIK_RSHIFT);
    vzVec3& offset = shift ? setup.lookOffset : setup.positionOffset;
    const float step = 10.0f * dt;
    if (input->IsDown(DIK_NUMPAD4)) offset.x -= step;
    if (input->IsDown(DIK_NUMPAD6)) offset.x += step;
    if (input->IsDown(DIK_PRIOR)) offset.y += step;
    if (input->IsDown(DIK_NEXT)) offset.y -= step;
    if (input->IsDown(DIK_NUMPAD8)) offset.z += step;
    if (input->IsDown(DIK_NUMPAD2)) offset.z -= step;
    const bool plus = input->IsDown(DIK_ADD);
    const bool minus = input->IsDown(DIK_SUBTRACT);
    if (plus || minus) {
        camera->SetFOV(camera->fov + (plus ? -0.5f : 0.5f) * dt);
        LogPrint("FOV = %.2f", camera->fov * kDegrees);
        (input->IsDown(DIK_INSERT) ? setup.fov2 : setup.fov1) = camera->fov;
    }
}

void vzGameMLP::FreeAndMapCamera(float dt) {
    if (camera == nullptr) return;
    vzInput* input = Engine().input;
    const float speed = input->IsDown(DIK_LSHIFT) ? 1875.0f : 75.0f;
    const vzVec3 mouse = input->GetMouseDelta();
    // The rotation is a view rotation (world to camera): the camera's own axes in the world are
    // the rows of its inverse. The camera looks along its third axis negated and its first axis
    // points to its left.
    auto move = [&](vzVec3& position, const vzQuat& rotation) {
        vzMatrix m;
        m.FromQuat(rotation.Conjugate());
        const vzVec3 first{m.m[0][0], m.m[0][1], m.m[0][2]};
        const vzVec3 third{m.m[2][0], m.m[2][1], m.m[2][2]};
        if (input->IsDown(DIK_W)) position -= third * (speed * dt);
        if (input->IsDown(DIK_S)) position += third * (speed * dt);
        if (input->IsDown(DIK_A)) position += first * (speed * dt);
        if (input->IsDown(DIK_D)) position -= first * (speed * dt);
        if (input->IsDown(DIK_NUMPAD1)) position.y += speed * dt;
        if (input->IsDown(DIK_NUMPAD0)) position.y -= speed * dt;
    };
    auto farClip = [&](bool log) {
        if (input->IsDown(DIK_EQUALS)) camera->SetFarClip(camera->farClip * (1.0f + dt));
        if (input->IsDown(DIK_MINUS)) camera->SetFarClip(camera->farClip - camera->farClip * dt);
        if (log && (input->IsDown(DIK_EQUALS) || input->IsDown(DIK_MINUS)))
            LogPrint("FarClipDist = %.2f", camera->farClip);
    };
    if (camera->mode == kCamModeFree) {
        // Turning about the world's up axis, then tilting about the camera's own horizontal axis,
        // keeps the horizon level: a tilt after a turn never rolls the picture. Moving the mouse
        // down looks down.
        RotateLocalY(camera->ownRotation, -kLookRate * mouse.x);
        camera->ownRotation.RotateNegX(-kLookRate * mouse.y);
        move(camera->ownPosition, camera->ownRotation);
        const bool plus = input->IsDown(DIK_ADD);
        const bool minus = input->IsDown(DIK_SUBTRACT);
        if (plus || minus) {
            camera->SetFOV(camera->fov + (plus ? -0.5f : 0.5f) * dt);
            LogPrint("FOV = %.2f", camera->fov * kDegrees);
        }
        farClip(true);
    } else if (camera->mode == kCamModeMap) {
        if (!mapCamera.made) {
            mapCamera.made = true;
            mapCamera.rotation =
                QuaternionFromMatrix(OrientationFromDirectionUp(vzVec3{0.0f, 1.0f, 0.0f}, vzVec3{0.0f, 0.0f, 1.0f}));
            mapCamera.worldSize = std::max(world.boundsExtents.x, world.boundsExtents.z);
            mapCamera.position = world.boundsCentre;
            mapCamera.zoom = 2.0f;
        }
        vzMatrix m;
        m.FromQuat(mapCamera.rotation);
        mapCamera.rotation = QuaternionFromMatrix(m);
        const float turn = -kMapLookRate * mapCamera.zoom;
        RotateLocalY(mapCamera.rotation, turn * mouse.x);
        mapCamera.rotation.RotateNegX(turn * mouse.y);
        const float wheelRate = input->IsDown(DIK_LSHIFT) ? 0.001f : 0.0001f;
        mapCamera.zoom *= 1.0f + mouse.z * wheelRate;
        move(mapCamera.position, mapCamera.rotation);
        farClip(false);
        camera->SetPosition(mapCamera.position);
        camera->orientation = mapCamera.rotation;
    }
}
