// What the human driver's display shows of the car's weapon (its HUD icon and its load):
// WeaponDisplayHooks(), a part of the game's links (game/world/game_links.h); unset, or for a car
// without a weapon, the display shows no weapon.
#pragma once

#include "game/world/game_links.h"
