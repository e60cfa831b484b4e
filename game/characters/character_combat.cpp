// vzCharacter's damage, hit reactions, blood, death and listeners, and its contact handler (the
// planes of the body's world test and the blows of its attack volume).
#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/core/scene.h"
#include "engine/render/animation.h"
#include "engine/render/skeleton.h"
#include "game/characters/character.h"
#include "game/characters/ped_combat.h"
#include "game/characters/people_hooks.h"
#include "game/characters/smart_ped.h"
#include "game/effects/emitters.h"
#include "game/world/world.h"
#include "game/characters/ped_vectors.h"

void vzCharacter::OnDamage(vzDamageMessage* damage) {
    if (damage == nullptr || IsDead()) return;
    // 1.-2.
    const float amount = ScaleDamage(damage->amount, damage->kind, kDamageClassPeople);
    health -= amount;
    // 3.
    if (driver != nullptr && GameLinks().people.addDamageFlash)
        GameLinks().people.addDamageFlash(driver, amount / maxHealth * 10.0f);
    // 4. At most one hit sound every one to two seconds.
    if (hitSoundTime < 0.0f) {
        if (hitSounds.empty()) {
            LogPrint("No hitsounds for character");
        } else {
            const vzString& sound = hitSounds[static_cast<size_t>(vzRand()) % hitSounds.size()];
            if (vzAudio* audio = Audio())
                audio->PlaySound3D(sound, position, 100.0f, 500.0f, PedEffectsVolume(), nullptr);
        }
        hitSoundTime = RandomRange(1.0f, 2.0f);
    }
    // 5. Death.
    if (health > 0.0f) return;
    if (!Busy()) {
        moveForward = moveSide = 0.0f;
        for (vzSound* s : steps)
            if (s != nullptr) s->Stop();
        QueueIdle(GunVariant());
    }
    health = 0.0f;
    SetFiring(false);
    vzAnimation* death = damage->reaction == 2 ? dieB : dieF;
    if (skeleton && death != nullptr) skeleton->PlayAnimation(death, 0.0f, 1, 0.25f, 1.5f);
    const int32_t killer = KillerHandle(*damage, id);
    for (const int32_t listener : std::vector<int32_t>(listeners)) {
        vzEntityKilled killed{killer, id};
        SendEntityKilled(scene, listener, killed);
    }
}

void vzCharacter::OnExtDamage(vzExtDamageMessage* damage) {
    if (damage == nullptr || IsDead()) return;
    // 1. Blood: a particle group at capacity hands out none, and the drop is then skipped.
    pedcombat::SpillBlood(bloodBudget, damage->damage.amount, damage->hitPoint);
    // 2. The hit reaction.
    vzAnimation* reaction = damage->damage.reaction == 1 ? hitH : (damage->damage.reaction == 2 ? hitL : nullptr);
    if (reaction != nullptr && skeleton) {
        skeleton->PlayAnimation(reaction, 0.0f, 1, 0.1f, 1.0f);
        hitReaction = 1;
        hitReactionTime = reaction->GetLength(false);
    }
    // 3.
    OnDamage(&damage->damage);
}

void vzCharacter::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    // The character resolves its own contacts: no contact joint for any of them.
    contact->accept = 0;
    vzGeom* own = contact->geom;
    vzGeom* other = contact->other;
    if (own == nullptr || other == nullptr) return;
    // The attack volume strikes another entity once per attack.
    for (AttackVolume& volume : attackVolumes) {
        if (own != volume.sphere.get()) continue;
        vzObject* victim = other->owner;
        if (!pedcombat::NewVictim(hitVictims, this, victim)) return;
        pendingBlows_.push_back({victim->id, pedcombat::Blow(this, kAttackDamage, position, contact->position)});
        return;
    }
    if (own != body.get() || other->owner == this || !(contact->depth > 0.0f)) return;
    float depth = contact->depth;
    if ((other->GetCategoryBits() & 1) == 0) depth *= 0.5f;
    // The plane's normal points out of the other side toward the body.
    vzVec3 n = pedvec::Unit(contact->normal);
    if (vzVec3::Dot(n, body->GetPosition() - contact->position) < 0.0f) n = -n;
    const float distance = vzVec3::Dot(n, contact->position);
    for (ContactRecord& record : contacts) {
        if (std::fabs(record.normal.x - n.x) < 0.1f && std::fabs(record.normal.y - n.y) < 0.1f &&
            std::fabs(record.normal.z - n.z) < 0.1f && std::fabs(record.distance - distance) < 1.0f) {
            record.depth = std::max(record.depth, depth);
            return;
        }
    }
    contacts.push_back({n, distance, depth});
    if (n.y > 0.707f) fallSpeed = 10.0f;
}

void vzCharacter::DealPendingBlows() {
    std::vector<PendingBlow> blows;
    blows.swap(pendingBlows_);
    for (PendingBlow& pending : blows) {
        vzObject* victim = scene != nullptr ? scene->Find(pending.victim) : nullptr;
        if (victim != nullptr) DeliverExtDamage(victim, pending.blow);
    }
}
