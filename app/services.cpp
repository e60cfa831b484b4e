// Joins the game's libraries for the program: effects, vehicles and the front end's screens.
#include "app/services.h"

#include "frontend/select_menu.h"
#include "game/characters/ambient_ped.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/vehicle_def.h"

void InstallGameServices() {
    InstallGameEffects();
    InstallVehicleServices();
    InstallPeopleServices();
    EffectSoundGroup() = &GameSoundGroup();
    SelectMenuServices().startGame = StartGame;
    SelectMenuServices().mainMenu = [] { return static_cast<vzMLP*>(GetMainMenu()); };
    FrontEndScreens().createSelectMenu = [] { return static_cast<vzMLP*>(new vzSelectMenuModule(0)); };
}
