// vzCarBoost: the car's nitro charge, its force multiplier, its sound and the local player's
// screen effects.
#include <algorithm>

#include "game/vehicles/car.h"
#include "game/world/effect_sounds.h"
#include "game/world/game_mlp.h"

// Burns a charge of at most 1 into a force multiplier that the car's step applies to its drive.
// SetBoosting starts or stops the burn together with its sound. Update then drains the charge step
// by step and ends the burn itself once the charge or the owner's health is 0, and it eases the
// local player's motion blur either way.
vzCarBoost::vzCarBoost(vzCar* car) : owner(car) {
    if (vzAudio* audio = Audio()) {
        sound = audio->LoadSound(u"Boost.WAV", true, false, false);
        if (sound != nullptr) {
            sound->Set3DDistances(500.0f, 1000.0f);
            sound->SetPriority(1.0f);
            GameEffectsGroup().Add(sound);
        }
    }
}

vzCarBoost::~vzCarBoost() {
    if (sound != nullptr) {
        if (vzAudio* audio = Audio()) audio->DestroySound(sound);
    }
}

void vzCarBoost::AddBoost(float amount) { charge = std::min(1.0f, charge + amount); }

void vzCarBoost::SetBoosting(bool on) {
    if (charge < 0.01f) return;
    if (on) {
        if (!boosting && charge > 0.0f) {
            if (sound != nullptr) sound->Play(false);
            boosting = 1;
        }
    } else if (boosting) {
        if (sound != nullptr) sound->Stop();
        boosting = 0;
    }
}

void vzCarBoost::Update(float dt) {
    vzGameMLP* game = GameModule();
    const bool local = owner != nullptr && CarHooks().isLocalPlayerCar && CarHooks().isLocalPlayerCar(owner);
    if (!boosting) {
        if (local && game != nullptr) game->SetMotionBlur(Lerp(game->blurAmount, 1.0f, 3.0f * dt));
        screenValue = 0.0f;
        // While idle the multiplier climbs back towards 3, so a rested boost opens with a strong
        // kick that fades towards 1.1.
        forceMultiplier = Lerp(forceMultiplier, 3.0f, dt * 0.5f);
        return;
    }
    if (local && game != nullptr) game->SetMotionBlur(Lerp(game->blurAmount, 0.2f, 2.0f * dt));
    screenValue = 1.0f;
    forceMultiplier = Lerp(forceMultiplier, 1.1f, dt * 0.5f);
    // The drain follows the multiplier: 0.3 of a full charge a second at 3, 0.11 at 1.1. The clamp
    // yields an exact 0 for the test below.
    charge = std::max(0.0f, charge - dt * forceMultiplier * 0.1f);
    if (charge == 0.0f || (owner != nullptr && owner->health == 0.0f)) {
        if (sound != nullptr) sound->Stop();
        boosting = 0;
    }
    if (sound != nullptr && owner != nullptr && owner->body) {
        sound->Set3DPosition(owner->body->GetPosition());
        sound->Set3DVelocity(owner->body->GetLinearVelocity());
    }
}
