// Bullets in the demo city: the stretch each update tests, the one-second flight, what a hit on a
// wall, a car and a pedestrian does, the nearest contact deciding, the extended damage without a
// second plain blow, the shooter's own geometry and spawn values from the network.
#include <gtest/gtest.h>

#include <limits>

#include "game/effects/bullet.h"
#include "game/effects/emitters.h"
#include "game/world/world_geometry.h"
#include "tests/game/effects/projectiles/projectile_fixture.h"

namespace {

using projtest::Dummy;
using projtest::ProjectileTest;
using BulletTest = ProjectileTest;

// Takes plain damage only (no extended handler).
class PlainTarget : public vzObject {
    VZ_CLASS(PlainTarget, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestPlainTarget");
    PlainTarget() {
        VZ_ON(msg::vzDamageMessage, OnDamage);
        sphere.SetOwner(this);
        // Category 4 matches the car dummies in these tests, so a bullet treats this sphere as
        // something to hit. Its own collide bits are 0, so the contact has to come from the
        // bullet's side.
        sphere.SetCategoryBits(4);
        sphere.SetCollideBits(0);
    }
    // Keeps a copy of each message, so the test can count the blows and read them after the step
    // has ended.
    void OnDamage(vzDamageMessage* d) { hits.push_back(*d); }
    vzGeomSphere sphere{5.0f};
    std::vector<vzDamageMessage> hits;
};

// Both cases fire straight up from y = 400, so only the flight time ends the bullet. One update
// covers speed / 75 units: 50000 / 75 = 666.7 for a plain bullet, 10000 / 75 = 133.3 for a tracer.
TEST_F(BulletTest, TheFirstTwoUpdatesTestTheSameStretchAndTheBulletGoesAfterASecond) {
    struct Case {
        bool tracer;
        float speed;
    };
    for (const Case& c : {Case{false, 50000.0f}, Case{true, 10000.0f}}) {
        SCOPED_TRACE(c.tracer ? "tracer" : "plain");
        vzBullet* bullet = FireBullet(nullptr, {0, 400, -200}, {0, 1, 0}, c.tracer, 1.0f);
        ASSERT_NE(bullet, nullptr);
        Step();
        // A copy, because the bullet moves its own sweepStart on from the third update.
        const vzVec3 first = bullet->sweepStart;
        EXPECT_FLOAT_EQ(bullet->sweepLength, c.speed / 75.0f);
        Step();
        EXPECT_EQ(bullet->sweepStart, first);
        Step();
        EXPECT_NEAR(bullet->sweepStart.y - first.y, c.speed / 75.0f, 0.05f);
        // Three steps are already done. The limit of 200 ends the loop even if the bullet never
        // leaves the scene.
        int32_t steps = 3;
        while (bullet->scene != nullptr && steps < 200) {
            Step();
            ++steps;
        }
        // One second is 75 steps. The window allows one to three more, which leaves room for the
        // repeated first stretch and for rounding in the summed time.
        EXPECT_GE(steps, 76);
        EXPECT_LE(steps, 78);
        EXPECT_EQ(BulletPool().back(), bullet);
    }
}

TEST_F(BulletTest, AWallGetsAHoleAndDustACarDamageAndDustAPedestrianOnlyDamage) {
    vzWorldGeometry* city = game->world.worldGeometry;
    ASSERT_NE(city, nullptr);
    Dummy* car = AddDummy(4, {200, 30, 100}, 5.0f);
    Dummy* pedestrian = AddDummy(0x1000, {-200, 30, 100}, 5.0f);
    pedestrian->sphere.SetCollideBits(0x1A0);
    // The shooter's sphere encloses the point the wall shot starts from, so that shot has to pass
    // through it before it can reach the wall.
    Dummy* shooter = AddDummy(0x200, {0, 30, -200}, 5.0f);
    struct Case {
        const char* what;
        vzVec3 from;
        Dummy* victim;
        bool dust;
        bool hole;
    };
    // Each shot has its own lane along z, at x = 0, 200 and -200, so no case can hit another's
    // victim. The 666.7 units of one update cover the 120 to the wall and the 295 to either
    // sphere.
    const Case cases[] = {{"wall", {0, 30, -200}, nullptr, true, true},
                          {"car", {200, 30, -200}, car, true, false},
                          {"pedestrian", {-200, 30, -200}, pedestrian, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t smoke = SmokeMaker()->Live().size();
        const size_t marks = city->decalMarks.size();
        // Read before the shot: the counter's present value is the number the next decal gets, so
        // it identifies the new hole afterwards.
        const uint32_t counter = vzDecalRing::Counter();
        vzBullet* bullet = FireBullet(&shooter->sphere, c.from, {0, 0, 1}, false, 2.0f);
        ASSERT_NE(bullet, nullptr);
        Step();
        EXPECT_EQ(bullet->scene, nullptr) << "it ends at the first hit";
        EXPECT_EQ(SmokeMaker()->Live().size(), smoke + (c.dust ? 4u : 0u));
        EXPECT_EQ(city->decalMarks.size(), marks + (c.hole ? 1u : 0u));
        if (c.hole) {
            EXPECT_EQ(city->decalMarks.back(), static_cast<int32_t>(counter));
            const vzDecal* hole = vzDecalRing::Get(counter);
            ASSERT_NE(hole, nullptr);
            EXPECT_EQ(hole->type, &BulletHoleDecal());
            for (const vzVec3& corner : hole->corners) {
                EXPECT_NEAR(corner.z, -81.0f, 1e-3f) << "one unit out of the wall";
                // The offsets sideways and upwards add up to 4 at each corner: 2 + 2 for an
                // upright square of side 4, or 4 + 0 for one standing on its tip.
                EXPECT_NEAR(std::fabs(corner.x) + std::fabs(corner.y - 30.0f), 4.0f, 1e-3f);
            }
        }
        if (c.victim != nullptr) {
            ASSERT_EQ(c.victim->extHits.size(), 1u);
            EXPECT_TRUE(c.victim->hits.empty()) << "no plain resend after the extended message";
            const vzExtDamageMessage& d = c.victim->extHits[0];
            // Damage is 5 times the last argument of FireBullet: 2.0 gives 10 here, and 1.0 gives
            // 5 in the nearest contact test.
            EXPECT_FLOAT_EQ(d.damage.amount, 10.0f);
            EXPECT_EQ(d.damage.kind, kDamageBullet);
            EXPECT_EQ(d.damage.source, shooter);
            // The sphere's near face is at 100 - 5 = 95, and the reported point lies one unit
            // before it, as the hole does at the wall.
            EXPECT_NEAR(d.hitPoint.z, 94.0f, 0.01f);
            EXPECT_NEAR(d.hitDirection.z, 1.0f, 1e-4f);
        }
    }
    EXPECT_TRUE(shooter->extHits.empty()) << "the shooter's own geometry is passed by";
}

// Both targets lie within the bullet's first stretch, with faces at z = 55 and z = 295, so a
// single update has to choose between them. The far one must get neither kind of message.
TEST_F(BulletTest, TheNearestContactDecidesAndAPlainTargetGetsPlainDamage) {
    PlainTarget near;
    near.sphere.SetPosition({200, 30, 60});
    near.sphere.AddToSpace(&game->world.physics);
    game->container->Add(&near);
    Dummy* far = AddDummy(4, {200, 30, 300}, 5.0f);
    // The far one is swept first in the space's order as likely as the near one.
    FireBullet(nullptr, {200, 30, 0}, {0, 0, 1}, false, 1.0f);
    Step();
    ASSERT_EQ(near.hits.size(), 1u);
    EXPECT_FLOAT_EQ(near.hits[0].amount, 5.0f);
    EXPECT_TRUE(far->extHits.empty());
    EXPECT_TRUE(far->hits.empty());
    // The target is a local of this test, so the space and the container must let go of it before
    // it is destroyed at the closing brace.
    near.sphere.RemoveFromSpace();
    game->container->Remove(&near);
}

TEST_F(BulletTest, ShotsWithValuesThatAreNotFiniteAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const vzVec3 ok{0, 400, 0};
    const vzVec3 bad{0, nan, 0};
    // Each call spoils one argument and keeps the rest finite, so a refusal can only come from
    // that argument.
    EXPECT_EQ(FireBullet(nullptr, bad, ok, false, 1.0f), nullptr);
    EXPECT_EQ(FireBullet(nullptr, ok, bad, false, 1.0f), nullptr);
    EXPECT_EQ(FireBullet(nullptr, ok, ok, false, std::numeric_limits<float>::infinity()), nullptr);
    EXPECT_EQ(FireBulletWithTrail(nullptr, ok, ok, bad, ok, true, 1.0f), nullptr);
    EXPECT_EQ(FireBulletWithTrail(nullptr, ok, ok, ok, bad, true, 1.0f), nullptr);
    // A bullet that was made first and then released would turn up in the pool, so an empty pool
    // shows that the refusal comes earlier.
    EXPECT_TRUE(BulletPool().empty());
}

}  // namespace
