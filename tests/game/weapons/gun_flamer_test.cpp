// The mini gun and the flamer on a driven car: spin and shot timing, the aim the bullets follow,
// the flame's intensity, burning boxes and fuel.
#include <cmath>

#include "game/effects/bullet.h"
#include "tests/game/weapons/weapon_fixture.h"

namespace weapontest {
namespace {

// Derives the shots fired from those left, which holds for a gun that started with a full load.
int32_t Fired(const vzCarMiniGun* gun) { return vzCarMiniGun::kShots - gun->shots; }

// The spin grows from 0 to 1 in a second and shots need 0.125. After 0.1 s it is about 0.1 and the
// gun is silent; after 0.2 s it is about 0.2 and it fires.
TEST_F(WeaponTest, TheMiniGunSpinsUpForASecondAndFiresFromAnEighthOfASpin) {
    vzCar* car = DrivenCar();
    vzCarMiniGun* gun = GiveCarMiniGun(car, 0);
    EXPECT_FLOAT_EQ(gun->GetAmmoFraction(), 1.0f);
    gun->Trigger({true, true, false, false});
    ASSERT_EQ(gun->firing, 1);
    Run(0.1f);
    EXPECT_EQ(Fired(gun), 0) << "no shot below an eighth of a spin";
    Run(0.1f);
    EXPECT_GT(Fired(gun), 0);
    Run(0.8f);
    EXPECT_NEAR(gun->spin, 1.0f, 1e-4f);
    const int32_t before = Fired(gun);
    Run(1.0f);
    EXPECT_NEAR(Fired(gun) - before, 100, 2) << "100 shots a second at full spin";
    // The factor of 0.001 corresponds to a full load of 1000 shots.
    EXPECT_NEAR(gun->GetAmmoFraction(), gun->shots * 0.001f, 1e-6f);
    // Released, the barrel spins down; shots go on while the spin stays above an eighth.
    gun->Trigger({false, false, true, false});
    EXPECT_EQ(gun->firing, 0);
    const int32_t atRelease = Fired(gun);
    // After 0.2 s the spin is still above an eighth. The further second takes it below, and from
    // then on the count must stand still.
    Run(0.2f);
    EXPECT_GT(Fired(gun), atRelease);
    Run(1.0f);
    const int32_t stopped = Fired(gun);
    Run(0.5f);
    EXPECT_EQ(Fired(gun), stopped);
    EXPECT_LT(gun->spin, vzCarMiniGun::kFireSpin);
}

TEST_F(WeaponTest, TheMiniGunsShotsFollowTheDriversAimAndHurtWhatItAimsAt) {
    vzCar* car = DrivenCar();
    // The target stands off the barrel's line, ahead and well to the right.
    vzCar* target = AddCar(u"Coupe", {150.0f, 0.0f, -250.0f});
    vzDriver* driver = DriverOf(car);
    vzVec3 aim = target->GetBounds().centre - driver->aimOrigin;
    aim.Normalize();
    driver->aimDirection = aim;
    vzCarMiniGun* gun = GiveCarMiniGun(car, 0);
    SendWeaponFire(gun, 1);
    Run(0.3f);
    const std::vector<vzBullet*> bullets = All<vzBullet>();
    ASSERT_FALSE(bullets.empty());
    for (vzBullet* bullet : bullets) EXPECT_GT(vzVec3::Dot(bullet->direction, aim), 0.99f);
    Run(1.0f);
    EXPECT_LT(target->health, target->maxHealth);
    EXPECT_EQ(car->health, car->maxHealth);
}

TEST_F(WeaponTest, TheControlItemsFireIgnoresTheShotCountWhichStaysAtZero) {
    vzCar* car = DrivenCar();
    vzCarMiniGun* gun = GiveCarMiniGun(car, 0);
    // Three shots are gone within moments at this rate of fire, so most of the second passes with
    // an empty gun that is still firing.
    gun->shots = 3;
    SendWeaponFire(gun, 1);
    Run(1.0f);
    EXPECT_EQ(gun->shots, 0);
    EXPECT_EQ(gun->firing, 1);
    EXPECT_FLOAT_EQ(gun->GetAmmoFraction(), 0.0f);
    // The fire control no longer starts an empty gun.
    SendWeaponFire(gun, 0);
    gun->Trigger({true, true, false, false});
    EXPECT_EQ(gun->firing, 0);
}

TEST_F(WeaponTest, AFlamerBurnsWhatIsInFrontButNeverItsOwnCar) {
    vzCar* car = DrivenCar();
    // Straight ahead of the driven car, as forward is towards negative z.
    vzCar* target = AddCar(u"Coupe", {0.0f, 0.0f, -70.0f});
    vzCarFlamer* flamer = GiveCarFlamer(car, 0);
    ASSERT_EQ(flamer->boxes.size(), 2u);
    Run(0.2f);
    for (auto& box : flamer->boxes) EXPECT_FALSE(box->IsEnabled()) << "no flame, no burning";
    EXPECT_EQ(target->health, target->maxHealth);

    flamer->Trigger({true, true, false, false});
    ASSERT_EQ(flamer->on, 1);
    Run(0.5f);
    EXPECT_FLOAT_EQ(flamer->intensity, 1.0f);
    for (auto& box : flamer->boxes) EXPECT_TRUE(box->IsEnabled());
    EXPECT_LT(target->health, target->maxHealth);
    EXPECT_EQ(car->health, car->maxHealth);
    EXPECT_LT(flamer->fuel, vzCarFlamer::kFuel);
    // The flame pushes nothing: the target stays where it stood.
    EXPECT_NEAR(target->GetPosition().z, -70.0f, 1.0f);

    flamer->Trigger({false, false, true, false});
    Run(0.5f);
    EXPECT_EQ(flamer->intensity, 0.0f);
    // Read only after the flame has died down, so any later loss would come from a box that is
    // still burning.
    const float health = target->health;
    Run(0.5f);
    EXPECT_EQ(target->health, health);
}

TEST_F(WeaponTest, AFlamerThatRunsDryGoesOutAndCannotBeLitAgain) {
    vzCar* car = DrivenCar();
    vzCarFlamer* flamer = GiveCarFlamer(car, 0);
    SendWeaponFire(flamer, 1);
    // Half the fuel is gone after 7.5 s, so a full tank lasts 15 s. The next 8 s bring the total
    // to 15.5 s, just past empty.
    Run(7.5f);
    EXPECT_NEAR(flamer->GetAmmoFraction(), 0.5f, 0.01f);
    Run(8.0f);
    EXPECT_EQ(flamer->fuel, 0.0f);
    EXPECT_EQ(flamer->on, 0);
    Run(0.5f);
    EXPECT_EQ(flamer->intensity, 0.0f);
    for (auto& box : flamer->boxes) EXPECT_FALSE(box->IsEnabled());
    // Both ways of lighting it are tried, the direct call and the fire request, and each has to
    // respect the empty tank.
    flamer->StartFlame();
    SendWeaponFire(flamer, 1);
    EXPECT_EQ(flamer->on, 0);
}

}  // namespace
}  // namespace weapontest
