// Joins the game's libraries for the program: the game links, the front end's and the editor's
// links, the node libraries' factories, and the graphics options.
#include "app/services.h"

#include "editor/document.h"
#include "engine/core/logger.h"
#include "engine/main/engine.h"
#include "frontend/front_end.h"
#include "frontend/front_end_links.h"
#include "frontend/option_pages.h"
#include "game/characters/smart_ped.h"
#include "game/links/install.h"
#include "game/modes/mp_nodes.h"
#include "game/modes/race_services.h"
#include "game/taxi/taxi_manager.h"
#include "game/taxi/taxi_nodes.h"
#include "game/vehicles/car_light.h"
#include "game/world/game_links.h"
#include "game/world/program_links.h"
#include "game/world/world_object.h"
#include "settings/profile.h"

void InstallEditorLink() {
    // The mission editor inside a "-TEST" game: its nodes drawn in the game's view and moved by
    // the placement keys.
    EditorLink().viewOn = [] { return EditorViewFlag() != 0; };
    EditorLink().scene = [] { return EditorScene(); };
    EditorLink().selected = [] { return EditorSelectedHandles(); };
}

void InstallGameServices() {
    InstallGameLinks();
    InstallFrontEndLinks();
    InstallEditorLink();
    // The race nodes and the finish node's high-score panel.
    InstallRaceNodes();
    // The network match nodes.
    InstallMPNodes();
    // The taxi passengers' nodes: passenger creation, drop-offs and taxi events.
    InstallPassengerNodes();
    // The taxi run's manager and character nodes.
    InstallTaxiManagerNodes();
}

std::vector<std::string> UnfilledLinks() {
    std::vector<std::string> unfilled;
    for (const char* name : UnfilledGameLinks()) unfilled.push_back(std::string("game links: ") + name);
    for (const char* name : UnfilledFrontEndLinks()) unfilled.push_back(std::string("front end links: ") + name);
    for (const char* name : UnfilledEditorLink()) unfilled.push_back(std::string("editor link: ") + name);
    return unfilled;
}

bool CheckLinksAtStart() {
    const std::vector<std::string> unfilled = UnfilledLinks();
    for (const std::string& name : unfilled) LogPrint("The program left a link empty: %s", name);
    return unfilled.empty();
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
