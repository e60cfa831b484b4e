// The driver nodes: vzCreateAIDriver gives the cars it stands for a computer opponent,
// vzDestroyAIDriver takes the drivers of its links' cars out again, and vzCreateHumanDriver seats
// the local player in a car and on a character and points the game camera at the player. They
// run where the mission runs and send nothing to the clients themselves (the car's device and
// records carry what the peers must see).
//
// A node or entity handle stands for the last entity it answers to vzGetTriggerTarget.
#pragma once

#include <cstdint>
#include <vector>

#include "game/script/trigger.h"

class vzCar;

// The last entity the handle answers to vzGetTriggerTarget; 0 when it answers none.
int32_t LastTriggerTarget(vzScene* scene, int32_t handle);

class vzCreateAIDriver : public vzTrigger {
    VZ_CLASS(vzCreateAIDriver, vzTrigger, names::vzCreateAIDriver)
public:
    static constexpr float kDefaultMaxSpeed = 1000000.0f;

    vzCreateAIDriver();
    // Equips each source's car (else the activator's), then fires its links.
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    // The equipped cars still in the game.
    void OnGetTarget(void* payload);
    // The pair is never tested.
    void OnCollisionCull(void* payload, int32_t size, uint32_t flags);
    // Puts a new computer driver into the car (any driver it had is detached and destroyed).
    void Equip(vzCar* car);

    std::vector<int32_t> carSources;
    // Fields of the editor's dialog that the game keeps but gives no effect: the weapon level,
    // the path and spawn flags, the first path node and the rocket flag.
    int32_t weaponLevel = 0;
    uint8_t followPath = 0;
    uint8_t spawnNear = 0;
    uint8_t deviceOn = 0;
    uint8_t respawnNear = 0;
    vzString firstPathNode;
    uint8_t aiOption2 = 0;
    uint8_t lightsOn = 0;
    uint8_t spawnRockets = 0;
    float maxSpeed = kDefaultMaxSpeed;
    float throttleLevel = 1.0f;
    std::vector<int32_t> targets;
    uint8_t useWeapons = 1;
    uint8_t aiOption1 = 1;
    uint8_t aiOption3 = 0;
    vzString driverModel;
    float targetWeight = 0.5f;
    // Not saved: the cars this node has equipped.
    std::vector<int32_t> equippedCars;
};

class vzDestroyAIDriver : public vzTrigger {
    VZ_CLASS(vzDestroyAIDriver, vzTrigger, names::vzDestroyAIDriver)
public:
    // Destroys the drivers of the cars its links answer (the links are not fired).
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    uint8_t resetControls = 0;
};

class vzCreateHumanDriver : public vzTrigger {
    VZ_CLASS(vzCreateHumanDriver, vzTrigger, names::vzCreateHumanDriver)
public:
    vzCreateHumanDriver();
    // Seats the local player in the targets' car and character (else the activator's), then
    // fires its links.
    void Trigger(int32_t activator) override;
    // Takes the created driver out of its car and character and destroys it.
    void Reset() override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    // The local player proxy.
    void OnGetTarget(void* payload);

    std::vector<int32_t> targets;
    // Not saved: the driver this node made last.
    int32_t createdDriver = 0;
};
