// Rival taxis: vzCreateTaxiDriver hands the cars its subject nodes name to computer taxi drivers.
// A vzTaxiDriver picks the target ahead of its car (passing over fares whose ride is over), plans a route to it over the path graph,
// follows the route with steering, throttle, brake and boost, slows down and stops beside a
// waiting passenger, gives up (or, with Pursuit, chases) a fare the player has taken, replans
// when its target moves and, stuck, reverses in view of a witness (or when another car stands
// where it would go) or is put back on its route out of sight. A rival that stops for good with a
// driven car against it or within a car length first draws back from that car at its usual
// throttle, steering away from it, until there is a car length between them; it stays where it is
// when another car stands where it would go, and stops when it cannot get under way. It marks its
// empty car on the minimap.
//
// Saved fields of the node: Pursuit (byte), NoPassengers (byte, from data version 40), MaxAccel,
// MaxVel, Aggressiveness, the subject and target links (count and references each), then the
// node's shared part.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "game/drivers/driver.h"
#include "game/drivers/route_plan.h"
#include "game/script/trigger.h"
#include "game/world/path_graph.h"

class vzGeomBox;
class vzTexture;
struct vzRenderInfo;

namespace names {
VZ_REGNAME(vzTaxiDriver);
}  // namespace names

class vzTaxiDriver : public vzDriver {
    VZ_CLASS(vzTaxiDriver, vzDriver, names::vzTaxiDriver)
public:
    static constexpr float kSpeedCap = 1601.25f;
    static constexpr float kFastSpeed = 166.66666f;
    static constexpr float kPassengerSpeed = 83.33333f;
    static constexpr float kNearSq = 90000.0f;  // 300 units
    static constexpr float kStopSq = 10000.0f;  // 100 units
    static constexpr float kReplanSq = 2500.0f;  // the target moved 50 units
    // Farther than this from its route segment the car steers back to the segment's line.
    static constexpr float kOffRoute = 80.0f;
    static constexpr float kWitnessSq = 4000000.0f;  // 2000 units
    static constexpr float kReverseTime = 1.5f;
    // A rival drawing back from a car that stays slower than this for this long stops there (a wall
    // or a kerb in its way).
    static constexpr float kDrawBackCrawl = 2.0f;
    static constexpr float kDrawBackStall = 1.0f;
    static constexpr float kKmhToUnits = 2.7777777f;
    static constexpr int32_t kMinimapPass = 30;

    vzTaxiDriver();
    ~vzTaxiDriver() override;

    // Joins the game under the handle (a new one for 0), picks the target ahead of the car (not a
    // fare whose ride is over), starts the route at the node nearest the car and plans to the
    // target; waits 0.25 to 0.5 s. The car is marked once, however often it is started.
    void Start(std::vector<PathNode>* graph, int32_t handle);
    // A route from the node nearest the car to the node nearest the point; a goal that is the
    // start keeps the route as it is; no way leaves it empty.
    void PlanRoute(const vzVec3& point);

    void OnSceneAdd();
    void OnSceneDel();
    void Update(float* dt, int32_t size, uint32_t flags);
    void Render(vzRenderInfo* info);
    void OnDelTarget(int32_t* handle, int32_t size, uint32_t flags);
    void OnAddTarget(int32_t* handle, int32_t size, uint32_t flags);

    std::unique_ptr<vzGeomBox> sensorBox;
    std::unique_ptr<vzTexture> minimapIcon;
    std::vector<int32_t> targets;
    int32_t currentTarget = 0;
    std::vector<PathNode*> route;
    int32_t routeIndex = 0;
    vzVec3 steerPoint;
    vzVec3 plannedFor;
    uint8_t replanTarget = 0;
    uint8_t replanStuck = 0;
    float startDelay = 0.0f;
    float stuckTime = 0.0f;
    float reverseTime = 0.0f;
    float boostTime = 0.0f;
    // How long a rival drawing back from a car has been slower than kDrawBackCrawl.
    float stallTime = 0.0f;
    uint8_t pursuit = 1;
    float topSpeed = 250.0f * kKmhToUnits;
    float throttleLevel = 1.0f;
    float aggressiveness = 1.0f;
    uint8_t takesPassengers = 1;
    std::vector<PathNode>* graph = nullptr;
    vzRoutePlanner planner;

private:
    // One step of drawing back from the nearest driven car against the car or within its length
    // of it (seen from above, between the bodies): it reverses from one ahead and drives on from
    // one behind, at the usual throttle, steering straight away from it. False when there is room
    // (no car that near), when another car stands where it would go, or once it has stalled.
    bool DrawBack(vzCar& car, float dt);
    // Whether an active marked target of the script game is within 2000 units.
    bool Witnessed(const vzVec3& p) const;
};

class vzCreateTaxiDriver : public vzTrigger {
    VZ_CLASS(vzCreateTaxiDriver, vzTrigger, names::vzCreateTaxiDriver)
public:
    static constexpr int32_t kNoPassengersVersion = 40;

    vzCreateTaxiDriver();

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    std::vector<int32_t> subjectLinks;
    std::vector<int32_t> targetLinks;
    uint8_t pursuit = 1;
    uint8_t noPassengers = 0;
    float maxAccel = 1.0f;
    float maxVel = 500.0f;
    float aggressiveness = 1.0f;
    // The drivers made so far.
    std::vector<int32_t> drivers;
};
