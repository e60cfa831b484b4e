// Joins the game's libraries for the program: effects, vehicles, drivers, weapons and the front end's screens.
#include "app/services.h"

#include "editor/document.h"
#include "engine/main/engine.h"
#include "frontend/front_end.h"
#include "frontend/mp_screen.h"
#include "settings/controls.h"
#include "settings/profile.h"
#include "frontend/high_score.h"
#include "frontend/lobby.h"
#include "frontend/option_pages.h"
#include "frontend/select_menu.h"
#include "game/script/flow_nodes.h"
#include "game/script/sound_nodes.h"
#include "game/drivers/driver.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/smart_ped.h"
#include "game/effects/game_effects.h"
#include "game/modes/mp_nodes.h"
#include "game/modes/race_services.h"
#include "game/taxi/taxi_nodes.h"
#include "game/vehicles/car_light.h"
#include "game/vehicles/vehicle_def.h"
#include "game/taxi/taxi_manager.h"
#include "game/world/game_mlp.h"
#include "game/world/world_object.h"
#include "game/weapons/car_weapon.h"

void InstallGameServices() {
    InstallGameEffects();
    InstallVehicleServices();
    InstallDriverHooks();
    InstallCarWeapons();
    InstallPeopleServices();
    EffectSoundGroup() = &GameSoundGroup();
    ScriptMusicGroup() = &MusicGroup();
    SelectMenuServices().mainMenu = [] { return static_cast<vzMLP*>(GetMainMenu()); };
    // The end of the story: a fresh profile and the credits page.
    FlowHooks().endStory = [] {
        Profile().ResetForNewGame();
        if (vzMenuPage* credits = GetCreditsPage()) Engine().PushModule(credits, true);
    };
    FrontEndScreens().createSelectMenu = [] { return static_cast<vzMLP*>(new vzSelectMenuModule(0)); };
    FrontEndScreens().createMultiplayerScreen = [] { return static_cast<vzMLP*>(MultiplayerScreen()); };
    // The race nodes and the finish node's high-score panel.
    InstallRaceNodes();
    // The network match nodes, and the way back from a network game to its lobby.
    InstallMPNodes();
    GameFrontEnd().returnToLobby = ReturnToLobby;
    // The taxi passengers' nodes: passenger creation, drop-offs and taxi events.
    InstallPassengerNodes();
    vzScorePanelService& panels = ScorePanelService();
    panels.create = [] { return static_cast<vzObject*>(new vzNewHighScore); };
    panels.prepare = [](vzObject* panel, const vzString& player, int32_t scoresIndex) {
        static_cast<vzNewHighScore*>(panel)->playerName = player;
        static_cast<vzNewHighScore*>(panel)->scoresIndex = scoresIndex;
    };
    panels.show = [](vzObject* panel) { static_cast<vzNewHighScore*>(panel)->Refresh(); };
    panels.showing = [](vzObject* panel) { return static_cast<vzNewHighScore*>(panel)->showing != 0; };
    panels.saveProfile = [] { Profile().Save(); };
    // The taxi run's manager and character nodes.
    InstallTaxiManagerNodes();
    // The mission editor inside a "-TEST" game: its nodes drawn in the game's view and moved by
    // the placement keys.
    EditorLink().viewOn = [] { return EditorViewFlag() != 0; };
    EditorLink().scene = [] { return EditorScene(); };
    EditorLink().selected = [] { return EditorSelectedHandles(); };
}

void ApplyGraphicsSettings(const vzProfile& profile, int32_t capabilityLevel) {
    vzOptions options = profile.options;  // the rules clamp the car lights: on a copy
    const vzVideoCapabilityState allowed = ApplyVideoCapabilities(options, capabilityLevel);
    CarLightDetail() = allowed.carLightsShown;
    const int32_t detail = options.shaderDetail.value;
    PedDetailSetting() = detail;
    WorldObjectSettings().detail = detail;
    WorldObjectSettings().waterReflection = allowed.waterShown != 0;
}

void ApplyGraphicsSettings() { ApplyGraphicsSettings(Profile(), VideoCapabilityLevel()); }
