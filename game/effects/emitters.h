// The four particle emitters: groups whose particles age, fade and free themselves. Blood drops
// fall at a sixth of gravity and fade as the square root of their life; flames fade at one of
// three rates and spin; smoke puffs fade over two to four steps and spin; sparks fall at full
// gravity and fade as the square of their life. Each is one object of the game, reached through
// its global pointer; other code asks it for particles and places them.
//
// Caps: each emitter keeps at most 1000 live particles for normal requests (recycle requests
// reuse the oldest), as every particle group.
#pragma once

#include <cstdint>

#include "game/effects/decals.h"
#include "game/effects/particles.h"

namespace names {
VZ_REGNAME(BloodMaker);
VZ_REGNAME(FireMaker);
VZ_REGNAME(SmokeMaker);
VZ_REGNAME(SparkMaker);
}  // namespace names

// What the emitters share: their texture (owned), the game-reset clear (each binds vzGameReset to
// OnGameReset), the pass-4 render.
class vzEmitter : public vzParticleGroup {
public:
    ~vzEmitter() override;
    void OnGameReset() { ClearParticles(); }

    vzTexture* texture = nullptr;

protected:
    // The texture by name through the game's video driver (none without one).
    explicit vzEmitter(const vzString& textureName);
    // Keeps a new particle of the emitter's type, resets it and stamps the texture.
    vzParticle* Adopt(std::unique_ptr<vzParticle> particle);
};

class vzBloodMaker : public vzEmitter {
    VZ_CLASS(vzBloodMaker, vzParticleGroup, names::BloodMaker)
public:
    struct Drop : vzParticle {
        void Reset() override;
        float life = 0.0f;
    };

    vzBloodMaker();
    ~vzBloodMaker() override;
    vzParticle* CreateParticle() override;
    void Update(float* dt) override;

    // The blood splat decal type ("vzDecal_Mod.VZS" with "BloodSplat.VZT").
    vzDecalType decalType;
};

class vzFireMaker : public vzEmitter {
    VZ_CLASS(vzFireMaker, vzParticleGroup, names::FireMaker)
public:
    struct Flame : vzParticle {
        void Reset() override;
        float fadeRate = 0.0f;  // alpha per second
        int8_t spin = 0;  // radians per second
    };

    vzFireMaker();
    ~vzFireMaker() override;
    vzParticle* CreateParticle() override;
    void Update(float* dt) override;
};

class vzSmokeMaker : public vzEmitter {
    VZ_CLASS(vzSmokeMaker, vzParticleGroup, names::SmokeMaker)
public:
    struct Puff : vzParticle {
        // Life steps and spin are drawn once per particle object and kept through reuses.
        Puff();
        void Reset() override;
        uint8_t lifeSteps = 2;
        int8_t spin = 0;
        float growth = 0.0f;  // relative size growth per second
    };

    explicit vzSmokeMaker(const vzString& textureName);
    ~vzSmokeMaker() override;
    vzParticle* CreateParticle() override;
    void Update(float* dt) override;
};

class vzSparkMaker : public vzEmitter {
    VZ_CLASS(vzSparkMaker, vzParticleGroup, names::SparkMaker)
public:
    struct Spark : vzParticle {
        void Reset() override;
        float life = 0.0f;
    };

    explicit vzSparkMaker(const vzString& textureName);
    ~vzSparkMaker() override;
    vzParticle* CreateParticle() override;
    void Update(float* dt) override;
};

// The game's emitters; null when there is no game.
vzBloodMaker*& BloodMaker();
vzFireMaker*& FireMaker();
vzSmokeMaker*& SmokeMaker();
vzSparkMaker*& SparkMaker();
