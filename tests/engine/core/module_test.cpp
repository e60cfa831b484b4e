/*
 * Drives a vzModuleStack with fake screens and checks what it does to them. A Screen appends its
 * tag and the called method to g_calls, so one list comparison covers both which modules were
 * reached and in what order. The tests place modules with SetModule, PushModule or PushModuleFade,
 * set fades by hand where a rule depends on them, clear g_calls and run one step such as
 * RemoveBeforeRender, UpdateModules or RenderModules. Names lists the stacked modules bottom
 * first. The last test leaves the stack aside and covers a module's own command map.
 */
#include "engine/core/module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/logger.h"
#include "tests/support/log_capture.h"

namespace {

std::vector<std::string> g_calls;

// tag is a narrow copy for g_calls and Names, while name is the engine's own field and the one
// that Print writes.
class Screen : public vzMLP {
public:
    Screen(const char* screenName, float fadeValue = 1.0f, uint32_t flagBits = 0) : tag(screenName) {
        name = vzString::FromNarrow(screenName);
        fade = fadeValue;
        flags = flagBits;
    }
    void Input() override { g_calls.push_back(tag + ".Input"); }
    void Update() override { g_calls.push_back(tag + ".Update"); }
    void Render() override { g_calls.push_back(tag + ".Render"); }
    void Activate() override { g_calls.push_back(tag + ".Activate"); }
    void Deactivate() override { g_calls.push_back(tag + ".Deactivate"); }
    void Removed() override { g_calls.push_back(tag + ".Removed"); }
    std::string tag;
};

std::vector<std::string> Names(const vzModuleStack& stack) {
    std::vector<std::string> out;
    // The cast holds because these tests stack nothing but Screens and null; a null entry is a
    // legal member of the stack.
    for (vzMLP* m : stack.Stacked()) out.push_back(m != nullptr ? static_cast<Screen*>(m)->tag : "null");
    return out;
}

class Modules : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
};

TEST_F(Modules, RemovalBeforeRenderFollowsTheHighestFullyShownModule) {
    struct Case {
        const char* what;
        std::vector<float> fades;  // stacked, bottom first
        std::vector<uint32_t> flags;  // per stacked module
        float current;
        std::vector<std::string> left;  // stacked after the rule
    };
    // The rule has two branches. With current at 1.0 the entries without MLP_KEEP_ON_STACK go.
    // Otherwise the topmost stacked entry at 1.0 is the limit: with fades {0.5, 1.0, 0.2} that is
    // s1, so s0 goes while s1 and the fading s2 above it stay. With no entry at 1.0 there is no
    // limit, and nothing goes.
    const Case cases[] = {
        {"current fully shown removes all", {1.0f, 0.5f}, {0, 0}, 1.0f, {}},
        {"current fully shown keeps flag 4", {1.0f, 0.5f}, {MLP_KEEP_ON_STACK, 0}, 1.0f, {"s0"}},
        {"fading current keeps the top fully shown and above", {0.5f, 1.0f, 0.2f}, {0, 0, 0}, 0.3f, {"s1", "s2"}},
        {"everything under the highest fully shown goes", {1.0f, 0.5f, 1.0f}, {0, 0, 0}, 0.3f, {"s2"}},
        {"flag 4 under it stays", {1.0f, 0.5f, 1.0f}, {MLP_KEEP_ON_STACK, 0, 0}, 0.3f, {"s0", "s2"}},
        {"none fully shown removes nothing", {0.5f, 0.2f}, {0, 0}, 0.3f, {"s0", "s1"}},
        {"modules above the highest fully shown stay", {1.0f, 1.0f, 0.5f}, {0, 0, 0}, 0.0f, {"s1", "s2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<Screen>> owned;
        for (size_t i = 0; i < c.fades.size(); ++i)
            owned.push_back(std::make_unique<Screen>(("s" + std::to_string(i)).c_str(), c.fades[i], c.flags[i]));
        std::vector<Screen*> screens;
        for (auto& o : owned) screens.push_back(o.get());
        Screen current("cur", c.current);
        vzModuleStack s;
        // Pushing stacks whatever is current, so each round makes a screen current, pushes over it
        // and then drops the pusher with SetModule(nullptr), which replaces without stacking. Two
        // rounds leave s0, s1 on the stack and a null current.
        for (Screen* screen : screens) {
            s.SetModule(screen, false);
            s.PushModule(&current, false);  // stacks `screen`
            s.SetModule(nullptr, false);
        }
        // PushModule stacked each screen; the SetModule(null) left no further entries.
        current.fade = c.current;
        // Written back after stacking, so that the rule sees the case's fades whatever the set-up
        // calls did to them.
        for (size_t i = 0; i < screens.size(); ++i) screens[i]->fade = c.fades[i];
        s.SetModule(&current, false);
        ASSERT_EQ(s.Stacked().size(), screens.size());
        g_calls.clear();
        s.RemoveBeforeRender();
        EXPECT_EQ(Names(s), c.left);
        size_t removed = 0;
        for (const std::string& call : g_calls) removed += call.ends_with(".Removed") ? 1 : 0;
        EXPECT_EQ(removed, screens.size() - c.left.size()) << "each removed module hears of it once";
    }
}

TEST_F(Modules, InputSwitchToFullyShownMenuKeepsTheFlaggedGame) {
    Screen game("game", 1.0f, MLP_UPDATE_STACKED | MLP_KEEP_ON_STACK);
    Screen hud("hud", 1.0f);
    Screen menu("menu");
    vzModuleStack s;
    s.SetModule(&hud, true);
    s.PushModule(&game, true);  // stacks hud
    // PushModule with true started game at fade 0, so it is set fully shown by hand before the
    // menu covers it. The unflagged hud beneath is the entry that the switch is expected to
    // remove.
    game.fade = 1.0f;
    // Escape during the game's input pushes the main menu fully shown.
    s.PushModuleFade(&menu, false);
    EXPECT_EQ(menu.fade, 1.0f);
    s.RemoveAfterInputSwitch();
    EXPECT_EQ(Names(s), (std::vector<std::string>{"game"}));
    g_calls.clear();
    s.UpdateModules(s.Current(), true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"game.Update", "menu.Update"})) << "the game goes on under the menu";

    // A switch to a module that is still hidden removes nothing.
    Screen options("options");
    // true starts options at fade 0, so the menu, now stacked, is the highest fully shown entry
    // and has to stay. The game lies under it but is kept by its flag.
    s.PushModuleFade(&options, true);
    s.RemoveAfterUpdateSwitch();
    EXPECT_EQ(Names(s), (std::vector<std::string>{"game", "menu"}));
}

TEST_F(Modules, ScreenFadingInOverAnotherRendersOnTopUntilFullyShown) {
    Screen a("A");
    Screen b("B");
    vzModuleStack s;
    s.SetModule(&a, true);
    s.PushModule(&b, true);
    EXPECT_EQ(b.fade, 0.0f);
    EXPECT_EQ(s.Previous(), &a);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Activate", "A.Deactivate", "B.Activate"}));
    for (float f : {0.0f, 0.5f}) {
        g_calls.clear();
        b.fade = f;
        s.RenderModules(true);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Render", "B.Render"}));
    }
    g_calls.clear();
    // At 1.0 the removal runs inside RenderModules before anything is drawn, so A gets Removed in
    // place of Render. It gets no second Deactivate, having had one when B was pushed.
    b.fade = 1.0f;
    s.RenderModules(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Removed", "B.Render"}));
    EXPECT_TRUE(s.Stacked().empty());

    // Without the stack only the current module renders, and nothing is removed.
    Screen c("C");
    s.PushModule(&c, false);
    g_calls.clear();
    s.RenderModules(false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C.Render"}));
    EXPECT_EQ(s.Stacked().size(), 1u);
}

TEST_F(Modules, StackedUpdatesRunBottomFirstAndSkipNulls) {
    Screen low("low", 1.0f, MLP_UPDATE_STACKED);
    Screen idle("idle", 1.0f);
    Screen high("high", 1.0f, MLP_UPDATE_STACKED | MLP_KEEP_ON_STACK);
    Screen top("top");
    vzModuleStack s;
    s.PushModule(&low, false);  // stacks a null current
    s.PushModule(&idle, false);
    s.PushModule(&high, false);
    s.PushModule(&top, false);
    EXPECT_EQ(Names(s), (std::vector<std::string>{"null", "low", "idle", "high"}));
    g_calls.clear();
    s.UpdateModules(&top, true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"low.Update", "high.Update", "top.Update"}));
    g_calls.clear();
    s.UpdateModules(&top, false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"top.Update"}));
    // A fully shown top clears low and idle from the stack; high survives by its flag, and low's
    // MLP_UPDATE_STACKED does not protect it.
    top.fade = 1.0f;
    s.RemoveBeforeRender();
    EXPECT_EQ(Names(s), (std::vector<std::string>{"null", "high"})) << "null entries are never touched";
}

TEST_F(Modules, SetModuleOnItselfRestartsIt) {
    Screen a("A");
    vzModuleStack s;
    s.SetModule(&a, true);
    a.activeTime = 5.0f;
    g_calls.clear();
    s.SetModule(&a, true);
    // Setting the current module again runs the whole switch instead of returning early, with
    // Deactivate before Activate, and the module becomes its own Previous.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Deactivate", "A.Activate"}));
    EXPECT_EQ(a.activeTime, 0.0f);
    EXPECT_EQ(s.Previous(), &a);
    EXPECT_TRUE(s.Stacked().empty());
    g_calls.clear();
    s.SetModule(nullptr, false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Deactivate"})) << "no Removed for a replaced module";
}

TEST_F(Modules, PushModuleFadeAlwaysActivates) {
    Screen a("A");
    Screen b("B");
    vzModuleStack s;
    // With false, SetModule leaves out Activate, which is why the list expected below starts with
    // A.Deactivate. The flag of PushModuleFade means something else: true starts the module at
    // fade 0, false at 1.0.
    s.SetModule(&a, false);
    a.activeTime = 2.0f;
    b.activeTime = 3.0f;
    s.PushModuleFade(&b, true);
    EXPECT_EQ(b.fade, 0.0f);
    EXPECT_EQ(b.activeTime, 0.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Deactivate", "B.Activate"}));
    EXPECT_EQ(s.Current(), &b);
    EXPECT_EQ(Names(s), (std::vector<std::string>{"A"}));
}

TEST_F(Modules, PrintListsEntriesAndCurrent) {
    Screen a("A");
    Screen b("B");
    vzModuleStack s;
    s.PushModule(&a, false);
    s.PushModule(&b, false);
    testsupport::LineRecorder sink;
    // The sink is a local of this test, so it has to leave the shared logger before the test
    // returns.
    Logger().AddSink(&sink);
    s.Print();
    s.SetModule(nullptr, false);
    s.Print();
    Logger().RemoveSink(&sink);
    // The count includes the current module: two stacked entries and current make 3. Current is
    // printed last under the next index, even when it is null.
    EXPECT_EQ(sink.Narrow(), (std::vector<std::string>{"MLPStack has 3 entries", "0. null", "1. A", "2. B",
                                                       "MLPStack has 3 entries", "0. null", "1. A", "2. null"}));
}

class Count : public vzConsoleCommand {
public:
    explicit Count(const char16_t* commandName) : vzConsoleCommand(commandName) {}
    void Execute(const vzString& arguments) override {
        ++runs;
        last = arguments;
    }
    int runs = 0;
    vzString last;
};

TEST_F(Modules, CommandMapMatchesExactNamesAndFirstWins) {
    Count fps(u"FPS");
    Count other(u"FPS");
    {
        Screen m("M");
        EXPECT_EQ(m.name, vzString(u"M"));
        m.AddCommand(&fps);
        m.AddCommand(&other);
        m.AddCommand(nullptr);
        EXPECT_EQ(fps.owner, &m);
        EXPECT_EQ(other.owner, nullptr) << "the second command of a name is not added";

        EXPECT_TRUE(m.ExecuteCommand(u"FPS", u"1"));
        EXPECT_EQ(fps.runs, 1);
        EXPECT_EQ(fps.last, vzString(u"1"));
        EXPECT_EQ(other.runs, 0);
        EXPECT_FALSE(m.ExecuteCommand(u"fps", u"")) << "names compare exactly";
        EXPECT_FALSE(m.ExecuteCommand(u"", u""));

        // Removal has to go by the command object and not by its name: other is called FPS too,
        // and a match by name would unregister fps.
        m.RemoveCommand(&other);  // never added: the registered one stays
        EXPECT_TRUE(m.ExecuteCommand(u"FPS", u""));
        m.RemoveCommand(&fps);
        EXPECT_EQ(fps.owner, nullptr);
        EXPECT_FALSE(m.ExecuteCommand(u"FPS", u""));
        // Added again so that m still owns fps when the block ends. fps outlives m, and an owner
        // left set would point at a destroyed module.
        m.AddCommand(&fps);
    }
    EXPECT_EQ(fps.owner, nullptr) << "a destroyed module leaves no owner behind";

    vzMLP plain;
    EXPECT_EQ(plain.name, vzString(u"Unknown MLP"));
    EXPECT_EQ(plain.fade, 0.0f);
    EXPECT_EQ(plain.flags, 0u);
}

}  // namespace
