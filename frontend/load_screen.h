// vzLoadScreen: the module between the front end and the game. It shows a loading picture with a
// progress bar, drives the game module's level loading one step per frame, makes and starts the
// mission's script game, and in a network game keeps host and clients in step; then it fades the
// intro music and the picture to black and pushes the game module. It deletes itself when the
// engine takes it off the module stack.
//
// Progress: 0.01..0.10 over ten first-phase frames (game reset, pedestrian types, vehicle
// definitions, default sky), 0.1 + 0.8 f over the world's loading steps, 0.91..1.0 over ten
// last-phase frames (decals cleared, the container's next id remembered as the first free one,
// script game made). Construction sets the container back to the remembered first free id.
//
// Network: a client reports vzLoadingMessage (12 bytes: int32 player id, float progress, byte
// ready, 3 bytes padding) to the host every 0.5 s; the host forwards each report to all clients,
// sends vzLoadScript (int32: the next object id of the game's container, which the clients' containers take) and starts the script once every player
// has loaded, and vzStartGame once every player's script is ready. The messages are addressed to
// the screen's object id: on the host it sits in the server router, on a client in the client
// router (its creator puts it there; otherwise Activate does, under kLoadScreenNetworkId). A
// player who disconnected (or whose connection is gone) counts as finished; a player who stays silent for 10 s while the host waits does too. A client
// keeps a vzLoadScript (and a vzStartGame) that arrives before its own script game exists until it
// does.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/menu/menu_page.h"

class vzTexture;

namespace msg {
VZ_REGNAME(vzLoadingMessage);
VZ_REGNAME(vzLoadScript);
VZ_REGNAME(vzStartGame);
}  // namespace msg

namespace names {
VZ_REGNAME(vzLoadScreen);
}  // namespace names

// Sizes of the three messages on the wire.
inline constexpr int32_t kLoadingMessageSize = 12;
inline constexpr int32_t kLoadScriptSize = 4;
inline constexpr int32_t kStartGameSize = 1;
// Seconds of silence after which a player counts as finished.
inline constexpr float kLoadingSilenceLimit = 10.0f;
inline constexpr float kLoadingReportInterval = 0.5f;
// The screen's id in the network routers when its creator did not give it one: the same on every
// machine and far above the ids the routers hand out.
inline constexpr int32_t kLoadScreenNetworkId = 0x7FFF0001;
// Frames of the first and last phase.
inline constexpr int32_t kLoadingPhaseFrames = 10;

// Deletes the loading screens that were never taken off the stack (at exit).
void DeleteLiveLoadScreens();

// Enters the three messages in the network allow-list with their sizes (once).
void RegisterLoadScreenNetMessages();

struct vzLoadingReport {
    int32_t playerId = 0;
    float progress = 0.0f;
    uint8_t ready = 0;
};
void WriteLoadingReport(const vzLoadingReport& report, uint8_t out[kLoadingMessageSize]);
vzLoadingReport ReadLoadingReport(const uint8_t in[kLoadingMessageSize]);

struct vzLoadingPlayer {
    int32_t playerId = 0;
    vzString name;
    float progress = 0.0f;
    uint8_t ready = 0;
    float silence = 0.0f;
    uint8_t gone = 0;  // disconnected: counts as finished
};
// Every player has loaded (progress 1), or is gone or silent too long.
bool AllPlayersLoaded(const std::vector<vzLoadingPlayer>& players);
// Every player has loaded and started its script, or is gone or silent too long.
bool AllPlayersReady(const std::vector<vzLoadingPlayer>& players);

class vzLoadScreen : public vzMenuPage, public vzObject {
    VZ_CLASS(vzLoadScreen, vzObject, names::vzLoadScreen)
public:
    // Chooses the picture ("Menu\Loading?.VZT" at random, else "Loading.VZT"), clears the game
    // module's network references and restores its container mode.
    vzLoadScreen();
    ~vzLoadScreen() override;

    void Input() override {}
    void Update() override;
    void Activate() override;
    void Removed() override;
    void DrawPage() override;

    // Starts the script game once: reset and start, the routers' default receiver, the DF
    // engine's level calls.
    void FinishLoading();

    void OnLoadingMessage(void* payload, int32_t size, uint32_t flags);
    void OnLoadScript(void* payload, int32_t size, uint32_t flags);
    void OnStartGame(void* payload, int32_t size, uint32_t flags);
    void OnDisconnect(void* payload, int32_t size, uint32_t flags);

    // The host's two decisions (each taken once).
    void HostDecide();
    // Where the three messages go: the screen's id in its network router.
    int32_t NetworkTarget() const { return id; }

    vzString picture;
    vzTexture* bar = nullptr;
    float progress = 0.0f;
    int32_t firstPhase = 0;
    int32_t lastPhase = 0;
    uint8_t ready = 0;
    uint8_t started = 0;
    float fadeOut = 0.0f;
    float reportTimer = 0.0f;
    vzString scriptPath;
    vzString mapPath = u"Maps\\World.VZW";
    std::vector<vzLoadingPlayer> players;
    // The network game's first level id, agreed by the host at the start (0 without network):
    // the level's entities count from it at least, above what any machine keeps.
    int32_t levelFirstId = 0;
    // A client's vzLoadScript (its id) or vzStartGame that came before its script game.
    uint8_t loadScriptHeld = 0;
    int32_t heldNextId = 0;
    uint8_t startHeld = 0;
    // Deletes itself when taken off the stack (set for the screens handed to the engine).
    bool deleteWhenRemoved = true;

private:
    void RunFirstPhaseStep(int32_t step);
    void RunLastPhaseStep(int32_t step);
    void ApplyLoadScript(int32_t nextId);
    bool ScriptGameExists() const;
};
