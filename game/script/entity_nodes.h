// The entity nodes: vzDestroyEntity removes the entities its links stand for, vzHurtEntity damages
// the entities of its target nodes (or the activator's), and vzEntityKilledEvent watches
// entities and fires when they die.
#pragma once

#include <cstdint>
#include <vector>

#include "game/script/trigger.h"

class vzDestroyEntity : public vzTrigger {
    VZ_CLASS(vzDestroyEntity, vzTrigger, names::vzDestroyEntity)
public:
    // Destroys every entity its links answer; never fires them.
    void Trigger(int32_t activator) override;
};

class vzHurtEntity : public vzTrigger {
    VZ_CLASS(vzHurtEntity, vzTrigger, names::vzHurtEntity)
public:
    // The damage kinds the editor offers: fire, explosion, bullet, hit. Any other kind is kept
    // as read and counts unscaled (ScaleDamage).
    static constexpr int32_t kDefaultKind = 3;

    // Runs only where the mission runs: not mirrored.
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    std::vector<int32_t> targetNodes;
    int32_t sourceNode = 0;
    int32_t damageKind = kDefaultKind;
    float damageAmount = 0.0f;
};

class vzEntityKilledEvent : public vzTrigger {
    VZ_CLASS(vzEntityKilledEvent, vzTrigger, names::vzEntityKilledEvent)
public:
    enum KeptMode : int32_t { KeepVictim = 0, KeepKiller = 1 };
    enum CountMode : int32_t { EveryDeath = 0, LastDeath = 1 };

    vzEntityKilledEvent();
    // Subscribes to the activator, or to the entities it answers; enabled or not.
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnEntityKilled(void* payload, int32_t size, uint32_t flags);
    void OnGetTarget(void* payload);

    int32_t kept = 0;
    std::vector<int32_t> watched;
    int32_t keptMode = KeepVictim;
    int32_t countMode = EveryDeath;
};
