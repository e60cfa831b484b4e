// The rocket, missile and air strike launchers and the mine layer fired from a driven car: their
// messages, loads, wreck launches, and the projectiles reaching and hurting a target car.
#include "game/effects/airstrike.h"
#include "game/effects/mine.h"
#include "game/effects/rocket.h"
#include "tests/game/weapons/weapon_fixture.h"

namespace weapontest {
namespace {

// The launching car at the origin facing -z, a target car ahead of it and the launcher's driver
// aiming at the target.
class LauncherTest : public WeaponTest {
protected:
    // The base SetUp must run first: it installs the weapon links and makes the game that
    // DrivenCar and AddCar add to. Only the shooter gets a player and a driver, so DriverOf is
    // asked for that car alone.
    void SetUp() override {
        WeaponTest::SetUp();
        shooter = DrivenCar();
        target = AddCar(u"Coupe", {0.0f, 0.0f, -400.0f});
        driver = DriverOf(shooter);
    }
    // Sets both the target's id and the unit direction to it from aimOrigin, which DrivenCar put 5
    // above the car. The direction is a snapshot, so call this again if either car moves.
    void AimAtTarget() {
        driver->aimTarget = target->id;
        vzVec3 d = target->GetPosition() - driver->aimOrigin;
        d.Normalize();
        driver->aimDirection = d;
    }

    vzCar* shooter = nullptr;
    vzCar* target = nullptr;
    vzDriver* driver = nullptr;
};

// The first three Trigger flags work as held, newly pressed and released. No time passes between
// the first calls, so each finds the mounts exactly as the last one left them.
TEST_F(LauncherTest, RocketsLeaveTheMountsInTurnEachCoolingForASecond) {
    vzCarRocket* launcher = GiveCarRocket(shooter, 0);
    ASSERT_EQ(launcher->launchers.size(), 2u);
    ASSERT_EQ(launcher->rockets, 4);
    launcher->Trigger({true, true, false, false});
    launcher->Trigger({true, true, false, false});
    ASSERT_EQ(Count(names::vzRocket.id), 2);
    // The shooter stands at x = 0, so a rocket's x sign tells its side, and only opposite signs
    // give a negative product.
    const auto fired = All<vzRocket>();
    // One from each side of the car.
    EXPECT_LT(fired[0]->sphere.GetPosition().x * fired[1]->sphere.GetPosition().x, 0.0f);
    // Both mounts cool: a third request launches nothing and counts nothing.
    launcher->Trigger({true, true, false, false});
    // Two of four are gone, so the fraction is 2 / 4 = 0.5. nextShot staying at 2 shows that the
    // refused request did not advance the turn either.
    EXPECT_EQ(launcher->rockets, 2);
    EXPECT_EQ(launcher->nextShot, 2);
    EXPECT_FLOAT_EQ(launcher->GetAmmoFraction(), 0.5f);
    Run(1.05f);
    launcher->Trigger({true, true, false, false});
    EXPECT_EQ(launcher->rockets, 1);
    // Held without a new press launches nothing.
    Run(1.05f);
    // The mounts have had time to cool again, so the missing press is the only reason left for
    // refusing.
    launcher->Trigger({true, false, false, false});
    EXPECT_EQ(launcher->rockets, 1);
}

TEST_F(LauncherTest, AHomingRocketHitsAndHurtsTheTarget) {
    AimAtTarget();
    vzCarRocket* launcher = GiveCarRocket(shooter, 0);
    // The message goes straight to the weapon's HandleMessage, without passing through Trigger.
    SendWeaponFire(launcher, 1);
    ASSERT_EQ(Count(names::vzRocket.id), 1);
    EXPECT_EQ(All<vzRocket>()[0]->target, target->id);
    Run(3.0f);
    EXPECT_EQ(Count(names::vzRocket.id), 0);
    EXPECT_LT(target->health, target->maxHealth);
    EXPECT_EQ(shooter->health, shooter->maxHealth);
}

TEST_F(LauncherTest, AWreckFiresOneLastRocketAndMissileOnce) {
    vzCarRocket* launcher = GiveCarRocket(shooter, 0);
    shooter->Wreck(nullptr);
    Run(0.1f);
    EXPECT_EQ(Count(names::vzRocket.id), 1);
    // One rocket flew but the load fell from 4 to 0: the wreck gives up the rest, so waiting
    // longer than the cooldown brings no second launch.
    EXPECT_EQ(launcher->rockets, 0);
    Run(1.5f);
    EXPECT_EQ(launcher->rockets, 0);

    vzCar* second = DrivenCar({200.0f, 0.0f, 0.0f});
    vzCarMissile* missile = GiveCarMissile(second, 0);
    second->Wreck(nullptr);
    Run(0.1f);
    EXPECT_EQ(missile->launched, 1);
    EXPECT_EQ(Count(names::vzMissile.id), 1);
    Run(0.5f);
    // At most one, not exactly one, because the missile may already have ended its flight by now.
    EXPECT_LE(Count(names::vzMissile.id), 1) << "a wreck whose missile is gone launches nothing";
}

TEST_F(LauncherTest, TheMissileIsSpentAfterItsLaunchYetAFurtherRequestLaunchesAgain) {
    AimAtTarget();
    // With the aimed target cleared, only the locked one can give the missile its target.
    driver->aimTarget = 0;
    driver->lockedTarget = target->id;
    vzCarMissile* missile = GiveCarMissile(shooter, 0);
    EXPECT_FLOAT_EQ(missile->GetAmmoFraction(), 1.0f);
    missile->Trigger({true, true, false, false});
    EXPECT_FLOAT_EQ(missile->GetAmmoFraction(), 0.0f);
    ASSERT_EQ(Count(names::vzMissile.id), 1);
    EXPECT_EQ(All<vzMissile>()[0]->target, target->id);
    // The load is already 0 here, yet the message still launches. No step runs in between, so the
    // first missile is still there and the count is 2.
    SendWeaponFire(missile, 0);
    EXPECT_EQ(Count(names::vzMissile.id), 2);
    Run(3.0f);
    EXPECT_LT(target->health, target->maxHealth);
}

// AddCar alone seats nobody, and Fire is called directly, so no Trigger flag can be what stops the
// launch.
TEST_F(LauncherTest, WithoutADriverNothingIsLaunched) {
    vzCar* empty = AddCar(u"Coupe", {-200.0f, 0.0f, 0.0f});
    GiveCarRocket(empty, 0)->Fire();
    GiveCarMissile(empty, 0)->Fire();
    GiveCarAirStrike(empty, 0)->Fire();
    EXPECT_EQ(Count(names::vzRocket.id) + Count(names::vzMissile.id) + Count(names::vzAirstrike.id), 0);
}

TEST_F(LauncherTest, TheAirStrikeFallsOnTheLockedTargetElseTheAimElseTheOwnCar) {
    struct Case {
        int32_t locked, aimed, expected;
    };
    const Case cases[] = {{target->id, 0, target->id}, {0, target->id, target->id}, {0, 0, shooter->id}};
    for (const Case& c : cases) {
        driver->lockedTarget = c.locked;
        driver->aimTarget = c.aimed;
        // Each case needs a fresh launcher, as one strike takes the load from 1 to 0. Earlier
        // strikes stay in the container, so back() has to be the newest.
        vzCarAirStrike* strike = GiveCarAirStrike(shooter, 0);
        EXPECT_FLOAT_EQ(strike->GetAmmoFraction(), 1.0f);
        strike->Trigger({true, true, false, false});
        EXPECT_FLOAT_EQ(strike->GetAmmoFraction(), 0.0f);
        std::vector<vzAirstrike*> strikes = All<vzAirstrike>();
        ASSERT_FALSE(strikes.empty());
        EXPECT_EQ(strikes.back()->target, c.expected);
    }
    // A strike on the target car bombs it.
    Run(12.0f);
    EXPECT_LT(target->health, target->maxHealth);
}

TEST_F(LauncherTest, MinesAreThrownOnReleaseThreeAtATimeNineTimes) {
    vzCarMine* layer = GiveCarMine(shooter, 0);
    layer->Trigger({true, true, false, false});
    EXPECT_EQ(Count(names::vzMine.id), 0) << "a press only arms";
    EXPECT_EQ(layer->armed, 1);
    layer->Trigger({false, false, true, false});
    const std::vector<vzMine*> mines = All<vzMine>();
    ASSERT_EQ(mines.size(), 3u);
    for (vzMine* mine : mines) {
        // All three start at one point with one shared fuse; they part only once the game runs.
        EXPECT_NEAR((mine->Position() - mines[0]->Position()).Length(), 0.0f, 1e-3f);
        EXPECT_EQ(mine->fuse, mines[0]->fuse);
        EXPECT_GE(mine->fuse, 1.0f);
        EXPECT_LE(mine->fuse, 1.25f);
    }
    // Thrown behind the car (its +z), fanned out sideways.
    EXPECT_GT(mines[0]->Position().z, 0.0f);
    EXPECT_EQ(layer->throws, 8);
    // Press and release in the same request arm and throw at once, so eight calls take throws from
    // 8 to 0 with no wait between them.
    for (int32_t i = 0; i < 8; ++i) layer->Trigger({false, true, true, false});
    EXPECT_EQ(layer->throws, 0);
    EXPECT_FLOAT_EQ(layer->GetAmmoFraction(), 0.0f);
    // No step has run, so no fuse has burned down and the count can change only by a new throw.
    // Trigger, message and direct Fire must all refuse, unlike the spent missile, which a message
    // launches again.
    const int32_t laid = Count(names::vzMine.id);
    layer->Trigger({false, true, true, false});
    SendWeaponFire(layer, 1);
    layer->Fire(2.0f);
    EXPECT_EQ(Count(names::vzMine.id), laid);
}

TEST_F(LauncherTest, ThrownMinesBlowUpWhenTheirFuseEndsAndHurtACarStandingThere) {
    vzCarMine* layer = GiveCarMine(shooter, 0);
    // Calling Fire directly skips the arming and passes the fuse: after 1.5 s of 2 the mines still
    // lie there, and the further 1 s runs past the end.
    layer->Fire(2.0f);
    Run(1.5f);
    const std::vector<vzMine*> mines = All<vzMine>();
    ASSERT_EQ(mines.size(), 3u);
    const vzVec3 at = mines[1]->Position();
    EXPECT_GT(at.z, 31.0f) << "thrown behind the car";
    // The target waited far ahead until now, so its damage can only come from these mines.
    target->Place({at.x, 0.0f, at.z}, {}, {});
    Run(1.0f);
    EXPECT_EQ(Count(names::vzMine.id), 0);
    EXPECT_LT(target->health, target->maxHealth);
}

}  // namespace
}  // namespace weapontest
