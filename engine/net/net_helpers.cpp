#include "engine/net/net_helpers.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/logger.h"

uint32_t ResolveHost(const vzString& name) {
    const std::string narrow = NarrowFromWide(name);
    const uint32_t dotted = inet_addr(narrow.c_str());
    if (dotted != INADDR_NONE) return dotted;
    const hostent* host = gethostbyname(narrow.c_str());
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4 || !host->h_addr_list || !host->h_addr_list[0])
        return INADDR_NONE;
    uint32_t address;
    __builtin_memcpy(&address, host->h_addr_list[0], sizeof(address));
    return address;
}

sockaddr_in MakeAddress(uint32_t address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.S_un.S_addr = address;
    return a;
}

bool vzTcpConnect::Start(uint32_t address, int port, int timeoutMs) {
    Close();
    address_ = address;
    port_ = port;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) {
        Fail(WSAGetLastError());
        return false;
    }
    uint32_t nonBlocking = 1;
    ioctlsocket(socket_, FIONBIO, &nonBlocking);
    state_ = State::kPending;
    const sockaddr_in to = MakeAddress(address, port);
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        // Under way: the handshake goes on while the caller does its work.
        if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) return true;
        Fail(error);
        return false;
    }
    SetUpStream(socket_);
    state_ = State::kConnected;
    return true;
}

vzTcpConnect::State vzTcpConnect::Check(int waitMs) {
    if (state_ != State::kPending) return state_;
    using Clock = std::chrono::steady_clock;
    Clock::time_point now = Clock::now();
    const Clock::time_point until = std::min(now + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0), deadline_);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        WSAPOLLFD entry{socket_, POLLWRNORM, 0};
        const int n = WSAPoll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
        if (n > 0) {
            // Writable or in error: the handshake is over, one way or the other.
            int error = 0;
            int length = sizeof(error);
            if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == SOCKET_ERROR)
                error = WSAGetLastError();
            else if (error == 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                error = WSAENOTCONN;
            if (error != 0) return Fail(error);
            SetUpStream(socket_);
            state_ = State::kConnected;
            return state_;
        }
        if (n < 0 && WSAGetLastError() != WSAEINTR) return Fail(WSAGetLastError());
        now = Clock::now();
        if (now >= deadline_) return Fail(WSAETIMEDOUT);
        if (now >= until) return state_;
    }
}

vzTcpConnect::State vzTcpConnect::Fail(int error) {
    LogPrintLevel2("Network: connect to %s:%d failed (%d)", AddressText(address_), port_, error);
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    state_ = State::kFailed;
    return state_;
}

SOCKET vzTcpConnect::Take() {
    if (state_ != State::kConnected) return INVALID_SOCKET;
    const SOCKET s = socket_;
    socket_ = INVALID_SOCKET;
    state_ = State::kIdle;
    return s;
}

void vzTcpConnect::Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    state_ = State::kIdle;
}

SOCKET ConnectTcp(uint32_t address, int port) {
    vzTcpConnect connect;
    if (!connect.Start(address, port)) return INVALID_SOCKET;
    return connect.Check(kConnectTimeoutMs) == vzTcpConnect::State::kConnected ? connect.Take() : INVALID_SOCKET;
}

void SetUpStream(SOCKET s) {
    uint32_t nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
    ReportQueuedBytes(s);
}

void CloseSocketGracefully(SOCKET s) {
    if (s == INVALID_SOCKET) return;
    if (shutdown(s, SD_SEND) == SOCKET_ERROR) shutdown(s, SD_RECEIVE);
    // Bounded: a peer that keeps sending cannot hold the caller here.
    constexpr int kChunk = 65536;
    std::unique_ptr<char[]> discard(new char[kChunk]);
    for (int i = 0; i < 64; ++i) {
        const int n = recv(s, discard.get(), kChunk, 0);
        if (n <= 0) break;
    }
    closesocket(s);
}

SOCKET OpenServerSocket(const vzString& address, int port, int type) {
    uint32_t bindAddress = INADDR_ANY;
    if (!address.empty()) {
        bindAddress = inet_addr(NarrowFromWide(address).c_str());
        if (bindAddress == INADDR_NONE) {
            LogPrintLevel1("Network: \"%s\" is not a dotted-decimal address", address);
            return INVALID_SOCKET;
        }
    }
    if (type != SOCK_STREAM && type != SOCK_DGRAM) return INVALID_SOCKET;
    const SOCKET s = socket(AF_INET, type, 0);
    if (s == INVALID_SOCKET) return INVALID_SOCKET;
    uint32_t nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const int one = 1;
    if (type == SOCK_DGRAM) {
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof(one));
        return s;
    }
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof(one));
    const sockaddr_in local = MakeAddress(bindAddress, port);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == SOCKET_ERROR ||
        listen(s, SOMAXCONN) == SOCKET_ERROR) {
        LogPrintLevel1("Network: cannot listen on port %d (%d)", port, WSAGetLastError());
        closesocket(s);
        return INVALID_SOCKET;
    }
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
    return s;
}

int LocalPort(SOCKET s) {
    sockaddr_in a{};
    int length = sizeof(a);
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == SOCKET_ERROR) return 0;
    return ntohs(a.sin_port);
}

vzString AddressText(uint32_t address) {
    in_addr a;
    a.S_un.S_addr = address;
    return Format("%d.%d.%d.%d", a.S_un.S_un_b.s_b1, a.S_un.S_un_b.s_b2, a.S_un.S_un_b.s_b3, a.S_un.S_un_b.s_b4);
}
