// The game's effect singletons: InstallGameEffects hands the game module the operations that make
// them when a game module is built (the decal renderer, the four emitters, the five halo groups
// and the particle renderer, in that order) and end them with it.
#pragma once

#include <cstdint>

class vzCamera;
class vzGameMLP;

void InstallGameEffects();
// What the installed operations run.
void CreateGameEffects(vzGameMLP& game);
void DestroyGameEffects(vzGameMLP& game);
// Queues the world's decal mark n when it is near enough and in the camera's view; false once the
// ring overwrote it.
bool DrawWorldMark(uint32_t mark, vzCamera* camera);

// The halo groups' textures, all drawn additively.
inline constexpr const char16_t* kHaloTextures[5] = {u"Halo02.VZT", u"halo_copred.VZT", u"halo_copblue.VZT",
                                                     u"Halo01.VZT", u"StreetHalo.VZT"};
