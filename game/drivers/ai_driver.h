// vzAIDriver: the computer opponent of the missions. On every update it chooses, among the
// targets a script gave it (script nodes answer vzGetTriggerTarget with their entities), the
// visible entity of the greatest weight (the nearer of equal ones), drives at it, brakes to a
// stop at a placed marker, backs out when stuck and decides on the car's weapon by the weapon's
// class (ai_rules.h). It writes the car's controls directly.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "game/drivers/driver.h"
#include "game/effects/entity_messages.h"

class vzAIDriver : public vzDriver {
    VZ_CLASS(vzAIDriver, vzDriver, names::vzAIDriver)
public:
    static constexpr float kMaxSpeed = 694.4444f;
    // A marker target (maximum health 0) nearer than this makes the car stop.
    static constexpr float kMarkerStop = 250.0f;
    // The view ray to a target starts this far above the car and runs 1.1 x the distance to the
    // middle of the target's geometry.
    static constexpr float kEyeHeight = 20.0f;

    vzAIDriver();
    ~vzAIDriver() override;

    // As the base's, and the chase state starts over.
    void AddToGame(int32_t handle);

    virtual void OnSceneAdd() {}
    // Takes its player (and with it the player's car) out of the game.
    virtual void OnSceneDel();
    virtual void Update(float* dt, int32_t size, uint32_t flags);
    virtual void Render() {}

    float stuckTime = 0.0f;
    float reverseTime = 0.0f;
    float retargetTime = 0.0f;
    float weaponCooldown = 0.0f;
    vzVec3 goal;
    float maxSpeed = kMaxSpeed;
    float throttleLevel = 1.0f;
    std::vector<int32_t> targets;
    int32_t currentTarget = 0;
    uint8_t useWeapons = 0;
    uint8_t options[3] = {0, 0, 0};

private:
    // Chooses currentTarget among the targets' entities.
    void ChooseTarget(vzCar* car);
    // Whether nothing of the static world stands between the car and the target's geometry.
    bool InView(vzCar* car, const vzTargetMessage& record) const;
    // The target record of currentTarget; false when it does not answer.
    bool RefreshTarget(vzTargetMessage& record) const;
    void Aim(vzCar* car, float dt);
};
