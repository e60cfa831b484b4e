// The taxi score screens drawn by the Direct3D 9 driver: nothing before Show or outside the last
// pass, the picture and the rows once shown, and the player's own online row drawn at half
// strength while the others are opaque.
#include <algorithm>

#include <memory>

#include "frontend/front_end_links.h"
#include "frontend/front_end.h"
#include "frontend/online_scores.h"
#include "game/modes/rush_nodes.h"
#include "game/world/world.h"
#include "tests/frontend/widgets_device_fixture.h"
#include "tests/engine/net/lobby_server.h"

namespace {

class OnlineScoresDevice : public widgettest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Nobody answers: the upload goes nowhere.
        int port = 0;
        {
            nettest::LobbyWebServer gone(1);
            port = gone.Port();
        }
        LobbyServer().host = u"127.0.0.1";
        LobbyServer().port = port;
    }
    void TearDown() override {
        LobbyServer() = vzLobbyServerSetting{};
        DeviceTest::TearDown();
    }
    void Frame(vzObject& screen, int32_t pass) {
        vzRenderInfo info;
        info.pass = pass;
        info.mask = 1u << pass;
        DrawWith([&] { screen.HandleMessage(msg::vzRender.id, &info, sizeof(info), 0); });
    }
    // The brightest red channel in the rectangle.
    int Brightest(int x0, int y0, int x1, int y1) const {
        int best = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) best = std::max(best, static_cast<int>((At(x, y) >> 16) & 0xFF));
        return best;
    }
};

TEST_F(OnlineScoresDevice, TheNetworkTableDrawsOnlyInTheLastPassOnceShown) {
    vzMPTaxiHighScores screen;
    ASSERT_NE(screen.background, nullptr);
    vzScoreEntry entry;
    entry.PlayerName = u"Ann";
    entry.CarName = u"Coupe";
    entry.ValueA = 1200.0f;
    screen.AddResult(entry);
    Frame(screen, 31);
    EXPECT_EQ(Lit(0, 0, 800, 600, 0), 0);
    screen.Show();
    Frame(screen, 30);
    EXPECT_EQ(Lit(0, 0, 800, 600, 0), 0);
    Frame(screen, 31);
    // The picture: the teal band behind the headers (no red); the first row's name and car in
    // white under it, and no second row.
    EXPECT_EQ((At(400, 102) >> 16) & 0xFF, 0x10u);
    EXPECT_GT(At(400, 102) & 0xFF, 0x70u);
    EXPECT_GT(Brightest(34, 149, 100, 175), 230);
    EXPECT_GT(Brightest(160, 149, 240, 175), 230);
    EXPECT_LT(Brightest(34, 177, 240, 200), 60);
}

TEST_F(OnlineScoresDevice, TheOwnOnlineRowPulsesAndTheOthersAreOpaque) {
    vzTaxiHighScores screen;
    ASSERT_NE(screen.background, nullptr);
    vzTaxiScoreEntry own;
    own.ValueA = 450.0f;
    screen.entries.push_back(own);
    screen.playerName = u"Me";
    screen.uploadScore = 450;
    screen.Show();
    screen.onlineScores = {{u"Zed", 900}, {u"Me", 450}, {u"Me", 450}};
    Frame(screen, 31);
    // Without a running game the pulse clock reads 0: half strength.
    EXPECT_GT(Brightest(154, 300, 250, 326), 230);
    EXPECT_LT(Brightest(154, 328, 250, 354), 200);
    EXPECT_GT(Brightest(154, 328, 250, 354), 90);
    EXPECT_GT(Brightest(154, 356, 250, 382), 230);
    // The own result's cash in its row.
    EXPECT_GT(Brightest(284, 149, 380, 175), 230);
}

// The end of a story mission fills the real story screen from its result (the penalty counts
// for a car that finished dead) and the profile's name, money and respected missions; the screen
// draws in the last pass, and its back button ends the node's wait.
TEST_F(OnlineScoresDevice, TheMissionEndFillsAndShowsTheStoryScreen) {
    InstallFrontEndLinks();
    {
        vzRushEndGame node;  // no network client: the story screen
        auto* screen = dynamic_cast<vzTaxiHighScores*>(node.scoreScreen);
        ASSERT_NE(screen, nullptr);
        node.storyScores.PushBack(vzScoreEntry{u"Ann", u"Coupe", 400.0f, 0.2f, 10.0f});
        node.finishedDead = 1;
        node.shownPlayer = u"Ann";
        node.shownMoney = 525;
        node.shownRespected = 2;
        RushEndScreens().showScores(screen, node, false);
        EXPECT_EQ(screen->shown, 1);
        ASSERT_EQ(screen->entries.size(), 1u);
        EXPECT_FLOAT_EQ(screen->entries[0].ValueA, 400.0f);
        EXPECT_EQ(screen->entries[0].PenaltyApplies, 1);
        EXPECT_EQ(screen->playerName, vzString(u"Ann"));
        EXPECT_EQ(screen->uploadScore, 525);
        EXPECT_EQ(screen->levelId, 2);
        Frame(*screen, 31);
        EXPECT_GT(Brightest(284, 149, 380, 175), 230);
        EXPECT_FALSE(RushEndScreens().scoresDone(screen));
        screen->done = 1;
        EXPECT_TRUE(RushEndScreens().scoresDone(screen));
        // A network table is not filled from a story end.
        std::unique_ptr<vzObject> table(RushEndScreens().makeScores(true));
        RushEndScreens().showScores(table.get(), node, false);
        EXPECT_EQ(dynamic_cast<vzMPTaxiHighScores*>(table.get())->shown, 0);
    }
    FrontEndLinks() = vzFrontEndLinks{};
}

}  // namespace
