// The air strike launcher: one strike called on the driver's target through its fire message.
#include <cstring>

#include "game/drivers/driver.h"
#include "game/effects/airstrike.h"
#include "game/vehicles/car.h"
#include "game/weapons/weapon_kinds.h"

// Calls an air strike by way of a message. A pressed trigger, or a car weapon message with the
// value 1, leads to Fire, which picks a target and sends its id; OnAirStrikeFire takes that id,
// plays the start sound and spawns the strike. SetOwner readies the launcher for a car, or returns
// it to its pool when the car is null.
vzCarAirStrike::vzCarAirStrike() {
    VZ_ON(msg::vzAirStrikeFire, OnAirStrikeFire);
    VZ_ON(msg::vzCarWeaponFire, OnCarWeaponFire);
    SetHudIcon(u"Hud_Airstrike.VZT");
}

vzCarAirStrike::~vzCarAirStrike() { std::erase(CarWeaponPool<vzCarAirStrike>(), this); }

void vzCarAirStrike::SetOwner(vzCar* car, bool) {
    spare = 0;
    if (car == nullptr) {
        ReturnToPool(CarWeaponPool<vzCarAirStrike>(), this);
        return;
    }
    owner = car;
    called = 0;
    PlayAtCar(u"Audio\\Airstrike_Active.WAV", kActiveNear, kActiveFar);
}

void vzCarAirStrike::Trigger(const vzFireControl& control) {
    if (control.pressed) Fire();
}

void vzCarAirStrike::Fire() {
    vzDriver* driver = Driver();
    if (driver == nullptr) return;
    // A locked target goes before an aimed one. 0 stands for none, and with neither the strike is
    // called on the launcher's own car.
    int32_t target = driver->lockedTarget != 0 ? driver->lockedTarget : driver->aimTarget;
    if (target == 0) target = owner->id;
    SendFire(msg::vzAirStrikeFire.id, &target, 4);
    called = 1;
}

void vzCarAirStrike::OnCarWeaponFire(void* payload, int32_t size, uint32_t flags) {
    if (!TakesFire(size, kCarWeaponFireSize, flags)) return;
    int32_t value = 0;
    std::memcpy(&value, payload, 4);
    if (value == 1) Fire();
}

void vzCarAirStrike::OnAirStrikeFire(void* payload, int32_t size, uint32_t flags) {
    if (!TakesFire(size, 4, flags) || owner == nullptr) return;
    int32_t target = 0;
    std::memcpy(&target, payload, 4);
    PlayAtCar(u"Audio\\Airstrike_Start.WAV", kLaunchNear, kLaunchFar);
    // Set here as well as in Fire, so a strike that arrives only as a message is marked too.
    called = 1;
    SpawnAirstrike(Shooter(), target);
}
