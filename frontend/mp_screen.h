// The multiplayer screen (vzMPScreen, "MPMenu" on "MPJoin.VZT"): the list of the games on offer
// from one of two browsers, buttons to host a game, refresh the list, switch browsers and go
// back, a double click on a row to join a game with room, and the console command
// "CONNECT host[:port]" to join by address.
//
// The browsers behind vzServerBrowser:
// - vzMPScreen_Local listens for the hosts' announcements on the discovery port, keeps one entry
//   per (game id, instance id, address, port), drops an entry not heard for 10 s, joins over TCP
//   and hosts a game announced on the local network;
// - vzHostBrowser asks the lobby web server for its list of hosts, registers a hosted game and
//   asks for a host's address to join it.
// Joining or hosting hands the network objects to a new lobby (EnterLobby) and leaves the screen.
// Nothing here holds a frame: the web server's requests, their names' lookups, a join's and a
// host's own connection all go on from Update. A join or a host's own connection is given up after
// kConnectTimeoutMs (lookup and connect together) with its log line, and the screen stays as it
// was; once connected, the lobby opens.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/module.h"
#include "engine/core/object.h"
#include "engine/menu/menu_page.h"
#include "frontend/list_widgets.h"
#include "frontend/lobby_link.h"
#include "frontend/lobby_wire.h"
#include "frontend/panel.h"

class vzMPScreen;

namespace names {
VZ_REGNAME(vzMPPanel);
VZ_REGNAME(vzMPScreen);
VZ_REGNAME(vzMPScreen_Local);
}  // namespace names

// At most this many hosts are listed; further ones are ignored until entries leave.
inline constexpr size_t kMaxHostEntries = 256;

class vzServerBrowser {
public:
    virtual ~vzServerBrowser();
    virtual void Update(float dt) = 0;
    virtual void Refresh() = 0;
    virtual void JoinAddress(const vzString& host, int32_t port) = 0;
    virtual void JoinIndex(int32_t index) = 0;
    virtual void CreateHost() = 0;

    // A join or a host's own connection is under way (one at a time: another join or host
    // waits until it is over).
    bool Joining() const { return joining_ != nullptr; }

    std::vector<vzHostEntry> hosts;
    vzMPScreen* owner = nullptr;

protected:
    // Appends the entry and its row (nothing once the list is full).
    bool AddHost(const vzHostEntry& entry);
    void RemoveHost(size_t index);
    // Starts a server on the game port and begins connecting this machine's own client to it;
    // once connected the lobby takes all four objects. A server whose own connection fails is
    // stopped and deleted again. False when it failed at once.
    bool HostGame(bool webHost);
    // Begins connecting the network's client to host:port; once connected (CarryJoinOn) the lobby
    // takes the network. A connection that fails logs `failure` and deletes what was made. False
    // when it failed at once (logged) or another join is under way.
    bool BeginJoin(vzLobbyNetwork&& network, const vzString& host, int32_t port, bool hosting, bool webHost,
                   const vzString& failure);
    // Carries a join on; true when the lobby took its network now (the screen is left).
    bool CarryJoinOn();
    // The lobby took the network of a join or a hosted game.
    virtual void EnteredLobby() {}

private:
    struct Join {
        vzLobbyNetwork network;
        bool hosting = false;
        bool webHost = false;
        vzString failure;
    };
    // Gives the join up: logs its failure and deletes what it made.
    void DropJoin();

    std::unique_ptr<Join> joining_;
};

// Hosts a game, joins one: the lobby the browsers hand their network objects to. Installed by
// the lobby; true when the lobby took them.
using vzEnterLobby = bool (*)(vzLobbyNetwork&& network, bool host, bool webHost);
vzEnterLobby& EnterLobbyHook();

class vzMPScreen_Local : public vzServerBrowser, public vzObject {
    VZ_CLASS(vzMPScreen_Local, vzObject, names::vzMPScreen_Local)

public:
    vzMPScreen_Local();
    ~vzMPScreen_Local() override;

    void Update(float dt) override;
    void Refresh() override;
    void JoinAddress(const vzString& host, int32_t port) override;
    void JoinIndex(int32_t index) override;
    void CreateHost() override;
    void OnServerMessage(void* payload, int32_t size, uint32_t flags);

    vzLobbyNetwork network;  // the discovery client and its router

protected:
    // The discovery client and its router are given up.
    void EnteredLobby() override;

private:
    void OpenDiscovery();
};

class vzHostBrowser : public vzServerBrowser {
public:
    vzHostBrowser();

    void Update(float dt) override;
    void Refresh() override;
    // Joining goes through the web server only.
    void JoinAddress(const vzString&, int32_t) override {}
    void JoinIndex(int32_t index) override;
    void CreateHost() override;
    void OnReply(const vzString& code, const vzByteBlock& value);

    vzLobbyWebClient web;
};

class vzMPPanel : public vzNewPanel {
    VZ_CLASS(vzMPPanel, vzNewPanel, names::vzMPPanel)

public:
    explicit vzMPPanel(vzMPScreen* screen);
    void OnItemClicked(void* payload, int32_t size, uint32_t flags);
    void OnItemDoubleClicked(void* payload, int32_t size, uint32_t flags);

    vzMPScreen* screen = nullptr;
};

class vzMPScreen : public vzMenuPage {
public:
    vzMPScreen();
    ~vzMPScreen() override;

    void Input() override;
    void Update() override;
    void Activate() override;
    void Deactivate() override;
    void DrawPage() override;

    void SwitchMode(bool local);
    void AddHostRow(int32_t index);
    void RemoveHostRow(int32_t index);
    // "CONNECT" with its argument.
    void Connect(const vzString& argument);
    void Clicked(int32_t id);
    void DoubleClicked(int32_t id);

    std::unique_ptr<vzMPPanel> panel;
    std::unique_ptr<vzServerBrowser> browser;
    uint8_t localMode = 1;
    float shutdownDelay = 0.0f;
    vzButton createButton;
    vzButton refreshButton;
    vzButton modeButton;
    vzButton backButton;
    vzColumnList hostList{3};
    vzWidgetStack stack;
    // Set once joining or hosting handed this screen's place to the lobby.
    uint8_t left = 0;

private:
    // Runs an operation of the browser; a browser that handed this screen's place to the lobby
    // meanwhile is deleted once its operation returned.
    template <class F>
    void WithBrowser(F&& f);

    std::unique_ptr<vzConsoleCommand> connectCommand_;
    int32_t browserCalls_ = 0;
};

// The program's multiplayer screen, made on first use (the main menu, the lobby and the select
// menu push it); DeleteMultiplayerScreen deletes it (before the video driver goes).
vzMPScreen* MultiplayerScreen();
void DeleteMultiplayerScreen();
