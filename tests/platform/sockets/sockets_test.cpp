/*
 * Checks a Winsock-style socket layer with real sockets on the loopback interface, covering
 * start-up, address parsing, streams, datagrams, polling, gathered sends and receives that count
 * what is queued. Listeners and receivers bind to port 0, PortOf reads back the port they were
 * given, and the other end connects or sends there, so no fixed port is needed. Tests that need a
 * connected stream take it from TcpPair, which closes whatever is still open at the end. The last
 * error is per call, so it is read straight after the failure it belongs to.
 */
#include "platform/sockets/sockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/sockets/stream.h"

namespace {

// Takes the port in host order and stores it in network order. Port 0 lets the system choose a
// free one at bind.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.S_un.S_addr = inet_addr("127.0.0.1");
    return a;
}

// Returns the port in host order, ready to pass to Loopback. The socket needs a port by then,
// through bind or a first send.
uint16_t PortOf(SOCKET s) {
    sockaddr_in a{};
    int n = sizeof(a);
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
    return ntohs(a.sin_port);
}

// A listener on 127.0.0.1 at a free port, and a connected pair.
struct TcpPair {
    // INVALID_SOCKET marks a handle the destructor must skip. A test that closes one end itself
    // has to set it back to this value, or the handle would be closed twice.
    SOCKET listener = INVALID_SOCKET, client = INVALID_SOCKET, server = INVALID_SOCKET;
    TcpPair() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in any = Loopback(0);
        EXPECT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&any), sizeof(any)), 0);
        EXPECT_EQ(listen(listener, SOMAXCONN), 0);
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in to = Loopback(PortOf(listener));
        // Connects before accept is called, all on one thread: the system completes the connection
        // in the listener's backlog, so connect does not wait for accept.
        EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
        sockaddr_in from{};
        // Goes in as the room available and comes back as the length of the address written.
        int n = sizeof(from);
        server = accept(listener, reinterpret_cast<sockaddr*>(&from), &n);
        EXPECT_NE(server, INVALID_SOCKET);
        EXPECT_EQ(n, static_cast<int>(sizeof(sockaddr_in)));
        EXPECT_EQ(from.sin_addr.S_un.S_un_b.s_b1, 127);
        EXPECT_EQ(from.sin_addr.S_un.S_un_b.s_b4, 1);
    }
    ~TcpPair() {
        for (SOCKET s : {listener, client, server})
            if (s != INVALID_SOCKET) closesocket(s);
    }
};

}  // namespace

TEST(Sockets, StartupGrantsVersionOneOneAndRefusesOlder) {
    WSADATA data{};
    // MAKEWORD takes the major version first, so this asks for 1.0.
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    // A request for 2.2 succeeds, but the version granted is 1.1, one in each byte of 0x0101.
    // WSACleanup then balances this one successful start.
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(Sockets, AddressesParseAndResolve) {
    EXPECT_EQ(inet_addr("127.0.0.1"), htonl(0x7F000001u));
    EXPECT_EQ(inet_addr("10.1.2.3"), htonl(0x0A010203u));
    for (const char* bad : {"", "host.example", "1.2.3.256", "255.255.255.255"})
        EXPECT_EQ(inet_addr(bad), INADDR_NONE) << bad;
    const hostent* h = gethostbyname("localhost");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->h_length, 4);
    ASSERT_NE(h->h_addr_list[0], nullptr);
    EXPECT_EQ(static_cast<uint8_t>(h->h_addr_list[0][0]), 127);
    // The .invalid domain is reserved and does not resolve, so the lookup fails whatever the
    // network.
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST(Sockets, NonBlockingStreamReportsWouldBlockAndDataArrives) {
    TcpPair pair;
    uint32_t on = 1;
    ASSERT_EQ(ioctlsocket(pair.server, FIONBIO, &on), 0);
    char buffer[16];
    // Nothing has been sent yet, so a blocking socket would hang here.
    EXPECT_EQ(recv(pair.server, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    const int one = 1;
    EXPECT_EQ(setsockopt(pair.client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one)), 0);
    ASSERT_EQ(send(pair.client, "hello", 5, 0), 5);
    int got = SOCKET_ERROR;
    // Retries for up to 200 * 5 ms, about a second, since the data may take a moment to arrive.
    // Any result other than SOCKET_ERROR ends the loop.
    for (int i = 0; i < 200 && got == SOCKET_ERROR; ++i) {
        got = recv(pair.server, buffer, sizeof(buffer), 0);
        if (got == SOCKET_ERROR) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(got, 5);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    // Orderly close: 0 bytes.
    EXPECT_EQ(shutdown(pair.client, SD_SEND), 0);
    // Without this reset got would still be 5 and the loop below would not run at all.
    got = SOCKET_ERROR;
    for (int i = 0; i < 200 && got == SOCKET_ERROR; ++i) {
        got = recv(pair.server, buffer, sizeof(buffer), 0);
        if (got == SOCKET_ERROR) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got, 0);
}

// Winsock passes the listener's non-blocking mode on to accepted sockets, whereas accept on Linux
// does not, so the layer has to provide it. The mode is set on the listener alone, and the
// accepted socket is then tested.
TEST(Sockets, AcceptedSocketTakesOverTheListenersNonBlockingMode) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in at = Loopback(0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof(at)), 0);
    ASSERT_EQ(listen(listener, SOMAXCONN), 0);
    uint32_t on = 1;
    ASSERT_EQ(ioctlsocket(listener, FIONBIO, &on), 0);
    // Both address arguments may be null when the caller does not want to know the peer.
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = Loopback(PortOf(listener));
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    SOCKET server = INVALID_SOCKET;
    // The listener does not block, so accept may report that nobody is there yet and has to be
    // tried again.
    for (int i = 0; i < 200 && server == INVALID_SOCKET; ++i) {
        server = accept(listener, nullptr, nullptr);
        if (server == INVALID_SOCKET) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(server, INVALID_SOCKET);
    char c;
    EXPECT_EQ(recv(server, &c, 1, 0), SOCKET_ERROR);  // would block rather than hang
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    for (SOCKET s : {listener, client, server}) closesocket(s);
}

TEST(Sockets, SendToAClosedPeerFailsWithoutSignal) {
    TcpPair pair;
    closesocket(pair.server);
    // Keeps the pair's destructor from closing this handle again.
    pair.server = INVALID_SOCKET;
    char data[4096] = {};
    int result = 0;
    // The first sends can succeed, because the system accepts the data before the peer's reset
    // comes back. The loop goes on until a send fails, at most 100 times.
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) {
        result = send(pair.client, data, sizeof(data), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result, SOCKET_ERROR);  // the process is still here: no SIGPIPE
    // On POSIX systems a broken connection can also show up as EPIPE; callers must see
    // WSAECONNRESET either way.
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST(Sockets, DatagramsCarryTheSendersAddress) {
    SOCKET receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in at = Loopback(0);
    ASSERT_EQ(bind(receiver, reinterpret_cast<const sockaddr*>(&at), sizeof(at)), 0);
    SOCKET sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const int one = 1;
    EXPECT_EQ(setsockopt(sender, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof(one)), 0);
    const sockaddr_in to = Loopback(PortOf(receiver));
    ASSERT_EQ(sendto(sender, "ping", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 4);
    char buffer[64];
    sockaddr_in from{};
    int n = sizeof(from);
    // The receiver blocks, so no retry loop is needed; n must hold the size of from beforehand.
    ASSERT_EQ(recvfrom(receiver, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &n), 4);
    EXPECT_EQ(from.sin_addr.S_un.S_addr, inet_addr("127.0.0.1"));
    // The sender was not bound explicitly: sendto gave it a port, so PortOf has an answer only
    // after the send.
    EXPECT_EQ(from.sin_port, htons(PortOf(sender)));
    closesocket(sender);
    closesocket(receiver);
}

TEST(Sockets, BadHandlesAndOptionsAreRefused) {
    char c;
    EXPECT_EQ(recv(INVALID_SOCKET, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // A stream socket cannot use the UDP protocol, so the combination is refused at creation.
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_UDP), INVALID_SOCKET);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x1234, reinterpret_cast<const char*>(&one), sizeof(one)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    const int reuse = 1;
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse)), 0);
    EXPECT_EQ(ioctlsocket(s, 0x1234, nullptr), SOCKET_ERROR);
    closesocket(s);
}

TEST(Sockets, PollTellsWhichSocketsHaveSomethingWaiting) {
    TcpPair pair;
    // revents starts at -1, so the zeros checked below prove that WSAPoll writes every entry, the
    // skipped one included.
    WSAPOLLFD set[4] = {{pair.listener, POLLRDNORM, -1},
                        {pair.server, POLLRDNORM, -1},
                        {INVALID_SOCKET, POLLRDNORM, -1},
                        {pair.client, POLLWRNORM, -1}};
    // Idle but for the client, which can send.
    EXPECT_EQ(WSAPoll(set, 4, 0), 1);
    EXPECT_EQ(set[0].revents, 0);
    EXPECT_EQ(set[1].revents, 0);
    EXPECT_EQ(set[2].revents, 0) << "an invalid handle is skipped";
    EXPECT_EQ(set[3].revents, POLLWRNORM);
    // Passing 3 leaves out the client, the last entry, which is ready to send and would count each
    // time.
    EXPECT_EQ(WSAPoll(set, 3, 0), 0) << "nothing to read anywhere";
    // Data for the accepted socket, a waiting connection for the listener.
    ASSERT_EQ(send(pair.client, "hi", 2, 0), 2);
    const SOCKET second = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = Loopback(PortOf(pair.listener));
    ASSERT_EQ(connect(second, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    // Two entries are ready in one call: the accepted socket has "hi" waiting and the listener has
    // the second connection, which is not accepted.
    EXPECT_EQ(WSAPoll(set, 3, 1000), 2);
    EXPECT_EQ(set[0].revents, POLLRDNORM);
    EXPECT_EQ(set[1].revents, POLLRDNORM);
    // The peer's close is readable too (recv then returns 0).
    char buffer[8];
    // Takes out the two bytes first, so that what makes the socket readable next can only be the
    // close.
    ASSERT_EQ(recv(pair.server, buffer, sizeof(buffer), 0), 2);
    closesocket(pair.client);
    pair.client = INVALID_SOCKET;
    EXPECT_EQ(WSAPoll(&set[1], 1, 1000), 1);
    // Either bit is accepted for a closed peer, alone or together with the other.
    EXPECT_NE(set[1].revents & (POLLRDNORM | POLLHUP), 0);
    EXPECT_EQ(recv(pair.server, buffer, sizeof(buffer), 0), 0);
    closesocket(second);
    // A null set is fine when the count is zero; with a count of 1 it is refused with WSAEFAULT.
    EXPECT_EQ(WSAPoll(nullptr, 0, 0), 0);
    EXPECT_EQ(WSAPoll(nullptr, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST(Sockets, GatheredSendsArriveAsOneStreamInOrder) {
    TcpPair pair;
    char head[] = "head-";
    char body[] = "body";
    // The lengths 5 and 4 leave out the terminating zeros, so 9 bytes go out. The arrays are not
    // const because a WSABUF holds a plain char pointer.
    const WSABUF pieces[2] = {{5, head}, {4, body}};
    ASSERT_EQ(SendGathered(pair.client, pieces, 2), 9);
    char buffer[16] = {};
    int got = 0;
    // TCP keeps the order of bytes but not the borders between sends, so the parts are gathered
    // until all nine are there.
    for (int i = 0; i < 200 && got < 9; ++i) {
        const int n = recv(pair.server, buffer + got, static_cast<int>(sizeof(buffer)) - got, 0);
        if (n > 0) got += n;
        if (got < 9) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(got, 9);
    EXPECT_EQ(std::memcmp(buffer, "head-body", 9), 0);
    // More buffers than one call takes, or none to read from, are refused.
    WSABUF many[17] = {};
    EXPECT_EQ(SendGathered(pair.client, many, 17), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(SendGathered(pair.client, nullptr, 1), SOCKET_ERROR);
    EXPECT_EQ(SendGathered(INVALID_SOCKET, pieces, 2), SOCKET_ERROR);
}

TEST(Sockets, CountingReceivesTellWhatIsStillQueued) {
    TcpPair pair;
    char buffer[16] = {};
    int queued = 7;
    // Not asked for: the count is unknown, the receive is an ordinary one.
    ASSERT_EQ(send(pair.client, "ab", 2, 0), 2);
    // Takes only the "a" and leaves "b" queued for the counted receives below. The count starts at
    // 7, so the -1 must have been written by this call.
    ASSERT_EQ(ReceiveCounting(pair.server, buffer, 1, &queued), 1);
    EXPECT_EQ(queued, -1);
    ASSERT_EQ(ReportQueuedBytes(pair.server), 0);
    // Loopback hands the bytes over within the send; the receives block until they are there.
    ASSERT_EQ(send(pair.client, "0123456789", 10, 0), 10);
    WSAPOLLFD ready{pair.server, POLLRDNORM, 0};
    ASSERT_EQ(WSAPoll(&ready, 1, 1000), 1);
    // Eleven bytes are waiting, the old "b" and ten digits. Taking four gives "b012" and leaves 11
    // - 4 = 7, and the next receive takes those and leaves 0.
    ASSERT_EQ(ReceiveCounting(pair.server, buffer, 4, &queued), 4);
    EXPECT_EQ(std::memcmp(buffer, "b012", 4), 0);
    EXPECT_EQ(queued, 7);
    ASSERT_EQ(ReceiveCounting(pair.server, buffer, static_cast<int>(sizeof(buffer)), &queued), 7);
    EXPECT_EQ(std::memcmp(buffer, "3456789", 7), 0);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(ReceiveCounting(INVALID_SOCKET, buffer, 4, &queued), SOCKET_ERROR);
    // A failed receive must also set the count to unknown rather than leave the 0 from before.
    EXPECT_EQ(queued, -1);
    EXPECT_EQ(ReportQueuedBytes(INVALID_SOCKET), SOCKET_ERROR);
}
