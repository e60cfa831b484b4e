/*
 * Offers Windows-style socket calls on top of POSIX IPv4 sockets. Most functions check their
 * arguments, convert the caller's address with ToPosix, make one system call and pass its result
 * through Check. A failure normally returns -1 and leaves a Windows sockets code in a per-thread
 * variable that LastError reads. Success does not clear that variable, so it means something only
 * right after a failure. Addresses returned by the system go back to the caller through FromPosix,
 * which respects the size of the caller's buffer.
 */
#include "platform/sockets/posix_shim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace sockshim {
namespace {

// Kept per thread, like errno, so that a failure on one thread cannot overwrite the code another
// is about to read.
thread_local int t_lastError = 0;

// errno to the Windows sockets code of the same meaning.
int WsaFromErrno(int e) {
    switch (e) {
    case EINTR: return 10004;
    case EBADF: return 10038;  // not a socket
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
#if EAGAIN != EWOULDBLOCK
    // Where the two names share a value, a second case label would not compile, hence the guard.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10035;  // a non-blocking connect under way
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EMSGSIZE: return 10040;
    case ENOPROTOOPT: return 10042;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ECONNABORTED: return 10053;
    // Sends use MSG_NOSIGNAL, so writing to a closed connection arrives here as EPIPE and is
    // reported like a reset.
    case ECONNRESET:
    case EPIPE: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    // An error without a counterpart is reported as an invalid argument.
    default: return 10022;
    }
}

// Must run directly after the failing call, before anything else can change errno.
int Fail() {
    t_lastError = WsaFromErrno(errno);
    return -1;
}

// Takes a long so that byte counts from the send and receive calls fit as well as int results.
// Zero counts as success.
int Check(long result) { return result < 0 ? Fail() : static_cast<int>(result); }

// A caller's 16-byte address as a POSIX one; false (WSAEFAULT/WSAEAFNOSUPPORT) when it is not
// an IPv4 address.
bool ToPosix(const void* address, int length, sockaddr_in* out) {
    // A longer buffer is accepted and only its first 16 bytes are used.
    if (!address || length < static_cast<int>(sizeof(sockaddr_in))) {
        t_lastError = 10014;
        return false;
    }
    // Copying avoids any demand on the alignment of the caller's buffer.
    std::memcpy(out, address, sizeof(sockaddr_in));
    if (out->sin_family != AF_INET) {
        t_lastError = 10047;
        return false;
    }
    std::memset(out->sin_zero, 0, sizeof(out->sin_zero));
    return true;
}

// Copies a POSIX address out to the caller's buffer of *length bytes.
void FromPosix(const sockaddr_in& in, void* address, int* length) {
    // Passing null for either pointer means the caller does not want the address.
    if (!address || !length) return;
    // Copies no more than fits but reports the full size afterwards: with room for 8 bytes, 8 are
    // copied and *length becomes 16. A negative length copies nothing.
    const int n = *length < static_cast<int>(sizeof(in)) ? (*length < 0 ? 0 : *length) : static_cast<int>(sizeof(in));
    std::memcpy(address, &in, static_cast<size_t>(n));
    *length = static_cast<int>(sizeof(in));
}

}  // namespace

// ToPosix and FromPosix copy the structure byte for byte, so its size must match the caller's
// 16-byte form.
static_assert(sizeof(sockaddr_in) == 16, "IPv4 socket addresses are 16 bytes");

int LastError() { return t_lastError; }
void SetLastError(int error) { t_lastError = error; }

int Socket(int type) {
    const int posixType = type == 1 ? SOCK_STREAM : type == 2 ? SOCK_DGRAM : -1;
    if (posixType < 0) {
        t_lastError = 10044;  // socket type not supported
        return -1;
    }
    // Close-on-exec keeps the descriptor from leaking into programs this process starts.
    return Check(::socket(AF_INET, posixType | SOCK_CLOEXEC, 0));
}

int Bind(int fd, const void* address, int length) {
    sockaddr_in a;
    if (!ToPosix(address, length, &a)) return -1;
    return Check(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)));
}

int Listen(int fd, bool systemMaximum, int backlog) { return Check(::listen(fd, systemMaximum ? SOMAXCONN : backlog)); }

int Accept(int fd, void* address, int* length) {
    sockaddr_in a{};
    socklen_t n = sizeof(a);
    // As with Windows sockets, the new socket takes over the listener's non-blocking mode.
    const int listenerFlags = ::fcntl(fd, F_GETFL);
    // Linux does not pass the mode on by itself. If the flags cannot be read, blocking is assumed
    // and accept4 reports what is wrong with the descriptor.
    const int inherit = listenerFlags >= 0 && (listenerFlags & O_NONBLOCK) ? SOCK_NONBLOCK : 0;
    const int result = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &n, SOCK_CLOEXEC | inherit);
    if (result < 0) return Fail();
    FromPosix(a, address, length);
    return result;
}

// On a non-blocking socket a connect under way returns -1 with code 10035. The caller can then
// wait for writability with Poll and fetch the outcome with TakePendingError.
int Connect(int fd, const void* address, int length) {
    sockaddr_in a;
    if (!ToPosix(address, length, &a)) return -1;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
    } while (result < 0 && errno == EINTR);
    return Check(result);
}

int Send(int fd, const void* data, int length) {
    // A negative length would turn into a huge size_t in the call below.
    if (length < 0) {
        t_lastError = 10022;
        return -1;
    }
    return Check(::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL));
}

// Sends the pieces as one message, in order. The result may end inside a piece: with lengths 10
// and 100, a result of 50 means the first piece and 40 bytes of the second were taken. More than
// 16 pieces is an error, not a shortened send.
int SendGather(int fd, const void* const* data, const int* lengths, int count) {
    constexpr int kMaxPieces = 16;
    if (count < 0 || count > kMaxPieces) {
        t_lastError = 10022;
        return -1;
    }
    iovec pieces[kMaxPieces];
    for (int i = 0; i < count; ++i) {
        // All lengths are checked before the send, so a bad one means nothing has left.
        if (lengths[i] < 0) {
            t_lastError = 10022;
            return -1;
        }
        // iovec serves reading and writing alike and has no const form; sendmsg only reads from
        // it.
        pieces[i].iov_base = const_cast<void*>(data[i]);
        pieces[i].iov_len = static_cast<size_t>(lengths[i]);
    }
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<size_t>(count);
    return Check(::sendmsg(fd, &message, MSG_NOSIGNAL));
}

// For a stream socket and a non-zero length, 0 means the peer has finished sending.
int Recv(int fd, void* data, int length) {
    if (length < 0) {
        t_lastError = 10022;
        return -1;
    }
    return Check(::recv(fd, data, static_cast<size_t>(length), 0));
}

// Receives like Recv and also learns how many bytes are still queued, without a second system
// call. The count arrives as a control message, which the kernel attaches only after ReportQueued
// has been called on the socket; otherwise *queued stays -1.
int RecvCounting(int fd, void* data, int length, int* queued) {
    *queued = -1;
    if (length < 0) {
        t_lastError = 10022;
        return -1;
    }
    iovec piece{data, static_cast<size_t>(length)};
    // Control messages are read in place as cmsghdr records, so the buffer needs that type's
    // alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const long result = ::recvmsg(fd, &message, 0);
    if (result < 0) return Fail();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_TCP && c->cmsg_type == TCP_CM_INQ && c->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(queued, CMSG_DATA(c), sizeof(int));
    return static_cast<int>(result);
}

int ReportQueued(int fd) {
    const int on = 1;
    return Check(::setsockopt(fd, IPPROTO_TCP, TCP_INQ, &on, sizeof(on)));
}

int SendTo(int fd, const void* data, int length, const void* address, int addressLength) {
    sockaddr_in a;
    if (length < 0) {
        t_lastError = 10022;
        return -1;
    }
    if (!ToPosix(address, addressLength, &a)) return -1;
    return Check(::sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
                          sizeof(a)));
}

int RecvFrom(int fd, void* data, int length, void* address, int* addressLength) {
    if (length < 0) {
        t_lastError = 10022;
        return -1;
    }
    // Zeroed because the system may supply no source address, as on a connected stream; the caller
    // then gets zeros rather than stack contents.
    sockaddr_in a{};
    socklen_t n = sizeof(a);
    const long result = ::recvfrom(fd, data, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&a), &n);
    if (result < 0) return Fail();
    FromPosix(a, address, addressLength);
    return static_cast<int>(result);
}

int ShutdownSocket(int fd, Shutdown how) {
    // Any value other than the two single directions shuts down both.
    const int h = how == kShutReceive ? SHUT_RD : how == kShutSend ? SHUT_WR : SHUT_RDWR;
    return Check(::shutdown(fd, h));
}

// Not repeated on EINTR: Linux has released the descriptor by then, and a second close could hit
// one that another thread has just opened.
int Close(int fd) { return Check(::close(fd)); }

int SetNonBlocking(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return Fail();
    // Changes only the one bit, so the other status flags survive.
    return Check(::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

int SetOption(int fd, Option option, int value) {
    switch (option) {
    case kReuseAddress: return Check(::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)));
    case kBroadcast: return Check(::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)));
    case kNoDelay: return Check(::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)));
    }
    t_lastError = 10042;
    return -1;
}

int GetSockName(int fd, void* address, int* length) {
    sockaddr_in a{};
    socklen_t n = sizeof(a);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) < 0) return Fail();
    FromPosix(a, address, length);
    return 0;
}

// Returns the socket's pending error directly as a Windows code, 0 for none, without touching
// LastError; -1 means the query itself failed. Reading clears the error, so a second call returns
// 0 unless a new one has occurred.
int TakePendingError(int fd) {
    int error = 0;
    socklen_t n = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n) < 0) return Fail();
    return error == 0 ? 0 : WsaFromErrno(error);
}

// Returns the number of entries with something to report, 0 on timeout. On failure the entries'
// revents keep their old values.
int Poll(PollEntry* entries, int count, int timeoutMs) {
    if (count < 0 || (count > 0 && !entries)) {
        t_lastError = 10014;
        return -1;
    }
    // The usual handful of sockets needs no allocation.
    constexpr int kOnStack = 64;
    pollfd local[kOnStack];
    std::unique_ptr<pollfd[]> heap;
    pollfd* fds = local;
    if (count > kOnStack) {
        heap.reset(new pollfd[static_cast<size_t>(count)]);
        fds = heap.get();
    }
    for (int i = 0; i < count; ++i) {
        fds[i].fd = entries[i].fd;
        fds[i].events = static_cast<short>(((entries[i].events & kPollRead) ? POLLIN : 0) |
                                           ((entries[i].events & kPollWrite) ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    int result;
    // An interrupted call is repeated only when it does not wait. Repeating a timed wait would
    // start the full timeout again, so that case goes back to the caller as code 10004.
    do {
        result = ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
    } while (result < 0 && errno == EINTR && timeoutMs == 0);
    if (result < 0) return Fail();
    for (int i = 0; i < count; ++i) {
        const short r = fds[i].revents;
        // Error, hang-up and invalid can appear without being asked for. POLLIN with POLLHUP
        // becomes kPollRead with kPollHangUp, so remaining data can still be read.
        entries[i].revents = static_cast<short>(((r & POLLIN) ? kPollRead : 0) | ((r & POLLOUT) ? kPollWrite : 0) |
                                                ((r & POLLERR) ? kPollError : 0) | ((r & POLLHUP) ? kPollHangUp : 0) |
                                                ((r & POLLNVAL) ? kPollInvalid : 0));
    }
    return result;
}

bool ParseAddress(const char* text, uint32_t* address) {
    in_addr a{};
    // inet_aton also accepts shortened, octal and hexadecimal forms. The result is in network byte
    // order, and *address is left alone on failure.
    if (!text || ::inet_aton(text, &a) == 0) return false;
    *address = a.s_addr;
    return true;
}

int Resolve(const char* name, uint32_t* addresses, int capacity) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type stops getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // getaddrinfo reports through its own codes rather than errno, so its failures all become
    // 11001, host not found.
    if (!name || ::getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) {
        t_lastError = 11001;
        return -1;
    }
    int count = 0;
    for (addrinfo* p = list; p && count < capacity; p = p->ai_next) {
        if (p->ai_family != AF_INET || !p->ai_addr || p->ai_addrlen < sizeof(sockaddr_in)) continue;
        const uint32_t a = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        // Keeps the resolver's order and drops repeats: A, B, A is stored as A, B and counts as 2,
        // leaving room within capacity for other addresses.
        for (int i = 0; i < count; ++i) seen = seen || addresses[i] == a;
        if (!seen) addresses[count++] = a;
    }
    ::freeaddrinfo(list);
    // Also reached when capacity is 0, so a successful result is at least 1.
    if (count == 0) {
        t_lastError = 11001;
        return -1;
    }
    return count;
}

}  // namespace sockshim
