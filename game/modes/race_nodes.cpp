// The race nodes' registration and the hooks they reach the drivers and the front end through.
#include "engine/net/net_frame.h"
#include "game/modes/checkpoint.h"
#include "game/modes/race_finish.h"
#include "game/modes/race_services.h"
#include "game/script/script_loader.h"

vzRaceDriverHooks& RaceDriverHooks() {
    static vzRaceDriverHooks hooks;
    return hooks;
}

vzScorePanelService& ScorePanelService() {
    static vzScorePanelService service;
    return service;
}

void InstallRaceNodes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    static const vzNodeFactoryOf<vzCheckpoint> checkpoint;
    static const vzNodeFactoryOf<vzFinish> finish;
    RegisterNodeFactory(&checkpoint);
    RegisterNodeFactory(&finish);
    // The host's mirrors: a crossing {car, activator}, an assignment and a pass {car}.
    RegisterNetMessage(msg::vzTriggerFinish.id, kTriggerFinishBytes);
    RegisterNetMessage(msg::vzTriggerAddCheckpoint.id, kTriggerCheckpointBytes);
    RegisterNetMessage(msg::vzTriggerDelCheckpoint.id, kTriggerCheckpointBytes);
}
