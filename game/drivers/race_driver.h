// vzRaceDriver: drives a computer opponent through the race's checkpoints. It plans a route over
// the path graph to the checkpoint it goes for (vzRoutePlanner), follows the route node by node
// and steers back to the route's line when it drifts more than 50 units off it, slows for turns,
// boosts while the boost is charged, and when stuck either reverses (a player is near) or is put
// back on its next route node (nobody would see it). Its car tells it of checkpoints added and
// passed (vzAddTarget, vzDelTarget), and it replans toward the nearest one left.
//
// A racer does not drive into a car ahead of it in its way (toward the point it steers at): it
// aims beside that car to pass it, with room between them; and when a car right ahead of its nose
// is close, it slows to that car's pace, following it out of its chase view (a car under way) or
// rolling up to it at a crawl to pass it (a car that stands or creeps). The way's width is the two
// cars' widths with that room.
//
// A racer that keeps touching another car (grinding along it, or pressing it against a wall) backs
// off once the contact has lasted kContactLimit, unless the other car is behind it: under way it
// lets go of the accelerator, brakes a little and steers away from the other car for a moment
// (at speed two cars in contact hold together, and only a step aside parts them; the bump that
// blocks its steering toward the route does not block this), at a crawl it backs out. Touches
// that follow each other within kContactGap are one contact, and the time between contacts only
// slowly counts it off again. The race's rules stay those of the race driver otherwise.
//
// A plan that found no way leaves the route empty and the car brakes; the next plan then starts
// from the node nearest the car (the route has no node to start from). A graph without linked
// nodes (an empty level's) gives no node at all and the car brakes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "game/drivers/driver.h"
#include "game/drivers/route_pedals.h"
#include "game/drivers/route_plan.h"
#include "game/world/path_graph.h"

class vzRaceDriver : public vzDriver {
    VZ_CLASS(vzRaceDriver, vzDriver, names::vzRaceDriver)
public:
    static constexpr float kMaxSpeed = 694.4444f;
    // The speed the advance and step-back tests count with at most.
    static constexpr float kSpeedCap = 427.0f;
    // Above this speed a bump blocks the steering and turns beyond full lock slow the car.
    static constexpr float kCorneringSpeed = 83.33333f;
    // A player within this distance sees the car: it reverses when stuck instead of being moved.
    static constexpr float kNearPlayer = 2000.0f;
    // How long a stuck car in view backs out.
    static constexpr float kReverseTime = 3.0f;
    // A car moved onto its route rolls on at this speed.
    static constexpr float kPlaceSpeed = vzRoutePedals::kPlaceSpeed;
    // Lasting contact with another car: how long it lasts before the racer backs off, the gap
    // between touches that still counts as one contact, the rate at which time apart counts it
    // off; the shortest time the racer steers away (or backs out, below kBackOutSpeed; the longest
    // is twice that), its brake and its steering meanwhile.
    static constexpr float kContactLimit = 1.0f;
    static constexpr float kContactGap = 0.25f;
    static constexpr float kContactFading = 0.5f;
    static constexpr float kBackOffTime = 0.5f;
    static constexpr float kBackOffBrake = 0.3f;
    static constexpr float kBackOffSteering = 0.5f;
    static constexpr float kBackOutSpeed = 30.0f;

    // A car ahead in the way: the room the racer leaves beside it when passing; how far ahead it
    // looks (a gap, and the time it takes to close on the car at the present closing speed, from
    // where the following gap ends). A car right ahead of its nose it closes on no faster than it
    // would close the following gap in kGiveWayTime (nearer than that it falls back); it brakes
    // fully when it closes kGiveWayBraking faster than that. The following gap of a car under way
    // keeps the racer out of that car's chase view: the view's camera stands behind the car's
    // back, and the racer's nose stays kCameraRoom further back. A car slower than kStandingSpeed
    // stands in the way: the following gap is kGiveWayGap, and the racer rolls up to it at
    // kPassCrawl at least, steering beside it to pass. That speed is the crawl below which a
    // racer counts as stuck where a player sees it: held at a creeping car's pace it would back
    // out (and try again) rather than pass it.
    static constexpr float kPassRoom = 12.0f;
    static constexpr float kLookGap = 40.0f;
    static constexpr float kLookTime = 2.0f;
    static constexpr float kGiveWayGap = 10.0f;
    static constexpr float kGiveWayTime = 0.8f;
    static constexpr float kGiveWayBraking = 50.0f;
    static constexpr float kCameraRoom = 15.0f;
    static constexpr float kStandingSpeed = vzRoutePedals::kSeenCrawl;
    static constexpr float kPassCrawl = 30.0f;

    vzRaceDriver();
    ~vzRaceDriver() override;

    // Joins the game under the handle (a new one for 0) with the player's car, takes the car's
    // checkpoints, starts the route at the node nearest the car and plans to the first
    // checkpoint, then waits a random 0.25 to 0.5 s before it drives.
    void SetPath(std::vector<PathNode>* graph, std::vector<PathNode>* other, int32_t handle);
    // Plans from the route's next node (the node nearest the car when the route is empty) to the
    // node nearest the point; the route starts over at index 0, empty when there is no way.
    void PlanRoute(const vzVec3& point);

    // The car touched another car (its contact handler calls this on every step they touch).
    void OnCarHit() override { sinceCarHit = 0.0f; }

    virtual void OnSceneAdd() {}
    virtual void OnSceneDel() {}
    virtual void Update(float* dt, int32_t size, uint32_t flags);
    virtual void Render() {}
    virtual void OnDelTarget(int32_t* handle, int32_t size, uint32_t flags);
    virtual void OnAddTarget(int32_t* handle, int32_t size, uint32_t flags);

    std::vector<PathNode>* routeGraph = nullptr;
    std::vector<PathNode>* otherGraph = nullptr;
    float stuckTime = 0.0f;
    float reverseTime = 0.0f;
    std::vector<int32_t> checkpoints;
    uint8_t replan = 0;
    float startDelay = 0.0f;
    vzString racerName;
    vzVec3 goal;
    std::vector<PathNode*> route;
    int32_t routeIndex = 0;
    uint8_t flag = 0;
    float maxSpeed = kMaxSpeed;
    float throttleLevel = 1.0f;
    // The race place the finish stores here.
    int32_t counter = 0;
    float boostTime = 0.0f;
    vzRoutePlanner planner;
    // Seconds since the car last touched another car, how long the present contact lasts, the
    // time left of a step away from the other car and the steering it holds meanwhile.
    float sinceCarHit = 1e9f;
    float contactTime = 0.0f;
    float backOffTime = 0.0f;
    float backOffSteering = 0.0f;

private:
    // The car ahead of the racer in its way (a direction; as wide as the two cars and the room
    // between them), nearest along it.
    struct CarInWay {
        vzCar* car = nullptr;
        vzVec3 beside;  // the point to steer at to pass it
        float gap = 0.0f;  // between the two cars along the way (negative: they overlap)
        float closing = 0.0f;  // the racer's speed along the way less the other car's
        float follow = 0.0f;  // the gap a racer that follows it keeps
    };
    CarInWay FindCarInWay(vzCar& car, vzVec3 way) const;
    // Whether a checkpoint answered its position.
    bool CheckpointPosition(int32_t handle, vzVec3& position) const;
    bool PlayerNear(const vzVec3& p) const;
    // The other car nearest the racer's own (the one it touches); null when there is none.
    vzCar* NearestOtherCar(vzCar& car) const;
    // Counts the contact on and, once it has lasted, starts backing off.
    void WatchContact(vzCar& car, float dt, float speed);
};
