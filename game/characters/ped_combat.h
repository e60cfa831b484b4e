// What the people's two combat models share: the blood a hit spills and the blow a striking limb
// or attack volume deals.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "game/effects/entity_messages.h"

class vzObject;

namespace pedcombat {

// Adds two blood drops a point of `damage` to `carry` and spills the whole ones at `at`, flying
// out at random. A particle group at capacity hands out none, and the drop is then skipped.
void SpillBlood(float& carry, float damage, const vzVec3& at);

// Whether `victim` is a new one for the attack under way: not none, not the striker itself and
// not in `struck` yet, where it is then recorded.
bool NewVictim(std::vector<int32_t>& struck, const vzObject* striker, const vzObject* victim);

// The blow of `amount` body-impact damage from `striker`, standing at `strikerPosition`, landing
// at `hitPoint`.
vzExtDamageMessage Blow(vzObject* striker, float amount, const vzVec3& strikerPosition, const vzVec3& hitPoint);

}  // namespace pedcombat
