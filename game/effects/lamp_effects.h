// The effects the city's lamps draw with: the halos of street lights and traffic-light bulbs come
// from the game's halo particle groups, and their ground pools are decals of one shared type per
// pool texture, drawn additively. InstallLampEffects hands these to the world (LampEffects in
// game/world/world_geometry.h); InstallGameEffects calls it.
#pragma once

struct vzDecalType;

void InstallLampEffects();
// The shared pool type of the texture for the game's decal renderer, made and registered on the
// first call with that renderer; null without a decal renderer.
vzDecalType* LampPoolType(const char16_t* texture);
// Unregisters the pool types and frees their textures (the game's end).
void ReleaseLampPoolTypes();
