// Widget screens drawn by the Direct3D 9 driver on a hidden 800x600 window with the real sprite
// shaders and the demo data, read back pixel by pixel: a panel with a column list and a clipped,
// scrolled child panel, and the high-score panel in the game's last render pass.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "frontend/high_score.h"
#include "frontend/list_widgets.h"
#include "frontend/panel.h"
#include "settings/profile.h"
#include "frontend/select_menu.h"
#include "game/world/world.h"
#include "tests/engine/menu/menu_fixture.h"
#include "tests/frontend/widgets_device_fixture.h"

namespace {

using widgettest::DeviceTest;

TEST_F(DeviceTest, APanelDrawsItsListAndClipsAScrolledChildPanel) {
    vzNewPanel root;
    root.sprite.SetColour(0, 0, 0, 1);
    root.border = 0;
    vzColumnList list(2);
    list.SetPosition(100, 100);
    list.SetSize(300, 200);
    list.SetRowHeight(20);
    for (int i = 0; i < 4; ++i) list.AddRow(vzListRow::Texts({u"row", u"1"}, i));
    list.SetSelection(1);
    root.AddItem(&list);

    // A child panel (450,100 200x100) scrolled 50 down, holding a green button at (20, 60):
    // on screen 110..210, cut at the panel's bottom (200).
    vzNewPanel child;
    child.SetPosition(450, 100);
    child.SetSize(200, 100);
    child.SetViewSize(200, 400);
    child.ScrollDown();
    child.sprite.SetColour(0, 0, 0, 1);
    child.border = 0;
    vzButton button;
    button.placement.SetPosition(20, 60);
    button.placement.SetSize(100, 100);
    button.sprite.SetColour(0, 1, 0, 1);
    child.AddItem(&button);
    root.AddItem(&child);

    Draw(root);
    // The selection bar (red) behind row 1, right of the cell texts; row 0 shows the list's
    // background (white at 0.4) over its magenta border sprite.
    EXPECT_EQ(At(380, 130), 0xFF0000u);
    EXPECT_TRUE(Near(At(380, 110), 0xFF66FFu)) << std::hex << At(380, 110);
    // The magenta border two units around the list, the header strip (light grey) above it.
    EXPECT_EQ(At(99, 200), 0xFF00FFu);
    EXPECT_EQ(At(380, 90), 0xBFBFBFu);
    // The cell texts are drawn.
    EXPECT_GT(Lit(100, 140, 140, 160, 0xFF0000u), 10);
    // The button shows inside the child panel only.
    EXPECT_EQ(At(500, 150), 0x00FF00u);
    EXPECT_EQ(At(500, 195), 0x00FF00u);
    EXPECT_EQ(At(500, 205), 0x000000u);
    EXPECT_EQ(Lit(440, 200, 660, 300, 0), 0);
    // The child's scroll bar: the thumb (blue) below the up button, over the yellow track.
    EXPECT_EQ(At(640, 110), 0x000000u);  // up button
    EXPECT_EQ(At(640, 130), 0x0000FFu);  // the thumb at 20 + 20 x 1/6
    EXPECT_EQ(At(640, 175), 0xFFFF00u);
}

TEST_F(DeviceTest, TheHighScorePanelDrawsOnlyInTheLastPassAfterRefresh) {
    vzNewHighScore panel;
    ASSERT_NE(panel.background, nullptr);
    vzRenderInfo info;
    auto frame = [&](int32_t pass) {
        info.pass = pass;
        info.mask = 1u << pass;
        DrawWith([&] { panel.HandleMessage(msg::vzRender.id, &info, sizeof(info), 0); });
    };
    frame(31);
    EXPECT_EQ(Lit(0, 0, 800, 600, 0), 0);  // hidden before Refresh
    panel.Refresh();
    frame(30);
    EXPECT_EQ(Lit(0, 0, 800, 600, 0), 0);
    frame(31);
    // The picture at its own size: the band behind the left table is lighter than the rest.
    const uint32_t band = At(200, 170);
    const uint32_t rest = At(200, 100);
    EXPECT_NE(band, 0u);
    EXPECT_GT(band & 0xFF, rest & 0xFF);
    // The back button's caption (white text) at (750 - width + 20, 70).
    const int x0 = static_cast<int>(panel.backButton.placement.x);
    EXPECT_GT(Lit(x0, 70, x0 + 80, 100, rest), 5);
    // The table headers' texts above the left table (y 176..190).
    EXPECT_GT(Lit(30, 176, 130, 190, At(20, 183)), 5);
}

TEST_F(DeviceTest, TheSelectMenuShowsItsBackgroundMissionPictureButtonsAndTexts) {
    Profile().characterName.clear();
    Profile().ownedCars.clear();
    auto car = std::make_unique<vzVehicleDef>();
    car->name = u"Arrow";
    car->nameHash = HashUpperName(car->name);
    VehicleDefs().clear();
    VehicleDefs().push_back(std::move(car));
    auto* module = new vzSelectMenuModule(0);
    module->Activate();
    for (int i = 0; i < 10; ++i) {
        Engine().frameTime = 0.1f;
        module->Update();
    }
    ASSERT_NE(module->menu->soloSection->chooser->target, nullptr);
    DrawWith([&] { module->Render(); });
    // The background: the warm ramp stretched over the screen (red rising downward).
    const uint32_t top = At(700, 5);
    const uint32_t low = At(700, 590);
    EXPECT_GT((low >> 16) & 0xFF, (top >> 16) & 0xFF);
    EXPECT_GT((top >> 16) & 0xFF, 80u);
    EXPECT_LT(top & 0xFF, 40u);
    // The story character's picture at (0, 50) at its own size: the frame and the figure.
    EXPECT_TRUE(Near(At(1, 52), 0xE6C878u, 3)) << std::hex << At(1, 52);
    EXPECT_TRUE(Near(At(128, 140), 0x1E1E28u, 3)) << std::hex << At(128, 140);
    EXPECT_TRUE(Near(At(254, 304), 0xE6C878u, 3)) << std::hex << At(254, 304);
    // The back button's caption at (540 + 20, 10), white text over the background.
    int white = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 560; x < 620; ++x) white += Near(At(x, y), 0xFFFFFFu, 20) ? 1 : 0;
    EXPECT_GT(white, 20);
    // The section's texts: "Choose your car" at (300 + 160, 80) and the start button's caption.
    EXPECT_GT(Lit(460, 80, 600, 100, At(455, 90)), 20);
    EXPECT_GT(Lit(617, 551, 717, 581, At(612, 566)), 20);
    Engine().modules = vzModuleStack{};
    delete module;
    VehicleDefs().clear();
}

}  // namespace
