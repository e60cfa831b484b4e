// vzCreateCamera: a scripted shot. Triggered, it takes over the game camera (mode and target) and
// then, every step, moves it from a start pose to an end pose and blends its field of view, each
// channel over its own time with its own easing; it fires its links once every channel has
// arrived. Only the camera node triggered last drives the camera: an older one stops silently.
#pragma once

#include <cstdint>

#include "game/script/trigger.h"

// The eased fraction of a blend: S(x) = (sin(pi x + 1.5 pi) + 1) / 2 where a flag is set, x
// where not; the ease-in value goes over into the ease-out value as x runs from 0 to 1.
float CameraBlend(float x, bool easeIn, bool easeOut);

// The handle of the camera node triggered last (0: none). A handle, so that a freed node is
// never reached through it.
int32_t& CurrentCameraNode();

class vzCreateCamera : public vzTrigger {
    VZ_CLASS(vzCreateCamera, vzTrigger, names::vzCreateCamera)
public:
    // The camera modes the node knows: the camera stays on the script's poses (13), the camera
    // looks at its target from the script's position (9), and the free camera that nodes never
    // take over (16).
    static constexpr int32_t kModeScripted = 13;
    static constexpr int32_t kModeLookAt = 9;
    static constexpr int32_t kModeFree = 16;

    vzCreateCamera();
    ~vzCreateCamera() override;

    void Trigger(int32_t activator) override;
    void Reset() override { active = 0; }
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUpdate(void* payload, int32_t size, uint32_t flags);
    void OnOrientation(void* payload, int32_t size, uint32_t flags);
    // Node display (payload vzRenderInfo): the start and end poses' axes and the path between.
    void OnTriggerRender(void* payload, int32_t size, uint32_t flags);
    // One step of the blend; runs Trigger's placing steps with dt 0 too.
    void Step(float dt);

    uint8_t active = 0;
    float timer = 0.0f;
    int32_t targetNode = 0;
    int32_t cameraMode = kModeScripted;
    vzVec3 startPosition;
    vzQuat startRotation;
    float startFov = 1.309f;
    vzVec3 endPosition;
    vzQuat endRotation;
    float endFov = 1.309f;
    float positionTime = 5.0f;
    float rotationTime = 5.0f;
    float fovTime = 5.0f;
    int32_t easeIn[3] = {};  // position, rotation, field of view
    int32_t easeOut[3] = {};
};
