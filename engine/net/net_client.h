// vzNetClient: a player's TCP connection to the host, or, in discovery mode, the UDP socket on
// which a browser of local games hears the hosts' announcements.
#pragma once

#include <cstdint>

#include "engine/core/string.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_helpers.h"

class vzNetClientRouter;

class vzNetClient {
public:
    // Frames the server has not taken yet, beyond which the connection is given up.
    static constexpr size_t kMaxPendingBytes = 1u << 20;

    vzNetClient();
    ~vzNetClient();
    vzNetClient(const vzNetClient&) = delete;
    vzNetClient& operator=(const vzNetClient&) = delete;

    // A non-blocking UDP socket bound to the port (on the given dotted address; any address
    // when empty), in discovery mode. The result of the bind: 0, or SOCKET_ERROR.
    int OpenDiscovery(int port = kNetGamePort, const vzString& address = vzString());
    // Leaves discovery mode and connects to the host, waiting at most kConnectTimeoutMs for the
    // name's lookup and the connect together; false when the name does not resolve or the
    // connection fails or takes longer. It waits: the frames use StartConnect.
    bool Connect(const vzString& host, int port);
    // Leaves discovery mode and begins connecting to the host without waiting: the name is looked
    // up and the connection opened beside the frames, within kConnectTimeoutMs (vzTcpConnect).
    // False when it failed at once.
    bool StartConnect(const vzString& host, int port);
    // Carries a connection begun by StartConnect on, waiting up to waitMs (0: only looks):
    // kPending while under way, then kConnected (the client is open) or kFailed (logged by
    // vzTcpConnect).
    vzTcpConnect::State CheckConnect(int waitMs = 0);
    bool Connecting() const { return connect_.Pending(); }
    void Close();
    // Receives and delivers (TCP) or takes one announcement (discovery); nothing unless enabled.
    // A connection still being opened is carried on first.
    void Poll(float dt, bool enabled);

    // Sends one frame; what the socket does not take waits, in order, for the next poll or
    // send. False when the frame cannot be sent (no connection, payload too large).
    bool SendFrame(int32_t target, int32_t messageId, const void* payload, int32_t size);

    bool IsOpen() const { return socket != INVALID_SOCKET; }
    size_t PendingBytes() const { return pending_.Size(); }

    SOCKET socket = INVALID_SOCKET;
    vzNetReceiveBuffer buffer;
    bool discovery = false;
    vzNetClientRouter* router = nullptr;
    int32_t bytesThisSecond = 0;
    float byteTimer = 0.0f;

private:
    void CloseSocket();
    // Sends what waits; false when the connection failed.
    bool Flush();
    void PollStream();
    void PollDiscovery();

    vzNetSendBuffer pending_;
    vzTcpConnect connect_;  // the connection being opened
};
