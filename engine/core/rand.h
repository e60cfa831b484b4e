// The engine's random numbers: the classic 15-bit linear congruential generator, the same on every
// machine, so seeded sequences and random ranges repeat exactly.
#pragma once

#include <cstdint>

// Largest value vzRand and CRand::Next return.
inline constexpr int VZ_RAND_MAX = 32767;

class CRand {
public:
    // The default seed is 1, as a program that never seeds its generator gets.
    explicit constexpr CRand(uint32_t seed = 1) : m_state(seed) {}

    constexpr void Seed(uint32_t seed) { m_state = seed; }
    constexpr uint32_t State() const { return m_state; }

    // Advances the state and returns 0..VZ_RAND_MAX.
    constexpr int Next() {
        m_state = Step(m_state);
        return Output(m_state);
    }

    // One step of the generator: x * 214013 + 2531011 (mod 2^32).
    static constexpr uint32_t Step(uint32_t x) { return x * 214013u + 2531011u; }
    // The value a state yields: bits 16..30.
    static constexpr int Output(uint32_t x) { return static_cast<int>((x >> 16) & 0x7FFFu); }

private:
    uint32_t m_state;
};

// The process-wide generator (seed 1 at start). Safe to call from any thread; a single thread
// sees exactly the generator's sequence.
int vzRand();
void vzSrand(unsigned seed);

// a + vzRand() x ((b - a) x 0.000030518509), in float: both a and b can come out.
float RandomRange(float a, float b);
