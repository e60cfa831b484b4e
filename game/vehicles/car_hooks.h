// What the car asks of capabilities that other libraries bring: the loose debris of a crash, the
// player proxies and drivers, and the weapons. The car calls the effects library (sparks, tyre
// marks, speed trails, shadow, smoke, view ray, explosions) directly. Each entry is a
// stand-in: unset it does nothing (or answers "none"), and the library that brings the capability
// installs the real call. Tests install recorders.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"

class vzCar;
class vzObject;

struct vzCarHooks {
    // stand-in: vzDamageSpark loose debris pieces (SpawnDamageSpark).
    std::function<void(int32_t owner, int32_t model, const vzVec3& position, const vzVec3& velocity)> spawnDebris;
    // stand-in: the player proxies' positions (the game's player list; drivers issue).
    std::function<std::vector<vzVec3>()> playerPositions;
    // stand-in: whether the car is the local player's car (player proxy, drivers issue).
    std::function<bool(const vzCar* car)> isLocalPlayerCar;
    // stand-in: whether the car's driver has its personDriven flag (driver base, drivers issue).
    std::function<bool(const vzCar* car)> personDriven;
    // stand-in: the weapon of a class is made for the car under the handle (CreateCar* of the car
    // weapons, weapons issue).
    std::function<void(vzCar* car, int32_t classId, int32_t handle)> createWeapon;
    // stand-in: the weapon's SetOwner (car weapon base, weapons issue).
    std::function<void(vzObject* weapon, vzCar* car, bool sameKind)> setWeaponOwner;
    // stand-in: OnCarHit of the car's driver (driver base, drivers issue).
    std::function<void(vzCar* car, vzObject* other)> carHit;
};

vzCarHooks& CarHooks();
