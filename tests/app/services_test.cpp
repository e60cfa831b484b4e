// The program's game services: once installed, every slot of the script node table has its
// factory, so no mission of any kind stops reading at a node the program does not know; the
// program's start names the game's sound-effect group.
#include "app/services.h"

#include <gtest/gtest.h>

#include "frontend/front_end.h"
#include "game/script/script_loader.h"
#include "game/script/script_names.h"
#include "game/world/effect_sounds.h"
#include "tests/support/program_run.h"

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

// The program's start names the game's sound-effect group: the front end's game group, whose
// volume the effects-volume option sets and the menus mute.
TEST(GameServices, TheProgramsStartNamesTheGamesSoundEffectGroup) {
    testsupport::ProgramRun run;
    if (!run.HasData()) GTEST_SKIP() << "no demo data";
    EffectSoundGroup() = nullptr;
    bool seen = false;
    vzSoundGroup* named = nullptr;
    EXPECT_EQ(run.Run(u"-F -M",
                      [&] {
                          if (seen) return;
                          seen = true;
                          named = EffectSoundGroup();
                          Engine().Quit();
                      }),
              0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(named, &GameSoundGroup());
}
