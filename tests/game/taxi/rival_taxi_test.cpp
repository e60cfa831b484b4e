// Rival taxis: route planning on a small graph, the stop beside a fare, giving up a fare the
// player took (drawing back first from a car next to it, and only from one that near), the stuck
// rules with and without a witness, and in the demo city a rival that races to a fare, picks it up
// and delivers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/physics/geom.h"
#include "game/drivers/ground_box.h"
#include "game/taxi/rival_taxi.h"
#include "game/vehicles/car_math.h"
#include "tests/game/taxi/passenger_fixture.h"

namespace {

using passengertest::Probe;
using passengertest::TaxiTest;

// Names fixed objects to whoever asks for its trigger targets.
class Names : public vzTrigger {
    VZ_CLASS(Names, vzTrigger, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestTaxiNames");
    Names() { VZ_ON(msg::vzGetTriggerTarget, OnGetTarget); }
    void OnGetTarget(void* payload) {
        auto* out = static_cast<std::vector<int32_t>*>(payload);
        out->insert(out->end(), objects.begin(), objects.end());
    }
    std::vector<int32_t> objects;
};

class RivalTaxis : public TaxiTest {
protected:
    // A straight road along -z from the origin: nodes every 200 units, and one lone node.
    void SetUp() override {
        TaxiTest::SetUp();
        road.resize(7);
        for (size_t i = 0; i < 6; ++i) road[i].position = {0.0f, 0.0f, -200.0f * static_cast<float>(i)};
        for (size_t i = 0; i < 6; ++i) {
            if (i > 0) road[i].links.push_back(&road[i - 1]);
            if (i < 5) road[i].links.push_back(&road[i + 1]);
        }
        road[6].position = {3000.0f, 0.0f, 0.0f};
        road[6].links.push_back(&road[6]);
    }
    Names* Naming(std::vector<int32_t> objects) {
        auto* names = Add(new Names);
        names->objects = std::move(objects);
        return names;
    }
    // A rival taxi in a car at the point, going for the objects the target nodes name.
    vzTaxiDriver* Rival(vzCar* car, std::vector<int32_t> targetNodes, bool pursuit = true) {
        auto* node = Add(new vzCreateTaxiDriver);
        node->subjectLinks = {Naming({car->id})->id};
        node->targetLinks = std::move(targetNodes);
        node->pursuit = pursuit ? 1 : 0;
        int32_t activator = 0;
        node->HandleMessage(msg::vzTriggerMessage.id, &activator, 4, 0);
        if (node->drivers.empty()) return nullptr;
        return dynamic_cast<vzTaxiDriver*>(game->container->Find(node->drivers.back()));
    }

    // The player takes a fare from a rival with the demo rivals' throttle, standing in its car,
    // before it has driven a step; the fare is checked to ride in the player's car.
    vzTaxiDriver* RivalLosingItsFare(vzCar* car, vzCar* mine) {
        auto* drop = Dropoff({0.0f, 0.0f, -3000.0f});
        vzPassenger* fare = Spawn(Creator({-40.0f, 0.0f, -800.0f}, drop));
        if (fare == nullptr) return nullptr;
        vzTaxiDriver* driver = Rival(car, {Naming({fare->id})->id}, false);
        if (driver == nullptr) return nullptr;
        driver->graph = &road;
        driver->throttleLevel = 0.6f;
        Send(fare, msg::vzPassengerEnter.id, mine->id);
        if (fare->car != mine->id || !driver->active) return nullptr;
        return driver;
    }
    // Ends a case: the rival leaves and the cars go out of the next case's way, each to a spot of
    // its own.
    void EndCase(vzTaxiDriver* driver, const std::vector<vzCar*>& done) {
        if (driver != nullptr) vzObject::Destroy(driver);
        SetLocalPlayer(nullptr);
        Run(0.1f);
        for (vzCar* c : done) {
            parked += 400.0f;
            c->Place({parked, 0.0f, 8000.0f}, {}, {});
        }
    }
    // The horizontal distance between two points.
    static float Apart(const vzVec3& a, const vzVec3& b) {
        const vzVec3 d = a - b;
        return std::sqrt(d.x * d.x + d.z * d.z);
    }

    std::vector<PathNode> road;
    float parked = 0.0f;
};

TEST_F(RivalTaxis, PlansOverTheGraphAndKeepsTheRouteWhenAlreadyThere) {
    vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    auto* drop = Dropoff({0.0f, 0.0f, -1000.0f});
    vzTaxiDriver* driver = Rival(car, {Naming({drop->id})->id});
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(car->racePosition, 1.0f) << "a rival taxi's car counts as leading";
    EXPECT_EQ(driver->currentTarget, drop->id);
    driver->graph = &road;
    driver->PlanRoute({0.0f, 0.0f, -1000.0f});
    ASSERT_EQ(driver->route.size(), 6u);
    EXPECT_EQ(driver->route.front(), &road[0]);
    EXPECT_EQ(driver->route.back(), &road[5]);
    // A goal nearest the start node keeps the route as it was.
    driver->routeIndex = 2;
    driver->PlanRoute({10.0f, 0.0f, 20.0f});
    EXPECT_EQ(driver->route.size(), 6u);
    EXPECT_EQ(driver->routeIndex, 2);
    // No way to the lone node: no route; the car steers straight at the point.
    driver->PlanRoute({3000.0f, 0.0f, 10.0f});
    EXPECT_TRUE(driver->route.empty());
    // A graph without linked nodes plans nothing and keeps what it had.
    std::vector<PathNode> empty(1);
    driver->graph = &empty;
    driver->route = {&road[0], &road[1]};
    driver->PlanRoute({0.0f, 0.0f, -1000.0f});
    EXPECT_EQ(driver->route.size(), 2u);
    // Two ways to the node nearest a far point: the estimate to the goal node takes the shorter.
    std::vector<PathNode> twoWays(4);
    twoWays[0].position = {0, 0, 0};
    twoWays[1].position = {0, 0, 80};
    twoWays[2].position = {80, 0, -60};
    twoWays[3].position = {200, 0, 0};
    twoWays[0].links = {&twoWays[1], &twoWays[2]};
    twoWays[1].links = {&twoWays[0], &twoWays[3]};
    twoWays[2].links = {&twoWays[0], &twoWays[3]};
    twoWays[3].links = {&twoWays[1], &twoWays[2]};
    driver->graph = &twoWays;
    driver->PlanRoute({280.0f, 0.0f, 300.0f});
    EXPECT_EQ(driver->route, (std::vector<PathNode*>{&twoWays[0], &twoWays[2], &twoWays[3]}));
}

TEST_F(RivalTaxis, ChoosesTheTargetAheadAndStopsBesideTheFare) {
    // The car faces -z: the fare ahead wins over the one behind.
    vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    auto* drop = Dropoff({0.0f, 0.0f, -3000.0f});
    vzPassenger* behind = Spawn(Creator({-40.0f, 0.0f, 600.0f}, drop));
    vzPassenger* ahead = Spawn(Creator({-40.0f, 0.0f, -600.0f}, drop));
    ASSERT_NE(behind, nullptr);
    ASSERT_NE(ahead, nullptr);
    vzTaxiDriver* driver = Rival(car, {Naming({behind->id, ahead->id})->id});
    ASSERT_NE(driver, nullptr);
    driver->graph = &road;
    EXPECT_EQ(driver->currentTarget, ahead->id);
    // It drives up and stops within 100 units of the fare, beside it.
    ASSERT_TRUE(RunUntil(15.0f, [&] {
        return (car->GetPosition() - ahead->BoxPosition()).Length() < 100.0f && car->GetVelocity().Length() < 5.0f;
    }));
    EXPECT_EQ(car->brake, 1.0f);
    // The fare walks over and gets in; the rival then takes it to its drop-off.
    ASSERT_TRUE(RunUntil(6.0f, [&] { return ahead->car == car->id; }));
    ASSERT_TRUE(RunUntil(4.0f, [&] { return car->GetVelocity().Length() > 50.0f; })) << "drives off with the fare";
    // It takes the fare to its drop-off, where the fare pays the rival.
    ASSERT_TRUE(RunUntil(40.0f, [&] { return !ahead->active; }));
    EXPECT_LT((car->GetPosition() - drop->position).Length(), 200.0f);
    EXPECT_GT(car->cash, 0);
}

// Two rivals go for one fare: the one nearer gets it, once; the other follows the taxi that has
// it. (Two taxis stopping on both sides of a fare at once can box it in.)
TEST_F(RivalTaxis, TwoRivalsRaceForOneFare) {
    vzCar* near = AddCar(u"Coupe", {0.0f, 0.0f, -200.0f});
    vzCar* far = AddCar(u"Coupe", {60.0f, 0.0f, 1200.0f});
    auto* drop = Dropoff({0.0f, 0.0f, -3000.0f});
    vzCreatePassenger* node = Creator({-40.0f, 0.0f, -700.0f}, drop);
    Probe* pickedUp = Listen(node, kEventEnemyPickup);
    vzPassenger* fare = Spawn(node);
    ASSERT_NE(fare, nullptr);
    Names* fares = Naming({fare->id});
    vzTaxiDriver* first = Rival(near, {fares->id});
    vzTaxiDriver* second = Rival(far, {fares->id});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(RunUntil(20.0f, [&] { return fare->car != 0; }));
    // One of them has it, the other drives on after the taxi that carries it.
    ASSERT_TRUE(fare->car == near->id || fare->car == far->id);
    vzCar* loser = fare->car == near->id ? far : near;
    EXPECT_EQ(loser->passenger, 0);
    EXPECT_EQ(pickedUp->activators, std::vector<int32_t>{fare->id});
    EXPECT_TRUE(first->active && second->active);
}

TEST_F(RivalTaxis, GivesUpAFareThePlayerTookUnlessItPursues) {
    for (bool pursuit : {false, true}) {
        SCOPED_TRACE(pursuit);
        vzCar* mine = PlayerCar({500.0f, 0.0f, 0.0f});
        vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
        auto* drop = Dropoff({0.0f, 0.0f, -3000.0f});
        vzPassenger* fare = Spawn(Creator({-40.0f, 0.0f, -800.0f}, drop));
        vzTaxiDriver* driver = Rival(car, {Naming({fare->id})->id}, pursuit);
        driver->graph = &road;
        Run(1.0f);
        Send(fare, msg::vzPassengerEnter.id, mine->id);
        Run(0.1f);
        EXPECT_EQ(driver->active != 0, pursuit);
        if (!pursuit) {
            EXPECT_EQ(car->brake, 1.0f);
        }
        mine->passenger = 0;
        fare->car = 0;
        SetLocalPlayer(nullptr);
    }
}

// The player takes the fare while the rival stands nose to tail with the player's car: the rival
// draws back from it (reversing from a car ahead, driving on from one behind) and only then stops
// for good. A fare tired of the player's taxi does not switch into the stopped rival, which would
// never drive it anywhere: it gets out.
TEST_F(RivalTaxis, ARivalThatLostItsFareBesideThePlayersCarDrawsBackAndTakesNoSwitch) {
    const struct {
        const char* name;
        float playerZ;  // the rival stands at z = 0 facing -z
    } kCases[] = {{"player's car ahead", -70.0f}, {"player's car behind", 70.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        vzCar* mine = PlayerCar({0.0f, 0.0f, c.playerZ});
        vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
        auto* drop = Dropoff({0.0f, 0.0f, -3000.0f});
        vzCreatePassenger* node = Creator({-40.0f, 0.0f, -800.0f}, drop);
        Probe* mad = Listen(node, kEventFailedMad);
        vzPassenger* fare = Spawn(node);
        ASSERT_NE(fare, nullptr);
        vzTaxiDriver* driver = Rival(car, {Naming({fare->id})->id}, false);
        ASSERT_NE(driver, nullptr);
        driver->graph = &road;
        Send(fare, msg::vzPassengerEnter.id, mine->id);
        const vzVec3 stood = car->GetPosition();
        ASSERT_TRUE(RunUntil(3.5f, [&] { return driver->active == 0; }));
        const float apart = (car->GetPosition() - mine->GetPosition()).Length();
        EXPECT_GT(apart, 120.0f) << "stopped beside the player's car";
        EXPECT_LT(std::fabs(car->GetPosition().x - stood.x), 10.0f) << "drew back straight";
        EXPECT_EQ(car->brake, 1.0f);
        ASSERT_LT(apart, 200.0f) << "within a switch's reach";
        fare->elapsed = 0.0f;
        fare->GiveUp();
        EXPECT_EQ(car->passenger, 0) << "switched into the stopped rival";
        EXPECT_FALSE(fare->active);
        EXPECT_EQ(mad->activators.size(), 1u);
        vzObject::Destroy(driver);
        mine->passenger = 0;
        SetLocalPlayer(nullptr);
        Run(0.1f);
        car->Place({0.0f, 0.0f, 5000.0f}, {}, {});  // out of the next case's way
        mine->Place({300.0f, 0.0f, 5000.0f}, {}, {});
    }
}

// The player takes the fare while the rival stands against the player's car or within a car
// length of it, at several headings: the rival draws back from it (reversing from a car ahead,
// driving on from one behind) at its usual throttle, steering away from it, until there is a car
// length between the two bodies, and then stops for good there.
TEST_F(RivalTaxis, ARivalThatLostItsFareNextToACarDrawsBackUntilThereIsRoom) {
    const struct {
        const char* name;
        vzVec3 at;  // the player's car in the frame of the rival, which faces -z
        bool reverses;
    } kCases[] = {
        {"against its nose", {0.0f, 0.0f, -64.0f}, true},
        {"against its tail", {0.0f, 0.0f, 64.0f}, false},
        {"half a car length ahead", {0.0f, 0.0f, -93.0f}, true},
        {"ahead on its left", {-30.0f, 0.0f, -80.0f}, true},
        {"behind on its right", {30.0f, 0.0f, 80.0f}, false},
    };
    for (const float heading : {0.0f, 2.2f}) {
        const vzQuat facing = carmath::RotationY(heading);
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << ", heading " << heading);
            vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f}, facing);
            vzCar* mine = PlayerCar(carmath::Rotate(c.at, facing), facing);
            const float length = 2.0f * (std::fabs(car->definition->boxCentre.z) + car->definition->boxHalfExtents.z);
            vzTaxiDriver* driver = RivalLosingItsFare(car, mine);
            ASSERT_NE(driver, nullptr) << "the fare did not end in the player's car";
            const vzVec3 stood = car->GetPosition();
            const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, facing);
            ASSERT_LT(GroundGap(*car, *mine), length) << "not within a car length";
            float throttle = 0.0f;
            bool wrongGear = false;
            ASSERT_TRUE(RunUntil(30.0f, [&] {
                throttle = std::max(throttle, car->throttle);
                wrongGear = wrongGear || (car->throttle > 0.0f && (car->gear < 0) != c.reverses);
                return driver->active == 0;
            })) << "never stopped";
            EXPECT_LE(throttle, driver->throttleLevel) << "above its usual throttle";
            EXPECT_FALSE(wrongGear) << "drove toward the other car";
            EXPECT_EQ(car->brake, 1.0f);
            const vzVec3 moved = car->GetPosition() - stood;
            EXPECT_EQ(vzVec3::Dot(moved, forward) < 0.0f, c.reverses) << "drew back the wrong way";
            EXPECT_GE(GroundGap(*car, *mine), length) << "stopped with no room";
            EXPECT_LT(GroundGap(*car, *mine), 1.5f * length) << "went on past the room it needed";
            EXPECT_LT(Apart(mine->GetPosition(), carmath::Rotate(c.at, facing)), 2.0f) << "pushed the other car";
            EndCase(driver, {car, mine});
        }
    }
}

// The fare ends with no car against the rival or within a car length (a car parked across the
// street, traffic passing by, a car waiting two car lengths ahead), or with a car against its nose
// and another car standing where it would draw back to, or a wall at its tail: the rival stops for
// good where it stands.
TEST_F(RivalTaxis, ARivalThatLostItsFareWithNoRoomOrNoCarThatNearStopsWhereItStands) {
    struct Other {
        vzVec3 at;  // in the frame of the rival, which faces -z
        float speed = 0.0f;  // along -z
    };
    const struct {
        const char* name;
        std::vector<Other> others;
        bool near;  // a car stands within a car length
        bool wall = false;  // at the rival's tail
    } kCases[] = {
        {"a car parked across the street", {{{-140.0f, 0.0f, 0.0f}}}, false},
        {"traffic passing by", {{{130.0f, 0.0f, 70.0f}, 120.0f}}, false},
        {"a car waiting ahead", {{{0.0f, 0.0f, -140.0f}}}, false},
        {"boxed in", {{{0.0f, 0.0f, -64.0f}}, {{0.0f, 0.0f, 110.0f}}}, true},
        {"against a wall", {{{0.0f, 0.0f, -64.0f}}}, true, true},
    };
    for (const float heading : {0.0f, 2.2f}) {
        const vzQuat facing = carmath::RotationY(heading);
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << ", heading " << heading);
            vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f}, facing);
            vzCar* mine = PlayerCar({3000.0f, 0.0f, 3000.0f});
            const float length = 2.0f * (std::fabs(car->definition->boxCentre.z) + car->definition->boxHalfExtents.z);
            std::vector<vzCar*> others;
            for (const Other& o : c.others) {
                others.push_back(AddCar(u"Coupe", {}, facing));
                AddPlayer(others.back());
                others.back()->Place(carmath::Rotate(o.at, facing), facing, {0.0f, 0.0f, -o.speed});
            }
            auto wall = std::make_unique<vzGeomBox>(vzVec3{100.0f, 50.0f, 5.0f});
            wall->SetCategoryBits(1);
            wall->SetPosition(carmath::Rotate({0.0f, 20.0f, 0.5f * length + 6.0f}, facing));
            wall->SetOrientation(facing);
            if (c.wall) wall->AddToSpace(&game->world.physics);
            vzTaxiDriver* driver = RivalLosingItsFare(car, mine);
            ASSERT_NE(driver, nullptr) << "the fare did not end in the player's car";
            const vzVec3 stood = car->GetPosition();
            float nearest = 1e9f;
            float passed = 0.0f;
            RunUntil(3.0f, [&] {
                for (size_t i = 0; i < others.size(); ++i) {
                    nearest = std::min(nearest, GroundGap(*car, *others[i]));
                    passed = std::max(passed, Apart(others[i]->GetPosition(), carmath::Rotate(c.others[i].at, facing)));
                }
                return false;
            });
            EXPECT_EQ(driver->active, 0);
            EXPECT_EQ(car->brake, 1.0f);
            EXPECT_LT(Apart(car->GetPosition(), stood), 3.0f) << "moved";
            // The case: the other cars stood (or went by) where it says.
            EXPECT_EQ(nearest < length, c.near) << "nearest gap " << nearest;
            EXPECT_LT(nearest, 2.0f * length) << "no car came near at all";
            if (c.others[0].speed > 0.0f) {
                EXPECT_GT(passed, 200.0f) << "the traffic did not pass by";
            } else {
                EXPECT_LT(passed, 2.0f) << "a standing car was pushed";
            }
            wall->RemoveFromSpace();
            others.insert(others.end(), {car, mine});
            EndCase(driver, others);
        }
    }
}

// Pushing against a wall for more than 3 s: out of anyone's sight the car is put on its next
// route node; with an active marked target of the game near it reverses for 1.5 s instead. The
// taxis' own marks (inactive) and a player's car are no witnesses.
TEST_F(RivalTaxis, StuckCarsJumpUnseenOrReverseInSight) {
    PlayerCar({400.0f, 0.0f, 0.0f});
    for (bool witness : {false, true}) {
        SCOPED_TRACE(witness);
        vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, -100.0f});
        entity->markedTargets.clear();
        if (witness) {
            vzMarkedTarget mark;
            mark.position = {-400.0f, 0.0f, 0.0f};
            mark.active = 1;
            entity->markedTargets.push_back(mark);
        }
        auto wall = std::make_unique<vzGeomBox>(vzVec3{200.0f, 50.0f, 5.0f});
        wall->SetCategoryBits(1);
        wall->SetPosition({0.0f, 20.0f, -160.0f});
        wall->AddToSpace(&game->world.physics);
        auto* drop = Dropoff({0.0f, 0.0f, -1000.0f});
        vzTaxiDriver* driver = Rival(car, {Naming({drop->id})->id});
        ASSERT_EQ(entity->markedTargets.size(), witness ? 2u : 1u);
        EXPECT_EQ(entity->markedTargets.back().handle, car->id) << "the taxi marks its car";
        EXPECT_EQ(entity->markedTargets.back().active, 0);
        driver->graph = &road;
        driver->PlanRoute(drop->position);
        ASSERT_FALSE(driver->route.empty());
        bool reversed = false;
        const bool freed = RunUntil(8.0f, [&] {
            reversed = reversed || driver->reverseTime > 0.0f;
            return car->GetPosition().z < -200.0f || reversed;
        });
        EXPECT_TRUE(freed);
        EXPECT_EQ(reversed, witness);
        if (!witness) {
            EXPECT_LT(car->GetPosition().z, -170.0f) << "past the wall";
        }
        wall->RemoveFromSpace();
        vzObject::Destroy(driver);
        SetLocalPlayer(nullptr);
        Run(0.1f);
    }
}

// Its node fired again as the next fare waits: the new driver goes for the waiting fare, not for
// the fare whose ride is over that still stands nearer ahead, and the car keeps its one mark.
TEST_F(RivalTaxis, StartedAgainGoesForTheWaitingFareNotAFinishedOne) {
    vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    auto* drop = Dropoff({0.0f, 0.0f, -3000.0f});
    vzPassenger* done = Spawn(Creator({-40.0f, 0.0f, -600.0f}, drop));
    vzPassenger* waiting = Spawn(Creator({-40.0f, 0.0f, 600.0f}, drop));
    ASSERT_NE(done, nullptr);
    ASSERT_NE(waiting, nullptr);
    done->active = 0;
    auto* node = Add(new vzCreateTaxiDriver);
    node->subjectLinks = {Naming({car->id})->id};
    node->targetLinks = {Naming({done->id, waiting->id})->id};
    for (int k = 0; k < 2; ++k) {
        int32_t activator = 0;
        node->HandleMessage(msg::vzTriggerMessage.id, &activator, 4, 0);
    }
    ASSERT_EQ(node->drivers.size(), 2u);
    EXPECT_EQ(game->container->Find(node->drivers[0]), nullptr) << "the first driver stays";
    auto* driver = dynamic_cast<vzTaxiDriver*>(game->container->Find(node->drivers[1]));
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->currentTarget, waiting->id);
    driver->graph = &road;
    Run(1.0f);
    EXPECT_TRUE(driver->active) << "stopped at once";
    EXPECT_EQ(std::count_if(entity->markedTargets.begin(), entity->markedTargets.end(),
                            [car](const vzMarkedTarget& m) { return m.handle == car->id; }),
              1);
}

// Stuck out of sight while the player's car stands on its next route node: put there it would be
// thrown out of the other car, so it backs out instead, and the player's car stays on the road.
TEST_F(RivalTaxis, AStuckCarBacksOutWhenAnotherStandsWhereItWouldGo) {
    vzCar* mine = PlayerCar({0.0f, 0.0f, -200.0f});
    vzCar* car = AddCar(u"Coupe", {0.0f, 0.0f, -60.0f});
    auto wall = std::make_unique<vzGeomBox>(vzVec3{200.0f, 50.0f, 5.0f});
    wall->SetCategoryBits(1);
    wall->SetPosition({0.0f, 20.0f, -120.0f});
    wall->AddToSpace(&game->world.physics);
    auto* drop = Dropoff({0.0f, 0.0f, -1000.0f});
    vzTaxiDriver* driver = Rival(car, {Naming({drop->id})->id});
    ASSERT_NE(driver, nullptr);
    driver->graph = &road;
    driver->PlanRoute(drop->position);
    ASSERT_GE(driver->route.size(), 2u);
    bool reversed = false;
    float highest = mine->GetPosition().y;
    RunUntil(8.0f, [&] {
        reversed = reversed || driver->reverseTime > 0.0f;
        highest = std::max(highest, mine->GetPosition().y);
        return reversed;
    });
    EXPECT_TRUE(reversed) << "never backed out";
    EXPECT_GT(car->GetPosition().z, -120.0f) << "put past the wall into the other car";
    EXPECT_LT(highest, 30.0f) << "the player's car was thrown up";
    wall->RemoveFromSpace();
    vzObject::Destroy(driver);
    SetLocalPlayer(nullptr);
    Run(0.1f);
}

}  // namespace
