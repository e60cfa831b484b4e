// A network match between two programs, each a process of its own with its own settings folder,
// on loopback, as two players on one network play it: the guest's local list hears the host's
// game from its first announcement and lists it with the host's own player; the guest joins, the
// host starts a map of the demo data, the guest's player turns to the host's car and fires at it
// until it is wrecked, the wreck scores for the guest's side on both machines, and both programs
// end the match on the same score table. Both players still hold F (the fire key) as the match
// ends and comes back to the lobby: its repeats type nothing into the chat lines, and nobody is
// announced as joining the lobby they stayed in. The programs' logs say what each machine did; the
// pictures (saved into $QZ_SHOT_DIR when it is set) what each player saw: the list, the start, the
// fight, the scores, the lobby after the match. Then players come and go: one who left the lobby
// after a match has no part in the next, one whose program joins after a match plays the next, and
// one who quits during it leaves the others playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/network_players.h"
#include "tests/support/game_clock.h"

namespace {

using testsupport::GameProcess;
using testsupport::KeptShot;
using testsupport::SaveShotIfAsked;
using testsupport::Screenshot;
using testsupport::ShotWhen;

// The lobby's chat line (right of its ">>" prompt): the share of its pixels drawn as the light
// grey text over the dark backdrop (a line full of letters about 0.15; an empty one shows at most
// its caret).
double ChatLineText(const Screenshot& s) {
    return testsupport::ShareOf(s, 337, 150, 730, 180, [](uint32_t p) {
        return std::min({testsupport::RedOf(p), testsupport::GreenOf(p), testsupport::BlueOf(p)}) > 110;
    });
}

// The log after the last occurrence of the text (empty when it is not there).
std::string LogAfter(const GameProcess& game, const std::string& text) {
    const std::string log = game.Log();
    const size_t at = log.rfind(text);
    return at == std::string::npos ? std::string() : log.substr(at);
}

class NetworkMatchProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    }
};

}  // namespace

TEST_F(NetworkMatchProcessTest, ANewHostIsListedWithItsPlayerAndAWreckScoresAlikeOnBothMachines) {
    GameProcess host(nettest::NetPlayer(u"Host", u"Coupe", 1));
    GameProcess guest(nettest::NetPlayer(u"Guest", u"Coupe", 1));
    ASSERT_TRUE(nettest::Launch(host));
    ASSERT_TRUE(nettest::Launch(guest));
    // The guest's list listens before the game opens: the first announcement it hears is the new
    // host's first.
    ASSERT_TRUE(nettest::ToMultiplayerScreen(guest, "match_guest_mp_screen"));
    ASSERT_TRUE(nettest::ToMultiplayerScreen(host, "match_host_mp_screen"));
    ASSERT_TRUE(nettest::HostGame(host));
    const std::string listed = "Lobby: game \"Loopback Match\" listed: ";
    ASSERT_TRUE(guest.WaitForLog(listed, 30.0)) << guest.Log();
    EXPECT_EQ(nettest::LastLogLine(guest, listed), "1 (4) players");
    SaveShotIfAsked(guest.Shot(), "match_guest_list");

    // The guest joins by the host's address (the list's double click has tests of its own).
    testsupport::ConsoleCommands(guest, {"CONNECT 127.0.0.1"});
    ASSERT_TRUE(guest.WaitForLog("Lobby: joined", 30.0)) << guest.Log();
    ASSERT_TRUE(host.WaitForLog("Lobby: chat \"Guest joined the game\"", 30.0)) << host.Log();
    const std::string start = nettest::StartMatch(host, guest);
    ASSERT_FALSE(start.empty());
    const bool arena = start.find("Arena") != std::string::npos;
    ASSERT_TRUE(arena || start.find("Streets") != std::string::npos) << start;

    // Both players in the city, each at the wheel of a car, the map named at the start.
    for (GameProcess* game : {&host, &guest}) {
        const Screenshot city = ShotWhen(*game, 120.0, nettest::InGame);
        const std::string who = game == &host ? "host" : "guest";
        SaveShotIfAsked(city, "match_" + who + "_start");
        ASSERT_TRUE(nettest::InGame(city)) << who << " is not in the game" << KeptShot(city, who + "_no_game") << "\n"
                                           << game->Output();
    }

    // The guest's player fights as a person does, until the host's car is wrecked: looks at the
    // minimap, where the host's car is marked in red, turns toward the mark or drives at it, then
    // presses F; when the mark has not moved for three looks, it drives forward a little, turning
    // toward it (a car close by and well off to the side looks nearly ahead on the minimap, which
    // turns around the chase camera behind the car). (The blasts throw a car that is hit about,
    // often out of the line it stood on.)
    // The guest's keys reach the match on the host, and the wreck scores for the guest's side on
    // both machines. Two minutes of the guest's own game time bound the fight (an Arena match lasts three).
    const std::string scored = "Match score: Guest 1";
    const double fightFrom = nettest::GameSeconds(guest);
    testsupport::MarkChase chase;
    while (guest.CountInLog(scored) == 0 && guest.Running() && nettest::GameSeconds(guest) < fightFrom + 120.0) {
        double bearing = 0.0, distance = 0.0;
        if (testsupport::NearestMark(guest.Shot(), bearing, distance)) {
            const testsupport::MarkMove move = chase.Next(bearing, distance);
            if (!move.keys.empty()) testsupport::HoldKeys(guest, move.keys, move.seconds);
        }
        testsupport::HoldKeys(guest, {"f"}, 0.2);
    }
    SaveShotIfAsked(host.Shot(), "match_host_fight");
    SaveShotIfAsked(guest.Shot(), "match_guest_fight");
    ASSERT_GT(guest.CountInLog(scored), 0)
        << "no wreck after " << nettest::GameSeconds(guest) - fightFrom << " s of fire\n"
        << KeptShot(guest.Shot(), "guest_fight") << guest.Log() << "\n--- host ---\n"
        << host.Log();
    ASSERT_TRUE(host.WaitForLog(scored, 30.0)) << host.Log();

    // The rest of the match on the host's clock ten times as fast, in fewer, longer steps, back to
    // a player's clock some 40 s of game time before the end (Arena lasts 180 s, Streets 300 s;
    // a slow machine's console takes some of them):
    // its script ends the match on both machines. The waits go by the host's own clock, the game's
    // time since it came up: a little ahead of the match's, and on a slow machine further ahead
    // while it runs fast (a frame's steps stop at a second), so the rest may take longer; no more
    // than a whole match. The bounds in real time only keep a stuck program from holding the test.
    const double end = arena ? 180.0 : 300.0;
    testsupport::ConsoleCommands(host, {"SETSTEPSIZE 25", "T 10"});
    for (int i = 0; i < 2400 && host.Running() && nettest::GameSeconds(host) < end - 40.0; ++i) GameProcess::Pause(0.5);
    testsupport::ConsoleCommands(host, {"T 1", "SETSTEPSIZE 75"});
    // The guest holds F as the match ends, and on while the lobby comes back.
    guest.KeyDown("f");
    const std::string over = "Match over: ";
    const double turnedBack = nettest::GameSeconds(host);
    for (int i = 0; i < 2400 && host.Running() && host.CountInLog(over) == 0 &&
                    nettest::GameSeconds(host) < turnedBack + end + 30.0;
         ++i)
        GameProcess::Pause(0.5);
    ASSERT_TRUE(host.CountInLog(over) > 0 && nettest::WaitForCount(guest, over, 1, 60.0))
        << "no table; host " << (host.Running() ? "runs" : "ended") << " at " << nettest::GameSeconds(host)
        << " s, guest " << (guest.Running() ? "runs" : "ended") << "\n"
        << host.Output() << "\n--- guest ---\n"
        << guest.Output();
    // So does the host from its table on (the match is scored by then).
    host.KeyDown("f");
    // The table on both screens (the host's console closed), the same scores in both logs. Both
    // show it only until the host goes back to the lobby, some ten seconds of its time, and take
    // the guest with it: the two screens are looked at in turn, so that slow looks at one do not
    // use up the other's.
    const auto tableShown = [](const Screenshot& s) {
        return nettest::TableText(s) > 0.03 && !nettest::ConsoleShown(s);
    };
    const std::vector<std::pair<GameProcess*, std::string>> players = {{&host, "host"}, {&guest, "guest"}};
    std::vector<Screenshot> tables(players.size());
    std::vector<bool> seen(players.size(), false);
    const auto looking = testsupport::ScreenClock::now();
    while (std::find(seen.begin(), seen.end(), false) != seen.end() && testsupport::SecondsSince(looking) < 20.0) {
        for (size_t i = 0; i < players.size(); ++i)
            if (!seen[i] && players[i].first->Running()) seen[i] = tableShown(tables[i] = players[i].first->Shot());
        GameProcess::Pause(0.2);
    }
    for (size_t i = 0; i < players.size(); ++i) {
        const std::string& who = players[i].second;
        SaveShotIfAsked(tables[i], "match_" + who + "_table");
        EXPECT_TRUE(seen[i]) << who << KeptShot(tables[i], who + "_table");
    }
    // The same non-zero table on both machines: a point to the guest's side for each wreck of the
    // host's car (a missile still in the air may wreck it again once it is back), none to the host,
    // which never fired.
    const std::string table = nettest::LastLogLine(host, over);
    EXPECT_EQ(nettest::LastLogLine(guest, over), table);
    EXPECT_EQ(table.rfind("Host 0, Guest ", 0), 0u) << table;
    EXPECT_GE(std::atoi(table.c_str() + std::string("Host 0, Guest ").size()), 1) << table;

    // Back in the lobby, F still held for a few seconds of the lobby's own time: the chat lines
    // stay empty (F's repeats would fill them), then the key is let go.
    const std::string back = "Lobby: back from the game";
    for (GameProcess* game : {&host, &guest}) {
        const std::string who = game == &host ? "host" : "guest";
        ASSERT_TRUE(game->WaitForLog(back, 120.0)) << who << "\n" << game->Log();
        testsupport::WaitForGameTime(*game, 3.0);
        const Screenshot lobby = game->Shot();
        SaveShotIfAsked(lobby, "match_" + who + "_lobby");
        EXPECT_LT(ChatLineText(lobby), 0.02) << who << "'s chat line has text" << KeptShot(lobby, who + "_lobby");
    }
    for (GameProcess* game : {&host, &guest}) game->KeyUp("f");
    // Each writes a line: it is all that was typed, and it reaches both machines.
    for (GameProcess* game : {&host, &guest}) {
        game->Type("back");
        testsupport::PressKey(*game, "Return");
    }
    for (GameProcess* game : {&host, &guest})
        for (const char* line : {"Lobby: chat \"Host: back\"", "Lobby: chat \"Guest: back\""})
            EXPECT_TRUE(game->WaitForLog(line, 60.0)) << line << "\n" << game->Log();
    // The players stayed: nobody is announced again as joining (the host said it before it
    // relayed the lines above).
    for (GameProcess* game : {&host, &guest})
        EXPECT_EQ(LogAfter(*game, back).find("joined the game"), std::string::npos) << LogAfter(*game, back);
}

// Three players meet in a lobby and play a match; the third then goes back from the lobby to the
// multiplayer screen (Escape) and quits, and a fourth program starts fresh (it has read no city
// yet) and joins the lobby the two came back to. The host starts the next match "with 3 players":
// nothing of the one who left is in it, and the new player is in it on its own screen, its car and
// HUD in sight and its keys driving the car. The second player fires and quits at once, shots still
// in the air: the other two play on with the player gone from both (one mark each on the minimap),
// and both tables list the two (the host's in the picture too), who come back to the lobby. The
// pictures (saved into $QZ_SHOT_DIR when it is set): the tables of the first match, each player's
// start in the second, the new player's drive, the two after the leave, the streets round the
// host's car, and the tables.
TEST_F(NetworkMatchProcessTest, PlayersWhoLeaveAndJoinBetweenAndDuringMatchesAreInTheMatchesTheyPlay) {
    GameProcess alfa(nettest::NetPlayer(u"Alfa", u"Coupe", 1));
    GameProcess bert(nettest::NetPlayer(u"Bert", u"Coupe", 1));
    GameProcess cara(nettest::NetPlayer(u"Cara", u"Coupe", 1));
    const std::vector<std::pair<GameProcess*, std::string>> players = {
        {&alfa, "alfa"}, {&bert, "bert"}, {&cara, "cara"}};
    for (const auto& [game, who] : players) ASSERT_TRUE(nettest::Launch(*game));
    for (const auto& [game, who] : players) ASSERT_TRUE(nettest::ToMultiplayerScreen(*game, "rematch_" + who + "_mp"));
    ASSERT_TRUE(nettest::HostGame(alfa));
    // Bert joins first, then Cara: the lobby lists them in that order.
    for (GameProcess* guest : {&bert, &cara}) {
        testsupport::ConsoleCommands(*guest, {"CONNECT 127.0.0.1"});
        ASSERT_TRUE(guest->WaitForLog("Lobby: joined", 30.0)) << guest->Log();
    }
    ASSERT_TRUE(alfa.WaitForLog("Lobby: chat \"Cara joined the game\"", 30.0)) << alfa.Log();

    // The match of three, the host's clock run fast: every table lists the three.
    const std::string first = nettest::StartMatch(alfa, {&bert, &cara});
    ASSERT_NE(first.find(" with 3 players"), std::string::npos) << first;
    for (const auto& [game, who] : players) {
        const Screenshot city = ShotWhen(*game, 120.0, nettest::InGame);
        ASSERT_TRUE(nettest::InGame(city)) << who << " is not in the game" << KeptShot(city, who + "_no_game");
    }
    ASSERT_TRUE(nettest::RunMatchOut(alfa, {&bert, &cara}, first)) << alfa.Log();
    for (const auto& [game, who] : players) {
        SaveShotIfAsked(game->Shot(), "rematch_" + who + "_table_1");
        EXPECT_EQ(nettest::LastLogLine(*game, "Match over: "), "Alfa 0, Bert 0, Cara 0") << who;
    }
    for (const auto& [game, who] : players)
        ASSERT_TRUE(nettest::WaitForCount(*game, "Lobby: back from the game", 1, 300.0)) << who << "\n" << game->Log();

    // Cara goes back from the lobby to the multiplayer screen, and quits.
    testsupport::WaitForGameTime(cara, 2.0);
    testsupport::PressKey(cara, "Escape");
    const Screenshot left = ShotWhen(cara, 60.0, nettest::MultiplayerScreenShown);
    ASSERT_TRUE(nettest::MultiplayerScreenShown(left)) << "Cara is still in the lobby" << KeptShot(left, "cara_lobby");
    cara.Stop();

    // Dora's program starts only now, and joins.
    GameProcess dora(nettest::NetPlayer(u"Dora", u"Coupe", 1));
    ASSERT_TRUE(nettest::ToMultiplayerScreen(dora, "rematch_dora_mp"));
    testsupport::ConsoleCommands(dora, {"CONNECT 127.0.0.1"});
    ASSERT_TRUE(dora.WaitForLog("Lobby: joined", 30.0)) << dora.Log();
    ASSERT_TRUE(alfa.WaitForLog("Lobby: chat \"Dora joined the game\"", 30.0)) << alfa.Log();

    const std::vector<std::pair<GameProcess*, std::string>> next = {{&alfa, "alfa"}, {&bert, "bert"}, {&dora, "dora"}};
    const std::string second = nettest::StartMatch(alfa, {&bert, &dora}, 2);
    ASSERT_NE(second.find(" with 3 players"), std::string::npos) << second;
    for (const auto& [game, who] : next) {
        const Screenshot city = ShotWhen(*game, 120.0, nettest::InGame);
        SaveShotIfAsked(city, "rematch_" + who + "_start");
        ASSERT_TRUE(nettest::InGame(city)) << who << " is not in the game" << KeptShot(city, who + "_no_game_2") << "\n"
                                           << game->Log();
    }
    // Dora's throttle moves her car: the speedometer and the city in front of it change.
    testsupport::WaitForGameTime(dora, 1.0);
    const Screenshot standing = dora.Shot();
    testsupport::HoldKeys(dora, {"Up"}, 2.0);
    const Screenshot driving = dora.Shot();
    SaveShotIfAsked(driving, "rematch_dora_drives");
    EXPECT_TRUE(nettest::InGame(driving)) << KeptShot(driving, "dora_drive");
    EXPECT_GT(nettest::DialChange(standing, driving), 0.02) << KeptShot(driving, "dora_dial");
    EXPECT_GT(nettest::ViewChange(standing, driving), 0.2) << KeptShot(driving, "dora_view");

    // Bert fires and quits at once, his shots still in the air.
    testsupport::HoldKeys(bert, {"f"}, 0.2);
    bert.Stop();
    const std::vector<std::pair<GameProcess*, std::string>> stayed = {next[0], next[2]};
    for (const auto& [game, who] : stayed) {
        ASSERT_TRUE(game->WaitForLog("Match: Bert left", 60.0)) << who << "\n" << game->Log();
        testsupport::WaitForGameTime(*game, 3.0);
        const Screenshot after = game->Shot();
        SaveShotIfAsked(after, "rematch_" + who + "_after_leave");
        EXPECT_TRUE(nettest::InGame(after)) << who << KeptShot(after, who + "_after_leave");
        EXPECT_EQ(testsupport::MinimapMarks(after).size(), 1u)
            << who << "'s minimap" << KeptShot(after, who + "_after_leave_marks");
    }
    // The host's car looked at from behind (the chase view), from either side and from ahead:
    // the streets round it in every direction (a name tag shows through the buildings between).
    for (const char* view : {"F5", "F7", "F6", "F1"}) {
        testsupport::PressKey(alfa, view);
        testsupport::WaitForGameTime(alfa, 0.5);
        SaveShotIfAsked(alfa.Shot(), std::string("rematch_alfa_view_") + view);
    }

    ASSERT_TRUE(nettest::RunMatchOut(alfa, {&dora}, second)) << alfa.Log() << "\n--- dora ---\n" << dora.Log();
    // The host's table in the picture (the guest's shows while the host's is looked at): each side
    // keeps its place, and Dora's, the third (Cara's in the first match), shows her name.
    const Screenshot table = ShotWhen(
        alfa, 20.0, [](const Screenshot& s) { return nettest::TableText(s) > 0.03 && !nettest::ConsoleShown(s); });
    SaveShotIfAsked(table, "rematch_alfa_table");
    EXPECT_GT(nettest::TablePlaceText(table, 2), 0.01) << KeptShot(table, "alfa_table_third");
    for (const auto& [game, who] : stayed) {
        EXPECT_EQ(nettest::LastLogLine(*game, "Match over: "), "Alfa 0, Dora 0") << who;
        EXPECT_TRUE(nettest::WaitForCount(*game, "Lobby: back from the game", game == &alfa ? 2 : 1, 300.0))
            << who << "\n"
            << game->Log();
    }
    EXPECT_EQ(alfa.CountInLog("did not ping in time"), 0) << alfa.Log();
}
