/*
 * Feeds command lines to ParseCommandLine and compares the returned flags, then checks the start
 * window's placing. The parser also switches on a program-wide test mode that outlives the
 * returned flags, so the tests that depend on it reset it themselves.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

TEST(CommandLine, SwitchesToggleSetAndIgnoreOtherWords) {
    struct Case {
        const char16_t* line;
        // Both are on for an empty line, so a single -F or -M turns its flag off.
        bool fullScreen, movies;
        int32_t level;
        bool editor, test;
    } cases[] = {
        {u"", true, true, 0, false, false},
        {u"-f -m", false, false, 0, false, false},  // lower case counts
        {u"-F -F", true, true, 0, false, false},  // given twice cancels itself
        {u"-W2 -W0", true, true, 0, false, false},  // the last level wins
        {u"-w3", true, true, 3, false, false},
        {u"-W4 -W -WX", true, true, 0, false, false},  // not switches
        {u"-ME -ME", true, true, 0, false, false},
        {u"-TEST", true, true, 0, false, true},
        {u"-TEST -test", true, true, 0, false, false},
        {u"  -F  -M ", false, false, 0, false, false},  // empty words between blanks
        {u"-F-M", true, true, 0, false, false},  // one word, no switch
    };
    for (const Case& c : cases) {
        const vzStartFlags f = ParseCommandLine(c.line);
        const std::string line = NarrowFromWide(c.line);
        EXPECT_EQ(f.fullScreen, c.fullScreen) << line;
        EXPECT_EQ(f.introMovies, c.movies) << line;
        EXPECT_EQ(f.logLevel, c.level) << line;
        EXPECT_EQ(f.missionEditor, c.editor) << line;
        EXPECT_EQ(f.testStart, c.test) << line;
    }
}

TEST(CommandLine, TestModeStaysOnWhenTheTestStartIsCancelled) {
    // The mode may still be on from "-TEST" lines parsed earlier in this process.
    SetTestMode(false);
    ParseCommandLine(u"-F");
    EXPECT_FALSE(TestMode());
    const vzStartFlags f = ParseCommandLine(u"-TEST -TEST");
    EXPECT_FALSE(f.testStart);
    EXPECT_TRUE(TestMode());
    // Keeps the mode from leaking into tests that run later.
    SetTestMode(false);
}

TEST(CommandLine, WindowIsCentredOnTheDesktop) {
    // An 800 x 600 window leaves (1024 - 800) / 2 = 112 at the sides and (768 - 600) / 2 = 84
    // above and below.
    const vzIntRect r = CentredWindowRect(vzIntRect{0, 0, 1024, 768});
    EXPECT_EQ(r.left, 112);
    EXPECT_EQ(r.top, 84);
    EXPECT_EQ(r.right, 912);
    EXPECT_EQ(r.bottom, 684);
}
