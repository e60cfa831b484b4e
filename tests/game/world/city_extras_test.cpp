// The demo city's extras as the generator writes them: the impact sounds, the street lights'
// textures and decal effect, and the visibility file that the next game reads instead of
// building its grid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/file_sources.h"
#include "engine/render/texture_file.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "game/world/world_file.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/world_writer.h"

namespace {

// Runs the generator's writers in a temporary folder, as the build runs them in its data folder.
class CityExtras : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096] = {};
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        previous_ = cwd;
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);
        VisibilityFileState() = -1;
    }
    void TearDown() override {
        FileSources::Instance().Clear();
        VisibilityFileState() = -1;
        ASSERT_EQ(chdir(previous_.c_str()), 0);
    }

    TempFolder folder;
    demodata::Output out;

private:
    std::string previous_;
};

TEST_F(CityExtras, ImpactSoundsGiveEverySetTwoVariants) {
    demodata::WriteImpactSounds(out);
    EXPECT_TRUE(out.errors.empty());
    ASSERT_EQ(out.archive.size(), 16u);
    for (int32_t set = 0; set < kImpactSetCount; ++set)
        for (int32_t variant = 1; variant <= 2; ++variant) {
            const std::string name = std::string("Audio/") + kImpactSetNames[set] + std::to_string(variant) + ".WAV";
            const demodata::ArchiveEntry& entry = out.archive[static_cast<size_t>(set * 2 + variant - 1)];
            EXPECT_EQ(entry.name, name);
            ASSERT_GT(entry.bytes.size(), 44u);
            EXPECT_EQ(std::memcmp(entry.bytes.data(), "RIFF", 4), 0);
        }
}

TEST_F(CityExtras, LightTexturesRead) {
    demodata::WriteLightDecalAssets(out);
    EXPECT_TRUE(out.errors.empty());
    FileSources::Instance().Reset(folder.Path());
    for (const char16_t* name : {u"Textures\\StreetHalo.VZT", u"Textures\\Lightmap.VZT", u"Textures\\Lightmap_R.VZT",
                                 u"Textures\\Lightmap_G.VZT"}) {
        const vzTextureFile t = LoadTextureFile(name);
        EXPECT_TRUE(t.IsValid()) << NarrowFromWide(name);
        EXPECT_EQ(t.format, kPixelA8R8G8B8);
    }
}

TEST_F(CityExtras, TheGeneratedVisibilityFileIsWhatTheGameReads) {
    demodata::WriteWorld(out);
    demodata::WriteVisibility(out);
    ASSERT_TRUE(out.errors.empty());
    const std::string bytes = folder.Get("Maps/World.VZV");
    ASSERT_GE(bytes.size(), 43u);
    EXPECT_EQ(bytes.substr(0, 3), "VZ2");
    // The generator leaves the process's settings as they were.
    EXPECT_EQ(GridSplitCount(), 80);
    EXPECT_EQ(VisibilityFileState(), -1);

    gametest::ScriptedInput input;
    Engine().input = &input;
    FileSources::Instance().Reset(folder.Path());
    {
        vzGameMLP game(false);
        game.world.name = u"Maps\\World.VZW";
        for (int32_t i = 0; i < 100000 && !game.IsLoadingDone(); ++i) game.RunLoadingStep();
        EXPECT_EQ(VisibilityFileState(), 1);
        // The demo city (1000 x 1000) on the generator's grid of 16 x 16 blocks.
        EXPECT_EQ(game.world.grid.splitCount, 16);
        EXPECT_EQ(game.world.grid.blocks.size(), 256u);
        EXPECT_EQ(game.world.grid.BlockAt(vzVec3{}), 8 * 16 + 8);
        EXPECT_EQ(game.world.grid.halfExtents, game.world.boundsExtents);
    }
    Engine().input = nullptr;
}

}  // namespace
