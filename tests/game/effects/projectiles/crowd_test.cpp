// A hundred of each projectile kind into a crowded street: cars, people and wrecks blowing up
// while projectiles release themselves inside physics callbacks. Under the sanitizers this shows
// that nothing is used after it left the scene or its body went; a game reset then brings every
// projectile in flight back to its pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/effects/airstrike.h"
#include "game/effects/bullet.h"
#include "game/effects/mine.h"
#include "game/effects/projectile_math.h"
#include "game/effects/rocket.h"
#include "tests/game/effects/projectiles/projectile_fixture.h"

namespace {

using projtest::Dummy;
using projtest::ProjectileTest;
using CrowdTest = ProjectileTest;

template <class T>
size_t InScene(vzScene& scene) {
    size_t n = 0;
    for (const auto& [id, object] : scene.Objects()) n += object->GetClassId() == T::ClassId() ? 1 : 0;
    return n;
}

TEST_F(CrowdTest, AHundredOfEachKindIntoACrowdedStreetThenAGameReset) {
    std::vector<vzCar*> street;
    for (int32_t i = 0; i < 6; ++i)
        street.push_back(AddCar(i % 2 ? u"Coupe" : u"Truck", {190.0f + 20.0f * (i % 2), 0, -150.0f + 60.0f * i}));
    std::vector<Dummy*> people;
    for (int32_t i = 0; i < 12; ++i) {
        Dummy* d = AddDummy(i % 3 == 0 ? 4 : 0x1000, {170.0f + 5.0f * i, 8, -100.0f + 25.0f * i}, 4.0f);
        d->sphere.SetCollideBits(0x1A0);
        people.push_back(d);
    }
    Run(0.3f);
    for (vzCar* car : street) car->health = 300.0f;  // they wreck (and blow up) under the fire
    for (int32_t i = 0; i < 100; ++i) {
        const float f = static_cast<float>(i);
        vzCar* car = street[static_cast<size_t>(i) % street.size()];
        const vzVec3 muzzle{200.0f + 30.0f * std::sin(f), 30.0f, -350.0f};
        const vzVec3 aim = projmath::Normalised(car->GetPosition() - muzzle);
        ASSERT_NE(FireBullet(nullptr, muzzle, aim, i % 3 == 0, 1.0f), nullptr);
        ASSERT_NE(FireRocket(nullptr, muzzle + vzVec3{0, 5, 0}, aim, 400.0f + f, i % 2 ? car->id : 0), nullptr);
        ASSERT_NE(FireMissile(nullptr, muzzle + vzVec3{0, 10, 0}, {0, 1, 0}, 200.0f, car->id), nullptr);
        ASSERT_NE(ThrowGrenade(nullptr, car->GetPosition() + vzVec3{std::cos(f) * 20.0f, 40, 0}, {0, -20, 0},
                               1.0f + 0.02f * f, 0.0f),
                  nullptr);
        ASSERT_NE(DropMine(i % 4 ? nullptr : car->GetChassisBox(),
                           car->GetPosition() + vzVec3{0, 12, 3.0f * std::sin(f)}, {0, -5, 0}, 0.5f + 0.03f * f, 0.0f),
                  nullptr);
        ASSERT_NE(SpawnAirstrike(nullptr, i % 5 ? car->id : people[static_cast<size_t>(i) % people.size()]->id),
                  nullptr);
        if (i % 10 == 9) Step();
    }
    Run(6.0f);
    // Every bullet, rocket, missile, grenade and mine has ended by now and is back in its pool.
    vzScene& scene = *game->container;
    EXPECT_EQ(InScene<vzBullet>(scene) + InScene<vzRocket>(scene) + InScene<vzMissile>(scene) +
                  InScene<vzGrenade>(scene) + InScene<vzMine>(scene),
              0u);
    EXPECT_FALSE(BulletPool().empty());
    EXPECT_FALSE(RocketPool().empty());
    EXPECT_FALSE(MissilePool().empty());
    EXPECT_FALSE(GrenadePool().empty());
    EXPECT_FALSE(MinePool().empty());
    EXPECT_EQ(InScene<vzAirstrike>(scene), 100u);
    EXPECT_GT(LiveExplosions().size(), 20u);
    int32_t wrecks = 0;
    for (vzCar* car : street) wrecks += car->health == 0.0f ? 1 : 0;
    EXPECT_GT(wrecks, 0);

    // A reset ends everything in flight: each object is in its pool once.
    game->Reset();
    cars.clear();  // a reset ends the cars too
    EXPECT_EQ(InScene<vzBullet>(scene) + InScene<vzRocket>(scene) + InScene<vzMissile>(scene) +
                  InScene<vzGrenade>(scene) + InScene<vzMine>(scene) + InScene<vzAirstrike>(scene) +
                  InScene<vzExplosion>(scene),
              0u);
    EXPECT_TRUE(LiveExplosions().empty());
    EXPECT_EQ(AirstrikePool().size(), 100u);
    for (const std::vector<vzCharge*>* pool : {&MinePool(), &GrenadePool()}) {
        std::vector<vzCharge*> sorted = *pool;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
    Run(0.5f);
}

}  // namespace
