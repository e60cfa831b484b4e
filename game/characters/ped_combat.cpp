/*
 * Turns hits into blood drops and builds the damage message of a melee blow. The caller keeps the
 * state between calls: the blood carry, and the list of ids already struck, which NewVictim
 * extends as it answers.
 */
#include "game/characters/ped_combat.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/rand.h"
#include "game/characters/ped_vectors.h"
#include "game/effects/emitters.h"

namespace pedcombat {

void SpillBlood(float& carry, float damage, const vzVec3& at) {
    carry += damage * 2.0f;
    // Rounds up and leaves the excess as a debt: from 0, damage 1.3 makes carry 2.6, the loop runs
    // three times and carry ends at -0.4, which the next hit pays off first.
    while (carry > 0.0f) {
        carry -= 1.0f;
        if (BloodMaker() == nullptr) continue;
        vzParticle* drop = BloodMaker()->NewParticle(vzParticleGroup::ModeNormal);
        if (drop == nullptr) continue;
        drop->position = at;
        drop->velocity = {RandomRange(-0.5f, 0.5f) * 30.0f, RandomRange(-0.5f, 0.75f) * 30.0f,
                          RandomRange(-0.5f, 0.5f) * 30.0f};
    }
}

bool NewVictim(std::vector<int32_t>& struck, const vzObject* striker, const vzObject* victim) {
    if (victim == nullptr || victim == striker) return false;
    if (std::find(struck.begin(), struck.end(), victim->id) != struck.end()) return false;
    struck.push_back(victim->id);
    return true;
}

vzExtDamageMessage Blow(vzObject* striker, float amount, const vzVec3& strikerPosition, const vzVec3& hitPoint) {
    vzExtDamageMessage blow;
    blow.Init(amount, kDamageBodyImpact);
    blow.damage.source = striker;
    blow.hitPoint = hitPoint;
    blow.hitDirection = pedvec::Unit(strikerPosition - hitPoint);
    return blow;
}

}  // namespace pedcombat
