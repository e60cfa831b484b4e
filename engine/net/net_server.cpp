/*
 * Runs the host end of a game session over Winsock. After Start has opened the sockets, the caller
 * drives everything through Poll: announce, accept one newcomer, read frames and hand them to the
 * router, then send what QueueFrame has buffered. Receivers run in the middle of this and may drop
 * peers or poll again, so ClosePeer only marks a record as removed, and Purge erases it once the
 * outermost poll has ended. Code that calls a receiver therefore checks the removed flag again
 * before it goes on with that peer.
 */
#include "engine/net/net_server.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/core/registry.h"
#include "engine/net/net_messages.h"
#include "engine/net/net_router.h"
#include "platform/sockets/stream.h"

vzNetServer::vzNetServer() {
    // Winsock counts start-ups: this one is paired with the WSACleanup in the destructor.
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
}

vzNetServer::~vzNetServer() {
    // The last flush and the socket closing need Winsock, so they come before WSACleanup.
    Stop();
    // Purge does nothing while the depth is above zero.
    pollDepth_ = 0;
    Purge();
    WSACleanup();
}

bool vzNetServer::Start(const vzString& address, int portNumber, bool announceFlag) {
    Stop();
    port = portNumber;
    announce = announceFlag;
    uint32_t id = 1;
    // The arithmetic is unsigned, so an overflowing product simply wraps modulo 2^32.
    for (int i = 0; i < 4; ++i) id *= static_cast<uint32_t>(vzRand());
    serverId = id;
    udpSocket = OpenServerSocket(address, port, SOCK_DGRAM);
    listenSocket = OpenServerSocket(address, port, SOCK_STREAM);
    if (udpSocket == INVALID_SOCKET || listenSocket == INVALID_SOCKET) {
        // One of the two sockets may have opened: Stop closes whichever is valid and resets both.
        Stop();
        return false;
    }
    // Must come before the broadcast address is built, which uses the port, as does each
    // announcement.
    if (port == 0) port = LocalPort(listenSocket);
    broadcastAddress = MakeAddress(INADDR_BROADCAST, port);
    // From zero, the first poll with a positive dt announces at once; the timer then starts again
    // from one second.
    announceTimer = 0.0f;
    bytesThisSecond = 0;
    byteTimer = 0.0f;
    return true;
}

void vzNetServer::SetAnnounceTarget(uint32_t address, int targetPort) {
    // Start overwrites this address, so a different target has to be set after it.
    broadcastAddress = MakeAddress(address, targetPort);
}

void vzNetServer::Poll(float dt) {
    // A depth rather than a flag: when a receiver polls again, the inner call returns to a depth
    // of 1 and its Purge leaves the records the outer call still points to.
    ++pollDepth_;
    if (announce) {
        announceTimer -= dt;
        if (announceTimer < 0.0f) {
            announceTimer = 1.0f;
            Announce();
        }
    }
    AcceptAndReceive();
    byteTimer += dt;
    if (byteTimer > 1.0f) {
        // The count is a running one that falls back to zero, not the total of the last full
        // second.
        bytesThisSecond = 0;
        byteTimer = 0.0f;
    }
    FlushAll(true);
    --pollDepth_;
    Purge();
}

void vzNetServer::Announce() {
    vzServerMessage entry;
    // The receiver fills in the entry that is then sent out. It is asked even when there is no UDP
    // socket.
    if (router && router->defaultReceiver)
        router->defaultReceiver->HandleMessage(msg::vzServerMessage, &entry, static_cast<int32_t>(sizeof(entry)), 0);
    if (udpSocket == INVALID_SOCKET) return;
    uint8_t datagram[kAnnouncementSize];
    WriteAnnouncement(entry, static_cast<int32_t>(serverId), port, datagram);
    sendto(udpSocket, reinterpret_cast<const char*>(datagram), kAnnouncementSize, 0,
           reinterpret_cast<const sockaddr*>(&broadcastAddress), sizeof(broadcastAddress));
}

vzNetConnection* vzNetServer::FindLive(int32_t peerId) const {
    for (const auto& c : connections)
        if (!c->removed && c->peerId == peerId) return c.get();
    return nullptr;
}

const vzNetConnection* vzNetServer::FindPeer(int32_t peerId) const { return FindLive(peerId); }

int32_t vzNetServer::PeerCount() const {
    int32_t n = 0;
    for (const auto& c : connections) n += c->removed ? 0 : 1;
    return n;
}

int32_t vzNetServer::NextPeerId() {
    for (;;) {
        const int32_t id = router ? router->NewId() : NextRouterId(ownIds_);
        // 0 addresses every peer in a send; ids of records and of router objects are taken.
        if (id == 0 || FindLive(id) || (router && router->Find(id))) continue;
        return id;
    }
}

void vzNetServer::AcceptOne() {
    if (listenSocket == INVALID_SOCKET) return;
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const SOCKET s = accept(listenSocket, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (s == INVALID_SOCKET) return;
    SetUpStream(s);
    // Only records not yet removed count, and the newcomer is not in the list yet: with 32 live
    // peers the next one is refused.
    if (PeerCount() >= kMaxConnections) {
        LogPrintLevel1("Network: %d players already connected, %s refused", kMaxConnections,
                       AddressText(from.sin_addr.S_un.S_addr));
        CloseSocketGracefully(s);
        return;
    }
    auto record = std::make_unique<vzNetConnection>();
    vzNetConnection* peer = record.get();
    peer->socket = s;
    peer->peerId = NextPeerId();
    peer->address = AddressText(from.sin_addr.S_un.S_addr);
    // The record joins the list before the receiver hears of it, so FindPeer and DropPeer work
    // with the new id. As connected is still false, QueueFrame skips the peer until it has been
    // accepted.
    connections.push_back(std::move(record));
    ++acceptedCount;
    LogPrintLevel2("Network: %s connected as peer %d", peer->address, peer->peerId);

    // The message works both ways: the receiver reads the id and address, and its answer is read
    // back from accept.
    vzConnectInfo info;
    info.peerId = peer->peerId;
    info.address = peer->address;
    if (router && router->defaultReceiver)
        router->defaultReceiver->HandleMessage(msg::vzConnectMessage, &info, static_cast<int32_t>(sizeof(info)),
                                               static_cast<uint32_t>(peer->peerId));
    if (peer->removed) return;  // dropped by the receiver meanwhile
    peer->connected = info.accept != 0;
    // A refused peer gets nothing more from this host: close it rather than keep it for ever.
    if (!peer->connected) {
        LogPrintLevel2("Network: peer %d at %s refused, connection closed", peer->peerId, peer->address);
        // No disconnect message follows a refusal.
        ClosePeer(*peer);
    }
}

// One query tells which of the listener and the peers have anything waiting; an idle poll ends
// there. Records stay in the list while a poll runs, so the pointers of the polled peers hold
// throughout. The lists are borrowed from the members for the call (a receiver that polls
// again meanwhile builds its own) and handed back for the next poll.
void vzNetServer::AcceptAndReceive() {
    std::vector<WSAPOLLFD> set = std::move(pollSet_);
    std::vector<vzNetConnection*> peers = std::move(polled_);
    set.clear();
    peers.clear();
    const bool listening = listenSocket != INVALID_SOCKET;
    if (listening) set.push_back(WSAPOLLFD{listenSocket, POLLRDNORM, 0});
    for (const auto& c : connections) {
        if (!c->connected || c->removed) continue;
        set.push_back(WSAPOLLFD{c->socket, POLLRDNORM, 0});
        peers.push_back(c.get());
    }
    // The zero timeout makes the query return at once. An empty set is not passed on, since
    // WSAPoll reports that as an error, which would read as a failed query.
    const int ready = set.empty() ? 0 : WSAPoll(set.data(), static_cast<uint32_t>(set.size()), 0);
    if (ready != 0) {
        const bool unknown = ready < 0;  // the query failed: try every socket
        // Taken before AcceptOne: nothing leaves the list during a poll, so records from this
        // index on are new.
        const size_t known = connections.size();
        if (listening && (unknown || set[0].revents != 0)) AcceptOne();
        // With the listener open, peers[0] belongs to set[1]; without it, to set[0].
        const size_t first = listening ? 1 : 0;
        for (size_t i = 0; i < peers.size(); ++i)
            if (unknown || set[first + i].revents != 0) ReceiveFrom(*peers[i]);
        // A peer accepted just now may have sent already.
        for (size_t i = known; i < connections.size(); ++i) ReceiveFrom(*connections[i]);
    }
    pollSet_ = std::move(set);
    polled_ = std::move(peers);
}

void vzNetServer::ReceiveFrom(vzNetConnection& connection) {
    vzNetConnection* peer = &connection;
    // A receiver may have dropped this peer after the query was made, while an earlier peer's
    // frames were handled.
    if (!peer->connected || peer->removed) return;
    const vzReceiveStatus status = ReceiveFrames(
        peer->socket, peer->buffer, [this, peer](const vzNetFrame& frame, uint8_t* payload, int32_t size) {
            // Frames that are then dropped count too.
            bytesThisSecond += frame.length;
            if (!IsNetMessageAllowed(frame.messageId, size)) {
                LogPrintLevel2("Network: message %d of %d bytes from %s dropped", frame.messageId, size, peer->address);
            } else if (router) {
                router->Deliver(frame.target, frame.messageId, payload, size, peer->peerId);
            }
            return !peer->removed;
        });
    // Dropped while its own frames were handled: the socket is already closed, and no disconnect
    // is raised.
    if (peer->removed) return;
    if (status == vzReceiveStatus::kBadFrame)
        LogPrintLevel1("Network: bad frame from %s, connection closed", peer->address);
    else if (status == vzReceiveStatus::kClosed)
        LogPrintLevel2("Network: peer %d at %s closed the connection", peer->peerId, peer->address);
    if (status == vzReceiveStatus::kClosed || status == vzReceiveStatus::kBadFrame) {
        // Closed first, so the receiver no longer finds the peer when the message arrives. The
        // record itself outlives the call because a poll is running.
        ClosePeer(*peer);
        RaiseDisconnect(peer->peerId);
    }
}

// The reliable bytes and then the best-effort ones leave in one gathered call. Best effort, but
// whole frames only: best-effort bytes go out only behind every reliable byte (else they would
// land inside a reliable frame), and a frame the socket took in part is finished with the
// reliable bytes of the next flush. The best-effort frames not begun are lost.
void vzNetServer::FlushAll(bool dropSlowPeers) {
    // Keeps the total within an int: the second piece is added only when the first is below 2^30,
    // so both together reach at most 2^31 - 1.
    constexpr size_t kMaxPiece = size_t{1} << 30;
    // Goes by index because a receiver called below may poll again and add connections, which
    // would invalidate an iterator.
    for (size_t i = 0; i < connections.size(); ++i) {
        vzNetConnection* peer = connections[i].get();
        if (peer->removed) continue;
        const size_t reliable = peer->outgoing.Size();
        const size_t spare = peer->secondary.Size();
        if (reliable == 0 && spare == 0) continue;
        WSABUF pieces[2];
        uint32_t count = 0;
        if (reliable > 0)
            pieces[count++] = {static_cast<uint32_t>(reliable < kMaxPiece ? reliable : kMaxPiece),
                               reinterpret_cast<char*>(const_cast<uint8_t*>(peer->outgoing.Data()))};
        if (spare > 0 && reliable < kMaxPiece)
            pieces[count++] = {static_cast<uint32_t>(spare < kMaxPiece ? spare : kMaxPiece),
                               reinterpret_cast<char*>(const_cast<uint8_t*>(peer->secondary.Data()))};
        const int n = SendGathered(peer->socket, pieces, count);
        // A failed send counts as nothing taken; the reliable bytes stay for the next flush.
        const size_t taken = n > 0 ? static_cast<size_t>(n) : 0;
        const size_t ofReliable = taken < reliable ? taken : reliable;
        peer->outgoing.Consume(ofReliable);
        // With 1500 bytes waiting and 400 taken, 1100 remain and the peer is dropped; with 500
        // taken, 1000 remain and it stays.
        if (dropSlowPeers && peer->outgoing.Size() > kMaxUnsentBytes) {
            LogPrintLevel1("Network: %s does not take its data, dropped", peer->address);
            ClosePeer(*peer);
            RaiseDisconnect(peer->peerId);
            continue;
        }
        if (spare == 0) continue;
        const uint8_t* data = peer->secondary.Data();
        const size_t ofSpare = taken - ofReliable;
        // Walks the frames by the length each header holds at byte 8. Example: 100 reliable bytes,
        // three spare frames of 40, 150 taken. That makes ofSpare 50, end stops at 80, bytes 50 to
        // 79 move to the reliable buffer and the third frame is lost.
        size_t end = 0;  // the end of the frame that holds the last byte taken
        while (end < ofSpare) end += static_cast<size_t>(ReadInt32LE(data + end + 8));
        if (end > ofSpare) peer->outgoing.Append(data + ofSpare, end - ofSpare);  // nothing else waits
        peer->secondary.Clear();
    }
}

void vzNetServer::RefuseFrame(int32_t messageId, int32_t size) {
    LogPrintLevel1("Network: message %d of %d bytes cannot be sent", messageId, size);
}

bool vzNetServer::DropPeer(int32_t peerId) {
    vzNetConnection* peer = FindLive(peerId);
    if (!peer) return false;
    // Bytes still queued for the peer are discarded, not flushed.
    ClosePeer(*peer);
    Purge();
    return true;
}

void vzNetServer::Stop() {
    // A last chance for queued bytes to leave. Passing false keeps slow peers from being dropped
    // here, so stopping raises no disconnect messages.
    FlushAll(false);
    for (const auto& c : connections)
        if (!c->removed) ClosePeer(*c);
    Purge();
    if (listenSocket != INVALID_SOCKET) closesocket(listenSocket);
    if (udpSocket != INVALID_SOCKET) closesocket(udpSocket);
    // With the handles reset, a second Stop closes nothing twice; Start and the destructor rely on
    // this.
    listenSocket = INVALID_SOCKET;
    udpSocket = INVALID_SOCKET;
}

void vzNetServer::ClosePeer(vzNetConnection& peer) {
    CloseSocketGracefully(peer.socket);
    peer.socket = INVALID_SOCKET;
    peer.connected = false;
    // From here on lookups, sends and the peer count pass over the record, though its id and
    // address stay readable until Purge.
    peer.removed = true;
    peer.outgoing.Clear();
    peer.secondary.Clear();
}

void vzNetServer::RaiseDisconnect(int32_t peerId) {
    vzDisconnectInfo info;
    info.peerId = peerId;
    if (router && router->defaultReceiver)
        router->defaultReceiver->HandleMessage(msg::vzDisconnectMessage, &info, static_cast<int32_t>(sizeof(info)),
                                               static_cast<uint32_t>(peerId));
}

void vzNetServer::Purge() {
    // Erasing frees the records, so pointers from FindPeer to a removed peer end here.
    if (pollDepth_ > 0) return;
    connections.erase(std::remove_if(connections.begin(), connections.end(), [](const auto& c) { return c->removed; }),
                      connections.end());
}
