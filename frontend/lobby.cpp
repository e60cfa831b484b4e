// The network lobby: layout, views, admission, player and host information, chat, keep-alive,
// kick and leave, the announcement and the web server's entry.
#include "frontend/lobby.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/net/net_messages.h"
#include "engine/render/texture.h"
#include "engine/ui/sprite_renderer.h"
#include "frontend/mp_screen.h"
#include "settings/profile.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_mlp.h"

namespace {

// Runs a network game's lobby for host and client alike: the host admits peers, keeps the player
// list and relays what they send, while a client mirrors what the host tells it. The host is also
// a player through its own client, so its name, car and chat take the same round trip as everyone
// else's. Handlers tell the two directions apart by flags: nonzero is the id of the peer that
// reached the server, 0 is something from the host or from this process. Update drives it all by
// polling client, server and web connection, with timers for host information and keep-alive.
// Entry goes through EnterLobby, which makes the section, gives it the network and then sets the
// client layout.
constexpr int32_t kTextStart = 50006;
constexpr int32_t kTextKick = 50043;
constexpr int32_t kTextOptionOn = 50013;
constexpr int32_t kTextOptionOff = 50014;
constexpr int32_t kTextOption = 50015;
constexpr int32_t kTextPlayerHeader = 50150;  // 50150..50152
constexpr int32_t kTextName = 50300;
constexpr int32_t kTextGameName = 50301;
constexpr int32_t kTextUnknownCar = 50302;
constexpr int32_t kTextReady = 50303;
constexpr int32_t kTextNotReady = 50304;
constexpr int32_t kTextHostText = 1100317;
constexpr int32_t kTextJoined = 1100400;
constexpr int32_t kTextRenamed = 1100401;

const vzColour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const vzColour kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const vzColour kRed{1.0f, 0.0f, 0.0f, 1.0f};

// The widget text under the key serves as the format string, so the wording and the place of the
// inserted value come from the text table and not from the code.
vzString FormatKey(int32_t key, const vzString& a) {
    vzString out;
    FormatStringWide(out, WidgetText(key), a);
    return out;
}

// Both values are handed on in order: for kTextRenamed the old name comes first and the new one
// second, and the text has to be written for that order.
vzString FormatKey(int32_t key, const vzString& a, const vzString& b) {
    vzString out;
    FormatStringWide(out, WidgetText(key), a, b);
    return out;
}

// The lobby a select menu shows, if its section is one.
vzNewCarMPSection* LobbyOf(vzNewSelectMenu* menu) {
    // The cast gives null for a null or different kind of section, so callers can test the result
    // instead of knowing which section the menu holds.
    return menu != nullptr ? dynamic_cast<vzNewCarMPSection*>(menu->section) : nullptr;
}

}  // namespace

// -- Construction and layout ---------------------------------------------------------------------

vzNewCarMPSection::vzNewCarMPSection(vzNewSelectMenu* menu) : vzCarSection(menu) {
    // Comes before the handlers are bound and before any network is attached, so the lobby's
    // messages are known by the time the first one can arrive.
    RegisterLobbyNetMessages();
    VZ_ON(msg::vzServerMessage, OnServerMessage);
    VZ_ON(msg::vzConnectMessage, OnConnect);
    VZ_ON(msg::vzDisconnectMessage, OnDisconnect);
    VZ_ON(msg::vzKickedMessage, OnKicked);
    VZ_ON(msg::vzLogin, OnLogin);
    VZ_ON(msg::vzPlayerMessage, OnPlayerMessage);
    VZ_ON(msg::vzHostMessage, OnHostMessage);
    VZ_ON(msg::vzLobbyPingMessage, OnLobbyPing);
    VZ_ON(msg::vzChatMessage, OnChatMessage);
    VZ_ON(msg::vzStartLoadMessage, OnStartLoad);
    // The callback captures this raw pointer. It is stored in the lobby's own web member, so it
    // must not be copied to anything that outlives the section.
    web.onReply = [this](const vzString& code, const vzByteBlock& value) { OnWebReply(code, value); };
    singlePlayer = 0;
    // Read once, here: the menu must have been told whether it hosts before it creates the
    // section. AddPlayerRow later takes it for whether rows can be selected.
    isHost = menu != nullptr ? menu->isHost : 0;

    chooser = std::make_unique<vzCarChooser>(kPreviewWidth, kPreviewHeight);
    vzFont* font = GameFontOfSize(15);
    for (vzNewPanel* p : {&mainPanel, &playersPanel, &setupPanel}) {
        p->border = 0;
        p->sprite.SetVisible(0);
        p->borderSprite.SetVisible(0);
    }
    mainPanel.SetPosition(panelX, panelY);
    mainPanel.SetSize(500.0f, 600.0f);
    if (owner != nullptr) owner->AddItem(&mainPanel);

    // The items are members of the section and the panels get plain pointers to them, so nothing
    // here is freed by a panel; the destructor has to take them out again.
    MakeTextButton(startButton, WidgetText(kTextStart), font, 317.0f, 551.0f, 100.0f, 30.0f);
    // Centres the caption in the 100 wide button and cuts to a whole pixel. A text 37 wide gives
    // 50 - 18.5 = 31.5, so it starts at 31. ApplyClientLayout repeats this because its caption has
    // another width.
    startButton.label.offsetX = std::trunc(50.0f - startButton.label.TextWidth() / 2.0f);
    startButton.SetOwner(owner);
    mainPanel.AddItem(&startButton);

    const char16_t* pictures[4] = {u"MS_Main3.vzt", u"MS_Main1.vzt", u"MS_Main2.vzt", u"MS_Main4.vzt"};
    for (int32_t k = 0; k < 4; ++k) {
        vzGroupItem& frame = frames[k];
        frame.sprite.LoadTexture(pictures[k]);
        frame.placement.SetPosition(0.0f, k == 0 ? 0.0f : 420.0f);
        // The frame takes its size from the picture itself. If the texture did not load, the
        // placement keeps the size it had.
        if (vzTexture* t = frame.sprite.GetTexture()) frame.placement.SetSize(t->GetWidth(), t->GetHeight());
        frame.SetEnabled(0);
        mainPanel.AddItem(&frame);
    }

    MakeTextButton(viewButton, u"<", font, 450.0f, 200.0f, 50.0f, 50.0f);
    viewButton.SetOwner(owner);
    mainPanel.AddItem(&viewButton);

    chatPrompt.sprite.SetVisible(0);
    chatPrompt.label.SetFont(font);
    chatPrompt.label.SetText(u">>");
    chatPrompt.placement.SetPosition(10.0f, 145.0f);
    chatPrompt.placement.SetSize(30.0f, 30.0f);
    mainPanel.AddItem(&chatPrompt);

    chatBox.placement.SetPosition(30.0f, 150.0f);
    chatBox.placement.SetSize(400.0f, 30.0f);
    chatBox.font = font;
    chatBox.maxChars = kMaxChatChars;
    chatBox.alwaysActive = 1;
    chatBox.SetOwner(owner);
    mainPanel.AddItem(&chatBox);

    chatList.SetPosition(10.0f, 80.0f);
    chatList.SetSize(440.0f, 60.0f);
    chatList.SetViewHeight(60.0f);
    chatList.SetRowHeight(12.0f);
    chatList.borderSprite.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    chatList.thumb.normal.LoadTexture(u"chatslider_basic.vzt");
    chatList.track.normal.LoadTexture(u"chatbar_basic.vzt");
    mainPanel.AddItem(&chatList);

    playersPanel.SetPosition(10.0f, 200.0f);
    playersPanel.SetSize(420.0f, 400.0f);
    mainPanel.AddItem(&playersPanel);
    playerList.SetPosition(10.0f, 30.0f);
    playerList.SetSize(420.0f, 160.0f);
    playerList.SetViewHeight(160.0f);
    playerList.borderSprite.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    playerList.SetRowHeight(14.0f);
    const float widths[3] = {210.0f, 120.0f, 140.0f};
    for (int32_t k = 0; k < 3; ++k) {
        vzColumnHeader& header = playerList.headers[static_cast<size_t>(k)];
        header.sprite.SetVisible(0);
        header.label.SetText(WidgetText(kTextPlayerHeader + k));
        header.width = widths[k];
    }
    playerList.SetOwner(owner);
    playersPanel.AddItem(&playerList);
    MakeTextButton(kickButton, WidgetText(kTextKick), font, 20.0f, 280.0f, 100.0f, 30.0f);
    kickButton.SetOwner(owner);
    playersPanel.AddItem(&kickButton);
    gameNameCaption.sprite.SetVisible(0);
    gameNameCaption.label.SetFont(font);
    gameNameCaption.label.SetText(WidgetText(kTextGameName));
    gameNameCaption.placement.SetPosition(10.0f, 160.0f);
    gameNameCaption.placement.SetSize(120.0f, 30.0f);
    playersPanel.AddItem(&gameNameCaption);
    gameNameField.sprite.SetVisible(0);
    gameNameField.label.SetFont(font);
    gameNameField.placement.SetPosition(0.0f, 160.0f);
    gameNameField.placement.SetSize(430.0f, 30.0f);
    // The field starts at the left edge and lies over its caption, so its text is pushed right by
    // the caption's width plus 18. A caption 90 wide puts the text at 108, clear of the caption
    // that begins at 10. The caption's text must therefore be set before this line; the player
    // name field below uses the same layout.
    gameNameField.label.SetPosition({gameNameCaption.label.TextWidth() + 18.0f, 0.0f}, 30.0f);
    gameNameField.maxChars = kMaxNameChars;
    gameNameField.SetOwner(owner);
    gameNameCaption.AddLinked(&gameNameField);
    playersPanel.AddItem(&gameNameField);

    setupPanel.SetSize(500.0f, 750.0f);
    mainPanel.AddItem(&setupPanel);
    MakeTextButton(previousButton, WidgetText(50002), font, 177.0f, 405.0f, 30.0f, 30.0f);
    MakeTextButton(nextButton, WidgetText(50003), font, 361.0f, 405.0f, 30.0f, 30.0f);
    previousButton.SetOwner(owner);
    nextButton.SetOwner(owner);
    setupPanel.AddItem(&previousButton);
    setupPanel.AddItem(&nextButton);
    carCaption.placement.SetPosition(288.0f, 415.0f);
    carCaption.placement.SetSize(100.0f, 30.0f);
    carCaption.sprite.SetVisible(0);
    carCaption.label.SetFont(font);
    setupPanel.AddItem(&carCaption);

    MakeTextButton(optionButton, vzString(), font, 200.0f, 480.0f, 150.0f, 40.0f);
    optionButton.SetLineText(0, vzString());
    optionButton.SetLineText(1, vzString());
    for (vzLabel& line : optionButton.lines) line.SetFont(font);
    optionButton.SetOwner(owner);
    mainPanel.AddItem(&optionButton);

    nameCaption.label.SetFont(font);
    nameCaption.label.SetText(WidgetText(kTextName));
    nameCaption.placement.SetPosition(10.0f, 105.0f);
    nameCaption.placement.SetSize(120.0f, 30.0f);
    nameCaption.sprite.SetVisible(0);
    mainPanel.AddItem(&nameCaption);
    nameField.sprite.SetVisible(0);
    nameField.label.SetFont(font);
    nameField.placement.SetPosition(0.0f, 105.0f);
    nameField.placement.SetSize(400.0f, 30.0f);
    nameField.label.SetColour(kWhite);
    nameField.label.SetPosition({nameCaption.label.TextWidth() + 18.0f, 0.0f}, 30.0f);
    nameField.maxChars = kMaxNameChars;
    nameField.SetOwner(owner);
    nameCaption.AddLinked(&nameField);
    mainPanel.AddItem(&nameField);

    BuildEntries();
    // Typing goes to the chat box from the start, and Input freezes it while the set-up view is
    // shown. The destructor ends this with SetEditing(false).
    chatBox.SetEditing(true);
}

// Takes the lobby apart in dependency order: input and widget stack first, then the farewell to
// the players, then the routers' receivers, and only then the network objects. The panel leaves
// the owner last.
vzNewCarMPSection::~vzNewCarMPSection() {
    chatBox.SetEditing(false);
    if (owner != nullptr && owner->stack != nullptr)
        for (vzItem* item :
             {static_cast<vzItem*>(&gameNameField), static_cast<vzItem*>(&nameField), static_cast<vzItem*>(&chatBox),
              static_cast<vzItem*>(&playerList), static_cast<vzItem*>(&chatList), static_cast<vzItem*>(&mainPanel)})
            owner->stack->Remove(item);
    // Tests owned.server and not the plain server pointer, because only a lobby that still owns
    // the server may tell the players that the game is over. Once the network has been handed on,
    // the match goes on without the lobby.
    if (owned.server) {
        // Every player hears that the game is gone.
        const uint8_t zero = 0;
        for (const vzLobbyPlayer& p : players) SendToPeer(p.id, msg::vzKickedMessage.id, &zero, 1);
        // Gives the server one more turn to send the notices just queued, since owned.Clear()
        // below destroys it.
        owned.server->Poll(0.0f);
    }
    // Cleared only if it still points here: by now another object may have taken over as default
    // receiver, and its registration must stay.
    if (owned.serverRouter && owned.serverRouter->defaultReceiver == this)
        owned.serverRouter->defaultReceiver = nullptr;
    if (owned.clientRouter && owned.clientRouter->defaultReceiver == this)
        owned.clientRouter->defaultReceiver = nullptr;
    owned.Clear();
    // The web entry goes whether the lobby still holds the game or handed it over.
    if (webHost != 0) {
        web.Post(u"/Game_DestroyHost.php", vzString());
        // It must leave before the client goes: waits at most for the connect's time limit.
        web.SendNow();
    }
    if (owner != nullptr) owner->RemoveItem(&mainPanel);
}

// Takes over ownership and keeps plain pointers beside it for everyday use. Those pointers do not
// own anything and are null where a part is absent: a client has no server, and that null is how
// the rest of the code tells the roles apart. Messages start reaching the handlers once the
// default receivers are set, and announcing is switched on last, when the lobby can already answer
// OnServerMessage.
void vzNewCarMPSection::TakeNetwork(vzLobbyNetwork&& network) {
    owned = std::move(network);
    client = owned.client.get();
    clientRouter = owned.clientRouter.get();
    server = owned.server.get();
    serverRouter = owned.serverRouter.get();
    if (clientRouter != nullptr) clientRouter->defaultReceiver = this;
    if (serverRouter != nullptr) serverRouter->defaultReceiver = this;
    if (server != nullptr) server->SetAnnounce(true);
}

// -- Views and layout ----------------------------------------------------------------------------

void vzNewCarMPSection::ApplyView() {
    const uint8_t setup = setupView;
    setupPanel.SetVisibleAll(setup);
    setupPanel.SetEnabledAll(setup);
    setupPanel.SetVisible(setup);
    setupPanel.SetEnabled(setup);
    for (vzItem* item : {static_cast<vzItem*>(&nameCaption), static_cast<vzItem*>(&nameField)}) {
        item->SetVisible(setup);
        item->SetEnabled(setup);
    }
    for (vzCarEntry& entry : entries) {
        entry.panel->SetVisibleAll(setup);
        entry.panel->SetEnabledAll(setup);
    }
    const uint8_t chat = setup != 0 ? 0 : 1;
    for (vzItem* item : {static_cast<vzItem*>(&playersPanel), static_cast<vzItem*>(&chatList),
                         static_cast<vzItem*>(&chatPrompt), static_cast<vzItem*>(&chatBox)}) {
        item->SetVisible(chat);
        item->SetEnabled(chat);
    }
    playersPanel.SetVisibleAll(chat);
    playersPanel.SetEnabledAll(chat);
    // Must follow the calls for the whole players panel, which would otherwise show the host's
    // controls on a client each time the chat view opens.
    if (server == nullptr) {
        kickButton.SetVisible(0);
        kickButton.SetEnabled(0);
        gameNameField.SetVisible(0);
        gameNameField.SetEnabled(0);
    }
}

void vzNewCarMPSection::ToggleView() {
    setupView = setupView != 0 ? 0 : 1;
    ApplyView();
}

// Turns the start button into a ready switch for a client. It relies on server being set or null,
// so it has to run after TakeNetwork; on the host it does nothing.
void vzNewCarMPSection::ApplyClientLayout() {
    if (server != nullptr) return;
    kickButton.SetEnabled(0);
    kickButton.SetVisible(0);
    startButton.label.SetText(WidgetText(kTextReady));
    startButton.label.SetColour(kRed);
    startButton.label.offsetX = std::trunc(50.0f - startButton.label.TextWidth() / 2.0f);
    gameNameField.SetVisible(0);
}

void vzNewCarMPSection::Enter() {
    mainPanel.SetPosition(300.0f, 0.0f);
    previewWidthNow = previewHeightNow = 0.0f;
    previewRect = vzRect{};
    // ToggleView flips this at once, so the lobby opens in the chat view with setupView 0 and
    // every item's state freshly applied.
    setupView = 1;
    ToggleView();
    if (webHost != 0) web.ConnectLobby();
    if (server == nullptr) return;
    hostInfoDelay = kHostInfoDelay;
    // Everybody still connected (after a game, or a lobby made again) is admitted at once; after a
    // match they come back, and nobody is told they joined.
    std::vector<int32_t> peers;
    // The ids are copied out first, so that the admissions below, which send messages, do not run
    // while the connection list is being walked.
    for (const auto& c : server->connections)
        if (c->connected && !c->removed) peers.push_back(c->peerId);
    for (int32_t peer : peers)
        if (!IsAdmitted(peer)) AcceptClient(peer, afterMatch != 0);
}

void vzNewCarMPSection::SelectCar(int32_t carIndex, int32_t skinIndex) {
    // The base class has to switch the car first: SendPlayerInfo reads the definition and the skin
    // back from the chooser, and would otherwise report the previous car.
    vzCarSection::SelectCar(carIndex, skinIndex);
    SendPlayerInfo();
}

void vzNewCarMPSection::SetOption(uint8_t on) {
    optionOn = on;
    optionButton.colour = kWhite;
    optionButton.SetEnabled(1);
    optionButton.SetLineText(0, WidgetText(on != 0 ? kTextOptionOn : kTextOptionOff));
    optionButton.SetLineText(1, WidgetText(kTextOption));
}

void vzNewCarMPSection::RefreshOption() { SetOption(optionOn); }

// -- Sending -------------------------------------------------------------------------------------

void vzNewCarMPSection::SendToPeer(int32_t peer, int32_t messageId, const void* payload, int32_t size) {
    // Without a server router this does nothing, so the sending helpers can be called on a client
    // too. Peer 0 is no connection: elsewhere in this code 0 stands for everybody or for the
    // host's side.
    if (serverRouter != nullptr && peer != 0) serverRouter->Send(1, messageId, payload, size, peer);
}

void vzNewCarMPSection::SendToPlayers(int32_t messageId, const void* payload, int32_t size) {
    // Admitted players only: a peer waiting for validation hears nothing of the game.
    for (const vzLobbyPlayer& p : players) SendToPeer(p.id, messageId, payload, size);
}

void vzNewCarMPSection::BroadcastChat(const vzString& line) {
    // Cut here as well as in SendChatLine, because the relayed line has grown by the sender's
    // name. A line of full length from "Ann" gains the five characters of "Ann: " and loses its
    // last five.
    const vzString cut = line.Length() > kMaxChatChars ? line.Mid(0, kMaxChatChars) : line;
    const std::vector<uint8_t> bytes = WriteChatLine(cut);
    SendToPlayers(msg::vzChatMessage.id, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Reports the whole state of this machine's player, not just what changed, so a repeated call does
// no harm. It goes to the host through the client, also on the host itself, and the player list
// changes only when the host's relayed copy is handled.
void vzNewCarMPSection::SendPlayerInfo() {
    if (client == nullptr || clientRouter == nullptr) return;
    // The host has no ready switch, since its button starts the game. Its own entry is kept ready
    // so that it never holds up the check over all players.
    if (server != nullptr) ready = 1;
    vzPlayerInfo info;
    info.id = playerId;
    info.name = nameField.GetText();
    const int32_t def = CurrentDefinition();
    const vzVehicleDef* car = VehicleDefAt(def);
    // A hash of 0 stands for no car. The receiver looks the hash up in its own definitions and
    // shows the unknown car text when it finds none, so machines need not number their cars alike.
    info.carHash = car != nullptr ? car->nameHash : 0;
    // The chooser's skin may be negative while none is chosen; it goes out as 0.
    info.skin = chooser != nullptr ? std::max(chooser->skin, 0) : 0;
    info.ready = ready;
    uint8_t bytes[kPlayerMessageSize];
    WritePlayerInfo(info, bytes);
    clientRouter->Send(0, msg::vzPlayerMessage.id, bytes, kPlayerMessageSize);
}

// Collects the state afresh at each call, so a delayed broadcast carries the values at the moment
// of sending and not those at the moment of the change. Without an owner or mission page the
// fields keep their defaults.
vzHostInfo vzNewCarMPSection::BuildHostInfo() const {
    vzHostInfo info;
    info.gameName = gameNameField.GetText();
    info.text = WidgetText(kTextHostText);
    if (owner != nullptr) {
        info.missionSettingB = owner->missionSettingB;
        info.missionSettingA = owner->missionSettingA;
        info.missionSettingC = owner->missionSettingC;
        if (owner->missionPage != nullptr) {
            info.groupIndex = owner->missionPage->groupIndex;
            info.slide = owner->missionPage->slide;
        }
    }
    info.progress = Profile().progress;
    info.players = PlayerCount();
    info.maxPlayers = kLobbyMaxPlayers;
    return info;
}

int32_t vzNewCarMPSection::PlayerCount() const {
    // The host's first connection is its own client, which it admits in its first poll after its
    // server's first announcement.
    const bool ownPending = IsHost() && ownPeer == -1;
    return static_cast<int32_t>(players.size()) + (ownPending ? 1 : 0);
}

// Peer 0 means every admitted player. Without force such a call only restarts the delay, so a game
// name typed letter by letter leads to one broadcast after the last letter instead of one per key;
// Update then calls back with force. A single peer is answered at once.
void vzNewCarMPSection::SendHostInfo(int32_t peer, bool force) {
    if (peer == 0 && !force) {
        hostInfoDelay = kHostInfoDelay;
        return;
    }
    uint8_t bytes[kHostMessageSize];
    WriteHostInfo(BuildHostInfo(), bytes);
    if (peer == 0)
        SendToPlayers(msg::vzHostMessage.id, bytes, kHostMessageSize);
    else
        SendToPeer(peer, msg::vzHostMessage.id, bytes, kHostMessageSize);
    // Only the broadcast reaches the web server. Information sent to one newcomer says nothing new
    // to it, and admission starts the delay for a broadcast anyway.
    if (webHost != 0 && peer == 0) web.SendUpdateHost(bytes, kHostMessageSize);
}

// -- Admission -----------------------------------------------------------------------------------

void vzNewCarMPSection::OnConnect(void* payload, int32_t size, uint32_t flags) {
    if (payload == nullptr) return;
    if (server == nullptr) {
        // A client: the host's notice that a player exists (a frame of its client router).
        if (flags != 0 || size < kConnectNoticeSize) return;
        const int32_t id = ReadInt32LE(static_cast<const uint8_t*>(payload));
        // The host may name a player twice, and a second entry with the same id would leave a row
        // that later updates never reach. The limit also bounds the list against whatever arrives.
        if (FindPlayer(id) != nullptr || static_cast<int32_t>(players.size()) >= kLobbyMaxPlayers) return;
        vzLobbyPlayer p;
        p.id = id;
        players.push_back(p);
        AddPlayerRow(id);
        return;
    }
    // The host: only its server's own event counts (frames of this id never reach the lobby
    // through the server router; the notices through the own client carry flags 0).
    if (flags == 0 || size != static_cast<int32_t>(sizeof(vzConnectInfo))) return;
    // The payload is the server's own record, not a copy, so writing accept below is how the
    // answer gets back to it.
    auto& info = *static_cast<vzConnectInfo*>(payload);
    const int32_t peer = static_cast<int32_t>(flags);
    if (info.peerId != peer || IsAdmitted(peer)) return;
    // Peers still waiting hold a place already. With one place left and one peer waiting for
    // validation, the next connection is refused; otherwise both could be validated and one would
    // not fit.
    const int32_t waiting = static_cast<int32_t>(pending.size() + admitting.size());
    if (static_cast<int32_t>(players.size()) + waiting >= kLobbyMaxPlayers) {
        // A full game: the server closes the connection.
        LogPrintLevel1("Lobby: the game is full, %s refused", info.address);
        info.accept = 0;
        return;
    }
    // An empty list means that this is the host's own client, which needs no validation even in a
    // game listed on the web server.
    if (webHost == 0 || players.empty()) {
        // The server marks the connection open once this event returned: the login and the
        // player list go out after its poll.
        admitting.push_back(peer);
        return;
    }
    pending.push_back({peer, info.address});
    LogPrintLevel3("Lobby: asking the web server to validate %s", info.address);
    web.SendValidateClient(info.address);
}

void vzNewCarMPSection::OnWebReply(const vzString& code, const vzByteBlock& value) {
    const bool ok = code == kReplyValidateClientOk;
    if (!ok && code != kReplyValidateClientNotOk) return;
    if (pending.empty()) return;
    // The replies come in the order of the requests: the oldest waiting peer is the one answered
    // (an address in the reply names the peer when it matches one).
    size_t index = 0;
    if (ok && !value.empty()) {
        // The reply is a block of bytes without a promised end, so its length is passed on
        // explicitly and at most 64 bytes are read as an address.
        const size_t n = std::min<size_t>(value.size(), 64);
        const vzString address =
            WideFromNarrow(reinterpret_cast<const char*>(value.data()), static_cast<int32_t>(n)).Trim();
        for (size_t i = 0; i < pending.size(); ++i)
            if (pending[i].address == address) {
                index = i;
                break;
            }
    }
    // Copied before the erase, which would leave a reference pointing at another entry or past the
    // end.
    const Pending peer = pending[index];
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    // The answer may come long after the request, and the player may have left by then.
    if (server == nullptr || server->FindPeer(peer.peer) == nullptr) return;
    if (ok) {
        AcceptClient(peer.peer);
    } else {
        // Said in the log: the player who was dropped sees only a connection that closed.
        LogPrintLevel1("Lobby: the web server did not validate %s, dropped", peer.address);
        server->DropPeer(peer.peer);  // refused: nothing keeps its connection
    }
}

// Brings a peer up to date and then makes it a player. The order matters: the login tells it its
// id, each notice creates an entry, and the information after the notice fills that entry, since
// OnPlayerMessage ignores ids it does not know. The newcomer joins the list only afterwards, so
// the loop does not describe it to itself, yet the last notice reaches it along with the others.
void vzNewCarMPSection::AcceptClient(int32_t peer, bool back) {
    if (IsAdmitted(peer) || static_cast<int32_t>(players.size()) >= kLobbyMaxPlayers) return;
    uint8_t login[kLoginSize];
    WriteInt32LE(login, peer);
    SendToPeer(peer, msg::vzLogin.id, login, kLoginSize);
    for (const vzLobbyPlayer& p : players) {
        uint8_t notice[kConnectNoticeSize];
        WriteConnectNotice(p.id, notice);
        SendToPeer(peer, msg::vzConnectMessage.id, notice, kConnectNoticeSize);
        vzPlayerInfo info;
        info.id = p.id;
        info.name = p.name;
        info.carHash = p.carHash;
        info.skin = p.skin;
        info.ready = p.ready;
        uint8_t bytes[kPlayerMessageSize];
        WritePlayerInfo(info, bytes);
        SendToPeer(peer, msg::vzPlayerMessage.id, bytes, kPlayerMessageSize);
    }
    SendHostInfo(peer, true);
    vzLobbyPlayer player;
    player.id = peer;
    player.pingTimer = kLobbyFirstPingTime;
    // A new player has announced 0, so its first name brings the joined line. One returning from a
    // match has announced and back set: its first report fills in the name without a line, and
    // only later changes are told as renames.
    player.announced = back ? 1 : 0;
    player.back = back ? 1 : 0;
    players.push_back(player);
    uint8_t notice[kConnectNoticeSize];
    WriteConnectNotice(peer, notice);
    SendToPlayers(msg::vzConnectMessage.id, notice, kConnectNoticeSize);
    // The first peer admitted is the host's own client. KickSelected protects this id, and
    // PlayerCount stops adding the host separately.
    if (ownPeer == -1) ownPeer = peer;
    AddPlayerRow(peer);
    SendPlayerInfo();
    hostInfoDelay = kHostInfoDelay;
}

void vzNewCarMPSection::AddPlayerRow(int32_t id) {
    // The peer id is the row's key. Rows are found, removed and kicked by it and not by position,
    // which shifts whenever a player leaves.
    vzListRow row = vzListRow::Texts({vzString(), vzString(), vzString()}, id);
    row.selectable = isHost;
    playerList.AddRow(std::move(row));
}

void vzNewCarMPSection::RefillRow(const vzLobbyPlayer& player) {
    vzListRow* row = playerList.GetRow(playerList.FindRow(player.id));
    if (row == nullptr || row->cells.size() < 3) return;
    const int32_t def = FindVehicleDefByHash(player.carHash, false);
    row->cells[0].label.SetText(player.name);
    row->cells[1].label.SetText(def >= 0 ? CarTitle(def) : WidgetText(kTextUnknownCar));
    row->cells[2].label.SetText(WidgetText(player.ready != 0 ? kTextReady : kTextNotReady));
}

const vzLobbyPlayer* vzNewCarMPSection::FindPlayer(int32_t id) const {
    for (const vzLobbyPlayer& p : players)
        if (p.id == id) return &p;
    return nullptr;
}

// -- Handlers ------------------------------------------------------------------------------------

void vzNewCarMPSection::OnLogin(void* payload, int32_t size, uint32_t flags) {
    // From the host's lobby through this machine's client only.
    if (payload == nullptr || size < kLoginSize || flags != 0) return;
    playerId = ReadInt32LE(static_cast<const uint8_t*>(payload));
    // The host is there: a ping it heard before it admitted this machine went unanswered, so a
    // new one goes out at the next frame.
    pingTimer = 0.0f;
    pingOutstanding = 0;
    pingWait = 0.0f;
    SendPlayerInfo();
}

// The host checks and relays a peer's report, then updates its own list; a client only updates.
// The relay also goes back to the sender and to the host's own client, where it arrives with flags
// 0: the name is already the same and no second chat line follows.
void vzNewCarMPSection::OnPlayerMessage(void* payload, int32_t size, uint32_t flags) {
    vzPlayerInfo info;
    if (!ReadPlayerInfo(payload, size, info)) return;
    const bool fromPeer = flags != 0;
    if (fromPeer) {
        // A peer speaks for itself, once admitted.
        if (server == nullptr || info.id != static_cast<int32_t>(flags) || !IsAdmitted(info.id)) return;
        uint8_t bytes[kPlayerMessageSize];
        WritePlayerInfo(info, bytes);
        SendToPlayers(msg::vzPlayerMessage.id, bytes, kPlayerMessageSize);
    }
    auto it = std::find_if(players.begin(), players.end(), [&](const vzLobbyPlayer& p) { return p.id == info.id; });
    if (it == players.end()) return;
    if (info.name != it->name) {
        // Only the peer's own report on the host can raise a chat line, so each change is told
        // once and not by every machine. From an empty name to "Ann" with announced 0 says that
        // Ann joined; from "Ann" to "Bob" later says that she was renamed.
        if (server != nullptr && fromPeer && it->back == 0) {
            if (it->announced != 0) {
                BroadcastChat(FormatKey(kTextRenamed, it->name, info.name));
            } else {
                BroadcastChat(FormatKey(kTextJoined, info.name));
                it->announced = 1;
            }
        }
        it->name = info.name;
    }
    // Cleared after the name check above, so the silence covers exactly the first report after a
    // match.
    if (fromPeer) it->back = 0;
    it->carHash = info.carHash;
    it->skin = info.skin;
    it->ready = info.ready;
    RefillRow(*it);
}

void vzNewCarMPSection::OnHostMessage(void* payload, int32_t size, uint32_t flags) {
    // The host is the source of these values; its own broadcast coming back through its client
    // must not overwrite what has been edited since.
    if (server != nullptr || flags != 0) return;
    vzHostInfo info;
    if (!ReadHostInfo(payload, size, info)) return;
    gameNameField.SetText(info.gameName);
    if (owner != nullptr) {
        owner->missionSettingB = info.missionSettingB;
        owner->missionSettingA = info.missionSettingA;
        owner->missionSettingC = info.missionSettingC;
        if (vzMissionPage* page = owner->missionPage.get()) {
            // Indices into this machine's own lists: kept within them.
            const int32_t groups = static_cast<int32_t>(page->groups.size());
            // With 3 groups an index of 7 becomes 2. Without groups the clamp would have its upper
            // bound below its lower one, so that case is set to 0 directly.
            page->groupIndex = groups > 0 ? std::clamp(info.groupIndex, 0, groups - 1) : 0;
            page->slide = std::clamp(info.slide, -1, 1);
        }
    }
    RefreshOption();
}

void vzNewCarMPSection::OnLobbyPing(void* payload, int32_t, uint32_t flags) {
    if (payload == nullptr) return;
    if (flags == 0) {
        // The answer closes the round trip: the next ping waits a full interval, and with
        // pingOutstanding 0 the host's silence is no longer being counted.
        pingTimer = kLobbyPingInterval;
        pingOutstanding = 0;
        return;
    }
    if (server == nullptr) return;
    const int32_t peer = static_cast<int32_t>(flags);
    // A peer waiting for validation gets no answer.
    auto it = std::find_if(players.begin(), players.end(), [&](const vzLobbyPlayer& p) { return p.id == peer; });
    if (it == players.end()) return;
    // A ping never shortens the player's time: its first comes before its lobby is built.
    it->pingTimer = std::max(it->pingTimer, kLobbyPingInterval);
    const uint8_t zero = 0;
    SendToPeer(peer, msg::vzLobbyPingMessage.id, &zero, kLobbyPingSize);
}

void vzNewCarMPSection::OnChatMessage(void* payload, int32_t size, uint32_t flags) {
    const vzString line = ReadChatLine(payload, size);
    if (flags != 0) {
        if (server == nullptr) return;
        const vzLobbyPlayer* p = FindPlayer(static_cast<int32_t>(flags));
        if (p == nullptr) return;
        // The relayed line stays far below a frame's limit: the name and the line are both cut.
        BroadcastChat(p->name + u": " + line);
        return;
    }
    if (!line.empty()) AddChatLine(line);
}

void vzNewCarMPSection::AddChatLine(const vzString& line) {
    // The oldest lines are erased before the new one is added, so the list never grows beyond
    // kMaxChatLines.
    LogPrintLevel3("Lobby: chat \"%s\"", line);
    while (chatList.Count() >= kMaxChatLines) chatList.entries.erase(chatList.entries.begin());
    vzListEntry entry;
    entry.label.SetText(line);
    entry.label.SetFont(GameFontOfSize(15));
    entry.selectable = 0;
    entry.disabledColour = vzColour{1.0f, 1.0f, 1.0f, 0.6f};
    chatList.AddEntry(std::move(entry));
    // Scrolls to the newest line step by step, and ends when the bottom is reached or a step no
    // longer moves the view. The counter bounds the loop should neither ever happen.
    for (int32_t guard = 0; guard < kMaxChatLines * 4 && chatList.scrolling != 0 && chatList.fraction < 1.0f; ++guard) {
        const float before = chatList.scrollY;
        chatList.ScrollDown();
        if (chatList.scrollY == before) break;
    }
}

void vzNewCarMPSection::OnKicked(void* payload, int32_t, uint32_t flags) {
    if (payload == nullptr || flags != 0 || server != nullptr) return;
    ReturnToBrowser();
}

void vzNewCarMPSection::OnDisconnect(void* payload, int32_t size, uint32_t flags) {
    if (payload == nullptr || size < kDisconnectSize) return;
    const int32_t id = ReadInt32LE(static_cast<const uint8_t*>(payload));
    // On the host the id in the message must be that of the connection it came through, so one
    // peer cannot report another as gone. The peer may still be in any stage of admission, which
    // is why both waiting lists are cleared too.
    if (server != nullptr) {
        // Only a peer's own leaving, or the server's word that the peer is gone.
        if (flags == 0 || id != static_cast<int32_t>(flags)) return;
        for (size_t i = 0; i < pending.size(); ++i)
            if (pending[i].peer == id) {
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        std::erase(admitting, id);
        if (IsAdmitted(id)) DropPlayer(id);
        return;
    }
    // A client stays in its own list: it leaves through OnKicked or its own time-out, not through
    // this notice.
    if (flags != 0 || id == playerId) return;
    const int32_t row = playerList.FindRow(id);
    if (row >= 0) playerList.RemoveRow(row);
    std::erase_if(players, [&](const vzLobbyPlayer& p) { return p.id == id; });
}

// Removes the peer from the row list and the player list before the others are told, so the notice
// goes to those who remain. The entry is erased from players here, so a caller looping over that
// list must stop after the call.
void vzNewCarMPSection::DropPlayer(int32_t peer) {
    const int32_t row = playerList.FindRow(peer);
    if (row >= 0) playerList.RemoveRow(row);
    std::erase_if(players, [&](const vzLobbyPlayer& p) { return p.id == peer; });
    if (server != nullptr) server->DropPeer(peer);
    uint8_t bytes[kDisconnectSize];
    WriteInt32LE(bytes, peer);
    SendToPlayers(msg::vzDisconnectMessage.id, bytes, kDisconnectSize);
    hostInfoDelay = kHostInfoDelay;
}

void vzNewCarMPSection::OnServerMessage(void* payload, int32_t size, uint32_t flags) {
    // The server's own request before an announcement (in-process, flags 0).
    if (server == nullptr || payload == nullptr || flags != 0 || size != static_cast<int32_t>(sizeof(vzServerMessage)))
        return;
    // Filled in place: the server reads the record once this handler returns, so each announcement
    // carries the present name and player count.
    auto& record = *static_cast<vzServerMessage*>(payload);
    record.gameKey = gameId;
    record.name = gameNameField.GetText();
    vzHostData data;
    data.text = WidgetText(kTextHostText);
    if (owner != nullptr && owner->missionPage != nullptr) data.groupIndex = owner->missionPage->groupIndex;
    data.progress = Profile().progress;
    data.players = PlayerCount();
    data.maxPlayers = kLobbyMaxPlayers;
    WriteHostData(data, record.data);
}

// -- Operations ----------------------------------------------------------------------------------

void vzNewCarMPSection::ReadyOrStart() {
    if (server != nullptr) {
        // Without a mission page there is nothing to wait for, so its absence counts as ready.
        const bool pageReady = owner == nullptr || owner->missionPage == nullptr || owner->missionPage->ready != 0;
        const bool allReady =
            std::all_of(players.begin(), players.end(), [](const vzLobbyPlayer& p) { return p.ready != 0; });
        if (!pageReady || !allReady) return;
        vzStartLoad start;
        vzGameMLP* game = GameModule();
        // The level's ids start above what the game keeps from level to level (the city's
        // entities, the game's own objects): the menus count their own objects from low ids
        // again, and a level numbered from there would take the kept objects' handles.
        start.firstId = game != nullptr && game->container != nullptr
                            ? std::max(game->container->idCounter, game->firstFreeId)
                            : (serverRouter != nullptr ? serverRouter->idCounter : 0);
        // Everyone gets the same seed and first id in one message, the host's own client included
        // as a player in the list.
        start.seed = vzRand();
        uint8_t bytes[kStartLoadSize];
        WriteStartLoad(start, bytes);
        SendToPlayers(msg::vzStartLoadMessage.id, bytes, kStartLoadSize);
        return;
    }
    // A client can take its readiness back at any time; the host learns either state from the
    // report below and checks it again when it starts.
    ready = ready != 0 ? 0 : 1;
    startButton.label.SetColour(ready != 0 ? kGreen : kRed);
    SendPlayerInfo();
}

void vzNewCarMPSection::KickSelected() {
    if (server == nullptr) return;
    const vzListRow* row = playerList.GetRow(playerList.GetSelection());
    // The key is compared with ownPeer because the host is a row like any other, and dropping its
    // own client would cut it off from its own lobby.
    if (row == nullptr || row->key == ownPeer) return;
    const int32_t peer = row->key;
    const uint8_t zero = 0;
    SendToPeer(peer, msg::vzKickedMessage.id, &zero, kKickedSize);
    server->Poll(0.0f);  // the notice leaves before the connection closes
    DropPlayer(peer);
}

void vzNewCarMPSection::Leave() {
    // Only a client says goodbye this way. A host that closes the lobby reaches its players
    // through the notices in the destructor.
    if (server != nullptr || clientRouter == nullptr) return;
    uint8_t bytes[kDisconnectSize];
    WriteInt32LE(bytes, playerId);
    clientRouter->Send(0, msg::vzDisconnectMessage.id, bytes, kDisconnectSize);
}

void vzNewCarMPSection::SendChatLine() {
    vzString text = chatBox.GetText();
    // The box is emptied even when nothing can be sent. The line is not shown here either: it
    // appears once the host has relayed it, so its appearance also tells that it arrived.
    chatBox.SetText(vzString());
    if (text.empty() || clientRouter == nullptr) return;
    if (text.Length() > kMaxChatChars) text = text.Mid(0, kMaxChatChars);
    const std::vector<uint8_t> bytes = WriteChatLine(text);
    clientRouter->Send(0, msg::vzChatMessage.id, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void vzNewCarMPSection::ReturnToBrowser() {
    // Several causes can ask for this in one frame, such as a kick and a time-out, and the screen
    // must be pushed once. Update also stops pinging while this flag is set.
    if (gone != 0) return;
    gone = 1;
    if (vzMLP* screen = MultiplayerScreen()) Engine().PushModule(screen, true);
}

bool vzNewCarMPSection::HandleClick(int32_t id) {
    if (id == startButton.id) {
        ReadyOrStart();
    } else if (id == kickButton.id) {
        KickSelected();
    } else if (id == viewButton.id) {
        ToggleView();
    } else {
        return false;
    }
    return true;
}

bool vzNewCarMPSection::HandleStateChange(int32_t id, uint8_t flag) {
    if (id == chatBox.id) {
        // The box also reports changes with flag 0; those are taken as handled without sending
        // anything, so that half a line never goes out.
        if (flag != 0) SendChatLine();
    } else if (id == gameNameField.id) {
        SendHostInfo(0, false);
    } else if (id == nameField.id) {
        SendPlayerInfo();
    } else {
        return false;
    }
    return true;
}

// -- Per frame -----------------------------------------------------------------------------------

void vzNewCarMPSection::Update(float dt) {
    holdCarKeys = 0;
    if (hostInfoDelay > 0.0f) {
        // A value above 0 is a running delay and anything else means idle, so the broadcast goes
        // out once per delay.
        hostInfoDelay -= dt;
        if (hostInfoDelay <= 0.0f) SendHostInfo(0, true);
    }
    // The keep-alive's time-outs are judged after this frame's poll (below): a long frame (a busy
    // machine, the lobby being built after a game) is no silence of the other side, whose message
    // may wait in that poll.
    if (server != nullptr) {
        // Starts at 1 because the first entry is the host's own client, which is not timed. Each
        // ping lifts the timer back to at least the interval, so a player is dropped only after
        // that interval and the grace time have both passed.
        for (size_t i = 1; i < players.size(); ++i) players[i].pingTimer -= dt;
    } else if (client != nullptr && gone == 0) {
        pingTimer -= dt;
        // The wait counts only while a ping is unanswered, so the quiet time between two pings
        // never adds to the host's silence.
        if (pingOutstanding != 0) pingWait += dt;
        if (pingTimer < 0.0f && pingOutstanding == 0) {
            const uint8_t zero = 0;
            clientRouter->Send(0, msg::vzLobbyPingMessage.id, &zero, kLobbyPingSize);
            pingOutstanding = 1;
            pingWait = 0.0f;
        }
    }

    if (chooser != nullptr) {
        chooser->SetPreviewOrigin(previewRect.left, previewRect.top);
        chooser->RenderPreview(dt);
    }
    if (mainPanel.placement.x > 298.0f) {
        // Covers a share of the way in each frame: from 500 at 0.02 s it moves 202 * 0.2 = 40.4 to
        // the left. The goal lies at 298 but the panel is held at 300, so it arrives there instead
        // of creeping towards it for ever. The min keeps a long frame from overshooting.
        const float x = mainPanel.placement.x + (298.0f - mainPanel.placement.x) * std::min(1.0f, 10.0f * dt);
        mainPanel.SetPosition(std::max(x, 300.0f), mainPanel.placement.y);
    }
    if (mainPanel.placement.x < 305.0f) {
        // The preview starts growing only when the panel has nearly arrived. At 0.05 s per frame
        // it gains 40 percent of what is missing each time, and the rectangle is built around a
        // fixed centre, so it opens evenly to all sides.
        if (previewWidthNow < kPreviewWidth) {
            const float t = std::min(dt * 8.0f, 1.0f);
            previewWidthNow += (kPreviewWidth - previewWidthNow) * t;
            previewHeightNow += (kPreviewHeight - previewHeightNow) * t;
        }
        const vzVec2 sp = mainPanel.placement.GetScreenPosition();
        const float cx = sp.x + 20.0f + 210.0f, cy = sp.y + 210.0f + 90.0f;
        previewRect = vzRect{cx - previewWidthNow / 2.0f, cy - previewHeightNow / 2.0f, cx + previewWidthNow / 2.0f,
                             cy + previewHeightNow / 2.0f};
    }

    // A handler may hand the network to the game meanwhile: each object is checked again.
    if (client != nullptr) client->Poll(dt, true);
    if (server != nullptr) server->Poll(dt);
    if (webHost != 0) web.Update(dt);
    if (server != nullptr && !admitting.empty()) {
        // The list is taken over before the loop and then reset, because a moved vector's content
        // is not specified. A peer that connects during the admissions lands in the fresh list and
        // waits for the next frame.
        const std::vector<int32_t> peers = std::move(admitting);
        admitting.clear();
        for (int32_t peer : peers)
            if (server != nullptr && server->FindPeer(peer) != nullptr) AcceptClient(peer);
    }
    if (server != nullptr) {
        // One drop a frame is enough: the list changes under it.
        for (size_t i = 1; i < players.size(); ++i)
            if (players[i].pingTimer < -kLobbyPingGrace) {
                LogPrintLevel1("Lobby: player %d did not ping in time, dropped", players[i].id);
                DropPlayer(players[i].id);
                break;
            }
    } else if (client != nullptr && gone == 0 && pingOutstanding != 0 && pingWait >= kLobbyPingGrace) {
        // Counted from the frame after the ping went out: it had every poll since to be answered.
        LogPrintLevel1("Lobby: the host did not answer for %.1f s", pingWait);
        ReturnToBrowser();
    }

    if (server != nullptr) {
        const bool allReady =
            std::all_of(players.begin(), players.end(), [](const vzLobbyPlayer& p) { return p.ready != 0; });
        startButton.label.SetColour(allReady ? kGreen : kRed);
    }
}

void vzNewCarMPSection::Input(vzWidgetContext& context) {
    // The chat box keeps its text receiver in both views: while the set-up view hides it, it is
    // frozen and what is typed there (a name, a game name) does not pile up in the chat line.
    if (setupView != 0) {
        if (chatBox.frozen == 0) chatBox.Freeze(true);
        // Puts back the text from before the freeze in case something still reached the box, so
        // the chat line is unchanged when the chat view returns.
        if (chatBox.GetText() != chatBox.savedText) chatBox.SetText(chatBox.savedText);
    } else if (chatBox.frozen != 0) {
        chatBox.Freeze(false);
    }
    // The arrow keys that follow this step change the car only in the set-up view and while
    // neither name field is being edited (there they move the caret); the lobby's Update lets
    // them through again, so the car buttons keep working.
    const vzItem* top = context.stack != nullptr && !context.stack->Empty() ? context.stack->Top() : nullptr;
    holdCarKeys = setupView == 0 || top == &nameField || top == &gameNameField ? 1 : 0;
    nameCaption.label.SetPulse(0);
    gameNameCaption.label.SetPulse(0);
    if (context.stack != nullptr) {
        // The caption pulses to show that the field under the mouse can be edited; once the field
        // is on top of the stack it is already being edited, and the hint is dropped.
        if (context.stack->Top() != &nameField && nameField.mouse.inside != 0) nameCaption.label.SetPulse(1);
        if (context.stack->Top() != &gameNameField && gameNameField.mouse.inside != 0)
            gameNameCaption.label.SetPulse(1);
    }
    // Only the chosen car's panel gets input, and not while the preview is being dragged, so a
    // drag that passes over its buttons does not press them. The index is checked because it can
    // be -1 or lie outside the entries.
    if (chooser != nullptr && chooser->dragging == 0 && chooser->carIndex >= 0 &&
        chooser->carIndex < static_cast<int32_t>(entries.size()))
        entries[static_cast<size_t>(chooser->carIndex)].panel->HandleInput(context);
}

void vzNewCarMPSection::Render(vzWidgetContext& context) {
    if (setupView == 0) return;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr) return;
    DrawCarInfo(mainPanel.placement.GetViewPosition(), CurrentDefinition());
    if (chooser != nullptr && chooser->target != nullptr)
        sprites->DrawSpriteStretched(chooser->target, vzTexture::FullRect(*chooser->target), previewRect, kWhite,
                                     SpriteShaderAlpha);
    if (chooser != nullptr && chooser->carIndex >= 0 && chooser->carIndex < static_cast<int32_t>(entries.size())) {
        vzNewPanel& entryPanel = *entries[static_cast<size_t>(chooser->carIndex)].panel;
        const vzVec2 sp = mainPanel.placement.GetScreenPosition();
        // Places the panel anew in each frame from the main panel's screen position, so it follows
        // while that slides. Its right edge stays 15 short of the preview's full width whatever
        // the entry's own width is.
        entryPanel.SetPosition(sp.x + 20.0f + kPreviewWidth - entryPanel.placement.width - 15.0f, sp.y + 215.0f);
        entryPanel.Render(context);
    }
}

// -- Entering ------------------------------------------------------------------------------------

bool EnterLobby(vzLobbyNetwork&& network, bool host, bool webHost) {
    auto* module = new vzSelectMenuModule(1);
    // Must come before CreateSection: the section reads the menu's host flag in its constructor
    // and does not ask again.
    module->menu->SetHost(host ? 1 : 0);
    module->menu->CreateSection();
    vzNewCarMPSection* lobby = LobbyOf(module->menu.get());
    if (lobby == nullptr) {
        // The network has not been moved yet at this point, so after a false return the caller
        // still holds it and has to deal with it.
        delete module;
        return false;
    }
    // Set before the network is attached, so that no connection is ever judged as if the game were
    // not listed on the web server.
    lobby->webHost = webHost ? 1 : 0;
    lobby->TakeNetwork(std::move(network));
    lobby->ApplyClientLayout();
    Engine().SetModule(module, true);
    LogPrintLevel3(host ? "Lobby: hosting" : "Lobby: joined");
    return true;
}

vzNewCarMPSection* CurrentLobby() {
    // Both casts give null when something else is on top, so the result is null unless the lobby
    // is the current module; it should be fetched anew and not kept, as the lobby goes with its
    // module.
    auto* module = dynamic_cast<vzSelectMenuModule*>(Engine().modules.Current());
    return module != nullptr ? LobbyOf(module->menu.get()) : nullptr;
}
