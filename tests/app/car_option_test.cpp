// The select menu's car option as the player meets it in the real program (headless, keys through
// SDL's queue for the real input device): switched off, the story's race starts the player's car
// with the manual gearbox, and A and Z then shift it up and down.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "app/services.h"
#include "engine/main/engine.h"
#include "engine/main/gui_console.h"
#include "frontend/front_end.h"
#include "frontend/menu_bar.h"
#include "frontend/select_menu.h"
#include "settings/profile.h"
#include "frontend/widget_toolkit.h"
#include "game/drivers/player.h"
#include "game/vehicles/car.h"
#include "game/world/game_mlp.h"
#include "tests/support/program_run.h"

namespace {

vzMLP* CurrentModule() { return Engine().CurrentModule(); }

bool MainMenuSettled() {
    vzMainMenu* menu = GetMainMenu();
    if (menu == nullptr || CurrentModule() != static_cast<vzMLP*>(menu) || menu->fade < 1.0f) return false;
    for (const vzMenuBar::Entry& e : menu->entries)
        if (e.x < -1.0f || e.x > 1.0f) return false;
    return true;
}

vzSelectMenuModule* SelectMenuShown() { return dynamic_cast<vzSelectMenuModule*>(CurrentModule()); }

vzCar* PlayersCar() {
    const bool inGame = GameModule() != nullptr && CurrentModule() == static_cast<vzMLP*>(GameModule());
    return inGame && LocalPlayer() != nullptr ? LocalPlayer()->GetCar() : nullptr;
}

}  // namespace

TEST(CarOption, SwitchedOffTheRaceCarShiftsWithAAndZ) {
    testsupport::ProgramRun run;
    ASSERT_TRUE(run.HasData()) << "no demo data";
    testsupport::Walk walk(240.0);
    int32_t startGear = 0;
    int tries = 0;
    // Presses the key every few frames until the car's gear is the one wanted (the driver takes
    // gear keys only once the countdown has ended).
    const auto shiftTo = [&](SDL_Scancode key, const int32_t* wanted) {
        return [&walk, &tries, key, wanted] {
            vzCar* car = PlayersCar();
            if (car == nullptr) return false;
            if (car->gear == *wanted) return true;
            if (++tries % 3 == 0) walk.Press(key);
            return false;
        };
    };
    int32_t up = 0;
    walk.Then("the main menu", MainMenuSettled, [&] {
        // The story's select menu once the prologue is behind the player.
        Profile().prologueDone = 1;
        SetSelectEntryEnabled(true);
        GetMainMenu()->Hover(vzMainMenu::kSelectMenu, true);
        walk.Press(SDL_SCANCODE_RETURN);
    });
    walk.Then(
        "the select menu", [] { return SelectMenuShown() != nullptr && SelectMenuShown()->menu != nullptr; },
        [&] {
            vzNewSelectMenu* menu = SelectMenuShown()->menu.get();
            ASSERT_NE(menu->section, nullptr);
            EXPECT_EQ(menu->section->optionOn, 1);  // a new profile drives with the automatic gearbox
            vzItemIdPayload click{menu->section->optionButton.id};
            menu->OnItemClicked(&click, sizeof(click), 0);
            EXPECT_EQ(menu->section->optionOn, 0);
            EXPECT_TRUE(menu->StartSinglePlayer(true));
            EXPECT_EQ(Profile().carOption, 0);
        });
    walk.Then(
        "the race", [] { return PlayersCar() != nullptr; },
        [&] {
            vzCar* car = PlayersCar();
            EXPECT_EQ(car->automaticGearbox, 0);
            startGear = car->gear;
            up = startGear + 1;
        });
    walk.Then("A shifts up", shiftTo(SDL_SCANCODE_A, &up), [] {});
    walk.Then("Z shifts down", shiftTo(SDL_SCANCODE_Z, &startGear), [] { Engine().console->QueueCommand(u"EXIT"); });
    EXPECT_EQ(run.Run(u"-F -M", [&] { walk.Frame(); }), 0);
    EXPECT_TRUE(walk.Done()) << "stopped at step " << walk.next;
}
