// vzTrafficDriver: spawning on a node, the node-to-node walk, stops, stuck handling and backing
// off after a touch.
#include "game/drivers/traffic_driver.h"

#include <algorithm>

#include "game/drivers/ai_rules.h"
#include "game/drivers/own_player.h"
#include "game/drivers/route_plan.h"
#include "game/vehicles/car.h"

vzTrafficDriver::vzTrafficDriver() { StartComputerDriver(this); }

vzTrafficDriver::~vzTrafficDriver() { DropOwnPlayer(this); }

PathNode* vzTrafficDriver::PickNext(PathNode* node, PathNode* avoid, bool force) {
    uint32_t state = static_cast<uint32_t>(seed);
    PathNode* next = PickNextPathNode(node, &state, avoid, force);
    seed = static_cast<int32_t>(state);
    return next;
}

void vzTrafficDriver::Spawn(std::vector<PathNode>* graph, std::vector<PathNode>* other, PathNode* start,
                            int32_t walkerSeed, int32_t handle) {
    AddToGame(handle);
    trafficGraph = graph;
    otherGraph = other;
    seed = walkerSeed;
    fromNode = start;
    toNode = PickNext(start, nullptr, true);
    stuckTime = reverseTime = backOffTime = 0.0f;
    vzCar* car = GetCar();
    if (car == nullptr || fromNode == nullptr || toNode == nullptr) return;
    const vzQuat facing = FacingRotation(fromNode->position, toNode->position, car->GetOrientation());
    car->Place(fromNode->position, facing, {0.0f, 0.0f, -kSpawnSpeed});
}

void vzTrafficDriver::OnCarHit() {
    backOffTime = std::min(backOffTime + kBackOffStep, kMaxBackOff);
    vzCar* car = GetCar();
    if (car == nullptr) return;
    // Full lock on the side the car already steers to; straight ahead turns left.
    car->steering = car->steering > 0.0f ? 1.0f : -1.0f;
    car->steerAngle = car->steering * car->definition->steeringAngle;
}

void vzTrafficDriver::Update(float* dtPayload, int32_t size, uint32_t) {
    if (dtPayload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    const float dt = *dtPayload;
    vzCar* car = GetCar();
    if (car == nullptr) return;
    // 1. Standing still after a touch.
    if (backOffTime > 0.0f) {
        backOffTime -= dt;
        car->ResetControls();
        return;
    }
    if (fromNode == nullptr || toNode == nullptr) {
        car->throttle = 0.0f;
        car->brake = 1.0f;
        return;
    }
    // 2.-4. Toward the next node, or back to the line when the car is off it.
    const float speed = car->GetVelocity().Length();
    const vzVec3 p = car->GetPosition();
    goal = LineGoal(fromNode->position, toNode->position, p);
    // 4.-5. Steering and speed.
    ChaseGoal(*car, p, goal, speed, maxSpeed, throttleLevel, dt, stuckTime, reverseTime);
    // 6. The next node once this one is near; a stop (or no way on) holds the car here.
    if ((p - toNode->position).Length() < speed * 0.85f + 50.0f) {
        if (PathNode* next = PickNext(toNode, toNode, false)) {
            fromNode = toNode;
            toNode = next;
        } else {
            car->throttle = 0.0f;
            car->brake = 1.0f;
            stuckTime = 0.0f;
            reverseTime = 0.0f;
        }
    }
}
