// The player proxy that a driver without a person makes for itself: it joins the game's container
// at once (when there is a game) and the driver is linked to it. A proxy that could join no
// container stays with its driver and is deleted with it.
#pragma once

class vzDriver;
class vzPlayer;

// Makes the proxy, adds it to the game's container and links the driver to it.
vzPlayer* MakeOwnPlayer(vzDriver* driver);
// Deletes the driver's proxy when it is in no container (called from the driver's destructor).
void DropOwnPlayer(vzDriver* driver);
