// vzCreatePassenger: the mission node that puts a fare into the world. Triggered, it picks a
// destination drop-off (asking its destination source for candidates until one lies more than 1000
// units away, at most ten answers), triggers it and spawns a passenger at its own position under a
// new handle, on the host and (through vzCreatePassengerMessage) on every client. The passenger
// gets the node's pedestrian type and skin (random ones for an empty type), times and fares
// (scaled by the route length to the destination when auto calculate is set), happiness, and a
// copy of the event table into which the linked taxi event nodes are registered by their type.
//
// Saved fields: position, rotation, pedestrian type, skin number (from data version 39), auto
// calculate byte, min time, max time, min fare, max fare, the event table (its Start entry from
// data version 36), happiness, happiness scale, destination source reference; then the node's
// shared part.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "game/script/trigger.h"
#include "game/taxi/passenger_events.h"
#include "game/world/path_graph.h"

class vzModelInstance;
class vzPassenger;
class vzSkeleton;
struct vzRenderInfo;

// The length of a route from one point to another along the path graph: the straight distance
// when both lie nearest the same node, when the graph has no linked node or no route joins them.
float PathDistance(std::vector<PathNode>& graph, const vzVec3& from, const vzVec3& to);

class vzCreatePassenger : public vzTrigger {
    VZ_CLASS(vzCreatePassenger, vzTrigger, names::vzCreatePassenger)
public:
    static constexpr int32_t kSkinVersion = 39;
    static constexpr int32_t kMaxTargetAnswers = 10;
    static constexpr float kFarDestinationSq = 1e6f;

    vzCreatePassenger();
    ~vzCreatePassenger() override;

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    void OnGetTarget(void* payload);
    void OnCreatePassenger(void* payload, int32_t size, uint32_t flags);
    // The node's marker while node display is on: the pedestrian type's body at the spawn point.
    void OnTriggerRender(vzRenderInfo* info);
    // Builds the passenger and adds it under the handle; null when the handle is taken or no
    // pedestrian type can be had.
    vzPassenger* Spawn(int32_t handle, int32_t destinationHandle);

    std::unique_ptr<vzModelInstance> editorModel;
    std::unique_ptr<vzSkeleton> editorBody;  // made on the first marker draw
    std::vector<int32_t> spawned;
    vzVec3 position;
    vzQuat rotation;
    vzString pedestrianType;
    int32_t skin = 0;
    uint8_t autoCalculate = 0;
    float minTime = 60.0f;
    float maxTime = 90.0f;
    float minFare = 100.0f;
    float maxFare = 150.0f;
    vzPassengerEvents events;
    float happiness = 2.0f;
    float happinessScale = 1.0f;
    int32_t destinationSource = 0;
};
