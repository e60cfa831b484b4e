// The night drive played through the game binary as the player runs it: a returning player who
// won the first four story missions starts the fifth from the select menu, and the picture of the
// night city shows the Coupe's headlight beam lighting the road ahead of it, on the straight and
// after a right turn; the lights key turns the beam off. The minute at the wheel with the car
// whole wins, and the story ends on the credits.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "settings/profile.h"
#include "tests/support/game_clock.h"
#include "tests/support/game_process.h"
#include "tests/support/returning_player.h"
#include "tests/support/screen_checks.h"

namespace nightdrive {

using testsupport::BlueOf;
using testsupport::GameProcess;
using testsupport::GreenOf;
using testsupport::KeptShot;
using testsupport::MainMenuShown;
using testsupport::RedOf;
using testsupport::SaveShotIfAsked;
using testsupport::Screenshot;
using testsupport::SecondsSince;
using testsupport::SelectMenuShown;
using testsupport::ShareOf;
using testsupport::ShotWhen;
using Clock = testsupport::ScreenClock;

// How far the streets on the minimap lie turned from its edges, in degrees (0 to 45). The minimap
// turns with the view: its street grid stands square while the car faces along a street and lies
// turned by the car's heading (less whole right angles) when it faces across one. Read from the
// edges between streets, ground and blocks inside its round frame: each edge's direction, taken
// four times over so that edges a right angle apart agree, adds to the grid's.
inline double MinimapGridTurn(const Screenshot& s) {
    constexpr int kCentreX = 736, kCentreY = 536, kInner = 6, kOuter = 52;
    if (s.Empty() || s.width < kCentreX + kOuter + 2 || s.height < kCentreY + kOuter + 2) return 0.0;
    const auto bright = [&s](int x, int y) {
        const uint32_t p = s.At(x, y);
        return RedOf(p) + GreenOf(p) + BlueOf(p);
    };
    double across = 0.0, along = 0.0;
    for (int y = kCentreY - kOuter; y <= kCentreY + kOuter; ++y)
        for (int x = kCentreX - kOuter; x <= kCentreX + kOuter; ++x) {
            const int dx = x - kCentreX, dy = y - kCentreY, d2 = dx * dx + dy * dy;
            if (d2 < kInner * kInner || d2 > kOuter * kOuter) continue;  // the car's dot, the frame
            const double gx = bright(x + 1, y) - bright(x - 1, y), gy = bright(x, y + 1) - bright(x, y - 1);
            const double strength = std::hypot(gx, gy);
            if (strength < 30.0) continue;
            const double direction = std::atan2(gy, gx);
            across += strength * std::cos(4.0 * direction);
            along += strength * std::sin(4.0 * direction);
        }
    return std::fabs(std::atan2(along, across) / 4.0) * 180.0 / 3.14159265358979;
}

}  // namespace nightdrive

using namespace nightdrive;

// The fifth story mission from the select menu. In the bonnet view (the camera key pressed three
// times from the chase view) the road ahead is lit bright by the beam, and still after the car
// has turned to the right; once the lights key turns the lights off the road before the bonnet is
// night-dark. Once the minute is up the scores show; confirmed, they give way to the credits, and
// the settings file books the win.
TEST(NightDriveProcess, TheHeadlightsLightTheRoadAhead) {
    ASSERT_TRUE(GameProcess::Available());
    GameProcess::Options options;
    options.binary = QZ_GAME_BINARY;
    options.data = QZ_DEMO_DATA;
    options.arguments = {"-M", "-W3"};  // no intro movies; the game's clock in the log
    options.settingsBytes = testsupport::ReturningPlayerSettings(4, u"Coupe");
    ASSERT_FALSE(options.settingsBytes.empty());
    // A display of the caller's own, when given.
    if (const char* display = std::getenv("QZ_E2E_DISPLAY")) options.display = display;
    GameProcess game(options);
    ASSERT_TRUE(game.Start()) << game.Error();
    ASSERT_TRUE(game.WaitForWindow(120.0)) << game.Error() << game.Output();
    ASSERT_TRUE(MainMenuShown(ShotWhen(game, 180.0, MainMenuShown))) << "no main menu";
    ASSERT_TRUE(testsupport::WaitForModuleTime(game, "Main", 3.0, 120.0));  // the entries slide in
    Screenshot select;
    for (int tries = 0; tries < 3 && !SelectMenuShown(select); ++tries) {
        game.Key("Return");
        select = ShotWhen(game, 60.0, SelectMenuShown);
    }
    ASSERT_TRUE(SelectMenuShown(select)) << "no select menu";
    ASSERT_TRUE(testsupport::WaitForModuleTime(game, "SelectMenu", 2.0, 120.0));
    ASSERT_TRUE(testsupport::StartFromSelectMenu(game)) << "the select menu's Start did not start the mission";

    // The road in front of the bonnet, between the street's buildings and above the dials (some
    // 30 to 70 units ahead), and its stretch farther on (some 80 to 180 units ahead, where the
    // beam has faded a little).
    auto lit = [](uint32_t p) { return RedOf(p) > 170 && GreenOf(p) > 160 && BlueOf(p) > 120; };
    auto litFar = [](uint32_t p) { return RedOf(p) + GreenOf(p) + BlueOf(p) > 250; };
    auto roadLit = [&](const Screenshot& s) { return ShareOf(s, 330, 370, 470, 440, lit); };
    auto farLit = [&](const Screenshot& s) { return ShareOf(s, 360, 322, 440, 346, litFar); };
    // In the chase view at the start the car's lamps glow round it in the middle of the picture:
    // the brake lights red at its back, the beam white on the road beside and before it.
    auto glow = [&lit](uint32_t p) { return lit(p) || (RedOf(p) > 150 && GreenOf(p) < 90 && BlueOf(p) < 90); };
    const Screenshot chase =
        ShotWhen(game, 120.0, [&](const Screenshot& s) { return ShareOf(s, 300, 250, 500, 400, glow) > 0.02; });
    SaveShotIfAsked(chase, "night_chase");
    ASSERT_GT(ShareOf(chase, 300, 250, 500, 400, glow), 0.02)
        << "no lit car in the night city" << KeptShot(chase, "chase");
    {
        // From here on the game runs at a quarter of its pace at most, and slower while a busy
        // machine takes long over each look: the looks, the turn and the presses below then fit in
        // the drive's minute, and the turn is watched closely.
        testsupport::GamePace pace(game, 0.1);
        pace.SlowTo(0.25);
        // Each press held over frames of the program, and let go for frames before the next one: a
        // busy program's frame then sees every press down and up.
        for (int presses = 0; presses < 3; ++presses)
            ASSERT_TRUE(testsupport::PressKey(game, "c") && testsupport::WaitForFrames(game, 2))
                << "the program drew no more frames";
        const Screenshot on =
            ShotWhen(game, 20.0, [&](const Screenshot& s) { return roadLit(s) > 0.6 && farLit(s) > 0.8; });
        SaveShotIfAsked(on, "night_lit");
        EXPECT_GT(roadLit(on), 0.6) << "the beam does not light the road ahead" << KeptShot(on, "lit");
        EXPECT_GT(farLit(on), 0.8) << "the beam stops short on the road" << KeptShot(on, "lit");
        EXPECT_LT(MinimapGridTurn(on), 10.0)
            << "the minimap's streets do not stand square on the straight" << KeptShot(on, "lit");

        // A right turn from the start: the accelerator and the right arrow held together until the
        // minimap, which turns with the view, shows the street grid turned by 30 degrees or more
        // (some 1.6 seconds of the game's time, toward the block on the car's right), then the
        // brake, which stops the car with open road before it. The beam lights the road ahead of
        // the bonnet as it did on the straight: not off to the car's left, where a beam turning
        // against the car would lie.
        pace.Calibrate();  // the game's time a look takes, measured before the turn
        ASSERT_TRUE(game.KeyDown("Up") && game.KeyDown("Right"));
        Screenshot turning;
        const auto start = Clock::now();
        while (game.Running() && SecondsSince(start) < 120.0) {
            turning = game.Shot();
            pace.Looked();
            if (MinimapGridTurn(turning) >= 30.0) break;
        }
        game.KeyUp("Right");
        game.KeyUp("Up");
        ASSERT_GE(MinimapGridTurn(turning), 30.0) << "the car did not turn" << KeptShot(turning, "turning");
        ASSERT_TRUE(testsupport::HoldKeys(game, {"Down"}, 0.5)) << "the program drew no more frames";
        pace.Held(0.5);
        const Screenshot turned =
            ShotWhen(game, 20.0, [&](const Screenshot& s) { return MinimapGridTurn(s) > 20.0 && roadLit(s) > 0.6; });
        SaveShotIfAsked(turned, "night_turned");
        ASSERT_GT(MinimapGridTurn(turned), 20.0) << "the car did not stay turned" << KeptShot(turned, "turned");
        EXPECT_GT(roadLit(turned), 0.6) << "the beam does not light the road ahead after a right turn"
                                        << KeptShot(turned, "turned");

        game.Key("h");
        const Screenshot off =
            ShotWhen(game, 20.0, [&](const Screenshot& s) { return roadLit(s) < 0.02 && farLit(s) < 0.02; });
        SaveShotIfAsked(off, "night_dark");
        EXPECT_LT(roadLit(off), 0.02) << "the road stays lit with the lights off" << KeptShot(off, "dark");
        EXPECT_LT(farLit(off), 0.02) << "the road stays lit with the lights off" << KeptShot(off, "dark");
    }

    // The score screen's gold header bar, then the credits page's gold title.
    auto gold = [](uint32_t p) {
        return RedOf(p) > 140 && GreenOf(p) > 100 && BlueOf(p) < 90 && RedOf(p) > GreenOf(p);
    };
    auto scores = [&](const Screenshot& s) { return ShareOf(s, 20, 102, 780, 128, gold) > 0.6; };
    auto credits = [&](const Screenshot& s) {
        return !scores(s) && ShareOf(s, 200, 50, 600, 100, gold) > 0.15 && ShareOf(s, 0, 0, 800, 40, gold) == 0.0;
    };
    const Screenshot end = ShotWhen(game, 120.0, scores);
    SaveShotIfAsked(end, "night_scores");
    ASSERT_TRUE(scores(end)) << "no scores at the end of the minute" << KeptShot(end, "scores");
    // One press, held as a hand holds it and on until the scores have gone from the picture: the
    // credits that come while it is down must not go again.
    ASSERT_TRUE(game.KeyDown("Return"));
    testsupport::WaitForGameTime(game, 0.1);
    const Screenshot after = ShotWhen(game, 60.0, [&](const Screenshot& s) { return !scores(s); });
    game.KeyUp("Return");
    ASSERT_FALSE(scores(after)) << "the scores stay after Return";
    const Screenshot last = ShotWhen(game, 60.0, credits);
    SaveShotIfAsked(last, "night_credits");
    EXPECT_TRUE(credits(last)) << "the story did not end on the credits" << KeptShot(last, "credits");
    vzProfile stored;
    stored.settingsPath = game.SettingsFile();
    ASSERT_TRUE(stored.Load());
    ASSERT_FALSE(stored.missionResults.empty());
    EXPECT_EQ(stored.missionResults.back().name, vzString(u"Mission05"));
    EXPECT_EQ(stored.missionResults.back().result, 1);
    game.Stop();
}
