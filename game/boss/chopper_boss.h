// vzChopperBoss: the helicopter enemy a mission places with the spawn-boss node. It takes the
// heaviest of the targets the script gave it, sidesteps once, then closes to 1000 units of the
// target and hovers facing it, firing bursts of rockets at the point where the target will be
// three seconds later. It has 4000 hit points (bullets count a tenth), smokes as it is damaged,
// and when destroyed it falls spinning and tells its listeners once.
//
// The host runs its choices and its firing. It tells the clients its pose and target once a
// second (vzChopperData, 32 bytes) and each rocket it fires (vzChopperRocket, 28 bytes); a
// client's boss only follows those. Both payloads come from the wire: their sizes and values are
// checked before use, and only the host's frames (flags 0 on a client) are taken.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "game/world/game_names.h"

class vzModelInstance;
class vzSound;

// The wire forms of the boss's messages (little-endian, fixed sizes).
struct vzChopperDataRecord {
    vzVec3 position;
    vzQuat rotation;
    int32_t target = 0;
};
struct vzChopperRocketRecord {
    vzVec3 position;
    vzVec3 direction;
};
constexpr int32_t kChopperDataSize = 32;
constexpr int32_t kChopperRocketSize = 28;
void EncodeChopperData(const vzChopperDataRecord& record, uint8_t* out);
// False for a short payload or values that are not finite.
bool DecodeChopperData(const void* payload, int32_t size, vzChopperDataRecord& out);
void EncodeChopperRocket(const vzChopperRocketRecord& record, uint8_t* out);
bool DecodeChopperRocket(const void* payload, int32_t size, vzChopperRocketRecord& out);

class vzChopperBoss : public vzObject {
    VZ_CLASS(vzChopperBoss, vzObject, names::vzChopperBoss)
public:
    enum State : int32_t { kApproach = 1, kAttack = 2, kDestroyed = 3 };

    static constexpr float kHitPoints = 4000.0f;
    // Bullets (damage kind 2) count this share after the class scaling.
    static constexpr float kBulletShare = 0.1f;
    static constexpr uint32_t kBodyCategory = 0x8004;
    static constexpr uint32_t kBodyCollide = 4;
    // The sidestep speed of the approach, the closing speed and the distance it holds.
    static constexpr float kSidestepSpeed = 250.0f;
    static constexpr float kCloseSpeed = 500.0f;
    static constexpr float kHoldDistance = 1000.0f;
    // The rockets aim where the target will be this many seconds later.
    static constexpr float kLeadTime = 3.0f;
    static constexpr float kAimJitter = 0.02f;
    static constexpr float kFirstBurstPause = 3.5f;
    static constexpr float kFallSpeed = 100.0f;
    static constexpr float kDataInterval = 1.0f;
    // The rotor nodes of the model turn this far on every update.
    static constexpr float kRotorTurn = 10.0f;

    vzChopperBoss();
    ~vzChopperBoss() override;

    // Puts the boss into the game under the handle at the pose, with the script's target list:
    // body in the physics space, approach state, rotor sound looping. False (nothing added) when
    // there is no game or the handle is taken.
    bool Spawn(const vzVec3& position, const vzQuat& rotation, const std::vector<int32_t>& targetList, int32_t handle);

    virtual void OnGameReset();
    virtual void OnOrientation(void* payload, int32_t size, uint32_t flags);
    virtual void OnGetGeometry(void* payload, int32_t size, uint32_t flags);
    virtual void OnTargetMessage(void* payload, int32_t size, uint32_t flags);
    virtual void Update(float* dt, int32_t size, uint32_t flags);
    virtual void OnVisTest(void* payload, int32_t size, uint32_t flags);
    virtual void Render(void* payload, int32_t size, uint32_t flags);
    virtual void OnDamage(void* payload, int32_t size, uint32_t flags);
    virtual void OnAddEntityListener(int32_t* handle, int32_t size, uint32_t flags);
    virtual void OnDelEntityListener(int32_t* handle, int32_t size, uint32_t flags);
    virtual void OnChopperData(void* payload, int32_t size, uint32_t flags);
    virtual void OnChopperRocket(void* payload, int32_t size, uint32_t flags);

    vzVec3 GetPosition() const { return body->GetPosition(); }
    vzQuat GetOrientation() const { return body->GetOrientation(); }

    std::unique_ptr<vzModelInstance> model;
    float hitPoints = kHitPoints;
    float maxHitPoints = kHitPoints;
    std::vector<int32_t> listeners;
    std::unique_ptr<vzGeomBox> body;
    std::vector<int32_t> targets;
    int32_t currentTarget = 0;
    int32_t state = kApproach;
    float burstPause = 0.0f;
    float shotTimer = 0.0f;
    int32_t burstLeft = 0;
    vzSound* rotorSound = nullptr;
    float dataTimer = 0.0f;
    // Rockets fired so far (on a client: the host's rockets it launched).
    int32_t rocketsFired = 0;

private:
    // The host's choice among the targets' entities; false when none has a weight.
    bool ChooseTarget();
    // The launch of one rocket (both sides): its sound and the rocket.
    void Launch(const vzVec3& position, const vzVec3& direction);
    void TurnRotors();
    void Smoke(float dt, const vzVec3& position);
};

// Whether this machine makes the boss's choices: no network client, or a network host.
bool BossDecidesHere();
