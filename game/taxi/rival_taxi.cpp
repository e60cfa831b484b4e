// Rival taxis: the taking-over node and the computer taxi driver's target choice, route planning
// and driving rules.
#include "game/taxi/rival_taxi.h"

#include <algorithm>

#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/physics/geom.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "game/drivers/ground_box.h"
#include "game/drivers/own_player.h"
#include "game/drivers/player.h"
#include "game/drivers/route_pedals.h"
#include "game/effects/detector.h"
#include "game/effects/entity_messages.h"
#include "game/taxi/passenger_events.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t kSensorCategory = 16;
constexpr uint32_t kSensorCollide = 512;

// Whether a driven car other than `car` stands within a car's length of the point, seen from above.
bool OtherCarAt(const vzCar* car, const vzVec3& at) {
    constexpr float kCarLengthSq = 6400.0f;  // 80 units
    for (vzPlayer* player : LivePlayers()) {
        vzCar* other = player->GetCar();
        if (other == nullptr || other == car) continue;
        vzVec3 d = other->GetPosition() - at;
        d.y = 0.0f;
        if (d.LengthSquared() < kCarLengthSq) return true;
    }
    return false;
}

// Whether the object is a passenger whose ride is over (asked as the car would ask it).
bool RideIsOver(vzObject* target, int32_t car) {
    if (target == nullptr) return false;
    vzPassengerAIQuery query;
    query.car = car;
    return target->HandleMessage(msg::vzPassengerAIData.id, &query, static_cast<int32_t>(sizeof(query)), 0) != 0 &&
           query.finished != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The driver

vzTaxiDriver::vzTaxiDriver() {
    VZ_ON(msg::vzDelTarget, OnDelTarget);
    VZ_ON(msg::vzAddTarget, OnAddTarget);
    sensorBox = std::make_unique<vzGeomBox>(vzVec3{1.0f, 1.0f, 1.0f});
    sensorBox->SetOwner(this);
    sensorBox->SetCategoryBits(kSensorCategory);
    sensorBox->SetCollideBits(kSensorCollide);
    sensorBox->Disable();
    if (vzVideo* video = Engine().video) minimapIcon.reset(video->GetTexture(u"Taxi.VZT"));
    StartComputerDriver(this);
}

vzTaxiDriver::~vzTaxiDriver() {
    sensorBox->RemoveFromSpace();
    DropOwnPlayer(this);
}

void vzTaxiDriver::OnSceneAdd() {
    if (vzPhysicsWorld* physics = GamePhysics()) sensorBox->AddToSpace(physics);
}

void vzTaxiDriver::OnSceneDel() { sensorBox->RemoveFromSpace(); }

void vzTaxiDriver::Start(std::vector<PathNode>* pathGraph, int32_t handle) {
    AddToGame(handle);
    graph = pathGraph;
    vzCar* car = GetCar();
    // The target most nearly ahead: the direction from it to the car against the car's z axis.
    currentTarget = 0;
    vzVec3 target;
    if (car != nullptr) {
        vzMatrix m;
        m.FromQuat(car->GetOrientation());
        const vzVec3 zAxis{m.m[2][0], m.m[2][1], m.m[2][2]};
        float best = -2.0f;
        for (int32_t node : targets) {
            std::vector<int32_t> named;
            SendGetTriggerTarget(scene, node, named);
            for (int32_t object : named) {
                vzOrientation o;
                if (QueryOrientation(scene, object, o) == 0) continue;
                // A fare whose ride is over (still standing where it got out) is not to be had: a
                // driver started again when the next fare waits would stop at its first step.
                if (RideIsOver(scene != nullptr ? scene->Find(object) : nullptr, car->id)) continue;
                vzVec3 d = car->GetPosition() - o.position;
                d.Normalize();
                const float dot = vzVec3::Dot(d, zAxis);
                if (dot > best) {
                    best = dot;
                    currentTarget = object;
                    target = o.position;
                }
            }
        }
    }
    route.clear();
    if (car != nullptr && graph != nullptr)
        if (PathNode* nearest = NearestLinkedNode(*graph, car->GetPosition())) route.push_back(nearest);
    routeIndex = 0;
    stuckTime = reverseTime = boostTime = 0.0f;
    stallTime = 0.0f;
    replanTarget = replanStuck = 0;
    startDelay = RandomRange(0.25f, 0.5f);
    plannedFor = target;
    if (currentTarget != 0) PlanRoute(target);
    // A taxi that takes passengers joins the script game's marked targets (not as a witness); a car
    // started again (its node fired once more) keeps its one record.
    vzGameMLP* game = GameModule();
    if (takesPassengers && car != nullptr && game != nullptr && game->scriptGame != nullptr &&
        std::none_of(game->scriptGame->markedTargets.begin(), game->scriptGame->markedTargets.end(),
                     [car](const vzMarkedTarget& m) { return m.handle == car->id; })) {
        vzMarkedTarget mark;
        mark.handle = car->id;
        mark.values[3] = 1.0f;
        game->scriptGame->markedTargets.push_back(mark);
    }
}

void vzTaxiDriver::PlanRoute(const vzVec3& point) {
    vzCar* car = GetCar();
    if (car == nullptr || graph == nullptr) return;
    PathNode* goal = NearestLinkedNode(*graph, point);
    PathNode* start = NearestLinkedNode(*graph, car->GetPosition());
    if (start == nullptr || goal == nullptr) return;
    if (start == goal) return;  // already there: the route stays
    // The search estimates what is left by the distance to the goal node.
    route = planner.Plan(start, goal, goal->position);
    routeIndex = 0;
}

void vzTaxiDriver::OnAddTarget(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < 4) return;
    targets.push_back(*handle);
    replanTarget = 1;
}

void vzTaxiDriver::OnDelTarget(int32_t* handle, int32_t size, uint32_t) {
    if (handle == nullptr || size < 4) return;
    if (auto it = std::find(targets.begin(), targets.end(), *handle); it != targets.end()) targets.erase(it);
    replanTarget = 1;
}

bool vzTaxiDriver::DrawBack(vzCar& car, float dt) {
    const GroundBox own(car);
    const float length = 2.0f * own.halfLength;
    vzCar* nearest = nullptr;
    float nearestGap = length;
    for (vzPlayer* player : LivePlayers()) {
        vzCar* other = player->GetCar();
        if (other == nullptr || other == &car || other->definition == nullptr) continue;
        const float gap = GroundGap(car, *other);
        if (gap < nearestGap) {
            nearest = other;
            nearestGap = gap;
        }
    }
    if (nearest == nullptr) return false;
    // Straight away from it, seen from above: backwards when it is ahead, on when it is behind.
    const vzVec3 p = car.GetPosition();
    vzVec3 way = p - nearest->GetPosition();
    way.y = 0.0f;
    if (way.LengthSquared() < 1e-6f) return false;
    way.Normalize();
    const bool reverse = vzVec3::Dot(way, own.forward) < 0.0f;
    // Not into a car that stands where it would go: it has no room to draw back.
    if (OtherCarAt(&car, p + way * length)) return false;
    // The gear first: the steering counts with it. The end the car drives with leads along the way
    // (its tail in reverse, turning its nose to the other car).
    car.gear = reverse ? -1 : std::max(car.ChooseGear(0.45f), 1);
    car.SteerToward(reverse ? way : way * -1.0f, false);
    car.throttle = throttleLevel;
    car.brake = 0.0f;
    if (car.boost) car.boost->SetBoosting(false);
    stallTime = car.GetVelocity().Length() < kDrawBackCrawl ? stallTime + dt : 0.0f;
    return true;
}

bool vzTaxiDriver::Witnessed(const vzVec3& p) const {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->scriptGame == nullptr) return false;
    for (const vzMarkedTarget& mark : game->scriptGame->markedTargets)
        if (mark.active != 0 && (mark.position - p).LengthSquared() < kWitnessSq) return true;
    return false;
}

void vzTaxiDriver::Update(float* dtPayload, int32_t size, uint32_t) {
    if (dtPayload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    const float dt = *dtPayload;
    vzCar* car = GetCar();
    if (!active || car == nullptr || car->health == 0.0f) return;
    // 1. Where the target is, and whether it is still to be had.
    vzPassengerAIQuery query;
    query.car = car->id;
    vzObject* target = scene != nullptr ? scene->Find(currentTarget) : nullptr;
    vzVec3 destination;
    bool inPlayerTaxi = false;
    bool unavailable = false;
    if (target != nullptr &&
        target->HandleMessage(msg::vzPassengerAIData.id, &query, static_cast<int32_t>(sizeof(query)), 0) != 0) {
        destination = query.position;
        inPlayerTaxi = query.carriedByLocalPlayer != 0;
        unavailable = query.finished != 0;
        if (!inPlayerTaxi) {
            vzMatrix m;
            m.FromQuat(car->GetOrientation());
            destination = destination + vzVec3{m.m[0][0], m.m[0][1], m.m[0][2]} * 30.0f;
        }
    } else {
        vzOrientation o;
        if (QueryOrientation(scene, currentTarget, o) == 0) {
            // A target that is gone leaves nothing to drive to.
            car->brake = 1.0f;
            Deactivate();
            return;
        }
        destination = o.position;
        inPlayerTaxi = true;
    }
    if ((inPlayerTaxi && !pursuit) || unavailable) {
        // It stops for good, but not against another car: one it stood at (a player whose taxi it
        // held from behind) could not back out, so it first draws back from a car that near.
        if (stallTime <= kDrawBackStall && DrawBack(*car, dt)) return;
        car->brake = 1.0f;
        Deactivate();
        return;
    }
    // 2.
    if (replanTarget || replanStuck) {
        PlanRoute(destination);
        replanTarget = replanStuck = 0;
    }
    // 3.
    if (startDelay > 0.0f) {
        startDelay -= dt;
        return;
    }
    // 4. Speed, and the stop beside a waiting passenger.
    const float v = std::min(car->GetVelocity().Length(), kSpeedCap);
    const vzVec3 p = car->GetPosition();
    const float toTargetSq = (p - destination).LengthSquared();
    float targetSpeed = topSpeed;
    bool near = toTargetSq < kNearSq;
    const bool forFare = near && !inPlayerTaxi;
    if (forFare) {
        targetSpeed = kPassengerSpeed;
        if (toTargetSq < kStopSq) {
            car->brake = 1.0f;
            car->throttle = 0.0f;
            return;
        }
    }
    // 5.
    if ((destination - plannedFor).LengthSquared() > kReplanSq) {
        plannedFor = destination;
        replanTarget = 1;
    }
    // 6. The steer point.
    const bool hasNext = routeIndex >= 0 && static_cast<size_t>(routeIndex) + 1 < route.size();
    if (near || !hasNext) {
        steerPoint = destination;
    } else {
        steerPoint = LineGoal(route[static_cast<size_t>(routeIndex)]->position,
                              route[static_cast<size_t>(routeIndex) + 1]->position, p, kOffRoute);
    }
    // 7.
    vzVec3 away = p - steerPoint;
    away.Normalize();
    const float steer = car->SteerToward(away, v > kFastSpeed);
    // 8.
    boostTime -= dt;
    if (car->boost && car->boost->charge > 0.95f) boostTime = RandomRange(0.5f, 2.0f);
    // 9.
    const PathNode* from = hasNext ? route[static_cast<size_t>(routeIndex)] : nullptr;
    const PathNode* to = hasNext ? route[static_cast<size_t>(routeIndex) + 1] : nullptr;
    if (DriveRoutePedals(*car,
                         {.dt = dt,
                          .speed = v,
                          .steerError = steer,
                          .topSpeed = targetSpeed,
                          .throttleLevel = throttleLevel,
                          .careful = v > kFastSpeed || forFare,
                          .boostTime = boostTime,
                          .reverseFor = kReverseTime,
                          .from = from,
                          .to = to,
                          .seen = [this, &p] { return Witnessed(p); },
                          .spotTaken = [car](const vzVec3& at) { return OtherCarAt(car, at); }},
                         stuckTime, reverseTime))
        replanStuck = 1;
    // 10. Along the route.
    if (hasNext) AdvanceOnRoute(route, routeIndex, p, v, 0.425f, 1.2750001f);
}

void vzTaxiDriver::Render(vzRenderInfo* info) {
    if (info == nullptr || info->pass != kMinimapPass || !active || !minimapIcon) return;
    vzCar* car = GetCar();
    if (car == nullptr || car->passenger != 0 || car->health == 0.0f) return;
    vzGameMLP* game = GameModule();
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (game == nullptr || sprites == nullptr) return;
    const vzVec2 at = game->WorldToMinimap(car->GetPosition());
    const vzVec2 size = minimapIcon->GetImageSize();
    vzShader* shader = game->scriptGame != nullptr ? game->scriptGame->mapShader : nullptr;
    sprites->SetVirtualSize(800.0f, 600.0f);
    sprites->DrawSpriteAt(minimapIcon.get(), vzRect{0.0f, 0.0f, size.x, size.y},
                          vzVec2{at.x - size.x * 0.5f, at.y - size.y * 0.5f}, vzColour{1.0f, 1.0f, 1.0f, 1.0f},
                          shader != nullptr ? shader : SpriteShaderAlpha);
    sprites->ResetScale();
}

// ---------------------------------------------------------------------------------------------
// The node

vzCreateTaxiDriver::vzCreateTaxiDriver() = default;

void vzCreateTaxiDriver::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    const std::vector<int32_t> nodes = subjectLinks.empty() ? std::vector<int32_t>{activator} : subjectLinks;
    for (int32_t node : nodes) {
        std::vector<int32_t> named;
        SendGetTriggerTarget(scene, node, named);
        if (named.empty()) continue;
        vzCar* car = FindCar(scene, named.back());
        if (car == nullptr) continue;
        car->racePosition = 1.0f;
        if (vzDriver* old = DriverOfCar(car)) {
            old->SetCar(nullptr);
            vzObject::Destroy(old);
        }
        auto* driver = new vzTaxiDriver;
        driver->pursuit = pursuit;
        driver->topSpeed = maxVel * vzTaxiDriver::kKmhToUnits;
        driver->throttleLevel = maxAccel;
        driver->aggressiveness = aggressiveness;
        driver->targets = targetLinks;
        driver->takesPassengers = noPassengers ? 0 : 1;
        driver->SetCar(car);
        driver->Start(&FirstPathGraph(), 0);
        drivers.push_back(driver->id);
    }
    FireLinksFrom(activator);
}

void vzCreateTaxiDriver::SaveFields(vzSerialWriter& w) {
    w.WriteByte(pursuit);
    w.WriteByte(noPassengers);
    w.WriteFloat(maxAccel);
    w.WriteFloat(maxVel);
    w.WriteFloat(aggressiveness);
    w.WriteInt(static_cast<int32_t>(subjectLinks.size()));
    for (int32_t handle : subjectLinks) w.WriteObjectRef(handle);
    w.WriteInt(static_cast<int32_t>(targetLinks.size()));
    for (int32_t handle : targetLinks) w.WriteObjectRef(handle);
}

void vzCreateTaxiDriver::LoadFields(vzSerialReader& r) {
    pursuit = r.ReadByte();
    if (r.dataVersion >= kNoPassengersVersion) noPassengers = r.ReadByte();
    maxAccel = r.ReadFloat();
    maxVel = r.ReadFloat();
    aggressiveness = r.ReadFloat();
    for (std::vector<int32_t>* list : {&subjectLinks, &targetLinks}) {
        const int32_t count = r.ReadCount(4);
        list->resize(static_cast<size_t>(count));
        for (int32_t& handle : *list) handle = r.ReadObjectRef();
    }
}
