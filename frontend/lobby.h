// The network lobby: the select menu's car section in network play (vzNewCarMPSection). Every
// machine, the host included, sees the lobby through its own client: the players with their
// cars and ready states, the chat, the game's name and settings. The host admits players (after
// the lobby web server validated their address on an internet game), relays chat lines and
// player information, keeps the web server's entry up to date, and starts the game once every
// player is ready; the start message makes every machine pick the same mission, script and cars.
//
// Peers are not trusted. A message that came through the host's server router carries the
// sender's peer id as flags, one delivered by a client router carries 0:
// - host-only messages (login, kicked, host info, start) are taken only with flags 0 on a machine
//   that did not host, or from the host's own server through its client;
// - a player message or a leaving names the sender itself, or it is dropped;
// - a peer not admitted yet (waiting for validation) is heard by no handler;
// - the server's own events (connect, announcement) never come from a frame;
// - names are cut to 63 characters, chat lines to kMaxChatChars, the chat list to kMaxChatLines
//   and the players to kLobbyMaxPlayers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "frontend/car_section.h"
#include "frontend/list_widgets.h"
#include "frontend/load_screen.h"
#include "frontend/lobby_link.h"
#include "frontend/lobby_wire.h"
#include "frontend/select_menu.h"
#include "frontend/text_box.h"

class vzGameMLP;

namespace names {
VZ_REGNAME(vzNewCarMPSection);
}  // namespace names

struct vzLobbyPlayer {
    int32_t id = 0;
    vzString name;
    int32_t carHash = 0;
    int32_t skin = 0;
    float pingTimer = 0.0f;
    uint8_t announced = 0;
    uint8_t ready = 0;
    // Re-admitted after the match it played: announced before it, its name comes again as no
    // news (until its first player message).
    uint8_t back = 0;
};

// Keep-alive: a client pings when its timer runs out and gives up 5 s after an unanswered ping;
// an answer sets the timer to 5 s. The host drops a player whose timer fell below -5.
inline constexpr float kLobbyPingInterval = 5.0f;
inline constexpr float kLobbyPingGrace = 5.0f;
// A player just admitted (joining, or back from a match) starts with this timer: its machine
// builds its lobby in its first frames (the car previews, tens of seconds on a busy machine),
// pinging at most once before; one that never pings is dropped all the same.
inline constexpr float kLobbyFirstPingTime = 60.0f;
// Host information goes out this long after the last change.
inline constexpr float kHostInfoDelay = 0.1f;

class vzNewCarMPSection : public vzCarSection, public vzObject {
    VZ_CLASS(vzNewCarMPSection, vzObject, names::vzNewCarMPSection)

public:
    explicit vzNewCarMPSection(vzNewSelectMenu* menu);
    ~vzNewCarMPSection() override;

    // The section's operations.
    void Enter() override;
    void SelectCar(int32_t carIndex, int32_t skinIndex) override;
    void SetOption(uint8_t on) override;
    void RefreshOption() override;
    void Input(vzWidgetContext& context) override;
    void Update(float frameTime) override;
    void Render(vzWidgetContext& context) override;

    // The network handlers.
    void OnServerMessage(void* payload, int32_t size, uint32_t flags);
    void OnConnect(void* payload, int32_t size, uint32_t flags);
    void OnDisconnect(void* payload, int32_t size, uint32_t flags);
    void OnKicked(void* payload, int32_t size, uint32_t flags);
    void OnLogin(void* payload, int32_t size, uint32_t flags);
    void OnPlayerMessage(void* payload, int32_t size, uint32_t flags);
    void OnHostMessage(void* payload, int32_t size, uint32_t flags);
    void OnLobbyPing(void* payload, int32_t size, uint32_t flags);
    void OnChatMessage(void* payload, int32_t size, uint32_t flags);
    void OnStartLoad(void* payload, int32_t size, uint32_t flags);
    void OnWebReply(const vzString& code, const vzByteBlock& value);

    // What the select menu's widgets call.
    void ReadyOrStart();
    void KickSelected();
    void ToggleView();
    void Leave();
    void SendChatLine();
    void SendHostInfo(int32_t peer, bool force);
    void SendPlayerInfo();
    void ApplyClientLayout();
    // True when the item is one of the lobby's own and was handled.
    bool HandleClick(int32_t id);
    bool HandleStateChange(int32_t id, uint8_t flag);

    // Takes the network objects (and makes the lobby both routers' default receiver).
    void TakeNetwork(vzLobbyNetwork&& network);
    bool IsHost() const { return server != nullptr; }
    const vzLobbyPlayer* FindPlayer(int32_t id) const;
    vzHostInfo BuildHostInfo() const;
    // The players the game has, as its announcements and host information tell them: on a host
    // whose own connection is not admitted yet, its own player counts already (a list keeps the
    // count a host first announced).
    int32_t PlayerCount() const;
    vzString GameName() const { return gameNameField.GetText(); }
    void SetGameName(const vzString& name) { gameNameField.SetText(name); }

    int32_t gameId = kLobbyGameId;
    std::vector<vzLobbyPlayer> players;
    int32_t ownPeer = -1;
    // This machine's player id, from the host's login (0 before it).
    int32_t playerId = 0;
    uint8_t ready = 0;
    uint8_t webHost = 0;
    float pingTimer = 0.0f;
    uint8_t pingOutstanding = 0;
    // How long the outstanding ping has waited: the frame time after the one that sent it.
    float pingWait = 0.0f;
    // The connection was lost, or the host kicked this machine: the multiplayer screen is back.
    uint8_t gone = 0;
    uint8_t isHost = 0;
    // Made when a match ended: the players Enter finds connected played it, and come back.
    uint8_t afterMatch = 0;
    uint8_t setupView = 1;
    float hostInfoDelay = -1.0f;
    float panelX = 300.0f, panelY = 0.0f;

    vzNetClient* client = nullptr;
    vzNetClientRouter* clientRouter = nullptr;
    vzNetServer* server = nullptr;
    vzNetServerRouter* serverRouter = nullptr;
    vzLobbyNetwork owned;  // what the lobby owns of the four

    vzLobbyWebClient web;
    // Peers connected to the host and waiting for the web server's validation, oldest first.
    struct Pending {
        int32_t peer = 0;
        vzString address;
    };
    std::deque<Pending> pending;
    // Peers admitted in this frame's server poll: welcomed once the poll returned.
    std::vector<int32_t> admitting;

    vzNewPanel mainPanel;
    vzNewPanel playersPanel;
    vzNewPanel setupPanel;
    vzGroupItem frames[4];
    vzButton viewButton;
    vzGroupItem chatPrompt;
    vzTextBox chatBox;
    vzScrollList chatList;
    vzColumnList playerList{3};
    vzButton kickButton;
    vzGroupItem gameNameCaption;
    vzTextLine gameNameField;

private:
    // Sends to every admitted player (target 1).
    void SendToPlayers(int32_t messageId, const void* payload, int32_t size);
    void SendToPeer(int32_t peer, int32_t messageId, const void* payload, int32_t size);
    void BroadcastChat(const vzString& line);
    // back: the player comes back from the match (see vzLobbyPlayer::back).
    void AcceptClient(int32_t peer, bool back = false);
    // Host: takes the player out, closes its connection and tells the others.
    void DropPlayer(int32_t peer);
    void AddPlayerRow(int32_t id);
    void RefillRow(const vzLobbyPlayer& player);
    void AddChatLine(const vzString& line);
    bool IsAdmitted(int32_t peer) const { return FindPlayer(peer) != nullptr; }
    // A client whose host is gone or that was kicked: back to the multiplayer screen.
    void ReturnToBrowser();
    void ApplyView();
};

// Makes a select menu module with a lobby on the network objects and makes it current; true when
// it did. The multiplayer screen's browsers use it (EnterLobbyHook).
bool EnterLobby(vzLobbyNetwork&& network, bool host, bool webHost);
// The lobby of the current select menu module, null when there is none.
vzNewCarMPSection* CurrentLobby();

// What the game start does once the choices are made: the loading screen is made, the network
// objects go to the game module and the loading screen is pushed. Tests replace it to compare
// the machines' choices.
struct vzNetworkStart {
    vzString mapPath = u"Maps\\World.VZW";
    vzString scriptPath;
    int32_t missionIndex = -1;
    int32_t scriptIndex = -1;
    int32_t firstId = 0;
    std::vector<vzPlayerChoice> players;
    // One per player: the player is driven on this machine.
    std::vector<uint8_t> controlledHere;
    std::vector<vzLoadingPlayer> loadingPlayers;
    vzLobbyNetwork network;
    bool host = false;
    bool webHost = false;
    // This machine's player id (the host's login).
    int32_t ownId = 0;
};
std::function<void(vzNetworkStart& start)>& NetworkStartHook();
// The default: loading screen, hand-over to the game module, push.
void StartNetworkGame(vzNetworkStart& start);
// All of it but the push, for the current game module: the players' parameters, the loading
// screen (returned, owned by the caller) and the hand-over.
vzLoadScreen* MakeNetworkLoadScreen(vzNetworkStart& start, vzGameMLP& game);
// The hand-over: the network objects go to the game (the routers stay with the front end), the
// routers hand frames for game entities to the game's container, and the match's sides (one per
// player) go into it.
void HandNetworkToGame(vzNetworkStart& start, vzGameMLP& game);

// After a network game: a new select menu with the lobby takes the game's network objects back
// (the host announces again, a web-hosted game registers again with the lobby web server), the
// lobby re-admits the players still connected and becomes the current module. False, changing
// nothing, when the game has no network of the front end's handing.
bool ReturnToLobby();
// The same for the game without switching modules: the new select menu module, or null.
vzSelectMenuModule* TakeBackNetwork(vzGameMLP& game);

// The start's choices, the same on every machine with the same seed, missions and vehicle
// definitions. x1 picks the mission of the group, x2 its script, later values the cars of
// players whose car is unknown (none: an unknown hash means no car and draws nothing) and the AI
// candidates. An empty list draws nothing and leaves the choice empty.
struct vzStartPlanInput {
    int32_t seed = 0;
    const vzMissionGroup* group = nullptr;
    std::vector<vzLobbyPlayer> players;
    int32_t ownId = 0;
    bool host = false;
    uint8_t carOption = 0;
    vzString characterName;
};
void PlanNetworkStart(const vzStartPlanInput& input, vzNetworkStart& start);
