// The weapon base through the car: pools and handles, the same-kind flag, the client's weapon
// record, weapons without a car, the HUD fraction, the console commands and the AI's calls.
#include <functional>

#include "game/effects/airstrike.h"
#include "game/effects/bullet.h"
#include "game/effects/mine.h"
#include "game/effects/rocket.h"
#include "game/vehicles/car_records.h"
#include "game/vehicles/car_special.h"
#include "game/world/game_commands.h"
#include "tests/game/weapons/weapon_fixture.h"

namespace weapontest {
namespace {

TEST_F(WeaponTest, ATakenOffWeaponWaitsInItsPoolAndComesBackUnderTheNewHandle) {
    vzCar* car = DrivenCar();
    std::vector<bool> sameKinds;
    auto setOwner = CarHooks().setWeaponOwner;
    // Wraps the installed hook to record the same-kind flag and then passes the call on. Calls
    // with a null car take a weapon off and are not recorded.
    CarHooks().setWeaponOwner = [&](vzObject* weapon, vzCar* target, bool sameKind) {
        if (target != nullptr) sameKinds.push_back(sameKind);
        setOwner(weapon, target, sameKind);
    };
    vzCarRocket* first = GiveCarRocket(car, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(car->weapon, first);
    EXPECT_EQ(first->owner, car);
    EXPECT_EQ(first->giveFlag, 1);
    vzCarRocket* second = GiveCarRocket(car, 0);
    ASSERT_NE(second, first);
    // The replaced rocket launcher left the container for its pool.
    EXPECT_EQ(first->scene, nullptr);
    EXPECT_EQ(first->owner, nullptr);
    GiveCarMissile(car, 0);
    EXPECT_EQ(second->scene, nullptr);
    // First rocket launcher into an empty slot: false. Second one over the first: true. Missile
    // over a rocket launcher: false.
    ASSERT_EQ(sameKinds, (std::vector<bool>{false, true, false}));

    // By now the pool holds the first launcher and above it the second, so the next one created
    // must be the second.
    const int32_t handle = game->container->NewId();
    vzCarRocket* again = CreateCarRocket(car, 0, handle);
    EXPECT_EQ(again, second) << "the last one returned is reused first";
    EXPECT_EQ(game->container->Find(handle), second);
    EXPECT_EQ(second->rockets, 4) << "reloaded for the car: two rockets on each of its two mounts";
    // The replacement captures locals of this test by reference, so it must not stay installed
    // after the test ends.
    CarHooks().setWeaponOwner = setOwner;
}

// Feeds the car the encoded record directly, as a client would receive it, and checks that the
// weapon takes its handle from the record and not from the local container.
TEST_F(WeaponTest, TheClientsWeaponRecordMakesTheWeaponUnderTheHostsHandle) {
    vzCar* car = DrivenCar();
    uint8_t wire[kCarSetWeaponSize];
    const int32_t kinds[] = {names::vzCarFlamer.id,  names::vzCarMine.id,   names::vzCarMiniGun.id,
                             names::vzCarMissile.id, names::vzCarRocket.id, names::vzCarAirStrike.id};
    // The handles run from 7000 to 7005, one for each kind.
    int32_t handle = 7000;
    for (int32_t kind : kinds) {
        EncodeCarSetWeapon({kind, handle}, wire);
        car->HandleMessage(msg::vzCarSetWeapon.id, wire, kCarSetWeaponSize, 0);
        ASSERT_NE(car->weapon, nullptr);
        EXPECT_EQ(car->weapon->GetClassId(), kind);
        EXPECT_EQ(car->weapon->id, handle);
        EXPECT_EQ(static_cast<vzCarWeapon*>(car->weapon)->giveFlag, 0);
        ++handle;
    }
    // A class id of -1 stands for no weapon and empties the slot.
    EncodeCarSetWeapon({-1, 0}, wire);
    car->HandleMessage(msg::vzCarSetWeapon.id, wire, kCarSetWeaponSize, 0);
    EXPECT_EQ(car->weapon, nullptr);
    // The air strike was the last kind in the list, so it is the one that the empty record has
    // just sent to its pool.
    EXPECT_EQ(CarWeaponPool<vzCarAirStrike>().size(), 1u);
}

// Every kind made without a car sits in the container; updates, drawing, fire requests and fire
// messages find no car and do nothing.
TEST_F(WeaponTest, AWeaponWithoutACarDoesNothing) {
    // The order counts: the casts further down expect the mini gun at index 0 and the flamer at
    // index 5.
    const std::vector<std::function<vzCarWeapon*(int32_t)>> creators = {
        [](int32_t h) { return CreateCarMiniGun(nullptr, 0, h); },
        [](int32_t h) { return CreateCarMissile(nullptr, 0, h); },
        [](int32_t h) { return CreateCarRocket(nullptr, 0, h); },
        [](int32_t h) { return CreateCarAirStrike(nullptr, 0, h); },
        [](int32_t h) { return CreateCarMine(nullptr, 0, h); },
        [](int32_t h) { return CreateCarFlamer(nullptr, 0, h); },
    };
    std::vector<vzCarWeapon*> weapons;
    for (const auto& create : creators) {
        vzCarWeapon* weapon = create(game->container->NewId());
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->scene, game->container.get());
        EXPECT_EQ(weapon->owner, nullptr);
        weapons.push_back(weapon);
    }
    uint8_t launch[weaponwire::kLaunchFireSize] = {};
    uint8_t mines[weaponwire::kMineFireSize] = {};
    // Every weapon gets every kind's fire message, so each also has to cope with messages meant
    // for another kind.
    for (vzCarWeapon* weapon : weapons) {
        SendWeaponFire(weapon, 1);
        weapon->Trigger({true, true, false, false});
        weapon->Trigger({false, false, true, false});
        weapon->HandleMessage(msg::vzRocketFire.id, launch, sizeof(launch), 0);
        weapon->HandleMessage(msg::vzMissileFire.id, launch, sizeof(launch), 0);
        weapon->HandleMessage(msg::vzMineFire.id, mines, sizeof(mines), 0);
        int32_t target = 0;
        weapon->HandleMessage(msg::vzAirStrikeFire.id, &target, 4, 0);
    }
    // The requests above found no car, so the firing states are forced here to make the updates
    // reach the code that would shoot or burn.
    static_cast<vzCarMiniGun*>(weapons[0])->firing = 1;
    static_cast<vzCarFlamer*>(weapons[5])->on = 1;
    Run(0.5f);
    vzRenderInfo info;
    // With all mask bits set, no render pass is left out.
    info.mask = ~0u;
    game->container->Broadcast(msg::vzRender.id, &info, sizeof(info), 0);
    // Counts cannot be negative, so a sum of zero means that each of them is zero.
    EXPECT_EQ(Count(names::vzRocket.id) + Count(names::vzMissile.id) + Count(names::vzMine.id) +
                  Count(names::vzAirstrike.id) + Count(names::vzBullet.id),
              0);
}

TEST_F(WeaponTest, TheHudFractionStopsAtZeroWhenALauncherIsFiredPastItsLoad) {
    vzCar* car = DrivenCar();
    vzCarRocket* rockets = GiveCarRocket(car, 0);
    EXPECT_FLOAT_EQ(rockets->DisplayedAmmo(), 1.0f);
    // The fire message does not test the count: six requests a second apart launch six rockets.
    for (int32_t i = 0; i < 6; ++i) {
        SendWeaponFire(rockets, 1);
        // Slightly more than a second, so that each request falls clear of the one before it.
        Run(1.05f);
    }
    // The car loads 4 rockets and six are launched: 4 - 6 = -2. The raw fraction is -2 / 4 = -0.5,
    // and only the displayed value is held at zero.
    EXPECT_EQ(rockets->rockets, -2);
    EXPECT_FLOAT_EQ(rockets->GetAmmoFraction(), -0.5f);
    EXPECT_FLOAT_EQ(rockets->DisplayedAmmo(), 0.0f);
}

TEST_F(WeaponTest, TheConsoleCommandsArmTheLocalPlayersCar) {
    vzCar* car = DrivenCar();
    SetLocalPlayer(DriverOf(car)->player);
    const std::pair<const char16_t*, int32_t> commands[] = {
        {u"MINIGUN", names::vzCarMiniGun.id}, {u"MISSILE", names::vzCarMissile.id},
        {u"ROCKET", names::vzCarRocket.id},   {u"AIRSTRIKE", names::vzCarAirStrike.id},
        {u"MINE", names::vzCarMine.id},       {u"FLAMER", names::vzCarFlamer.id}};
    // Each command replaces the weapon of the one before. The flamer comes last, which the cast
    // after the loop depends on.
    for (const auto& [name, kind] : commands) {
        ASSERT_TRUE(game->ExecuteCommand(name, u"")) << NarrowFromWide(name);
        ASSERT_NE(car->weapon, nullptr);
        EXPECT_EQ(car->weapon->GetClassId(), kind);
        EXPECT_EQ(static_cast<vzCarWeapon*>(car->weapon)->giveFlag, 1);
    }
    EXPECT_EQ(static_cast<vzCarFlamer*>(car->weapon)->GetAmmoFraction(), 1.0f);
    // The rock goes into the car's slot for specials, so it is looked for there and not among the
    // weapons.
    ASSERT_TRUE(game->ExecuteCommand(u"ROCK", u""));
    ASSERT_NE(car->special, nullptr);
    EXPECT_EQ(car->special->GetClassId(), names::vzCarRock.id);
    SetLocalPlayer(nullptr);
    // Without a local player's car the commands do nothing.
    car->SetWeapon(nullptr);
    ASSERT_TRUE(game->ExecuteCommand(u"ROCKET", u""));
    EXPECT_EQ(car->weapon, nullptr);
}

TEST_F(WeaponTest, TheWeaponCommandsMakeNoWeaponWithoutACar) {
    // Another player's car in the game: the commands are for the local player's car only.
    vzCar* other = DrivenCar();
    const char16_t* const commands[] = {u"AIRSTRIKE", u"MISSILE", u"ROCKET", u"MINE", u"FLAMER", u"MINIGUN", u"ROCK"};
    const vzCarSpecialImpl* builtIn = other->special;  // the car's own device (a horn)
    const auto tryAll = [&](const char* what) {
        // Counted anew in each round, so objects added between the two rounds do not disturb the
        // comparison.
        const size_t objects = game->container->Objects().size();
        for (const char16_t* name : commands) ASSERT_TRUE(game->ExecuteCommand(name, u"")) << NarrowFromWide(name);
        EXPECT_EQ(game->container->Objects().size(), objects) << what << ": no weapon is made";
        EXPECT_EQ(other->weapon, nullptr) << what;
        EXPECT_EQ(other->special, builtIn) << what;
    };
    SetLocalPlayer(nullptr);
    tryAll("no local player");
    SetLocalPlayer(AddPlayer(nullptr));
    tryAll("a local player on foot");
    SetLocalPlayer(nullptr);
}

// Calls the hooks as the AI would and checks the effect on the weapon itself, replacing the car's
// weapon between the steps.
TEST_F(WeaponTest, TheAIsDecisionsReachTheWeapons) {
    vzCar* car = DrivenCar();
    vzAIWeaponHooks& ai = AIWeaponHooks();
    GiveCarRocket(car, 0);
    ai.fire(car->weapon);
    EXPECT_EQ(Count(names::vzRocket.id), 1);
    vzCarMiniGun* gun = GiveCarMiniGun(car, 0);
    // The last two arguments are the spread factor and the tracer setting, which the gun keeps as
    // given.
    ai.miniGun(gun, true, 4.0f, 0.15f);
    EXPECT_EQ(gun->firing, 1);
    EXPECT_FLOAT_EQ(gun->spreadFactor, 4.0f);
    EXPECT_FLOAT_EQ(gun->tracerSetting, 0.15f);
    ai.miniGun(gun, false, 0.0f, 0.0f);
    EXPECT_EQ(gun->firing, 0);
    vzCarMine* mines = GiveCarMine(car, 0);
    ai.layMines(mines, 5.0f);
    // One call makes a single throw, which lays three mines.
    EXPECT_EQ(mines->throws, 8);
    EXPECT_EQ(Count(names::vzMine.id), 3);
    vzCarFlamer* flamer = GiveCarFlamer(car, 0);
    // The flamer has to be burning first, otherwise the stop below would prove nothing.
    SendWeaponFire(flamer, 1);
    ASSERT_EQ(flamer->on, 1);
    ai.stopFlamer(flamer);
    EXPECT_EQ(flamer->on, 0);
}

}  // namespace
}  // namespace weapontest
