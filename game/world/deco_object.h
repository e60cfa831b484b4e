// vzDecoObject ("vzDecoObject"): a decorative model that travels the decoration path by itself
// (path_graph.h). It turns smoothly toward its target node (a spherical step of dt a fixed step),
// moves along its own forward axis and eases its speed to the target node's (2.5 dt a step); near
// the node it takes a random link on, and at a node without links it starts over from its route's
// first node at rest. It is seen within a quarter of the camera's far distance; the model's front
// is its local -Z. The world's path step makes one per decoration record (world_load.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/world/game_names.h"

class vzModelInstance;
struct PathNode;
struct vzRenderInfo;
struct vzVisTestInfo;

class vzDecoObject : public vzObject {
    VZ_CLASS(vzDecoObject, vzObject, names::vzDecoObject)
public:
    // The ease of the speed toward the node's, per second.
    static constexpr float kSpeedEase = 2.5f;

    vzDecoObject();
    ~vzDecoObject() override;

    // vzGameReset (and vzSceneAdd): at rest on the first route node, facing the second.
    void OnGameReset();
    void OnSceneAdd() { OnGameReset(); }
    void OnSceneDel() {}
    void OnUpdate(float* dt);
    void OnVisTest(vzVisTestInfo* query);
    void OnRender(vzRenderInfo* info);

    // The orientation that looks along the direction (world up (0, 1, 0)).
    static vzQuat LookAlong(const vzVec3& direction);
    // The orientation with the position, turned half a circle about y first (front = local -Z).
    vzMatrix WorldMatrix() const;
    // The decoration path's node a route entry names, or null.
    static PathNode* RouteNode(int32_t index);

    vzVec3 position;
    vzQuat orientation;
    float speed = 0.0f;
    PathNode* target = nullptr;
    std::unique_ptr<vzModelInstance> model;
    std::vector<int32_t> route;
};
