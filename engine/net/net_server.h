// vzNetServer: the host's side of a network game. It listens for players on TCP, announces the
// game on the local network once a second by UDP, cuts each player's stream into frames for
// its router and sends the router's outgoing frames.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/string.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_helpers.h"

class vzNetServerRouter;

// One accepted peer.
struct vzNetConnection {
    SOCKET socket = INVALID_SOCKET;
    int32_t peerId = 0;
    vzString address;
    vzNetReceiveBuffer buffer;
    vzNetSendBuffer outgoing;  // reliable: kept until sent
    vzNetSendBuffer secondary;  // best effort: frames the socket does not begin to take are lost
    bool connected = false;
    bool removed = false;  // closed; leaves the list when no poll is running
};

class vzNetServer {
public:
    // Peers at once; further connections are closed as soon as they are accepted.
    static constexpr int32_t kMaxConnections = 32;
    // Unsent reliable bytes a peer may leave after a flush before it is dropped.
    static constexpr size_t kMaxUnsentBytes = 1024;

    vzNetServer();
    ~vzNetServer();
    vzNetServer(const vzNetServer&) = delete;
    vzNetServer& operator=(const vzNetServer&) = delete;

    // Opens the announcement socket and the listener on the dotted address (any when empty)
    // and port (0: a free port, which then becomes the game port). True when both opened.
    bool Start(const vzString& address, int port = kNetGamePort, bool announce = true);
    void SetAnnounce(bool flag) { announce = flag; }
    // Where announcements go: 255.255.255.255 at the game port unless set otherwise.
    void SetAnnounceTarget(uint32_t address, int port);
    void Poll(float dt);
    // Closes the peer's connection; false when there is no such peer. Raises nothing.
    bool DropPeer(int32_t peerId);
    void Stop();

    // Appends a frame to the reliable (or secondary) buffer of the connected peer with that id,
    // or of every connected peer for id 0. Used by the router.
    // Here rather than out of line: the router's sends come here for every frame.
    void QueueFrame(bool toSecondary, int32_t target, int32_t messageId, const void* payload, int32_t size,
                    int32_t peerId) {
        if (size < 0 || size > vzNetFrame::kMaxPayload || (size > 0 && !payload)) {
            RefuseFrame(messageId, size);
            return;
        }
        uint8_t header[vzNetFrame::kHeaderSize];
        vzNetFrame::WriteHeaderFor(target, messageId, size, header);
        for (const auto& c : connections) {
            vzNetConnection& peer = *c;
            if (!peer.connected || peer.removed || (peerId != 0 && peer.peerId != peerId)) continue;
            (toSecondary ? peer.secondary : peer.outgoing).AppendFrame(header, payload, size);
            if (peerId != 0) break;
        }
    }

    // The connected (or just accepted) peer with that id, null when none.
    const vzNetConnection* FindPeer(int32_t peerId) const;
    int32_t PeerCount() const;

    uint32_t serverId = 0;
    SOCKET listenSocket = INVALID_SOCKET;
    SOCKET udpSocket = INVALID_SOCKET;
    sockaddr_in broadcastAddress{};
    float announceTimer = 0.0f;
    int32_t port = 0;
    std::vector<std::unique_ptr<vzNetConnection>> connections;
    bool announce = false;
    vzNetServerRouter* router = nullptr;
    int32_t bytesThisSecond = 0;
    float byteTimer = 0.0f;
    int32_t acceptedCount = 0;

private:
    vzNetConnection* FindLive(int32_t peerId) const;
    int32_t NextPeerId();
    void Announce();
    void AcceptOne();
    void AcceptAndReceive();
    void ReceiveFrom(vzNetConnection& peer);
    void FlushAll(bool dropSlowPeers);
    void ClosePeer(vzNetConnection& peer);
    void RaiseDisconnect(int32_t peerId);
    void Purge();
    static void RefuseFrame(int32_t messageId, int32_t size);

    // The readiness query of a poll, kept between polls: the listener first (when open), then
    // the sockets of the peers of polled_.
    std::vector<WSAPOLLFD> pollSet_;
    std::vector<vzNetConnection*> polled_;
    int32_t pollDepth_ = 0;
    int32_t ownIds_ = 3;  // peer ids when no router is bound
};
