// Mines and grenades in the demo city with the real physics: a mine set off by another car but
// never by its layer's, its fuse, its slowing, its clicks, what passes through it; a grenade's
// half-gravity arc, its rolling (also over a street laid in tiles, whose seams toss it), its
// second touch and direct hits; and the single blast and pool entry when a touch and the fuse or
// a second bounce come in the same step; a grenade whose thrower has gone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/effects/bullet.h"
#include "game/effects/mine.h"
#include "game/world/world_geometry.h"
#include "tests/game/effects/projectiles/projectile_fixture.h"

namespace {

using projtest::Dummy;
using projtest::ProjectileTest;
using ChargeTest = ProjectileTest;

TEST_F(ChargeTest, AnotherCarSetsAMineOffOnItsFirstTouchAndTheLayersCarNever) {
    vzCar* layer = AddCar(u"Coupe", {200, 0, -100});
    vzCar* victim = AddCar(u"Coupe", {200, 0, 100});
    Run(0.5f);
    // Dropped onto the layer's own roof, it falls through its car to the street.
    vzMine* own = DropMine(layer->GetChassisBox(), layer->GetPosition() + vzVec3{0, 30, 0}, {0, -20, 0}, 30.0f, 0.0f);
    ASSERT_NE(own, nullptr);
    Run(2.0f);
    EXPECT_NE(own->scene, nullptr);
    EXPECT_TRUE(LiveExplosions().empty());
    EXPECT_LT(own->Position().y, 3.0f) << "it lies on the street under the car";
    // Dropped onto the other car's roof, it goes off at the first touch, attached to that car.
    vzMine* mine = DropMine(layer->GetChassisBox(), victim->GetPosition() + vzVec3{0, 30, 0}, {0, -20, 0}, 30.0f, 0.0f);
    ASSERT_NE(mine, nullptr);
    size_t most = 0;
    for (int32_t i = 0; i < 150 && mine->scene != nullptr; ++i) {
        Step();
        most = std::max(most, LiveExplosions().size());
    }
    EXPECT_EQ(mine->scene, nullptr);
    EXPECT_EQ(mine->body, nullptr);
    ASSERT_EQ(most, 1u);
    EXPECT_EQ(LiveExplosions()[0]->target, victim->id);
    EXPECT_EQ(LiveExplosions()[0]->kind, kExplosionMine);
    EXPECT_EQ(LiveExplosions()[0]->shooter, layer->id);
    EXPECT_EQ(MinePool().size(), 1u);
    Run(1.0f);
    EXPECT_LT(victim->health, vzCar::kMaxHealth);
}

TEST_F(ChargeTest, AMineSlowsByOnePercentPerHundredthAndItsFuseBlowsItUpUnattached) {
    vzMine* mine = DropMine(nullptr, {200, 300, 0}, {100, 0, 0}, 0.5f, 0.0f);
    ASSERT_NE(mine, nullptr);
    for (int32_t i = 0; i < 10; ++i) game->world.Step(0.01f);
    EXPECT_NEAR(mine->body->GetLinearVelocity().x, 100.0f * std::pow(0.99f, 10.0f), 0.05f);
    const vzVec3 at = mine->Position();
    int32_t steps = 10;
    while (mine->scene != nullptr && steps < 100) {
        game->world.Step(0.01f);
        ++steps;
    }
    EXPECT_EQ(steps, 51) << "the fuse goes below 0 at its 51st hundredth";
    ASSERT_EQ(LiveExplosions().size(), 1u);
    EXPECT_EQ(LiveExplosions()[0]->target, 0);
    EXPECT_NEAR(LiveExplosions()[0]->blastPoint.x, at.x, 60.0f);
}

TEST_F(ChargeTest, AMineClicksOncePerLandingAndPedestriansAndBulletsPassThroughIt) {
    // A pedestrian under the drop point: the mine falls through it.
    // (A mine is small: dropped from low, as a car lays it, so that a step never carries it
    // through the street.)
    Dummy* pedestrian = AddDummy(0x1000, {200, 6, 0}, 4.0f);
    pedestrian->sphere.SetCollideBits(0x1A0);
    vzMine* mine = DropMine(nullptr, {200, 14, 0}, {}, 30.0f, 0.0f);
    Run(1.5f);
    EXPECT_LT(mine->Position().y, 3.0f);
    EXPECT_TRUE(LiveExplosions().empty());
    EXPECT_EQ(mine->clicks, 1) << "resting on the street keeps it from clicking again";
    // A bullet through the mine hits the building behind it.
    vzWorldGeometry* city = game->world.worldGeometry;
    const size_t marks = city->decalMarks.size();
    FireBullet(nullptr, mine->Position() + vzVec3{-150, 0, 0}, {1, 0, 0}, false, 1.0f);
    Step();
    EXPECT_EQ(city->decalMarks.size(), marks + 1);
    EXPECT_NE(mine->scene, nullptr);
    // Lifted and dropped again after more than a quarter second of quiet: a second click.
    mine->body->SetPosition(mine->Position() + vzVec3{0, 10, 0});
    mine->body->SetLinearVelocity({});
    Run(1.5f);
    EXPECT_EQ(mine->clicks, 2);
}

TEST_F(ChargeTest, ACarTouchInTheStepItsFuseEndsMakesOneBlastAndOnePoolEntry) {
    // The touch arrives in the step's collision pass, or in the mine's own collide.
    for (bool ownCollide : {false, true}) {
        SCOPED_TRACE(ownCollide ? "own collide" : "collision pass");
        vzMine* mine = DropMine(nullptr, {200, 2, 0}, {}, 30.0f, 0.0f);
        ASSERT_NE(mine, nullptr);
        Run(1.0f);
        const size_t blasts = LiveExplosions().size();
        Dummy* car = AddDummy(0x204, mine->Position() + vzVec3{0, 4, 0}, 5.0f);
        mine->fuse = 0.001f;
        if (ownCollide) {
            float dt = projtest::kStep;
            mine->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
        } else {
            Step();
        }
        Run(0.1f);
        EXPECT_EQ(mine->scene, nullptr);
        EXPECT_EQ(LiveExplosions().size(), blasts + 1);
        EXPECT_EQ(LiveExplosions().back()->target, car->id);
        EXPECT_EQ(std::count(MinePool().begin(), MinePool().end(), mine), 1);
        vzMine* a = DropMine(nullptr, {200, 300, 0}, {}, 30.0f, 0.0f);
        vzMine* b = DropMine(nullptr, {200, 300, 50}, {}, 30.0f, 0.0f);
        EXPECT_NE(a, b);
        a->Release();
        b->Release();
        car->sphere.RemoveFromSpace();
        game->container->Remove(car);
    }
}

TEST_F(ChargeTest, AGrenadeFallsAtHalfGravityAndRollingIsOneTouch) {
    vzGrenade* grenade = ThrowGrenade(nullptr, {200, 300, 0}, {0, 0, 100}, 10.0f, 0.0f);
    ASSERT_NE(grenade, nullptr);
    Run(1.0f);
    const float g = 0.5f * vzWorld::kGravity;
    EXPECT_NEAR(grenade->Position().y, 300.0f + 0.5f * g, 3.0f);
    EXPECT_NEAR(grenade->Position().z, 100.0f, 2.0f);
    EXPECT_EQ(grenade->bounces, 0);
    grenade->Release();
    // Onto the street at a shallow angle: it lands and rolls on, one touch.
    vzGrenade* rolling = ThrowGrenade(nullptr, {200, 8, -200}, {0, -5, 150}, 3.0f, 0.0f);
    Run(1.0f);
    EXPECT_EQ(rolling->bounces, 1);
    EXPECT_NE(rolling->scene, nullptr);
    EXPECT_GT(rolling->clicks, 0);
    // The fuse ends it, at its time.
    int32_t steps = 75;
    while (rolling->scene != nullptr && steps < 300) {
        Step();
        ++steps;
    }
    EXPECT_NEAR(steps * projtest::kStep, 3.0f, 1.5f * projtest::kStep);
    EXPECT_EQ(rolling->bounces, 1);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    EXPECT_EQ(LiveExplosions()[0]->kind, kExplosionMine);
}

// The street laid as tiles of two triangles each: a grenade rolling on it crosses a seam every
// kTile units, where its contact lapses and may toss it up a little.
class SeamedStreetTest : public ProjectileTest {
protected:
    static constexpr float kTile = 40.0f;
    demodata::WorldSpec World() override {
        demodata::WorldSpec w = demodata::DemoCity();
        // The ground's two triangles come first; the buildings and walls stay.
        w.collisionTriangles.erase(w.collisionTriangles.begin(), w.collisionTriangles.begin() + 2);
        const int32_t tiles = static_cast<int32_t>(2000.0f / kTile);
        for (int32_t i = 0; i < tiles; ++i)
            for (int32_t j = 0; j < tiles; ++j) {
                const int32_t v = static_cast<int32_t>(w.collisionVertices.size());
                const float x = -1000.0f + static_cast<float>(i) * kTile, z = -1000.0f + static_cast<float>(j) * kTile;
                w.collisionVertices.push_back({x, 0, z});
                w.collisionVertices.push_back({x, 0, z + kTile});
                w.collisionVertices.push_back({x + kTile, 0, z + kTile});
                w.collisionVertices.push_back({x + kTile, 0, z});
                w.collisionTriangles.push_back({v, v + 1, v + 2, 0});
                w.collisionTriangles.push_back({v, v + 2, v + 3, 0});
            }
        return w;
    }
    // Steps until the grenade leaves (at most limit steps); the steps taken.
    int32_t StepsUntilGone(vzGrenade* grenade, int32_t limit) {
        int32_t steps = 0;
        while (grenade->scene != nullptr && steps < limit) {
            Step();
            ++steps;
        }
        return steps;
    }
};

TEST_F(SeamedStreetTest, AGrenadeRollingOverSeamsBlowsUpAtItsFuse) {
    struct Case {
        const char* name;
        vzVec3 from, velocity;
    };
    const Case cases[] = {
        {"along the street", {200, 6, -300}, {0, 0, 150}},
        {"fast, across the tiles slantwise", {190, 6, -300}, {30, -5, 300}},
        {"between the lines of seams", {220, 6, -280}, {0, -5, 220}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LiveExplosions().empty());
        vzGrenade* grenade = ThrowGrenade(nullptr, c.from, c.velocity, 3.0f, 0.0f);
        ASSERT_NE(grenade, nullptr);
        const int32_t steps = StepsUntilGone(grenade, 300);
        EXPECT_NEAR(steps * projtest::kStep, 3.0f, 1.5f * projtest::kStep);
        EXPECT_EQ(grenade->bounces, 1);
        ASSERT_EQ(LiveExplosions().size(), 1u);
        const vzVec3 at = LiveExplosions()[0]->blastPoint;
        EXPECT_LT(at.y, 10.0f) << "on the street";
        EXPECT_GT(at.z - c.from.z, 6.0f * kTile) << "it rolled over seams";
        Run(1.5f);  // the blast is over
    }
}

TEST_F(SeamedStreetTest, ADropOntoTheStreetAfterAFirstBounceBlowsItUpAtOnce) {
    // Onto the middle block's roof, rolling off its edge at x = 80 onto the seamed street.
    vzGrenade* offRoof = ThrowGrenade(nullptr, {40, 156, 0}, {40, 0, 0}, 10.0f, 0.0f);
    ASSERT_NE(offRoof, nullptr);
    StepsUntilGone(offRoof, 600);
    EXPECT_EQ(offRoof->scene, nullptr);
    EXPECT_EQ(offRoof->bounces, 2);
    EXPECT_GT(offRoof->fuse, 5.0f);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    EXPECT_LT(LiveExplosions()[0]->blastPoint.y, 10.0f) << "on the street";
    // Rolling on the street, lifted 30 units: it comes down and blows up where it lands.
    vzGrenade* rolling = ThrowGrenade(nullptr, {200, 6, -300}, {0, 0, 150}, 10.0f, 0.0f);
    Run(1.0f);
    ASSERT_NE(rolling->scene, nullptr);
    EXPECT_EQ(rolling->bounces, 1);
    const size_t blasts = LiveExplosions().size();
    rolling->body->SetPosition(rolling->Position() + vzVec3{0, 30, 0});
    const int32_t steps = StepsUntilGone(rolling, 300);
    EXPECT_EQ(rolling->bounces, 2);
    EXPECT_LT(steps * projtest::kStep, 1.0f) << "at the landing, not the fuse";
    ASSERT_EQ(LiveExplosions().size(), blasts + 1);
    EXPECT_LT(LiveExplosions().back()->blastPoint.y, 10.0f);
}

TEST_F(ChargeTest, AGrenadeOffARoofBlowsUpAtItsSecondTouchWithFuseLeft) {
    // Onto the middle block's roof (150 high), rolling off its edge at x = 80 to the street.
    vzGrenade* grenade = ThrowGrenade(nullptr, {40, 156, 0}, {40, 0, 0}, 10.0f, 0.0f);
    ASSERT_NE(grenade, nullptr);
    for (int32_t i = 0; i < 600 && grenade->scene != nullptr; ++i) Step();
    EXPECT_EQ(grenade->scene, nullptr);
    EXPECT_EQ(grenade->bounces, 2);
    EXPECT_GT(grenade->fuse, 5.0f);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    EXPECT_LT(LiveExplosions()[0]->blastPoint.y, 10.0f) << "on the street";
}

TEST_F(ChargeTest, AGrenadeBlowsUpAtOnceOnAPedestrianAttachedToIt) {
    Dummy* pedestrian = AddDummy(0x1000, {200, 100, 0}, 8.0f);
    pedestrian->sphere.SetCollideBits(0x1A0);
    Dummy* thrower = AddDummy(0x1000, {200, 150, 0}, 8.0f);
    thrower->sphere.SetCollideBits(0x1A0);
    vzGrenade* grenade = ThrowGrenade(&thrower->sphere, {200, 150, 0}, {0, -50, 0}, 10.0f, 0.0f);
    for (int32_t i = 0; i < 100 && grenade->scene != nullptr; ++i) Step();
    EXPECT_EQ(grenade->scene, nullptr);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    EXPECT_EQ(LiveExplosions()[0]->target, pedestrian->id);
    EXPECT_EQ(LiveExplosions()[0]->shooter, thrower->id);
}

TEST_F(ChargeTest, AGrenadeWhoseThrowerHasLeftTheGameBlowsUpCreditedToNobody) {
    // The thrower (a character its script removes) is freed while its grenade falls: the blast at
    // the end of the grenade's fuse names nobody, and nothing reaches the freed geometry.
    Dummy* thrower = AddDummy(0x1000, {200, 150, 0}, 8.0f);
    vzGrenade* grenade = ThrowGrenade(&thrower->sphere, {200, 150, 0}, {0, -50, 0}, 1.5f, 0.0f);
    ASSERT_NE(grenade, nullptr);
    Step();
    ASSERT_NE(grenade->scene, nullptr);
    thrower->sphere.RemoveFromSpace();
    game->container->Remove(thrower);
    std::erase(dummies, thrower);
    std::erase_if(owned, [&](const std::unique_ptr<Dummy>& d) { return d.get() == thrower; });
    for (int32_t i = 0; i < 300 && grenade->scene != nullptr; ++i) Step();
    EXPECT_EQ(grenade->scene, nullptr);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    EXPECT_EQ(LiveExplosions()[0]->shooter, 0);
}

TEST_F(ChargeTest, ACarAsTheSecondTouchMakesOneBlastAndOnePoolEntry) {
    Dummy* car = AddDummy(0x204, {200, 10, 0}, 10.0f);
    vzGrenade* grenade = ThrowGrenade(nullptr, {200, 60, 0}, {0, -40, 0}, 10.0f, 0.0f);
    grenade->bounces = 1;  // it has touched the road once already
    size_t most = 0;
    for (int32_t i = 0; i < 100 && grenade->scene != nullptr; ++i) {
        Step();
        most = std::max(most, LiveExplosions().size());
    }
    Run(0.1f);
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(LiveExplosions()[0]->target, car->id);
    EXPECT_EQ(std::count(GrenadePool().begin(), GrenadePool().end(), grenade), 1);
    vzGrenade* a = ThrowGrenade(nullptr, {200, 300, 0}, {}, 10.0f, 0.0f);
    vzGrenade* b = ThrowGrenade(nullptr, {200, 300, 50}, {}, 10.0f, 0.0f);
    EXPECT_NE(a, b);
}

TEST_F(ChargeTest, DropsAndThrowsWithValuesThatAreNotFiniteAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const vzVec3 ok{200, 300, 0};
    EXPECT_EQ(DropMine(nullptr, {nan, 0, 0}, {}, 1.0f, 0.0f), nullptr);
    EXPECT_EQ(DropMine(nullptr, ok, {0, std::numeric_limits<float>::infinity(), 0}, 1.0f, 0.0f), nullptr);
    EXPECT_EQ(DropMine(nullptr, ok, {}, nan, 0.0f), nullptr);
    EXPECT_EQ(DropMine(nullptr, ok, {}, 1.0f, nan), nullptr);
    EXPECT_EQ(ThrowGrenade(nullptr, ok, {nan, 0, 0}, 1.0f, 0.0f), nullptr);
    EXPECT_TRUE(MinePool().empty());
    EXPECT_TRUE(GrenadePool().empty());
}

}  // namespace
