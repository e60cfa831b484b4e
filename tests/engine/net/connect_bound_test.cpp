// Connects are bounded: one to a server whose queue never takes the handshake, or to a host whose
// name server never answers, is given up after kConnectTimeoutMs; the name is looked up beside the
// caller, and the web client's requests begin theirs without waiting, carried on by each Poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "engine/net/http_client.h"
#include "engine/net/net_helpers.h"
#include "tests/engine/net/lobby_server.h"
#include "tests/engine/net/stalled_listener.h"
#include "tests/engine/net/test_resolver.h"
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

// A connect by name: Start and every Check(0) return at once while the name is looked up; an
// answer leads on to the connect, no address or no answer in time fails with its log line, all
// within the one deadline.
TEST(NetConnect, AHostNameIsLookedUpBesideTheCallerWithinTheDeadline) {
    nettest::TestResolver resolver;
    resolver.Answer("lobby.answers.test", kLoopback);
    resolver.Answer("lobby.nosuch.test", INADDR_NONE);
    nettest::LobbyWebServer open;
    testsupport::LogCapture log(2);
    constexpr int kDeadlineMs = 400;
    struct Case {
        const char* name;
        vzTcpConnect::State end;
        bool wholeDeadline;  // ends only at the deadline
    } cases[] = {
        {"lobby.answers.test", vzTcpConnect::State::kConnected, false},
        {"lobby.nosuch.test", vzTcpConnect::State::kFailed, false},
        {"lobby.silent.test", vzTcpConnect::State::kFailed, true},
    };
    for (const Case& c : cases) {
        vzTcpConnect connect;
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(connect.Start(WideFromNarrow(c.name), open.Port(), kDeadlineMs)) << c.name;
        double longestCheck = SecondsSince(start);
        while (connect.Pending() && SecondsSince(start) < kConnectBound) {
            const Clock::time_point before = Clock::now();
            connect.Check();
            longestCheck = std::max(longestCheck, SecondsSince(before));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_LT(longestCheck, kPromptly) << c.name;
        EXPECT_EQ(connect.GetState(), c.end) << c.name;
        const bool failed = c.end == vzTcpConnect::State::kFailed;
        EXPECT_EQ(connect.Unresolved(), failed) << c.name;
        EXPECT_EQ(log.Has(u"Network: cannot resolve " + WideFromNarrow(c.name)), failed) << c.name;
        if (c.wholeDeadline) EXPECT_GE(SecondsSince(start), kDeadlineMs / 1000.0 - 0.01) << c.name;
        const SOCKET s = connect.Take();
        EXPECT_EQ(s != INVALID_SOCKET, !failed) << c.name;
        if (s != INVALID_SOCKET) closesocket(s);
    }
    // A name server that never answers ties up one lookup per name, not one per connect.
    vzTcpConnect again[3];
    for (vzTcpConnect& c : again) c.Start(u"lobby.silent2.test", open.Port(), kDeadlineMs);
    for (vzTcpConnect& c : again) EXPECT_EQ(c.Check(kDeadlineMs * 2), vzTcpConnect::State::kFailed);
    EXPECT_EQ(resolver.Asked("lobby.silent2.test"), 1);
}

// Every request of the web client to a server that never accepts, or whose name server never
// answers: Connect and Post return at once, each Poll returns at once, and the request is dropped
// with its log line once the lookup or connect is overdue. SendNow, which waits, keeps the same
// bound.
TEST(HttpClient, AServerThatNeverAnswersHoldsNoCallAndTheRequestIsDroppedInTime) {
    nettest::StalledListener stalled;
    if (!stalled.Stalled()) GTEST_SKIP() << "this system answers a full listen queue";
    nettest::TestResolver resolver;
    testsupport::LogCapture log(2);
    const std::string port = std::to_string(stalled.Port());
    struct Case {
        const char* host;
        std::string dropped;  // the log line's start, up to the request's path
    } cases[] = {
        {"127.0.0.1", "HTTP: cannot connect to 127.0.0.1:" + port + ", request "},
        {"lobby.silent.test", "HTTP: cannot resolve lobby.silent.test, request "},
    };
    for (const Case& c : cases) {
        const vzString dropped = WideFromNarrow(c.dropped.c_str());
        vzHttpClient http;
        Clock::time_point start = Clock::now();
        EXPECT_TRUE(http.Connect(WideFromNarrow(c.host), stalled.Port())) << c.host;
        http.RequestHosts();
        EXPECT_LT(SecondsSince(start), kPromptly) << c.host;
        EXPECT_TRUE(http.Connecting()) << c.host;
        double longestPoll = 0.0;
        int polls = 0;
        while (http.Connecting() && SecondsSince(start) < kConnectBound) {
            const Clock::time_point before = Clock::now();
            http.Poll();
            longestPoll = std::max(longestPoll, SecondsSince(before));
            ++polls;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(http.Connecting()) << c.host;
        EXPECT_EQ(http.socket, INVALID_SOCKET) << c.host;
        EXPECT_LT(longestPoll, kPromptly) << c.host;
        EXPECT_GT(polls, 10) << c.host;
        EXPECT_TRUE(log.Has(dropped + u"/Game_GetHosts.php not sent")) << c.dropped;

        start = Clock::now();
        http.RequestDestroyHost();
        http.SendNow();
        EXPECT_LT(SecondsSince(start), kConnectBound) << c.host;
        EXPECT_FALSE(http.Connecting()) << c.host;
        EXPECT_TRUE(log.Has(dropped + u"/Game_DestroyHost.php not sent")) << c.dropped;
    }
}
