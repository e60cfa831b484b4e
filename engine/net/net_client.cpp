/*
 * Runs one socket that is either a TCP stream of frames or a UDP listener for announcements, told
 * apart by the discovery flag. Opening either kind first closes what was open. A stream begins in
 * StartConnect and is usable once CheckConnect, which Poll repeats, has taken the finished
 * connection. SendFrame writes straight to the socket and queues the remainder in pending_, which
 * Poll flushes before it receives. Arriving frames that pass the allowed-message check go to the
 * router, whose receivers may close or replace the socket while Poll is still running.
 */
#include "engine/net/net_client.h"

#include "engine/core/logger.h"
#include "engine/net/net_messages.h"
#include "engine/net/net_router.h"
#include "platform/sockets/stream.h"

vzNetClient::vzNetClient() {
    // Winsock counts startups per process, so each client pairs this call with the WSACleanup in
    // its destructor, made only after its sockets are closed.
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
}

vzNetClient::~vzNetClient() {
    CloseSocket();
    WSACleanup();
}

void vzNetClient::CloseSocket() {
    connect_.Close();
    CloseSocketGracefully(socket);
    socket = INVALID_SOCKET;
    discovery = false;
    // Bytes left here may begin in the middle of a frame; sent on the next connection they would
    // put its framing out of step.
    pending_.Clear();
}

int vzNetClient::OpenDiscovery(int port, const vzString& address) {
    CloseSocket();
    uint32_t local = INADDR_ANY;
    if (!address.empty()) {
        local = inet_addr(NarrowFromWide(address).c_str());
        if (local == INADDR_NONE) return SOCKET_ERROR;
    }
    socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) return SOCKET_ERROR;
    uint32_t nonBlocking = 1;
    // PollDiscovery calls recvfrom every poll, and a blocking socket would hold up the frame until
    // a datagram came.
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    discovery = true;
    // Several programs on one machine may listen at once: each gets every announcement.
    const int one = 1;
    // Must come before bind, which is where address sharing is decided.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof(one));
    const sockaddr_in at = MakeAddress(local, port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&at), sizeof(at));
}

bool vzNetClient::Connect(const vzString& host, int port) {
    if (!StartConnect(host, port)) return false;
    return CheckConnect(kConnectTimeoutMs) == vzTcpConnect::State::kConnected;
}

bool vzNetClient::StartConnect(const vzString& host, int port) {
    CloseSocket();
    buffer.Reset();
    bytesThisSecond = 0;
    // The immediate check may already take the connection; kPending also counts as success here.
    return connect_.Start(host, port) && CheckConnect() != vzTcpConnect::State::kFailed;
}

vzTcpConnect::State vzNetClient::CheckConnect(int waitMs) {
    // Makes repeated calls harmless: an open stream answers kConnected without touching connect_,
    // which has nothing pending by then.
    if (socket != INVALID_SOCKET && !discovery) return vzTcpConnect::State::kConnected;
    if (!connect_.Pending()) return vzTcpConnect::State::kFailed;
    const vzTcpConnect::State state = connect_.Check(waitMs);
    if (state == vzTcpConnect::State::kConnected) socket = connect_.Take();
    return state;
}

void vzNetClient::Close() { CloseSocket(); }

bool vzNetClient::SendFrame(int32_t target, int32_t messageId, const void* payload, int32_t size) {
    if (socket == INVALID_SOCKET || discovery) return false;
    if (size < 0 || size > vzNetFrame::kMaxPayload || (size > 0 && !payload)) {
        LogPrintLevel1("Network: message %d of %d bytes cannot be sent", messageId, size);
        return false;
    }
    // The limit counts the new frame with its header, and passing it closes the connection instead
    // of dropping the one frame.
    if (PendingBytes() + static_cast<size_t>(vzNetFrame::kHeaderSize + size) > kMaxPendingBytes) {
        LogPrintLevel1("Network: the server takes no data, connection closed");
        CloseSocket();
        return false;
    }
    // The header and the caller's payload leave in one call, behind whatever still waits;
    // only what the socket does not take now is copied and kept, in order.
    uint8_t header[vzNetFrame::kHeaderSize];
    vzNetFrame::WriteHeaderFor(target, messageId, size, header);
    const size_t waiting = pending_.Size();  // at most kMaxPendingBytes
    WSABUF pieces[3];
    uint32_t count = 0;
    if (waiting > 0)
        pieces[count++] = {static_cast<uint32_t>(waiting),
                           reinterpret_cast<char*>(const_cast<uint8_t*>(pending_.Data()))};
    pieces[count++] = {static_cast<uint32_t>(vzNetFrame::kHeaderSize), reinterpret_cast<char*>(header)};
    if (size > 0) pieces[count++] = {static_cast<uint32_t>(size), static_cast<char*>(const_cast<void*>(payload))};
    const int n = SendGathered(socket, pieces, count);
    if (n < 0) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK && error != WSAEINTR) {
            LogPrintLevel1("Network: send failed (%d), connection closed", error);
            CloseSocket();
            return false;
        }
    }
    // Bytes taken count against the old queue first, then the new frame. With 100 waiting and a
    // 32-byte frame, a send of 110 empties the queue and leaves taken at 10; the frame is appended
    // whole and 10 consumed, so 22 wait. A send that would block takes 0 and queues the entire
    // frame.
    size_t taken = n > 0 ? static_cast<size_t>(n) : 0;
    const size_t ofWaiting = taken < waiting ? taken : waiting;
    pending_.Consume(ofWaiting);
    taken -= ofWaiting;
    if (taken < static_cast<size_t>(vzNetFrame::kHeaderSize + size)) {
        // The rest waits, behind what still waits before it. Bytes of the frame were taken
        // only when nothing waits any more: they are the front of the buffer.
        pending_.AppendFrame(header, payload, size);
        pending_.Consume(taken);
    }
    return true;
}

bool vzNetClient::Flush() {
    while (!pending_.Empty()) {
        const size_t left = pending_.Size();
        const int chunk = left > (1u << 30) ? (1 << 30) : static_cast<int>(left);
        const int n = send(socket, reinterpret_cast<const char*>(pending_.Data()), chunk, 0);
        if (n > 0) {
            pending_.Consume(static_cast<size_t>(n));
            continue;
        }
        const int error = WSAGetLastError();
        if (n < 0 && (error == WSAEWOULDBLOCK || error == WSAEINTR)) return true;  // the rest waits
        LogPrintLevel1("Network: send failed (%d), connection closed", error);
        CloseSocket();
        return false;
    }
    return true;
}

void vzNetClient::Poll(float dt, bool enabled) {
    if (!enabled) return;
    if (connect_.Pending()) CheckConnect();
    if (socket == INVALID_SOCKET) return;
    if (discovery) {
        PollDiscovery();
        return;
    }
    PollStream();
    byteTimer += dt;
    // The count is a running total, not a finished rate: with dt at 0.3 it is cleared on the
    // fourth poll, at 1.2, and the excess 0.2 is dropped.
    if (byteTimer > 1.0f) {
        bytesThisSecond = 0;
        byteTimer = 0.0f;
    }
}

void vzNetClient::PollStream() {
    if (!Flush()) return;
    const SOCKET s = socket;
    const vzReceiveStatus status =
        ReceiveFrames(s, buffer, [this, s](const vzNetFrame& frame, uint8_t* payload, int32_t size) {
            // Counts the header too, and frames that are dropped below.
            bytesThisSecond += frame.length;
            if (!IsNetMessageAllowed(frame.messageId, size)) {
                LogPrintLevel2("Network: message %d of %d bytes from the server dropped", frame.messageId, size);
            } else if (router) {
                router->Deliver(frame.target, frame.messageId, payload, size);
            }
            // Delivery may have closed or reopened the connection; false then stops the drain, so
            // no frame of the old stream follows.
            return socket == s;
        });
    if (status == vzReceiveStatus::kBadFrame) LogPrintLevel1("Network: bad frame from the server, connection closed");
    // Closes only the socket that was read, sparing a new one opened by a receiver.
    if ((status == vzReceiveStatus::kClosed || status == vzReceiveStatus::kBadFrame) && socket == s) CloseSocket();
}

void vzNetClient::PollDiscovery() {
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int n = recvfrom(socket, reinterpret_cast<char*>(buffer.Data()), vzNetReceiveBuffer::kCapacity, 0,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) return;
    vzServerMessage entry;
    if (!ReadAnnouncement(buffer.Data(), n, entry)) {
        LogPrintLevel2("Network: datagram of %d bytes from %s ignored", n, AddressText(from.sin_addr.S_un.S_addr));
        return;
    }
    // The address comes from the datagram's sender, replacing whatever the entry held.
    entry.address = AddressText(from.sin_addr.S_un.S_addr);
    if (router) router->Deliver(1, msg::vzServerMessage, &entry, static_cast<int32_t>(sizeof(entry)));
}
