// The Windows sockets 1.1 calls the engine makes, over POSIX sockets. Only what the callers use
// is declared, with the numeric values documented for Windows sockets. Sends never raise SIGPIPE.
//
// The names below are those of the Windows interface, so a file that includes this header must
// not include the POSIX socket headers as well (their macros carry the same names).
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the byte-order helpers assume a little-endian host");

using SOCKET = uintptr_t;
// Windows' uint8_t, uint16_t and uint32_t (32 bits) are written as the fixed-size types: the C
// library's own uint32_t (64 bits) is visible almost everywhere.
using WORD = uint16_t;

inline constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int AF_INET = 2;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;

inline constexpr int SOL_SOCKET = 0xFFFF;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_BROADCAST = 0x0020;
inline constexpr int SO_ERROR = 0x1007;
inline constexpr int TCP_NODELAY = 0x0001;

// The system's largest listen backlog.
inline constexpr int SOMAXCONN = 5;

inline constexpr long FIONBIO = static_cast<long>(0x8004667Eu);

inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

inline constexpr uint32_t INADDR_ANY = 0x00000000u;
inline constexpr uint32_t INADDR_NONE = 0xFFFFFFFFu;
inline constexpr uint32_t INADDR_BROADCAST = 0xFFFFFFFFu;

// Error codes of WSAGetLastError.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSAHOST_NOT_FOUND = 11001;

constexpr WORD MAKEWORD(uint8_t low, uint8_t high) { return static_cast<WORD>(low | (high << 8)); }

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
};

struct in_addr {
    union {
        struct {
            uint8_t s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        uint32_t S_addr;  // network byte order
    } S_un;
};

struct sockaddr {
    uint16_t sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    uint16_t sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16);

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

// Version 1.1 or later is granted as 1.1. Calls nest; each WSAStartup wants a WSACleanup.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
// The error of the calling thread's last failed call.
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, long command, uint32_t* argument);
int setsockopt(SOCKET s, int level, int optionName, const char* optionValue, int optionLength);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
// Only SOL_SOCKET / SO_ERROR: the pending error of the socket (a Windows sockets code, 0 when
// none) as an int, which the call clears; how a non-blocking connect ended.
int getsockopt(SOCKET s, int level, int optionName, char* optionValue, int* optionLength);

// Readiness of many sockets in one call (the poll call of Windows sockets 2). Event bits of
// WSAPOLLFD; errors, hang-ups and invalid handles are reported whether asked for or not.
inline constexpr short POLLRDNORM = 0x0100;  // data (or the peer's close) waiting; a connection to accept
inline constexpr short POLLWRNORM = 0x0010;  // a send would not block
inline constexpr short POLLERR = 0x0001;
inline constexpr short POLLHUP = 0x0002;
inline constexpr short POLLNVAL = 0x0004;

struct WSAPOLLFD {
    SOCKET fd;
    short events;
    short revents;
};

// Waits up to timeout milliseconds (0: not at all; negative: without limit) until one of the
// sockets has an event asked of it, and fills every revents. The number of sockets with events,
// 0 when the time ran out, SOCKET_ERROR on failure. An entry of INVALID_SOCKET is skipped
// (revents 0).
int WSAPoll(WSAPOLLFD* fdArray, uint32_t fds, int timeout);

// Dotted text (the forms a.b.c.d, a.b.c, a.b and a) to a network-order address; INADDR_NONE
// when the text is not one.
uint32_t inet_addr(const char* text);
// IPv4 addresses of a host name. The result lives until the thread's next call; null when the
// name cannot be resolved.
hostent* gethostbyname(const char* name);

constexpr uint16_t htons(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
constexpr uint16_t ntohs(uint16_t v) { return htons(v); }
constexpr uint32_t htonl(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint32_t ntohl(uint32_t v) { return htonl(v); }
