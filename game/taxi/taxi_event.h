// vzTaxiEvent: the mission node through which a mission reacts to one outcome of a taxi fare. The
// passengers of a passenger-creating node that links to it trigger it when the outcome of its
// type happens; an enabled node passes the trigger on to its links with the same activator.
//
// Saved fields: EventType (int32, 0 .. 11), then the node's shared part.
#pragma once

#include <cstdint>

#include "game/script/trigger.h"

class vzTaxiEvent : public vzTrigger {
    VZ_CLASS(vzTaxiEvent, vzTrigger, names::vzTaxiEvent)
public:
    vzTaxiEvent() = default;

    void Trigger(int32_t activator) override { Relay(activator); }
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void Relay(int32_t activator);

    int32_t EventType = 0;
};
