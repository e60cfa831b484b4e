// The items of a menu page: text lines, labels, action buttons, sliders, choice lists and
// key-binding editors. Each draws itself with the engine's sprite renderer in the virtual
// 800 x 600 screen, answers mouse hits and keys, pulses while it has the focus and plays the
// interface sounds (every one a 2D one-shot at InterfaceSoundGroup's volume).
//
// An item that edits a setting talks to a value object (vzMenuValueOf<T>) that the front end
// supplies: the item hands it a new value through Set, which applies it to the settings and may
// change it; the item then stores the (possibly changed) value as the value's current one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"

class vzFont;
class vzSound;
class vzTexture;
class vzMenuItem;

// State bits of vzMenuItem::state.
constexpr uint32_t MENU_ITEM_FOCUSED = 1u << 0;
constexpr uint32_t MENU_ITEM_ENABLED = 1u << 1;
constexpr uint32_t MENU_ITEM_FULL_COLOUR = 1u << 2;  // drawn in full colour even when disabled
constexpr uint32_t MENU_ITEM_FOCUSABLE = 1u << 4;

// Input bits of vzMenuItem::inputFlags.
constexpr uint32_t MENU_INPUT_BY_SHORTCUT = 1u << 0;  // being focused by a key shortcut
constexpr uint32_t MENU_INPUT_WANTED = 1u << 1;  // receives Input while focused

// The value object of the front end behind an item.
class vzMenuValue {
public:
    vzMenuValue() = default;
    virtual ~vzMenuValue() = default;
    vzMenuValue(const vzMenuValue&) = delete;
    vzMenuValue& operator=(const vzMenuValue&) = delete;

    vzMenuItem* item = nullptr;  // set by the item's constructor
};

template <class T>
class vzMenuValueOf : public vzMenuValue {
public:
    // Applies the new value to the settings; it may change it. The item stores it as the
    // current value after the call.
    virtual void Set(T& newValue) { (void)newValue; }

    T value{};  // the current value
};

// The binding of one action: two (key code, key name) pairs; code -1 is no key.
struct vzKeyBinding {
    int32_t codes[2] = {-1, -1};
    vzString names[2];
};

using vzMenuSliderValue = vzMenuValueOf<float>;  // 0..1
using vzMenuChoiceValue = vzMenuValueOf<int32_t>;  // option index
using vzMenuActionValue = vzMenuValueOf<uint8_t>;  // false, then true when chosen
using vzMenuKeyValue = vzMenuValueOf<vzKeyBinding>;  // a whole binding record

class vzMenuItem {
public:
    vzMenuItem() = default;
    virtual ~vzMenuItem() = default;
    vzMenuItem(const vzMenuItem&) = delete;
    vzMenuItem& operator=(const vzMenuItem&) = delete;

    // Moves the hit rectangle (keeping its size) to x (x - width / 2 when centred), y, and the
    // position with it.
    virtual void SetPosition(const vzIntPoint& point, bool centred);
    // The cursor inside the rectangle (shifted by (-2, +2) while focused): true when enabled; a
    // disabled item answers a click (mouse button 1 or 2) with "False.WAV".
    virtual bool HitTest(const vzIntPoint& cursor);
    // False when disabled, or not focusable and not being focused by a shortcut; otherwise the
    // focused bit becomes f.
    virtual bool SetFocus(bool f);
    // Mouse buttons 1 and 2 with repeat over the item choose 1 and 2, buttons 3 and 4 choose
    // 3, Enter and keypad Enter choose 0.
    virtual void Input(const vzIntPoint& cursor);
    virtual void Update(float frameTime);
    virtual void Render();
    virtual void Choose(int32_t kind);
    // Disabling drops the focus first.
    virtual void SetEnabled(bool enabled);

    bool IsFocused() const { return (state & MENU_ITEM_FOCUSED) != 0; }
    bool IsEnabled() const { return (state & MENU_ITEM_ENABLED) != 0; }
    // The top-left corner of the placement.
    vzIntPoint Position() const { return vzIntPoint{placement.left, placement.top}; }

    vzIntRect placement;  // virtual 800 x 600 units; its top-left corner is the position
    uint32_t inputFlags = MENU_INPUT_WANTED;
    vzIntRect rect;  // the hit area
    uint32_t state = MENU_ITEM_ENABLED | MENU_ITEM_FOCUSABLE;
    float repeatDelay = 0.25f;
    float repeatInterval = 0.05f;
    vzColour colour{1.0f, 1.0f, 1.0f, 1.0f};

protected:
    // The rule of HitTest for one rectangle (already shifted as needed).
    bool TestRect(const vzIntRect& r, const vzIntPoint& cursor);
};

// A line of text in a font (the engine's default font when none is given).
class vzMenuText : public vzMenuItem {
public:
    struct ExtraText {
        vzString text;
        int32_t x = 0;  // offset from the item's position
        int32_t y = 0;
        vzFont* font = nullptr;
    };

    vzMenuText(const vzString& text, vzFont* font);

    bool HitTest(const vzIntPoint& cursor) override;
    // Re-measures the rectangle and moves the pulse: 2 per second between 0.25 and 1 while
    // focused, back up to 1 at 4 per second otherwise.
    void Update(float frameTime) override;
    void Render() override;

    // The text colour: the item colour with alpha x pulse when enabled (or drawn in full
    // colour), otherwise tinted blue-grey.
    vzColour TextColour() const;
    // (-2, 2) while focused, else (0, 0).
    vzVec2 FocusShift() const;

    uint32_t pulseState = 0;  // bit 0: rising
    float pulse = 1.0f;
    vzFont* font = nullptr;
    vzString text;
    std::vector<ExtraText> extraTexts;
    vzIntPoint focusOffset{-2, 2};

protected:
    void Measure();
};

// A text that can never be focused or chosen; drawn in full colour unless greyed.
class vzMenuLabel : public vzMenuText {
public:
    vzMenuLabel(const vzString& text, bool greyed, vzFont* font);
    void Choose(int32_t) override {}
};

// A button: choosing it goes back to the previous module when there is one and tells the
// value (false, then true).
class vzMenuAction : public vzMenuText {
public:
    vzMenuAction(const vzString& text, vzMenuActionValue* value);
    void Choose(int32_t kind) override;

    vzMenuActionValue* actionValue = nullptr;

private:
    void SetAction(bool on);
};

// A 0..1 value on a bar ("Slider.VZT") with a preview sound ("Slider.WAV") whose pitch and pan
// follow the value and which fades out shortly after the last change.
class vzMenuSlider : public vzMenuText {
public:
    vzMenuSlider(const vzString& text, vzMenuSliderValue* value);

    // Clamps to 0..1, tells the value and restarts the preview.
    void SetValue(float v);

    bool HitTest(const vzIntPoint& cursor) override;
    bool SetFocus(bool f) override;
    // The arrow keys move the value by one full range per second; the left mouse button drags
    // it on the bar.
    void Input(const vzIntPoint& cursor) override;
    void Update(float frameTime) override;
    void Render() override;
    void Choose(int32_t) override {}

    // The bar's image size (0 without the bar texture).
    vzVec2 BarSize() const;

    vzMenuSliderValue* sliderValue = nullptr;
    float value = 0.0f;
    vzTexture* bar = nullptr;  // shared by every slider
    vzIntPoint barOffset{250, 0};
    vzFont* labelFont = nullptr;  // null: no minimum and maximum labels
    vzString minLabel;
    vzString maxLabel;

    // The shared preview sound and its fade timer.
    static vzSound* PreviewSound();
    static float previewTimer;
};

// One option of a list; Left and Right (or the mouse buttons) step through the enabled ones.
class vzMenuChoice : public vzMenuText {
public:
    vzMenuChoice(const vzString& text, const std::vector<vzString>& options, vzMenuChoiceValue* value, vzFont* font);

    void Next();
    void Previous();
    bool HitTest(const vzIntPoint& cursor) override;
    void Input(const vzIntPoint& cursor) override;
    void Render() override;
    // 0 and 1: next; 2: previous.
    void Choose(int32_t kind) override;

    // Marks option i as selectable or not (all are at construction).
    void SetOptionEnabled(int32_t i, bool enabled);

    vzMenuChoiceValue* choiceValue = nullptr;
    std::vector<vzString> options;
    std::vector<uint8_t> optionEnabled;
    int32_t value = 0;
    int32_t disabledDisplay = -1;  // the option shown while the item is disabled (-1: its value)
    vzIntPoint optionOffset{250, 0};
    bool changed = false;
    bool wrap = true;

private:
    void Select(int32_t i);
    // The option shown now, -1 for none.
    int32_t ShownOption() const;
};

// Edits a key binding of two columns: choosing it waits for the next input (a key, a mouse
// button or movement, a controller button, axis or slider), which goes into the current column.
class vzMenuKeyItem : public vzMenuText {
public:
    static constexpr int32_t kMaxNameWidth = 150;
    static constexpr int32_t kLastCapturedCode = 1510;

    vzMenuKeyItem(const vzString& text, vzMenuKeyValue* value);

    bool HitTest(const vzIntPoint& cursor) override;
    void Input(const vzIntPoint& cursor) override;
    void Render() override;
    // Starts or ends the waiting.
    void Choose(int32_t kind) override;

    // The column's key name as drawn: cut to 150 units and ended with "..." when longer.
    vzString DisplayName(int32_t column) const;
    const vzKeyBinding& Binding() const { return binding; }
    // Shows a binding set from outside (another item took its key, a profile was selected).
    void SetBinding(const vzKeyBinding& b) { binding = b; }

    vzMenuKeyValue* keyValue = nullptr;
    uint8_t waiting = 0;
    uint8_t twoColumns = 1;
    vzIntPoint columnOffsets[2] = {{250, 0}, {400, 0}};

    // The column being edited, shared by every key-binding item.
    static int32_t column;

private:
    // The first input of this poll, -1 when there is none.
    int32_t CaptureCode() const;
    void ApplyBinding();
    void RefreshNames();
    vzIntRect NameRect(int32_t c) const;

    vzKeyBinding binding;
};

// Frees what the items share (the slider's bar texture and preview sound); the engine calls it
// before its video and audio go.
void ReleaseMenuItemResources();
