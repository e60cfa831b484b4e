// The network objects the lobby hands around, the ports, and the queued web client.
#include "frontend/lobby_link.h"

#include "engine/core/logger.h"
#include "frontend/lobby_wire.h"

void vzLobbyNetwork::MakeClient() {
    client = std::make_unique<vzNetClient>();
    clientRouter = std::make_unique<vzNetClientRouter>();
    clientRouter->SetClient(client.get());
}

void vzLobbyNetwork::MakeServer() {
    server = std::make_unique<vzNetServer>();
    serverRouter = std::make_unique<vzNetServerRouter>();
    serverRouter->SetServer(server.get());
}

void vzLobbyNetwork::Clear() {
    if (client) client->Close();
    if (server) server->Stop();
    if (clientRouter) clientRouter->defaultReceiver = nullptr;
    if (serverRouter) serverRouter->defaultReceiver = nullptr;
    client.reset();
    clientRouter.reset();
    server.reset();
    serverRouter.reset();
}

vzLobbyNetSettings& LobbyNetSettings() {
    static vzLobbyNetSettings settings;
    return settings;
}

vzLobbyWebClient::vzLobbyWebClient() { gameId = kLobbyGameId; }

bool vzLobbyWebClient::ConnectLobby() {
    // A request under way opens its own connection, which this one would cut off before it
    // carried the request.
    if (!Idle()) return true;
    const bool ok = Connect(LobbyServer().host, LobbyServer().port);
    if (!ok) LogPrintLevel1("Lobby: web server %s:%d does not answer", LobbyServer().host, LobbyServer().port);
    return ok;
}

void vzLobbyWebClient::Send(const vzString& path, std::string body) {
    if (queue_.size() >= kMaxQueued) {
        LogPrintLevel1("Lobby: web request %s dropped, %d waiting", path, static_cast<int32_t>(queue_.size()));
        return;
    }
    if (host.empty()) {
        host = LobbyServer().host;
        port = LobbyServer().port;
    }
    queue_.push_back({path, std::move(body)});
    if (!outstanding_) SendNext();
}

void vzLobbyWebClient::SendNext() {
    outstanding_ = false;
    if (queue_.empty()) return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    outstanding_ = true;
    replied_ = false;
    waited_ = 0.0f;
    Post(request.path, WideFromNarrow(request.body.data(), static_cast<int32_t>(request.body.size())));
}

void vzLobbyWebClient::SendCreateHost() { Send(u"/Game_CreateHost.php", "GameID=" + std::to_string(gameId) + "\r\n"); }

void vzLobbyWebClient::SendGetHosts() { Send(u"/Game_GetHosts.php", "GameID=" + std::to_string(gameId)); }

void vzLobbyWebClient::SendJoin(int32_t hostId) {
    Send(u"/Game_ClientConnect.php", "HostID=" + std::to_string(hostId) + "&GameID=0xbabe");
}

void vzLobbyWebClient::SendUpdateHost(const uint8_t* record, int32_t length) {
    const vzByteBlock escaped = EscapeBinary(record, length);
    Send(u"/Game_UpdateHost.php", "Data=" + std::string(escaped.begin(), escaped.end()));
}

void vzLobbyWebClient::SendValidateClient(const vzString& address) {
    Send(u"/Game_ValidateClient.php", "IP=" + NarrowFromWide(address));
}

void vzLobbyWebClient::SendDestroyHost() { Send(u"/Game_DestroyHost.php", std::string()); }

void vzLobbyWebClient::Update(float dt) {
    Poll();
    if (!outstanding_) return;
    // The reply is waited for once connected: the connect keeps its own time limit and is
    // dropped with its log line.
    if (!Connecting()) waited_ += dt;
    // Done: the connect failed or the server closed the connection, or a reply ended (its last
    // chunk resets the reading state), or nothing came in time.
    const bool ended = replied_ && !headerSeen && fill == 0;
    if ((socket == INVALID_SOCKET && !Connecting()) || ended || waited_ > kReplyTimeout) SendNext();
}

void vzLobbyWebClient::OnReply(const vzString& code, vzByteBlock value) {
    replied_ = true;
    if (onReply) onReply(code, value);
}
