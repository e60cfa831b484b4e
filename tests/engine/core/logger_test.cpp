#include "engine/core/logger.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace {

using Sink = testsupport::LineRecorder;

int g_formatted = 0;
struct CountsFormatting {};
}  // namespace

// A format argument that counts how often it is formatted.
namespace vzfmt {
template <>
Arg MakeArg<CountsFormatting>(const CountsFormatting&) {
    ++g_formatted;
    Arg a{};
    a.kind = Arg::Int;
    a.i = 0;
    return a;
}
}  // namespace vzfmt

TEST(Logger, LinesReachSinksWhoseLevelAdmitsThem) {
    vzLogger logger;
    auto* a = new Sink;
    auto* b = new Sink;
    logger.AddSink(a);
    logger.SetLevel(2);
    logger.AddSink(b);  // takes the logger's level
    EXPECT_EQ(b->GetLevel(), 2);
    logger.Print(2, "two %d", 2);
    logger.Print(3, "three");
    EXPECT_EQ(a->lines, (std::vector<vzString>{u"two 2"}));
    EXPECT_EQ(b->lines, (std::vector<vzString>{u"two 2"}));

    // A sink lowering its level makes the logger recompute at once.
    a->SetLevel(0);
    b->SetLevel(1);
    EXPECT_EQ(logger.GetLevel(), 1);
    logger.Write(1, u"one");
    EXPECT_EQ(a->lines.size(), 1u);
    EXPECT_EQ(b->lines.back(), u"one");

    logger.RemoveSink(a);
    EXPECT_EQ(a->logger, nullptr);
    logger.RemoveSink(a);  // not in the list: ignored
    delete a;  // b is deleted by the logger
}

TEST(Logger, LevelHelpersSkipFormattingWhenTheLevelIsTooLow) {
    auto* sink = new Sink;
    Logger().AddSink(sink);
    Logger().SetLevel(2);
    g_formatted = 0;
    LogPrintLevel3("%d", CountsFormatting{});  // formatted, but the sinks at 2 drop a level-3 line
    EXPECT_EQ(g_formatted, 1);
    Logger().SetLevel(1);
    LogPrintLevel3("%d", CountsFormatting{});
    EXPECT_EQ(g_formatted, 1);
    LogPrintLevel2("level %d", 2);  // formatted, dropped by the sink at 1
    LogPrintLevel1("level %d", 1);
    LogPrint("always");
    Logger().SetLevel(0);
    Logger().RemoveSink(sink);
    EXPECT_EQ(sink->lines, (std::vector<vzString>{u"level 1", u"always"}));
    delete sink;
}

TEST(Logger, LinesBeforeTheFirstSinkAreHeldForTheSinksOfStartUp) {
    vzLogger logger;
    logger.SetLevel(kLogNotice);
    logger.Write(kLogError, u"table damaged");
    logger.Write(kLogProgress, u"too detailed");
    logger.Print(kLogNotice, "key %d missing", 7);
    auto* console = new Sink;
    auto* file = new Sink;
    logger.AddSink(console);
    logger.AddSink(file);  // attached before the next line: gets them as well
    const std::vector<vzString> early = {u"table damaged", u"key 7 missing"};
    EXPECT_EQ(console->lines, early);
    EXPECT_EQ(file->lines, early);

    logger.Write(kLogError, u"running");
    auto* late = new Sink;
    logger.AddSink(late);  // the held lines are gone once a sink had a line
    EXPECT_TRUE(late->lines.empty());
    EXPECT_EQ(console->lines.back(), u"running");

    // Removing every sink afterwards does not start holding again.
    for (Sink* s : {console, file, late}) logger.RemoveSink(s);
    logger.Write(kLogError, u"lost");
    logger.AddSink(late);
    EXPECT_TRUE(late->lines.empty());
    delete console;
    delete file;
}

TEST(Logger, HeldLinesAreBounded) {
    vzLogger logger;
    const size_t extra = 5;
    for (size_t i = 0; i < vzLogger::kHeldLines + extra; ++i) logger.Write(kLogError, vzString(2000, u'x'));
    auto* sink = new Sink;
    logger.AddSink(sink);
    ASSERT_EQ(sink->lines.size(), vzLogger::kHeldLines + 1);
    EXPECT_EQ(sink->lines.front().size(), static_cast<size_t>(vzfmt::kBufferUnits));
    EXPECT_EQ(sink->lines.back(), u"vzLogger: 5 more early lines were not kept");
}
