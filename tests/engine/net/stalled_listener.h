// A loopback TCP listener that never accepts, as a server behind a firewall or under load looks
// from outside: it listens with a backlog of 0 and its queue is filled at once by connections
// that nobody takes, so the system drops every further handshake without an answer and a connect
// to Port() hangs until the caller gives up. Stalled() says whether the queue was seen full (a
// system that answers anyway cannot show the hang).
#pragma once

#include <vector>

#include "engine/net/net_helpers.h"
#include "platform/sockets/sockets.h"

namespace nettest {

// The bounds a test against the listener checks, with room for a busy machine: a connect gives up
// within its time limit, and a call that waits for nothing returns promptly.
constexpr double kConnectBound = kConnectTimeoutMs / 1000.0 + 10.0;
constexpr double kPromptly = 2.0;

class StalledListener {
public:
    StalledListener() {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (listener_ == INVALID_SOCKET) return;
        const sockaddr_in at = MakeAddress(inet_addr("127.0.0.1"), 0);
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == SOCKET_ERROR ||
            listen(listener_, 0) == SOCKET_ERROR)
            return;
        port_ = LocalPort(listener_);
        // Connects that complete take the queue's room; the first that gets no answer within a
        // while shows it full. All stay open, so the room stays taken.
        const sockaddr_in to = MakeAddress(inet_addr("127.0.0.1"), port_);
        for (int i = 0; i < 16 && !stalled_; ++i) {
            const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            if (s == INVALID_SOCKET) return;
            fillers_.push_back(s);
            uint32_t nonBlocking = 1;
            ioctlsocket(s, FIONBIO, &nonBlocking);
            if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) continue;
            WSAPOLLFD entry{s, POLLWRNORM, 0};
            stalled_ = WSAPoll(&entry, 1, 500) == 0;
        }
    }
    ~StalledListener() {
        for (SOCKET s : fillers_) closesocket(s);
        if (listener_ != INVALID_SOCKET) closesocket(listener_);
    }
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    int Port() const { return port_; }
    bool Stalled() const { return stalled_; }

private:
    SOCKET listener_ = INVALID_SOCKET;
    std::vector<SOCKET> fillers_;
    int port_ = 0;
    bool stalled_ = false;
};

}  // namespace nettest
