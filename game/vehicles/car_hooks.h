// What the car asks of capabilities that other libraries bring: the effects (sparks, tyre marks,
// speed trails, the shadow quad, smoke, the downward view ray, explosions), the player proxies and
// drivers, and the horn or siren device. Each entry is a stand-in: unset it does nothing (or
// answers "none"), and the library that brings the capability installs the real call. Tests
// install recorders.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"

class vzCar;
class vzObject;

struct vzCarHooks {
    // stand-in: AddSparks (spark streaks) with the contact point, size, intensity, velocity and
    // the ground plane (a x + b y + c z = d as (a, b, c, d)).
    std::function<void(const vzVec3& position, float size, float intensity, const vzVec3& velocity,
                       const vzColour& plane)>
        addSparks;
    // stand-in: AcquireSkidMarks / AddSegment / EndStrip / ReleaseSkidMarks (skid marks).
    std::function<void*()> acquireSkidMarks;
    std::function<void(void* marks, const vzVec3& position, const vzVec3& direction, const vzVec3& normal, float width)>
        addSkidSegment;
    std::function<void(void* marks)> endSkidStrip;
    std::function<void(void* marks)> releaseSkidMarks;
    // stand-in: AcquireSpeedTrail / AddRing and its release (speed trails).
    std::function<void*()> acquireSpeedTrail;
    std::function<void(void* trail, const vzVec3& position, const vzVec3& axis, float width, float strength)>
        addTrailRing;
    std::function<void(void* trail)> releaseSpeedTrail;
    // stand-in: vzCarShadow::AddQuad (car shadows) with the four ground corners.
    std::function<void(const vzVec3 corners[4])> addShadowQuad;
    // stand-in: the view ray (vzViewRay CastAt): the first static hit below the point within the
    // length; false when nothing is hit.
    std::function<bool(const vzVec3& origin, float length, vzVec3& hit)> castDown;
    // stand-in: a puff of the game's smoke particle group (particle groups and emitters).
    std::function<void(const vzVec3& position, const vzVec3& velocity, float life)> addSmoke;
    // stand-in: CreateExplosion (projectiles issue) at the position with the up direction.
    std::function<void(const vzVec3& position, const vzVec3& up, vzObject* source)> createExplosion;
    // stand-in: vzDamageSpark loose debris pieces (SpawnDamageSpark).
    std::function<void(int32_t owner, int32_t model, const vzVec3& position, const vzVec3& velocity)> spawnDebris;
    // stand-in: the player proxies' positions (the game's player list; drivers issue).
    std::function<std::vector<vzVec3>()> playerPositions;
    // stand-in: whether the car is the local player's car (player proxy, drivers issue).
    std::function<bool(const vzCar* car)> isLocalPlayerCar;
    // stand-in: whether the car's driver has its personDriven flag (driver base, drivers issue).
    std::function<bool(const vzCar* car)> personDriven;
    // stand-in: the car's horn or siren device (car specials, weapons issue) is made and joins
    // the container here; it returns the device (null: none).
    std::function<vzObject*(vzCar* car, bool siren)> createHorn;
    // stand-in: the horn device is triggered with its two buttons (car specials, weapons issue).
    std::function<void(vzObject* horn, bool button1, bool button2)> triggerHorn;
    // stand-in: the weapon of a class is made for the car under the handle (CreateCar* of the car
    // weapons, weapons issue).
    std::function<void(vzCar* car, int32_t classId, int32_t handle)> createWeapon;
    // stand-in: the weapon's SetOwner (car weapon base, weapons issue).
    std::function<void(vzObject* weapon, vzCar* car, bool sameKind)> setWeaponOwner;
    // stand-in: OnCarHit of the car's driver (driver base, drivers issue).
    std::function<void(vzCar* car, vzObject* other)> carHit;
};

vzCarHooks& CarHooks();
