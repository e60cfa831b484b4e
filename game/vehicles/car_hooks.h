// What the car asks of the player proxies, drivers and weapons: CarHooks(), a part of the game's
// links (game/world/game_links.h).
#pragma once

#include "game/world/game_links.h"
