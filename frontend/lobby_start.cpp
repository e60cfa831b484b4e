// The network game start: every machine's lobby turns the host's start message into the same
// mission, script, players and AI drivers, then hands its network objects to the game.
#include <algorithm>
#include <map>

#include "engine/core/logger.h"
#include "engine/main/engine.h"
#include "frontend/front_end.h"
#include "frontend/lobby.h"
#include "settings/profile.h"
#include "frontend/car_section.h"
#include "game/modes/mp_nodes.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_mlp.h"

namespace {

// What the front end keeps of a network game it handed to the game module: the routers (the
// game deletes its client and server when it leaves, the routers stay here until the next start
// or the return to the lobby) and the game's web flag.
struct vzHandedGame {
    std::unique_ptr<vzNetClientRouter> clientRouter;
    std::unique_ptr<vzNetServerRouter> serverRouter;
    bool webHost = false;
};
// One record per game module (tests run several machines in one process).
std::map<const vzGameMLP*, vzHandedGame>& HandedGames() {
    static std::map<const vzGameMLP*, vzHandedGame> handed;
    return handed;
}

}  // namespace

std::function<void(vzNetworkStart& start)>& NetworkStartHook() {
    static std::function<void(vzNetworkStart&)> hook = StartNetworkGame;
    return hook;
}

void PlanNetworkStart(const vzStartPlanInput& input, vzNetworkStart& start) {
    vzLobbyRandom random(input.seed);
    start.host = input.host;
    start.missionIndex = -1;
    start.scriptIndex = -1;
    start.scriptPath.clear();
    uint8_t option = input.carOption;
    if (input.group != nullptr) {
        const auto& missions = input.group->missions;
        start.missionIndex = random.Pick(static_cast<int32_t>(missions.size()));
        if (start.missionIndex >= 0) {
            const vzMissionRecord& mission = missions[static_cast<size_t>(start.missionIndex)];
            start.scriptIndex = random.Pick(static_cast<int32_t>(mission.scripts.size()));
            if (start.scriptIndex >= 0) start.scriptPath = mission.scripts[static_cast<size_t>(start.scriptIndex)];
            if (mission.noOption != 0) option = 0;
        }
    }

    start.loadingPlayers.clear();
    for (const vzLobbyPlayer& p : input.players) {
        vzLoadingPlayer loading;
        loading.playerId = p.id;
        loading.name = p.name;
        start.loadingPlayers.push_back(loading);
    }

    // AI candidates: every skin of each definition no player drives that shares a player's class.
    // A hash no definition has is no car: it neither excludes nor includes anything.
    const std::vector<std::unique_ptr<vzVehicleDef>>& defs = VehicleDefs();
    std::vector<int32_t> playerDefs;
    for (const vzLobbyPlayer& p : input.players) playerDefs.push_back(FindVehicleDefByHash(p.carHash, false));
    std::vector<vzOpponentCandidate> candidates;
    for (int32_t d = 0; d < static_cast<int32_t>(defs.size()); ++d) {
        if (std::find(playerDefs.begin(), playerDefs.end(), d) != playerDefs.end()) continue;
        const bool sameClass = std::any_of(playerDefs.begin(), playerDefs.end(), [&](int32_t pd) {
            return pd >= 0 && defs[static_cast<size_t>(pd)]->carClass == defs[static_cast<size_t>(d)]->carClass;
        });
        if (!sameClass) continue;
        for (int32_t k = 0; k < CarSkinCount(*defs[static_cast<size_t>(d)]); ++k) candidates.push_back({d, k});
    }

    start.players.clear();
    start.controlledHere.clear();
    int32_t n = 0;
    // More players than a game holds never reach the start (the host admits four); cut anyway.
    for (const vzLobbyPlayer& p : input.players) {
        if (n >= kLobbyMaxPlayers) break;
        ++n;
        vzPlayerChoice choice;
        choice.parameterName = Format("Player %d", n);
        choice.playerName = p.name;
        choice.driverName = input.characterName;
        const bool here = p.id == input.ownId;
        choice.option = here ? option : 1;
        // A car this machine has no definition of still gets one: the generator's next value
        // picks it among all definitions, so every machine with the same list picks the same.
        if (const vzVehicleDef* def = VehicleDefAt(FindVehicleDefByHash(p.carHash, false))) {
            choice.carName = def->name;
        } else if (const int32_t pick = random.Pick(static_cast<int32_t>(defs.size())); pick >= 0) {
            choice.carName = defs[static_cast<size_t>(pick)]->name;
        }
        choice.skin = p.skin;
        choice.ownerPeer = p.id;
        start.players.push_back(choice);
        start.controlledHere.push_back(here ? 1 : 0);
    }
    while (n < kLobbyMaxPlayers) {
        const int32_t pick = random.Pick(static_cast<int32_t>(candidates.size()));
        if (pick < 0) break;  // no candidate left: no further AI driver
        const vzOpponentCandidate c = candidates[static_cast<size_t>(pick)];
        candidates.erase(candidates.begin() + pick);
        ++n;
        vzPlayerChoice ai;
        ai.parameterName = Format("Player %d", n);
        ai.playerName = Format("AI %d", n - 1);
        ai.driverName = u"AI";
        ai.carName = defs[static_cast<size_t>(c.definition)]->name;
        ai.skin = c.skin;
        ai.ai = 1;
        start.players.push_back(ai);
        start.controlledHere.push_back(input.host ? 1 : 0);
    }
}

void HandNetworkToGame(vzNetworkStart& start, vzGameMLP& game) {
    // The same ids from here on on every machine, in the game's container too.
    game.container->idCounter = start.firstId;
    if (start.network.serverRouter) start.network.serverRouter->idCounter = start.firstId;
    if (start.network.clientRouter) start.network.clientRouter->idCounter = start.firstId;
    if (start.network.server) start.network.server->SetAnnounce(false);
    vzHandedGame& handed = HandedGames()[&game];
    handed = vzHandedGame{};
    handed.webHost = start.webHost;
    game.netClient = start.network.client.release();
    game.netServer = start.network.server.release();
    game.netClientRouter = start.network.clientRouter.get();
    game.netServerRouter = start.network.serverRouter.get();
    game.networkSet = 1;
    // Frames for the game's entities: the host hears them through its server, a machine that
    // joined through its client (the host's own client would hear the host's echoes).
    if (start.network.serverRouter)
        start.network.serverRouter->entities = game.container.get();
    else if (start.network.clientRouter)
        start.network.clientRouter->entities = game.container.get();
    handed.clientRouter = std::move(start.network.clientRouter);
    handed.serverRouter = std::move(start.network.serverRouter);
    // The match's sides: one per player, in the lobby's order, the same on every machine; the
    // sides of an earlier match (a player who has gone among them) go first.
    MPLocalPlayerId() = start.ownId;
    vzGameMLP* current = GameModule();
    GameModule() = &game;
    DropMPSides();
    for (size_t i = 0; i < start.loadingPlayers.size() && i < start.players.size(); ++i) {
        const vzLoadingPlayer& p = start.loadingPlayers[i];
        AddMPSide(static_cast<int32_t>(i), p.name, {{p.playerId, p.name, start.players[i].carName}});
    }
    GameModule() = current;
}

void StartNetworkGame(vzNetworkStart& start) {
    vzGameMLP* game = GameModule();
    if (game == nullptr) {
        LogPrintLevel1("Lobby: no game to start");
        start.network.Clear();
        return;
    }
    LogPrintLevel3("Lobby: starting %s with %d players", start.scriptPath,
                   static_cast<int32_t>(start.loadingPlayers.size()));
    Engine().PushModule(MakeNetworkLoadScreen(start, *game), true);
}

vzLoadScreen* MakeNetworkLoadScreen(vzNetworkStart& start, vzGameMLP& game) {
    // The racers played here are local; the others are the peers'. Their parameters take low ids
    // after the lobby menu's own objects, as a single game's do: the loading screen numbers what
    // the game keeps (a city read for the first time among it) and the level above them.
    for (size_t i = 0; i < start.players.size() && i < start.controlledHere.size(); ++i)
        start.players[i].local = start.controlledHere[i];
    SelectMenuPlayers() = start.players;
    PutPlayerParameters(start.players);
    auto* screen = new vzLoadScreen();
    screen->scriptPath = start.scriptPath;
    screen->mapPath = start.mapPath;
    screen->players = start.loadingPlayers;
    screen->levelFirstId = start.firstId;
    HandNetworkToGame(start, game);
    return screen;
}

void vzNewCarMPSection::OnStartLoad(void* payload, int32_t size, uint32_t flags) {
    // The host's lobby through this machine's own client only, once.
    vzStartLoad message;
    if (flags != 0 || client == nullptr || !ReadStartLoad(payload, size, message)) return;
    vzProfile& profile = Profile();
    profile.playerName = nameField.GetText();
    profile.lobbyText = gameNameField.GetText();
    StoreSelection(profile.carName, profile.carVariant);
    profile.carOption = optionOn;

    vzStartPlanInput input;
    input.seed = message.seed;
    input.group = owner != nullptr && owner->missionPage != nullptr ? owner->missionPage->CurrentGroup() : nullptr;
    input.players = players;
    input.ownId = playerId;
    input.host = server != nullptr;
    input.carOption = profile.carOption;
    input.characterName = profile.characterName;
    vzNetworkStart start;
    start.ownId = playerId;
    start.firstId = message.firstId;
    start.webHost = webHost != 0;
    PlanNetworkStart(input, start);

    if (owned.clientRouter) owned.clientRouter->defaultReceiver = nullptr;
    if (owned.serverRouter) owned.serverRouter->defaultReceiver = nullptr;
    start.network = std::move(owned);
    client = nullptr;
    clientRouter = nullptr;
    server = nullptr;
    serverRouter = nullptr;
    if (NetworkStartHook()) NetworkStartHook()(start);
}

vzSelectMenuModule* TakeBackNetwork(vzGameMLP& game) {
    auto found = HandedGames().find(&game);
    if (found == HandedGames().end() || game.netClient == nullptr || !found->second.clientRouter ||
        game.netClientRouter != found->second.clientRouter.get())
        return nullptr;
    vzHandedGame& handed = found->second;
    const bool host = game.netServer != nullptr && handed.serverRouter != nullptr;
    auto* module = new vzSelectMenuModule(1);
    module->menu->SetHost(host ? 1 : 0);
    module->menu->CreateSection();
    auto* lobby = dynamic_cast<vzNewCarMPSection*>(module->menu->section);
    if (lobby == nullptr) {
        delete module;
        return nullptr;
    }
    lobby->webHost = handed.webHost ? 1 : 0;
    lobby->afterMatch = 1;
    // The game is announced again; Enter connects the web client first.
    if (lobby->webHost != 0) lobby->web.SendCreateHost();
    vzLobbyNetwork network;
    network.client.reset(game.netClient);
    network.clientRouter = std::move(handed.clientRouter);
    if (host) {
        network.server.reset(game.netServer);
        network.serverRouter = std::move(handed.serverRouter);
    }
    HandedGames().erase(found);
    // The routers no longer reach into the game, whose entities stay until its next start.
    network.clientRouter->entities = nullptr;
    if (network.serverRouter) network.serverRouter->entities = nullptr;
    game.netClient = nullptr;
    game.netClientRouter = nullptr;
    game.netServer = nullptr;
    game.netServerRouter = nullptr;
    // The same player as in the game until the host's login says otherwise.
    lobby->playerId = MPLocalPlayerId();
    MPLocalPlayerId() = 0;
    lobby->TakeNetwork(std::move(network));
    lobby->ApplyClientLayout();
    return module;
}

bool ReturnToLobby() {
    vzGameMLP* game = GameModule();
    vzSelectMenuModule* module = game != nullptr ? TakeBackNetwork(*game) : nullptr;
    if (module == nullptr) return false;
    Engine().SetModule(module, true);
    LogPrintLevel3("Lobby: back from the game");
    return true;
}
