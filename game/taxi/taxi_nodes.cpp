// Registration of the passenger nodes and of the passengers' wire messages.
#include "game/taxi/taxi_nodes.h"

#include "engine/net/net_frame.h"
#include "game/script/script_loader.h"
#include "game/taxi/dropoff.h"
#include "game/taxi/passenger_creation.h"
#include "game/taxi/passenger_events.h"
#include "game/taxi/rival_taxi.h"
#include "game/taxi/taxi_event.h"

// Must run before a mission with these nodes is loaded or a peer's passenger message is expected.
// The flag is set before the work, so a second call returns at once and registers nothing twice.
void InstallPassengerNodes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Static, because registration takes their addresses and those must outlive the call.
    static const vzNodeFactoryOf<vzCreatePassenger> createPassenger;
    static const vzNodeFactoryOf<vzDropoff> dropoff;
    static const vzNodeFactoryOf<vzTaxiEvent> taxiEvent;
    static const vzNodeFactoryOf<vzCreateTaxiDriver> createTaxiDriver;
    RegisterNodeFactory(&createPassenger);
    RegisterNodeFactory(&dropoff);
    RegisterNodeFactory(&taxiEvent);
    RegisterNodeFactory(&createTaxiDriver);
    // Each message is paired with the byte size of its own layout; entering and switching share
    // one. A changed layout needs its constant changed on every peer.
    RegisterNetMessage(msg::vzCreatePassengerMessage.id, kCreatePassengerBytes);
    RegisterNetMessage(msg::vzPassengerEnter.id, kPassengerCarBytes);
    RegisterNetMessage(msg::vzPassengerSwitch.id, kPassengerCarBytes);
    RegisterNetMessage(msg::vzPassengerLeave.id, kPassengerLeaveBytes);
    RegisterNetMessage(msg::vzPassengerUpdate.id, kPassengerUpdateBytes);
}
