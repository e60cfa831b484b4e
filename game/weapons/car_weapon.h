// vzCarWeapon: the base of the weapons a car carries, one at a time, fitted with vzCar::SetWeapon.
// A weapon is an object of the game's container under its own handle, so its fire messages reach
// the same weapon on every machine. Firing follows one rule in every kind: the kind builds its
// fire message, the host sends it to the peers (addressed to the weapon's handle) and then hands
// it to the weapon itself; the handler plays the launch and spawns the projectiles, so every
// machine launches the same shot from the same payload. A fire message from the network is taken
// only on a client (the host decides what its weapons do).
//
// Each kind keeps a pool of released weapons: taken off a car (SetOwner with null), a weapon
// leaves the container and waits in its pool; the next creator of the kind reuses it under the
// new handle. Pooled weapons are deleted with the game's effects (FreeCarWeapons).
//
// A weapon without a car (a creator given a null car) sits in the container and does nothing:
// every kind tests its owner before reading the car.
//
// The game links (game/world/game_links.h, filled by InstallGameLinks) give the car its weapon
// hooks (the client's vzCarSetWeapon creates the weapon of the class, SetWeapon calls SetOwner),
// the AI driver its weapon calls, the human driver's display the weapon's icon and load, the
// world's pickups their effect, the game's console weapon commands theirs, and the game's effects
// end the pools.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/string.h"
#include "game/world/game_names.h"

class vzCar;
class vzDriver;
class vzGeom;
class vzTexture;

// The control state passed to Trigger.
struct vzFireControl {
    bool held = false;
    bool pressed = false;
    bool released = false;
    bool spare = false;
};

class vzCarWeapon : public vzObject {
    VZ_CLASS(vzCarWeapon, vzObject, names::vzCarWeapon)
public:
    // vzCarWeaponFire: value 1 = fire control down, 0 = up.
    static constexpr int32_t kCarWeaponFireSize = 4;
    // Activation sounds are heard from 100 to 250, launches from 500 to 2000.
    static constexpr float kActiveNear = 100.0f;
    static constexpr float kActiveFar = 250.0f;
    static constexpr float kLaunchNear = 500.0f;
    static constexpr float kLaunchFar = 2000.0f;

    vzCarWeapon() = default;
    ~vzCarWeapon() override;

    // Fitted to the car (sameKind: it replaces a weapon of its own class), or taken off (null):
    // every kind resets its state for a car and returns itself to its pool for null.
    virtual void SetOwner(vzCar* car, bool sameKind) = 0;
    virtual void Trigger(const vzFireControl& control) { (void)control; }
    // The remaining load: 1 full, 0 spent.
    virtual float GetAmmoFraction() const = 0;

    // The load as the HUD shows it: the fraction clamped to 0..1 (a launcher fired past its load
    // reports a negative fraction).
    float DisplayedAmmo() const;
    // The icon is the weapon's own (it goes with the weapon).
    void SetHudIcon(const vzString& file);

    vzCar* owner = nullptr;
    vzTexture* hudIcon = nullptr;
    uint8_t giveFlag = 0;

protected:
    // Sends the fire message by the firing rule: to the peers when hosting, then to itself.
    void SendFire(int32_t messageId, const void* payload, int32_t size);
    // Whether a fire message with the flags and size is taken: a local one always, one from the
    // network only on a client; never one shorter than the message.
    bool TakesFire(int32_t size, int32_t needed, uint32_t flags) const;
    // Whether this machine runs the game logic (the host, or a game without network).
    static bool RunsGameLogic();
    // The owner's chassis geometry (the shooter a projectile ignores); null without a car.
    vzGeom* Shooter() const;
    // The owner's driver; null without a car or driver.
    vzDriver* Driver() const;
    // Sends a launch message (vzRocketFire, vzMissileFire): the car's pose and speed, the driver's
    // aim line and its aim target, or its locked target first when lockedFirst. Nothing without a
    // driver.
    void SendLaunch(int32_t messageId, bool lockedFirst);
    // A one-shot 3-D sound at the owner's position.
    void PlayAtCar(const char16_t* file, float nearDistance, float farDistance) const;
    // Leaves the container and joins the pool (once).
    template <class T>
    void ReturnToPool(std::vector<T*>& pool, T* self) {
        owner = nullptr;
        if (scene != nullptr) scene->Remove(this);
        for (T* p : pool)
            if (p == self) return;
        pool.push_back(self);
    }
};

// The weapon of the class from its pool (or new), with the flag and the car, added to the game's
// container under the handle and, when the car is not null, fitted to it. Null without a game.
class vzCarMiniGun;
class vzCarMissile;
class vzCarRocket;
class vzCarAirStrike;
class vzCarMine;
class vzCarFlamer;
vzCarMiniGun* CreateCarMiniGun(vzCar* car, uint8_t giveFlag, int32_t handle);
vzCarMissile* CreateCarMissile(vzCar* car, uint8_t giveFlag, int32_t handle);
vzCarRocket* CreateCarRocket(vzCar* car, uint8_t giveFlag, int32_t handle);
vzCarAirStrike* CreateCarAirStrike(vzCar* car, uint8_t giveFlag, int32_t handle);
vzCarMine* CreateCarMine(vzCar* car, uint8_t giveFlag, int32_t handle);
vzCarFlamer* CreateCarFlamer(vzCar* car, uint8_t giveFlag, int32_t handle);
// The same under a fresh handle of the game's container.
vzCarMiniGun* GiveCarMiniGun(vzCar* car, uint8_t giveFlag);
vzCarMissile* GiveCarMissile(vzCar* car, uint8_t giveFlag);
vzCarRocket* GiveCarRocket(vzCar* car, uint8_t giveFlag);
vzCarAirStrike* GiveCarAirStrike(vzCar* car, uint8_t giveFlag);
vzCarMine* GiveCarMine(vzCar* car, uint8_t giveFlag);
vzCarFlamer* GiveCarFlamer(vzCar* car, uint8_t giveFlag);
// The rock device is given by GiveCarRock and CreateCarRock of car_special.h.

// The creator of a weapon class id (giveFlag 0, the handle); null for any other id.
vzCarWeapon* CreateCarWeaponOfClass(vzCar* car, int32_t classId, int32_t handle);
// The weapon kind named by a console command ("AIRSTRIKE", "MISSILE", "ROCKET", "MINE", "FLAMER",
// "MINIGUN", "ROCK") given to the car with giveFlag 1; false for another name or no car.
bool GiveCarWeaponByName(vzCar* car, const vzString& name);

// The car's weapon as a car weapon; null when it has none.
vzCarWeapon* CarWeaponOf(const vzCar* car);

// Deletes every pooled weapon and rock device (the game's end).
void FreeCarWeapons();
