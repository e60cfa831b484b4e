// vzRemoteDriver: the driver of a car that a network peer controls. It drives nothing itself: the
// car follows its owner's input records and the host's snapshots (vzCarInput, vzCarData). It has
// a player of its own and counts as driven by a person (the car's driver assistance applies).
#pragma once

#include "game/drivers/driver.h"

class vzRemoteDriver : public vzDriver {
    VZ_CLASS(vzRemoteDriver, vzDriver, names::vzRemoteDriver)
public:
    vzRemoteDriver();
    ~vzRemoteDriver() override;
};
