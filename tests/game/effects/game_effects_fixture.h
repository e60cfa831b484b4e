// The game module's fixture (no video driver) over the built demo data, for the effects that live
// in the game's container, fall under the world's gravity and meet its static geometry.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "game/world/game_names.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/demo_data.h"

namespace effecttest {

class GameEffectsTest : public gametest::GameTest {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        testsupport::AddFolderOnce(ModelResources(), u"Models");
        testsupport::AddFolderOnce(SoundResources(), u"Audio");
        GameTest::SetUp();
    }
    void TearDown() override {
        GameTest::TearDown();
        FileSources::Instance().Clear();
    }
    vzScene& Container() { return *game->container; }
    void Step(vzObject& object, float dt) { object.HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0); }
    void ResetGame() {
        uint8_t value = 1;
        Container().Broadcast(msg::vzGameReset.id, &value, 1, 0);
    }
};

}  // namespace effecttest
