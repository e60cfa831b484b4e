// The click-to-type box through the real input device: starting by a click on the caption or the
// text, committing with Enter in both modes, the filters, the limits and freezing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontend/text_box.h"
#include "tests/frontend/widget_fixture.h"

namespace {

using widgettest::Heard;
using widgettest::WidgetTest;

class TextBoxTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        box.placement.SetPosition(100, 100);
        box.placement.SetSize(200, 20);  // room for (200 - 14) / 9 = 20 characters
        box.font = &font;
        box.caption = u"Name";  // 36 x 16 at (100, 100)
        box.textOffset = {50, 0};  // text rectangle from (150, 100), maxWidth x 16
        box.SetOwner(root.get());
        root->AddItem(&box);
    }
    void Type(const std::u16string& text) {
        for (char16_t c : text) input.TypeCharacter(c);
        Step();
    }
    void Enter() { Tap(SDL_SCANCODE_RETURN); }
    size_t Commits() const { return root->Count(msg::vzItemStateChanged.id); }

    vzTextBox box;
};

TEST_F(TextBoxTest, ClickStartsEditingOnlyOnTheCaptionOrTheText) {
    // Between the caption (100..136) and the text (150..): nothing; below both: nothing.
    ClickAt(140, 105);
    ClickAt(160, 120);
    EXPECT_EQ(box.editing, 0);
    Type(u"lost");
    EXPECT_EQ(box.GetText(), u"");

    ClickAt(120, 110);  // the caption alone
    ASSERT_EQ(box.editing, 1);
    EXPECT_EQ(stack.Top(), &box);
    Type(u"hello");
    EXPECT_EQ(box.GetText(), u"hello");
    input.TypeCharacter(8);  // backspace
    Step();
    EXPECT_EQ(box.GetText(), u"hell");

    // Enter commits once, ends editing and gives the focus back; typing no longer reaches it.
    Enter();
    EXPECT_EQ(box.editing, 0);
    EXPECT_EQ(box.committed, 1);
    EXPECT_EQ(stack.Top(), root.get());
    EXPECT_EQ(root->heard, (std::vector<Heard>{{msg::vzItemStateChanged.id, box.id, 0, 1}}));
    Type(u"x");
    EXPECT_EQ(box.GetText(), u"hell");

    ClickAt(155, 105);  // the text rectangle
    EXPECT_EQ(box.editing, 1);
}

TEST_F(TextBoxTest, AlwaysActiveCommitsRepeatedlyWithoutTouchingTheStack) {
    box.alwaysActive = 1;
    box.SetEditing(true);
    const std::vector<vzItem*> before = stack.items;
    Type(u"one");
    Enter();
    box.SetText(u"");
    Type(u"two");
    Enter();
    EXPECT_EQ(Commits(), 2u);
    EXPECT_EQ(box.editing, 1);
    EXPECT_EQ(stack.items, before);
    EXPECT_EQ(box.GetText(), u"two");
    // A click does not push it either.
    ClickAt(120, 105);
    EXPECT_EQ(stack.items, before);

    // Without an owner the commit is silent but recorded.
    box.SetOwner(nullptr);
    box.committed = 0;
    Enter();
    EXPECT_EQ(box.committed, 1);
    EXPECT_EQ(Commits(), 2u);
}

TEST_F(TextBoxTest, FiltersAndLimits) {
    box.alwaysActive = 1;
    box.SetEditing(true);
    struct Case {
        int32_t filter;
        std::u16string typed;
        std::u16string kept;
    };
    const Case cases[] = {
        {0, u"a-1 b", u"a-1 b"}, {1, u"a1b2", u"12"},     {2, u"a1b2", u"ab"},
        {3, u"a-1", u"a1"},      {3, u"\u00e91x", u"1x"},  // outside ASCII: neither digit nor letter
        {0, u"a\tb", u"ab"},  // control characters never stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        box.SetText(u"");
        box.filter = c.filter;
        Type(c.typed);
        EXPECT_EQ(box.GetText(), c.kept);
    }

    box.filter = 0;
    box.SetText(u"");
    Type(std::u16string(40, u'w'));
    EXPECT_EQ(box.GetText().Length(), 20);  // the box's width minus 14
    box.placement.SetSize(4000, 20);
    box.SetText(u"");
    Type(std::u16string(300, u'w'));
    EXPECT_EQ(box.GetText().Length(), 113);  // maxWidth 1024 / 9
    box.maxWidth = 1.0e6f;
    box.placement.SetSize(1.0e6f, 20);
    box.SetText(u"");
    Type(std::u16string(300, u'w'));
    EXPECT_EQ(box.GetText().Length(), 256);  // maxChars
    box.hasPicture = 1;
    box.pictureSize = {104, 20};
    Step();
    EXPECT_EQ(box.GetText().Length(), 10);  // the picture's width minus 14
}

TEST_F(TextBoxTest, FrozenTextHoldsTheSavedCopy) {
    box.alwaysActive = 1;
    box.SetEditing(true);
    Type(u"keep");
    box.Freeze(true);
    Type(u"more");
    EXPECT_EQ(box.GetText(), u"keep");
    input.TypeCharacter(8);
    Step();
    EXPECT_EQ(box.GetText(), u"keep");
    box.Freeze(false);
    Type(u"!");
    EXPECT_EQ(box.GetText(), u"keep!");
}

TEST_F(TextBoxTest, CaretBlinksWhileEditing) {
    vzWidgetContext context{&stack, 0.1f};
    box.Update(context);
    EXPECT_EQ(box.caretTime, 0.0f);
    box.SetEditing(true);
    box.Update(context);
    EXPECT_FLOAT_EQ(box.caretWave, std::sin(1.0f));
    for (int i = 0; i < 3; ++i) box.Update(context);
    EXPECT_LT(box.caretWave, 0.0f);  // sin(4): the caret is hidden
    box.SetEditing(false);
}

}  // namespace
