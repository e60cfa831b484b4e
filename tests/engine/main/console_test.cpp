// The graphical console: typing, history, the command queue and its dispatch, the engine's
// commands.
#include "engine/main/gui_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "engine/core/logger.h"
#include "engine/main/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/keyboard_only_input.h"

namespace {

// Keys are "pressed" for one HandleInput each.
class FakeInput : public testsupport::KeyboardOnlyInput {
public:
    void Poll(float) override {}
    bool WasReleased(int32_t) override { return false; }
    bool IsDown(int32_t) override { return false; }
    bool WasPressed(int32_t code) override { return pressed.count(code) != 0; }
    // Ignores the delay and interval, so a code in the set counts as a fresh press on each call,
    // whatever frame time HandleInput is given.
    bool PressedWithRepeat(int32_t code, float, float) override { return pressed.count(code) != 0; }
    bool HeldFor(int32_t, float) override { return false; }
    vzString GetKeyName(int32_t) override { return {}; }
    // Keeps one pointer rather than a stack: a second push replaces the first, and only the
    // receiver held now can be removed.
    void PushTextReceiver(vzTextReceiver* r) override { receiver = r; }
    bool RemoveTextReceiver(vzTextReceiver* r) override {
        if (receiver != r) return false;
        receiver = nullptr;
        return true;
    }
    vzVec3 GetMouseDelta() override { return {}; }

    std::set<int32_t> pressed;
    vzTextReceiver* receiver = nullptr;
};

using RecordingSink = testsupport::LineRecorder;

// Appends "tag:arguments" to a log that several commands share, so one vector shows both which
// commands ran and in what order. The log is borrowed and must outlive the command.
class NamedCommand : public vzConsoleCommand {
public:
    NamedCommand(const char16_t* name, const char* tag, std::vector<std::string>* log)
        : vzConsoleCommand(name), tag_(tag), log_(log) {}
    void Execute(const vzString& arguments) override { log_->push_back(tag_ + ":" + NarrowFromWide(arguments)); }

private:
    std::string tag_;
    std::vector<std::string>* log_;
};

// An engine started in a temporary folder (its "Console.RTF" goes there) with a fake input.
class ConsoleTest : public ::testing::Test {
protected:
    // The folder change comes before Start because the engine writes into the working directory.
    // The sink is added last, so it holds no lines from the start itself.
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        engine_ = std::make_unique<vzEngine>();
        engine_->Start(nullptr, nullptr, &input_, u"English");
        console_ = engine_->console;
        Logger().AddSink(&sink_);
    }
    // The sink is detached while it still exists, and the engine goes before the working directory
    // is restored. The logger outlives each test, so a level set by SETWARNINGLEVEL has to be put
    // back to 0 here.
    void TearDown() override {
        Logger().RemoveSink(&sink_);
        engine_.reset();
        Logger().SetLevel(0);
        EXPECT_EQ(chdir(previous_), 0);
    }
    // Types a line and presses Enter.
    void Enter(const char16_t* text) {
        // The text is put straight into the input line, past the receiver's typing path; only the
        // Enter key goes through HandleInput.
        console_->inputLine.text = text;
        input_.pressed = {kKeyEnter};
        console_->HandleInput(0.016f);
        input_.pressed.clear();
    }
    void Press(int32_t code) {
        input_.pressed = {code};
        console_->HandleInput(0.016f);
        input_.pressed.clear();
    }

    TempFolder folder_;
    char previous_[1024] = {};
    FakeInput input_;
    RecordingSink sink_;
    std::unique_ptr<vzEngine> engine_;
    // Borrowed from engine_, so it is not valid after TearDown resets the engine.
    vzGUIConsole* console_ = nullptr;
};

}  // namespace

TEST(ConsoleParsing, ToggleAndSplit) {
    // The second argument is the current state. Each expected result is its opposite, so a
    // function that merely returned the current state would fail all four checks.
    EXPECT_FALSE(ToggleArgument(u"  0", true));
    EXPECT_TRUE(ToggleArgument(u"1", false));
    EXPECT_TRUE(ToggleArgument(u"", false));
    EXPECT_FALSE(ToggleArgument(u"X", true));
    // The split is at the first space only and further spaces stay in the arguments: "A  B" gives
    // "A" and " B".
    struct Case {
        const char16_t* line;
        const char16_t* name;
        const char16_t* arguments;
    } cases[] = {
        {u"FPS 1", u"FPS", u"1"}, {u"EXIT", u"EXIT", u""}, {u"T ", u"T", u""}, {u"", u"", u""}, {u"A  B", u"A", u" B"},
    };
    for (const Case& c : cases) {
        vzString name, arguments;
        SplitCommandLine(c.line, name, arguments);
        EXPECT_EQ(name, vzString(c.name)) << NarrowFromWide(c.line);
        EXPECT_EQ(arguments, vzString(c.arguments)) << NarrowFromWide(c.line);
    }
}

TEST_F(ConsoleTest, EnterEchoesQueuesUpperCaseAndKeepsHistory) {
    console_->Activate();
    EXPECT_EQ(input_.receiver, &console_->inputLine);
    Enter(u"  fps 1 ");
    // HandleInput only queues the command; the flag changes when RunCommandQueue dispatches it.
    // Trimming and upper-casing apply to the queued copy, while the history keeps the line as
    // typed.
    ASSERT_EQ(console_->commandQueue.size(), 1u);
    EXPECT_EQ(console_->commandQueue[0], vzString(u"FPS 1"));
    EXPECT_EQ(console_->history.front(), vzString(u"  fps 1 "));
    EXPECT_EQ(sink_.lines.back(), vzString(u"  fps 1 "));  // the raw line reaches the log
    EXPECT_TRUE(console_->inputLine.text.empty());
    engine_->RunCommandQueue();
    EXPECT_NE(engine_->flags & ENGINE_SHOW_FPS, 0u);
    console_->Deactivate();
    EXPECT_EQ(input_.receiver, nullptr);
}

TEST_F(ConsoleTest, HistoryWalkStopsAtTheOldest) {
    console_->Activate();
    Enter(u"a");
    Enter(u"b");
    Enter(u"c");
    std::vector<int32_t> walk;
    // The newest entry has index 0, so c, b, a sit at 0, 1, 2. The fourth Up finds nothing older
    // and stays at 2.
    for (int i = 0; i < 4; ++i) {
        Press(kKeyUp);
        walk.push_back(console_->historyIndex);
    }
    EXPECT_EQ(walk, (std::vector<int32_t>{0, 1, 2, 2}));
    EXPECT_EQ(console_->inputLine.text, vzString(u"a"));
    Press(kKeyDown);
    EXPECT_EQ(console_->historyIndex, 1);
    EXPECT_EQ(console_->inputLine.text, vzString(u"b"));
}

TEST_F(ConsoleTest, LinesAndHistoryAreCut) {
    // The cut comes in a batch: 159 lines are all kept, and the 160th brings the list down to 128.
    // New lines enter at the front, so the oldest ones are dropped.
    for (int i = 0; i < 159; ++i) console_->Write(u"line");
    console_->UpdateConsole(0.0f);
    EXPECT_EQ(console_->lines.size(), 159u);
    console_->Write(u"newest");
    console_->UpdateConsole(0.0f);
    ASSERT_EQ(console_->lines.size(), 128u);
    EXPECT_EQ(console_->lines.front(), vzString(u"newest"));
}

TEST_F(ConsoleTest, DispatchOrderAndUnknownCommands) {
    std::vector<std::string> log;
    NamedCommand b(u"X", "bottom", &log), t(u"X", "top", &log), c(u"X", "current", &log);
    NamedCommand onlyStacked(u"Y", "stacked", &log), engineOwn(u"Y", "engine", &log);
    vzMLP bottom, top, current;  // after the commands: modules go first
    bottom.AddCommand(&b);
    top.AddCommand(&t);
    current.AddCommand(&c);
    top.AddCommand(&onlyStacked);
    engine_->AddCommand(&engineOwn);
    engine_->SetModule(&bottom, false);
    engine_->PushModule(&top, false);
    engine_->PushModule(&current, false);  // stack: null, bottom, top
    // X is known to all three modules, Y to the stacked top module and the engine, and the last
    // two lines to nobody.
    console_->QueueCommand(u"X ARG");
    console_->QueueCommand(u"Y");
    console_->QueueCommand(u"NOSUCH 1");
    console_->QueueCommand(u"");
    const size_t consoleLines = console_->lines.size();
    engine_->RunCommandQueue();
    // Every stacked module runs, then the current one; a stacked success keeps the engine out.
    EXPECT_EQ(log, (std::vector<std::string>{"bottom:ARG", "top:ARG", "current:ARG", "stacked:"}));
    // The two added lines come from "NOSUCH 1" and from the empty command, which counts as
    // unrecognized too. The message goes to the console but must not reach the log sink.
    ASSERT_EQ(console_->lines.size(), consoleLines + 2);
    EXPECT_EQ(console_->lines[0], vzString(u"Command not recognized"));
    EXPECT_EQ(console_->lines[1], vzString(u"Command not recognized"));
    for (const vzString& line : sink_.lines) EXPECT_NE(line, vzString(u"Command not recognized"));
    // The command and the modules are locals, while the engine lives on until TearDown, so they
    // are taken out before they go out of scope.
    engine_->RemoveCommand(&engineOwn);
    engine_->SetModule(nullptr, false);
}

TEST_F(ConsoleTest, SwitchCommandsAndSettings) {
    // Queues and dispatches in one step, so each check sees the effect of the line just run.
    const auto run = [&](const char16_t* line) {
        console_->QueueCommand(line);
        engine_->RunCommandQueue();
    };
    run(u"FPS");
    run(u"FPS");
    EXPECT_EQ(engine_->flags & ENGINE_SHOW_FPS, 0u);  // toggled back off
    run(u"FPS 1");
    run(u"FPS 1");
    EXPECT_NE(engine_->flags & ENGINE_SHOW_FPS, 0u);  // stays on
    run(u"TEXSWITCH 1");
    EXPECT_NE(engine_->flags & ENGINE_SHOW_TEXSWITCH, 0u);

    // 0.01 is the lowest scale: negative, zero and non-numeric arguments all end there. "T   2"
    // leaves "  2" after the split, and the leading spaces do not spoil the number.
    struct Case {
        const char16_t* line;
        float scale;
    } scales[] = {{u"T 0.5", 0.5f}, {u"T -3", 0.01f}, {u"T 0", 0.01f}, {u"T ABC", 0.01f}, {u"T   2", 2.0f}};
    for (const Case& c : scales) {
        run(c.line);
        EXPECT_FLOAT_EQ(engine_->timeScale, c.scale) << NarrowFromWide(c.line);
    }

    run(u"SLEEPTIME 0");
    EXPECT_EQ(engine_->fixedSleep, 0.0f);
    // A negative time is kept as negative, not raised to 0.
    run(u"SLEEPTIME -1");
    EXPECT_LT(engine_->fixedSleep, 0.0f);

    run(u"SETWARNINGLEVEL 2");
    EXPECT_EQ(Logger().GetLevel(), 2);
    // Without an argument the level becomes 3, not the 2 set just before.
    run(u"SETWARNINGLEVEL");
    EXPECT_EQ(Logger().GetLevel(), 3);

    // Set by hand so that the check after EXIT cannot pass merely because the engine was never
    // running.
    engine_->flags |= ENGINE_RUN;
    run(u"EXIT");
    EXPECT_FALSE(engine_->Running());
}

TEST_F(ConsoleTest, PrintStackListsEntriesAndNulls) {
    vzMLP a;
    a.name = u"A";
    engine_->PushModule(&a, false);  // stack: null; current A
    // The whole list of lines is compared below, so anything logged earlier has to go first.
    sink_.lines.clear();
    console_->QueueCommand(u"PRINTMLPSTACK");
    engine_->RunCommandQueue();
    // The count includes the current module: one stacked null plus A makes 2, with the current one
    // listed last.
    EXPECT_EQ(sink_.lines, (std::vector<vzString>{u"MLPStack has 2 entries", u"0. null", u"1. A"}));
    engine_->SetModule(nullptr, false);
}
