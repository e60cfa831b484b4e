// The game's effect singletons: the game links (game/world/game_links.h, EffectsService) give the
// game module the operations that make them when a game module is built (the spark renderer, the decal renderer, the car-shadow
// renderer, the four emitters, the explosion maker with the explosion kinds, the five halo groups,
// the particle renderer and the view ray, in that order), make the level's lens flare at its
// first loading step, and end them with it (with what lives outside its container: the view
// ray, the released debris bursts, casings, explosions and projectiles, their shared models and
// sounds, and the explosion kinds).
#pragma once

#include <cstdint>

#include "game/world/effect_sounds.h"

class vzCamera;
class vzGameMLP;
class vzLensFlare;
class vzSoundGroup;

// What the game module's effects links run.
void CreateGameEffects(vzGameMLP& game);
void DestroyGameEffects(vzGameMLP& game);
// Queues the world's decal mark n when it is near enough and in the camera's view; false once the
// ring overwrote it.
bool DrawWorldMark(uint32_t mark, vzCamera* camera);
void LoadLevelEffects(vzGameMLP& game);

// The level's lens flare; null while there is none.
vzLensFlare*& LensFlare();

// The halo groups' textures, all drawn additively.
inline constexpr const char16_t* kHaloTextures[5] = {u"Halo02.VZT", u"halo_copred.VZT", u"halo_copblue.VZT",
                                                     u"Halo01.VZT", u"StreetHalo.VZT"};
