// The widget toolkit and panels through the real input device (synthetic SDL events): clip and
// hit rectangles through nested scrolled frames, the scroll buttons' repeat timing, buttons and
// their hover sounds, key shortcuts, text lines, and the focus rules of panels.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/front_end.h"
#include "frontend/high_score.h"
#include "frontend/panel.h"
#include "frontend/widget_toolkit.h"
#include "tests/frontend/widget_fixture.h"

namespace {

using widgettest::Heard;
using widgettest::RecordingPanel;
using widgettest::WidgetTest;

// A panel at the position with the size and content height.
void Place(vzNewPanel& p, float x, float y, float w, float h, float contentHeight) {
    p.SetPosition(x, y);
    p.SetSize(w, h);
    p.SetViewSize(w, contentHeight);
}

TEST_F(WidgetTest, ClipAndHitRectanglesFollowNestedScrolledFrames) {
    // root (800x600) > outer (100,100 300x200, content 600) > inner (50,150 in outer's content,
    // 200x200) > a button at (10,20) in inner.
    vzNewPanel outer;
    vzNewPanel inner;
    vzButton button;
    Place(outer, 100, 100, 300, 200, 600);
    Place(inner, 50, 150, 200, 200, 200);
    button.placement.SetPosition(10, 20);
    button.placement.SetSize(100, 30);
    button.SetOwner(root.get());
    root->AddItem(&outer);
    outer.AddItem(&inner);
    inner.AddItem(&button);
    ASSERT_EQ(outer.scrolling, 1);
    ASSERT_EQ(inner.scrolling, 0);

    struct Case {
        int downSteps;  // ScrollDown steps of outer from the top
        vzRect innerVisible;
        float cutY;
        vzRect buttonHit;
        vzVec2 buttonView;
    };
    const Case cases[] = {
        // Inner sits at y 250: cut off by outer's bottom (300).
        {0, {150, 250, 350, 300}, 0, {160, 270, 260, 300}, {10, 20}},
        // 50 up: inner at 200, the button whole.
        {1, {150, 200, 350, 300}, 0, {160, 220, 260, 250}, {10, 20}},
        // 200 up: inner at 50, its top 50 cut by outer's top (100); the button (70..100) lies in
        // the cut-off part and can be hit nowhere.
        {4, {150, 100, 350, 250}, 50, {160, 100, 260, 100}, {10, -30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downSteps);
        outer.scrollY = 0;
        for (int i = 0; i < c.downSteps; ++i) outer.ScrollDown();
        EXPECT_EQ(outer.scrollY, -50.0f * static_cast<float>(c.downSteps));
        root->ComputeClip();
        outer.ComputeClip();
        inner.ComputeClip();
        EXPECT_EQ(inner.visibleRect.left, c.innerVisible.left);
        EXPECT_EQ(inner.visibleRect.top, c.innerVisible.top);
        EXPECT_EQ(inner.visibleRect.right, c.innerVisible.right);
        EXPECT_EQ(inner.visibleRect.bottom, c.innerVisible.bottom);
        EXPECT_EQ(inner.cutY, c.cutY);
        const vzRect hit = button.placement.ClipToParent();
        EXPECT_EQ(hit.top, c.buttonHit.top);
        EXPECT_EQ(hit.bottom, c.buttonHit.bottom);
        EXPECT_EQ(hit.left, c.buttonHit.left);
        EXPECT_EQ(button.placement.GetViewPosition(), c.buttonView);
    }

    // Scrolled 200 down: a click just inside the top of inner reaches no button; the frames
    // recompute their clips in the input step.
    ClickAt(170, 105);
    EXPECT_EQ(root->Count(msg::vzItemClicked.id), 0u);
    // Scrolled back to the top the button is at 270..300 and takes the click.
    outer.scrollY = 0;
    ClickAt(170, 285);
    EXPECT_EQ(root->heard, (std::vector<Heard>{{msg::vzItemClicked.id, button.id, 0, 0}}));
    // Beyond outer's bottom (the rest of the button) nothing is hit.
    root->heard.clear();
    button.placement.SetPosition(10, 40);  // 290..320
    ClickAt(170, 310);
    EXPECT_TRUE(root->heard.empty());
}

TEST_F(WidgetTest, HeldScrollButtonRepeatsAfterOneAndAHalfSecondsTwiceEveryInterval) {
    vzNewPanel frame;
    Place(frame, 100, 100, 200, 200, 5000);
    root->AddItem(&frame);
    // The down button: (280, 280)-(300, 300).
    MoveTo(290, 290);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
    std::vector<int> fired;
    const float dt = 0.0625f;  // exact in binary, so the timers carry no rounding
    float last = frame.scrollY;
    for (int f = 1; f <= 34; ++f) {
        Step(dt);
        if (frame.scrollY != last) fired.push_back(f);
        EXPECT_TRUE(frame.scrollY == last || frame.scrollY == last - 50.0f) << f;
        last = frame.scrollY;
    }
    // The press, then after 1.5 s held; from then on the timer restarts at 0 after passing
    // 0.15 s, which fires on that frame and on the next one.
    EXPECT_EQ(fired, (std::vector<int>{1, 25, 27, 28, 30, 31, 33, 34}));
    // Releasing resets the timers: a new press fires once, and not again before 1.5 s.
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, false);
    Step(dt);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
    last = frame.scrollY;
    int count = 0;
    for (int f = 1; f <= 24; ++f) {
        Step(dt);
        count += frame.scrollY != last ? 1 : 0;
        last = frame.scrollY;
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(frame.mouse.held, 1);
}

TEST_F(WidgetTest, FrameScrollingIsBoundedAndTheThumbDrags) {
    vzNewPanel frame;
    Place(frame, 100, 100, 200, 200, 400);
    root->AddItem(&frame);
    EXPECT_EQ(frame.step, 8.0f);
    frame.ScrollUp();
    EXPECT_EQ(frame.scrollY, 0.0f);
    for (int i = 0; i < 10; ++i) frame.ScrollDown();
    EXPECT_EQ(frame.scrollY, -200.0f);
    EXPECT_EQ(frame.fraction, 1.0f);
    // Content that fits: no scroll bar, the content height becomes the frame's, and the content
    // shows from the top again.
    frame.SetViewHeight(150);
    EXPECT_EQ(frame.scrolling, 0);
    EXPECT_EQ(frame.GetViewHeight(), 200.0f);
    EXPECT_EQ(frame.scrollY, 0.0f);

    // A press on the thumb (at 120..160) drags it: its centre follows the cursor's y.
    frame.SetViewHeight(400);
    MoveTo(290, 140);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
    Step();
    EXPECT_EQ(frame.dragging, 1);
    MoveTo(350, 200);  // sideways off the bar: the drag goes on
    Step();
    EXPECT_EQ(frame.dragging, 1);
    EXPECT_FLOAT_EQ(frame.fraction, (200.0f - 20.0f - 100.0f - 20.0f) / 120.0f);
    EXPECT_FLOAT_EQ(frame.scrollY, -200.0f * frame.fraction);
    MoveTo(350, 350);  // below the frame: the drag ends
    Step();
    EXPECT_EQ(frame.dragging, 0);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, false);
    Step();
    // A click on the track centres the thumb on the cursor.
    ClickAt(290, 270);
    EXPECT_EQ(frame.fraction, 1.0f);
    // The wheel scrolls only the frame that holds the focus.
    frame.scrollY = -100.0f;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    SDL_PushEvent(&wheel);
    Step();
    EXPECT_EQ(frame.scrollY, -100.0f);
    stack.Push(&frame);
    SDL_PushEvent(&wheel);
    Step();
    EXPECT_EQ(frame.scrollY, -50.0f);
}

TEST_F(WidgetTest, ButtonsTakeTheFocusPlayTheirSoundsAndReportClicks) {
    vzButton a, b;
    a.placement.SetPosition(100, 100);
    a.placement.SetSize(100, 30);
    b.placement.SetPosition(100, 130);
    b.placement.SetSize(100, 30);
    for (vzButton* x : {&a, &b}) {
        root->AddItem(x);
        x->SetOwner(root.get());
    }
    // Hovering pushes the button and plays one hover sound; sweeping on to the next within
    // 0.1 s stays silent (only the select menu advances the timer).
    MoveTo(110, 110);
    Step();
    EXPECT_EQ(stack.Top(), &a);
    EXPECT_EQ(a.label.pulse, 0);
    Step();
    EXPECT_EQ(a.label.pulse, 1);  // the focused button's caption pulses
    MoveTo(110, 140);
    Step();
    EXPECT_EQ(stack.Top(), &b);
    EXPECT_EQ(stack.Size(), 2);
    EXPECT_EQ(audio.played, std::vector<std::string>{"MOUSEOVER.WAV"});
    FrontEndHoverTimer = 0.2f;
    MoveTo(110, 110);
    Step();
    EXPECT_EQ(audio.Count("MOUSEOVER.WAV"), 2u);

    // A click plays "click.wav"; a refused one "false.wav" and is still reported. Both play at
    // the front end's group's volume, which nests in the menu group's.
    audio.played.clear();
    audio.volumes.clear();
    MenuSoundGroup().Add(&FrontEndSoundGroup());
    MenuSoundGroup().SetVolume(0.5f);
    FrontEndSoundGroup().SetVolume(0.4f);
    ClickAt(110, 110);
    b.refuse = 1;
    ClickAt(110, 140);
    MenuSoundGroup().SetVolume(1.0f);
    FrontEndSoundGroup().SetVolume(1.0f);
    MenuSoundGroup().Remove(&FrontEndSoundGroup());
    EXPECT_EQ(audio.played, (std::vector<std::string>{"CLICK.WAV", "FALSE.WAV"}));
    EXPECT_EQ(audio.volumes, (std::vector<float>{0.2f, 0.2f}));
    EXPECT_EQ(root->heard,
              (std::vector<Heard>{{msg::vzItemClicked.id, a.id, 0, 0}, {msg::vzItemClicked.id, b.id, 0, 0}}));

    // Without an owner a click reaches nobody; a hidden button ignores the mouse; an empty
    // stack stops every widget.
    root->heard.clear();
    a.SetOwner(nullptr);
    ClickAt(110, 110);
    b.SetVisible(0);
    ClickAt(110, 140);
    EXPECT_TRUE(root->heard.empty());
    b.SetVisible(1);
    vzWidgetStack empty;
    vzWidgetContext none{&empty, 0.02f};
    MoveTo(110, 140);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
    input.Poll(0.02f);
    b.HandleInput(none);
    EXPECT_TRUE(root->heard.empty());
    EXPECT_TRUE(empty.Empty());
}

TEST_F(WidgetTest, KeyShortcutsFireOnlyWhileNothingHasTheFocus) {
    vzButton button;
    button.placement.SetPosition(100, 100);
    button.placement.SetSize(100, 30);
    button.AddKeyShortcut(1, DIK_F1, u"click.wav");
    button.SetOwner(root.get());
    root->AddItem(&button);
    Tap(SDL_SCANCODE_F1);
    EXPECT_EQ(root->heard, (std::vector<Heard>{{msg::vzKeyDownMessage.id, button.id, DIK_F1, 0}}));
    EXPECT_EQ(audio.Count("CLICK.WAV"), 1u);
    // With the button hovered (on the stack above the root) the shortcut is silent.
    MoveTo(110, 110);
    Step();
    Tap(SDL_SCANCODE_F1);
    EXPECT_EQ(root->Count(msg::vzKeyDownMessage.id), 1u);
}

TEST_F(WidgetTest, TextLineEditsFiltersLimitsAndReportsTheEndOfEditing) {
    vzTextLine line;
    line.placement.SetPosition(100, 100);
    line.placement.SetSize(100, 20);  // room for (100 - 14) / 9 = 9 characters
    line.SetOwner(root.get());
    root->AddItem(&line);
    ClickAt(110, 105);
    ASSERT_EQ(line.editing, 1);
    EXPECT_EQ(stack.Top(), &line);
    for (char16_t c : std::u16string(u"hello world!")) input.TypeCharacter(c);
    Step();
    EXPECT_EQ(line.GetText(), u"hello wor");
    Tap(SDL_SCANCODE_HOME);
    Tap(SDL_SCANCODE_DELETE);
    Tap(SDL_SCANCODE_END);
    Tap(SDL_SCANCODE_BACKSPACE);
    Tap(SDL_SCANCODE_LEFT);
    input.TypeCharacter(u'X');
    Step();
    EXPECT_EQ(line.GetText(), u"ello wXo");
    EXPECT_EQ(line.caret, 7);
    testsupport::PushKey(SDL_SCANCODE_RETURN, true);
    Step();
    EXPECT_EQ(line.editing, 0);
    EXPECT_EQ(stack.Top(), root.get());
    EXPECT_EQ(root->heard, (std::vector<Heard>{{msg::vzItemStateChanged.id, line.id, 0, 1}}));
    testsupport::PushKey(SDL_SCANCODE_RETURN, false);
    Step();

    // Digits only; a click elsewhere ends editing with flag 0.
    root->heard.clear();
    line.SetText(u"");
    line.filter = 1;
    ClickAt(110, 105);
    for (char16_t c : std::u16string(u"a1b2\r3")) input.TypeCharacter(c);
    Step();
    EXPECT_EQ(line.GetText(), u"123");
    ClickAt(500, 500);
    EXPECT_EQ(line.editing, 0);
    EXPECT_EQ(root->heard, (std::vector<Heard>{{msg::vzItemStateChanged.id, line.id, 0, 0}}));

    // A locked line cannot start editing.
    line.locked = 1;
    ClickAt(110, 105);
    EXPECT_EQ(line.editing, 0);

    // A line narrower than its right margin has a negative width limit: the text is trimmed to
    // nothing and the input step still returns.
    line.locked = 0;
    line.placement.SetSize(10, 20);
    line.SetText(u"abc");
    Step();
    EXPECT_EQ(line.GetText(), u"");
}

TEST_F(WidgetTest, PanelsKeepTheRootAndMoveTheFocusBetweenChildPanels) {
    vzNewPanel left, right, nested;
    Place(left, 0, 0, 400, 600, 600);
    Place(right, 400, 0, 400, 600, 600);
    Place(nested, 50, 50, 100, 100, 100);
    root->AddItem(&left);
    root->AddItem(&right);
    left.AddItem(&nested);
    root->focusChildPanels = 1;
    // A click outside a root panel alone on the stack leaves it there.
    root->SetSize(100, 100);
    ClickAt(500, 500);
    EXPECT_EQ(stack.items, std::vector<vzItem*>{root.get()});
    root->SetSize(800, 600);

    // The innermost panel under the click replaces the focused one: the stack does not grow.
    ClickAt(500, 300);
    EXPECT_EQ(stack.items, std::vector<vzItem*>{&right});
    stack.items = {root.get()};
    ClickAt(100, 100);
    EXPECT_EQ(stack.items, std::vector<vzItem*>{&nested});
    // A focused child panel gives the focus back on a click outside it.
    stack.items = {root.get(), &nested};
    root->focusChildPanels = 0;
    ClickAt(300, 300);
    EXPECT_EQ(stack.items, std::vector<vzItem*>{root.get()});

    // Messages the class does not know answer 0; known ones 1.
    vzItemIdPayload p{7};
    EXPECT_EQ(left.HandleMessage(msg::vzItemClicked.id, &p, sizeof(p), 0), 0);
    EXPECT_FALSE(left.CanHandle(msg::vzItemClicked.id));
    EXPECT_EQ(root->HandleMessage(msg::vzItemClicked.id, &p, sizeof(p), 0), 1);
    EXPECT_EQ(root->HandleMessage(msg::vzKeyUpMessage.id, &p, sizeof(p), 0), 0);
    EXPECT_EQ(root->GetItem(1), &right);
    EXPECT_EQ(root->GetItem(2), nullptr);

    // Disabling a panel stops the input of its whole subtree.
    vzButton button;
    button.placement.SetPosition(10, 10);
    button.placement.SetSize(50, 20);
    button.SetOwner(root.get());
    nested.AddItem(&button);
    root->heard.clear();
    left.SetEnabledAll(0);
    ClickAt(75, 75);
    EXPECT_TRUE(root->heard.empty());
    left.SetEnabledAll(1);
    ClickAt(75, 75);
    EXPECT_EQ(root->Count(msg::vzItemClicked.id), 1u);
}

TEST_F(WidgetTest, AChildTakenOutAndDeletedByAHandlerIsNotCalled) {
    // The first button's click handler takes the second button out and deletes it (a screen
    // replacing a section); the panel's walk over its children must not reach it.
    vzButton first;
    auto second = std::make_unique<vzButton>();
    for (vzButton* b : {&first, second.get()}) {
        b->placement.SetSize(100, 100);
        b->SetOwner(root.get());
        root->AddItem(b);
    }
    root->onHeard = [&](const Heard& h) {
        if (h.id != first.id || second == nullptr) return;
        root->RemoveItem(second.get());
        stack.Remove(second.get());
        second.reset();
    };
    ClickAt(50, 50);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(root->heard, (std::vector<Heard>{{msg::vzItemClicked.id, first.id, 0, 0}}));
    EXPECT_EQ(root->children, std::vector<vzItem*>{&first});
}

TEST_F(WidgetTest, TheHighScorePanelTakesTheGameMessagesOnlyOnceShownAndItsBackButtonCloses) {
    vzNewHighScore panel;
    auto frame = [&](float dt) {
        input.Poll(dt);
        Engine().frameTime = dt;
        EXPECT_EQ(panel.HandleMessage(msg::vzUserInput.id, &dt, sizeof(dt), 0), 1);
        EXPECT_EQ(panel.HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0), 1);
    };
    auto click = [&](int x, int y) {
        MoveTo(x, y);
        testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
        frame(0.02f);
        testsupport::PushMouseButton(SDL_BUTTON_LEFT, false);
        frame(0.02f);
    };
    // "Back" in the 9-unit font: 36 wide, so the button stands at (714, 70), 200 x 30.
    click(720, 80);
    EXPECT_EQ(panel.closed, 0);
    EXPECT_TRUE(audio.played.empty());
    vzItemIdPayload early{panel.backButton.id};
    panel.HandleMessage(msg::vzItemClicked.id, &early, sizeof(early), 0);
    EXPECT_EQ(panel.closed, 0);

    panel.Refresh();
    ASSERT_EQ(panel.backButton.placement.x, 714.0f);
    click(720, 80);
    EXPECT_EQ(panel.closed, 1);
    EXPECT_EQ(audio.Count("CLICK.WAV"), 1u);
    EXPECT_EQ(panel.children.size(), 3u);
    // A second Refresh rebuilds the tables without doubling the children.
    panel.Refresh();
    EXPECT_EQ(panel.children.size(), 3u);
    EXPECT_EQ(panel.leftTable->headers.size(), 4u);
    EXPECT_EQ(panel.leftTable->headers[3].width, 80.0f);
    // A short payload is ignored.
    EXPECT_EQ(panel.HandleMessage(msg::vzItemClicked.id, &early, 2, 0), 1);
}

}  // namespace
