// The mine layer: nine throws of three mines, armed on press and thrown on release.
#include <algorithm>
#include <cstring>

#include "engine/core/rand.h"
#include "game/effects/mine.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/weapons/weapon_kinds.h"

namespace {
// A throw: 150 sideways and along the car, 26 to 50 upward.
constexpr float kThrowSpread = 150.0f;
constexpr float kThrowUp = 50.0f;
constexpr float kThrowUpRange = 24.0f;
}  // namespace

vzCarMine::vzCarMine() {
    VZ_ON(msg::vzMineFire, OnMineFire);
    VZ_ON(msg::vzCarWeaponFire, OnCarWeaponFire);
    LoadMineResources();
    SetHudIcon(u"Hud_Mine.VZT");
}

vzCarMine::~vzCarMine() { std::erase(CarWeaponPool<vzCarMine>(), this); }

// Both paths refill the reserve and disarm. Only a real car gets nine fresh throws, so a pooled
// layer keeps its old count until it is fitted again.
void vzCarMine::SetOwner(vzCar* car, bool) {
    mineReserve = 1.0f;
    if (car == nullptr) {
        armed = 0;
        ReturnToPool(CarWeaponPool<vzCarMine>(), this);
        return;
    }
    owner = car;
    throws = kThrows;
    armed = 0;
    PlayAtCar(u"Audio\\Mine_Active.WAV", kActiveNear, kActiveFar);
}

void vzCarMine::Trigger(const vzFireControl& control) {
    if (throws <= 0) return;
    if (control.pressed) armed = 1;
    // Release throws only after a press seen while throws were left. The fuse never drops below 1:
    // a draw of -0.1 gives 1.0, a draw of 0.1 gives 1.1.
    if (armed && control.released) Fire(std::max(1.0f + WeaponRandom(-0.25f, 0.25f), 1.0f));
}

void vzCarMine::Fire(float fuse) {
    if (throws <= 0 || owner == nullptr || owner->body == nullptr) return;
    const vzQuat rotation = owner->GetOrientation();
    weaponwire::MineFire fire;
    fire.start = owner->GetPosition() + carmath::Rotate(owner->definition->minePoint, rotation);
    for (int32_t i = 0; i < 3; ++i) {
        // The three mines fan out left, middle and right, all toward positive z. Without jitter
        // the first gets about -106 in x and 106 in z.
        vzVec3 v{static_cast<float>(i - 1) + WeaponRandom(-0.25f, 0.25f), 0.0f, 1.0f};
        v.Normalize();
        v.x *= kThrowSpread;
        v.z *= kThrowSpread;
        // Set after the scaling so that the upward part stays independent of the spread: a random
        // 0 gives 50, 32767 gives 26.
        v.y = kThrowUp - kThrowUpRange * static_cast<float>(vzRand()) / 32767.0f;
        // Adding the car's velocity makes the throw relative to the moving car.
        fire.velocity[i] = carmath::Rotate(v, rotation) + owner->GetVelocity();
        fire.fuse[i] = fuse;
    }
    uint8_t wire[weaponwire::kMineFireSize];
    weaponwire::EncodeMineFire(fire, wire);
    SendFire(msg::vzMineFire.id, wire, weaponwire::kMineFireSize);
    --throws;
    armed = 0;
}

void vzCarMine::OnCarWeaponFire(void* payload, int32_t size, uint32_t flags) {
    if (!TakesFire(size, kCarWeaponFireSize, flags)) return;
    int32_t value = 0;
    std::memcpy(&value, payload, 4);
    // This path needs no arming and uses a fixed fuse; values other than 1 do nothing.
    if (value == 1) Fire(1.0f);
}

void vzCarMine::OnMineFire(void* payload, int32_t size, uint32_t flags) {
    weaponwire::MineFire fire;
    if (!TakesFire(size, weaponwire::kMineFireSize, flags) || !weaponwire::DecodeMineFire(payload, size, fire)) return;
    PlayAtCar(u"Audio\\MineFire.WAV", kActiveNear, kActiveFar);
    for (int32_t i = 0; i < 3; ++i) DropMine(Shooter(), fire.start, fire.velocity[i], fire.fuse[i], mineReserve);
}
