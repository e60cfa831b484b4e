// vzTrafficDriver: drives a traffic car from node to node of a traffic path graph, choosing a
// random linked node at each node with a generator of its own (so two cars spawned with the same
// seed on the same node take the same turns), stops at a node whose stop flag a traffic light set
// and goes on when it clears, backs out when stuck and stands still for a moment after touching
// another car. The traffic spawner makes, pools and removes these drivers with their cars.
//
// A start node without links hands the walker the node itself: the car is then placed with the
// facing it had, never with a rotation made from a zero direction.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "game/drivers/driver.h"
#include "game/world/path_graph.h"

class vzTrafficDriver : public vzDriver {
    VZ_CLASS(vzTrafficDriver, vzDriver, names::vzTrafficDriver)
public:
    static constexpr float kMaxSpeed = 138.88889f;
    static constexpr float kSpawnSpeed = 50.0f;
    // Each touch of another car adds this much standstill, up to kMaxBackOff.
    static constexpr float kBackOffStep = 0.5f;
    static constexpr float kMaxBackOff = 2.0f;

    vzTrafficDriver();
    ~vzTrafficDriver() override;

    // Joins the game under the handle (a new one for 0) with the player's car, takes the seed,
    // picks the first node from the start node's links (a stop flag does not hold it here) and
    // places the car on the start node facing that node, rolling forward at kSpawnSpeed.
    void Spawn(std::vector<PathNode>* graph, std::vector<PathNode>* other, PathNode* start, int32_t walkerSeed,
               int32_t handle);

    void OnCarHit() override;
    virtual void OnSceneAdd() {}
    virtual void OnSceneDel() { fromNode = nullptr; }
    virtual void Update(float* dt, int32_t size, uint32_t flags);
    virtual void Render() {}

    int32_t seed = 0;
    std::vector<PathNode>* trafficGraph = nullptr;
    std::vector<PathNode>* otherGraph = nullptr;
    PathNode* fromNode = nullptr;
    PathNode* toNode = nullptr;
    float stuckTime = 0.0f;
    float reverseTime = 0.0f;
    float backOffTime = 0.0f;
    vzVec3 goal;
    float maxSpeed = kMaxSpeed;
    float throttleLevel = 1.0f;

private:
    // The walker's next node from the node (null: a stop or ten draws that all gave `avoid`).
    PathNode* PickNext(PathNode* node, PathNode* avoid, bool force);
};
