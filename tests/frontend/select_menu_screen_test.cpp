// The story's select menu drawn by the real driver over the demo data: the mission its car
// section names is the one its start plays, also once the story has gone past its last mission.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frontend/car_section.h"
#include "frontend/select_menu.h"
#include "game/world/world.h"
#include "settings/profile.h"
#include "tests/frontend/widgets_device_fixture.h"

namespace {

class SelectMenuScreenTest : public widgettest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        world = std::make_unique<vzWorld>(&video);
        GameWorld() = world.get();
        VehicleDefs().clear();
        vzProfile& p = Profile();
        p.ownedCars.clear();
        p.missionResults.clear();
        p.characterName.clear();
        p.cash = 100.0f;
        module = std::make_unique<vzSelectMenuModule>(0);
        module->Activate();
    }
    void TearDown() override {
        module.reset();
        Profile().progress = 0;
        VehicleDefs().clear();
        GameWorld() = nullptr;
        world.reset();
        DeviceTest::TearDown();
    }

    // The menu drawn with the profile at `progress`; the pixels of its mission line.
    std::vector<uint32_t> MissionLine(int32_t progress) {
        Profile().progress = progress;
        DrawWith([&] { module->Render(); });
        const vzVec2 p = module->menu->soloSection->panel.placement.GetViewPosition();
        const int x0 = static_cast<int>(p.x) + 5, y0 = static_cast<int>(p.y) + 128;
        std::vector<uint32_t> line;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 200; ++x) line.push_back(At(x, y));
        return line;
    }

    std::unique_ptr<vzWorld> world;
    std::unique_ptr<vzSelectMenuModule> module;
};

TEST_F(SelectMenuScreenTest, TheMissionLineNamesTheMissionTheStartPlays) {
    ASSERT_NE(module->menu->soloSection, nullptr);
    const auto& missions = module->menu->missionPage->groups.at(0).missions;
    ASSERT_EQ(missions.size(), 5u);
    const std::vector<uint32_t> first = MissionLine(0);
    const std::vector<uint32_t> second = MissionLine(1);
    // The line is drawn there: it changes with the mission.
    ASSERT_TRUE(first != second) << "the mission line is not where it is looked for";
    // Past the last mission the start plays the first one again, and so the line says.
    const int32_t count = static_cast<int32_t>(missions.size());
    EXPECT_EQ(module->menu->missionPage->RecordFor(count), &missions[0]);
    EXPECT_TRUE(MissionLine(count) == first) << "past the last mission the line names another one";
    EXPECT_TRUE(MissionLine(count + 1) == second) << "a second round names another one";
}

}  // namespace
