// The program's game services: once installed, every slot of the script node table has its
// factory, so no mission of any kind stops reading at a node the program does not know.
#include "app/services.h"

#include <gtest/gtest.h>

#include "game/script/script_loader.h"
#include "game/script/script_names.h"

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
