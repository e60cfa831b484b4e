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
    // The race test start: four computer racers of the first vehicle, then every rush player
    // node made, every start node started and every finish node reset at once.
    RaceTestService().prepare = [] {
        vzGameMLP* game = GameModule();
        const vzVehicleDef* first = VehicleDefAt(0);
        if (game != nullptr && game->container != nullptr) {
            for (int32_t n = 1; n <= 4; ++n) {
                auto* parameter = new vzRushCreatePlayerParameter;
                parameter->name = Format("Player %d", n);
                parameter->playerName = Format("AI %d", n);
                if (first != nullptr) parameter->vehicleName = first->name;
                parameter->computer = 1;
                parameter->AddToScene(game->container.get());
                if (parameter->scene == nullptr) {
                    delete parameter;
                    continue;
                }
                PlayerEntities().push_back(parameter->id);
            }
        }
        RushPlayerNodes().clear();
        RushStartNodes().clear();
        FinishNodes().clear();
    };
    RaceTestService().start = [] {
        // Snapshots: what the nodes fire can make and destroy nodes.
        const std::vector<vzRushCreatePlayer*> players = RushPlayerNodes();
        for (vzRushCreatePlayer* node : players)
            if (std::find(RushPlayerNodes().begin(), RushPlayerNodes().end(), node) != RushPlayerNodes().end())
                node->TriggerSelf();
        const std::vector<vzRushStart*> starts = RushStartNodes();
        for (vzRushStart* node : starts)
            if (std::find(RushStartNodes().begin(), RushStartNodes().end(), node) != RushStartNodes().end())
                node->StartNow();
        const std::vector<vzFinish*> finishes = FinishNodes();
        for (vzFinish* node : finishes)
            if (std::find(FinishNodes().begin(), FinishNodes().end(), node) != FinishNodes().end()) node->ResetNow();
    };
}
