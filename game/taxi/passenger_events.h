// The passengers' messages and the table of the twelve outcomes of a taxi fare: per outcome the
// centre text, the game message (with its voice), a pattern of one-shot sounds and the mission
// nodes it triggers.
//
// Wire payloads (little-endian): vzPassengerEnter and vzPassengerSwitch {int32 car},
// vzPassengerLeave {int32 reason}, vzPassengerUpdate {3 floats position, 4 floats rotation
// x y z w, float ragdoll time}, vzCreatePassengerMessage {int32 new handle, int32 destination}.
// The others travel only inside the process.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/registry.h"
#include "engine/core/string.h"

class vzSerialReader;
class vzSerialWriter;

namespace msg {
VZ_REGNAME(vzPassengerAIData);
VZ_REGNAME(vzPassengerData);
VZ_REGNAME(vzPassengerUpdate);
VZ_REGNAME(vzPassengerEnter);
VZ_REGNAME(vzPassengerSwitch);
VZ_REGNAME(vzPassengerLeave);
VZ_REGNAME(vzAddPassenger);
VZ_REGNAME(vzDelPassenger);
VZ_REGNAME(vzCreatePassengerMessage);
}  // namespace msg

namespace names {
VZ_REGNAME(vzPassenger);
VZ_REGNAME(vzPassengerEvents);
}  // namespace names

constexpr int32_t kPassengerCarBytes = 4;  // enter, switch
constexpr int32_t kPassengerLeaveBytes = 4;
constexpr int32_t kPassengerUpdateBytes = 32;
constexpr int32_t kCreatePassengerBytes = 8;

// Why a passenger leaves its taxi (vzPassengerLeave).
enum vzLeaveReason : int32_t { kLeaveTimeout = 0, kLeaveMad = 1, kLeaveArrived = 2 };

// The outcomes in table order; the number is the event type of the taxi event nodes.
enum vzPassengerEventType : int32_t {
    kEventStart = 0,
    kEventPlayerPickup,
    kEventEnemyPickup,
    kEventLosePassenger,
    kEventWinPassenger,
    kEventPlayerDeliver0,  // good
    kEventPlayerDeliver1,  // average
    kEventPlayerDeliver2,  // bad
    kEventEnemyDeliver,
    kEventFailedPlayer,
    kEventFailedEnemy,
    kEventFailedMad,
    kPassengerEventCount
};

struct PassengerEvent {
    int32_t displayText = -1;  // language key of the centre text; fixed, not saved
    int32_t message = -1;  // language key of the game message
    vzString soundPattern;
    std::vector<int32_t> targets;
};

// In-process payloads.
struct vzPassengerAIQuery {
    int32_t car = 0;  // in: the asking car
    vzVec3 position;  // out
    uint8_t carriedByLocalPlayer = 0;  // out
    uint8_t finished = 0;  // out
};

struct vzAddPassengerQuery {
    int32_t passenger = 0;
    std::vector<int32_t>* delivery = nullptr;  // out
    std::vector<int32_t>* failure = nullptr;  // out
};

// vzGetName: the text the receiver writes.
struct vzNameQuery {
    vzString* text = nullptr;
};

class vzPassengerEvents {
public:
    // Defaults: display text 99100 + type, message 90000 + 10 x type + a variant drawn from the
    // game's generator (one per entry, in order), sound "Passenger_<name>*.WAV".
    vzPassengerEvents();

    // The event's name as the sound patterns and the editor list use it.
    static const char* Name(int32_t type);

    // Per entry: int32 message, string sound pattern. Reading from data version 36 on holds the
    // first entry (older dumps start at the second and keep the first's defaults).
    void Save(vzSerialWriter& w) const;
    void Load(vzSerialReader& r);

    PassengerEvent entries[kPassengerEventCount];
};
