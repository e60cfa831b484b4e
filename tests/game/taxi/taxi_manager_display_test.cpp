// The taxi manager's display drawn through the real Direct3D 9 driver (400 x 300, half the
// virtual screen): the cash panel with the taxi's cash only for the player's car in the run, the
// target in white until the cash reaches it and then in green, hidden while a passenger rides,
// and nothing outside pass 30 or while the HUD is off.
#include <memory>
#include <vector>

#include "game/world/world.h"
#include "tests/game/display_fixture.h"
#include "tests/game/taxi/taxi_manager_fixture.h"

namespace {

class TaxiDisplay : public displaytest::DisplayTest<taxitest::TaxiTest> {
protected:
    // The demo texts: "$%.0f" and "Target: $%d".
    void BeforeGame() override { UseEnglishTexts(); }
    void SetUp() override {
        DisplayTest::SetUp();
        if (HasFatalFailure()) return;
        // Only the display's 15- and 20-point fonts (the fourteenth and fifteenth).
        MakeHudFonts(13, {15, 20}, true);
        car = AddCar(u"Coupe");
        other = AddCar(u"Coupe", {50, 2, 0});
        list = Names({car->id});
        manager = Add(new vzTaxiManager);
        ASSERT_NE(manager->CashPanel, nullptr);
        manager->SubjectLinks = {list->id};
        manager->AutoFinish = 0;
        manager->TargetCash = 300;
        Trigger(manager, 0);  // no player parameters: the car drives for the local human
        ASSERT_NE(LocalPlayer(), nullptr);
    }

    // The pass of the manager over black, read back.
    void Draw(int32_t pass = vzTaxiManager::kHudPass) { DrawPass(manager, pass, vzColour{0, 0, 0, 1}, game->camera); }
    uint32_t At(float x, float y) const { return AtVirtual(x, y); }
    // Pixels of the virtual rectangle that match the test.
    template <class F>
    int Count(float x0, float y0, float x1, float y1, F test) const {
        int n = 0;
        for (float y = y0; y < y1; y += 2.0f)
            for (float x = x0; x < x1; x += 2.0f) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    static bool White(uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200; }
    static bool Green(uint32_t c) { return ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) < 60 && (c & 0xFF) < 60; }
    static bool Lit(uint32_t c) { return c != 0; }
    // The target text's corner: 310 left of and 38 above the bottom-right corner.
    int TargetWhite() const { return Count(480.0f, 540.0f, 800.0f, 600.0f, White); }
    int TargetGreen() const { return Count(480.0f, 540.0f, 800.0f, 600.0f, Green); }

    vzCar* car = nullptr;
    vzCar* other = nullptr;
    taxitest::CarList* list = nullptr;
    vzTaxiManager* manager = nullptr;
};

TEST_F(TaxiDisplay, PanelCashAndTargetForThePlayersCar) {
    car->cash = 120;
    Draw();
    // The panel at its size from the top left: its yellow rim and the cash in white right of
    // x 60 on the fare row.
    EXPECT_TRUE(Lit(At(1.0f, 60.0f)));
    EXPECT_GT(Count(60.0f, 41.0f, 142.0f, 70.0f, White), 3);
    EXPECT_EQ(Count(200.0f, 0.0f, 400.0f, 130.0f, Lit), 0);
    EXPECT_GT(TargetWhite(), 3);
    EXPECT_EQ(TargetGreen(), 0);
    // The target reached: green.
    car->cash = 300;
    Draw();
    EXPECT_EQ(TargetWhite(), 0);
    EXPECT_GT(TargetGreen(), 3);
    // A passenger rides: no target.
    car->passenger = other->id;
    Draw();
    EXPECT_EQ(TargetGreen(), 0);
}

TEST_F(TaxiDisplay, NothingOutsideItsPassWhileTheHudIsOffOrForACarOutsideTheRun) {
    Draw(31);
    EXPECT_EQ(Count(0.0f, 0.0f, 800.0f, 600.0f, Lit), 0);
    entity->hudVisible = 0;
    Draw();
    EXPECT_EQ(Count(0.0f, 0.0f, 800.0f, 600.0f, Lit), 0);
    entity->hudVisible = 1;
    LocalPlayer()->SetCar(other->id);
    Draw();
    EXPECT_EQ(Count(0.0f, 0.0f, 400.0f, 300.0f, Lit), 0);  // no panel
    EXPECT_GT(TargetWhite(), 3);  // the target still shows
}

}  // namespace
