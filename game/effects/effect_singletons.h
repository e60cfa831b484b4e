// What the game module asks of the effects library: InstallGameEffects fills GameEffects() so
// that the game module makes the spark renderer, the car-shadow renderer and the view ray at
// construction, the lens flare at its first loading step, and frees what lives outside its
// container (the view ray, the pools, the shared debris and casing resources) at its end.
#pragma once

class vzLensFlare;
class vzSoundGroup;

// Installs the hooks; repeating it changes nothing.
void InstallGameEffects();

// The level's lens flare; null while there is none.
vzLensFlare*& LensFlare();

// The in-game sound group the effects' sounds join and take their volume from (the program sets
// it); null: the engine's volume group.
vzSoundGroup*& EffectSoundGroup();
