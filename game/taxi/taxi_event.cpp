// The taxi event node: relays a passenger's outcome to its links.
#include "game/taxi/taxi_event.h"

void vzTaxiEvent::SaveFields(vzSerialWriter& w) { w.WriteInt(EventType); }

void vzTaxiEvent::LoadFields(vzSerialReader& r) { EventType = r.ReadInt(); }

void vzTaxiEvent::Relay(int32_t activator) {
    if (enabled) FireLinksFrom(activator);
}
