// vzRaceDriver: set-up on the path graph, replanning on checkpoint changes, the route following
// with its speed, boost and stuck rules, the advance along the route, and backing off from a car
// it keeps touching.
#include "game/drivers/race_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "game/drivers/ground_box.h"
#include "game/drivers/own_player.h"
#include "game/effects/entity_messages.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"

vzRaceDriver::vzRaceDriver() {
    VZ_ON(msg::vzDelTarget, OnDelTarget);
    VZ_ON(msg::vzAddTarget, OnAddTarget);
    StartComputerDriver(this);
}

vzRaceDriver::~vzRaceDriver() { DropOwnPlayer(this); }

bool vzRaceDriver::CheckpointPosition(int32_t handle, vzVec3& position) const {
    vzOrientation answer;
    answer.Init();
    if (QueryOrientation(scene, handle, answer) == 0) return false;
    position = answer.position;
    return true;
}

bool vzRaceDriver::PlayerNear(const vzVec3& p) const {
    if (!CarHooks().playerPositions) return false;
    for (const vzVec3& player : CarHooks().playerPositions())
        if ((player - p).LengthSquared() < kNearPlayer * kNearPlayer) return true;
    return false;
}

vzCar* vzRaceDriver::NearestOtherCar(vzCar& car) const {
    if (scene == nullptr) return nullptr;
    const vzVec3 p = car.GetPosition();
    vzCar* nearest = nullptr;
    float best = 0.0f;
    for (const auto& [handle, object] : scene->Objects()) {
        auto* other = dynamic_cast<vzCar*>(object);
        if (other == nullptr || other == &car) continue;
        const float d = (other->GetPosition() - p).LengthSquared();
        if (nearest == nullptr || d < best) {
            nearest = other;
            best = d;
        }
    }
    return nearest;
}

namespace {

// How far behind another car's back a racer that follows it keeps its nose: behind a car under
// way, out of the chase view it is driven with (its first camera set-up stands that far behind
// its middle), and a little more; kGiveWayGap behind a standing car (it is passed) and at least.
float FollowGap(vzCar& other, const GroundBox& box) {
    if (other.GetVelocity().Length() < vzRaceDriver::kStandingSpeed) return vzRaceDriver::kGiveWayGap;
    const float camera = other.definition != nullptr ? other.definition->cameras[0].positionOffset.z : 0.0f;
    return std::max(vzRaceDriver::kGiveWayGap, camera - box.HalfExtent(box.forward) + vzRaceDriver::kCameraRoom);
}

}  // namespace

vzRaceDriver::CarInWay vzRaceDriver::FindCarInWay(vzCar& car, vzVec3 way) const {
    CarInWay found;
    if (scene == nullptr || car.definition == nullptr) return found;
    const vzVec3 p = car.GetPosition();
    // The way, seen from above: along it and across it (to its left).
    way.y = 0.0f;
    if (way.LengthSquared() < 1e-6f) return found;
    way.Normalize();
    const vzVec3 left{-way.z, 0.0f, way.x};
    const GroundBox own(car);
    const vzVec3 v = car.GetVelocity();
    const float ownAlong = v.x * way.x + v.z * way.z, ownAcross = v.x * left.x + v.z * left.z;
    for (const auto& [handle, object] : scene->Objects()) {
        auto* other = dynamic_cast<vzCar*>(object);
        if (other == nullptr || other == &car || other->definition == nullptr) continue;
        const GroundBox box(*other);
        const vzVec3 to = other->GetPosition() - p;
        const float along = to.x * way.x + to.z * way.z;
        const float gap = along - own.HalfExtent(way) - box.HalfExtent(way);
        const float room = own.HalfExtent(left) + box.HalfExtent(left) + kPassRoom;
        const float follow = FollowGap(*other, box);
        const vzVec3 ov = other->GetVelocity();
        const float closing = ownAlong - (ov.x * way.x + ov.z * way.z);
        // Where it is across the way when the racer comes up to it (now, when it is level with
        // the racer or not closed on): a car that crosses the way ahead is out of it by then.
        const float reach = gap > 0.0f && closing > 0.0f ? std::min(gap / closing, kLookTime) : 0.0f;
        const float across = to.x * left.x + to.z * left.z + (ov.x * left.x + ov.z * left.z - ownAcross) * reach;
        // Ahead in the way (its middle in front of the racer's), near or closed on, counted from
        // where the following gap ends (a racer held there still steps beside it to pass).
        const float look = follow - kGiveWayGap + kLookGap + std::max(closing, 0.0f) * kLookTime;
        if (along <= 0.0f || std::fabs(across) >= room || gap > look) continue;
        if (found.car != nullptr && gap >= found.gap) continue;
        found.car = other;
        found.gap = gap;
        found.closing = closing;
        found.follow = follow;
        // Past it on the side the racer is on then (its left when straight behind it), with a
        // little more room than the way's width.
        const float side = across > 0.0f ? -1.0f : 1.0f;
        found.beside = other->GetPosition() + ov * reach + left * (side * room * 1.25f);
    }
    return found;
}

void vzRaceDriver::WatchContact(vzCar& car, float dt, float speed) {
    sinceCarHit += dt;
    contactTime = sinceCarHit <= kContactGap ? contactTime + dt : std::max(contactTime - kContactFading * dt, 0.0f);
    if (contactTime <= kContactLimit || reverseTime > 0.0f || backOffTime > 0.0f) return;
    contactTime = 0.0f;
    vzCar* other = NearestOtherCar(car);
    if (other == nullptr) return;
    // Where the other car is, seen from above in the car's frame: ahead or behind, left or right.
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car.GetOrientation());
    vzVec3 toOther = other->GetPosition() - car.GetPosition();
    toOther.y = 0.0f;
    toOther.Normalize();
    if (vzVec3::Dot(forward, toOther) < -0.5f) return;  // pushed from behind: driving on frees it
    if (speed < kBackOutSpeed) {
        reverseTime = RandomRange(kBackOffTime, 2.0f * kBackOffTime);
        return;
    }
    backOffTime = RandomRange(kBackOffTime, 2.0f * kBackOffTime);
    // Away from it (the steering's positive side is the car's right).
    backOffSteering = forward.x * toOther.z - forward.z * toOther.x > 0.0f ? kBackOffSteering : -kBackOffSteering;
}

void vzRaceDriver::SetPath(std::vector<PathNode>* graph, std::vector<PathNode>* other, int32_t handle) {
    AddToGame(handle);
    routeGraph = graph;
    otherGraph = other;
    vzCar* car = GetCar();
    checkpoints = car != nullptr ? car->checkpoints : std::vector<int32_t>{};
    // The first checkpoint: the greatest dot product of the direction from it to the car with the
    // car's velocity (a car at rest takes the first of the list).
    int32_t first = -1;
    vzVec3 target;
    if (car != nullptr) {
        float best = -2.0f;
        for (size_t i = 0; i < checkpoints.size(); ++i) {
            vzVec3 at;
            if (!CheckpointPosition(checkpoints[i], at)) continue;
            vzVec3 d = car->GetPosition() - at;
            d.Normalize();
            const float dot = vzVec3::Dot(d, car->GetVelocity());
            if (dot > best) {
                best = dot;
                first = static_cast<int32_t>(i);
                target = at;
            }
        }
        if (first < 0 && !checkpoints.empty() && CheckpointPosition(checkpoints[0], target)) first = 0;
    }
    route.clear();
    if (car != nullptr && routeGraph != nullptr)
        if (PathNode* nearest = NearestLinkedNode(*routeGraph, car->GetPosition())) route.push_back(nearest);
    routeIndex = 0;
    stuckTime = reverseTime = 0.0f;
    sinceCarHit = 1e9f;
    contactTime = backOffTime = 0.0f;
    startDelay = RandomRange(0.25f, 0.5f);
    flag = 0;
    counter = 0;
    boostTime = 0.0f;
    if (first >= 0) PlanRoute(target);
    replan = 0;
}

void vzRaceDriver::PlanRoute(const vzVec3& point) {
    vzCar* car = GetCar();
    PathNode* goalNode = routeGraph != nullptr ? NearestLinkedNode(*routeGraph, point) : nullptr;
    PathNode* start = nullptr;
    if (!route.empty()) {
        const size_t at = std::min(static_cast<size_t>(std::max(routeIndex, 0)) + 1, route.size() - 1);
        start = route[at];
    } else if (car != nullptr && routeGraph != nullptr) {
        start = NearestLinkedNode(*routeGraph, car->GetPosition());
    }
    route = planner.Plan(start, goalNode, point);
    routeIndex = 0;
}

void vzRaceDriver::OnAddTarget(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < 4) return;
    checkpoints.push_back(*handle);
    replan = 1;
}

void vzRaceDriver::OnDelTarget(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < 4) return;
    checkpoints.erase(std::remove(checkpoints.begin(), checkpoints.end(), *handle), checkpoints.end());
    replan = 1;
}

void vzRaceDriver::Update(float* dtPayload, int32_t size, uint32_t) {
    if (dtPayload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    const float dt = *dtPayload;
    vzCar* car = GetCar();
    if (!active || car == nullptr) return;
    // 1. A new route toward the nearest checkpoint left.
    if (replan && !checkpoints.empty()) {
        float best = 1e10f;
        bool found = false;
        vzVec3 target;
        for (int32_t handle : checkpoints) {
            vzVec3 at;
            if (!CheckpointPosition(handle, at)) continue;
            const float d = (at - car->GetPosition()).LengthSquared();
            if (d < best) {
                best = d;
                target = at;
                found = true;
            }
        }
        if (found) PlanRoute(target);
        replan = 0;
    }
    // 2. The start delay.
    if (startDelay > 0.0f) {
        startDelay -= dt;
        return;
    }
    // 3. The route is done (or there is none): stand.
    if (routeIndex < 0 || static_cast<size_t>(routeIndex) + 1 >= route.size()) {
        car->brake = 1.0f;
        return;
    }
    // 4.-6. Toward the next node, or back to the route's line.
    const float s = std::min(car->GetVelocity().Length(), kSpeedCap);
    WatchContact(*car, dt, s);
    const vzVec3 p = car->GetPosition();
    PathNode* a = route[static_cast<size_t>(routeIndex)];
    PathNode* b = route[static_cast<size_t>(routeIndex) + 1];
    goal = LineGoal(a->position, b->position, p);
    // Past a car ahead in the way, beside it.
    const CarInWay inWay = FindCarInWay(*car, goal - p);
    vzVec3 away = p - (inWay.car != nullptr ? inWay.beside : goal);
    away.Normalize();
    const float e = car->SteerToward(away, s > kCorneringSpeed);
    // 7. Boost for a second after the charge was last above 0.8.
    boostTime -= dt;
    if (car->boost && car->boost->charge > 0.8f) boostTime = 1.0f;
    // 8. Speed and the stuck test.
    DriveRoutePedals(*car,
                     {.dt = dt,
                      .speed = s,
                      .steerError = e,
                      .topSpeed = maxSpeed,
                      .throttleLevel = throttleLevel,
                      .careful = s > kCorneringSpeed,
                      .boostTime = boostTime,
                      .reverseFor = kReverseTime,
                      .from = a,
                      .to = b,
                      .seen = [this, &p] { return PlayerNear(p); },
                      .spotTaken = {}},
                     stuckTime, reverseTime);
    // 9. On to the next node once near it (the last only within 50); back to the one before when
    // that is clearly nearer.
    AdvanceOnRoute(route, routeIndex, p, s, 0.85f, 2.55f);
    // Behind a car right ahead of its nose: no faster than it.
    const CarInWay ahead = FindCarInWay(*car, carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation()));
    // It closes on it no faster than it would close the gap, less the following gap, in
    // kGiveWayTime (nearer than that it falls back). A car that stands is passed: the racer rolls
    // on toward it at a crawl, steering beside it, down to kGiveWayGap.
    const float aheadSpeed = ahead.car != nullptr ? ahead.car->GetVelocity().Length() : 0.0f;
    float allowed = (ahead.gap - ahead.follow) / kGiveWayTime;
    if (aheadSpeed < kStandingSpeed && ahead.gap > kGiveWayGap) allowed = std::max(allowed, kPassCrawl);
    const float excess = ahead.closing - allowed;
    if (ahead.car != nullptr && reverseTime <= 0.0f && excess > 0.0f) {
        car->throttle = 0.0f;
        car->brake = std::clamp(excess / kGiveWayBraking, 0.0f, 1.0f);
        if (car->boost) car->boost->SetBoosting(false);
    }
    // Stepping away from a car it kept touching.
    if (backOffTime > 0.0f) {
        backOffTime -= dt;
        car->throttle = 0.0f;
        car->brake = kBackOffBrake;
        car->steering = backOffSteering;
        car->steerAngle = backOffSteering * car->definition->steeringAngle;
        if (car->boost) car->boost->SetBoosting(false);
    }
}
