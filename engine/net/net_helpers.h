// Socket helpers of the network layer and the HTTP client.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/string.h"
#include "engine/net/net_frame.h"
#include "platform/sockets/sockets.h"
#include "platform/sockets/stream.h"

// The game's port: TCP for the games, UDP for the hosts' announcements.
inline constexpr int kNetGamePort = 24958;

// The network-order IPv4 address of a dotted-decimal text, else the first address the name
// lookup (HostResolver) gives, else -1 (INADDR_NONE). A name waits for the name servers, which
// may not answer for many seconds: the frames use vzHostLookup, which asks beside them.
uint32_t ResolveHost(const vzString& name);

// The name lookup behind ResolveHost and vzHostLookup: the network-order IPv4 address of a host
// name, INADDR_NONE when it has none. The system's lookup (the hosts file, then the name servers)
// unless replaced; it may block as long as the name servers take.
using vzHostResolver = uint32_t (*)(const std::string& name);
vzHostResolver& HostResolver();
uint32_t SystemResolveHost(const std::string& name);

// The longest a TCP connect may take, and the longest the name lookup and the connect after it
// take together. A peer whose listen queue is full (behind a firewall, or under load) drops the
// handshake without an answer, and the system would try again for minutes; a name server that
// does not answer holds a lookup for the resolver's own time limits, ten seconds and more.
inline constexpr int kConnectTimeoutMs = 5000;

// A host name looked up beside the frames. Start takes a dotted-decimal text at once and hands
// any other name to HostResolver() on a thread of its own; Check looks (or waits a while) whether
// the answer came. A lookup not answered by its deadline is given up: its thread finishes on its
// own and the answer is dropped. Lookups of the same name under way at once share one question to
// the name servers, so a name server that does not answer ties up one thread per name, not one
// per request.
class vzHostLookup {
public:
    enum class State { kIdle, kPending, kDone, kFailed };
    using Clock = std::chrono::steady_clock;

    vzHostLookup() = default;
    ~vzHostLookup() { Close(); }
    vzHostLookup(const vzHostLookup&) = delete;
    vzHostLookup& operator=(const vzHostLookup&) = delete;

    // Begins the lookup, dropping one under way; given up at the deadline.
    State Start(const vzString& name, Clock::time_point deadline);
    // Waits up to waitMs (0: only looks), never past the deadline, for the answer.
    State Check(int waitMs = 0);
    // Drops a lookup under way; back to idle.
    void Close();

    State GetState() const { return state_; }
    bool Pending() const { return state_ == State::kPending; }
    // The address found (network order); INADDR_NONE unless done.
    uint32_t Address() const { return address_; }
    // The lookup was given up at its deadline (rather than answered with no address).
    bool TimedOut() const { return timedOut_; }

    struct Query;

private:
    std::shared_ptr<Query> query_;
    State state_ = State::kIdle;
    uint32_t address_ = INADDR_NONE;
    bool timedOut_ = false;
    Clock::time_point deadline_;
};

// A TCP connection opened without blocking. Start begins it; Check looks (or waits a while) how it
// goes. A connect refused, failed or not done by its deadline (kConnectTimeoutMs after Start) is
// logged as "Network: connect to <address>:<port> failed (<code>)" and its socket closed. Once
// connected, the socket is set up as SetUpStream does and Take hands it over. The destructor
// closes a socket still held.
//
// Started with a host name, the name is first looked up beside the frames (vzHostLookup) and the
// connect begins once the address is known; the lookup and the connect share the one deadline. A
// name without an address, or not answered by the deadline, fails with "Network: cannot resolve
// <name>" (Unresolved tells the two failures apart).
class vzTcpConnect {
public:
    enum class State { kIdle, kPending, kConnected, kFailed };

    vzTcpConnect() = default;
    ~vzTcpConnect() { Close(); }
    vzTcpConnect(const vzTcpConnect&) = delete;
    vzTcpConnect& operator=(const vzTcpConnect&) = delete;

    // Begins a connect to the address (network order) and port, dropping one under way. False
    // when it failed at once (logged).
    bool Start(uint32_t address, int port, int timeoutMs = kConnectTimeoutMs);
    // Begins a connect to the host, by dotted-decimal address or by name (looked up first),
    // dropping one under way. False when it failed at once (logged).
    bool Start(const vzString& host, int port, int timeoutMs = kConnectTimeoutMs);
    // Waits up to waitMs (0: only looks), never past the deadline, for the lookup and the connect
    // to end.
    State Check(int waitMs = 0);
    // The host's name is still being looked up.
    bool Resolving() const { return state_ == State::kPending && lookup_.Pending(); }
    // Failed because the host's name gave no address in time.
    bool Unresolved() const { return unresolved_; }
    // The connected socket, which the caller now owns; INVALID_SOCKET unless connected.
    SOCKET Take();
    // Drops the connect (or the connection not yet taken); back to idle.
    void Close();

    State GetState() const { return state_; }
    bool Pending() const { return state_ == State::kPending; }
    uint32_t Address() const { return address_; }
    int Port() const { return port_; }

private:
    State Fail(int error);
    // Opens the socket and begins the connect to address_:port_; the state it leads to.
    State BeginConnect();

    vzHostLookup lookup_;
    vzString hostName_;
    bool unresolved_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    State state_ = State::kIdle;
    uint32_t address_ = 0;
    int port_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

// A TCP connection to the address (network order) and port, waiting at most kConnectTimeoutMs
// for it (vzTcpConnect); the socket is set up as SetUpStream does. INVALID_SOCKET on failure.
// It waits: not for the main thread.
SOCKET ConnectTcp(uint32_t address, int port);

// Makes a connected stream socket non-blocking with Nagle's algorithm off, its receives telling
// how much is still queued where the system can.
void SetUpStream(SOCKET s);

// Shuts down sending (receiving when that fails), discards what the peer still sends until it
// closes, an error occurs or nothing more is waiting (the sockets are non-blocking), then
// closes. Nothing for INVALID_SOCKET.
void CloseSocketGracefully(SOCKET s);

// A non-blocking socket of the type SOCK_STREAM or SOCK_DGRAM. The address text is dotted
// decimal or empty (any address). A datagram socket gets the broadcast option and stays
// unbound; a stream socket is bound to the address and port (SO_REUSEADDR), listens with the
// largest backlog and has Nagle's algorithm off. INVALID_SOCKET on failure.
SOCKET OpenServerSocket(const vzString& address, int port, int type);

// The local port a socket is bound to, 0 when unknown.
int LocalPort(SOCKET s);

// A network-order IPv4 address as "%d.%d.%d.%d".
vzString AddressText(uint32_t address);

sockaddr_in MakeAddress(uint32_t address, int port);

enum class vzReceiveStatus {
    kOpen,  // nothing more waiting for now
    kClosed,  // the peer closed the connection, or it failed
    kBadFrame,  // a frame header the stream cannot carry
    kStopped,  // the receiver let go of the connection during a delivery
};

// At most this many receives per call (4 MiB with the receive buffer's room), so that a peer that
// never stops sending cannot hold the frame.
inline constexpr int kMaxReceivesPerPoll = 16;

// Receives into the free tail of the buffer and hands each whole frame to deliver(frame,
// payload, size) -> bool (false: stop, the connection is gone).
template <class F>
vzReceiveStatus ReceiveFrames(SOCKET s, vzNetReceiveBuffer& buffer, F&& deliver) {
    for (int i = 0; i < kMaxReceivesPerPoll; ++i) {
        int queued = -1;
        const int n =
            ReceiveCounting(s, reinterpret_cast<char*>(buffer.Data() + buffer.Fill()), buffer.Free(), &queued);
        if (n == 0) return vzReceiveStatus::kClosed;
        if (n < 0) {
            const int error = WSAGetLastError();
            return error == WSAEWOULDBLOCK || error == WSAEINTR ? vzReceiveStatus::kOpen : vzReceiveStatus::kClosed;
        }
        // The socket had no more for now: it says so, or the read did not fill the room (a read
        // that fills it exactly would otherwise cost one more receive that finds nothing).
        const bool drained = queued == 0 || n < buffer.Free();
        buffer.Added(n);
        switch (buffer.Drain(deliver)) {
        case vzNetReceiveBuffer::Result::kOk: break;
        case vzNetReceiveBuffer::Result::kStopped: return vzReceiveStatus::kStopped;
        case vzNetReceiveBuffer::Result::kBadFrame: return vzReceiveStatus::kBadFrame;
        }
        if (drained) return vzReceiveStatus::kOpen;
    }
    return vzReceiveStatus::kOpen;
}
