// The loading screen: its phases, the script start, the fade into the game and the network
// messages that keep host and clients in step.
#include "frontend/load_screen.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/net/net_client.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"
#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "frontend/front_end.h"
#include "game/characters/ped_type.h"
#include "game/effects/decals.h"
#include "game/script/script_loader.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"
#include "platform/dfengine/dfengine.h"

namespace {

// The loading screens alive, so that one still on the stack at exit is not lost.
std::set<vzLoadScreen*>& LiveScreens() {
    static std::set<vzLoadScreen*> screens;
    return screens;
}

// Steps of the two fixed phases.
constexpr int32_t kStepReset = 0, kStepPedTypes = 2, kStepVehicleDefs = 3, kStepSky = 5;
constexpr int32_t kStepClearDecals = 0, kStepRememberMode = 1, kStepScriptGame = 2;
constexpr float kFadeOutSpeed = 0.5f;
// Where the bar sits: 14 units above the bottom edge, centred.
constexpr float kBarLift = -14.0f;

bool PlayerFinished(const vzLoadingPlayer& p) { return p.gone != 0 || p.silence >= kLoadingSilenceLimit; }

}  // namespace

void RegisterLoadScreenNetMessages() {
    static const bool once = [] {
        RegisterNetMessage(msg::vzLoadingMessage.id, kLoadingMessageSize);
        RegisterNetMessage(msg::vzLoadScript.id, kLoadScriptSize);
        RegisterNetMessage(msg::vzStartGame.id, kStartGameSize);
        return true;
    }();
    (void)once;
}

void WriteLoadingReport(const vzLoadingReport& report, uint8_t out[kLoadingMessageSize]) {
    std::memset(out, 0, kLoadingMessageSize);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(static_cast<uint32_t>(report.playerId) >> (8 * i));
    uint32_t bits = 0;
    std::memcpy(&bits, &report.progress, 4);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
    out[8] = report.ready;
}

vzLoadingReport ReadLoadingReport(const uint8_t in[kLoadingMessageSize]) {
    vzLoadingReport r;
    uint32_t id = 0, bits = 0;
    for (int i = 0; i < 4; ++i) {
        id |= static_cast<uint32_t>(in[i]) << (8 * i);
        bits |= static_cast<uint32_t>(in[4 + i]) << (8 * i);
    }
    r.playerId = static_cast<int32_t>(id);
    std::memcpy(&r.progress, &bits, 4);
    r.ready = in[8];
    return r;
}

bool AllPlayersLoaded(const std::vector<vzLoadingPlayer>& players) {
    return std::all_of(players.begin(), players.end(),
                       [](const vzLoadingPlayer& p) { return p.progress >= 1.0f || PlayerFinished(p); });
}

bool AllPlayersReady(const std::vector<vzLoadingPlayer>& players) {
    return std::all_of(players.begin(), players.end(), [](const vzLoadingPlayer& p) {
        return (p.progress >= 1.0f && p.ready != 0) || PlayerFinished(p);
    });
}

vzLoadScreen::vzLoadScreen() : vzMenuPage(u"Loading", u"") {
    RegisterLoadScreenNetMessages();
    VZ_ON(msg::vzLoadingMessage, OnLoadingMessage);
    VZ_ON(msg::vzLoadScript, OnLoadScript);
    VZ_ON(msg::vzStartGame, OnStartGame);
    VZ_ON(msg::vzDisconnectMessage, OnDisconnect);
    LiveScreens().insert(this);

    std::vector<vzString> found;
    CollectFiles(found, u"Menu\\Loading?.VZT", false, true);
    picture = found.empty() ? vzString(u"Loading.VZT") : found[static_cast<size_t>(vzRand()) % found.size()];
    backgroundName = picture;
    if (Engine().video != nullptr) bar = Engine().video->GetTexture(u"LoadingBar.VZT");
    if (vzGameMLP* game = GameModule()) {
        game->netClient = nullptr;
        game->netClientRouter = nullptr;
        game->netServer = nullptr;
        game->netServerRouter = nullptr;
        // The level's entities count from the first free id the last level remembered.
        if (game->container != nullptr) game->container->idCounter = game->firstFreeId;
    }
}

vzLoadScreen::~vzLoadScreen() {
    LiveScreens().erase(this);
    if (vzGameMLP* game = GameModule()) {
        if (game->netServerRouter != nullptr && game->netServerRouter->defaultReceiver == this)
            game->netServerRouter->defaultReceiver = nullptr;
        if (game->netClientRouter != nullptr && game->netClientRouter->defaultReceiver == this)
            game->netClientRouter->defaultReceiver = nullptr;
    }
    delete bar;
}

void DeleteLiveLoadScreens() {
    while (!LiveScreens().empty()) delete *LiveScreens().begin();
}

void vzLoadScreen::Activate() {
    vzMenuPage::Activate();
    vzGameMLP* game = GameModule();
    if (game == nullptr) return;
    if (game->netServerRouter != nullptr) game->netServerRouter->defaultReceiver = this;
    if (game->netClientRouter != nullptr) game->netClientRouter->defaultReceiver = this;
    // Peers address the screen by its id: the host's server router or a client's router holds it.
    if (scene == nullptr) {
        vzScene* network = game->netServerRouter != nullptr ? static_cast<vzScene*>(game->netServerRouter)
                                                            : static_cast<vzScene*>(game->netClientRouter);
        if (network != nullptr && !network->AddWithId(this, kLoadScreenNetworkId))
            LogPrint("vzLoadScreen: id %d is taken in the network scene", kLoadScreenNetworkId);
    }
}

void vzLoadScreen::Removed() {
    vzMenuPage::Removed();
    if (deleteWhenRemoved) delete this;
}

bool vzLoadScreen::ScriptGameExists() const { return lastPhase > kStepScriptGame; }

void vzLoadScreen::RunFirstPhaseStep(int32_t step) {
    vzGameMLP* game = GameModule();
    switch (step) {
    case kStepReset:
        game->Reset();
        game->loadingDone = 0;
        // What the game keeps from level to level (the sky, a city read for the first time)
        // counts on from what it kept before, whatever id a network start agreed for the level:
        // every program numbers its city alike, one that joined after a match too, and the
        // host's level ids stay clear of it.
        game->container->idCounter = game->firstFreeId;
        // The world is read once a program run: a later level finds the steps done and keeps the
        // loaded city, whose entities the reset above has put back to their start.
        break;
    case kStepPedTypes: LoadPedTypes(); break;
    case kStepVehicleDefs:
        // Without models: the cars of the level load theirs when they are made.
        if (VehicleService().loadDefinitions) VehicleService().loadDefinitions(false);
        break;
    case kStepSky: ReplaceWorldSky(nullptr); break;
    default: break;
    }
}

void vzLoadScreen::RunLastPhaseStep(int32_t step) {
    vzGameMLP* game = GameModule();
    switch (step) {
    case kStepClearDecals:
        // The marks of the last level are stale now.
        vzDecalRing::Invalidate();
        break;
    case kStepRememberMode:
        // What the world and the first phase made stays; everything from here on is the level's.
        game->firstFreeId = game->container->idCounter;
        game->container->idCounter = std::max(game->firstFreeId, levelFirstId);
        break;
    case kStepScriptGame: {
        RegisterNodeFactories();
        auto* script = new vzScriptGame(scriptPath);
        game->scriptGame = script;
        game->container->Add(script);
        break;
    }
    default: break;
    }
}

void vzLoadScreen::FinishLoading() {
    if (ready != 0) return;
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->scriptGame == nullptr) return;
    vzScriptGame* script = game->scriptGame;
    script->Reset();
    script->Start();
    if (game->netServerRouter != nullptr) game->netServerRouter->defaultReceiver = script;
    if (game->netClientRouter != nullptr) game->netClientRouter->defaultReceiver = script;
    // Without network the game's own container hands peer-less messages to the script too.
    game->container->defaultReceiver = script;
    ready = 1;
    if (IDFEngine* df = Engine().dfEngine) {
        df->LevelLoaded(0, 10.0f);
        df->EnterZone("MainZone");
    }
}

void vzLoadScreen::Update() {
    vzMenuPage::Update();
    vzEngine& engine = Engine();
    vzGameMLP* game = GameModule();
    if (game == nullptr) return;
    const float dt = engine.frameTime;
    game->world.name = mapPath;
    if (game->netServer != nullptr) game->netServer->Poll(dt);
    if (game->netClient != nullptr) game->netClient->Poll(dt, firstPhase > 5);
    if (game->netClientRouter != nullptr) {
        reportTimer -= dt;
        if (reportTimer <= 0.0f) {
            uint8_t bytes[kLoadingMessageSize];
            WriteLoadingReport(vzLoadingReport{0, progress, ready}, bytes);
            game->netClientRouter->Send(NetworkTarget(), msg::vzLoadingMessage.id, bytes, kLoadingMessageSize);
            reportTimer = kLoadingReportInterval;
        }
    }
    if (fade < 1.0f) return;

    if (firstPhase < kLoadingPhaseFrames) {
        RunFirstPhaseStep(firstPhase);
        ++firstPhase;
        progress = static_cast<float>(firstPhase) * 0.01f;
        return;
    }
    if (!game->IsLoadingDone()) {
        progress = 0.1f + 0.8f * game->RunLoadingStep();
        return;
    }
    if (lastPhase < kLoadingPhaseFrames) {
        RunLastPhaseStep(lastPhase);
        ++lastPhase;
        progress = 0.9f + static_cast<float>(lastPhase) * 0.01f;
        return;
    }
    progress = 1.0f;
    if (game->netClientRouter == nullptr) {
        FinishLoading();
        started = 1;
    } else if (game->netServerRouter != nullptr) {
        // The host: silence counts only while it waits for the others; a player whose connection
        // is gone is finished.
        for (vzLoadingPlayer& p : players) {
            p.silence += dt;
            if (game->netServer != nullptr && game->netServer->FindPeer(p.playerId) == nullptr) p.gone = 1;
        }
        HostDecide();
    } else {
        if (loadScriptHeld != 0) ApplyLoadScript(heldNextId);
        if (startHeld != 0 && ready != 0) started = 1;
    }
    if (started == 0) return;

    fadeOut = std::min(fadeOut + kFadeOutSpeed * dt, 1.0f);
    if (IntroMusic != nullptr) IntroMusic->SetVolume(1.0f - fadeOut);
    MenuSoundGroup().SetVolume(0.0f);
    if (fadeOut == 1.0f) {
        if (IntroMusic != nullptr) {
            IntroMusic->Stop();
            MusicGroup().Remove(IntroMusic);
            if (engine.audio != nullptr) engine.audio->DestroySound(IntroMusic);
            IntroMusic = nullptr;
        }
        engine.PushModule(game, true);
    }
}

void vzLoadScreen::HostDecide() {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->netServerRouter == nullptr) return;
    // The host's own loading must be through before anybody's script may start.
    if (lastPhase < kLoadingPhaseFrames) return;
    if (ready == 0) {
        if (!AllPlayersLoaded(players)) return;
        uint8_t bytes[kLoadScriptSize];
        // The script's nodes go into the game's container: the clients count on from its id.
        const int32_t next = game->container->idCounter;
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(next) >> (8 * i));
        game->netServerRouter->Send(NetworkTarget(), msg::vzLoadScript.id, bytes, kLoadScriptSize, 0);
        FinishLoading();
        return;
    }
    if (started == 0 && AllPlayersReady(players)) {
        const uint8_t unused = 0;
        game->netServerRouter->Send(NetworkTarget(), msg::vzStartGame.id, &unused, kStartGameSize, 0);
        started = 1;
    }
}

void vzLoadScreen::OnLoadingMessage(void* payload, int32_t size, uint32_t flags) {
    if (payload == nullptr || size < kLoadingMessageSize) return;
    auto* bytes = static_cast<uint8_t*>(payload);
    vzLoadingReport report = ReadLoadingReport(bytes);
    if (flags != 0) {
        report.playerId = static_cast<int32_t>(flags);
        WriteLoadingReport(report, bytes);
    }
    for (vzLoadingPlayer& p : players)
        if (p.playerId == report.playerId) {
            p.progress = report.progress;
            p.ready = report.ready;
            p.silence = 0.0f;
        }
    vzGameMLP* game = GameModule();
    // Only the host acts, and only on reports from its clients (not on its own forwarded copies).
    if (game == nullptr || game->netServerRouter == nullptr || flags == 0) return;
    game->netServerRouter->Send(NetworkTarget(), msg::vzLoadingMessage.id, bytes, kLoadingMessageSize, 0);
    HostDecide();
}

void vzLoadScreen::ApplyLoadScript(int32_t nextId) {
    vzGameMLP* game = GameModule();
    if (game == nullptr || !ScriptGameExists()) {
        loadScriptHeld = 1;
        heldNextId = nextId;
        return;
    }
    loadScriptHeld = 0;
    if (game->netClientRouter != nullptr) game->netClientRouter->idCounter = nextId;
    // The script's nodes take the host's ids.
    game->container->idCounter = nextId;
    FinishLoading();
}

void vzLoadScreen::OnLoadScript(void* payload, int32_t size, uint32_t) {
    vzGameMLP* game = GameModule();
    if (payload == nullptr || size < kLoadScriptSize || game == nullptr || game->netServerRouter != nullptr) return;
    const auto* b = static_cast<const uint8_t*>(payload);
    const uint32_t next = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    ApplyLoadScript(static_cast<int32_t>(next));
}

void vzLoadScreen::OnStartGame(void* payload, int32_t size, uint32_t) {
    vzGameMLP* game = GameModule();
    if (payload == nullptr || size < kStartGameSize || game == nullptr || game->netServerRouter != nullptr) return;
    if (ready != 0 && loadScriptHeld == 0)
        started = 1;
    else
        startHeld = 1;
}

void vzLoadScreen::OnDisconnect(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(int32_t))) return;
    int32_t peer = 0;
    std::memcpy(&peer, payload, sizeof(peer));
    for (vzLoadingPlayer& p : players)
        if (p.playerId == peer) p.gone = 1;
    HostDecide();
}

void vzLoadScreen::DrawPage() {
    vzMenuPage::DrawPage();
    vzEngine& engine = Engine();
    vzSpriteRenderer* sprites = engine.spriteRenderer;
    if (sprites == nullptr) return;
    if (bar != nullptr) {
        const vzVec2 size = bar->GetImageSize();
        const vzRect source{0.0f, 0.0f, static_cast<float>(static_cast<int32_t>(size.x * progress)), size.y};
        sprites->DrawSprite(bar, source, AlignHCenter | AlignBottom, vzVec2{0.0f, kBarLift}, AlignHCenter | AlignBottom,
                            ColorTable[0], SpriteShaderAlpha);
    }
    if (fadeOut > 0.0f)
        sprites->DrawRect(vzRect{0.0f, 0.0f, 800.0f, 600.0f}, vzColour{0.0f, 0.0f, 0.0f, fadeOut}, SpriteShaderAlpha);
}
