// The race nodes' registration and the hooks they reach the car and the front end through.
#include <algorithm>

#include "engine/net/net_frame.h"
#include "game/modes/checkpoint.h"
#include "game/modes/race_finish.h"
#include "game/modes/race_services.h"
#include "game/modes/rush_nodes.h"
#include "game/script/script_loader.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"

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
    InstallRushNodes();
}

void InstallRushNodes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    static const vzNodeFactoryOf<vzRushCreatePlayer> createPlayer;
    static const vzNodeFactoryOf<vzRushStart> start;
    static const vzNodeFactoryOf<vzRushEndGame> endGame;
    RegisterNodeFactory(&createPlayer);
    RegisterNodeFactory(&start);
    RegisterNodeFactory(&endGame);
    // The host's end of a mission: {action}; the story's end {next handle, activator}.
    RegisterNetMessage(msg::vzRushEndAction.id, kRushEndActionBytes);
    RegisterNetMessage(msg::vzDeadSequence.id, kDeadSequenceBytes);
}
