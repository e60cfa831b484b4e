// What the projectiles share: the game's container and physics world, their sounds (loaded
// through the audio device into the effects' sound group), the hit-sound choice of grenades and
// mines, and the end of every projectile pool with the game module.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"

class vzGeom;
class vzPhysicsWorld;
class vzScene;
class vzSound;

// The game's container and physics world; null without a game module.
vzScene* ProjectileScene();
vzPhysicsWorld* ProjectilePhysics();

// A 3-D sound loaded once for an object, with its distance pair, in the effects' sound group
// (null without an audio device or when the file is missing).
vzSound* LoadProjectileSound(const vzString& name, float minDistance, float maxDistance);
void FreeProjectileSound(vzSound*& sound);

// The bare names matching the pattern, sorted; the fallback alone when none matches.
std::vector<vzString> SoundChoices(const vzString& pattern, const vzString& fallback);

// The scene handle of a geometry's owner (0 for none or an owner outside any container).
int32_t OwnerHandle(vzGeom* geom);

// Deletes the released projectiles of every kind and their shared models (the game's end).
void FreeProjectiles();
