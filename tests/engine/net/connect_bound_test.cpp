// Connects are bounded: one to a server whose queue never takes the handshake is given up after
// kConnectTimeoutMs, and the web client's requests begin theirs without waiting, carried on by
// each Poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "engine/net/http_client.h"
#include "engine/net/net_helpers.h"
#include "tests/engine/net/lobby_server.h"
#include "tests/engine/net/stalled_listener.h"
#include "tests/support/log_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using nettest::kConnectBound;
using nettest::kPromptly;

const uint32_t kLoopback = inet_addr("127.0.0.1");

// A port nobody listens on (a refused connect).
int ClosedPort() {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in at = MakeAddress(kLoopback, 0);
    bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof(at));
    const int port = LocalPort(s);
    closesocket(s);
    return port;
}

}  // namespace

TEST(NetConnect, ConnectsToAListenerARefusalAndAQueueThatNeverAcceptsEndWithinTheBound) {
    nettest::StalledListener stalled;
    if (!stalled.Stalled()) GTEST_SKIP() << "this system answers a full listen queue";
    nettest::LobbyWebServer open;
    testsupport::LogCapture log(2);
    struct Case {
        const char* name;
        int port;
        bool connects;
        int error;  // logged with the failure
    } cases[] = {
        {"a listener", open.Port(), true, 0},
        {"a closed port", ClosedPort(), false, WSAECONNREFUSED},
        {"a queue that never accepts", stalled.Port(), false, WSAETIMEDOUT},
    };
    for (const Case& c : cases) {
        const Clock::time_point start = Clock::now();
        const SOCKET s = ConnectTcp(kLoopback, c.port);
        const double took = SecondsSince(start);
        EXPECT_LT(took, kConnectBound) << c.name;
        EXPECT_EQ(s != INVALID_SOCKET, c.connects) << c.name;
        const std::string line =
            "Network: connect to 127.0.0.1:" + std::to_string(c.port) + " failed (" + std::to_string(c.error) + ")";
        EXPECT_EQ(log.Has(WideFromNarrow(line.c_str())), !c.connects) << c.name;
        if (s != INVALID_SOCKET) closesocket(s);
    }
}

TEST(NetConnect, AStartedConnectIsLookedAtWithoutWaitingAndDroppedAtItsDeadline) {
    nettest::StalledListener stalled;
    if (!stalled.Stalled()) GTEST_SKIP() << "this system answers a full listen queue";
    vzTcpConnect connect;
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(connect.Start(kLoopback, stalled.Port(), 300));
    EXPECT_EQ(connect.Check(), vzTcpConnect::State::kPending);
    EXPECT_LT(SecondsSince(start), kPromptly);
    while (connect.Check(50) == vzTcpConnect::State::kPending) ASSERT_LT(SecondsSince(start), kConnectBound);
    EXPECT_GE(SecondsSince(start), 0.29);
    EXPECT_EQ(connect.GetState(), vzTcpConnect::State::kFailed);
    EXPECT_EQ(connect.Take(), INVALID_SOCKET);
}

// Every request of the web client to a server that never accepts: Connect and Post return at once,
// each Poll returns at once, and the request is dropped with its log line once the connect is
// overdue. SendNow, which waits, keeps the same bound.
TEST(HttpClient, AServerThatNeverAcceptsHoldsNoCallAndTheRequestIsDroppedInTime) {
    nettest::StalledListener stalled;
    if (!stalled.Stalled()) GTEST_SKIP() << "this system answers a full listen queue";
    testsupport::LogCapture log(2);
    const std::string dropped =
        "HTTP: cannot connect to 127.0.0.1:" + std::to_string(stalled.Port()) + ", request /Game_GetHosts.php not sent";
    vzHttpClient http;
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(http.Connect(u"127.0.0.1", stalled.Port()));
    http.RequestHosts();
    EXPECT_LT(SecondsSince(start), kPromptly);
    EXPECT_TRUE(http.Connecting());
    double longestPoll = 0.0;
    int polls = 0;
    while (http.Connecting() && SecondsSince(start) < kConnectBound) {
        const Clock::time_point before = Clock::now();
        http.Poll();
        longestPoll = std::max(longestPoll, SecondsSince(before));
        ++polls;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(http.Connecting());
    EXPECT_EQ(http.socket, INVALID_SOCKET);
    EXPECT_LT(longestPoll, kPromptly);
    EXPECT_GT(polls, 10);
    EXPECT_TRUE(log.Has(WideFromNarrow(dropped.c_str()))) << dropped;

    start = Clock::now();
    http.RequestDestroyHost();
    http.SendNow();
    EXPECT_LT(SecondsSince(start), kConnectBound);
    EXPECT_FALSE(http.Connecting());
    EXPECT_TRUE(log.Contains(u"request /Game_DestroyHost.php not sent"));
}
