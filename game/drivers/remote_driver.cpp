// vzRemoteDriver: its own player and the person-driven flag.
#include "game/drivers/remote_driver.h"

#include "game/drivers/own_player.h"

vzRemoteDriver::vzRemoteDriver() {
    MakeOwnPlayer(this);
    personDriven = 1;
}

vzRemoteDriver::~vzRemoteDriver() { DropOwnPlayer(this); }
