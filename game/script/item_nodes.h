// The item nodes: vzGiveItem gives or takes the weapon, the special device and boost of the cars
// its target nodes stand for (or the activator's), and vzControlItem works their controls for the
// mission: the boost, the weapon's fire control and the built-in horn or police lights, and can
// point the car's driver at a target. Both run only where the mission runs and are not mirrored:
// what they change reaches the peers through the car's weapon and device messages.
#pragma once

#include <cstdint>
#include <vector>

#include "game/script/trigger.h"

class vzCar;

class vzGiveItem : public vzTrigger {
    VZ_CLASS(vzGiveItem, vzTrigger, names::vzGiveItem)
public:
    // The editor's item list, by index.
    enum Item : int32_t {
        Nothing = 0,
        NoSpecial = 1,
        NoWeapon = 2,
        Boost = 3,
        Rock = 4,
        Airstrike = 5,
        Flamer = 6,
        Mines = 7,
        Minigun = 8,
        Missile = 9,
        Rocket = 10
    };
    // The last-target-only byte is saved from this data version on.
    static constexpr int32_t kLastTargetVersion = 17;

    vzGiveItem();
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    // Answers with its target nodes' targets.
    void OnGetTarget(void* payload);
    // The item's effect on the car; any other kind does nothing.
    void Give(vzCar* car) const;

    std::vector<int32_t> targetNodes;
    int32_t item = Nothing;
    uint8_t lastTargetOnly = 0;

private:
    bool answering_ = false;
};

class vzControlItem : public vzTrigger {
    VZ_CLASS(vzControlItem, vzTrigger, names::vzControlItem)
public:
    enum Control : int32_t { BoostControl = 0, SpecialControl = 1, WeaponControl = 2, HornControl = 3 };
    enum Value : int32_t { Stop = 0, Start = 1 };

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void Control(vzCar* car) const;

    std::vector<int32_t> targetNodes;
    int32_t control = WeaponControl;
    int32_t value = Start;
    int32_t aimNode = 0;
    uint8_t lastTargetOnly = 0;
};
