// The multiplayer screen, its panel and the two browsers (local network and lobby web server).
#include "frontend/mp_screen.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/main/engine.h"
#include "engine/net/net_messages.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "frontend/front_end.h"
#include "frontend/lobby.h"
#include "frontend/menu_bar.h"
#include "settings/profile.h"
#include "game/world/game_mlp.h"

namespace {

// Header texts of the host list and the back button's text.
constexpr int32_t kTextHostName = 1100300;
constexpr int32_t kTextHostData = 1100301;
constexpr int32_t kTextHostPlayers = 1100302;
constexpr int32_t kTextBack = 50000;
// The buttons take the create picture's size; this one without a video driver.
constexpr float kButtonFallbackSize = 64.0f;

// Returns the pointer by reference, so MultiplayerScreen and DeleteMultiplayerScreen can assign
// through it. It is null until the first request and again after a delete.
vzMPScreen*& ScreenInstance() {
    static vzMPScreen* screen = nullptr;
    return screen;
}

// Pushes nothing when there is no main menu, so the multiplayer screen simply stays.
void PushMainMenu() {
    vzMLP* menu = GetMainMenu();
    if (menu != nullptr) Engine().PushModule(menu, true);
}

// Keeps a plain pointer to the screen that owns it, so the screen must take the command off the
// console before either goes.
class ConnectCommand : public vzConsoleCommand {
public:
    explicit ConnectCommand(vzMPScreen* s) : vzConsoleCommand(u"CONNECT"), screen(s) {}
    void Execute(const vzString& arguments) override { screen->Connect(arguments); }
    vzMPScreen* screen;
};

}  // namespace

// Makes the screen on first use. A call after DeleteMultiplayerScreen makes a new one, so a
// pointer from an earlier call must not be kept across the delete.
vzMPScreen* MultiplayerScreen() {
    if (ScreenInstance() == nullptr) ScreenInstance() = new vzMPScreen();
    return ScreenInstance();
}

void DeleteMultiplayerScreen() {
    delete ScreenInstance();
    ScreenInstance() = nullptr;
}

// Hands out a reference, so the function that takes over a finished join can be replaced by
// assignment. CarryJoinOn calls whatever is set here; it starts as EnterLobby.
vzEnterLobby& EnterLobbyHook() {
    static vzEnterLobby hook = EnterLobby;
    return hook;
}

// -- Browser base --------------------------------------------------------------------------------

bool vzServerBrowser::AddHost(const vzHostEntry& entry) {
    if (hosts.size() >= kMaxHostEntries) return false;
    LogPrintLevel3("Lobby: game \"%s\" listed: %d (%d) players", entry.name, entry.Players(), entry.MaxPlayers());
    hosts.push_back(entry);
    // The host is stored before its row is made, because AddHostRow reads it back from hosts by
    // index. The third host, for example, gives size 3 and row 2.
    if (owner != nullptr) owner->AddHostRow(static_cast<int32_t>(hosts.size()) - 1);
    return true;
}

// Takes the row and the host out at the same index, which keeps row i of the list showing
// hosts[i]. DoubleClicked relies on that match.
void vzServerBrowser::RemoveHost(size_t index) {
    if (index >= hosts.size()) return;
    if (owner != nullptr) owner->RemoveHostRow(static_cast<int32_t>(index));
    hosts.erase(hosts.begin() + static_cast<std::ptrdiff_t>(index));
}

// A join still pending when the browser goes, for example on a change of mode, has its network
// cleared here. After a hand-over or a failure joining_ is already null.
vzServerBrowser::~vzServerBrowser() {
    if (joining_) joining_->network.Clear();
}

// Hosting is a server plus an ordinary client that joins it through localhost, so it shares
// BeginJoin's path with joining somebody else's game. The server travels in the same network
// object as the client and therefore shares the fate of the join.
bool vzServerBrowser::HostGame(bool webHost) {
    if (Joining()) return false;
    const vzLobbyNetSettings& settings = LobbyNetSettings();
    vzLobbyNetwork network;
    network.MakeServer();
    if (!network.server->Start(settings.hostAddress, settings.gamePort, true)) {
        LogPrintLevel1("Lobby: cannot host on port %d", settings.gamePort);
        return false;
    }
    network.server->SetAnnounceTarget(settings.announceAddress, settings.discoveryPort);
    network.MakeClient();
    // Read back from the started server instead of the settings, so that the connection and the
    // failure text both use the port the server reports.
    const int32_t port = network.server->port;
    // Should the own connection fail, the server would stay bound with nobody to play through it:
    // the join deletes it again.
    return BeginJoin(std::move(network), u"localhost", port, true, webHost,
                     Format("Lobby: cannot reach the own game on port %d", port));
}

// Takes over the network and starts connecting without waiting for the result. True means that the
// attempt was started, not that it succeeded: the check at the end may already have entered the
// lobby or dropped the join.
bool vzServerBrowser::BeginJoin(vzLobbyNetwork&& network, const vzString& host, int32_t port, bool hosting,
                                bool webHost, const vzString& failure) {
    // One join at a time: the newcomer's network is cleared and the running attempt goes on
    // undisturbed.
    if (Joining()) {
        network.Clear();
        return false;
    }
    joining_ = std::make_unique<Join>();
    joining_->network = std::move(network);
    joining_->hosting = hosting;
    joining_->webHost = webHost;
    joining_->failure = failure;
    if (!joining_->network.client->StartConnect(host, port)) {
        DropJoin();
        return false;
    }
    // A first check at once, so a connection that is already up need not wait for the next Update.
    // joining_ may be null afterwards.
    CarryJoinOn();
    return true;
}

// One step of the pending join, called each Update. It returns true only in the call that enters
// the lobby, and the browsers then stop their update at once, since EnteredLobby may have cleared
// what they would go on to use.
bool vzServerBrowser::CarryJoinOn() {
    if (!joining_) return false;
    switch (joining_->network.client->CheckConnect()) {
    case vzTcpConnect::State::kPending: return false;
    case vzTcpConnect::State::kConnected: {
        // Moved out before the hook runs, so joining_ is already null if the hook leads back into
        // this browser or the screen, and the attempt cannot be taken up twice.
        const std::unique_ptr<Join> join = std::move(joining_);
        // When the hook refuses, what is left in the network is cleared here and the browser
        // carries on with its list.
        if (!EnterLobbyHook()(std::move(join->network), join->hosting, join->webHost)) {
            join->network.Clear();
            return false;
        }
        EnteredLobby();
        return true;
    }
    // Every state other than pending and connected counts as a failure.
    default: DropJoin(); return false;
    }
}

// Needs a join in joining_, as it uses it unchecked. It logs the text prepared by the caller of
// BeginJoin and clears the network, which for a hosted game includes the own server.
void vzServerBrowser::DropJoin() {
    const std::unique_ptr<Join> join = std::move(joining_);
    LogPrintLevel1("%s", join->failure);
    join->network.Clear();
}

// -- Local-network browser -----------------------------------------------------------------------

vzMPScreen_Local::vzMPScreen_Local() {
    VZ_ON(msg::vzServerMessage, OnServerMessage);
    network.MakeClient();
    // Sends what the client's router has no other receiver for to this object, where
    // OnServerMessage picks it up.
    network.clientRouter->defaultReceiver = this;
    OpenDiscovery();
}

vzMPScreen_Local::~vzMPScreen_Local() { network.Clear(); }

// Closes the client before opening it again, so it can be called on one that is already listening,
// as Refresh does.
void vzMPScreen_Local::OpenDiscovery() {
    if (!network.client) return;
    network.client->Close();
    const vzLobbyNetSettings& settings = LobbyNetSettings();
    if (network.client->OpenDiscovery(settings.discoveryPort, settings.discoveryAddress) != 0)
        LogPrintLevel1("Lobby: cannot listen for games on port %d", settings.discoveryPort);
}

void vzMPScreen_Local::OnServerMessage(void* payload, int32_t size, uint32_t flags) {
    // Only the discovery client's own records: they come through its router with flags 0.
    if (payload == nullptr || size != static_cast<int32_t>(sizeof(vzServerMessage)) || flags != 0) return;
    const auto& record = *static_cast<const vzServerMessage*>(payload);
    // Records with another game's key are ignored, so only games of this kind reach the list.
    if (record.gameKey != kLobbyGameId) return;
    vzHostEntry incoming;
    incoming.gameId = record.gameKey;
    incoming.instanceId = record.serverId;
    incoming.address = record.address;
    incoming.port = record.port;
    // The name is read up to its NUL within the 64 bytes; keep 63 characters as it was sent.
    incoming.name = record.name.Length() > kMaxNameChars ? record.name.Mid(0, kMaxNameChars) : record.name;
    std::memcpy(incoming.hostData, record.data, sizeof(incoming.hostData));
    incoming.lifetime = kHostLifetime;
    // A host is known by game, instance, address and port together; the same instance on another
    // port becomes a second entry. For a known host the whole entry is replaced, which also sets
    // its lifetime back to kHostLifetime and gives DoubleClicked the latest player count.
    for (vzHostEntry& entry : hosts) {
        if (entry.gameId == incoming.gameId && entry.instanceId == incoming.instanceId &&
            entry.address == incoming.address && entry.port == incoming.port) {
            entry = incoming;  // the row keeps what it first showed
            return;
        }
    }
    AddHost(incoming);
}

void vzMPScreen_Local::Update(float dt) {
    if (CarryJoinOn()) return;
    if (network.client) network.client->Poll(dt, true);
    // Drops hosts that have not been heard from within their lifetime. After a removal the index
    // stays put, because the next host has moved into its place: with A, B, C and B expired at 1,
    // C is then looked at as 1.
    for (size_t i = 0; i < hosts.size();) {
        hosts[i].lifetime -= dt;
        if (hosts[i].lifetime < 0.0f)
            RemoveHost(i);
        else
            ++i;
    }
}

// Empties the list from the back, so each removal leaves the remaining indices valid, then listens
// afresh. Hosts come back as their next records arrive.
void vzMPScreen_Local::Refresh() {
    while (!hosts.empty()) RemoveHost(hosts.size() - 1);
    OpenDiscovery();
}

void vzMPScreen_Local::JoinIndex(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= hosts.size()) return;
    // A copy, so the address stays valid through the join whatever happens to hosts meanwhile.
    const vzHostEntry entry = hosts[static_cast<size_t>(index)];
    JoinAddress(entry.address, entry.port);
}

void vzMPScreen_Local::JoinAddress(const vzString& host, int32_t port) {
    // A client of its own: the list goes on listening until the lobby takes the connection.
    vzLobbyNetwork joining;
    joining.MakeClient();
    BeginJoin(std::move(joining), host, port, false, false, Format("Lobby: cannot join %s:%d", host, port));
}

void vzMPScreen_Local::CreateHost() { HostGame(false); }

// The listening client is given up once the lobby has the connection; the joined network is a
// separate object and is not touched.
void vzMPScreen_Local::EnteredLobby() { network.Clear(); }

// -- Internet browser ----------------------------------------------------------------------------

vzHostBrowser::vzHostBrowser() {
    // The handler is set before connecting, so replies have somewhere to go from the start. It
    // captures this, so it must not be called after the browser is gone.
    web.onReply = [this](const vzString& code, const vzByteBlock& value) { OnReply(code, value); };
    web.ConnectLobby();
}

void vzHostBrowser::Update(float dt) {
    if (CarryJoinOn()) return;
    web.Update(dt);
}

// Only asks: the list stays empty until the hosts come in, one to a reply, through OnReply.
void vzHostBrowser::Refresh() {
    while (!hosts.empty()) RemoveHost(hosts.size() - 1);
    LogPrintLevel3("Lobby: asking the web server for its games");
    web.SendGetHosts();
}

// Joining takes two steps here. The web server is sent the instance id, and the connection begins
// when its answer brings an address to OnReply.
void vzHostBrowser::JoinIndex(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= hosts.size()) return;
    web.SendJoin(hosts[static_cast<size_t>(index)].instanceId);
}

// The server is not started yet; HostGame runs when the web server's consent reaches OnReply.
void vzHostBrowser::CreateHost() {
    LogPrintLevel3("Lobby: asking the web server to list this game");
    web.SendCreateHost();
}

// Carries on what Refresh, JoinIndex and CreateHost asked for. Codes other than these three are
// ignored, and so is a host line that ParseHostLine rejects.
void vzHostBrowser::OnReply(const vzString& code, const vzByteBlock& value) {
    if (code == kReplyGetHostsOk) {
        vzHostEntry entry;
        if (ParseHostLine(value, entry)) AddHost(entry);
    } else if (code == kReplyClientConnectOk) {
        // An address text, at most a host name's length; the game port whatever the host uses.
        const size_t n = std::min<size_t>(value.size(), 255);
        const vzString address =
            WideFromNarrow(reinterpret_cast<const char*>(value.data()), static_cast<int32_t>(n)).TrimRight();
        if (address.empty()) {
            LogPrintLevel1("Lobby: cannot join %s", address);
            return;
        }
        vzLobbyNetwork network;
        network.MakeClient();
        BeginJoin(std::move(network), address, LobbyNetSettings().gamePort, false, false,
                  Format("Lobby: cannot join %s", address));
    } else if (code == kReplyCreateHostOk) {
        HostGame(true);
    }
}

// -- Panel and screen ----------------------------------------------------------------------------

vzMPPanel::vzMPPanel(vzMPScreen* s) : screen(s) {
    VZ_ON(msg::vzItemClicked, OnItemClicked);
    VZ_ON(msg::vzItemDoubleClicked, OnItemDoubleClicked);
}

void vzMPPanel::OnItemClicked(void* payload, int32_t size, uint32_t) {
    // Unlike the discovery records, a longer payload is accepted here, since just the id at its
    // start is read.
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzItemIdPayload))) return;
    screen->Clicked(static_cast<const vzItemIdPayload*>(payload)->id);
}

void vzMPPanel::OnItemDoubleClicked(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzItemIdPayload))) return;
    screen->DoubleClicked(static_cast<const vzItemIdPayload*>(payload)->id);
}

vzMPScreen::vzMPScreen() : vzMenuPage(u"MPMenu", u"MPJoin.VZT") {
    connectCommand_ = std::make_unique<ConnectCommand>(this);
    AddCommand(connectCommand_.get());
}

vzMPScreen::~vzMPScreen() {
    // The console holds a plain pointer to the command, so it is taken off before the unique_ptr
    // frees it.
    RemoveCommand(connectCommand_.get());
    browser.reset();
    panel.reset();
}

void vzMPScreen::Activate() {
    // Cleared first, because WithBrowser destroys the browser and Input does nothing while left is
    // set.
    left = 0;
    // The stack still points to the panel of the last activation, which is destroyed further down
    // when the new one is assigned.
    stack.Clear();
    // The widgets leave the panel of the last activation before it goes.
    if (panel != nullptr)
        for (vzItem* item :
             {static_cast<vzItem*>(&createButton), static_cast<vzItem*>(&refreshButton),
              static_cast<vzItem*>(&modeButton), static_cast<vzItem*>(&backButton), static_cast<vzItem*>(&hostList)})
            panel->RemoveItem(item);
    panel = std::make_unique<vzMPPanel>(this);
    panel->sprite.SetVisible(0);
    panel->borderSprite.SetVisible(0);
    panel->border = 0;
    panel->SetSize(800.0f, 600.0f);

    vzVec2 size{kButtonFallbackSize, kButtonFallbackSize};
    createButton.sprite.LoadTexture(u"MPCreate.VZT");
    if (vzTexture* t = createButton.sprite.GetTexture()) size = t->GetSize();
    refreshButton.sprite.LoadTexture(u"MPRefresh.VZT");
    struct Place {
        vzButton* button;
        float x;
    };
    // The buttons stand 85 apart: create at 450, mode at 535, refresh at 620.
    for (const Place& p : {Place{&createButton, 450.0f}, Place{&refreshButton, 620.0f}, Place{&modeButton, 535.0f}}) {
        p.button->placement.SetPosition(p.x, 50.0f);
        p.button->placement.SetSize(size.x, size.y);
        p.button->SetOwner(panel.get());
        panel->AddItem(p.button);
    }

    hostList.Clear();
    hostList.SetPosition(100.0f, 200.0f);
    hostList.SetSize(600.0f, 280.0f);
    hostList.SetViewHeight(280.0f);
    hostList.borderSprite.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    hostList.SetRowHeight(14.0f);
    const int32_t texts[3] = {kTextHostName, kTextHostData, kTextHostPlayers};
    // The columns add up to 590, 10 less than the list's width of 600.
    const float widths[3] = {280.0f, 200.0f, 110.0f};
    for (int32_t k = 0; k < 3; ++k) {
        vzColumnHeader& header = hostList.headers[static_cast<size_t>(k)];
        header.sprite.SetVisible(0);
        header.label.SetText(WidgetText(texts[k]));
        header.width = widths[k];
    }
    hostList.SetOwner(panel.get());
    panel->AddItem(&hostList);

    // Update counts this down and then has the running game leave once; 0.1 is about six frames at
    // 60 frames a second.
    shutdownDelay = 0.1f;
    vzMenuPage::Activate();
    // Comes after the list is set up, because it clears the list and the new browser starts
    // filling it.
    SwitchMode(Profile().browseMode != 0);

    backButton.label.SetFont(GameFontOfSize(20));
    backButton.label.SetText(WidgetText(kTextBack));
    backButton.label.SetColour(NamedColours[kColourWhite]);
    backButton.sprite.SetVisible(0);
    backButton.placement.SetSize(200.0f, 30.0f);
    // Font and text have to be set before this, as the place depends on the measured width: a text
    // 60 wide puts the button at 690.
    backButton.placement.SetPosition(750.0f - backButton.label.TextWidth(), 550.0f);
    backButton.label.SetPosition({20.0f, 0.0f}, 30.0f);
    backButton.SetOwner(panel.get());
    panel->AddItem(&backButton);
    stack.Push(panel.get());
    fade = 1.5f;
}

void vzMPScreen::Deactivate() {
    vzMenuPage::Deactivate();
    left = 1;
    // A browser that handed its objects to the lobby may still be inside its own operation.
    if (browserCalls_ == 0) browser.reset();
}

// Runs an operation on the browser and keeps the browser alive until it returns, even if the
// operation enters the lobby and so deactivates the screen. Deactivate then leaves the browser
// alone, and the outermost call destroys it here. A count instead of a flag lets such calls nest.
template <class F>
void vzMPScreen::WithBrowser(F&& f) {
    if (browser == nullptr) return;
    ++browserCalls_;
    f(*browser);
    --browserCalls_;
    if (left != 0 && browserCalls_ == 0) browser.reset();
}

void vzMPScreen::SwitchMode(bool local) {
    // Replacing the browser inside one of its own operations would destroy the object whose method
    // is still running.
    if (browserCalls_ != 0) return;
    localMode = local ? 1 : 0;
    LogPrintLevel3(local ? "Lobby: listing the local network's games" : "Lobby: listing the web server's games");
    // The old browser goes before the new one is made, so a local one has closed its discovery
    // client before the next opens the same port.
    browser.reset();
    if (local)
        browser = std::make_unique<vzMPScreen_Local>();
    else
        browser = std::make_unique<vzHostBrowser>();
    // Must be set before Refresh: without an owner, AddHost stores a host but makes no row for it.
    browser->owner = this;
    modeButton.sprite.LoadTexture(local ? u"MPConnect_Local.VZT" : u"MPConnect_Live.VZT");
    vzProfile& profile = Profile();
    profile.browseMode = local ? 1 : 0;
    profile.Save();
    hostList.Clear();
    browser->Refresh();
}

void vzMPScreen::AddHostRow(int32_t index) {
    if (browser == nullptr || index < 0 || static_cast<size_t>(index) >= browser->hosts.size()) return;
    const vzHostEntry& entry = browser->hosts[static_cast<size_t>(index)];
    const vzHostData data = ReadHostData(entry.hostData);
    // The players column shows present and maximum, so 3 of 8 reads "3 (8)".
    hostList.AddRow(
        vzListRow::Texts({entry.name, data.text, Format("%d (%d)", entry.Players(), entry.MaxPlayers())}, index));
}

// Refresh still reports each removed host after Clicked has cleared the list; the range check lets
// those calls pass without effect.
void vzMPScreen::RemoveHostRow(int32_t index) {
    if (index >= 0 && index < hostList.Count()) hostList.RemoveRow(index);
}

// Text that ParseConnectArgument rejects is dropped silently, and nothing happens while the screen
// has no browser.
void vzMPScreen::Connect(const vzString& argument) {
    vzString host;
    int32_t port = 0;
    if (ParseConnectArgument(argument.Trim(), host, port))
        WithBrowser([&](vzServerBrowser& b) { b.JoinAddress(host, port); });
}

void vzMPScreen::Clicked(int32_t id) {
    if (browser == nullptr) return;
    if (id == refreshButton.id) {
        hostList.Clear();
        WithBrowser([](vzServerBrowser& b) { b.Refresh(); });
    } else if (id == createButton.id) {
        WithBrowser([](vzServerBrowser& b) { b.CreateHost(); });
    } else if (id == modeButton.id) {
        SwitchMode(localMode == 0);
    } else if (id == backButton.id) {
        PushMainMenu();
    }
}

void vzMPScreen::DoubleClicked(int32_t id) {
    if (browser == nullptr || id != hostList.id) return;
    // The selected row is also the host's index, as both lists grow and shrink together. It is
    // checked again because there may be no selection.
    const int32_t row = hostList.GetSelection();
    if (row < 0 || static_cast<size_t>(row) >= browser->hosts.size()) return;
    // A full game is not joined.
    if (!browser->hosts[static_cast<size_t>(row)].HasRoom()) return;
    LogPrintLevel3("Lobby: joining \"%s\"", browser->hosts[static_cast<size_t>(row)].name);
    WithBrowser([row](vzServerBrowser& b) { b.JoinIndex(row); });
}

void vzMPScreen::Input() {
    vzMenuPage::Input();
    if (panel == nullptr || left != 0) return;
    vzWidgetContext context{&stack, 0.0f};
    panel->HandleInput(context);
    // left is asked a second time because the panel's input may itself have led away from this
    // screen, and the main menu must not be pushed on top of that.
    if (left == 0 && widgetinput::Pressed(kKeyEscape)) PushMainMenu();
}

void vzMPScreen::Update() {
    vzMenuPage::Update();
    if (left != 0) {
        // Left for the lobby: the browser's work is over.
        browser.reset();
        return;
    }
    const float dt = Engine().frameTime;
    if (panel != nullptr) {
        vzWidgetContext context{&stack, dt};
        panel->Update(context);
    }
    // Runs after the panel, since this step may enter the lobby and destroy the browser.
    WithBrowser([dt](vzServerBrowser& b) { b.Update(dt); });
    if (shutdownDelay > 0.0f) {
        // The delay ends at or below 0, and the outer test then keeps Leave from being called
        // again until the next Activate.
        shutdownDelay -= dt;
        if (shutdownDelay <= 0.0f)
            if (vzGameMLP* game = GameModule()) game->Leave();
    }
}

// The panel goes over the page's own drawing. Its context has a time step of 0, as time is
// advanced in Update.
void vzMPScreen::DrawPage() {
    vzMenuPage::DrawPage();
    if (panel == nullptr) return;
    vzWidgetContext context{&stack, 0.0f};
    panel->Render(context);
}
