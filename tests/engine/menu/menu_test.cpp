// Menu pages and items driven through the real input device by synthetic SDL events (the frame
// time is the poll's argument), with the played one-shots recorded by name.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/di8_input.h"
#include "engine/menu/menu_items.h"
#include "engine/menu/menu_page.h"
#include "platform/dinput/dinput.h"
#include "tests/engine/menu/menu_fixture.h"
#include "tests/support/sdl_events.h"

namespace {

using testsupport::PushKey;
using testsupport::PushMouseButton;
using testsupport::PushMouseMotion;

using menutest::RecordedSound;
using menutest::RecordingAudio;

// A text item that records how it was chosen.
class Probe : public vzMenuText {
public:
    Probe(const char16_t* t, vzFont* f) : vzMenuText(t, f) {}
    void Choose(int32_t kind) override { chosen.push_back(kind); }
    std::vector<int32_t> chosen;
};

template <class T>
class RecordingValue : public vzMenuValueOf<T> {
public:
    void Set(T& v) override {
        seen.push_back(v);
        if (adjust) adjust(v);
    }
    std::vector<T> seen;
    std::function<void(T&)> adjust;
};

class MenuTest : public menutest::DevicesTest {
protected:
    void SetUp() override {
        input.systemCursor = {700, 500};
        OpenDevices("menu");
        vzEngine& e = Engine();
        e.flags = 0;
        e.modules = vzModuleStack{};
        vzMenuKeyItem::column = 0;
    }
    void TearDown() override {
        Engine().modules = vzModuleStack{};
        ReleaseMenuResources();
        CloseDevices();
    }

    static void Tap(SDL_Scancode sc) {
        PushKey(sc, true);
        PushKey(sc, false);
    }

    // One input step and one update of the page.
    void Step(vzMenuPage& page, float dt = 0.01f) {
        input.Poll(dt);
        Engine().frameTime = dt;
        page.Input();
        page.Update();
    }

    // A page of items placed 20 units apart from (100, 100); made current and activated.
    template <class... Items>
    vzMenuPage& MakePage(Items*... list) {
        page_ = std::make_unique<vzMenuPage>(u"Test page", u"");
        int32_t y = 100;
        for (vzMenuItem* item : {static_cast<vzMenuItem*>(list)...}) {
            item->SetPosition(vzIntPoint{100, y}, false);
            page_->AddItem(item);
            y += 20;
        }
        Engine().SetModule(page_.get(), true);
        audio.played.clear();
        return *page_;
    }

    std::unique_ptr<vzMenuPage> page_;
};

TEST_F(MenuTest, FocusWrapsSkipsRefusersAndPlaysOneSoundPerMove) {
    auto* label = new vzMenuLabel(u"Label", false, &font);
    vzMenuPage& page = MakePage(new Probe(u"Zero", &font), label, new Probe(u"Two", &font), new Probe(u"Three", &font));
    EXPECT_EQ(page.focus, 0);  // the remembered focus
    EXPECT_TRUE(page.items[0]->IsFocused());
    EXPECT_TRUE(audio.played.empty());

    // Focus on a refuser: false, nothing changes.
    EXPECT_FALSE(page.Focus(1));
    EXPECT_EQ(page.focus, 0);
    EXPECT_TRUE(page.Focus(4));  // modulo: item 0, already focused, silent
    EXPECT_TRUE(audio.played.empty());

    const struct {
        SDL_Scancode key;
        int32_t focus;
    } moves[] = {{SDL_SCANCODE_DOWN, 2}, {SDL_SCANCODE_DOWN, 3}, {SDL_SCANCODE_DOWN, 0},
                 {SDL_SCANCODE_UP, 3},   {SDL_SCANCODE_UP, 2},   {SDL_SCANCODE_UP, 0}};
    size_t n = 0;
    for (const auto& m : moves) {
        Tap(m.key);
        Step(page);
        ++n;
        EXPECT_EQ(page.focus, m.focus) << n;
        EXPECT_EQ(audio.played.size(), n);
        for (size_t i = 0; i < page.items.size(); ++i)
            EXPECT_EQ(page.items[i]->IsFocused(), static_cast<int32_t>(i) == m.focus) << n << " item " << i;
    }
    EXPECT_EQ(audio.Count("MENUMOVE.WAV"), n);

    // The mouse: moving over item 3 focuses it; clicking the focused item moves nothing.
    audio.played.clear();
    input.systemCursor = {105, 165};
    PushMouseMotion(3, 3);
    Step(page);
    EXPECT_EQ(page.focus, 3);
    PushMouseButton(SDL_BUTTON_LEFT, true);
    PushMouseButton(SDL_BUTTON_LEFT, false);
    Step(page);
    EXPECT_EQ(page.focus, 3);
    EXPECT_EQ(audio.played, std::vector<std::string>{"MENUMOVE.WAV"});
    EXPECT_EQ(static_cast<Probe*>(page.items[3].get())->chosen, std::vector<int32_t>{1});

    // Leaving plays "Menu.WAV" and unfocuses but keeps the index; coming back focuses the
    // remembered item.
    audio.played.clear();
    Engine().SetModule(nullptr, false);
    EXPECT_EQ(audio.played, std::vector<std::string>{"MENU.WAV"});
    EXPECT_EQ(page.focus, 3);
    EXPECT_FALSE(page.items[3]->IsFocused());
    Engine().SetModule(&page, true);
    EXPECT_EQ(page.focus, 0);
    EXPECT_TRUE(page.items[0]->IsFocused());
}

TEST_F(MenuTest, ShortcutFocusesAndChoosesItsItemAndEndsTheInputStep) {
    auto* hidden = new Probe(u"Hidden", &font);
    hidden->state &= ~MENU_ITEM_FOCUSABLE;  // only a shortcut can focus it
    auto* off = new Probe(u"Off", &font);
    off->SetEnabled(false);
    vzMenuPage& page = MakePage(new Probe(u"Zero", &font), hidden, off, new Probe(u"Three", &font));
    page.AddShortcut(DIK_S, 1);
    page.AddShortcut(DIK_D, 2);
    page.AddShortcut(DIK_F, 9);  // no such item: ignored
    EXPECT_EQ(page.shortcuts.size(), 2u);

    // S and Down in one poll: the shortcut wins and Down is not handled.
    Tap(SDL_SCANCODE_S);
    Tap(SDL_SCANCODE_DOWN);
    Step(page);
    EXPECT_EQ(page.focus, 1);
    EXPECT_EQ(hidden->chosen, std::vector<int32_t>{0});
    EXPECT_EQ(audio.Count("MENUMOVE.WAV"), 1u);
    EXPECT_EQ(hidden->inputFlags & MENU_INPUT_BY_SHORTCUT, 0u);

    // A shortcut to a disabled item fails, and the step goes on with Down (skipping the
    // disabled item and the unfocusable one never returns without its shortcut).
    Tap(SDL_SCANCODE_D);
    Tap(SDL_SCANCODE_DOWN);
    Step(page);
    EXPECT_TRUE(off->chosen.empty());
    EXPECT_EQ(page.focus, 3);
    Tap(SDL_SCANCODE_DOWN);
    Step(page);
    Tap(SDL_SCANCODE_DOWN);
    Step(page);
    EXPECT_EQ(page.focus, 3);  // 3 -> 0 -> 3
    EXPECT_EQ(hidden->chosen.size(), 1u);

    // With the keyboard off no shortcut or arrow is handled; Enter still reaches the item.
    page.SetKeyboardEnabled(false);
    Tap(SDL_SCANCODE_S);
    Tap(SDL_SCANCODE_RETURN);
    Step(page);
    EXPECT_EQ(page.focus, 3);
    EXPECT_EQ(static_cast<Probe*>(page.items[3].get())->chosen, std::vector<int32_t>{0});
}

TEST_F(MenuTest, HoldingDownRepeatsAfterAQuarterSecondThenEveryTwentieth) {
    page_ = std::make_unique<vzMenuPage>(u"Long", u"");
    for (int i = 0; i < 20; ++i) page_->AddItem(new Probe(u"Item", &font));
    Engine().SetModule(page_.get(), true);
    audio.played.clear();
    PushKey(SDL_SCANCODE_DOWN, true);
    std::vector<float> moved;
    const float dt = 0.01f;
    for (int frame = 0; frame <= 53; ++frame) {
        const int32_t before = page_->focus;
        Step(*page_, dt);
        if (page_->focus != before) moved.push_back(static_cast<float>(frame) * dt);
    }
    const float want[] = {0.0f, 0.30f, 0.35f, 0.40f, 0.45f, 0.50f};
    ASSERT_EQ(moved.size(), std::size(want));
    for (size_t i = 0; i < moved.size(); ++i) EXPECT_NEAR(moved[i], want[i], dt * 1.01f) << i;
    EXPECT_EQ(page_->focus, 6);
    EXPECT_EQ(audio.Count("MENUMOVE.WAV"), std::size(want));
}

TEST_F(MenuTest, DisabledItemsRefuseTheFocusAndAnswerClicksWithFalse) {
    auto* off = new vzMenuAction(u"Off", nullptr);
    off->SetEnabled(false);
    auto* label = new vzMenuLabel(u"Label", false, &font);
    auto* grey = new vzMenuLabel(u"Grey", true, &font);
    vzMenuPage& page = MakePage(new Probe(u"Zero", &font), off, label, grey);
    EXPECT_FALSE(off->SetFocus(true));

    // Hovering over the disabled item is silent; clicking it answers "False.WAV" once.
    input.systemCursor = {110, 125};
    PushMouseMotion(1, 1);
    Step(page);
    EXPECT_TRUE(audio.played.empty());
    EXPECT_EQ(page.focus, 0);
    PushMouseButton(SDL_BUTTON_LEFT, true);
    PushMouseButton(SDL_BUTTON_LEFT, false);
    Step(page);
    EXPECT_EQ(audio.played, std::vector<std::string>{"FALSE.WAV"});
    EXPECT_EQ(page.focus, 0);

    // Colours: a label not greyed in full colour, greyed ones and disabled items blue-grey.
    const vzColour full{1, 1, 1, 1};
    const vzColour tint{127.0f / 255.0f, 127.0f / 255.0f, 152.0f / 255.0f, 1.0f};
    EXPECT_EQ(label->TextColour(), full);
    EXPECT_EQ(grey->TextColour(), tint);
    EXPECT_EQ(off->TextColour(), tint);
    EXPECT_FALSE(label->SetFocus(true));

    // Disabling the focused item drops its focus, so it gets no more input.
    auto* zero = static_cast<Probe*>(page.items[0].get());
    zero->SetEnabled(false);
    EXPECT_FALSE(zero->IsFocused());
    Tap(SDL_SCANCODE_RETURN);
    Step(page);
    EXPECT_TRUE(zero->chosen.empty());
}

TEST_F(MenuTest, FocusedTextPulsesAndHitAreaShiftsWhenFocused) {
    auto* item = new Probe(u"Pulse", &font);  // 45 x 16 at (100, 100)
    MakePage(item);
    EXPECT_EQ(item->rect, (vzIntRect{100, 100, 145, 116}));
    ASSERT_TRUE(item->IsFocused());
    EXPECT_FALSE(item->HitTest({144, 100}));  // shifted to (98, 102)-(143, 118)
    EXPECT_TRUE(item->HitTest({98, 117}));
    // Down at 2/s to 0.25, up to 1, down again.
    const float expected[] = {0.8f, 0.6f, 0.4f, 0.25f, 0.45f, 0.65f, 0.85f, 1.0f, 0.8f};
    for (float e : expected) {
        item->Update(0.1f);
        EXPECT_NEAR(item->pulse, e, 1e-5f);
    }
    item->SetFocus(false);
    item->Update(0.1f);
    EXPECT_NEAR(item->pulse, 1.0f, 1e-5f);
    // Centred placement: integer division toward zero.
    item->SetPosition({300, 50}, true);
    EXPECT_EQ(item->rect, (vzIntRect{278, 50, 323, 66}));
    EXPECT_EQ(item->Position(), (vzIntPoint{278, 50}));
}

TEST_F(MenuTest, ChoiceWrapsSkipsDisabledOptionsAndAlwaysClicks) {
    RecordingValue<int32_t> value;
    value.value = 1;
    auto* choice = new vzMenuChoice(u"Detail", {u"Low", u"Medium", u"High", u"Ultra"}, &value, &font);
    EXPECT_EQ(value.item, choice);
    EXPECT_EQ(value.seen, std::vector<int32_t>{1});  // once at construction
    choice->SetOptionEnabled(2, false);
    MakePage(choice);

    const struct {
        int kind;  // 0 Next, 1 Previous
        int32_t value;
    } steps[] = {{0, 3}, {0, 0}, {1, 3}, {1, 1}, {1, 0}};
    for (const auto& s : steps) {
        if (s.kind == 0)
            choice->Next();
        else
            choice->Previous();
        EXPECT_EQ(choice->value, s.value);
        EXPECT_EQ(value.value, s.value);
    }
    EXPECT_EQ(audio.Count("CLICK.WAV"), std::size(steps));
    EXPECT_TRUE(choice->changed);

    // Choose: 0 and 1 step forward, 2 back, 3 nothing.
    choice->Choose(1);
    EXPECT_EQ(choice->value, 1);
    choice->Choose(2);
    EXPECT_EQ(choice->value, 0);
    choice->Choose(3);
    EXPECT_EQ(choice->value, 0);

    // Only the current option enabled: still a click, no change, no Set.
    for (int32_t i = 1; i < 4; ++i) choice->SetOptionEnabled(i, false);
    const size_t sets = value.seen.size();
    audio.played.clear();
    choice->Next();
    choice->Previous();
    EXPECT_EQ(choice->value, 0);
    EXPECT_EQ(value.seen.size(), sets);
    EXPECT_EQ(audio.Count("CLICK.WAV"), 2u);

    // Without wrapping the ends stay put, silently; the value's Set may change the value.
    for (int32_t i = 0; i < 4; ++i) choice->SetOptionEnabled(i, true);
    choice->wrap = false;
    audio.played.clear();
    choice->Previous();
    EXPECT_EQ(choice->value, 0);
    EXPECT_TRUE(audio.played.empty());
    value.adjust = [](int32_t& v) { v = std::min(v, 2); };
    for (int i = 0; i < 3; ++i) choice->Next();
    EXPECT_EQ(choice->value, 2);
    EXPECT_EQ(value.value, 2);

    // Right arrow through the page: the focused choice steps with key repeat.
    value.adjust = nullptr;
    choice->wrap = true;
    Tap(SDL_SCANCODE_RIGHT);
    Step(*page_);
    EXPECT_EQ(choice->value, 3);
}

TEST_F(MenuTest, KeyItemCapturesTheFirstCodeAndClearsDuplicates) {
    RecordingValue<vzKeyBinding> value;
    value.value.codes[0] = DIK_A;
    value.value.codes[1] = DIK_B;
    auto* keys = new vzMenuKeyItem(u"Fire", &value);
    EXPECT_EQ(value.item, keys);
    vzMenuPage& page = MakePage(keys);

    struct Case {
        const char* what;
        int32_t column;
        std::vector<SDL_Scancode> press;  // all in one poll
        int32_t mouseX;
        int32_t codes[2];
    };
    const Case cases[] = {
        // The lowest code pressed in the poll wins (K = 0x25 after J = 0x24).
        {"first code", 0, {SDL_SCANCODE_K, SDL_SCANCODE_J}, 0, {DIK_J, DIK_B}},
        // The second column takes the first column's key: the second is cleared.
        {"duplicate in second", 1, {SDL_SCANCODE_J}, 0, {DIK_J, -1}},
        {"mouse right", 1, {}, 12, {DIK_J, 264}},
        // The first column takes the second's: the second is cleared all the same.
        {"duplicate in first", 0, {}, 12, {264, -1}},
        {"mouse left", 1, {}, -6, {264, 263}},
    };
    for (const Case& c : cases) {
        vzMenuKeyItem::column = c.column;
        audio.played.clear();
        Tap(SDL_SCANCODE_RETURN);
        Step(page);
        ASSERT_EQ(keys->waiting, 1) << c.what;
        EXPECT_EQ(page.keyboardOn + page.mouseOn + page.cursorVisible, 0) << c.what;
        EXPECT_EQ(audio.played, std::vector<std::string>{"CLICK.WAV"}) << c.what;
        Step(page);  // nothing pressed or moved: still waiting
        EXPECT_EQ(keys->waiting, 1) << c.what;
        for (SDL_Scancode sc : c.press) Tap(sc);
        if (c.mouseX != 0) PushMouseMotion(c.mouseX, 0);
        Step(page);
        EXPECT_EQ(keys->waiting, 0) << c.what;
        EXPECT_EQ(page.keyboardOn + page.mouseOn + page.cursorVisible, 3) << c.what;
        for (int col = 0; col < 2; ++col) {
            EXPECT_EQ(keys->Binding().codes[col], c.codes[col]) << c.what << " column " << col;
            EXPECT_EQ(value.value.codes[col], c.codes[col]) << c.what << " column " << col;
            EXPECT_EQ(keys->Binding().names[col], input.GetKeyName(c.codes[col])) << c.what << " column " << col;
        }
    }

    // Right switches the column; Delete clears the current one.
    vzMenuKeyItem::column = 0;
    Tap(SDL_SCANCODE_RIGHT);
    Step(page);
    EXPECT_EQ(vzMenuKeyItem::column, 1);
    Tap(SDL_SCANCODE_DELETE);
    Step(page);
    EXPECT_EQ(value.value.codes[0], 264);
    EXPECT_EQ(value.value.codes[1], -1);
    EXPECT_EQ(value.value.names[1], input.GetKeyName(-1));
}

TEST_F(MenuTest, KeyNamesLongerThan150UnitsAreCutWithDots) {
    RecordingValue<vzKeyBinding> value;
    value.value.names[0] = u"ABCDEFGHIJKLMNOPQRST";  // 20 x 9 = 180
    value.value.names[1] = u"ABCDEFGHIJKLMNOP";  // 16 x 9 = 144
    vzMenuKeyItem keys(u"Fire", &value);
    EXPECT_EQ(keys.DisplayName(0), u"ABCDEFGHIJKLMNOP...");
    EXPECT_EQ(keys.DisplayName(1), u"ABCDEFGHIJKLMNOP");
    // The cut name is what a click hits: column 1 from x + 400 over its width.
    keys.SetPosition({0, 0}, false);
    EXPECT_TRUE(keys.HitTest({250 + 170, 5}));
    EXPECT_EQ(vzMenuKeyItem::column, 0);
    EXPECT_TRUE(keys.HitTest({400 + 140, 5}));
    EXPECT_EQ(vzMenuKeyItem::column, 1);
    EXPECT_FALSE(keys.HitTest({400 + 150, 5}));
}

TEST_F(MenuTest, SliderFollowsTheArrowsWithAPreviewThatFadesOut) {
    RecordingValue<float> value;
    value.value = 0.0f;
    auto* slider = new vzMenuSlider(u"Volume", &value);
    EXPECT_EQ(value.seen, std::vector<float>{0.0f});
    auto* preview = static_cast<RecordedSound*>(vzMenuSlider::PreviewSound());
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(NarrowFromWide(preview->name).find("SLIDER.WAV"), std::string::npos);
    vzMenuPage& page = MakePage(slider);

    PushKey(SDL_SCANCODE_RIGHT, true);
    for (int i = 0; i < 10; ++i) Step(page, 0.05f);
    EXPECT_NEAR(slider->value, 0.5f, 1e-5f);
    EXPECT_NEAR(value.value, 0.5f, 1e-5f);
    EXPECT_NEAR(preview->pitch, 1.5f, 1e-5f);
    EXPECT_NEAR(preview->pan, 0.0f, 1e-5f);
    EXPECT_EQ(preview->plays, 1);
    EXPECT_TRUE(preview->looping && preview->playing);
    for (int i = 0; i < 12; ++i) Step(page, 0.05f);
    EXPECT_EQ(slider->value, 1.0f);  // clamped
    // Every held frame set the timer to 1 and its update took it to 0.5; released, the
    // preview fades to 0 in the next frame and stops in the one after (0.1 s).
    EXPECT_NEAR(vzMenuSlider::previewTimer, 0.5f, 1e-5f);
    PushKey(SDL_SCANCODE_RIGHT, false);
    Step(page, 0.05f);
    EXPECT_TRUE(preview->playing);
    EXPECT_NEAR(preview->GetVolume(), 0.5f, 1e-5f);
    Step(page, 0.05f);
    EXPECT_FALSE(preview->playing);

    // Losing the focus stops the preview at once.
    slider->SetValue(0.25f);
    EXPECT_TRUE(preview->playing);
    slider->SetFocus(false);
    EXPECT_FALSE(preview->playing);
}

TEST_F(MenuTest, BackActionPushesThePreviousModule) {
    vzMenuPage before(u"Before", u"");
    RecordingValue<uint8_t> value;
    auto* back = new vzMenuAction(u"Back", &value);
    vzMenuPage& page = MakePage(back);
    // No previous module: only the value hears of it.
    back->Choose(0);
    EXPECT_EQ(value.seen, std::vector<uint8_t>{1});
    EXPECT_TRUE(audio.played.empty());

    Engine().flags |= ENGINE_STACK;
    Engine().SetModule(&before, true);
    Engine().SetModule(&page, true);
    value.seen.clear();
    audio.played.clear();
    back->Choose(1);
    EXPECT_EQ((value.seen), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(Engine().CurrentModule(), &before);
    EXPECT_EQ(audio.played, (std::vector<std::string>{"MENU.WAV", "BACK.WAV"}));  // leaving, then back
    Engine().modules = vzModuleStack{};  // `before` goes first
}

}  // namespace
