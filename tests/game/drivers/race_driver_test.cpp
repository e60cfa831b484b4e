// The race driver in the demo city through the real physics and car: a lap over the checkpoints
// with the race's rules played by the test, finding back to the route after a push, the stuck
// rules near and far from a player, the advance thresholds, the faults of planning without a
// route or without a graph, passing a car in its way, and getting free of a car that leans on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "game/drivers/race_driver.h"
#include "game/drivers/remote_driver.h"
#include "game/effects/entity_messages.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/game_entity.h"
#include "game/vehicles/car_hooks.h"
#include "game/world/game_mlp.h"
#include "tests/game/drivers/city_fixture.h"
#include "tests/support/car_footprint.h"

namespace {

using citytest::CityTest;

// A checkpoint as the race driver sees it: an entity that answers its position.
class Gate : public vzObject {
    VZ_CLASS(Gate, vzObject, kGateName)
public:
    static constexpr vzRegName kGateName = MakeRegName("vzTestGate");
    explicit Gate(const vzVec3& at) : position(at) { VZ_ON(msg::vzOrientation, OnOrientation); }
    void OnOrientation(vzOrientation* o) { o->position = position; }
    vzVec3 position;
};

class RaceTest : public CityTest {
protected:
    // The race's start: the demo city's first start point, facing north (+z) up the street.
    vzCar* StartCar() { return AddCar({-200.0f, 0.0f, -400.0f}, carmath::RotationY(3.14159265f)); }
    int32_t AddGate(const vzVec3& at) {
        auto* gate = new Gate(at);
        game->container->Add(gate);
        return gate->id;
    }
    static void GiveCheckpoint(vzCar* car, int32_t gate) {
        carmsg::AddCheckpoint add{gate, 0.0f};
        car->HandleMessage(msg::vzAddCheckpoint.id, &add, static_cast<int32_t>(sizeof(add)), 0);
    }
    static void PassCheckpoint(vzCar* car, int32_t gate) { car->HandleMessage(msg::vzDelCheckpoint.id, &gate, 4, 0); }
    // A person's car (a remote player's) parked at the position: race cars within 2000 of it
    // count as seen.
    vzCar* AddSpectator(const vzVec3& at, vzRemoteDriver** driver = nullptr) {
        vzCar* other = AddCar(at);
        auto* remote = new vzRemoteDriver();
        remote->SetCar(other);
        remote->AddToGame(0);
        if (driver != nullptr) *driver = remote;
        return other;
    }
    vzRaceDriver* MakeDriver(vzCar* car, std::vector<PathNode>* graph = &FirstPathGraph()) {
        auto* driver = new vzRaceDriver();
        driver->SetCar(car);
        driver->SetPath(graph, &SecondPathGraph(), 0);
        return driver;
    }
    // The race's rule played by the test: the car holds the next gate only; within 60 of it the
    // gate is passed and the one after it given. True when every gate was passed in time.
    bool DriveGates(vzCar* car, const std::vector<int32_t>& gates, size_t& passed, float seconds,
                    const std::function<void(float)>& each = nullptr) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f);
        for (int32_t i = 0; i < steps && passed < gates.size(); ++i) {
            game->world.Step(citytest::kStep);
            if (each) each(static_cast<float>(i) / 75.0f);
            vzOrientation at;
            at.Init();
            QueryOrientation(game->container.get(), gates[passed], at);
            if (Horizontal(car->GetPosition(), at.position) < 60.0f) {
                PassCheckpoint(car, gates[passed]);
                if (++passed < gates.size()) GiveCheckpoint(car, gates[passed]);
            }
        }
        return passed == gates.size();
    }
    // Counts the touches between a car and others (every step they touch, as the car's contact
    // handler reports them) while it lives.
    class Touches {
    public:
        Touches(vzCar* car, std::vector<vzCar*> others) : car_(car), others_(std::move(others)) {
            previous_ = CarHooks().carHit;
            CarHooks().carHit = [this](vzCar* hit, vzObject* by) {
                if (previous_) previous_(hit, by);
                for (vzCar* other : others_)
                    if ((hit == car_ && by == other) || (hit == other && by == car_)) ++count;
            };
        }
        ~Touches() { CarHooks().carHit = previous_; }
        Touches(const Touches&) = delete;
        Touches& operator=(const Touches&) = delete;
        int32_t count = 0;

    private:
        vzCar* car_;
        std::vector<vzCar*> others_;
        std::function<void(vzCar*, vzObject*)> previous_;
    };
    // One step of a car driven north along the line x at the pace (standing still at 0).
    static void HoldLane(vzCar* car, float x, float pace) {
        const vzVec3 p = car->GetPosition();
        vzVec3 away = p - vzVec3{x, p.y, p.z + 300.0f};
        away.Normalize();
        car->SteerToward(away, false);
        const float speed = car->GetVelocity().Length();
        car->throttle = speed < pace ? 1.0f : 0.0f;
        car->brake = pace == 0.0f ? 1.0f : speed > pace + 3.0f ? 0.5f : 0.0f;
        car->gear = car->ChooseGear(0.45f);
    }
};

TEST_F(RaceTest, CompletesALapOfTheCheckpointsInTheCity) {
    // Watched from the middle of the city: the race car is never moved, it drives every metre.
    AddSpectator({0.0f, 0.0f, 0.0f});
    vzCar* car = StartCar();
    // The demo city's race: its three checkpoints, then back to the start line.
    const std::vector<int32_t> gates = {AddGate(HelperPoint(u"CHECKPOINT_1")), AddGate(HelperPoint(u"CHECKPOINT_2")),
                                        AddGate(HelperPoint(u"CHECKPOINT_3")), AddGate(HelperPoint(u"START_1"))};
    GiveCheckpoint(car, gates[0]);
    vzRaceDriver* driver = MakeDriver(car);
    EXPECT_EQ(driver->scene, game->container.get());
    EXPECT_EQ(driver->checkpoints, std::vector<int32_t>{gates[0]});
    EXPECT_GE(driver->startDelay, 0.25f);
    EXPECT_LE(driver->startDelay, 0.5f);
    // The first plan: from the crossing nearest the car up the west street to the gate's node.
    ASSERT_GE(driver->route.size(), 2u);
    EXPECT_EQ(driver->route.front(), Crossing(-200, -600));
    EXPECT_EQ(driver->route.back(), Crossing(-200, 200));

    // Held at the start until activated.
    driver->Deactivate();
    Run(1.0f);
    EXPECT_LT(Horizontal(car->GetPosition(), {-200, 0, -400}), 2.0f);
    driver->Activate();

    size_t passed = 0;
    float topSpeed = 0.0f;
    float longestStep = 0.0f;
    vzVec3 last = car->GetPosition();
    EXPECT_TRUE(DriveGates(car, gates, passed, 90.0f,
                           [&](float) {
                               topSpeed = std::max(topSpeed, car->GetVelocity().Length());
                               longestStep = std::max(longestStep, Horizontal(car->GetPosition(), last));
                               last = car->GetPosition();
                           }))
        << "gates passed: " << passed;
    EXPECT_LT(longestStep, 15.0f);
    EXPECT_TRUE(driver->checkpoints.empty());
    EXPECT_GT(topSpeed, 150.0f);
    // With no checkpoint left the route ends and the car brakes to a stop.
    Run(6.0f);
    EXPECT_EQ(car->brake, 1.0f);
    EXPECT_LT(car->GetVelocity().Length(), 5.0f);
}

TEST_F(RaceTest, FindsBackToItsRouteAfterAPush) {
    vzCar* car = StartCar();
    const std::vector<int32_t> gates = {AddGate({-200, 5, 600}), AddGate({600, 5, 600})};
    GiveCheckpoint(car, gates[0]);
    vzRaceDriver* driver = MakeDriver(car);
    size_t passed = 0;
    // Under way up the west street, then thrown 300 units east into the middle of the blocks.
    ASSERT_TRUE(RunUntil(20.0f, [&] { return car->GetPosition().z > 0.0f; }));
    const vzVec3 before = car->GetPosition();
    const PathNode* next = driver->route[static_cast<size_t>(driver->routeIndex) + 1];
    car->Place(before + vzVec3{300.0f, 0.0f, 0.0f}, car->GetOrientation(), {0.0f, 0.0f, -50.0f});
    game->world.Step(citytest::kStep);
    // Beyond 50 of the route's line it steers for the line's nearest point, not the next node.
    EXPECT_NEAR(driver->goal.x, -200.0f, 1e-3f);
    EXPECT_NE(driver->goal.z, next->position.z);
    // It gets back to the west street and reaches both gates.
    EXPECT_TRUE(RunUntil(15.0f, [&] { return std::fabs(car->GetPosition().x + 200.0f) < 50.0f; }));
    EXPECT_TRUE(DriveGates(car, gates, passed, 60.0f)) << "gates passed: " << passed;
}

TEST_F(RaceTest, AStuckCarIsPutOnItsRouteUnlessAPlayerSeesIt) {
    // A player near, with its driver, or after its race ended: the end of a race takes the person's
    // driver away, and the player still stands beside the stuck car.
    enum Near { kNobody, kPlayer, kPlayerWhoseRaceEnded };
    for (Near near : {kNobody, kPlayer, kPlayerWhoseRaceEnded}) {
        SCOPED_TRACE(near == kNobody ? "no player near" : near == kPlayer ? "a player near" : "a player done racing");
        vzRemoteDriver* person = nullptr;
        if (near != kNobody) {
            TearDown();
            SetUp();
            AddSpectator({-500.0f, 0.0f, -400.0f}, &person);
        }
        if (near == kPlayerWhoseRaceEnded) {
            // The game entity keeps the player list for the level.
            auto* entity = new vzScriptGame(u"Scripts\\Mission.vzScript");
            game->container->Add(entity);
            game->scriptGame = entity;
        }
        vzCar* car = StartCar();
        GiveCheckpoint(car, AddGate({-200, 5, 600}));
        vzRaceDriver* driver = MakeDriver(car);
        // The car cannot move by itself: no throttle, no boost.
        driver->throttleLevel = 0.0f;
        car->boost->charge = 0.0f;
        const float wait = driver->startDelay;
        Run(wait + 1.0f);
        if (near == kPlayerWhoseRaceEnded) {
            const int32_t gone = person->id;
            vzObject::Destroy(person);
            ASSERT_EQ(game->container->Find(gone), nullptr);
        }
        Run(1.9f);
        EXPECT_LT(Horizontal(car->GetPosition(), {-200, 0, -400}), 2.0f);
        EXPECT_EQ(driver->reverseTime, 0.0f);
        const int32_t index = driver->routeIndex;
        const vzVec3 next = driver->route[static_cast<size_t>(index) + 1]->position;
        Run(0.2f);
        if (near == kNobody) {
            // Moved onto the route's next node, rolling on along the route at 100, with 2 s grace.
            EXPECT_LT(Horizontal(car->GetPosition(), next), 30.0f);
            EXPECT_NEAR(car->GetVelocity().Length(), vzRaceDriver::kPlaceSpeed, 10.0f);
            EXPECT_EQ(driver->reverseTime, 0.0f);
        } else {
            // Seen: it stays and backs out for 3 s.
            EXPECT_LT(Horizontal(car->GetPosition(), {-200, 0, -400}), 2.0f);
            EXPECT_GT(driver->reverseTime, 2.5f);
            EXPECT_EQ(car->gear, -1);
            Run(3.0f);
            EXPECT_LE(driver->reverseTime, 0.0f);
            EXPECT_GE(car->gear, 1);
        }
    }
}

TEST_F(RaceTest, AdvancesNearerTheLastNodeOnly) {
    vzCar* car = StartCar();
    GiveCheckpoint(car, AddGate({-200, 5, 600}));
    vzRaceDriver* driver = MakeDriver(car);
    driver->startDelay = 0.0f;
    ASSERT_GE(driver->route.size(), 3u);
    // At speed 100 along the route: a node counts as reached within 100 x 0.85 + 50 = 135, the
    // last one only within 50.
    struct Case {
        size_t from;
        float distance;
        bool advances;
    } cases[] = {{0, 125.0f, true},
                 {0, 145.0f, false},
                 {driver->route.size() - 2, 45.0f, true},
                 {driver->route.size() - 2, 60.0f, false}};
    for (const Case& c : cases) {
        driver->routeIndex = static_cast<int32_t>(c.from);
        const vzVec3 a = driver->route[c.from]->position, b = driver->route[c.from + 1]->position;
        vzVec3 along = b - a;
        along.Normalize();
        car->Place(b - along * c.distance, FacingRotation(a, b, {}), {0.0f, 0.0f, -100.0f});
        float dt = citytest::kStep;
        driver->HandleMessage(msg::vzUpdate.id, &dt, 4, 0);
        EXPECT_EQ(driver->routeIndex, static_cast<int32_t>(c.from) + (c.advances ? 1 : 0)) << c.distance;
    }
}

TEST_F(RaceTest, ANewPlanAfterAFailedOneStartsFromTheNodeNearestTheCar) {
    // The city's graph with the crossing (600, 600) cut off: its links are removed both ways.
    std::vector<PathNode> graph = FirstPathGraph();
    for (PathNode& node : graph)
        for (PathNode*& link : node.links) link = &graph[static_cast<size_t>(link - FirstPathGraph().data())];
    PathNode* island = &graph[15];
    ASSERT_EQ(island->position.x, 600.0f);
    ASSERT_EQ(island->position.z, 600.0f);
    for (PathNode* n : island->links) std::erase(n->links, island);
    island->links = {island};  // a node of its own, still counted by the nearest-node query

    vzCar* car = StartCar();
    const int32_t unreachable = AddGate({600, 5, 600});
    GiveCheckpoint(car, unreachable);
    vzRaceDriver* driver = MakeDriver(car, &graph);
    EXPECT_TRUE(driver->route.empty());
    Run(3.0f);
    EXPECT_EQ(car->brake, 1.0f);
    EXPECT_LT(Horizontal(car->GetPosition(), {-200, 0, -400}), 5.0f);

    // The race moves the car on to a gate it can reach: planned from the crossing nearest the car.
    const int32_t reachable = AddGate({-200, 5, 200});
    PassCheckpoint(car, unreachable);
    GiveCheckpoint(car, reachable);
    game->world.Step(citytest::kStep);
    ASSERT_GE(driver->route.size(), 2u);
    EXPECT_EQ(driver->route.front(), NearestLinkedNode(graph, car->GetPosition()));
    EXPECT_EQ(driver->route.back()->position.z, 200.0f);
    EXPECT_TRUE(RunUntil(30.0f, [&] { return Horizontal(car->GetPosition(), {-200, 0, 200}) < 60.0f; }));
}

TEST_F(RaceTest, AGraphWithoutLinkedNodesGivesNoRouteAndTheCarBrakes) {
    std::vector<PathNode> empty{DefaultPathNode()};
    vzCar* car = StartCar();
    const int32_t gate = AddGate({-200, 5, 200});
    GiveCheckpoint(car, gate);
    vzRaceDriver* driver = MakeDriver(car, &empty);
    EXPECT_TRUE(driver->route.empty());
    // Replanning on the empty graph finds no node either.
    GiveCheckpoint(car, AddGate({200, 5, 200}));
    Run(2.0f);
    EXPECT_TRUE(driver->route.empty());
    EXPECT_EQ(car->brake, 1.0f);
    EXPECT_LT(Horizontal(car->GetPosition(), {-200, 0, -400}), 5.0f);
}

// A car in the racer's way up the west street, a person's (watching, so the racer is never moved):
// standing on the racer's route line, driving slowly up it at 20 km/h, or standing across the
// street. The racer passes beside it without ever touching it and reaches the gate at the
// street's next crossing in good time, ahead of the slow car. A car across the street reaches
// further from the route's line than a racer strays to pass it: there the racer stops short of
// it, backs out when stuck and passes it on its way back, still without a touch.
TEST_F(RaceTest, PassesBesideACarInItsWayWithoutTouchingIt) {
    const vzQuat north = carmath::RotationY(3.14159265f);
    const vzQuat east = carmath::RotationY(-1.5707964f);
    constexpr float kSlow = 20.0f / 0.36f;
    struct Case {
        const char* name;
        vzVec3 otherAt;
        vzQuat otherFacing;
        bool otherDrives;  // up the street at kSlow, holding the route's line; else it stands
        float seconds;  // to reach the gate
    } cases[] = {{"standing on its route", {-200, 0, -300}, north, false, 10.0f},
                 {"driving slowly up its route", {-200, 0, -400}, north, true, 10.0f},
                 {"standing across the street", {-200, 0, -300}, east, false, 25.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        vzCar* other = AddSpectator(c.otherAt);
        other->Place(c.otherAt, c.otherFacing, {0.0f, 0.0f, c.otherDrives ? -kSlow : 0.0f});
        // From the south street's crossing, at rest.
        vzCar* car = AddCar({-200, 0, -600}, north);
        const std::vector<int32_t> gates = {AddGate({-200, 5, 200})};
        GiveCheckpoint(car, gates[0]);
        vzRaceDriver* driver = MakeDriver(car);
        driver->startDelay = 0.0f;
        Touches touches(car, {other});
        size_t passed = 0;
        const bool through = DriveGates(car, gates, passed, c.seconds, [&](float) {
            if (!c.otherDrives) return;
            const vzVec3 p = other->GetPosition();
            vzVec3 away = p - vzVec3{-200.0f, p.y, p.z + 300.0f};
            away.Normalize();
            other->SteerToward(away, false);
            other->throttle = other->GetVelocity().Length() < kSlow ? 1.0f : 0.0f;
            other->gear = other->ChooseGear(0.45f);
        });
        EXPECT_EQ(touches.count, 0) << "the racer touched the car in its way";
        EXPECT_TRUE(through) << "the racer did not get past to the gate";
        EXPECT_GT(car->GetPosition().z, other->GetPosition().z);
    }
}

// Lasting contact with another car, a person's car (watching, so the racer is never moved) that
// leans on the racer: it comes up alongside from a little behind, where the racer does not look,
// and holds a line through the racer's lane. The racer, steering for its route on the other side,
// leans back, its steering blocked by the bump and the two held together by the contact's
// friction (without backing off they grind along for the whole street). The racer lets go within
// a few seconds, each time it comes to lean on the other car: no stretch of touching lasts
// longer, and the two part for good.
TEST_F(RaceTest, ARacerLeanedOnByAnotherCarGetsFreeWithinAFewSeconds) {
    const vzQuat north = carmath::RotationY(3.14159265f);
    const vzVec3 racerAt{-168, 0, -505}, otherAt{-200, 0, -515};
    vzCar* other = AddSpectator(otherAt);
    other->Place(otherAt, north, {0.0f, 0.0f, -140.0f});
    vzCar* car = AddCar(racerAt, north, u"Truck");
    car->Place(racerAt, north, {0.0f, 0.0f, -140.0f});
    // Both Trucks as fast as each other: the racer cannot draw ahead.
    car->boost->charge = 0.0f;
    GiveCheckpoint(car, AddGate({-200, 5, 600}));
    vzRaceDriver* driver = MakeDriver(car);
    driver->startDelay = 0.0f;
    // The steps in which the racer touched the other car, and the longest stretch of them with
    // gaps of at most a quarter second.
    int32_t step = 0, lastTouch = -1000, stretch = 0, longest = 0;
    const auto previous = CarHooks().carHit;
    CarHooks().carHit = [&](vzCar* hit, vzObject* by) {
        if (previous) previous(hit, by);
        if (hit != car || by != other || lastTouch == step) return;
        stretch = lastTouch >= step - 19 ? stretch + (step - lastTouch) : 1;
        lastTouch = step;
        longest = std::max(longest, stretch);
    };
    for (; step < 8 * 75; ++step) {
        // The other car holds a line through the racer's lane, at full throttle.
        const vzVec3 p = other->GetPosition();
        vzVec3 away = p - vzVec3{-150.0f, p.y, p.z + 300.0f};
        away.Normalize();
        other->SteerToward(away, false);
        other->throttle = 1.0f;
        other->gear = other->ChooseGear(0.45f);
        game->world.Step(citytest::kStep);
    }
    CarHooks().carHit = previous;
    EXPECT_GT(longest, 0) << "the cars never met";
    EXPECT_LT(longest, 5 * 75 / 2) << "touching for " << longest / 75.0f << " s";
    EXPECT_LT(lastTouch, step - 75) << "still touching at the end";
}

// A person's car (a remote player's) that holds its lane up the west street at a pace: the racer
// that comes up behind it from the south street's crossing, in the race's Truck, passes it or keeps
// back. The car drives on the street's east half, where the player's car starts the race; a pair
// of cars abreast fills the street, and the racer cannot pass them. A car standing or creeping
// slower than the racer may crawl without counting as stuck is passed as a standing one: the
// racer rolls up to it, nearer than its chase view, and passes beside it, never touching it, and a
// creeping car without ever backing out (held at its pace, a racer would count as stuck and back
// out before it passed). A car under way, even just over that crawl, it passes beside without
// coming into its chase view. Behind cars under way that it cannot pass it keeps its nose out of
// their chase view: never nearer their backs than their first camera set-up stands behind them.
TEST_F(RaceTest, PassesAStandingOrCreepingCarAndKeepsOutOfTheChaseViewOfCarsItCannotPass) {
    const vzQuat north = carmath::RotationY(3.14159265f);
    constexpr float kKmh = 1.0f / 0.36f;
    // The crawl, 10 units a second, is 3.6 km/h: the cars at 3.2 and 4 km/h stand just either side
    // of it.
    static_assert(vzRaceDriver::kStandingSpeed == 10.0f);
    struct Case {
        const char* name;
        float kmh;
        std::vector<float> lanes;  // the cars' lines (x), abreast
        bool passes;
        bool standing;  // passed as a standing car: rolled up to, nearer than its chase view
        float seconds;  // to pass, or watched keeping back
    } cases[] = {{"standing", 0.0f, {-180.0f}, true, true, 25.0f},
                 {"creeping at 2 km/h", 2.0f, {-180.0f}, true, true, 10.0f},
                 {"creeping at 3.2 km/h, just under the crawl", 3.2f, {-180.0f}, true, true, 10.0f},
                 {"under way at 4 km/h, just over the crawl", 4.0f, {-180.0f}, true, false, 10.0f},
                 {"under way at 5 km/h", 5.0f, {-180.0f}, true, false, 10.0f},
                 {"under way at 10 km/h", 10.0f, {-180.0f}, true, false, 10.0f},
                 {"two abreast at 30 km/h", 30.0f, {-224.0f, -176.0f}, false, false, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const float pace = c.kmh * kKmh;
        std::vector<vzCar*> others;
        for (const float x : c.lanes) {
            others.push_back(AddSpectator({x, 0, -400}));
            others.back()->Place({x, 0, -400}, north, {0.0f, 0.0f, -pace});
        }
        vzCar* car = AddCar({-200, 0, -600}, north, u"Truck");
        GiveCheckpoint(car, AddGate({-200, 5, 600}));
        vzRaceDriver* driver = MakeDriver(car);
        driver->startDelay = 0.0f;
        Touches touches(car, others);
        // The cars' footprints (half sizes across and along) and how far behind their backs their
        // chase camera stands.
        const vzVec3 own = testsupport::CarFootprint(*car), theirs = testsupport::CarFootprint(*others[0]);
        const float camera = others[0]->definition->cameras[0].positionOffset.z - theirs.z;
        float nearest = 1e9f;  // the racer's nose to the back of a car right ahead of it
        bool backedOut = false, passed = false;
        for (int32_t step = 0; step < static_cast<int32_t>(c.seconds * 75.0f) && !passed; ++step) {
            for (size_t k = 0; k < others.size(); ++k) HoldLane(others[k], c.lanes[k], pace);
            game->world.Step(citytest::kStep);
            backedOut = backedOut || driver->reverseTime > 0.0f;
            const vzVec3 p = car->GetPosition();
            passed = true;
            for (vzCar* other : others) {
                const float along = other->GetPosition().z - p.z, across = std::fabs(other->GetPosition().x - p.x);
                if (along > 0.0f && across < own.x + theirs.x) nearest = std::min(nearest, along - own.z - theirs.z);
                passed = passed && along < -(own.z + theirs.z);
            }
        }
        EXPECT_EQ(touches.count, 0) << "the racer touched a car in its way";
        if (c.passes) {
            EXPECT_TRUE(passed) << "the racer did not get past within " << c.seconds << " s";
            EXPECT_FALSE(backedOut) << "the racer backed out behind the car";
            if (c.standing)
                EXPECT_LT(nearest, camera) << "the racer did not roll up to the car to pass it";
            else
                EXPECT_GE(nearest, camera) << "the racer came into the chase view of a car under way";
        } else {
            EXPECT_FALSE(passed) << "the racer got past cars that fill the street";
            EXPECT_LT(nearest, 2.0f * camera) << "the racer never came up behind the cars";
            EXPECT_GE(nearest, camera) << "the racer came into the cars' chase view";
        }
    }
}

}  // namespace
