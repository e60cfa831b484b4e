#include "engine/core/rand.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The seed whose first draw leaves the generator in the given state.
uint32_t SeedBefore(uint32_t state) {
    // Inverse of the odd multiplier modulo 2^32 by Newton's iteration.
    uint32_t inverse = 214013u;
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    return (state - 2531011u) * inverse;
}

TEST(Rand, DefaultSeedGivesTheClassicSequence) {
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    CRand generator;
    for (int value : expected) EXPECT_EQ(value, generator.Next());

    generator.Seed(1);
    EXPECT_EQ(41, generator.Next());

    vzSrand(1);
    for (int value : expected) EXPECT_EQ(value, vzRand());
}

TEST(Rand, ResultIsBits16To30OfTheState) {
    // Bit 31 of the state is dropped: the largest state yields VZ_RAND_MAX, not 65535.
    struct Case {
        uint32_t state;
        int value;
    };
    const Case cases[] = {{0x00000000u, 0},     {0x0000FFFFu, 0},     {0x80000000u, 0},
                          {0x7FFF0000u, 32767}, {0xFFFFFFFFu, 32767}, {0x12345678u, 0x1234}};
    for (const Case& c : cases) {
        CRand generator(SeedBefore(c.state));
        EXPECT_EQ(c.value, generator.Next()) << std::hex << c.state;
        EXPECT_EQ(c.state, generator.State());
    }
    EXPECT_EQ(32767, VZ_RAND_MAX);
}

TEST(Rand, RandomRangeReachesBothEnds) {
    struct Case {
        float a, b;
    };
    const Case cases[] = {{5, 10}, {0, 1}, {10, 5}, {-3, 3}};
    for (const Case& c : cases) {
        vzSrand(SeedBefore(0x80000000u));  // next draw 0
        EXPECT_EQ(c.a, RandomRange(c.a, c.b));
        vzSrand(SeedBefore(0xFFFF0000u));  // next draw 32767
        EXPECT_FLOAT_EQ(c.b, RandomRange(c.a, c.b));
    }
    // Inside the range the float order of operations shows in the last bit: for this draw,
    // a + r * (b - a) / 32767 and a + (r * (b - a)) * 0.000030518509 both give 0.104193248.
    vzSrand(SeedBefore(229u << 16));
    EXPECT_EQ(0.10419324f, RandomRange(0.1f, 0.7f));
}

}  // namespace
