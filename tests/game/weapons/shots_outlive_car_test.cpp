// Shots that outlive the car that fired them. Each kind a car fires (rocket, homing missile,
// bullet, air strike, mine) leaves the car, which is at once taken out of the game and freed: its
// player leaves the network match, or the script that made it removes its cars. The game then runs
// on until the shot hits something and, in a second run, until it burns out. The car and its
// collision geometry are gone by then: the shot must not touch them, and nobody is credited with
// its damage.
#include <functional>

#include "game/effects/airstrike.h"
#include "game/effects/bullet.h"
#include "game/effects/mine.h"
#include "game/effects/rocket.h"
#include "game/modes/mp_nodes.h"
#include "game/script/car_nodes.h"
#include "game/script/script_loader.h"
#include "tests/game/weapons/weapon_fixture.h"

namespace weapontest {
namespace {

enum class Shot { Rocket, Missile, Bullet, AirStrike, Mine };
enum class Way { PlayerLeaves, ScriptRemovesItsCars };
enum class End { Hits, BurnsOut };

const char* Name(Shot s) {
    switch (s) {
    case Shot::Rocket: return "rocket";
    case Shot::Missile: return "missile";
    case Shot::Bullet: return "bullet";
    case Shot::AirStrike: return "air strike";
    case Shot::Mine: return "mine";
    }
    return "?";
}

int32_t ClassOf(Shot s) {
    switch (s) {
    case Shot::Rocket: return names::vzRocket.id;
    case Shot::Missile: return names::vzMissile.id;
    case Shot::Bullet: return names::vzBullet.id;
    case Shot::AirStrike: return names::vzAirstrike.id;
    case Shot::Mine: return names::vzMine.id;
    }
    return 0;
}

// The network match's player who leaves (not this machine's own player).
constexpr int32_t kLeaver = 7;

class ShotOutlivesCarTest : public WeaponTest {
protected:
    void TearDown() override {
        DropMPSides();
        ScriptParameters().clear();
        MPLocalPlayerId() = 0;
        WeaponTest::TearDown();
    }

    // The shooter at the origin facing -z, built as the way it will leave builds it, with a
    // driver: a match player's car (its plain driver and player come with it), or a script's car
    // with a player and driver seated in it.
    vzCar* BuildShooter(Way way) {
        vzScene* scene = game->container.get();
        if (way == Way::PlayerLeaves) {
            side = AddMPSide(0, u"Red", {{kLeaver, u"Leaver", u"Coupe"}});
            mpNode = new vzMPCreateCar;
            scene->Add(mpNode);
            mpNode->Trigger(side->id);
            return mpNode->createdCars.empty() ? nullptr : FindCar(scene, mpNode->createdCars[0]);
        }
        carNode = new vzCreateCar;
        carNode->vehicleType = u"Coupe";
        scene->Add(carNode);
        carNode->Trigger(0);
        vzCar* car = carNode->createdCars.empty() ? nullptr : FindCar(scene, carNode->createdCars[0]);
        if (car == nullptr) return nullptr;
        auto* driver = new vzDriver;
        driver->AddToGame(0);
        driver->SetPlayer(AddPlayer(car));
        return car;
    }

    // The car leaves the game: its player goes from the match (the car, its driver and player go
    // with it), or the script ends (its driver first, then the create-car node removes its cars).
    void TakeOut(Way way, vzCar* car) {
        if (way == Way::PlayerLeaves) {
            side->DropPlayer(kLeaver);
            return;
        }
        if (vzDriver* driver = DriverOf(car)) vzObject::Destroy(driver);
        // The node goes with its cars.
        carNode->OnRemoveFromGame();
        carNode = nullptr;
    }

    // Fires the kind from the car: at the target, or up and away from everything.
    void Fire(Shot shot, End end, vzCar* car) {
        vzDriver* driver = DriverOf(car);
        ASSERT_NE(driver, nullptr);
        driver->aimOrigin = car->GetPosition() + vzVec3{0.0f, 5.0f, 0.0f};
        if (end == End::Hits) {
            driver->aimTarget = target->id;
            vzVec3 d = target->GetChassisBox()->GetBounds().centre - driver->aimOrigin;
            d.Normalize();
            driver->aimDirection = d;
        } else {
            driver->aimTarget = 0;
            driver->aimDirection = vzVec3{0.0f, 1.0f, -1.0f} * 0.70710678f;
        }
        switch (shot) {
        case Shot::Rocket: GiveCarRocket(car, 0)->Fire(); break;
        case Shot::Missile: GiveCarMissile(car, 0)->Fire(); break;
        case Shot::AirStrike: GiveCarAirStrike(car, 0)->Fire(); break;
        case Shot::Mine: GiveCarMine(car, 0)->Fire(end == End::Hits ? 5.0f : 1.0f); break;
        case Shot::Bullet: {
            vzCarMiniGun* gun = GiveCarMiniGun(car, 0);
            SendWeaponFire(gun, 1);
            // The barrel spins up: the game runs until the first shots are out (not yet flown).
            for (int32_t i = 0; i < 150 && Count(names::vzBullet.id) == 0; ++i) Step();
            break;
        }
        }
    }

    // One step of the game; every blast in the game is checked to credit nobody gone.
    void Step() {
        game->world.Step(cartest::kStep);
        ++steps;
        for (vzExplosion* blast : LiveExplosions()) {
            blasted = true;
            if (target != nullptr && blast->target == target->id) blastOnTarget = true;
            if (goneCar != 0) EXPECT_NE(blast->shooter, goneCar) << "a blast credits the car that left";
        }
    }
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        const int32_t limit = static_cast<int32_t>(seconds * 75.0f);
        for (int32_t i = 0; i < limit && !done(); ++i) Step();
        return done();
    }

    vzMPSide* side = nullptr;
    vzMPCreateCar* mpNode = nullptr;
    vzCreateCar* carNode = nullptr;
    vzCar* target = nullptr;
    int32_t goneCar = 0;
    int32_t steps = 0;
    bool blasted = false;
    bool blastOnTarget = false;
};

TEST_F(ShotOutlivesCarTest, EveryShotHitsOrBurnsOutAfterItsCarLeftTheGame) {
    const Shot shots[] = {Shot::Rocket, Shot::Missile, Shot::Bullet, Shot::AirStrike, Shot::Mine};
    for (Way way : {Way::PlayerLeaves, Way::ScriptRemovesItsCars})
        for (End end : {End::Hits, End::BurnsOut})
            for (Shot shot : shots) {
                SCOPED_TRACE(testing::Message()
                             << Name(shot) << (end == End::Hits ? ", hits" : ", burns out")
                             << (way == Way::PlayerLeaves ? ", its player leaves" : ", its script removes it"));
                goneCar = 0;
                steps = 0;
                blasted = blastOnTarget = false;
                // The target stands ahead of the shooter when it is shot at, else well aside.
                target =
                    AddCar(u"Coupe", end == End::Hits ? vzVec3{0.0f, 0.0f, -400.0f} : vzVec3{600.0f, 0.0f, 600.0f});
                vzCar* car = BuildShooter(way);
                ASSERT_NE(car, nullptr);
                Fire(shot, end, car);
                ASSERT_GT(Count(ClassOf(shot)), 0) << "the shot is out";
                const int32_t firedAt = steps;

                const int32_t handle = car->id;
                TakeOut(way, car);
                ASSERT_EQ(game->container->Find(handle), nullptr) << "the car has left the game";
                ASSERT_GT(Count(ClassOf(shot)), 0) << "its shot flies on";
                goneCar = handle;

                const float health = target->health;
                if (end == End::Hits && shot == Shot::Mine) {
                    // The mines settle behind where the car was; one is tossed onto the target's
                    // roof, which sets it off.
                    RunUntil([] { return false; }, 1.0f);
                    const std::vector<vzMine*> mines = All<vzMine>();
                    ASSERT_EQ(mines.size(), 3u);
                    ASSERT_NE(mines[0]->body, nullptr);
                    mines[0]->body->SetPosition(target->GetPosition() + vzVec3{0.0f, 30.0f, 0.0f});
                    mines[0]->body->SetLinearVelocity({0.0f, -20.0f, 0.0f});
                    EXPECT_TRUE(RunUntil([this] { return Count(names::vzMine.id) == 2; }, 1.0f)) << "it goes off";
                }
                if (end == End::Hits && shot == Shot::AirStrike) {
                    // Bombs fall around the target while the strike lasts, some close enough to
                    // follow it.
                    EXPECT_TRUE(RunUntil([this] { return blastOnTarget; }, 15.0f)) << "a bomb falls on the target";
                } else {
                    EXPECT_TRUE(RunUntil([&] { return Count(ClassOf(shot)) == 0; }, 18.0f)) << "the shot is gone";
                }
                const float flown = static_cast<float>(steps - firedAt) / 75.0f;
                if (end == End::Hits) {
                    if (shot != Shot::AirStrike) EXPECT_LT(target->health, health) << "the target is hurt";
                    if (shot == Shot::Rocket || shot == Shot::Missile) EXPECT_LT(flown, 2.0f);
                } else {
                    EXPECT_EQ(target->health, health) << "nothing but the ground was near";
                    // Rockets and missiles burn their fuel, a bullet flies its second, a strike
                    // lasts its 15 s, the mines wait for their fuse.
                    const float least = shot == Shot::Bullet      ? 1.0f
                                        : shot == Shot::AirStrike ? 15.0f
                                        : shot == Shot::Mine      ? 1.0f
                                                                  : 4.5f;
                    EXPECT_GE(flown, least);
                }
                if (shot != Shot::Bullet) EXPECT_TRUE(blasted) << "it blew up";

                // The next case starts from an empty street.
                RunUntil([] { return LiveExplosions().empty(); }, 2.0f);
                for (vzAirstrike* strike : All<vzAirstrike>()) strike->Release();
                game->container->Delete(target);
                std::erase(cars, target);
                target = nullptr;
                DropMPSides();
                side = nullptr;
                if (mpNode != nullptr) game->container->Delete(mpNode);
                mpNode = nullptr;
            }
}

}  // namespace
}  // namespace weapontest
