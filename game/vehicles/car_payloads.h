// In-process payloads of the car's own messages (checkpoints, cash, passenger damage, the
// visibility query). They never leave the process: plain structs, sized with sizeof. The entity
// queries and damage payloads are the effects library's (game/effects/entity_messages.h).
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/registry.h"
#include "game/effects/entity_messages.h"

class vzCamera;
class vzGeom;
class vzObject;

namespace carmsg {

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
