// The lobby's links: the four network objects a browser hands to the lobby and the lobby to the
// game, the ports and addresses the screens use, and the web client of the lobby web server.
//
// vzLobbyWebClient sends the lobby web server's requests one after the other: a request waits
// until the reply to the one before it has come in (the server closed the connection or ended
// the reply), until its connect failed, or until that reply is overdue, so that no request cuts
// off another's reply. Its connections are opened without blocking and carried on by Update: a
// web server that does not answer holds no frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/net/http_client.h"
#include "engine/net/net_client.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"

// The network objects of one machine's game: a host has all four, a client the first two.
struct vzLobbyNetwork {
    std::unique_ptr<vzNetClient> client;
    std::unique_ptr<vzNetClientRouter> clientRouter;
    std::unique_ptr<vzNetServer> server;
    std::unique_ptr<vzNetServerRouter> serverRouter;

    // A client and its router, bound to each other.
    void MakeClient();
    // A server and its router, bound to each other.
    void MakeServer();
    // Closes and deletes whatever is held (a server's peers are closed).
    void Clear();
};

// Ports and addresses: the game's TCP port (0: a free one) and the port and address the hosts
// announce to and the browser listens on. The game's own values unless a test changes them.
struct vzLobbyNetSettings {
    int32_t gamePort = kNetGamePort;
    int32_t discoveryPort = kNetGamePort;
    uint32_t announceAddress = 0xFFFFFFFFu;  // network order; broadcast
    vzString discoveryAddress;  // the address the browser binds (any when empty)
    vzString hostAddress;  // the address a host listens on (any when empty)
};
vzLobbyNetSettings& LobbyNetSettings();

class vzLobbyWebClient : public vzHttpClient {
public:
    // A reply not complete this many seconds after the connection opened lets the next request go.
    static constexpr float kReplyTimeout = 5.0f;
    // Requests waiting at most; a further one is dropped (the web server is not keeping up).
    static constexpr size_t kMaxQueued = 32;

    vzLobbyWebClient();

    // Stores the lobby web server's host and port (LobbyServer()) and begins a connection, unless
    // a request is under way or waiting (it has a connection of its own).
    bool ConnectLobby();
    // Queues a request; it goes out at once when nothing is outstanding.
    void Send(const vzString& path, std::string body);
    void SendCreateHost();
    void SendGetHosts();
    void SendJoin(int32_t hostId);
    void SendUpdateHost(const uint8_t* record, int32_t length);
    void SendValidateClient(const vzString& address);
    void SendDestroyHost();
    // Receives, reports replies and sends the next request once the current one is done.
    void Update(float dt);
    bool Idle() const { return !outstanding_ && queue_.empty(); }

    void OnReply(const vzString& code, vzByteBlock value) override;
    std::function<void(const vzString& code, const vzByteBlock& value)> onReply;

private:
    struct Request {
        vzString path;
        std::string body;
    };
    void SendNext();

    std::deque<Request> queue_;
    bool outstanding_ = false;
    bool replied_ = false;
    float waited_ = 0.0f;
};
