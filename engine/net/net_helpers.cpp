/*
 * Resolves host names and opens, connects and closes sockets. A connect by name goes through two
 * polled state machines: vzTcpConnect::Start hands the name to vzHostLookup, a thread running
 * AskResolver answers the shared Query, and vzTcpConnect::Check moves on to BeginConnect once the
 * address is there. One deadline, set in Start, covers both steps. The map of questions and each
 * Query have a mutex of their own, and the two are not held together. ResolveHost and ConnectTcp
 * are the blocking counterparts.
 */
#include "engine/net/net_helpers.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/logger.h"
#include "engine/core/thread.h"

uint32_t SystemResolveHost(const std::string& name) {
    const hostent* host = gethostbyname(name.c_str());
    // The length test protects the fixed four-byte copy below; only the first address of the list
    // is used.
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4 || !host->h_addr_list || !host->h_addr_list[0])
        return INADDR_NONE;
    uint32_t address;
    // The bytes are already in network order, so they are copied as they stand, without a swap.
    __builtin_memcpy(&address, host->h_addr_list[0], sizeof(address));
    return address;
}

vzHostResolver& HostResolver() {
    // Returned by reference, so assigning to the result replaces the lookup for the questions
    // asked afterwards.
    static vzHostResolver resolver = SystemResolveHost;
    return resolver;
}

uint32_t ResolveHost(const vzString& name) {
    const std::string narrow = NarrowFromWide(name);
    const uint32_t dotted = inet_addr(narrow.c_str());
    if (dotted != INADDR_NONE) return dotted;
    return HostResolver()(narrow);
}

// -- Lookups beside the frames -------------------------------------------------------------------

// One question to the resolver, shared by the lookups that wait for it and by its thread.
struct vzHostLookup::Query {
    // Name and resolver are set before the thread starts and only read after that, so they need no
    // lock; the mutex guards done and address.
    std::string name;
    vzHostResolver resolver = nullptr;
    std::mutex mutex;
    std::condition_variable answered;
    // Kept apart from address, because INADDR_NONE is also a valid answer: the name has no
    // address.
    bool done = false;
    uint32_t address = INADDR_NONE;
};

namespace {

// The questions still under way, by name.
struct QueriesUnderWay {
    std::mutex mutex;
    // Weak, so the map keeps no question alive: the thread and the waiting lookups do. An expired
    // entry counts as no question.
    std::map<std::string, std::weak_ptr<vzHostLookup::Query>> byName;
};
QueriesUnderWay& Queries() {
    // Kept until the process ends: a thread may still finish its question meanwhile.
    static auto* queries = new QueriesUnderWay;
    return *queries;
}

// Takes ownership of the heap-allocated shared_ptr passed as parameter; this reference keeps the
// query alive even when every lookup has given up on it.
uint32_t AskResolver(vzThread*, void* parameter) {
    std::unique_ptr<std::shared_ptr<vzHostLookup::Query>> held(
        static_cast<std::shared_ptr<vzHostLookup::Query>*>(parameter));
    vzHostLookup::Query& query = **held;
    // May block for many seconds, so no lock is held here: other lookups can start, and waiting
    // ones can run into their deadlines.
    const uint32_t address = query.resolver(query.name);
    {
        QueriesUnderWay& queries = Queries();
        std::lock_guard<std::mutex> lock(queries.mutex);
        const auto it = queries.byName.find(query.name);
        // Removed before the answer is published: a lookup that starts from here on asks anew,
        // while those that already share the query hold their own reference and still get the
        // answer.
        if (it != queries.byName.end() && it->second.lock() == *held) queries.byName.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(query.mutex);
        query.address = address;
        query.done = true;
    }
    // Wakes all, since several lookups may be waiting on this one query.
    query.answered.notify_all();
    return 0;
}

}  // namespace

vzHostLookup::State vzHostLookup::Start(const vzString& name, Clock::time_point deadline) {
    Close();
    deadline_ = deadline;
    const std::string narrow = NarrowFromWide(name);
    const uint32_t dotted = inet_addr(narrow.c_str());
    if (dotted != INADDR_NONE) {
        address_ = dotted;
        state_ = State::kDone;
        return state_;
    }
    QueriesUnderWay& queries = Queries();
    // Held from the search to the insertion, so that two lookups of one name starting together
    // cannot both create a query.
    std::lock_guard<std::mutex> lock(queries.mutex);
    std::weak_ptr<Query>& slot = queries.byName[narrow];
    // A slot just created by operator[] is empty and gives null, the same as an expired one. A
    // lookup that joins an existing query still keeps its own deadline.
    query_ = slot.lock();
    if (!query_) {
        query_ = std::make_shared<Query>();
        query_->name = narrow;
        query_->resolver = HostResolver();
        slot = query_;
        // The thread holds the question until it is answered; nobody waits for the thread.
        vzThread* thread = vzThread::Start(AskResolver, new std::shared_ptr<Query>(query_), 0.5f);
        if (thread != nullptr) thread->Close();
    }
    state_ = State::kPending;
    return state_;
}

vzHostLookup::State vzHostLookup::Check(int waitMs) {
    if (state_ != State::kPending) return state_;
    // A negative wait counts as 0, and the deadline caps the rest: waitMs 200 with 50 ms left
    // waits 50 ms.
    const Clock::time_point until =
        std::min(Clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0), deadline_);
    bool done = false;
    uint32_t address = INADDR_NONE;
    {
        std::unique_lock<std::mutex> lock(query_->mutex);
        // The predicate covers an answer that came before the wait as well as spurious wakeups.
        query_->answered.wait_until(lock, until, [this] { return query_->done; });
        // Copied out under the lock, because query_ may be released below, and the mutex must not
        // be destroyed while it is locked.
        done = query_->done;
        address = query_->address;
    }
    // Tested before the deadline, so an answer that is in by the last look still counts.
    if (done) {
        query_.reset();
        address_ = address;
        state_ = address != INADDR_NONE ? State::kDone : State::kFailed;
    } else if (Clock::now() >= deadline_) {
        // Gives up this lookup's share only; others waiting on the same query keep theirs.
        query_.reset();
        timedOut_ = true;
        state_ = State::kFailed;
    }
    return state_;
}

void vzHostLookup::Close() {
    query_.reset();
    state_ = State::kIdle;
    address_ = INADDR_NONE;
    timedOut_ = false;
}

// The address is expected in network order already; only the port is swapped. Port 24958 (0x617E)
// is stored as the bytes 61 7E.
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
    // With a timeout of 0 or less the deadline is now: the connect still begins, but the first
    // Check either finds it finished or fails it.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    return BeginConnect() != State::kFailed;
}

bool vzTcpConnect::Start(const vzString& host, int port, int timeoutMs) {
    Close();
    hostName_ = host;
    port_ = port;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    // Set before the lookup starts, since Check does nothing unless the state is pending.
    state_ = State::kPending;
    // Done at once only for a dotted-decimal text; any other name stays pending, and Check begins
    // the connect.
    if (lookup_.Start(host, deadline_) == vzHostLookup::State::kDone) {
        address_ = lookup_.Address();
        lookup_.Close();
        return BeginConnect() != State::kFailed;
    }
    return true;
}

// Needs address_ and port_ set and no socket held, since socket_ is overwritten.
vzTcpConnect::State vzTcpConnect::BeginConnect() {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return Fail(WSAGetLastError());
    uint32_t nonBlocking = 1;
    // Must come before connect, which would otherwise block until the handshake ends.
    ioctlsocket(socket_, FIONBIO, &nonBlocking);
    state_ = State::kPending;
    const sockaddr_in to = MakeAddress(address_, port_);
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        // Under way: the handshake goes on while the caller does its work.
        if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) return state_;
        return Fail(error);
    }
    SetUpStream(socket_);
    state_ = State::kConnected;
    return state_;
}

vzTcpConnect::State vzTcpConnect::Check(int waitMs) {
    if (state_ != State::kPending) return state_;
    using Clock = std::chrono::steady_clock;
    Clock::time_point now = Clock::now();
    const Clock::time_point until = std::min(now + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0), deadline_);
    if (lookup_.Pending()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        switch (lookup_.Check(left > 0 ? static_cast<int>(left) : 0)) {
        case vzHostLookup::State::kPending: return state_;
        case vzHostLookup::State::kDone:
            address_ = lookup_.Address();
            lookup_.Close();
            // Only a connect still under way goes on to the poll; one that connected or failed at
            // once ends here.
            if (BeginConnect() != State::kPending) return state_;
            break;
        default:
            LogPrintLevel2("Network: cannot resolve %s", hostName_);
            lookup_.Close();
            // Does not go through Fail, whose log line needs an address; there is no socket to
            // close yet either.
            unresolved_ = true;
            state_ = State::kFailed;
            return state_;
        }
        // The connect gets what the lookup left of the wait: of 300 ms with 200 spent, 100 remain.
        now = Clock::now();
    }
    for (;;) {
        // Rounded up: 0.4 ms left polls for 1 ms, where rounding down would give 0 and spin until
        // the time is reached.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        WSAPOLLFD entry{socket_, POLLWRNORM, 0};
        const int n = WSAPoll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
        if (n > 0) {
            // Writable or in error: the handshake is over, one way or the other.
            int error = 0;
            int length = sizeof(error);
            // SO_ERROR holds the outcome of the handshake. When it reads 0 although the poll
            // reported an error or hang-up, the connect still counts as failed.
            if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == SOCKET_ERROR)
                error = WSAGetLastError();
            else if (error == 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                error = WSAENOTCONN;
            if (error != 0) return Fail(error);
            SetUpStream(socket_);
            state_ = State::kConnected;
            return state_;
        }
        // An interrupted poll is tried again with the time that remains.
        if (n < 0 && WSAGetLastError() != WSAEINTR) return Fail(WSAGetLastError());
        now = Clock::now();
        // Tested before until, which may equal the deadline: the connect must then fail rather
        // than stay pending.
        if (now >= deadline_) return Fail(WSAETIMEDOUT);
        if (now >= until) return state_;
    }
}

// Callers pass the error code in, so the logging and closesocket here cannot overwrite it.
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
    // Given up here so that Close and the destructor leave the caller's socket open; a second Take
    // returns INVALID_SOCKET.
    socket_ = INVALID_SOCKET;
    state_ = State::kIdle;
    return s;
}

void vzTcpConnect::Close() {
    lookup_.Close();
    unresolved_ = false;
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    state_ = State::kIdle;
}

SOCKET ConnectTcp(uint32_t address, int port) {
    vzTcpConnect connect;
    if (!connect.Start(address, port)) return INVALID_SOCKET;
    // The wait reaches Start's deadline, so Check does not come back pending. On failure nothing
    // is left open.
    return connect.Check(kConnectTimeoutMs) == vzTcpConnect::State::kConnected ? connect.Take() : INVALID_SOCKET;
}

void SetUpStream(SOCKET s) {
    uint32_t nonBlocking = 1;
    // BeginConnect has already done this for its own sockets; repeated so that any connected
    // socket can be passed in.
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
    // At most 64 reads of 64 KiB, 4 MiB in all. Closing with unread data can make TCP reset the
    // connection, and the peer may then lose what was sent last.
    for (int i = 0; i < 64; ++i) {
        const int n = recv(s, discard.get(), kChunk, 0);
        if (n <= 0) break;
    }
    closesocket(s);
}

SOCKET OpenServerSocket(const vzString& address, int port, int type) {
    uint32_t bindAddress = INADDR_ANY;
    if (!address.empty()) {
        // Checked for datagram sockets too: a malformed address fails them, although they are not
        // bound to it.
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
    // Has to be set before bind to take effect.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof(one));
    const sockaddr_in local = MakeAddress(bindAddress, port);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == SOCKET_ERROR ||
        listen(s, SOMAXCONN) == SOCKET_ERROR) {
        // The error is read before closesocket, which may change it.
        LogPrintLevel1("Network: cannot listen on port %d (%d)", port, WSAGetLastError());
        closesocket(s);
        return INVALID_SOCKET;
    }
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
    return s;
}

// Tells the port the system chose when a socket was bound to port 0.
int LocalPort(SOCKET s) {
    sockaddr_in a{};
    int length = sizeof(a);
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == SOCKET_ERROR) return 0;
    return ntohs(a.sin_port);
}

vzString AddressText(uint32_t address) {
    in_addr a;
    a.S_un.S_addr = address;
    // Network order puts the first part in the lowest byte of memory, so the bytes print in order:
    // 7F 00 00 01 gives 127.0.0.1.
    return Format("%d.%d.%d.%d", a.S_un.S_un_b.s_b1, a.S_un.S_un_b.s_b2, a.S_un.S_un_b.s_b3, a.S_un.S_un_b.s_b4);
}
