// The taxi passenger in the demo game: the fare rules, a ride from hailing to paying at the
// drop-off, the outcomes and their fallbacks, a crash that knocks it over into a ragdoll, and
// hostile input from the network and from mission files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/physics/body.h"
#include "engine/physics/joint.h"
#include "engine/render/skeleton.h"
#include "engine/render/animation.h"
#include "engine/physics/geom.h"
#include "game/effects/entity_messages.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "game/vehicles/car_payloads.h"
#include "tests/game/taxi/passenger_fixture.h"

namespace {

using passengertest::Probe;
using passengertest::TaxiTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(FareRules, TimeFactorRatingPreviewAndFare) {
    struct Case {
        const char* name;
        vzFareState s;
        float timeFactor, rating, preview, fare;
        int32_t band;
    } const cases[] = {
        // elapsed, min time, max time, min fare, max fare, happiness
        {"early", {5, 10, 20, 100, 200, 1}, 1.0f, 1.0f, 200.0f, 200.0f, 0},
        {"half way", {15, 10, 20, 100, 200, 1}, 0.5f, 0.5f, 125.0f, 150.0f, 1},
        {"late", {25, 10, 20, 100, 200, 1}, 0.0f, 0.0f, 100.0f, 100.0f, 2},
        {"glad passenger counts as 1", {15, 10, 20, 100, 200, 3}, 0.5f, 0.5f, 125.0f, 150.0f, 1},
        {"unhappy", {5, 10, 20, 100, 200, 0.5f}, 1.0f, 0.5f, 125.0f, 150.0f, 1},
        {"below a third", {5, 10, 20, 100, 200, 0.3f}, 1.0f, 0.3f, 100.0f, 130.0f, 2},
        {"min == max before", {4, 5, 5, 100, 200, 1}, 1.0f, 1.0f, 200.0f, 200.0f, 0},
        {"min == max at", {5, 5, 5, 100, 200, 1}, 1.0f, 1.0f, 200.0f, 200.0f, 0},
        {"min == max after", {5.01f, 5, 5, 100, 200, 1}, 0.0f, 0.0f, 100.0f, 100.0f, 2},
        {"both zero", {0.01f, 0, 0, 0, 0, 2}, 0.0f, 0.0f, 0.0f, 0.0f, 2},
        {"max below min fails at once", {1, 10, 5, 100, 200, 1}, 0.0f, 0.0f, 100.0f, 100.0f, 2},
        {"negative happiness", {5, 10, 20, 100, 200, -1}, 1.0f, -1.0f, 100.0f, 100.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.s.TimeFactor(), c.timeFactor);
        EXPECT_FLOAT_EQ(c.s.Rating(), c.rating);
        EXPECT_NEAR(c.s.FarePreview(), c.preview, 1e-3f);
        int32_t band = -1;
        EXPECT_NEAR(c.s.Fare(band), c.fare, 1e-3f);
        EXPECT_EQ(band, c.band);
    }
    // A happiness that is not a number previews as a whole one.
    const vzFareState lost{5, 10, 20, 100, 200, kNaN};
    EXPECT_FLOAT_EQ(lost.FarePreview(), 200.0f);
}

TEST(PathDistances, RoutesOverASmallGraph) {
    // a - b - c in a line along x, d on its own.
    std::vector<PathNode> graph(4);
    graph[0].position = {0, 0, 0};
    graph[1].position = {100, 0, 0};
    graph[2].position = {200, 0, 100};
    graph[3].position = {1000, 0, 1000};
    graph[0].links = {&graph[1]};
    graph[1].links = {&graph[0], &graph[2]};
    graph[2].links = {&graph[1]};
    graph[3].links = {&graph[3]};
    // Same nearest node: the straight distance.
    EXPECT_FLOAT_EQ(PathDistance(graph, {1, 0, 0}, {4, 0, 4}), 5.0f);
    // Along the route, with the legs to and from the graph.
    const float route = 10.0f + 100.0f + std::sqrt(100.0f * 100.0f + 100.0f * 100.0f) + 10.0f;
    EXPECT_NEAR(PathDistance(graph, {-10, 0, 0}, {210, 0, 100}), route, 1e-2f);
    // No route to the lone node: the straight distance.
    EXPECT_NEAR(PathDistance(graph, {0, 0, 0}, {1000, 0, 990}), std::sqrt(1000.0f * 1000.0f + 990.0f * 990.0f), 1e-2f);
    // An empty graph has no nearest node.
    std::vector<PathNode> empty;
    EXPECT_FLOAT_EQ(PathDistance(empty, {0, 0, 0}, {30, 0, 40}), 50.0f);
}

// Two ways from s to g, over a or over b. The search stops at the first sight of g, so what it
// estimates for the rest decides the way: measured to g it goes over b (the shorter way);
// measured to the far point it would go over a.
std::vector<PathNode> TwoWayGraph() {
    std::vector<PathNode> graph(4);
    graph[0].position = {0, 0, 0};  // s
    graph[1].position = {0, 0, 80};  // a
    graph[2].position = {80, 0, -60};  // b
    graph[3].position = {200, 0, 0};  // g
    graph[0].links = {&graph[1], &graph[2]};
    graph[1].links = {&graph[0], &graph[3]};
    graph[2].links = {&graph[0], &graph[3]};
    graph[3].links = {&graph[1], &graph[2]};
    return graph;
}

TEST(PathDistances, TheSearchEstimatesTheRestToTheGoalNode) {
    std::vector<PathNode> graph = TwoWayGraph();
    const vzVec3 to{280, 0, 300};
    const float overB = 100.0f + std::sqrt(120.0f * 120.0f + 60.0f * 60.0f);
    EXPECT_NEAR(PathDistance(graph, {0, 0, 0}, to), overB + std::sqrt(80.0f * 80.0f + 300.0f * 300.0f), 1e-2f);
}

// A passenger waits beside the road, walks to the door of the local player's stopped car, gets
// in, rides, loses happiness to the car's damage and its fare to the time, and at the drop-off
// pays through it (scaled) and gets out.
TEST_F(TaxiTest, RideFromHailToFare) {
    vzCar* car = PlayerCar({0.0f, 0.0f, 0.0f});
    ASSERT_NE(car, nullptr);
    const vzVec3 door = car->LocalToWorld(car->definition->passengerEnd);
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -2000.0f}, 2.0f);
    vzCreatePassenger* node = Creator({door.x + 25.0f, 0.0f, door.z}, drop);
    node->minTime = 1.0f;
    node->maxTime = 11.0f;
    Probe* pickedUp = Listen(node, kEventPlayerPickup);
    Probe* delivered[3] = {Listen(node, kEventPlayerDeliver0), Listen(node, kEventPlayerDeliver1),
                           Listen(node, kEventPlayerDeliver2)};
    Run(1.0f);  // the car settles on its wheels
    vzPassenger* p = Spawn(node);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(drop->passengers, std::vector<int32_t>{p->id});
    EXPECT_NE(drop->model, nullptr) << "the destination shows itself";

    ASSERT_TRUE(RunUntil(3.0f, [&] { return p->car != 0; })) << "never got in";
    EXPECT_EQ(p->car, car->id);
    EXPECT_EQ(car->passenger, p->id);
    // The car's door swings over the passenger's getting in.
    const float getIn = p->getIn->GetLength(false);
    ASSERT_GT(getIn, 0.0f);
    EXPECT_FLOAT_EQ(car->passengerDoorLength, getIn);
    EXPECT_EQ(pickedUp->activators, std::vector<int32_t>{p->id});
    EXPECT_FLOAT_EQ(p->happiness, 2.0f);
    ASSERT_TRUE(RunUntil(2.0f, [&] { return p->doorProgress >= 0.5f; }));
    EXPECT_GT(car->DoorSwing(), 0.9f) << "wide open half-way in";
    ASSERT_TRUE(RunUntil(2.0f, [&] { return p->doorDirection == 0; }));
    Run(0.1f);
    EXPECT_LT(car->DoorSwing(), 0.1f) << "shut once seated";
    EXPECT_LT((p->position - car->LocalToWorld(car->definition->passengerStart)).Length(), 20.0f) << "in the seat";

    // A knock from nobody in particular: happiness falls by 5 x the damage fraction.
    vzDamageMessage hit;
    hit.Init(200.0f, 0);
    hit.force = 1;
    const float health = car->health;
    SendDamageMessage(game->container.get(), car->id, hit);
    const float fraction = (health - car->health) / car->maxHealth;
    ASSERT_GT(fraction, 0.0f);
    EXPECT_NEAR(p->happiness, 2.0f - 5.0f * fraction, 1e-4f);
    EXPECT_TRUE(p->active) << "still riding";

    Run(5.0f);
    EXPECT_GT(p->elapsed, 4.0f);
    drop->position = car->GetPosition();  // the car stands at the destination
    ASSERT_TRUE(RunUntil(1.0f, [&] { return !p->active; }));
    int32_t band = -1;
    const float fare = p->Fare().Fare(band);
    EXPECT_LT(fare, p->maxFare) << "the time cost some of the fare";
    EXPECT_EQ(car->cash, static_cast<int32_t>(fare * 2.0f));
    for (int32_t n = 0; n < 3; ++n) EXPECT_EQ(delivered[n]->activators.size(), n == band ? 1u : 0u) << n;
    EXPECT_EQ(car->passenger, 0);
    EXPECT_FLOAT_EQ(car->passengerDoorLength, p->getOut->GetLength(false)) << "and over its getting out";
    EXPECT_EQ(car->passengerDoorTime, 0.0f);
    ASSERT_TRUE(RunUntil(2.0f, [&] { return p->car == 0; })) << "never got out";
    // Unseen on foot after the ride, the passenger goes away.
    const int32_t handle = p->id;
    ASSERT_TRUE(RunUntil(4.0f, [&] { return game->container->Find(handle) == nullptr; }));
    EXPECT_TRUE(drop->passengers.empty());
}

// A fare seated in the demo taxi (the Coupe) sits inside it: every box of its limbs, which hold
// its drawn body, lies under the car's roof (the top of the body box its model gives it) and
// within the car's length and width, all the ride long, until it gets out at the drop-off.
TEST_F(TaxiTest, ASeatedFareSitsInsideTheTaxi) {
    vzCar* car = PlayerCar({0.0f, 0.0f, 0.0f});
    ASSERT_NE(car, nullptr);
    const vzVehicleDef& def = *car->definition;
    const vzVec3 door = car->LocalToWorld(def.passengerEnd);
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -2000.0f});
    vzCreatePassenger* node = Creator({door.x + 25.0f, 0.0f, door.z}, drop);
    Run(1.0f);  // the car settles on its wheels
    vzPassenger* p = Spawn(node);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(RunUntil(3.0f, [&] { return p->car != 0; })) << "never got in";
    ASSERT_TRUE(RunUntil(2.0f, [&] { return p->doorDirection == 0; })) << "never seated";
    ASSERT_NE(p->ragdoll, nullptr);
    // The limbs' box corners in the car's frame (the frame its model's points are given in).
    const auto highest = [&](vzVec3& outside) {
        vzMatrix m, inverse;
        car->GetBodyMatrix(m, true);
        m.InvertRigid(inverse);
        float top = -1e9f;
        outside = {};
        for (const RagdollPart& part : p->ragdoll->parts) {
            if (part.geom == nullptr) continue;
            const vzVec3 h = part.geom->GetHalfExtents();
            for (int corner = 0; corner < 8; ++corner) {
                const vzVec3 offset{corner & 1 ? h.x : -h.x, corner & 2 ? h.y : -h.y, corner & 4 ? h.z : -h.z};
                const vzVec3 world = part.body->GetPosition() + carmath::Rotate(offset, part.body->GetOrientation());
                const vzVec3 local = world.Transform(inverse);
                top = std::max(top, local.y);
                outside.x = std::max(outside.x, std::fabs(local.x - def.boxCentre.x) - def.boxHalfExtents.x);
                outside.z = std::max(outside.z, std::fabs(local.z - def.boxCentre.z) - def.boxHalfExtents.z);
            }
        }
        return top;
    };
    const float roof = def.boxCentre.y + def.boxHalfExtents.y;
    for (int second = 0; second < 4; ++second) {
        SCOPED_TRACE(second);
        vzVec3 outside;
        const float top = highest(outside);
        EXPECT_LT(top, roof) << "the fare's head is out through the roof";
        EXPECT_LE(outside.x, 0.0f) << "the fare reaches out through the side";
        EXPECT_LE(outside.z, 0.0f) << "the fare reaches out through the front or back";
        Run(1.0f);
    }
    drop->position = car->GetPosition();
    ASSERT_TRUE(RunUntil(1.0f, [&] { return !p->active; })) << "never paid";
    ASSERT_TRUE(RunUntil(2.0f, [&] { return p->car == 0; })) << "never got out";
    vzVec3 outside;
    highest(outside);
    EXPECT_GT(outside.x, 0.0f) << "got out, but still stands in the car";
}

// A passenger whose min and max time are both zero fails with a timeout in its first riding step;
// with no event node the drop-off's failure list takes the outcome.
TEST_F(TaxiTest, ZeroTimeFareFailsAtOnceThroughTheFallback) {
    vzCar* car = PlayerCar({0.0f, 0.0f, 0.0f});
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -2000.0f});
    auto* failures = Add(new Probe);
    auto* deliveries = Add(new Probe);
    drop->failureTargets = {failures->id};
    drop->links = {deliveries->id};
    vzCreatePassenger* node = Creator({300.0f, 0.0f, 0.0f}, drop);
    node->minTime = 0.0f;
    node->maxTime = 0.0f;
    vzPassenger* p = Spawn(node);
    ASSERT_NE(p, nullptr);
    Send(p, msg::vzPassengerEnter.id, car->id);
    ASSERT_EQ(p->car, car->id);
    game->world.Step(cartest::kStep);
    EXPECT_FALSE(p->active);
    EXPECT_EQ(failures->activators, std::vector<int32_t>{p->id});
    EXPECT_TRUE(deliveries->activators.empty());
    EXPECT_EQ(car->cash, 0);
}

// Leave reasons and give-up branches: the outcome each fires in the local player's car and in
// another one.
TEST_F(TaxiTest, LeaveReasonsAndGiveUpBranches) {
    vzCar* mine = PlayerCar({0.0f, 0.0f, 0.0f});
    vzCar* rival = AddCar(u"Coupe", {0.0f, 0.0f, 3000.0f});
    AddPlayer(rival);
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -2000.0f});
    struct Case {
        const char* name;
        bool inMine;
        int32_t reason;
        int32_t outcome;
    } const cases[] = {
        {"timeout, mine", true, kLeaveTimeout, kEventFailedPlayer},
        {"timeout, rival", false, kLeaveTimeout, kEventFailedEnemy},
        {"mad, mine", true, kLeaveMad, kEventFailedMad},
        {"mad, rival", false, kLeaveMad, kEventFailedEnemy},
        {"arrived, rival", false, kLeaveArrived, kEventEnemyDeliver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vzCreatePassenger* node = Creator({500.0f, 0.0f, 0.0f}, drop);
        Probe* probes[kPassengerEventCount];
        for (int32_t t = 0; t < kPassengerEventCount; ++t) probes[t] = Listen(node, t);
        vzPassenger* p = Spawn(node);
        ASSERT_NE(p, nullptr);
        vzCar* car = c.inMine ? mine : rival;
        Send(p, msg::vzPassengerEnter.id, car->id);
        Send(p, msg::vzPassengerLeave.id, c.reason);
        EXPECT_FALSE(p->active);
        EXPECT_EQ(probes[c.outcome]->activators.size(), 1u);
        Send(p, msg::vzPassengerLeave.id, c.reason);  // a finished ride ignores a repeated leave
        EXPECT_EQ(probes[c.outcome]->activators.size(), 1u);
        car->passenger = 0;
    }

    // Giving up: a nearby empty car takes the passenger over; none near, the local player's car
    // lets it go mad; a computer taxi that is still whole just calms it a little.
    vzCreatePassenger* node = Creator({500.0f, 0.0f, 0.0f}, drop);
    Probe* lost = Listen(node, kEventLosePassenger);
    Probe* mad = Listen(node, kEventFailedMad);
    vzPassenger* p = Spawn(node);
    Send(p, msg::vzPassengerEnter.id, mine->id);
    game->world.Step(cartest::kStep);  // seated in the player's car
    vzCar* near = AddCar(u"Coupe", {0.0f, 0.0f, 60.0f});
    vzPlayer* nearPlayer = AddPlayer(near);
    p->elapsed = 0.0f;
    p->GiveUp();
    EXPECT_EQ(p->car, near->id);
    EXPECT_EQ(near->passenger, p->id);
    EXPECT_EQ(mine->passenger, 0);
    EXPECT_EQ(lost->activators.size(), 1u);
    p->GiveUp();  // in a computer taxi with the player's car near: switches back
    EXPECT_EQ(p->car, mine->id);
    nearPlayer->SetCar(0);
    p->GiveUp();  // alone in the player's car: mad
    EXPECT_EQ(mad->activators.size(), 1u);
    EXPECT_FALSE(p->active);

    vzPassenger* calm = Spawn(node);
    Send(calm, msg::vzPassengerEnter.id, rival->id);
    mine->passenger = 1;  // the player's car is taken: nowhere to switch to
    calm->happiness = 0.5f;
    calm->GiveUp();
    EXPECT_TRUE(calm->active);
    EXPECT_FLOAT_EQ(calm->happiness, 0.75f);
    // A computer taxi that is wrecked, or that went into a deadly place and still has its health,
    // loses the fare.
    Probe* failed = Listen(node, kEventFailedEnemy);
    struct Broken {
        const char* name;
        float health;
        uint8_t ghost;
    } const broken[] = {{"wrecked", 0.0f, 0}, {"deadly place", 500.0f, 1}};
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        vzCar* taxi = AddCar(u"Coupe", {b.health, 0.0f, -3000.0f});  // apart from each other
        AddPlayer(taxi);
        vzPassenger* rider = Spawn(node);
        ASSERT_NE(rider, nullptr);
        Send(rider, msg::vzPassengerEnter.id, taxi->id);
        taxi->health = b.health;
        taxi->ghost = b.ghost;
        const size_t before = failed->activators.size();
        rider->GiveUp();
        EXPECT_FALSE(rider->active);
        EXPECT_EQ(failed->activators.size(), before + 1);
        EXPECT_EQ(taxi->passenger, 0);
    }
    mine->passenger = 0;
}

// A kick throws the passenger out half-way through getting out, into a ragdoll whose bodies
// settle on the ground; a fast car knocks a waiting passenger over the same way.
TEST_F(TaxiTest, KickAndFastCarMakeARagdoll) {
    vzCar* car = PlayerCar({0.0f, 0.0f, 0.0f});
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -2000.0f});
    vzCreatePassenger* node = Creator({500.0f, 0.0f, 0.0f}, drop);
    Probe* mad = Listen(node, kEventFailedMad);
    Run(1.0f);
    vzPassenger* p = Spawn(node);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->ragdoll, nullptr);
    // The hinges come from the pedestrian's set-up file: the shin's mass and stops.
    bool shinSeen = false;
    for (const RagdollPart& part : p->ragdoll->parts) {
        if (part.bone->name != u"LeftShin") continue;
        shinSeen = true;
        EXPECT_FLOAT_EQ(part.body->GetMass(), 5.0f);
        ASSERT_NE(part.joint, nullptr);
        EXPECT_TRUE(part.joint->Limits(0).enabled);
        EXPECT_NEAR(part.joint->Limits(0).low, -120.0f * 0.017453293f, 1e-5f);
    }
    EXPECT_TRUE(shinSeen);
    Send(p, msg::vzPassengerEnter.id, car->id);
    Run(1.5f);
    uint8_t kick = 1;
    p->HandleMessage(msg::vzKickMessage.id, &kick, 1, 0);
    EXPECT_EQ(mad->activators.size(), 1u);
    EXPECT_EQ(p->kicked, 1);
    ASSERT_TRUE(RunUntil(1.0f, [&] { return p->ragdollTime > 0.0f; }));
    EXPECT_EQ(p->car, 0);
    EXPECT_GT(p->doorProgress, -1e-6f);
    Run(2.5f);
    for (const RagdollPart& part : p->ragdoll->parts) {
        EXPECT_GT(part.body->GetPosition().y, -2.0f);
        EXPECT_LT(part.body->GetLinearVelocity().Length(), 20.0f) << "settling";
    }
    ASSERT_TRUE(RunUntil(1.0f, [&] { return p->ragdollTime <= 0.0f; }));
    game->world.Step(cartest::kStep);  // the bodies follow the animation again
    for (const RagdollPart& part : p->ragdoll->parts) EXPECT_FALSE(part.body->IsEnabled());

    // A car at speed into a waiting passenger.
    vzCreatePassenger* roadside = Creator({0.0f, 0.0f, -400.0f}, drop);
    vzPassenger* walker = Spawn(roadside);
    ASSERT_NE(walker, nullptr);
    vzCar* racer = AddCar(u"Coupe", {0.0f, 0.0f, -100.0f});
    Run(0.5f);
    racer->body->SetLinearVelocity({0.0f, 0.0f, -150.0f});  // 54 km/h toward the passenger
    ASSERT_TRUE(RunUntil(3.0f, [&] {
        racer->body->SetLinearVelocity({0.0f, racer->GetVelocity().y, -150.0f});
        return walker->ragdollTime > 0.0f;
    }));
    EXPECT_GT(walker->syncWindow, 0.0f);
}

// Network and file input that must not reach the physics or the scene in a bad state.
TEST_F(TaxiTest, HostileInputIsRefused) {
    vzDropoff* drop = Dropoff({0.0f, 0.0f, -2000.0f});
    vzCreatePassenger* node = Creator({500.0f, 0.0f, 0.0f}, drop);
    vzPassenger* p = Spawn(node);
    ASSERT_NE(p, nullptr);
    const vzVec3 at = p->BoxPosition();
    // Updates carrying NaN or infinity are dropped whole.
    for (float bad : {kNaN, std::numeric_limits<float>::infinity()}) {
        const float values[8] = {1.0f, bad, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
        uint8_t wire[kPassengerUpdateBytes];
        std::memcpy(wire, values, sizeof(wire));
        p->HandleMessage(msg::vzPassengerUpdate.id, wire, kPassengerUpdateBytes, 0);
        EXPECT_EQ(p->BoxPosition(), at);
        EXPECT_FLOAT_EQ(p->ragdollTime, 0.0f);
    }
    // A good update is taken.
    const float good[8] = {10.0f, 20.0f, 30.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
    p->HandleMessage(msg::vzPassengerUpdate.id, const_cast<float*>(good), kPassengerUpdateBytes, 0);
    EXPECT_EQ(p->BoxPosition(), (vzVec3{10.0f, 20.0f, 30.0f}));
    EXPECT_FLOAT_EQ(p->ragdollTime, 0.5f);
    // A peer's frame (its id as flags) decides nothing for the host's passenger.
    vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    int32_t handle = car->id;
    p->HandleMessage(msg::vzPassengerEnter.id, &handle, 4, 3);
    EXPECT_EQ(p->car, 0);
    int32_t reason = kLeaveMad;
    p->HandleMessage(msg::vzPassengerLeave.id, &reason, 4, 3);
    EXPECT_TRUE(p->active);
    // A short update is ignored.
    p->HandleMessage(msg::vzPassengerUpdate.id, const_cast<float*>(good), kPassengerUpdateBytes - 4, 0);

    // A passenger handle already in use is refused; the object under it stays.
    EXPECT_EQ(node->Spawn(drop->id, drop->id), nullptr);
    EXPECT_EQ(game->container->Find(drop->id), drop);
    // A negative skin number takes a skin from the end of the list rather than before its start.
    node->skin = -7;
    EXPECT_NE(node->Spawn(game->container->NewId(), drop->id), nullptr);
    // An empty type with no passenger types loaded spawns nothing.
    node->pedestrianType.clear();
    EXPECT_EQ(Spawn(node), nullptr);
    // An event node whose type is out of range is skipped at spawn.
    auto* odd = Add(new vzTaxiEvent);
    odd->EventType = 12;
    node->links.push_back(odd->id);
    node->pedestrianType = u"PedDemo";
    vzPassenger* q = Spawn(node);
    ASSERT_NE(q, nullptr);
    for (const PassengerEvent& e : q->events.entries) EXPECT_TRUE(e.targets.empty());
}

}  // namespace
