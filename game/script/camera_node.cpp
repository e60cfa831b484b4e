// The camera node: taking over the game camera, the eased blends and the saved fields.
#include "game/script/camera_node.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/video.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {
// Moves the game camera along a scripted shot and fires the node's links when it is done. Trigger
// sets the camera's mode and target, makes this node the current one and places the camera at
// once; OnUpdate then advances the shot through Step. The nodes share one current handle, which
// Step checks before it touches the camera, so a newly triggered node takes over from the older
// one. Position, rotation and field of view run on one timer, each with its own duration and
// easing.
constexpr float kPi = 3.14159265358979f;
// The data version from which the ease-out words are saved; older dumps ease out as they ease in.
constexpr int32_t kEaseOutVersion = 35;

vzEntityCamera* GameCamera() {
    vzGameMLP* game = GameModule();
    return game != nullptr ? game->camera : nullptr;
}

// The elapsed fraction of a channel. A time of 0 has arrived at once (0 / 0 would reach the
// camera as NaN); a negative time is left as it is (the channel stays at its start).
float Fraction(float timer, float time) {
    // The smallest float above 1, because Step counts a channel as arrived only when its fraction
    // is greater than 1.
    if (time == 0.0f) return std::nextafter(1.0f, 2.0f);
    // A negative time gives a fraction that never passes 1, so a shot waiting on that channel does
    // not fire its links.
    return timer / time;
}
}  // namespace

float CameraBlend(float x, bool easeIn, bool easeOut) {
    // S is 0 at x = 0, 0.5 at x = 0.5 and 1 at x = 1, flat at both ends. At x = 0.25 it is about
    // 0.146.
    const float s = (std::sin(kPi * x + 1.5f * kPi) + 1.0f) * 0.5f;
    const float a = easeIn ? s : x;
    const float b = easeOut ? s : x;
    // With ease-in only, x = 0.25 gives 0.146 + (0.25 - 0.146) x 0.25, about 0.172: mostly the
    // eased value early on, mostly the linear one near the end.
    return a + (b - a) * Clamp(x, 0.0f, 1.0f);
}

int32_t& CurrentCameraNode() {
    static int32_t current = 0;
    return current;
}

vzCreateCamera::vzCreateCamera() {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzTriggerOrientation, OnOrientation);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
}

vzCreateCamera::~vzCreateCamera() {
    // Clears the shared handle only if it is this node's, so destroying an older node does not
    // stop the shot now running.
    if (id != 0 && CurrentCameraNode() == id) CurrentCameraNode() = 0;
}

void vzCreateCamera::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    timer = 0.0f;
    std::vector<int32_t> entities;
    vzObject* node = (scene != nullptr && targetNode != 0) ? scene->Find(targetNode) : nullptr;
    std::vector<int32_t>* answer = &entities;
    // The target node is asked first. If it is unset, gone or does not handle the message, the
    // activator supplies the entities instead.
    if (node == nullptr || !node->HandleMessage(msg::vzGetTriggerTarget.id, answer, sizeof(answer), 0))
        SendGetTriggerTarget(scene, activator, entities);
    vzEntityCamera* camera = GameCamera();
    if (camera != nullptr) {
        if (camera->mode != kModeFree) camera->mode = cameraMode;
        // When several entities answer, the camera takes the last one; with none the target is
        // cleared.
        camera->target = entities.empty() ? 0 : entities.back();
    }
    active = 1;
    // Must be set before Step, which switches the node off when another handle is current.
    CurrentCameraNode() = id;
    // A step of zero time puts the camera on the start pose right away instead of at the next
    // update.
    Step(0.0f);
    if (camera != nullptr && camera->mode != kModeScripted) {
        // In the other modes the camera works out part of its view itself, so it gets a step from
        // the new place, and the second Step then sets the node's values again. If the first Step
        // already finished the shot, the second returns at once.
        camera->Step(0.0f);
        Step(0.0f);
    }
}

void vzCreateCamera::OnUpdate(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    float dt;
    std::memcpy(&dt, payload, sizeof(dt));
    Step(dt);
}

void vzCreateCamera::Step(float dt) {
    if (!active) return;
    if (CurrentCameraNode() != id) {
        active = 0;
        return;
    }
    timer += dt;
    vzEntityCamera* camera = GameCamera();
    // The camera's actual mode decides, as Trigger may have left it in free mode and it can change
    // during the shot.
    const int32_t mode = camera != nullptr ? camera->mode : cameraMode;
    // Stays true when the node does not drive the pose, so that the field of view alone decides
    // the end.
    bool moved = true;
    if ((mode == kModeScripted && targetNode == 0) || mode == kModeLookAt) {
        const float p = Fraction(timer, positionTime);
        const float r = Fraction(timer, rotationTime);
        const vzVec3 position = vzVec3::Lerp(startPosition, endPosition, CameraBlend(p, easeIn[0], easeOut[0]));
        vzQuat rotation;
        QuaternionSlerpClamped(startRotation, endRotation, CameraBlend(r, easeIn[1], easeOut[1]), rotation);
        if (camera != nullptr) {
            camera->SetPosition(position);
            // In look-at mode the orientation is left to the camera, but the rotation time still
            // counts towards the end of the shot.
            if (mode != kModeLookAt) camera->orientation = rotation;
        }
        moved = p > 1.0f && r > 1.0f;
    }
    const float f = Fraction(timer, fovTime);
    if (camera != nullptr) camera->SetFOV(Lerp(startFov, endFov, CameraBlend(f, easeIn[2], easeOut[2])));
    // The timer has to pass the time, not just reach it: with 5 seconds and steps of 0.5, the shot
    // ends at 5.5.
    if (f > 1.0f && moved) {
        // Cleared before the links fire, so a link that triggers this node again starts a new shot
        // that stays active.
        active = 0;
        vzScriptNesting nesting(scene);
        FireLinks();
    }
}

void vzCreateCamera::OnOrientation(void* payload, int32_t size, uint32_t) {
    // The node reports the start pose as its own place.
    AnswerTriggerOrientation(payload, size, startPosition, startRotation);
}

void vzCreateCamera::OnTriggerRender(void* payload, int32_t size, uint32_t) {
    vzVideo* video = Engine().video;
    if (video == nullptr || payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    // The axes: the rotation's third row red, second green, first blue, 10 units long.
    const vzColour axisColours[3] = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};
    for (const auto& [at, turn] : {std::pair{startPosition, startRotation}, std::pair{endPosition, endRotation}}) {
        vzMatrix m;
        m.FromQuat(turn);
        for (int32_t row = 2; row >= 0; --row) {
            const vzVec3 axis{m.m[row][0], m.m[row][1], m.m[row][2]};
            video->DrawDebugLine(at, at + axis * 10.0f, axisColours[row]);
        }
    }
    video->DrawDebugLine(startPosition, endPosition, vzColour{1.0f, 1.0f, 1.0f, 1.0f});
}

void vzCreateCamera::SaveFields(vzSerialWriter& w) {
    w.WriteObjectRef(targetNode);
    w.WriteInt(cameraMode);
    w.WriteVec3(startPosition);
    w.WriteQuat(startRotation);
    w.WriteFloat(startFov);
    w.WriteVec3(endPosition);
    w.WriteQuat(endRotation);
    w.WriteFloat(endFov);
    w.WriteFloat(positionTime);
    w.WriteFloat(rotationTime);
    w.WriteFloat(fovTime);
    // The three ease-in words come before the three ease-out words, each in the order position,
    // rotation, field of view. LoadFields depends on this order.
    for (int32_t v : easeIn) w.WriteInt(v);
    for (int32_t v : easeOut) w.WriteInt(v);
}

void vzCreateCamera::LoadFields(vzSerialReader& r) {
    targetNode = r.ReadObjectRef();
    cameraMode = r.ReadInt();
    startPosition = r.ReadVec3();
    startRotation = r.ReadQuat();
    startFov = r.ReadFloat();
    endPosition = r.ReadVec3();
    endRotation = r.ReadQuat();
    endFov = r.ReadFloat();
    positionTime = r.ReadFloat();
    rotationTime = r.ReadFloat();
    fovTime = r.ReadFloat();
    for (int32_t& v : easeIn) v = r.ReadInt();
    if (r.dataVersion >= kEaseOutVersion)
        for (int32_t& v : easeOut) v = r.ReadInt();
    else
        for (int32_t i = 0; i < 3; ++i) easeOut[i] = easeIn[i];
}
