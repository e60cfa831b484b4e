// The player proxy that a driver without a person makes for itself: it joins the game's container
// at once (when there is a game) and the driver is linked to it. A proxy that could join no
// container stays with its driver and is deleted with it.
#pragma once

#include "engine/core/object.h"
#include "engine/core/registry.h"

class vzDriver;
class vzPlayer;

// Makes the proxy, adds it to the game's container and links the driver to it.
vzPlayer* MakeOwnPlayer(vzDriver* driver);
// Deletes the driver's proxy when it is in no container (called from the driver's destructor).
void DropOwnPlayer(vzDriver* driver);

// What a computer driver's constructor does: registers on Driver its handlers for joining and
// leaving the scene, the update and drawing, and makes the driver its own player.
template <class Driver>
void StartComputerDriver(Driver* driver) {
    objdetail::Register<Driver, msg::vzSceneAdd.id, &Driver::OnSceneAdd>();
    objdetail::Register<Driver, msg::vzSceneDel.id, &Driver::OnSceneDel>();
    objdetail::Register<Driver, msg::vzUpdate.id, &Driver::Update>();
    objdetail::Register<Driver, msg::vzRender.id, &Driver::Render>();
    MakeOwnPlayer(driver);
}
