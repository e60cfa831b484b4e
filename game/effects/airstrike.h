// Air strikes: an invisible, pooled bomber called down on a target. For 15 s it drops bombs, the
// first 1 to 2 s after the call and then one every 0 to 1 s, on random points of the ground within
// 250 units of where the target is at that moment; each bomb is a kind-4 blast, attached to the
// target when it falls within 100 units of it. The ground is found by the view ray cast 1000 units
// down from the scatter point (which has the target's height); without ground there the bomb goes
// off at the scatter point itself.
//
// The target's pose is asked at the call and at every drop and the last answer kept, so a target
// that is destroyed meanwhile still has its last place bombed. Each strike starts from a cleared
// pose: a strike whose target has never answered (a stale or foreign handle from a peer) ends at
// its first drop without bombing anything.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "game/effects/entity_messages.h"
#include "game/effects/projectile_common.h"

class vzGeom;

namespace names {
VZ_REGNAME(vzAirstrike);
}  // namespace names

class vzAirstrike : public vzObject {
    VZ_CLASS(vzAirstrike, vzObject, names::vzAirstrike)
public:
    static constexpr float kDuration = 15.0f;
    static constexpr float kScatter = 250.0f;
    static constexpr float kGroundSearch = 1000.0f;
    static constexpr float kAttachRange = 100.0f;

    vzAirstrike();
    ~vzAirstrike() override;

    void OnGameReset() { Release(); }
    void Update(float* dt);
    // Out of the scene into the pool (nothing when it is not in a scene).
    void Release();
    // Asks the target for its pose and keeps an answer; false when it does not answer.
    bool AskTarget();

    // The caller, credited with every blast while it is still in the game.
    vzShooterLink shooter;
    int32_t target = 0;
    vzOrientation targetPose;
    float timeLeft = 0.0f;
    float dropTimer = 0.0f;
    // Whether the target answered during this strike.
    bool targetAnswered = false;
    // Bombs dropped by this strike.
    int32_t bombs = 0;
};

// Null (nothing called) without a game module.
vzAirstrike* SpawnAirstrike(vzGeom* shooter, int32_t target);

std::vector<vzAirstrike*>& AirstrikePool();
// Deletes the released strikes (the game's end).
void FreeAirstrikes();
