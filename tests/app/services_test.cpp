// The program's game services: once installed, every slot of the script node table has its
// factory, so no mission of any kind stops reading at a node the program does not know, and every
// entry of the link tables between the libraries is filled, so no feature behind one does nothing.
#include "app/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/script/script_loader.h"
#include "game/script/script_names.h"
#include "game/world/game_links.h"
#include "game/world/program_links.h"

TEST(GameServices, EveryNodeClassOfTheTableHasItsFactory) {
    InstallGameServices();
    RegisterNodeFactories();
    const auto& table = NodeFactories();
    ASSERT_EQ(static_cast<int32_t>(table.size()), kNodeClassCount);
    for (int32_t i = 0; i < kNodeClassCount; ++i) {
        SCOPED_TRACE(kNodeClassTable[i].text);
        ASSERT_NE(table[static_cast<size_t>(i)], nullptr);
        EXPECT_EQ(table[static_cast<size_t>(i)]->classId, kNodeClassTable[i].id);
    }
}

// From empty tables, what the program entry runs at its start fills every link, and the start
// check passes; an entry emptied again is named by the check and fails it.
TEST(GameServices, TheStartFillsEveryLinkBetweenTheLibraries) {
    GameLinks() = vzGameLinks{};
    FrontEndLinks() = vzFrontEndLinks{};
    EditorLink() = vzEditorLink{};
    ASSERT_FALSE(UnfilledLinks().empty());

    InstallGameServices();
    EXPECT_EQ(UnfilledLinks(), std::vector<std::string>{});
    EXPECT_TRUE(CheckLinksAtStart());

    EffectSoundGroup() = nullptr;
    CarHooks().driverOf = nullptr;
    EXPECT_EQ(UnfilledLinks(), (std::vector<std::string>{"game links: car.driverOf", "front end links: effectSounds"}));
    EXPECT_FALSE(CheckLinksAtStart());
    InstallGameServices();
    EXPECT_TRUE(CheckLinksAtStart());
}
