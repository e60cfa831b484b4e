// The game's registered names: ids by the registry rule, no two names alike, and the network
// allow-list holding exactly the wire messages with their sizes.
#include <gtest/gtest.h>

#include <set>

#include "engine/net/net_frame.h"
#include "game/world/game_names.h"

TEST(GameNames, IdsFollowTheRegistryRuleAndNeverCollide) {
    std::set<int32_t> ids;
    for (const vzGameMessageInfo& info : kGameMessages) {
        EXPECT_EQ(info.name.id, NameId(info.name.text)) << info.name.text;
        EXPECT_TRUE(ids.insert(info.name.id).second) << info.name.text;
    }
    for (const vzRegName& name : kGameClassNames) {
        EXPECT_EQ(name.id, NameId(name.text)) << name.text;
        EXPECT_TRUE(ids.insert(name.id).second) << name.text;
    }
    for (const vzRegName& name : {msg::vzUserInput, msg::vzUpdate, msg::vzFinalUpdate, msg::vzRender, msg::vzContact,
                                  msg::vzTriggerMessage, msg::vzTriggerDestroy, msg::vzTriggerPreCache})
        EXPECT_TRUE(ids.insert(name.id).second) << name.text;
    EXPECT_EQ(std::size(kGameMessages), 45u);
    EXPECT_EQ(std::size(kGameClassNames), 47u);
    // The damage part's name keeps both colons.
    EXPECT_STREQ(names::vzCar_DamageObject.text, "vzCar::DamageObject");
    EXPECT_NE(names::vzCar_DamageObject.id, names::vzCar.id);
}

TEST(GameNames, SizesAsSenderPassThem) {
    EXPECT_EQ(GameMessageSize(msg::vzCamMode.id), 68);
    EXPECT_EQ(GameMessageSize(msg::vzCamOrientation.id), 76);
    EXPECT_EQ(GameMessageSize(msg::vzOcclusionData.id), 92);
    EXPECT_EQ(GameMessageSize(msg::vzMiniGunFire.id), 1);
    EXPECT_EQ(GameMessageSize(msg::vzKickMessage.id), 1);
    EXPECT_EQ(GameMessageSize(msg::vzTLData.id), -1);  // never sent
    EXPECT_EQ(GameMessageSize(msg::vzUpdate.id), -1);  // not a game message
}

TEST(GameNames, PeersMaySendOnlyWireMessagesOfFullSize) {
    RegisterGameNetMessages();
    EXPECT_TRUE(IsNetMessageAllowed(msg::vzRespawnMessage.id, 4));
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzRespawnMessage.id, 3));
    EXPECT_TRUE(IsNetMessageAllowed(msg::vzCarData.id, 68));
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzCarData.id, 67));
    // Payloads that carry pointers stay in the process.
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzCamMode.id, 68));
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzDamageMessage.id, 36));
    EXPECT_FALSE(IsNetMessageAllowed(msg::vzGameReset.id, 1));
}
