// The payloads by which world objects query and hurt each other (orientation, geometry, target
// data, volume reports, damage, deaths), the send-by-handle operations and the damage kinds.
//
// These payloads travel only inside the process: senders pass sizeof of the struct, so payloads
// that hold a pointer (geometry, target, damage) are larger on a 64-bit build than the 32-bit
// layouts the game's message table lists. None of them is a network message (kGameMessages marks
// them local), and a pointer-carrying payload must never be put on the wire.
#pragma once

#include <cstddef>
#include <cstddef>
#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

class vzGeom;

// Damage kinds (the kind field) and the classes of the damage-scale table.
enum vzDamageKind : int32_t {
    kDamageFire = 0,  // burning spots, the flame thrower
    kDamageBlast = 1,  // explosions, direct missile and rocket hits, crashes
    kDamageBullet = 2,
    kDamageBodyImpact = 3,  // blows of people
    kDamageDeadlyPlace = 4,  // the kill plane and deadly world objects
};
constexpr int32_t kDamageClassPeople = 1;
constexpr int32_t kDamageClassVehicles = 2;

// vzOrientation: position and unit rotation, written by the receiver.
struct vzOrientation {
    vzVec3 position;
    vzQuat rotation;
    void Init() { *this = vzOrientation{}; }
};

// vzGetGeometry: the geometry the receiver collides with.
struct vzGetGeometry {
    vzGeom* geometry = nullptr;
};

// vzVolumeEnter, vzVolumeLeave and vzVolumeNear: the entity a detector follows (0 when it stands
// still) and the watched entity that entered or left.
struct vzVolumeReport {
    int32_t attached = 0;
    int32_t entity = 0;
};

// vzTargetMessage: what lock-on and seekers know of a target; weight 0 = not a target.
struct vzTargetMessage {
    vzGeom* geometry = nullptr;
    vzVec3 position;
    vzQuat rotation;
    vzVec3 velocity;
    float health = 0.0f;
    float maxHealth = 0.0f;
    float size = 0.0f;
    float weight = 0.0f;
    void Init() { *this = vzTargetMessage{}; }
};

// vzDamageMessage: a blow. source is the damaging entity's message interface (null: nobody to
// blame); victim the only geometry meant to be hurt (null: whoever receives it).
struct vzDamageMessage {
    vzObject* source = nullptr;
    vzVec3 direction;
    vzGeom* victim = nullptr;
    float amount = 0.0f;
    int32_t kind = 0;
    int32_t reaction = 0;  // the hit reaction of the character on foot; every sender writes 0
    uint8_t force = 0;  // 1: apply even where the receiver would ignore damage
    void Init(float damage, int32_t damageKind) {
        *this = vzDamageMessage{};
        amount = damage;
        kind = damageKind;
    }
};

// vzExtDamageMessage: the plain damage first (so the same buffer can be resent as plain damage),
// then where and from where the hit came.
struct vzExtDamageMessage {
    vzDamageMessage damage;
    vzVec3 hitPoint;
    vzVec3 hitDirection;
    int32_t spare = 0;
    void Init(float amount, int32_t kind) {
        *this = vzExtDamageMessage{};
        damage.Init(amount, kind);
    }
};

// vzEntityKilled: the killer (the victim itself when there was no source) and the victim.
struct vzEntityKilled {
    int32_t killer = 0;
    int32_t victim = 0;
};

static_assert(sizeof(vzOrientation) == 28 && sizeof(vzVolumeReport) == 8 && sizeof(vzEntityKilled) == 8);
static_assert(offsetof(vzExtDamageMessage, damage) == 0);

// Send by handle: 0 for handle 0, no scene, no object under the handle; else the object's answer
// (non-zero exactly when its class binds the message). The payload is filled in place.
int32_t QueryOrientation(vzScene* scene, int32_t handle, vzOrientation& payload, uint32_t flags = 0);
int32_t QueryGeometry(vzScene* scene, int32_t handle, vzGetGeometry& payload, uint32_t flags = 0);
int32_t SendVolumeEnter(vzScene* scene, int32_t handle, vzVolumeReport& payload, uint32_t flags = 0);
int32_t SendVolumeLeave(vzScene* scene, int32_t handle, vzVolumeReport& payload, uint32_t flags = 0);
int32_t SendVolumeNear(vzScene* scene, int32_t handle, vzVolumeReport& payload, uint32_t flags = 0);
int32_t SendTargetMessage(vzScene* scene, int32_t handle, vzTargetMessage& payload, uint32_t flags = 0);
int32_t SendDamageMessage(vzScene* scene, int32_t handle, vzDamageMessage& payload, uint32_t flags = 0);
int32_t SendEntityKilled(vzScene* scene, int32_t handle, vzEntityKilled& payload, uint32_t flags = 0);

// Extended damage: sent as vzExtDamageMessage; when the receiver does not bind it, the same
// buffer goes again as plain vzDamageMessage. Either way the receiver hears of it once.
int32_t SendExtDamageMessage(vzScene* scene, int32_t handle, vzExtDamageMessage& payload, uint32_t flags = 0);
// The same to a receiver already in hand (a contact's other body, a touched geometry's owner).
int32_t DeliverDamage(vzObject* receiver, vzDamageMessage& payload, uint32_t flags = 0);
int32_t DeliverExtDamage(vzObject* receiver, vzExtDamageMessage& payload, uint32_t flags = 0);

// The common shape of damage receivers: nothing when health is already 0 or
// below; otherwise the amount
// scaled by the receiver's class (ScaleDamage) comes off the health. True when this blow killed.
bool ApplyDamage(float& health, const vzDamageMessage& damage, int32_t damageClass);

// The killer handle of a death: the source's id, or the victim's own when there is no source
// (or the source is not in a container).
int32_t KillerHandle(const vzDamageMessage& damage, int32_t victim);
