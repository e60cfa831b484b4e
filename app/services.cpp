// Joins the game's libraries for the program: effects, vehicles, drivers and the front end's screens.
#include "app/services.h"

#include "frontend/select_menu.h"
#include "game/drivers/driver.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/vehicle_def.h"

void InstallGameServices() {
    InstallGameEffects();
    InstallVehicleServices();
    InstallDriverHooks();
    EffectSoundGroup() = &GameSoundGroup();
    SelectMenuServices().startGame = StartGame;
    SelectMenuServices().mainMenu = [] { return static_cast<vzMLP*>(GetMainMenu()); };
    FrontEndScreens().createSelectMenu = [] { return static_cast<vzMLP*>(new vzSelectMenuModule(0)); };
}
