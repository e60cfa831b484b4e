/*
 * Carries the Windows-style socket calls over to the shim. A call on a single SOCKET first turns
 * it into a descriptor through Fd, checks what the shim's plain types cannot express, and hands
 * the work on. The shim's -1 is also SOCKET_ERROR, so most results pass straight through, while
 * new sockets go through FromFd. Errors live in the shim's per-thread slot, which WSAGetLastError
 * reads, so a failure found here has to be recorded there before returning. The state kept here is
 * the startup count and each thread's host lookup result.
 */
#include "platform/sockets/sockets.h"

#include <atomic>
#include <climits>
#include <memory>

#include "platform/sockets/posix_shim.h"
#include "platform/sockets/stream.h"

namespace {

// Granted startups not yet matched by a cleanup. Only WSAStartup and WSACleanup use it; the socket
// calls work whatever it holds.
std::atomic<int> g_startups{0};

// A socket handle as a descriptor; -1 (WSAENOTSOCK recorded) when it cannot be one.
int Fd(SOCKET s) {
    // Without the range test the cast would drop high bits: on a 64-bit host the handle
    // 0x100000003 would act on descriptor 3.
    if (s == INVALID_SOCKET || s > static_cast<SOCKET>(INT_MAX)) {
        sockshim::SetLastError(WSAENOTSOCK);
        return -1;
    }
    return static_cast<int>(s);
}

// The shim has already recorded the error behind a negative descriptor, so nothing is recorded
// here.
SOCKET FromFd(int fd) { return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd); }

// Per-thread storage of gethostbyname's result.
struct HostStorage {
    static constexpr int kMax = 16;
    char name[256];
    uint32_t addresses[kMax];
    // One slot more than kMax, so that a full list still has room for its closing null.
    char* addressList[kMax + 1];
    char* aliases[1];
    hostent entry;
};
// The hostent handed out points into this storage. One per thread keeps a lookup on another thread
// from overwriting it.
thread_local HostStorage t_host;

}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
    // The major version is in the low byte: 2.0 arrives as 0x0002, giving major 2 and minor 0.
    const uint8_t major = static_cast<uint8_t>(versionRequested & 0xFF);
    const uint8_t minor = static_cast<uint8_t>(versionRequested >> 8);
    if (data) {
        data->wVersion = MAKEWORD(1, 1);
        data->wHighVersion = MAKEWORD(1, 1);
    }
    // The minor version counts only for major 1, so 1.0 is refused and 2.0 granted. A refusal
    // comes after data is filled, returns its code directly without recording it, and leaves the
    // count alone, so it wants no cleanup.
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    ++g_startups;
    return 0;
}

int WSACleanup() {
    int count = g_startups.load();
    // A failed exchange reloads count, so the loop decides on the current value and never goes
    // below zero. With one startup left and two threads cleaning up, one takes it and the other
    // sees 0 and fails. After a successful exchange count still holds the old, positive value.
    while (count > 0 && !g_startups.compare_exchange_weak(count, count - 1)) {}
    if (count <= 0) {
        sockshim::SetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAGetLastError() { return sockshim::LastError(); }
void WSASetLastError(int error) { sockshim::SetLastError(error); }

SOCKET socket(int af, int type, int protocol) {
    if (af != AF_INET) {
        sockshim::SetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    // Protocol 0 means the usual one for the type. A mismatch such as SOCK_STREAM with IPPROTO_UDP
    // is refused here, because the shim receives the type alone.
    const bool tcp = type == SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP);
    const bool udp = type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP);
    if (!tcp && !udp) {
        sockshim::SetLastError(WSAEINVAL);
        return INVALID_SOCKET;
    }
    return FromFd(sockshim::Socket(type));
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    const int fd = Fd(s);
    return fd < 0 ? SOCKET_ERROR : sockshim::Bind(fd, name, nameLength);
}

int listen(SOCKET s, int backlog) {
    const int fd = Fd(s);
    // SOMAXCONN is 5 here, so a backlog of 4 is passed as it is, while 5 or more asks for the
    // system's maximum.
    return fd < 0 ? SOCKET_ERROR : sockshim::Listen(fd, backlog >= SOMAXCONN, backlog);
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
    const int fd = Fd(s);
    return fd < 0 ? INVALID_SOCKET : FromFd(sockshim::Accept(fd, address, addressLength));
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    const int fd = Fd(s);
    return fd < 0 ? SOCKET_ERROR : sockshim::Connect(fd, name, nameLength);
}

int send(SOCKET s, const char* buffer, int length, int /*flags*/) {
    const int fd = Fd(s);
    return fd < 0 ? SOCKET_ERROR : sockshim::Send(fd, buffer, length);
}

int SendGathered(SOCKET s, const WSABUF* buffers, uint32_t count) {
    const int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    constexpr uint32_t kMaxBuffers = 16;
    // The limit guards the fixed arrays below. A null list is accepted only with a count of 0.
    if (count > kMaxBuffers || (count > 0 && buffers == nullptr)) {
        sockshim::SetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    const void* data[kMaxBuffers];
    int lengths[kMaxBuffers];
    for (uint32_t i = 0; i < count; ++i) {
        // The shim takes int lengths; 0x80000000 would turn negative in the cast.
        if (buffers[i].len > 0x7FFFFFFFu) {
            sockshim::SetLastError(WSAEINVAL);
            return SOCKET_ERROR;
        }
        data[i] = buffers[i].buf;
        lengths[i] = static_cast<int>(buffers[i].len);
    }
    return sockshim::SendGather(fd, data, lengths, static_cast<int>(count));
}

int recv(SOCKET s, char* buffer, int length, int /*flags*/) {
    const int fd = Fd(s);
    return fd < 0 ? SOCKET_ERROR : sockshim::Recv(fd, buffer, length);
}

int ReportQueuedBytes(SOCKET s) {
    const int fd = Fd(s);
    return fd < 0 ? SOCKET_ERROR : sockshim::ReportQueued(fd);
}

// The count is set to -1 before the handle is checked, so the caller reads "not reported" even
// when the handle is bad. queued must not be null.
int ReceiveCounting(SOCKET s, char* buffer, int length, int* queued) {
    *queued = -1;
    const int fd = Fd(s);
    return fd < 0 ? SOCKET_ERROR : sockshim::RecvCounting(fd, buffer, length, queued);
}

int sendto(SOCKET s, const char* buffer, int length, int /*flags*/, const sockaddr* to, int toLength) {
    const int fd = Fd(s);
    return fd < 0 ? SOCKET_ERROR : sockshim::SendTo(fd, buffer, length, to, toLength);
}

int recvfrom(SOCKET s, char* buffer, int length, int /*flags*/, sockaddr* from, int* fromLength) {
    const int fd = Fd(s);
    return fd < 0 ? SOCKET_ERROR : sockshim::RecvFrom(fd, buffer, length, from, fromLength);
}

int shutdown(SOCKET s, int how) {
    const int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    // The range check makes the cast below valid: SD_RECEIVE, SD_SEND and SD_BOTH have the same
    // values, 0 to 2, as the shim's Shutdown. Reordering either set would break it.
    if (how < SD_RECEIVE || how > SD_BOTH) {
        sockshim::SetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    return sockshim::ShutdownSocket(fd, static_cast<sockshim::Shutdown>(how));
}

int closesocket(SOCKET s) {
    const int fd = Fd(s);
    return fd < 0 ? SOCKET_ERROR : sockshim::Close(fd);
}

int ioctlsocket(SOCKET s, long command, uint32_t* argument) {
    const int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    if (command != FIONBIO || !argument) {
        // The command is judged first, so an unknown command with a null argument gives WSAEINVAL.
        sockshim::SetLastError(command != FIONBIO ? WSAEINVAL : WSAEFAULT);
        return SOCKET_ERROR;
    }
    return sockshim::SetNonBlocking(fd, *argument != 0);
}

int setsockopt(SOCKET s, int level, int optionName, const char* optionValue, int optionLength) {
    const int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    if (!optionValue || optionLength < 1) {
        sockshim::SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // Boolean options: a BOOL (int) or, as Windows also takes, a single byte.
    int value = 0;
    // Copied bytewise, since the caller's char pointer need not be aligned for an int. Lengths of
    // 1 to 3 use the first byte alone.
    if (optionLength >= static_cast<int>(sizeof(int)))
        __builtin_memcpy(&value, optionValue, sizeof(int));
    else
        value = static_cast<unsigned char>(optionValue[0]);
    if (level == SOL_SOCKET && optionName == SO_REUSEADDR)
        return sockshim::SetOption(fd, sockshim::kReuseAddress, value);
    if (level == SOL_SOCKET && optionName == SO_BROADCAST) return sockshim::SetOption(fd, sockshim::kBroadcast, value);
    if (level == IPPROTO_TCP && optionName == TCP_NODELAY) return sockshim::SetOption(fd, sockshim::kNoDelay, value);
    sockshim::SetLastError(WSAENOPROTOOPT);
    return SOCKET_ERROR;
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    const int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    // A buffer shorter than the 16 bytes of sockaddr_in is refused outright, not filled in part.
    if (!name || !nameLength || *nameLength < static_cast<int>(sizeof(sockaddr_in))) {
        sockshim::SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    return sockshim::GetSockName(fd, name, nameLength);
}

int getsockopt(SOCKET s, int level, int optionName, char* optionValue, int* optionLength) {
    const int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    if (!optionValue || !optionLength || *optionLength < static_cast<int>(sizeof(int))) {
        sockshim::SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (level != SOL_SOCKET || optionName != SO_ERROR) {
        sockshim::SetLastError(WSAENOPROTOOPT);
        return SOCKET_ERROR;
    }
    // Reading the error clears it, so all arguments are checked before this point: a rejected call
    // must not lose it. After a refused non-blocking connect the option value is 10061 and the
    // call itself returns 0.
    const int error = sockshim::TakePendingError(fd);
    if (error < 0) return SOCKET_ERROR;
    __builtin_memcpy(optionValue, &error, sizeof(int));
    *optionLength = static_cast<int>(sizeof(int));
    return 0;
}

int WSAPoll(WSAPOLLFD* fdArray, uint32_t fds, int timeout) {
    if ((fds > 0 && !fdArray) || fds > static_cast<uint32_t>(INT_MAX)) {
        sockshim::SetLastError(fds > 0 && !fdArray ? WSAEFAULT : WSAEINVAL);
        return SOCKET_ERROR;
    }
    // The usual handful of sockets needs no allocation.
    constexpr uint32_t kOnStack = 64;
    sockshim::PollEntry local[kOnStack];
    std::unique_ptr<sockshim::PollEntry[]> heap;
    sockshim::PollEntry* entries = local;
    // Larger sets go to the heap, which the unique_ptr frees on every return path.
    if (fds > kOnStack) {
        heap.reset(new sockshim::PollEntry[fds]);
        entries = heap.get();
    }
    for (uint32_t i = 0; i < fds; ++i) {
        const SOCKET s = fdArray[i].fd;
        // An unusable handle does not fail the whole call as it would through Fd. It becomes -1,
        // which Poll skips, and its revents stay 0.
        entries[i].fd = s == INVALID_SOCKET || s > static_cast<SOCKET>(INT_MAX) ? -1 : static_cast<int>(s);
        const short e = fdArray[i].events;
        // Only read and write interest is translated; the error, hang-up and invalid bits are
        // results and need no request.
        entries[i].events = static_cast<short>(((e & POLLRDNORM) ? sockshim::kPollRead : 0) |
                                               ((e & POLLWRNORM) ? sockshim::kPollWrite : 0));
        entries[i].revents = 0;
    }
    const int result = sockshim::Poll(entries, static_cast<int>(fds), timeout < 0 ? -1 : timeout);
    // On failure the caller's revents are left as they were.
    if (result < 0) return SOCKET_ERROR;
    // Every entry is written, also those without events, so flags from an earlier call do not
    // linger.
    for (uint32_t i = 0; i < fds; ++i) {
        const short r = entries[i].revents;
        fdArray[i].revents = static_cast<short>(
            ((r & sockshim::kPollRead) ? POLLRDNORM : 0) | ((r & sockshim::kPollWrite) ? POLLWRNORM : 0) |
            ((r & sockshim::kPollError) ? POLLERR : 0) | ((r & sockshim::kPollHangUp) ? POLLHUP : 0) |
            ((r & sockshim::kPollInvalid) ? POLLNVAL : 0));
    }
    return result;
}

uint32_t inet_addr(const char* text) {
    uint32_t address = 0;
    return sockshim::ParseAddress(text, &address) ? address : INADDR_NONE;
}

hostent* gethostbyname(const char* name) {
    HostStorage& h = t_host;
    // Resolved into a local array first, so a failed lookup leaves the thread's previous result
    // intact.
    uint32_t found[HostStorage::kMax];
    const int count = sockshim::Resolve(name, found, HostStorage::kMax);
    if (count <= 0) return nullptr;
    size_t n = 0;
    // Stops at 255 characters to keep room for the terminator; a longer name is cut.
    while (name[n] != 0 && n + 1 < sizeof(h.name)) {
        h.name[n] = name[n];
        ++n;
    }
    h.name[n] = 0;
    for (int i = 0; i < count; ++i) {
        h.addresses[i] = found[i];
        // Each list entry points at four raw bytes in network order, not at text, despite the char
        // pointer.
        h.addressList[i] = reinterpret_cast<char*>(&h.addresses[i]);
    }
    h.addressList[count] = nullptr;
    h.aliases[0] = nullptr;
    h.entry.h_name = h.name;
    h.entry.h_aliases = h.aliases;
    h.entry.h_addrtype = AF_INET;
    h.entry.h_length = 4;
    h.entry.h_addr_list = h.addressList;
    return &h.entry;
}
