// What the human driver's display shows of the car's weapon: its HUD icon and its load. The
// weapons library, which sits above the drivers, knows both and installs the hook
// (InstallCarWeapons); unset, or for a car without a weapon, the display shows no weapon.
#pragma once

#include <functional>

class vzCar;
class vzTexture;

struct vzWeaponDisplay {
    vzTexture* icon = nullptr;  // null: the weapon has no icon
    float load = 0.0f;  // 1 full, 0 spent
};

struct vzWeaponDisplayHooks {
    // The car's weapon as the display shows it; false when the car carries none.
    std::function<bool(const vzCar& car, vzWeaponDisplay& shown)> weaponOf;
};
vzWeaponDisplayHooks& WeaponDisplayHooks();
