// A game module whose files come from a temporary folder, and the loading of a world file written
// there through the module's loading steps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "game/world/visibility_grid.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/world_writer.h"

namespace gametest {

class WorldFileTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
        VisibilityFileState() = -1;
    }
    void TearDown() override {
        GameTest::TearDown();
        FileSources::Instance().Clear();
        VisibilityFileState() = -1;
    }
    // Writes the world as "Maps\World.VZW" and runs the loading steps until they are done.
    void LoadWorld(const demodata::WorldSpec& world) {
        const std::vector<uint8_t> bytes = demodata::WorldFileBytes(world);
        folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
        game->world.name = u"Maps\\World.VZW";
        for (int32_t i = 0; i < 100000 && !game->IsLoadingDone(); ++i) game->RunLoadingStep();
    }

    TempFolder folder;
};

}  // namespace gametest
