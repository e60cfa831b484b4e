// The city's pickups, made by the world's loading steps on the demo city's "BONUS" objects: a car
// that comes onto one is armed, boosted or repaired once, and the pickup comes back 20 s later.
#include <set>

#include "game/links/install.h"
#include "settings/profile.h"
#include "game/effects/explosion.h"
#include "game/vehicles/car_special.h"
#include "game/weapons/bonus.h"
#include "game/weapons/car_weapon.h"
#include "game/weapons/weapon_kinds.h"
#include "game/world/game_entity.h"
#include "game/world/world_object.h"
#include "tests/game/drivers/city_fixture.h"

namespace {

// Adds to the demo city a script game entity, which carries the message line the repair station
// writes to, and a list of the cars a test has made.
class BonusTest : public citytest::CityTest {
protected:
    void SetUp() override {
        InstallGameLinks(kWeaponLinks);  // the loading steps make the pickups
        citytest::CityTest::SetUp();
        // Installed again so that the weapon links are in force for the test whatever the base
        // set-up has done in between.
        InstallGameLinks(kWeaponLinks);
        entity = new vzScriptGame(u"Scripts\\Mission.vzScript");
        game->container->Add(entity);
        game->scriptGame = entity;
    }
    // The order matters: the local player is dropped before its car goes, and the cars are deleted
    // while the base class still has the game and its container. The weapon pools and the pickup
    // service are process-wide, so they are emptied last for the next test.
    void TearDown() override {
        SetLocalPlayer(nullptr);
        for (vzCar* car : cars) game->container->Delete(car);
        citytest::CityTest::TearDown();
        FreeCarWeapons();
        PickupService() = vzPickupService{};
    }
    // Finds a pickup by the name of the world object it belongs to. A miss is recorded as a
    // failure but does not stop the test, and the result is null.
    vzBonus* Pickup(const char16_t* name) {
        for (const auto& [id, object] : game->container->Objects()) {
            // The class id has to be checked first, since it is what makes the static_cast below
            // valid.
            if (object->GetClassId() != names::vzBonus.id) continue;
            auto* bonus = static_cast<vzBonus*>(object);
            if (bonus->Object() != nullptr && bonus->Object()->name == vzString(name)) return bonus;
        }
        ADD_FAILURE() << "no pickup " << NarrowFromWide(name);
        return nullptr;
    }
    // Takes only x and z from the point and puts the car at height 0. The car is remembered so
    // that TearDown can delete it.
    vzCar* CarAt(const vzVec3& at) {
        vzCar* car = AddCar({at.x, 0.0f, at.z});
        cars.push_back(car);
        return car;
    }
    std::vector<vzCar*> cars;
    vzScriptGame* entity = nullptr;
};

TEST_F(BonusTest, AWeaponPickupArmsTheCarOnceAndComesBackAfterTwentySeconds) {
    vzBonus* missile = Pickup(u"BONUS_H");
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->rule.kind, vzPickupKind::Weapon);
    EXPECT_EQ(missile->Object()->hiddenOnFoot, 1);
    // A car drives onto it along the street.
    const vzQuat heading = carmath::RotationY(1.5707963f);
    const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, heading);
    // Starts 80 units short of the pickup and facing it, so that the take comes from real driving
    // and contact and not from a direct call.
    vzCar* car = CarAt(missile->position - forward * 80.0f);
    car->Place(missile->position - forward * 80.0f, heading, {});
    car->gear = 1;
    // The loop ends as soon as the car is armed; the limit of 450 steps keeps a pickup that never
    // works from hanging the test.
    for (int32_t i = 0; i < 450 && car->weapon == nullptr; ++i) {
        car->throttle = 1.0f;
        Run(citytest::kStep);
    }
    ASSERT_NE(car->weapon, nullptr);
    EXPECT_EQ(car->weapon->GetClassId(), names::vzCarMissile.id);
    EXPECT_EQ(static_cast<vzCarWeapon*>(car->weapon)->giveFlag, 0);
    // The handle is compared and not the pointer, because a pooled weapon can come back at the
    // same address under a new handle.
    const int32_t first = car->weapon->id;
    EXPECT_EQ(missile->Object()->hidden, 1);
    EXPECT_FALSE(missile->sphere.IsEnabled());
    // Parked on the spot: nothing more for twenty seconds, then it is back and taken again.
    car->throttle = 0.0f;
    car->gear = 0;
    car->Place(missile->position, heading, {});
    // 19 s are still inside the wait of 20 s. The further 1.5 s make 20.5 s, so the pickup has
    // returned and the waiting car has taken it again.
    Run(19.0f);
    EXPECT_EQ(car->weapon->id, first);
    EXPECT_EQ(missile->Object()->hidden, 1);
    Run(1.5f);
    EXPECT_NE(car->weapon->id, first);
}

TEST_F(BonusTest, TheBoostPickupAddsAQuarterAndTheRepairStationMendsSlowlyAtRest) {
    vzCar* car = CarAt(Pickup(u"BONUS_A")->position);
    car->boost->charge = 0.5f;
    // A quarter of a full charge is added: 0.5 + 0.25 = 0.75. The short run is enough for the
    // contact.
    Run(0.05f);
    EXPECT_FLOAT_EQ(car->boost->charge, 0.75f);

    vzBonus* station = Pickup(u"BONUS_B");
    vzCar* damaged = CarAt(station->position);
    damaged->health = 1000.0f;
    damaged->fuel = 30.0f;
    Run(1.0f);
    EXPECT_GT(damaged->health, 1000.0f);
    EXPECT_GT(damaged->fuel, 30.0f);
    // At most 0.1 % of the maximum a message, and the station stays live.
    EXPECT_LT(damaged->health, 1000.0f + 2.0f * 2.0f * 75.0f);
    // A take sets the timer to minus the respawn time, so a value of zero or more means the pickup
    // is live.
    EXPECT_GE(station->respawnTimer, 0.0f);
}

TEST_F(BonusTest, TheRepairStationChargesTheLocalPlayerAndGivesNothingFastOrWithoutCash) {
    vzBonus* station = Pickup(u"BONUS_B");
    // Created 300 units away, so the car does not touch the station before the cases put it there.
    vzCar* car = CarAt(station->position + vzVec3{0.0f, 0.0f, 300.0f});
    auto* player = new vzPlayer;
    game->container->Add(player);
    player->SetCar(car->id);
    SetLocalPlayer(player);
    vzProfile& profile = Profile();
    // The profile is shared by the whole process, so the cash is put back at the end.
    const float savedCash = profile.cash;
    struct Case {
        float cash;
        float speed;
        bool repaired;
    };
    // Only a car at rest with cash is served. The second case fails for lack of money, the third
    // because the car moves at 40.
    const Case cases[] = {{1000.0f, 0.0f, true}, {0.0f, 0.0f, false}, {1000.0f, 40.0f, false}};
    for (const Case& c : cases) {
        profile.cash = c.cash;
        car->health = 1000.0f;
        car->Place(station->position, {}, {});
        car->body->SetLinearVelocity({0.0f, 0.0f, -c.speed});
        // Called directly and without stepping the world, so the position, speed and health are
        // exactly those set above.
        station->Apply(car);
        EXPECT_EQ(car->health > 1000.0f, c.repaired) << c.cash << " " << c.speed;
        if (c.repaired) {
            EXPECT_LT(profile.cash, c.cash);
            // The charge shows on the script game's message line, at full strength.
            EXPECT_FALSE(station->messageText.empty());
            EXPECT_EQ(entity->bannerText, station->messageText);
            EXPECT_EQ(entity->bannerScale, 1.0f);
        }
    }
    profile.cash = savedCash;
}

TEST_F(BonusTest, OnlyCarsTakePickups) {
    vzBonus* pickup = Pickup(u"BONUS_H");
    vzGeomSphere stranger(1.0f);
    // The sphere does have an owner, but of another class, so an owner that is merely present must
    // not be enough.
    stranger.SetOwner(pickup);  // not a car
    vzCollisionData data;
    data.geom = &pickup->sphere;
    data.other = &stranger;
    pickup->OnCollision(&data);
    EXPECT_EQ(data.accept, 0);
    EXPECT_GE(pickup->respawnTimer, 0.0f);
    EXPECT_EQ(pickup->Object()->hidden, 0);
    // Contact with something that has no geometry object must also leave the pickup untouched.
    data.other = nullptr;
    pickup->OnCollision(&data);
    EXPECT_GE(pickup->respawnTimer, 0.0f);
}

TEST_F(BonusTest, ARandomPickupDrawsAFreshKindOnEveryTake) {
    vzBonus* pickup = Pickup(u"BONUS_H");
    // The rule is swapped on an existing pickup, which spares the test a city object of that kind.
    pickup->rule = {vzPickupKind::Random, 0, true};
    vzCar* car = CarAt({600.0f, 0.0f, 600.0f});
    std::set<int32_t> given;
    for (int32_t i = 0; i < 12; ++i) {
        // Removing the weapon first shows what this take alone gave, and clearing the timer makes
        // the pickup live again without a wait of 20 s.
        car->SetWeapon(nullptr);
        pickup->respawnTimer = 0.0f;
        pickup->Apply(car);
        EXPECT_FLOAT_EQ(pickup->respawnTimer, -vzBonus::kRespawnTime);
        // A draw may also give something other than a weapon, so an empty slot is not an error.
        if (car->weapon != nullptr) given.insert(car->weapon->GetClassId());
    }
    // A kind drawn once and then kept would give at most one entry over the twelve takes.
    EXPECT_GE(given.size(), 3u);
}

TEST_F(BonusTest, TheBoobyTrapBlowsUpOnTheCarAndNeitherItNorTheEmptyMarkerSpins) {
    vzBonus* pickup = Pickup(u"BONUS_H");
    pickup->rule = {vzPickupKind::Bomb, 0, false};
    vzCar* car = CarAt({600.0f, 0.0f, 600.0f});
    // Compared as a difference, so explosions that are already alive do not matter.
    const size_t before = LiveExplosions().size();
    pickup->Apply(car);
    ASSERT_EQ(LiveExplosions().size(), before + 1);
    EXPECT_EQ(LiveExplosions().back()->target, car->id);
    // The pickups are built without a world object, as the spin flag follows from the kind alone:
    // 1 for the boost, 0 for the other two.
    for (vzPickupKind kind : {vzPickupKind::Bomb, vzPickupKind::Empty, vzPickupKind::Boost})
        EXPECT_EQ(vzBonus({kind, 0, false}, nullptr).spins, kind == vzPickupKind::Boost ? 1 : 0);
}

TEST(RepairText, TheCostFillsOnlyTheFirstFloatingPointField) {
    // The field's own precision is used, so 12.75 becomes 13 with "%.0f". Other fields such as
    // "%s" and "%n" stay as text, "%%" becomes one sign, and a text without a number field gets
    // the rounded cost at its end.
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {{u"Repair: $%.2f", u"Repair: $12.75"},
                 {u"%s %n %.0f%%", u"%s %n 13%"},
                 {u"Repair", u"Repair 13"},
                 {u"%f %f", u"12.750000 %f"}};
    for (const auto& c : cases) EXPECT_EQ(FormatRepairText(c.text, 12.75), vzString(c.expected));
}

}  // namespace
