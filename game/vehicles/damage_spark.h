// vzDamageSpark: a loose piece of a car that a crash throws off. It flies under drag and gravity,
// tumbles, and after 5 s (or as soon as the car it came from is gone, or at a game reset) leaves
// the game's container for a free list from which the next piece is taken. It draws one of its
// car's debris models.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/world/game_names.h"
#include "game/world/world.h"

class vzCar;

class vzDamageSpark : public vzObject {
    VZ_CLASS(vzDamageSpark, vzObject, names::vzDamageSpark)
public:
    static constexpr float kLife = 5.0f;
    static constexpr float kDrag = 0.1f;  // of the velocity, per second
    static constexpr float kGravity = 98.1f;  // downward, units per second squared
    static constexpr float kSpinRate = 5.0f;

    vzDamageSpark();
    ~vzDamageSpark() override;

    void OnGameReset();
    void Update(float* dt);
    void Render(vzRenderInfo* info);
    // The car the piece came from while it is in the piece's container; else null.
    vzCar* Owner() const;

    int32_t owner = 0;  // the car's handle
    int32_t model = 0;  // index into the car's debris models
    vzVec3 position;
    vzVec3 velocity;
    vzVec3 spin;  // a unit vector of turn rates
    vzQuat rotation;
    float life = 0.0f;
};

// Takes a piece from the free list (or makes one), throws it from the position with the velocity,
// turned at random and with a random spin, and adds it to the game's container (it stays out of
// any container without a game).
vzDamageSpark* SpawnDamageSpark(int32_t owner, int32_t model, const vzVec3& position, const vzVec3& velocity);
// Takes the piece out of its container and puts it on the free list.
void ReleaseDamageSpark(vzDamageSpark* piece);
// The pieces out of every container, the last released taken first; kept for the program's life
// (a piece holds no resources).
std::vector<vzDamageSpark*>& DamageSparkPool();
