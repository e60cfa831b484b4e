// Joins the game's libraries for the program: effects, vehicles and the front end's screens.
#include "app/services.h"

#include "engine/main/engine.h"
#include "frontend/front_end.h"
#include "frontend/mp_screen.h"
#include "frontend/settings/profile.h"
#include "frontend/select_menu.h"
#include "game/script/flow_nodes.h"
#include "game/script/sound_nodes.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/vehicle_def.h"

void InstallGameServices() {
    InstallGameEffects();
    InstallVehicleServices();
    EffectSoundGroup() = &GameSoundGroup();
    ScriptMusicGroup() = &MusicGroup();
    SelectMenuServices().startGame = StartGame;
    SelectMenuServices().mainMenu = [] { return static_cast<vzMLP*>(GetMainMenu()); };
    // The end of the story: a fresh profile and the credits page.
    FlowHooks().endStory = [] {
        Profile().ResetForNewGame();
        if (vzMenuPage* credits = GetCreditsPage()) Engine().PushModule(credits, true);
    };
    FrontEndScreens().createSelectMenu = [] { return static_cast<vzMLP*>(new vzSelectMenuModule(0)); };
    FrontEndScreens().createMultiplayerScreen = [] { return static_cast<vzMLP*>(MultiplayerScreen()); };
}
