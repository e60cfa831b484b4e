// The taxi score screens: the online rows read from the server's replies, the form encoding of
// the upload, the network table's order, the highlighted row, and the whole exchange with the
// test web server on loopback (upload, acknowledgement, download, rows in the server's order),
// with an unreachable server and with the screen gone while its upload runs.
#include "frontend/online_scores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "tests/engine/net/lobby_server.h"

namespace {

vzByteBlock Bytes(const std::string& text) { return vzByteBlock(text.begin(), text.end()); }

TEST(OnlineScores, RowsSplitAtTheLastBlank) {
    struct Case {
        std::string value;
        const char16_t* name;
        int32_t score;
    };
    const Case cases[] = {
        {"Ann 1000", u"Ann", 1000},
        {"Mary Ann 250", u"Mary Ann", 250},
        {"Ann\t1000\n", u"Ann", 1000},
        {"NoBlank", u"NoBlank", 0},
        {"Bob -5\r\n", u"Bob", -5},
        {"Eve x", u"Eve", 0},
        {"Max 99999999999", u"Max", 2147483647},
        {" 7", u"", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const vzOnlineScore row = ParseOnlineScore(Bytes(c.value));
        EXPECT_EQ(row.name, vzString(c.name));
        EXPECT_EQ(row.score, c.score);
    }
    EXPECT_EQ(ParseOnlineScore(Bytes(std::string(500, 'x') + " 3")).name.size(), kMaxOnlineName);
}

TEST(OnlineScores, TheUploadFormEncodesTheNameAndKeepsTheFieldOrder) {
    EXPECT_EQ(FormEncode(u"a&b=c d%"), vzString(u"a%26b%3Dc+d%25"));
    vzTaxiHighScores screen;
    screen.playerName = u"Tom & Jerry=1";
    screen.levelId = 3;
    screen.uploadScore = -120;
    EXPECT_EQ(screen.UploadBody(), vzString(u"GameID=6710075&LevelID=3&Name=Tom+%26+Jerry%3D1&Score=-120"));
}

TEST(OnlineScores, TheNetworkTableOrdersByFinalValueAndKeepsEqualOnesInArrivalOrder) {
    vzMPTaxiHighScores screen;
    auto entry = [](const char16_t* name, float cash, float damage, float fuel) {
        vzScoreEntry e;
        e.PlayerName = name;
        e.ValueA = cash;
        e.ValueB = damage;
        e.ValueC = fuel;
        return e;
    };
    // Final values: 1000 - 125 - 50 = 825; 900; 825; 1000 - 250 = 750.
    screen.AddResult(entry(u"A", 1000.0f, 0.5f, 25.0f));
    screen.AddResult(entry(u"B", 900.0f, 0.0f, 0.0f));
    screen.AddResult(entry(u"C", 875.0f, 0.0f, 25.0f));
    screen.AddResult(entry(u"D", 1000.0f, 1.0f, 0.0f));
    ASSERT_EQ(screen.results.Size(), 4);
    const char16_t* order[] = {u"B", u"A", u"C", u"D"};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(screen.results[i].PlayerName, vzString(order[i])) << i;
    vzTaxiScoreEntry single;
    single.ValueA = 500.0f;
    single.ValueB = 1.0f;
    EXPECT_FLOAT_EQ(TaxiFinalValue(single), 500.0f);
    single.PenaltyApplies = 1;
    EXPECT_FLOAT_EQ(TaxiFinalValue(single), 250.0f);
}

TEST(OnlineScores, RepliesAddBoundedRowsAndOnlyTheFirstExactMatchIsHighlighted) {
    vzTaxiHighScores screen;
    screen.playerName = u"Ann";
    screen.uploadScore = 500;
    screen.OnReply(u"XX_OK", Bytes("Ann 500"));
    screen.OnReply(u"GS_OKAY", Bytes("Ann 500"));
    EXPECT_TRUE(screen.onlineScores.empty());
    EXPECT_EQ(screen.scoresRequested, 0);
    screen.OnReply(u"AS_OK", {});
    EXPECT_EQ(screen.scoresRequested, 1);
    for (const char* row : {"Ann 900", "Anna 500", "Ann 500", "Ann 500"}) screen.OnReply(u"GS_OK", Bytes(row));
    EXPECT_EQ(screen.HighlightedRow(), 2);
    screen.uploadScore = 100;
    EXPECT_EQ(screen.HighlightedRow(), -1);
    for (int i = 0; i < 1000; ++i) screen.OnReply(u"GS_OK", Bytes("Spam 1"));
    EXPECT_EQ(screen.onlineScores.size(), vzTaxiHighScores::kMaxOnlineRows);
}

class OnlineExchange : public ::testing::Test {
protected:
    void TearDown() override { LobbyServer() = vzLobbyServerSetting{}; }

    // Frames of the game until the condition holds (at most five seconds).
    template <class Screen, class F>
    bool RunUntil(Screen& screen, F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            float dt = 0.02f;
            screen.HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    template <class Screen>
    void RunFrames(Screen& screen, int frames) {
        for (int i = 0; i < frames; ++i) {
            float dt = 0.02f;
            screen.HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST_F(OnlineExchange, UploadThenDownloadShowsTheServersTableWithTheOwnRowHighlighted) {
    nettest::LobbyWebServer web;
    web.Lobby();
    LobbyServer().host = u"127.0.0.1";
    LobbyServer().port = web.Port();
    // Two earlier players of the level, and one of another level.
    for (const auto& [level, name, score] :
         {std::tuple{4, u"Zed", 900}, std::tuple{4, u"Amy & Co", 300}, std::tuple{5, u"Other", 5000}}) {
        vzTaxiHighScores earlier;
        earlier.levelId = level;
        earlier.playerName = name;
        earlier.uploadScore = score;
        earlier.Show();
        ASSERT_TRUE(RunUntil(earlier, [&] { return earlier.scoresRequested != 0 || !earlier.onlineScores.empty(); }));
    }
    vzTaxiHighScores screen;
    screen.levelId = 4;
    screen.playerName = u"Me=Myself";
    screen.uploadScore = 450;
    screen.Show();
    ASSERT_TRUE(RunUntil(screen, [&] { return screen.onlineScores.size() >= 3; }));
    ASSERT_EQ(screen.onlineScores.size(), 3u);
    EXPECT_EQ(screen.onlineScores[0].name, vzString(u"Zed"));
    EXPECT_EQ(screen.onlineScores[1].name, vzString(u"Me=Myself"));
    EXPECT_EQ(screen.onlineScores[1].score, 450);
    EXPECT_EQ(screen.onlineScores[2].name, vzString(u"Amy & Co"));
    EXPECT_EQ(screen.HighlightedRow(), 1);
    // The server read the names as they were typed.
    const std::vector<nettest::LobbyWebServer::Score> stored = web.Scores();
    ASSERT_EQ(stored.size(), 4u);
    // Best first: Other 5000, Zed 900, Me 450, Amy 300.
    EXPECT_EQ(stored[3].name, "Amy & Co");
    EXPECT_EQ(stored[2].name, "Me=Myself");
    EXPECT_EQ(stored[2].game, "6710075");
    // The back button ends the screen.
    vzItemIdPayload click{screen.backButton.id};
    screen.HandleMessage(msg::vzItemClicked.id, &click, sizeof(click), 0);
    EXPECT_EQ(screen.done, 1);
}

TEST_F(OnlineExchange, AnUnreachableServerLeavesTheTableEmptyAndTheScreenCanGoAtOnce) {
    // A port nobody listens on: take one from a server that has stopped.
    int port = 0;
    {
        nettest::LobbyWebServer gone(1);
        port = gone.Port();
    }
    LobbyServer().host = u"127.0.0.1";
    LobbyServer().port = port;
    {
        vzTaxiHighScores screen;
        screen.playerName = u"Ann";
        screen.Show();
        ASSERT_TRUE(RunUntil(screen, [&] { return screen.Connected(); }));
        RunFrames(screen, 20);
        EXPECT_TRUE(screen.onlineScores.empty());
    }
    // Gone while the upload may still run: the destructor waits for it.
    auto* screen = new vzTaxiHighScores;
    screen->Show();
    delete screen;
}

}  // namespace
