// The effects the city's lamps draw with: the halos of street lights and traffic-light bulbs come
// from the game's halo particle groups, and their ground pools are decals of one shared type per
// pool texture, drawn additively. The world reaches them through LampEffects()
// (game/world/game_links.h).
#pragma once

#include "game/world/world_geometry.h"

struct vzDecalType;

// A particle of the halo group of the texture, still, drawn only in the frames it is shown; an
// empty halo without the group.
vzHaloParticle TakeLampHalo(const char16_t* texture, const vzVec3& point, const vzColour& colour);
// Shows the halo this frame in the colour.
void ShowLampHalo(const vzHaloParticle& halo, const vzColour& colour);
// Gives the particle back to its group (nothing once the group is gone).
void ReleaseLampHalo(vzHaloParticle& halo);
// Queues the pool for this frame's decal pass (only a type registered with the game's renderer).
void DrawLampPool(const vzPoolDecal& pool);
// The shared pool type of the texture for the game's decal renderer, made and registered on the
// first call with that renderer; null without a decal renderer.
vzDecalType* LampPoolType(const char16_t* texture);
// Unregisters the pool types and frees their textures (the game's end).
void ReleaseLampPoolTypes();
