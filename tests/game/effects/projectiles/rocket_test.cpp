// Rockets, homing missiles and the target seeker in the demo city with the real physics: a rocket
// down the street into a building, the fuel running out, steering limits, the shooter's own
// geometry, pedestrians, spawn values from the network, pooled guides and the seeker's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/effects/projectile_math.h"
#include "game/effects/rocket.h"
#include "tests/game/effects/projectiles/projectile_fixture.h"

namespace {

using projtest::Dummy;
using projtest::ProjectileTest;

// Steps until the projectile leaves the scene (at most the seconds given); the largest number
// of live explosions seen meanwhile.
template <class P>
size_t FlyOut(vzGameMLP& game, P* p, float seconds, int32_t* steps = nullptr) {
    // Blasts already alive count too, so a result of 1 proves a single burst only when the scene
    // held none before the call.
    size_t most = LiveExplosions().size();
    int32_t n = 0;
    // The time limit is cut down to whole steps (2 s is 150). The projectile is still read after
    // it has left the scene, which relies on it going back to its pool rather than being
    // destroyed.
    for (; p->scene != nullptr && n < static_cast<int32_t>(seconds * 75.0f); ++n) {
        game.world.Step(projtest::kStep);
        most = std::max(most, LiveExplosions().size());
    }
    // A count equal to the limit does not tell a late burst from a projectile still in flight;
    // p->scene does.
    if (steps != nullptr) *steps = n;
    return most;
}

using RocketTest = ProjectileTest;

TEST_F(RocketTest, ARocketDownTheStreetHitsTheBuildingOnceAndItsBlastHurtsTheCarsNearIt) {
    Dummy* shooter = AddDummy(0x200, {0, 30, -300}, 10.0f);
    vzCar* near = AddCar(u"Coupe", {40, 0, -110});
    vzCar* far = AddCar(u"Coupe", {-560, 0, -200});
    // Run rounds to whole steps: 0.5 s is 37.5 steps and becomes 38.
    Run(0.5f);
    // The launch point lies on the surface of the shooter's sphere (centre z = -300, radius 10),
    // so the two spheres overlap at the start and only the shooter argument keeps the rocket from
    // bursting at once.
    vzRocket* rocket = FireRocket(&shooter->sphere, {0, 30, -290}, {0, 0, 1}, 500.0f, 0);
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->scene, game->container.get());
    Step();
    EXPECT_GT(rocket->sphere.GetPosition().z, -290.0f) << "it flies";
    EXPECT_TRUE(LiveExplosions().empty()) << "not stopped by its shooter";
    EXPECT_EQ(FlyOut(*game, rocket, 2.0f), 1u) << "one blast";
    EXPECT_EQ(rocket->scene, nullptr);
    EXPECT_EQ(RocketPool().size(), 1u);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    // Read the blast before the longer Run below: it lasts only about a second, so this pointer
    // must not be used after that.
    vzExplosion* blast = LiveExplosions()[0];
    EXPECT_EQ(blast->kind, kExplosionRocket);
    EXPECT_EQ(blast->shooter, shooter->id);
    // The wall of the middle block faces the street at z = -80.
    EXPECT_NEAR(blast->blastPoint.z, -80.0f, 8.0f);
    EXPECT_NEAR(blast->blastPoint.y, 30.0f, 8.0f);
    vzMatrix frame;
    blast->sphere.GetRotationMatrix(frame);
    // Row 1 of the frame is the blast's up axis. Close to -1 in z means it points against the
    // rocket's +z flight.
    EXPECT_LT(frame.m[1][2], -0.9f) << "the blast faces back into the street";
    // These 90 steps give the blast time to spread. The near car stands about 58 units from the
    // blast point, the far one more than 550.
    Run(1.2f);
    EXPECT_LT(near->health, vzCar::kMaxHealth);
    EXPECT_EQ(far->health, vzCar::kMaxHealth);
}

// However fast it flies (a step at the top speed is some 67 units, the sphere 14 across) and
// however its way meets the middle block's south wall (z = -80), a missile sent at a target
// behind the block bursts on that wall, and the target stays unhurt.
TEST_F(RocketTest, AFastMissileBurstsOnTheBuildingInItsWay) {
    struct Case {
        float speed;
        vzVec3 from;
    };
    // From the street south of the block: head on, or across the wall from the south-west.
    const vzVec3 behind{40.0f, 30.0f, 250.0f}, ahead{40.0f, 30.0f, -250.0f}, aslant{-120.0f, 30.0f, -290.0f};
    // At 500 a step covers under 7 units, at 2500 about 33, which is more than the missile's own
    // width. Checking only the end point of each step could then first notice the block from well
    // inside it.
    for (const Case& c : {Case{500.0f, ahead}, Case{2500.0f, ahead}, Case{5000.0f, ahead}, Case{900.0f, aslant},
                          Case{2500.0f, aslant}, Case{5000.0f, aslant}}) {
        SCOPED_TRACE(::testing::Message() << "at " << c.speed << " from x " << c.from.x);
        // Each round adds its own target, and those of earlier rounds stay at the same place until
        // TearDown, so only this round's hits are checked.
        Dummy* target = AddDummy(0x200, behind, 10.0f);
        vzMissile* p = FireMissile(nullptr, c.from, projmath::Normalised(behind - c.from), c.speed, target->id);
        ASSERT_NE(p, nullptr);
        float farthest = c.from.z;
        const size_t before = LiveExplosions().size();
        for (int32_t n = 0; p->scene != nullptr && n < 150; ++n) {
            Step();
            // This also samples the step in which the missile bursts, so a burst placed too deep
            // in the block shows up as well.
            farthest = std::max(farthest, p->sphere.GetPosition().z);
        }
        EXPECT_EQ(p->scene, nullptr) << "it burst";
        EXPECT_LT(farthest, -70.0f) << "it went into the block";
        ASSERT_EQ(LiveExplosions().size(), before + 1);
        const vzVec3 blast = LiveExplosions().back()->blastPoint;
        EXPECT_NEAR(blast.z, -80.0f, 8.0f);
        // The slanted way reaches z = -80 at x = -120 + 160 * 210 / 540, about -58, and the
        // straight one at x = 40. Both lie within the wall's half width of 80.
        EXPECT_LT(std::fabs(blast.x), 80.0f);
        Run(1.2f);
        EXPECT_TRUE(target->hits.empty());
    }
}

TEST_F(RocketTest, UntouchedItBurnsOutBetweenFourAndAHalfAndFiveAndAHalfSecondsWithAnUpwardBlast) {
    for (unsigned seed : {1u, 7u, 99u}) {
        // Reseeding makes each flight repeatable, whatever random numbers it draws.
        vzSrand(seed);
        // High above the city and pointing straight up, the rocket has nothing to hit, so only its
        // fuel can end the flight.
        vzRocket* rocket = FireRocket(nullptr, {0, 400, -200}, {0, 1, 0}, 0.0f, 0);
        ASSERT_NE(rocket, nullptr);
        float lastSpeed = 0.0f;
        int32_t steps = 0;
        while (rocket->scene != nullptr && steps < 600) {
            // The speed is taken before the step because the rocket may leave the scene during it.
            // It therefore reflects steps - 1 updates, the exponent used below. Each update closes
            // 0.2 / 75 of the gap to 5000, so the first one from rest gives about 13.3.
            lastSpeed = rocket->speed;
            Step();
            ++steps;
        }
        const float seconds = static_cast<float>(steps) / 75.0f;
        EXPECT_GE(seconds, 4.5f);
        // The extra 0.02 leaves room for the one step (0.0133 s) by which the count can overshoot.
        EXPECT_LE(seconds, 5.52f);
        // 5000 (1 - e^(-0.2 t)) at these steps: about 3160 at 5 s.
        EXPECT_NEAR(lastSpeed, 5000.0f * (1.0f - std::pow(1.0f - 0.2f / 75.0f, static_cast<float>(steps - 1))), 1.0f);
        ASSERT_FALSE(LiveExplosions().empty());
        vzMatrix frame;
        LiveExplosions().back()->sphere.GetRotationMatrix(frame);
        EXPECT_NEAR(frame.m[1][1], 1.0f, 1e-5f);
        // Nothing was hit, so the blast has no entity to follow.
        EXPECT_EQ(LiveExplosions().back()->target, 0);
    }
}

TEST_F(RocketTest, AMissileTurnsBackToATargetBehindItAndARocketFliesOn) {
    // With no category or collide bits the target is there only to answer the target query; the
    // projectiles can steer at it without a collision ending the flight.
    Dummy* target = AddDummy(0, {0, 400, -400}, 1.0f);
    struct Case {
        bool missile;
        bool turnsBack;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.missile ? "missile" : "rocket");
        vzGuidedProjectile* p =
            c.missile
                ? static_cast<vzGuidedProjectile*>(FireMissile(nullptr, {0, 400, -300}, {0, 0, 1}, 300.0f, target->id))
                : FireRocket(nullptr, {0, 400, -300}, {0, 0, 1}, 300.0f, target->id);
        ASSERT_NE(p, nullptr);
        float closest = 1e9f;
        // These 2 s stay well below the 4.5 s at which a rocket may burn out, so the scene still
        // holds it at the Release below.
        for (int32_t i = 0; i < 150; ++i) {
            Step();
            closest = std::min(closest, (p->sphere.GetPosition() - target->sphere.GetPosition()).Length());
        }
        if (c.turnsBack) {
            EXPECT_LT(closest, 60.0f) << "it came back to the target";
        } else {
            // The launch is exactly 100 units from the target and leads away from it, so a rocket
            // that does not turn never gets closer.
            EXPECT_GE(closest, 100.0f);
            EXPECT_FLOAT_EQ(p->direction.z, 1.0f);
        }
        p->Release();
    }
    // Within the cone a rocket turns at its rate: a target 45 degrees off the nose.
    target->sphere.SetPosition({1000, 395, -300 + 1000});
    vzRocket* rocket = FireRocket(nullptr, {0, 400, -300}, {0, 0, 1}, 300.0f, target->id);
    Step();
    // Facing the target fully would give x of about 0.71. The low bound only asks that the turn
    // has begun after one step.
    EXPECT_GT(rocket->direction.x, 0.05f);
    // Once the target has gone it flies straight on.
    game->container->Remove(target);
    const vzVec3 heading = rocket->direction;
    Run(0.5f);
    // The comparison is exact: without a target the steering must not touch the direction at all,
    // not even by rounding.
    EXPECT_EQ(rocket->direction, heading);
}

TEST_F(RocketTest, TheShootersGeometryNeverStopsItsOwnRocketButAnythingElseThereDoes) {
    Dummy* shooter = AddDummy(4, {200, 30, 0}, 20.0f);
    // The rocket starts at the very centre of the shooter's sphere, so they overlap from the first
    // step.
    vzRocket* own = FireRocket(&shooter->sphere, {200, 30, 0}, {0, 0, 1}, 100.0f, 0);
    Run(0.2f);
    EXPECT_NE(own->scene, nullptr);
    EXPECT_TRUE(LiveExplosions().empty());
    own->Release();
    // The same launch without a shooter. The rocket may be the object just released, so an
    // exemption left over from its last flight would show here.
    vzRocket* stranger = FireRocket(nullptr, {200, 30, 0}, {0, 0, 1}, 100.0f, 0);
    Run(0.1f);
    EXPECT_EQ(stranger->scene, nullptr);
    EXPECT_EQ(LiveExplosions().size(), 1u);
    ASSERT_FALSE(shooter->hits.empty());
    EXPECT_FLOAT_EQ(shooter->hits[0].amount, 50.0f) << "the direct hit comes before the blast's";
}

TEST_F(RocketTest, TwoTargetsTouchedInOneStepGiveOneBlastAndOneDirectHit) {
    // The rocket's radius is 7, so it touches the first sphere at z = 23 and the second at z = 24.
    // At 1500 it covers 20 units a step, from about 20 to 40 in the second, and meets both within
    // that step.
    Dummy* a = AddDummy(4, {200, 30, 40}, 10.0f);
    Dummy* b = AddDummy(4, {200, 30, 41}, 10.0f);
    vzRocket* rocket = FireRocket(nullptr, {200, 30, 0}, {0, 0, 1}, 1500.0f, 0);
    int32_t steps = 0;
    EXPECT_EQ(FlyOut(*game, rocket, 1.0f, &steps), 1u);
    const auto direct = [](const Dummy* d) {
        // Blast damage lands in the same list, so a direct hit is recognised by its amount of
        // exactly 50.
        return std::count_if(d->hits.begin(), d->hits.end(),
                             [](const vzDamageMessage& m) { return m.amount == 50.0f; });
    };
    EXPECT_EQ(direct(a) + direct(b), 1);
    // One entry means the rocket was returned once, although two contacts could each have ended
    // its flight.
    EXPECT_EQ(RocketPool().size(), 1u);
}

TEST_F(RocketTest, AMissilePassesThroughPedestriansWhereARocketBlowsUp) {
    Dummy* pedestrian = AddDummy(0x1000, {200, 30, 60}, 8.0f);
    pedestrian->sphere.SetCollideBits(0x1A0);  // people are met by bullets, rockets and grenades
    vzMissile* missile = FireMissile(nullptr, {200, 30, 0}, {0, 0, 1}, 600.0f, 0);
    // In 30 steps of at least 8 units the missile covers 240 or more, far beyond the pedestrian at
    // z = 60.
    Run(0.4f);
    EXPECT_NE(missile->scene, nullptr);
    EXPECT_GT(missile->sphere.GetPosition().z, 100.0f);
    EXPECT_TRUE(pedestrian->hits.empty());
    missile->Release();
    vzRocket* rocket = FireRocket(nullptr, {200, 30, 0}, {0, 0, 1}, 600.0f, 0);
    Run(0.4f);
    EXPECT_EQ(rocket->scene, nullptr);
    // Exactly one entry: the direct hit, with no further damage message in the steps that follow
    // the burst.
    ASSERT_EQ(pedestrian->hits.size(), 1u);
    EXPECT_FLOAT_EQ(pedestrian->hits[0].amount, 50.0f);
    EXPECT_EQ(LiveExplosions().back()->target, pedestrian->id) << "the blast follows what was hit";
    // A missile's direct hit is far heavier, and its blast is of kind 3.
    Dummy* car = AddDummy(4, {-200, 30, 60}, 8.0f);
    vzMissile* heavy = FireMissile(nullptr, {-200, 30, 0}, {0, 0, 1}, 600.0f, 0);
    Run(0.4f);
    EXPECT_EQ(heavy->scene, nullptr);
    ASSERT_FALSE(car->hits.empty());
    EXPECT_FLOAT_EQ(car->hits[0].amount, 10500.0f);
    EXPECT_EQ(LiveExplosions().back()->kind, kExplosionMissile);
}

TEST_F(RocketTest, SpawnValuesThatAreNotFiniteAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const vzVec3 ok{0, 400, 0};
    const vzVec3 up{0, 1, 0};
    struct Case {
        vzVec3 position, direction;
        float speed;
    };
    for (const Case& c :
         {Case{{nan, 0, 0}, up, 100}, Case{ok, {0, inf, 0}, 100}, Case{ok, up, nan}, Case{ok, up, -inf}}) {
        EXPECT_EQ(FireRocket(nullptr, c.position, c.direction, c.speed, 0), nullptr);
        EXPECT_EQ(FireMissile(nullptr, c.position, c.direction, c.speed, 0), nullptr);
        // The bad position goes into the second point of this call and into the first point of the
        // missile's call below, so both arguments are tried.
        EXPECT_EQ(FireRocketAtPoint(nullptr, ok, up, c.position, c.direction, c.speed), nullptr);
        EXPECT_EQ(FireMissileAtPoint(nullptr, c.position, up, ok, c.direction, c.speed), nullptr);
    }
    // A refusal must come without a trace: no projectile may be left behind in a pool.
    EXPECT_TRUE(RocketPool().empty());
    EXPECT_TRUE(MissilePool().empty());
}

TEST_F(RocketTest, APooledMissileFiredAtATargetTakesTheLaunchLineAsItsGuide) {
    vzMissile* first = FireMissileAtPoint(nullptr, {500, 900, 500}, {1, 0, 0}, {0, 400, 0}, {0, 0, 1}, 100.0f);
    ASSERT_NE(first, nullptr);
    first->Release();
    vzMissile* again = FireMissile(nullptr, {0, 400, -200}, {0, 0, 1}, 100.0f, 0);
    // The checks below mean something only if the pool handed out the same object, which could
    // still carry the first flight's guide.
    ASSERT_EQ(again, first);
    EXPECT_EQ(again->guideOrigin, (vzVec3{0, 400, -200}));
    EXPECT_EQ(again->guideVector, (vzVec3{0, 0, 1}));
    // Without a target it keeps to that line instead of the earlier flight's.
    Run(0.5f);
    EXPECT_NEAR(again->direction.z, 1.0f, 1e-4f);
}

TEST_F(RocketTest, TheSeekerListsOnlyAnsweringTargetsAheadAndStartsEachQueryEmpty) {
    vzTargetSeeker seeker;
    ASSERT_EQ(seeker.sphere.GetWorld(), &game->world.physics);
    Dummy* straight = AddDummy(4, {200, 30, 100}, 5.0f);
    Dummy* aside = AddDummy(4, {230, 30, 100}, 5.0f);
    Dummy* dead = AddDummy(4, {200, 30, 130}, 5.0f);
    dead->health = 0.0f;
    Dummy* neutral = AddDummy(4, {200, 30, 160}, 5.0f);
    neutral->weight = 0.0f;
    Dummy* wide = AddDummy(4, {330, 30, 60}, 5.0f);  // more than 25 degrees off
    AddDummy(4, {200, 30, -100}, 5.0f);  // behind
    // The query sphere reaches 250 around z = 0, while angles and distances are measured from z =
    // -50. All six dummies lie within reach. The one aside is 30 off over 150, about 11 degrees;
    // the wide one is 130 off over 110, about 50 degrees. The dead and the neutral one are
    // straight ahead, so only health 0 and weight 0 rule them out.
    const std::vector<vzSeekerCandidate>& list = seeker.Seek({200, 30, 0}, 250.0f, {200, 30, -50}, {0, 0, 1});
    std::vector<int32_t> handles;
    for (const vzSeekerCandidate& c : list) handles.push_back(c.handle);
    // Both lists are sorted because the order of arrival from the physics is not the point here.
    std::sort(handles.begin(), handles.end());
    std::vector<int32_t> expected{straight->id, aside->id};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(handles, expected);
    (void)wide;
    for (const vzSeekerCandidate& c : list)
        if (c.handle == straight->id) {
            EXPECT_FLOAT_EQ(c.horizontal, 1.0f);
            EXPECT_NEAR(c.distanceSquared, 150.0f * 150.0f, 1.0f);
        }
    // The next query starts empty.
    EXPECT_TRUE(seeker.Seek({-600, 30, 600}, 50.0f, {-600, 30, 500}, {0, 0, 1}).empty());
}

TEST_F(RocketTest, SeekerCandidatesGoBeforeTheFirstWorseAlignedOneOfNoGreaterWeight) {
    vzTargetSeeker seeker;
    // OnContact is called directly, without a Seek, so the test sets the origin and heading that
    // the alignment is measured from.
    seeker.origin = {0, 0, 0};
    seeker.forward = {0, 0, 1};
    struct Arrival {
        vzVec3 at;
        float weight;
    };
    // h: 0.95, 1, 0.99 (lighter), 1 (a tie with the second).
    const Arrival arrivals[] = {
        {{33, 0, 100}, 1.0f}, {{0, 0, 200}, 1.0f}, {{14.2f, 0, 100}, 0.5f}, {{0, 0, 300}, 1.0f}};
    std::vector<Dummy*> made;
    // The list grows as follows: 0; then 1 in front of it, giving 1 0; then 2, better aligned than
    // 0 but lighter, so it goes to the end, giving 1 0 2; then 3, which ties with 1 and passes 0,
    // giving 1 3 0 2.
    for (const Arrival& a : arrivals) {
        Dummy* d = AddDummy(0, a.at, 1.0f);
        d->weight = a.weight;
        made.push_back(d);
        vzContactData contact;
        contact.geom = &seeker.sphere;
        contact.other = &d->sphere;
        contact.otherOwner = d;
        seeker.OnContact(&contact);
        // Listing a target must not accept the contact.
        EXPECT_EQ(contact.accept, 0);
    }
    ASSERT_EQ(seeker.candidates.size(), 4u);
    EXPECT_EQ(seeker.candidates[0].handle, made[1]->id) << "better aligned, same weight: in front";
    EXPECT_EQ(seeker.candidates[1].handle, made[3]->id) << "a tie keeps the arrival order";
    EXPECT_EQ(seeker.candidates[2].handle, made[0]->id);
    EXPECT_EQ(seeker.candidates[3].handle, made[2]->id) << "lighter: behind the worse aligned";
}

}  // namespace

TEST_F(RocketTest, ARocketSentAtACarOnTheStreetHitsTheCarAndNotTheRoadBeforeIt) {
    // A car's body origin lies at its wheels' feet: the rocket must go for the car's middle.
    vzCar* car = AddCar(u"Buggy", {0, 0, -150});
    Run(0.5f);
    // Taken after the car has had its steps on the road, so any change during them is not counted
    // as the rocket's.
    const float before = car->health;
    vzRocket* rocket = FireRocket(nullptr, {0, 9, -290}, {0, 0, 1}, 0.0f, car->id);
    ASSERT_NE(rocket, nullptr);
    // From rest the rocket gains about 13 units per second each step and needs a little over half
    // a second for the 140 units, so 3 s is ample.
    EXPECT_EQ(FlyOut(*game, rocket, 3.0f), 1u);
    ASSERT_EQ(LiveExplosions().size(), 1u);
    EXPECT_EQ(LiveExplosions()[0]->target, car->id) << "the blast follows what was hit";
    // FlyOut returns at the burst, before the blast has spread. The margin of 40 lies just below
    // the 50 that a rocket's direct hit deals to the dummies.
    EXPECT_LT(car->health, before - 40.0f) << "the direct hit counts";
}
