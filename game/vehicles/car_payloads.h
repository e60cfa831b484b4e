// In-process payloads the car answers and sends. They never leave the process: plain structs,
// sized with sizeof. stand-in: the entity queries and damage messages of the effects library
// (vzOrientation, vzTargetMessage, vzDamageMessage, vzExtDamageMessage, vzEntityKilled and their
// send operations) replace the first five once they land; the fields are in the same order.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/registry.h"

class vzCamera;
class vzGeom;
class vzObject;

namespace carmsg {

struct Orientation {
    vzVec3 position;
    vzQuat rotation;
};

struct TargetMessage {
    vzGeom* geometry = nullptr;
    vzVec3 position;
    vzQuat rotation;
    vzVec3 velocity;
    float health = 0.0f;
    float maxHealth = 0.0f;
    float size = 0.0f;
    float weight = 0.0f;
};

// Damage kinds.
enum : int32_t { kDamageFire = 0, kDamageBlast = 1, kDamageBullet = 2, kDamageImpact = 3, kDamageDeadly = 4 };

struct DamageMessage {
    vzObject* source = nullptr;
    vzVec3 direction;
    vzGeom* victim = nullptr;
    float amount = 0.0f;
    int32_t kind = 0;
    int32_t reaction = 0;
    uint8_t force = 0;
};

struct ExtDamageMessage {
    DamageMessage damage;
    vzVec3 hitPoint;
    vzVec3 hitDirection;
    int32_t spare = 0;
};

struct EntityKilled {
    int32_t killer = 0;
    int32_t victim = 0;
};

// The car's own payloads.
struct AddCheckpoint {
    int32_t handle = 0;
    float bonus = 0.0f;
};

struct GetCheckpoint {
    int32_t passed = 0;
    float raceClock = 0.0f;
};

struct GiveCash {
    float amount = 0.0f;
    int32_t payee = 0;
};

struct PassengerDamage {
    float fraction = 0.0f;
    int32_t source = 0;
};

}  // namespace carmsg

namespace carmsg {

// The vzVisTest payload of the visibility grid: camera, pass range, the visible byte the entity
// sets, the render-call byte.
struct VisTest {
    vzCamera* camera = nullptr;
    int32_t firstPass = 0;
    int32_t lastPass = 0;
    uint8_t visible = 0;
    uint8_t renderCall = 1;
    uint8_t padding[2] = {};
    int32_t noWater = 0;
};

}  // namespace carmsg

namespace msg {
// Car messages that the game's name table does not hold yet: the taxi passenger's share of the
// car's damage, and the cash a script gives or asks for.
VZ_REGNAME(vzPassengerDamage);
VZ_REGNAME(vzGiveCash);
VZ_REGNAME(vzGetCash);
}  // namespace msg
