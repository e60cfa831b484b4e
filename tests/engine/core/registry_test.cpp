#include "engine/core/registry.h"

#include <gtest/gtest.h>

TEST(Registry, NameIdMatchesKnownValues) {
    EXPECT_EQ(CrcTableEntry(1), 0x04C11DB7u);
    EXPECT_EQ(static_cast<uint32_t>(NameId("abc")), 0x2C17398Fu);
    EXPECT_EQ(NameId(""), 1);
    // A one-letter name needs millions of retries before its id turns positive.
    EXPECT_EQ(static_cast<uint32_t>(NameId("a")), 0x2864DB21u);
}

TEST(Registry, IdsArePositiveAndFixedAtCompileTime) {
    static_assert(msg::vzUpdate.id > 0);
    static_assert(NameId("abc") == 0x2C17398F);
    const vzRegName names[] = {
        msg::vzServerMessage, msg::vzConnectMessage,  msg::vzDisconnectMessage, msg::vzCollisionCull, msg::vzCollision,
        msg::vzContact,       msg::vzTriangleContact, msg::vzPhysicsForce,      msg::vzSceneAdd,      msg::vzSceneDel,
        msg::vzUserInput,     msg::vzUpdate,          msg::vzFinalUpdate,       msg::vzRender};
    for (const vzRegName& n : names) {
        EXPECT_GT(n.id, 0) << n.text;
        EXPECT_EQ(n.id, NameId(n.text)) << n.text;
        EXPECT_EQ(n.Name(), vzString::FromNarrow(n.text));
    }
    EXPECT_EQ(msg::vzUpdate.Name(), u"vzUpdate");
}

TEST(Registry, ShortNamesNeverGiveNegativeIds) {
    char name[3] = {0, 0, 0};
    for (int c = 32; c < 127; c += 7) {
        name[0] = static_cast<char>(c);
        EXPECT_GE(NameId(name), 1) << name;
    }
}

TEST(Registry, Crc32UpdateXorsTheLengthAndNeverRetries) {
    // The table is CRC-32/MPEG-2's: its check value over "123456789" from 0xFFFFFFFF is 0x0376E6E7.
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, "123456789", 9), 0x0376E6E7u ^ 9u);
    EXPECT_EQ(Crc32Update(0, "", 0), 0u);
    EXPECT_EQ(Crc32Update(0x1234u, nullptr, 0), 0x1234u);
    // "a" needs retries before NameId turns positive; the first result is kept here as it is.
    EXPECT_LT(static_cast<int32_t>(Crc32Update(0, "a", 1)), 1);
}
