// Network play between two programs, each a process of its own with its own settings folder, on
// loopback, as two players on one network run it: the host opens a game from the multiplayer
// screen, the guest finds it in the list (through the local network's announcements, or through
// the lobby web server the test runs, named with "-LOBBY="), double-clicks it and joins; both
// chat, the guest gets ready, the host starts a network mission of the demo data, both drive in
// the city, the match's table shows the same scores on both machines and both come back to the
// lobby. The programs' logs say what each machine did; the pictures what each player saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "settings/profile.h"
#include "tests/engine/net/lobby_server.h"
#include "tests/engine/net/stalled_listener.h"
#include "tests/e2e/network_players.h"
#include "tests/support/game_clock.h"
#include "tests/support/game_process.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace nettest;
using testsupport::BlueOf;
using testsupport::GameProcess;
using testsupport::GreenOf;
using testsupport::KeptShot;
using testsupport::RedOf;
using testsupport::SaveShotIfAsked;
using testsupport::Screenshot;
using testsupport::SecondsSince;
using testsupport::ShareOf;
using testsupport::ShotWhen;

using NetClock = testsupport::ScreenClock;

void MaybeSaveNetShot(GameProcess& game, const std::string& name) { SaveShotIfAsked(game.Shot(), name); }

// The screen points the players use (800 x 600, the game's own pointer).
constexpr int kRefreshX = 660, kRefreshY = 75;  // its refresh button
constexpr int kModeX = 575, kModeY = 75;  // its button that switches between the two lists
constexpr int kFirstRowX = 250, kFirstRowY = 206;  // the host list's first game

class NetworkProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GameProcess::Available()); }

    static bool ToMultiplayerScreen(GameProcess& game) { return nettest::ToMultiplayerScreen(game, "net_mp_screen"); }
    // The host: its multiplayer screen's host button opens a lobby.
    static bool HostGame(GameProcess& host) { return ToMultiplayerScreen(host) && nettest::HostGame(host); }

    // The guest: the host's game shows in its list; a double click on its row joins it.
    static bool JoinGame(GameProcess& guest, GameProcess& host) {
        if (!ToMultiplayerScreen(guest)) return false;
        // The internet list is asked for when the screen opens: the refresh button asks again.
        bool listed = guest.WaitForLog("Lobby: game \"Loopback Match\" listed", 10.0);
        for (int tries = 0; !listed && tries < 3; ++tries) {
            testsupport::WalkPointerTo(guest, kRefreshX, kRefreshY);
            guest.ClickHere();
            listed = guest.WaitForLog("Lobby: game \"Loopback Match\" listed", 10.0);
        }
        if (!listed) {
            MaybeSaveNetShot(guest, "net_guest_no_host");
            ADD_FAILURE() << "the host is not listed\n" << guest.Log();
            return false;
        }
        testsupport::WaitForFrames(guest, 2);  // the list drawn with the game in it
        MaybeSaveNetShot(guest, "net_guest_list");
        // The pointer on the listed game's row; then the guest's frames are made long (the engine's
        // "SLEEPTIME"), as a busy machine's are: a quick double click then comes within one frame,
        // or with a long frame between its clicks, and joins all the same. One double click, and
        // nothing else joins.
        if (!testsupport::WalkPointerTo(guest, kFirstRowX, kFirstRowY)) {
            ADD_FAILURE() << "the program drew no frames while the pointer walked to the row\n" << guest.Log();
            return false;
        }
        if (!CommandAtItsPace(guest, "SLEEPTIME 0.4")) {
            ADD_FAILURE() << "the console took no SLEEPTIME\n" << guest.Log();
            return false;
        }
        guest.DoubleClickHere();
        if (!guest.WaitForLog("Lobby: joining ", 20.0)) {
            ADD_FAILURE() << "the double click on the listed game was not taken"
                          << KeptShot(guest.Shot(), "guest_no_double_click") << "\n"
                          << guest.Log();
            return false;
        }
        const bool joined = guest.WaitForLog("Lobby: joined", 30.0);
        EXPECT_TRUE(CommandAtItsPace(guest, "SLEEPTIME -1")) << guest.Log();
        if (!joined || !host.WaitForLog("Lobby: chat \"Guest joined the game\"", 30.0)) {
            MaybeSaveNetShot(guest, "net_guest_no_join");
            ADD_FAILURE() << "the guest did not join\n" << guest.Log() << "\n--- host ---\n" << host.Log();
            return false;
        }
        return true;
    }

    // Both players write a line in the chat; both see both lines.
    static void Chat(GameProcess& host, GameProcess& guest) {
        guest.Type("hello from the guest");
        guest.Key("Return");
        EXPECT_TRUE(host.WaitForLog("Lobby: chat \"Guest: hello from the guest\"", 20.0)) << host.Log();
        EXPECT_TRUE(guest.WaitForLog("Lobby: chat \"Guest: hello from the guest\"", 20.0)) << guest.Log();
        host.Type("hello from the host");
        host.Key("Return");
        EXPECT_TRUE(host.WaitForLog("Lobby: chat \"Host: hello from the host\"", 20.0)) << host.Log();
        EXPECT_TRUE(guest.WaitForLog("Lobby: chat \"Host: hello from the host\"", 20.0)) << guest.Log();
        MaybeSaveNetShot(guest, "net_guest_chat");
    }

    // The guest gets ready, the host starts (the shared steps), on one of the two demo maps.
    static std::string StartMatch(GameProcess& host, GameProcess& guest, int round) {
        const std::string script = nettest::StartMatch(host, guest, round);
        if (script.empty()) return script;
        EXPECT_TRUE(script == "Scripts\\MP\\Arena.vzScript with 2 players" ||
                    script == "Scripts\\MP\\Streets.vzScript with 2 players")
            << script;
        return script;
    }

    // Both drive (each holds the throttle and steers a little), then the match's clock runs on
    // ten times faster on the host, whose script ends it; both show the same table and come back
    // to the lobby.
    static void PlayMatch(GameProcess& host, GameProcess& guest, int round, const std::string& script) {
        const auto matchStart = NetClock::now();
        // The mission is loaded when each machine's car stands in the city.
        for (GameProcess* game : {&host, &guest}) {
            const Screenshot hud = ShotWhen(*game, 120.0, InGame);
            if (!InGame(hud)) SaveShotIfAsked(hud, "net_no_game");
            ASSERT_TRUE(InGame(hud)) << "no game on screen; the program " << (game->Running() ? "runs" : "ended")
                                     << " (" << game->ExitCode() << ")\n"
                                     << game->Output();
        }
        // Each machine's throttle is held for two seconds of its own game time at least (the two
        // programs keep their own pace), then its steering for half a second.
        for (GameProcess* game : {&host, &guest}) game->KeyDown("Up");
        for (GameProcess* game : {&host, &guest})
            EXPECT_TRUE(testsupport::WaitForGameTime(*game, 2.0)) << "the program drew no more frames";
        MaybeSaveNetShot(host, "net_host_drives_" + std::to_string(round));
        MaybeSaveNetShot(guest, "net_guest_drives_" + std::to_string(round));
        for (GameProcess* game : {&host, &guest}) {
            testsupport::HoldKeys(*game, {"Left"}, 0.5);
            game->KeyUp("Up");
        }
        // Tab held shows the match's table on each machine: both sides' names over the game.
        for (GameProcess* game : {&host, &guest}) {
            const Screenshot before = game->Shot();
            const double bare = TableText(before);
            game->KeyDown("Tab");
            // Waited for as the game draws it: a busy machine may take seconds for a frame.
            const Screenshot table =
                ShotWhen(*game, 20.0, [&](const Screenshot& s) { return TableText(s) > bare + 0.03; });
            game->KeyUp("Tab");
            const std::string who = game == &host ? "host" : "guest";
            SaveShotIfAsked(table, "net_" + who + "_tab_" + std::to_string(round));
            EXPECT_GT(TableText(table), bare + 0.03) << who;
        }
        // The rest of the match on the host's clock ten times as fast: both show the table.
        const bool over = nettest::RunMatchOut(host, {&guest}, script);
        MaybeSaveNetShot(host, "net_host_table_" + std::to_string(round));
        MaybeSaveNetShot(guest, "net_guest_table_" + std::to_string(round));
        ASSERT_TRUE(over) << "no table; host " << (host.Running() ? "runs" : "ended") << " (" << host.ExitCode()
                          << "), guest " << (guest.Running() ? "runs" : "ended") << " (" << guest.ExitCode() << ")\n"
                          << host.Output() << "\n--- guest ---\n"
                          << guest.Output();
        const std::string hostTable = LastLogLine(host, "Match over: ");
        EXPECT_EQ(hostTable, LastLogLine(guest, "Match over: "));
        EXPECT_NE(hostTable.find("Host "), std::string::npos) << hostTable;
        EXPECT_NE(hostTable.find("Guest "), std::string::npos) << hostTable;
        const bool back = WaitForCount(host, "Lobby: back from the game", round, 300.0) &&
                          WaitForCount(guest, "Lobby: back from the game", round, 300.0);
        EXPECT_TRUE(back) << host.Log() << "\n--- guest ---\n" << guest.Log();
        std::printf("match %d: %.0f s\n", round, SecondsSince(matchStart));
    }
};

}  // namespace

TEST_F(NetworkProcessTest, TwoProgramsMeetOnTheLocalNetworkPlayTwoMatchesAndComeBack) {
    const auto start = NetClock::now();
    GameProcess host(NetPlayer(u"Host", u"Beetle", 1, ""));
    GameProcess guest(NetPlayer(u"Guest", u"Arrow", 1, ""));
    // Both programs start up side by side.
    ASSERT_TRUE(Launch(host));
    ASSERT_TRUE(Launch(guest));
    ASSERT_TRUE(HostGame(host));
    ASSERT_TRUE(JoinGame(guest, host));
    std::printf("met: %.0f s\n", SecondsSince(start));
    Chat(host, guest);
    // Two matches in a row: back in the lobby the guest gets ready and the host starts again.
    for (int round = 1; round <= 2; ++round) {
        const std::string script = StartMatch(host, guest, round);
        ASSERT_FALSE(script.empty());
        PlayMatch(host, guest, round, script);
        if (HasFatalFailure()) return;
    }
    std::printf("all: %.0f s\n", SecondsSince(start));
}
TEST_F(NetworkProcessTest, TwoProgramsMeetThroughTheLobbyWebServerPlayAMatchAndComeBack) {
    const auto start = NetClock::now();
    nettest::LobbyWebServer web(900);
    web.Lobby();
    const std::string lobby = "127.0.0.1:" + std::to_string(web.Port());
    GameProcess host(NetPlayer(u"Host", u"Beetle", 0, lobby));
    GameProcess guest(NetPlayer(u"Guest", u"Arrow", 0, lobby));
    ASSERT_TRUE(Launch(host));
    ASSERT_TRUE(Launch(guest));
    ASSERT_TRUE(HostGame(host));
    for (int i = 0; i < 60 && web.HostCount() == 0; ++i) GameProcess::Pause(0.5);
    ASSERT_EQ(web.HostCount(), 1u) << "the host did not register with the lobby";
    ASSERT_TRUE(JoinGame(guest, host));
    std::printf("met: %.0f s\n", SecondsSince(start));
    Chat(host, guest);
    const std::string script = StartMatch(host, guest, 1);
    ASSERT_FALSE(script.empty());
    PlayMatch(host, guest, 1, script);
    // Back in the lobby the host's game is listed again.
    for (int i = 0; i < 60 && web.HostCount() == 0; ++i) GameProcess::Pause(0.5);
    EXPECT_EQ(web.HostCount(), 1u);
    std::printf("all: %.0f s\n", SecondsSince(start));
}

// A game joined by its address: the local list's "CONNECT" command, as a player types it (the
// internet list joins through the web server only, and the command does nothing there).
TEST_F(NetworkProcessTest, AGuestJoinsALocalGameByItsAddress) {
    GameProcess host(NetPlayer(u"Host", u"Beetle", 1, ""));
    GameProcess guest(NetPlayer(u"Guest", u"Arrow", 1, ""));
    ASSERT_TRUE(Launch(host));
    ASSERT_TRUE(Launch(guest));
    ASSERT_TRUE(HostGame(host));
    ASSERT_TRUE(ToMultiplayerScreen(guest));
    ASSERT_TRUE(CommandAtItsPace(guest, "CONNECT 127.0.0.1")) << guest.Log();
    EXPECT_TRUE(guest.WaitForLog("Lobby: joined", 30.0)) << guest.Log();
    EXPECT_TRUE(host.WaitForLog("Lobby: chat \"Guest joined the game\"", 30.0)) << host.Log();
    // By its address, not from the list.
    EXPECT_EQ(guest.CountInLog("Lobby: joining "), 0);
}

// A name server that takes the questions and never answers, and the program run where it is the
// only one: a private mount namespace (util-linux's "unshare") in which resolv.conf is the test's,
// naming the name server's socket at a loopback address of its own. Nothing of the machine's own
// setting changes and no question goes elsewhere. The program stays in the test's network
// namespace: its X connection goes to its own X server by the server's socket in that namespace,
// whereas from a namespace of its own it would have only the socket file in /tmp/.X11-unix, whose
// name the X servers of other network namespaces take as well (each picks its display number among
// its own namespace's servers only) and the program's window would show on one of theirs. A mount
// namespace wants root: Unavailable() says why it cannot be had here.
class SilentNameServer {
public:
    SilentNameServer() {
        if (geteuid() != 0) {
            unavailable_ = "a mount namespace of its own needs root";
            return;
        }
        if (std::system("unshare --version >/dev/null 2>&1") != 0) {
            ADD_FAILURE() << "no unshare (util-linux): scripts/deps installs it";
            unavailable_ = "no unshare";
            return;
        }
        // A loopback address of this process's own: the tests of other processes run their own.
        const uint32_t pid = static_cast<uint32_t>(getpid());
        for (uint32_t attempt = 0; attempt < 8 && socket_ == INVALID_SOCKET; ++attempt) {
            const uint32_t n = pid + attempt * 7919;
            address_ = "127.53." + std::to_string((n / 250) % 256) + "." + std::to_string(1 + n % 250);
            socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            const sockaddr_in at = MakeAddress(inet_addr(address_.c_str()), 53);
            if (socket_ != INVALID_SOCKET && bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) {
                closesocket(socket_);
                socket_ = INVALID_SOCKET;
            }
        }
        if (socket_ == INVALID_SOCKET) {
            unavailable_ = "no name server can listen on a loopback address's port 53 here";
            return;
        }
        uint32_t nonBlocking = 1;
        ioctlsocket(socket_, FIONBIO, &nonBlocking);
        resolvConf_ = folder_ / "resolv.conf";
        if (FILE* f = std::fopen(resolvConf_.c_str(), "w")) {
            std::fprintf(f, "nameserver %s\n", address_.c_str());
            std::fclose(f);
        }
        const std::string made = folder_ / "unshare.txt";
        const std::string probe =
            "unshare --mount --propagation private sh -c 'mount --bind \"$0\" /etc/resolv.conf' '" + resolvConf_ +
            "' >'" + made + "' 2>&1";
        if (std::system(probe.c_str()) != 0) unavailable_ = "no private mount namespace here: " + ReadFile(made);
    }
    ~SilentNameServer() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    const std::string& Unavailable() const { return unavailable_; }
    // A script that runs the binary with this name server as the only one. Each step replaces the
    // one before it: the program keeps the script's process id, by which its window is found.
    std::string Wrapper(const std::string& binary) {
        const std::string script = folder_ / "with_silent_names";
        if (FILE* f = std::fopen(script.c_str(), "w")) {
            std::fprintf(f,
                         "#!/bin/sh\nexec unshare --mount --propagation private sh -c "
                         "'mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"' '%s' '%s' \"$@\"\n",
                         resolvConf_.c_str(), binary.c_str());
            std::fclose(f);
        }
        chmod(script.c_str(), 0755);
        return script;
    }
    // The questions received so far.
    int Questions() {
        char datagram[512];
        while (recv(socket_, datagram, sizeof(datagram), 0) > 0) ++questions_;
        return questions_;
    }

private:
    static std::string ReadFile(const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            char buffer[256];
            for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;) text.append(buffer, n);
            std::fclose(f);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    TempFolder folder_;
    std::string address_;
    std::string resolvConf_;
    std::string unavailable_;
    SOCKET socket_ = INVALID_SOCKET;
    int questions_ = 0;
};

// A lobby web server whose listen queue never takes the handshake (behind a firewall, or under
// load), or whose name server never answers, named with "-LOBBY=": the internet list asks it for
// its games when the screen opens and when the refresh button is pressed, asks it to list a game
// when the host button is pressed, a game is joined by address from the local list ("CONNECT")
// and the internet list asks again when the player switches back to it. Each is given up within
// the connect's time limit, and the program draws its frames all the while.
class NetworkStallProcessTest : public NetworkProcessTest {
protected:
    static constexpr const char* kAsking = "Lobby: asking the web server for its games";
    // Each frame's first line, with the game's clock: "vzEngine: Using MPMenu for <s> seconds".
    static constexpr const char* kFrame = "vzEngine: Using MPMenu for ";
    // The connect's 5 s, with room for a busy machine (a connect left to the system hangs for
    // minutes).
    static constexpr double kGivenUpWithin = 30.0;
    // A frame that waits for a request lasts about as long as the request's limit (the connect's
    // 5 s), or as long as the resolver's own (10 s and more); a busy machine's frame takes a
    // fraction of a second, and a few seconds when it stalls.
    static constexpr double kHeldFrame = 0.8 * kConnectTimeoutMs / 1000.0;
    // The screen's first frames: the one that builds it and the one that first draws it (making
    // its textures and shaders) take seconds on a busy machine.
    static constexpr size_t kOpeningFrames = 2;

    // Clicks the screen point until the log counts the text `count` times (a busy program can
    // miss a click between two of its frames).
    static bool ClickUntil(GameProcess& game, int x, int y, const std::string& text, int count) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            testsupport::WalkPointerTo(game, x, y);
            game.ClickHere();
            if (WaitForCount(game, text, count, 10.0)) return true;
        }
        return false;
    }
    // Waits until the game has begun `count` more frames (its log's frame lines).
    static bool FramesPass(GameProcess& game, int count) {
        return WaitForCount(game, kFrame, game.CountInLog(kFrame) + count, 60.0);
    }
    // A console command, typed once the console is open (text that comes before the frame that
    // opens it goes elsewhere, and a busy program's frame may last seconds), and the console closed
    // again once the log echoes the command.
    static bool ConsoleCommand(GameProcess& game, const std::string& command) {
        game.Key("grave");
        FramesPass(game, 2);
        game.Type(command);
        game.Key("Return");
        const bool echoed = WaitForCount(game, command, 1, 30.0);
        game.Key("grave");
        FramesPass(game, 2);
        return echoed;
    }
    // Where the n-th (from 1) text is in the log, npos when it is not there.
    static size_t Nth(const std::string& log, const std::string& text, int n) {
        size_t at = std::string::npos;
        for (int i = 0; i < n; ++i) {
            at = log.find(text, at == std::string::npos ? 0 : at + 1);
            if (at == std::string::npos) break;
        }
        return at;
    }
    // The frame lines after the n-th text, up to two.
    static int FramesAfter(const std::string& log, const std::string& text, int n) {
        const size_t to = Nth(log, text, n);
        int count = 0;
        for (size_t at = to == std::string::npos ? to : log.find(kFrame, to); at != std::string::npos && count < 2;
             at = log.find(kFrame, at + 1))
            ++count;
        return count;
    }
    // The game's clock on the frame lines after the log's text at `from` up to the second line
    // after `to`. A frame line gives the clock as its frame starts, before the length of the frame
    // before it is added: the difference of two lines is the length of the frame before the first
    // of them. The steps of these lines are the lengths of the frames from the one in which `from`
    // was written to the one in which `to` was.
    static std::vector<double> FrameClock(const std::string& log, size_t from, size_t to) {
        std::vector<double> clock;
        for (size_t at = log.find(kFrame, from), after = 0; at != std::string::npos && after < 2;
             at = log.find(kFrame, at + 1)) {
            clock.push_back(std::strtod(log.c_str() + at + std::strlen(kFrame), nullptr));
            if (at > to) ++after;
        }
        return clock;
    }
    // The `asked`-th request (whose start the log shows as the `started`-th `start`) is given up
    // in time, and no frame waited for it: the game's clock, read from the frame lines of the log,
    // shows no frame of kHeldFrame or more from the frame of its start to the frame of its end.
    // A request started in the frame that opens the screen (`inOpening`) is judged after the
    // screen's first frames (kOpeningFrames; the refresh starts the same request in a frame of its
    // own). A request may also end at once, with few frames: a lookup shares its question to the
    // name servers with a lookup of the same name under way, whose end (the resolver's own time
    // limit) may be near.
    static void GivenUpInTime(GameProcess& game, const std::string& start, int started, const std::string& dropped,
                              int asked, const char* what, bool inOpening = false) {
        const auto asking = NetClock::now();
        EXPECT_TRUE(WaitForCount(game, dropped, asked, kGivenUpWithin)) << what << "\n" << game.Log();
        const double seconds = SecondsSince(asking);
        // Two frame lines after its end give the length of the frame in which it ended.
        std::string log = game.Log();
        for (int i = 0; i < 100 && game.Running() && FramesAfter(log, dropped, asked) < 2; ++i) {
            GameProcess::Pause(0.1);
            log = game.Log();
        }
        const size_t from = Nth(log, start, started);
        const size_t to = Nth(log, dropped, asked);
        ASSERT_NE(from, std::string::npos) << what;
        ASSERT_NE(to, std::string::npos) << what;
        const std::vector<double> clock = FrameClock(log, from, to);
        ASSERT_GE(clock.size(), 2u) << what << ": no frames after the request\n" << log;
        int frames = 0;
        for (size_t at = log.find(kFrame, from); at != std::string::npos && at < to; at = log.find(kFrame, at + 1))
            ++frames;
        double longest = 0.0;
        for (size_t i = inOpening ? 1 + kOpeningFrames : 1; i < clock.size(); ++i)
            longest = std::max(longest, clock[i] - clock[i - 1]);
        std::printf("%s: given up after %.1f s (%.1f s of the game's clock), %d frames meanwhile, the longest %.2f s\n",
                    what, seconds, clock.back() - clock.front(), frames, longest);
        EXPECT_LT(longest, kHeldFrame) << what << ": a frame of " << longest << " s while the request waited";
        EXPECT_TRUE(game.Running()) << what;
    }
    // The player's way through the multiplayer screen; `dropped` starts the log line of a request
    // given up (up to its path), `game` is the host:port joined by address.
    static void PlayUnreachableLobby(GameProcess& player, const std::string& dropped, const std::string& game) {
        const std::string listing = dropped + "/Game_GetHosts.php not sent";
        // The screen opens on the internet list, which asks at once.
        ASSERT_TRUE(ToMultiplayerScreen(player));
        ASSERT_TRUE(WaitForCount(player, kAsking, 1, 10.0)) << player.Log();
        GivenUpInTime(player, kAsking, 1, listing, 1, "the list asked for on opening", true);

        ASSERT_TRUE(ClickUntil(player, kRefreshX, kRefreshY, kAsking, 2)) << "the refresh button\n" << player.Log();
        GivenUpInTime(player, kAsking, 2, listing, 2, "the refresh");

        ASSERT_TRUE(ClickUntil(player, kHostButtonX, kHostButtonY, "Lobby: asking the web server to list this game", 1))
            << "the host button\n"
            << player.Log();
        GivenUpInTime(player, "Lobby: asking the web server to list this game", 1,
                      dropped + "/Game_CreateHost.php not sent", 1, "hosting");

        // The mode button: the local list, a join by address there, then the internet list again,
        // which asks anew.
        ASSERT_TRUE(ClickUntil(player, kModeX, kModeY, "Lobby: listing the local network's games", 1)) << player.Log();
        ASSERT_TRUE(ConsoleCommand(player, "CONNECT " + game)) << player.Log() << "\n--- output ---\n"
                                                               << player.Output();
        // The console hands its arguments on in capitals.
        std::string typed = game;
        std::transform(typed.begin(), typed.end(), typed.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        // The console's echo of the command starts the join.
        GivenUpInTime(player, "CONNECT " + game, 1, "Lobby: cannot join " + typed, 1, "the join");
        ASSERT_TRUE(ClickUntil(player, kModeX, kModeY, kAsking, 3)) << "the switch back\n" << player.Log();
        GivenUpInTime(player, kAsking, 3, listing, 3, "the switch");
        EXPECT_EQ(player.CountInLog("Lobby: hosting") + player.CountInLog("Lobby: joined"), 0);
    }
};

TEST_F(NetworkStallProcessTest, AWebServerThatNeverAcceptsHoldsNoFrame) {
    nettest::StalledListener stalled;
    if (!stalled.Stalled()) GTEST_SKIP() << "this system answers a full listen queue";
    const std::string at = "127.0.0.1:" + std::to_string(stalled.Port());
    GameProcess player(NetPlayer(u"Guest", u"Arrow", 0, at));
    PlayUnreachableLobby(player, "HTTP: cannot connect to " + at + ", request ", at);
    MaybeSaveNetShot(player, "net_stalled_lobby");
    EXPECT_TRUE(MultiplayerScreenShown(player.Shot()));
}

// The README's form: the lobby named by its host name, here one whose name server never answers.
TEST_F(NetworkStallProcessTest, ANameServerThatNeverAnswersHoldsNoFrame) {
    SilentNameServer names;
    if (!names.Unavailable().empty()) GTEST_SKIP() << names.Unavailable();
    GameProcess::Options options = NetPlayer(u"Guest", u"Arrow", 0, "lobby.silent.test:8080");
    options.binary = names.Wrapper(options.binary);
    GameProcess player(options);
    PlayUnreachableLobby(player, "HTTP: cannot resolve lobby.silent.test, request ", "game.silent.test:24958");
    EXPECT_GT(names.Questions(), 0) << "the program's lookups never reached the test's name server";
    EXPECT_TRUE(MultiplayerScreenShown(player.Shot()));
}
