// vzRockDebris: a burst of small rock models thrown out of an explosion. The pieces fly up and
// out, tumble, fall under a quarter of the world's gravity without colliding and vanish together
// when the burst's lifetime runs out. One object holds one burst; bursts are pooled (the last
// released is reused first). The rock models are every "Models\Debris*.vzm", loaded once; with
// none, no debris is spawned.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/string.h"
#include "game/world/world.h"

class vzModelInstance;

namespace names {
VZ_REGNAME(vzRockDebris);
}  // namespace names

class vzRockDebris : public vzObject {
    VZ_CLASS(vzRockDebris, vzObject, names::vzRockDebris)
public:
    struct Piece {
        int32_t model = 0;
        vzVec3 position;
        vzQuat orientation;
        vzVec3 velocity;
        vzVec3 spin;  // a unit vector of turn rates
    };
    // Pieces fall at this fraction of the world's gravity and tumble this many times the spin.
    static constexpr float kGravityScale = 0.25f;
    static constexpr float kSpinRate = 5.0f;

    // Loads the debris models the first time a burst is made.
    vzRockDebris();
    ~vzRockDebris() override;

    void Update(float* dt);
    void Render(vzRenderInfo* info);
    void OnGameReset();

    float lifetime = 0.0f;
    std::vector<Piece> pieces;
    // The gravity the pieces fall by (scaled); the game world's when there is one.
    vzVec3 Gravity() const;
};

// The debris models (loaded by the first burst; empty when no file matches).
std::vector<std::unique_ptr<vzModelInstance>>& DebrisModels();
// Frees the models and the released bursts (the game's end).
void FreeDebris();
// The released bursts, the last released reused first.
std::vector<vzRockDebris*>& DebrisPool();

// A burst of int(RandomRange(minimum, maximum)) pieces at the position, added to the game's
// scene; null (nothing spawned) without debris models. With playSound the named sound is played
// without position at the in-game volume.
vzRockDebris* SpawnDebris(const vzVec3& position, float lifetime, int32_t minimum, int32_t maximum, float speed,
                          bool playSound, const vzString& soundName);
// Takes the burst out of the scene; when it was in one, it joins the pool.
void ReleaseDebris(vzRockDebris* burst);
