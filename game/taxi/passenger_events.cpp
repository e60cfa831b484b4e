// The passenger event table: defaults, names and its part of a mission dump.
#include "game/taxi/passenger_events.h"

#include "engine/core/rand.h"
#include "game/script/serializer.h"

namespace {

// Fills, names and stores the outcome table of a fare. One index ties the names, text keys, sound
// patterns and saved records together, so this list must keep the order of vzPassengerEventType.
constexpr const char* kEventNames[kPassengerEventCount] = {
    "Start",          "PlayerPickup",   "EnemyPickup",  "LosePassenger", "WinPassenger", "PlayerDeliver0",
    "PlayerDeliver1", "PlayerDeliver2", "EnemyDeliver", "FailedPlayer",  "FailedEnemy",  "FailedMad"};

// The first dumps without the Start entry.
constexpr int32_t kStartEntryVersion = 36;

}  // namespace

vzPassengerEvents::vzPassengerEvents() {
    for (int32_t i = 0; i < kPassengerEventCount; ++i) {
        PassengerEvent& e = entries[i];
        e.displayText = 99100 + i;
        // Keys are spaced by ten: entry 3 starts at 90030 and the remainder picks the variant.
        e.message = 90000 + 10 * i + vzRand() % 10;
        e.soundPattern = Format("Passenger_%s*.WAV", WideFromNarrow(kEventNames[i]));
    }
}

const char* vzPassengerEvents::Name(int32_t type) {
    return type >= 0 && type < kPassengerEventCount ? kEventNames[type] : "";
}

void vzPassengerEvents::Save(vzSerialWriter& w) const {
    for (const PassengerEvent& e : entries) {
        w.WriteInt(e.message);
        w.WriteString(e.soundPattern);
    }
}

void vzPassengerEvents::Load(vzSerialReader& r) {
    // A version 35 dump starts at entry 1, leaving entry 0 with the constructor's defaults.
    for (int32_t i = r.dataVersion >= kStartEntryVersion ? 0 : 1; i < kPassengerEventCount; ++i) {
        entries[i].message = r.ReadInt();
        entries[i].soundPattern = r.ReadString();
    }
}
