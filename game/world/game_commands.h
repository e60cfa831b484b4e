// The console commands of a "-TEST" start: moving the player, tuning the camera set-ups, editing
// the sky's lights, fog and lens flare and writing them back, and the debug switches.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/math.h"
#include "game/world/game_links.h"

class vzGameMLP;
struct vzCamSetup;

// What the commands and the debug keys need of the player: PlayerCommandService() (game_links.h).

// The sky light the light commands and the light-edit keys work on (0..5: static 1..3, dynamic
// 1..3).
int32_t& CurrentLightIndex();

// Registers the commands with the game module (a "-TEST" start does so at construction).
void RegisterGameCommands(vzGameMLP& game);
