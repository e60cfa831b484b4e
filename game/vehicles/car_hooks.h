// What the car asks of capabilities that other libraries bring: the player proxies and drivers,
// and the weapons. The car calls the effects library (sparks, tyre
// marks, speed trails, shadow, smoke, view ray, explosions) directly. Unset, an entry does nothing
// (or answers "none"), and the library that brings the capability installs the real call: the
// drivers library installs the player and driver entries (InstallDriverHooks), the weapons
// library the weapon entries (InstallCarWeapons). Tests install recorders.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"

class vzCar;
class vzObject;

struct vzCarHooks {
    // The positions of the people playing (the bodies of the players whose driver is driven by a
    // person); empty when none plays.
    std::function<std::vector<vzVec3>()> playerPositions;
    // Whether the car is the game entity's local player's car.
    std::function<bool(const vzCar* car)> isLocalPlayerCar;
    // Whether the car's driver has its personDriven flag.
    std::function<bool(const vzCar* car)> personDriven;
    // The weapon of a class is made for the car under the handle (the weapons library installs
    // its creators, InstallCarWeapons).
    std::function<void(vzCar* car, int32_t classId, int32_t handle)> createWeapon;
    // The weapon's SetOwner (the weapons library).
    std::function<void(vzObject* weapon, vzCar* car, bool sameKind)> setWeaponOwner;
    // OnCarHit of the car's driver.
    std::function<void(vzCar* car, vzObject* other)> carHit;
    // The car's driver (through its player link); null when it has none.
    std::function<vzObject*(const vzCar* car)> driverOf;
    // Whether the car's driver has its active flag; false without a driver.
    std::function<bool(const vzCar* car)> driverActive;
};

vzCarHooks& CarHooks();
