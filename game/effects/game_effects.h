// The game's effect singletons: InstallGameEffects hands the game module the operations that make
// them when a game module is built (the decal renderer, the four emitters, the five halo groups
// and the particle renderer, in that order) and end them with it.
#pragma once

class vzGameMLP;

void InstallGameEffects();
// What the installed operations run.
void CreateGameEffects(vzGameMLP& game);
void DestroyGameEffects(vzGameMLP& game);

// The halo groups' textures, all drawn additively.
inline constexpr const char16_t* kHaloTextures[5] = {u"Halo02.VZT", u"halo_copred.VZT", u"halo_copblue.VZT",
                                                     u"Halo01.VZT", u"StreetHalo.VZT"};
