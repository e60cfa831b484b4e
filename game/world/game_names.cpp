// The game's message size table look-up, the network allow-list entries and the car class test.
#include "game/world/game_names.h"

#include "engine/net/net_frame.h"

int32_t GameMessageSize(int32_t messageId) {
    for (const vzGameMessageInfo& info : kGameMessages)
        if (info.name.id == messageId) return info.size;
    return -1;
}

void RegisterGameNetMessages() {
    for (const vzGameMessageInfo& info : kGameMessages)
        if (info.wire) RegisterNetMessage(info.name.id, info.size);
}

bool IsCarClass(int32_t classId) {
    // The cop car and the tank are cars with extras.
    return classId == names::vzCar.id || classId == names::vzCarCop.id || classId == names::vzTank.id;
}
