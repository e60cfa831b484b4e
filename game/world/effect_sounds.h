// The game's sound-effect group: every effect, weapon, car, pedestrian and world sound joins it
// (a loaded sound) or plays at its volume (a one-shot), so that the effects-volume option sets
// them all and the menus mute them together. The group belongs to the front end; the program
// names it once at its start (InstallFrontEndLinks) and no game library makes one of its own.
#pragma once

#include "game/world/program_links.h"

class vzSoundGroup;

// Where the program put the group is EffectSoundGroup() (program_links.h); null until it does.

// The group. While the program has named none (a library's tests), the engine's own group stands
// in, and the first use says so in the log.
vzSoundGroup& GameEffectsGroup();
// The group's effective volume now: the volume of a one-shot effect.
float EffectsVolume();
