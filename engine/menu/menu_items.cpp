/*
 * Runs the lines of a menu: it measures and draws them, tests the cursor against them and turns
 * polled keys, mouse and controller input into new setting values. The text item supplies
 * measuring, pulse and colour, and the slider, choice and key items add a second area beside the
 * text that has its own drawing and hit test. Update refreshes the text's hit rectangle and the
 * pulse that Render and HitTest then use. A new value goes through the value object's Set as a
 * local copy, and what Set leaves in it is stored in both the value object and the item. All
 * sliders share one bar texture and one sound, and all key items share the current column.
 */
#include "engine/menu/menu_items.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/menu/menu_page.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"

namespace {

constexpr uint32_t kTextFlags = AlignTop | AlignLeft;  // 9

// The shared slider resources.
vzTexture* gSliderBar = nullptr;
// Both shared pointers are filled by the first slider that finds the video or audio present, and
// cleared by ReleaseMenuItemResources.
vzSound* gSliderSound = nullptr;

vzInput* InputDevice() { return Engine().input; }

// The fraction is cut off, so a text 57.8 units wide counts as 57.
int32_t TextWidth(vzFont* font, const vzString& text) {
    return font != nullptr ? static_cast<int32_t>(font->MeasureText(text)) : 0;
}

int32_t FontSize(vzFont* font) { return font != nullptr ? font->size : 0; }

vzVec2 ToVec(const vzIntPoint& p) { return vzVec2{static_cast<float>(p.x), static_cast<float>(p.y)}; }

vzIntRect Shifted(vzIntRect r, int32_t dx, int32_t dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

void DrawMenuText(const vzString& text, vzFont* font, const vzVec2& position, const vzColour& colour) {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr || font == nullptr) return;
    sprites->DrawText(text, font, kTextFlags, position, kTextFlags, colour, SpriteShaderAlpha, true);
}

}  // namespace

// Each slider holds its own copy of the bar pointer, so no existing slider may be drawn after this
// call. A slider constructed later loads both resources again, because the shared pointers are
// null.
void ReleaseMenuItemResources() {
    delete gSliderBar;
    gSliderBar = nullptr;
    if (gSliderSound != nullptr) {
        // The sound leaves its group before it is destroyed, so the group is not left holding a
        // dead pointer.
        InterfaceSoundGroup().Remove(gSliderSound);
        if (Audio() != nullptr) Audio()->DestroySound(gSliderSound);
        gSliderSound = nullptr;
    }
    // SetValue starts the sound only when the timer is exactly 0, so a leftover value would keep a
    // newly loaded sound silent.
    vzMenuSlider::previewTimer = 0.0f;
}

// -- vzMenuItem ---------------------------------------------------------------------------------

void vzMenuItem::SetPosition(const vzIntPoint& point, bool centred) {
    // Centring uses the width of this moment: a width of 101 centred on 400 gives left 350.
    // Measure later keeps the left edge, so a text that changes length has to be positioned again
    // to stay centred. The placement keeps its own size and takes only the corner.
    const int32_t w = rect.Width();
    const int32_t h = rect.bottom - rect.top;
    const int32_t left = centred ? point.x - w / 2 : point.x;
    rect = vzIntRect{left, point.y, left + w, point.y + h};
    const int32_t pw = placement.right - placement.left;
    const int32_t ph = placement.bottom - placement.top;
    placement = vzIntRect{rect.left, rect.top, rect.left + pw, rect.top + ph};
}

// The test has a side effect: a fresh click on a disabled item plays the sound, yet still counts
// as a miss. It asks WasPressed and not the repeating test, so holding the button does not repeat
// the sound.
bool vzMenuItem::TestRect(const vzIntRect& r, const vzIntPoint& cursor) {
    if (!r.Contains(cursor)) return false;
    if (IsEnabled()) return true;
    vzInput* in = InputDevice();
    if (in != nullptr && (in->WasPressed(kMouseButtonFirst) || in->WasPressed(kMouseButtonFirst + 1)))
        PlayMenuSound(u"False.WAV");
    return false;
}

bool vzMenuItem::HitTest(const vzIntPoint& cursor) {
    // The shift equals the default focusOffset of vzMenuText, so the hit area stays under the text
    // as it is drawn.
    return TestRect(IsFocused() ? Shifted(rect, -2, 2) : rect, cursor);
}

// The result tells whether the change was allowed, not whether the item now has the focus: a
// successful SetFocus(false) also returns true.
bool vzMenuItem::SetFocus(bool f) {
    if (!IsEnabled()) return false;
    if ((state & MENU_ITEM_FOCUSABLE) == 0 && (inputFlags & MENU_INPUT_BY_SHORTCUT) == 0) return false;
    if (f)
        state |= MENU_ITEM_FOCUSED;
    else
        state &= ~MENU_ITEM_FOCUSED;
    return true;
}

void vzMenuItem::Input(const vzIntPoint& cursor) {
    vzInput* in = InputDevice();
    if (in == nullptr) return;
    const bool left = in->PressedWithRepeat(kMouseButtonFirst, repeatDelay, repeatInterval);
    const bool right = in->PressedWithRepeat(kMouseButtonFirst + 1, repeatDelay, repeatInterval);
    // When both buttons fire in the same poll the left one wins and Choose gets 1. HitTest is
    // virtual, so a derived item's extra areas count here too.
    if ((left || right) && HitTest(cursor)) Choose(left ? 1 : 2);
    // These buttons and the Enter keys need no hit test; they act on the item wherever the cursor
    // is.
    if (in->WasPressed(kMouseButtonFirst + 2) || in->WasPressed(kMouseButtonFirst + 3)) Choose(3);
    if (in->WasPressed(kKeyEnter) || in->WasPressed(kKeyPadEnter)) Choose(0);
}

void vzMenuItem::Update(float) {}
void vzMenuItem::Render() {}
void vzMenuItem::Choose(int32_t) {}

void vzMenuItem::SetEnabled(bool enabled) {
    // This must come before the enabled bit is cleared, because SetFocus refuses a disabled item
    // and the focused bit would stay set. The call is virtual, so a slider also stops its sound
    // here.
    if (!enabled) SetFocus(false);
    if (enabled)
        state |= MENU_ITEM_ENABLED;
    else
        state &= ~MENU_ITEM_ENABLED;
}

// -- vzMenuText ---------------------------------------------------------------------------------

vzMenuText::vzMenuText(const vzString& text_, vzFont* font_)
    : font(font_ != nullptr ? font_ : Engine().defaultFont), text(text_) {
    // Gives the hit rectangle a size at once, since SetPosition keeps that size and needs the
    // width for centring.
    Measure();
}

// Only the right and bottom edges move, so the position survives. Extra texts are not included;
// HitTest checks them one by one.
void vzMenuText::Measure() {
    rect.right = rect.left + TextWidth(font, text);
    rect.bottom = rect.top + FontSize(font);
}

vzVec2 vzMenuText::FocusShift() const { return IsFocused() ? ToVec(focusOffset) : vzVec2{0.0f, 0.0f}; }

vzColour vzMenuText::TextColour() const {
    if (IsEnabled() || (state & MENU_ITEM_FULL_COLOUR) != 0)
        return vzColour{colour.r, colour.g, colour.b, colour.a * pulse};
    return MultiplyColor(colour, vzColour{127.0f / 255.0f, 127.0f / 255.0f, 152.0f / 255.0f, pulse});
}

void vzMenuText::Update(float frameTime) {
    Measure();
    if (IsFocused()) {
        // Bit 0 of pulseState holds the direction and flips at each limit. Going from 1 to 0.25
        // takes 0.375 seconds, so a full cycle lasts about 0.75 seconds.
        if ((pulseState & 1) != 0) {
            pulse += 2.0f * frameTime;
            if (pulse >= 1.0f) {
                pulse = 1.0f;
                pulseState &= ~1u;
            }
        } else {
            pulse -= 2.0f * frameTime;
            if (pulse <= 0.25f) {
                pulse = 0.25f;
                pulseState |= 1u;
            }
        }
    } else if (pulse < 1.0f) {
        // Without focus the pulse climbs back to full in at most about 0.19 seconds. The direction
        // bit is left alone: if it still says rising when the focus returns at 1, the first update
        // clamps and turns it to falling.
        pulse = std::min(pulse + 4.0f * frameTime, 1.0f);
    }
}

void vzMenuText::Render() {
    const vzVec2 shift = FocusShift();
    const vzIntPoint p = Position();
    const vzVec2 at{static_cast<float>(p.x) + shift.x, static_cast<float>(p.y) + shift.y};
    const vzColour c = TextColour();
    DrawMenuText(text, font, at, c);
    // Extra texts share the shifted origin and the colour of the main text, so they move and pulse
    // with it. One without a font is skipped by DrawMenuText; the default font is not put in its
    // place.
    for (const ExtraText& extra : extraTexts)
        DrawMenuText(extra.text, extra.font,
                     vzVec2{at.x + static_cast<float>(extra.x), at.y + static_cast<float>(extra.y)}, c);
}

bool vzMenuText::HitTest(const vzIntPoint& cursor) {
    if (vzMenuItem::HitTest(cursor)) return true;
    const vzIntPoint p = Position();
    for (const ExtraText& extra : extraTexts) {
        const int32_t left = p.x + extra.x;
        const int32_t top = p.y + extra.y;
        vzIntRect r{left, top, left + TextWidth(extra.font, extra.text), top + FontSize(extra.font)};
        // Uses the same offset as Render, so the tested area follows the extra text while it is
        // focused.
        if (IsFocused()) r = Shifted(r, focusOffset.x, focusOffset.y);
        if (TestRect(r, cursor)) return true;
    }
    return false;
}

// -- vzMenuLabel --------------------------------------------------------------------------------

vzMenuLabel::vzMenuLabel(const vzString& text_, bool greyed, vzFont* font_) : vzMenuText(text_, font_) {
    // With the enabled bit off, SetFocus refuses the label and HitTest cannot succeed. The
    // full-colour bit then makes TextColour treat it like an enabled text, which is what separates
    // a plain label from a greyed one.
    state &= ~MENU_ITEM_ENABLED;
    if (!greyed) state |= MENU_ITEM_FULL_COLOUR;
}

// -- vzMenuAction -------------------------------------------------------------------------------

vzMenuAction::vzMenuAction(const vzString& text_, vzMenuActionValue* value)
    : vzMenuText(text_, nullptr), actionValue(value) {
    // The item keeps a plain pointer and does not delete the value object. The back pointer holds
    // one item, so a value shared by two items would point to the one constructed last.
    if (actionValue != nullptr) actionValue->item = this;
}

void vzMenuAction::SetAction(bool on) {
    if (actionValue == nullptr) return;
    uint8_t v = on ? 1 : 0;
    // During Set the object's value member still holds the old value, so an override can compare
    // the two; it is replaced only afterwards.
    actionValue->Set(v);
    actionValue->value = v;
}

void vzMenuAction::Choose(int32_t) {
    vzEngine& engine = Engine();
    // With a previous module the value is told false before the module is pushed and true after
    // it; without one it is told only true. The sound plays even when ENGINE_STACK is clear and
    // nothing is pushed.
    if (vzMLP* previous = engine.modules.Previous()) {
        SetAction(false);
        if ((engine.flags & ENGINE_STACK) != 0) engine.PushModule(previous, true);
        PlayMenuSound(u"Back.WAV");
    }
    SetAction(true);
}

// -- vzMenuSlider -------------------------------------------------------------------------------

float vzMenuSlider::previewTimer = 0.0f;

vzSound* vzMenuSlider::PreviewSound() { return gSliderSound; }

vzMenuSlider::vzMenuSlider(const vzString& text_, vzMenuSliderValue* value_)
    : vzMenuText(text_, nullptr), sliderValue(value_) {
    // The null tests make later sliders reuse the shared resources, and also let a later slider
    // try again if an earlier load failed.
    if (gSliderBar == nullptr && Engine().video != nullptr) gSliderBar = Engine().video->GetTexture(u"Slider.VZT");
    if (gSliderSound == nullptr && Audio() != nullptr) {
        gSliderSound = Audio()->LoadSound(u"Slider.WAV", false, false, false);
        if (gSliderSound != nullptr) InterfaceSoundGroup().Add(gSliderSound);
    }
    bar = gSliderBar;
    if (sliderValue != nullptr) {
        sliderValue->item = this;
        float v = sliderValue->value;
        // The starting value goes through Set as well, so it is applied, and possibly corrected,
        // as soon as the slider exists. The back pointer is set first so that Set can already use
        // it. Unlike SetValue, this path does not clamp.
        sliderValue->Set(v);
        sliderValue->value = v;
        value = v;
    }
}

vzVec2 vzMenuSlider::BarSize() const {
    return bar != nullptr ? vzVec2{bar->GetImageWidth(), bar->GetImageHeight()} : vzVec2{0.0f, 0.0f};
}

void vzMenuSlider::SetValue(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    if (sliderValue != nullptr) {
        sliderValue->Set(v);
        sliderValue->value = v;
    }
    value = v;
    if (gSliderSound != nullptr) {
        // The sound follows the value that Set left behind: 0.25 gives pitch 1.25 and pan -0.5,
        // and 0.5 is centred.
        gSliderSound->SetPitch(v + 1.0f);
        gSliderSound->SetPan(2.0f * v - 1.0f);
        // A timer above 0 means the preview is already running, so a drag bends its pitch and pan
        // without restarting it on every step.
        if (previewTimer == 0.0f) gSliderSound->Play(true);
    }
    previewTimer = 1.0f;
}

void vzMenuSlider::Input(const vzIntPoint& cursor) {
    vzInput* in = InputDevice();
    if (in == nullptr) return;
    const float dt = Engine().frameTime;
    // SetValue runs on every poll while the key is held, even at the end of the range, so the
    // timer keeps being refilled and the preview keeps sounding. With both keys down the two steps
    // cancel out, except at the limits.
    if (in->IsDown(kKeyLeft)) SetValue(value - dt);
    if (in->IsDown(kKeyRight)) SetValue(value + dt);
    const vzVec2 size = BarSize();
    // The width test also guards the division below when there is no bar texture.
    if (in->IsDown(kMouseButtonFirst) && size.x > 0.0f) {
        const vzIntPoint p = Position();
        // The drag area reaches 10 units past each end and 5 above and below, so that 0 and 1 are
        // easy to hit. On a bar 200 wide, a cursor 5 units past the right end gives 1.025, which
        // SetValue clamps to 1.
        const int32_t left = p.x + barOffset.x - 10;
        const int32_t right = left + static_cast<int32_t>(size.x + 20.0f);
        const int32_t top = p.y + barOffset.y - 5;
        const int32_t bottom = p.y + barOffset.y + static_cast<int32_t>(size.y + 10.0f) - 5;
        if (vzIntRect{left, top, right, bottom}.Contains(cursor))
            SetValue(static_cast<float>(cursor.x - p.x - barOffset.x) / size.x);
    }
}

void vzMenuSlider::Update(float frameTime) {
    vzMenuText::Update(frameTime);
    if (previewTimer > 0.0f) {
        // The timer doubles as the volume and is applied before it is lowered, so the first update
        // after a change plays at full volume. At 10 per second the fade lasts a tenth of a
        // second.
        if (gSliderSound != nullptr) gSliderSound->SetVolume(previewTimer);
        previewTimer = std::max(previewTimer - 10.0f * frameTime, 0.0f);
    } else if (gSliderSound != nullptr) {
        gSliderSound->Stop();
    }
}

bool vzMenuSlider::SetFocus(bool f) {
    if (!IsEnabled()) return false;
    // Losing the focus cuts the preview at once and does not wait for the fade.
    if (!f && gSliderSound != nullptr) gSliderSound->Stop();
    return vzMenuText::SetFocus(f);
}

bool vzMenuSlider::HitTest(const vzIntPoint& cursor) {
    // Returning here keeps a disabled slider from reaching TestRect, so a click on it plays no
    // refusal sound.
    if (!IsEnabled()) return false;
    if (vzMenuText::HitTest(cursor)) return true;
    const vzVec2 size = BarSize();
    const vzIntPoint p = Position();
    const int32_t left = p.x + barOffset.x;
    const int32_t top = p.y + barOffset.y;
    // The bar is tested without the focus shift because Render draws it unshifted too.
    return vzIntRect{left, top, left + static_cast<int32_t>(size.x), top + static_cast<int32_t>(size.y)}.Contains(
        cursor);
}

void vzMenuSlider::Render() {
    vzMenuText::Render();
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr) return;
    const vzIntPoint p = Position();
    const vzVec2 at{static_cast<float>(p.x + barOffset.x), static_cast<float>(p.y + barOffset.y)};
    const vzVec2 size = BarSize();
    if (bar != nullptr) {
        // The bar is cropped, not squeezed: at value 0.25 a bar 200 wide shows its leftmost 50
        // units. Sizes are cut to whole units.
        const vzRect source{0.0f, 0.0f, static_cast<float>(static_cast<int32_t>(size.x * value)),
                            static_cast<float>(static_cast<int32_t>(size.y))};
        sprites->DrawSpriteAt(bar, source, at, vzColour{1.0f, 1.0f, 1.0f, IsEnabled() ? 1.0f : 0.5f},
                              SpriteShaderAlpha);
    }
    if (labelFont != nullptr) {
        // The labels sit one and a half font sizes above the bar, cut to a whole unit: size 11
        // gives 16.
        const float y = at.y - static_cast<float>(static_cast<int32_t>(1.5f * static_cast<float>(labelFont->size)));
        const vzColour white{1.0f, 1.0f, 1.0f, 1.0f};
        DrawMenuText(minLabel, labelFont, vzVec2{at.x, y}, white);
        // Subtracting the measured width makes the maximum label end at the bar's right edge.
        DrawMenuText(maxLabel, labelFont, vzVec2{at.x + size.x - labelFont->MeasureText(maxLabel), y}, white);
    }
}

// -- vzMenuChoice -------------------------------------------------------------------------------

vzMenuChoice::vzMenuChoice(const vzString& text_, const std::vector<vzString>& options_, vzMenuChoiceValue* value_,
                           vzFont* font_)
    : vzMenuText(text_, font_), choiceValue(value_), options(options_), optionEnabled(options_.size(), 1) {
    if (choiceValue != nullptr) {
        choiceValue->item = this;
        int32_t v = choiceValue->value;
        // As with the slider, the starting index is applied through Set at construction. It is not
        // range-checked here; ShownOption does that before anything is drawn.
        choiceValue->Set(v);
        choiceValue->value = v;
        value = v;
    }
}

void vzMenuChoice::SetOptionEnabled(int32_t i, bool enabled) {
    // An index outside the list is ignored. Disabling the option that is selected now does not
    // move the selection; it only matters at the next step.
    if (i >= 0 && i < static_cast<int32_t>(optionEnabled.size()))
        optionEnabled[static_cast<size_t>(i)] = enabled ? 1 : 0;
}

void vzMenuChoice::Select(int32_t i) {
    if (choiceValue != nullptr) {
        // Set takes i by reference, so the two stores below keep whatever index it settled on.
        choiceValue->Set(i);
        choiceValue->value = i;
    }
    value = i;
}

void vzMenuChoice::Next() {
    const auto count = static_cast<int32_t>(options.size());
    if (count == 0) return;
    if (!wrap && value == count - 1) return;
    // The double remainder keeps the index in range for negative values too: -1, meaning no
    // option, steps to 0, and -3 among 4 options gives 2.
    int32_t i = ((value + 1) % count + count) % count;
    // Passes over disabled options: from 0 with option 1 disabled it lands on 2. The step limit
    // ends the search when every option is disabled.
    for (int32_t steps = 0; steps < count && optionEnabled[static_cast<size_t>(i)] == 0; ++steps) i = (i + 1) % count;
    // The flag and the click answer the attempt, so they come even when the only enabled option is
    // already selected.
    changed = true;
    // With every option disabled the value stays where it is.
    if (i != value && optionEnabled[static_cast<size_t>(i)] != 0) Select(i);
    PlayMenuSound(u"Click.WAV");
}

void vzMenuChoice::Previous() {
    const auto count = static_cast<int32_t>(options.size());
    if (count == 0) return;
    if (!wrap && value == 0) return;
    int32_t i = value - 1;
    // Stepping back from 0 or from -1 lands on the last option, and so does a value too far beyond
    // the end.
    if (i < 0 || i >= count) i = count - 1;
    for (int32_t steps = 0; steps < count && optionEnabled[static_cast<size_t>(i)] == 0; ++steps)
        i = (i + count - 1) % count;
    changed = true;
    if (i != value && optionEnabled[static_cast<size_t>(i)] != 0) Select(i);
    PlayMenuSound(u"Click.WAV");
}

void vzMenuChoice::Choose(int32_t kind) {
    if (options.empty()) return;
    // Kind 3, sent by mouse buttons 3 and 4, does nothing here.
    if (kind == 0 || kind == 1)
        Next();
    else if (kind == 2)
        Previous();
}

void vzMenuChoice::Input(const vzIntPoint& cursor) {
    // The base handles the mouse buttons and Enter through Choose; only the arrow keys are added
    // below.
    vzMenuItem::Input(cursor);
    vzInput* in = InputDevice();
    if (in == nullptr || options.empty()) return;
    if (in->PressedWithRepeat(kKeyLeft, repeatDelay, repeatInterval)) Previous();
    if (in->PressedWithRepeat(kKeyRight, repeatDelay, repeatInterval)) Next();
}

int32_t vzMenuChoice::ShownOption() const {
    // The value -1 shows nothing even when disabledDisplay is set, because it is tested first.
    if (options.empty() || value == -1) return -1;
    const int32_t i = (!IsEnabled() && disabledDisplay != -1) ? disabledDisplay : value;
    // HitTest and Render index the list with this result, so an index out of range must turn into
    // -1 here.
    return (i >= 0 && i < static_cast<int32_t>(options.size())) ? i : -1;
}

bool vzMenuChoice::HitTest(const vzIntPoint& cursor) {
    if (vzMenuText::HitTest(cursor)) return true;
    const int32_t shown = ShownOption();
    if (shown < 0) return false;
    const vzIntPoint p = Position();
    const int32_t left = p.x + optionOffset.x;
    const int32_t top = p.y + optionOffset.y;
    // The option's area is not shifted with the focus, as in Render. Going through TestRect gives
    // a disabled choice the refusal sound here as well.
    return TestRect(
        vzIntRect{left, top, left + TextWidth(font, options[static_cast<size_t>(shown)]), top + FontSize(font)},
        cursor);
}

void vzMenuChoice::Render() {
    vzMenuText::Render();
    const int32_t shown = ShownOption();
    if (shown < 0) return;
    const vzIntPoint p = Position();
    DrawMenuText(options[static_cast<size_t>(shown)], font,
                 vzVec2{static_cast<float>(p.x + optionOffset.x), static_cast<float>(p.y + optionOffset.y)},
                 TextColour());
}

// -- vzMenuKeyItem ------------------------------------------------------------------------------

int32_t vzMenuKeyItem::column = 0;

vzMenuKeyItem::vzMenuKeyItem(const vzString& text_, vzMenuKeyValue* value)
    : vzMenuText(text_, nullptr), keyValue(value) {
    if (keyValue != nullptr) {
        keyValue->item = this;
        // Unlike the slider and the choice, this constructor only reads the value and does not
        // call Set.
        binding = keyValue->value;
    }
}

vzString vzMenuKeyItem::DisplayName(int32_t c) const {
    vzString name = binding.names[c & 1];
    // Characters are dropped from the end until the name alone fits; the dots are added afterwards
    // and are not counted in the limit.
    if (font == nullptr || TextWidth(font, name) <= kMaxNameWidth) return name;
    while (!name.empty() && TextWidth(font, name) > kMaxNameWidth) name.pop_back();
    return Format("%s...", name);
}

vzIntRect vzMenuKeyItem::NameRect(int32_t c) const {
    const vzIntPoint p = Position();
    const int32_t left = p.x + columnOffsets[c].x;
    const int32_t top = p.y + columnOffsets[c].y;
    return vzIntRect{left, top, left + TextWidth(font, DisplayName(c)), top + FontSize(font)};
}

bool vzMenuKeyItem::HitTest(const vzIntPoint& cursor) {
    if (vzMenuText::HitTest(cursor)) return true;
    if (!IsEnabled()) return false;
    // A hit on a name also makes its column current, so the Choose that follows a click in the
    // base Input edits the name under the cursor. A hit on the item's main text returns earlier
    // and leaves the column as it was.
    if (NameRect(0).Contains(cursor)) {
        column = 0;
        return true;
    }
    if (twoColumns != 0 && NameRect(1).Contains(cursor)) {
        column = 1;
        return true;
    }
    return false;
}

void vzMenuKeyItem::RefreshNames() {
    vzInput* in = InputDevice();
    if (in == nullptr) return;
    // Both names are read again, since removing a duplicate key can change the column that was not
    // edited.
    for (int32_t c = 0; c < 2; ++c) binding.names[c] = in->GetKeyName(binding.codes[c]);
}

void vzMenuKeyItem::ApplyBinding() {
    if (keyValue == nullptr) return;
    // Set works on a copy, and the result is taken back into the item too, so the names and codes
    // shown match what was accepted.
    vzKeyBinding record = binding;
    keyValue->Set(record);
    keyValue->value = record;
    binding = record;
}

int32_t vzMenuKeyItem::CaptureCode() const {
    vzInput* in = InputDevice();
    if (in == nullptr) return -1;
    // The order decides when several inputs arrive in one poll: the lowest pressed code wins, then
    // mouse movement, then controller axes and sliders.
    for (int32_t code = 0; code <= kLastCapturedCode; ++code)
        if (in->WasPressed(code)) return code;
    const vzVec3 d = in->GetMouseDelta();
    const float components[3] = {d.x, d.y, d.z};
    for (int32_t k = 0; k < 3; ++k) {
        // Each axis has two codes, negative direction first: a y movement of 8 gives
        // kMouseAxisFirst + 3. Movements of 5 or less are ignored, so a slight nudge is not bound.
        if (components[k] < -5.0f) return kMouseAxisFirst + 2 * k;
        if (components[k] > 5.0f) return kMouseAxisFirst + 2 * k + 1;
    }
    // Controllers whose codes lie inside the captured range.
    const int32_t controllers =
        std::min(in->GetJoystickCount(), (kLastCapturedCode + 1 - kJoystickFirst) / kJoystickCodes);
    // The division in the limit rounds down, so a controller whose block of codes fits only partly
    // is left out.
    for (int32_t j = 0; j < controllers; ++j) {
        const int32_t base = kJoystickFirst + kJoystickCodes * j;
        const vzVec3 axes = in->GetJoystickAxes(j);
        const float a[3] = {axes.x, axes.y, axes.z};
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t code = base + kJoystickAxisHalfFirst + 2 * k;
            // An axis must be almost fully pushed, so a stick resting slightly off centre is not
            // captured. The third axis at -0.95 gives the half-axis offset 4, and at 0.95 it gives
            // 5.
            if (a[k] <= -0.9f) return code;
            if (a[k] >= 0.9f) return code + 1;
        }
        for (int32_t s = 0; s < 2; ++s) {
            const float v = in->GetJoystickSlider(j, s);
            const int32_t code = base + kJoystickSliderHalfFirst + 2 * s;
            if (v <= -0.9f) return code;
            if (v >= 0.9f) return code + 1;
        }
    }
    return -1;
}

void vzMenuKeyItem::Input(const vzIntPoint& cursor) {
    vzInput* in = InputDevice();
    if (in == nullptr) return;
    // While waiting, nothing below runs, so Enter, Delete or a click is captured as a binding and
    // does not act on the menu. Capturing begins with the call after the one that started the
    // waiting.
    if (waiting != 0) {
        const int32_t code = CaptureCode();
        if (code < 0) return;
        binding.codes[column & 1] = code;
        // One key cannot fill both columns; the second gives way, so 30 and 30 become 30 and -1.
        // This must precede RefreshNames, or the removed key's name would stay visible.
        if (binding.codes[0] == binding.codes[1]) binding.codes[1] = -1;
        RefreshNames();
        // Because waiting is set, this call ends it, applies the binding and gives the page its
        // input back.
        Choose(0);
        return;
    }
    vzMenuItem::Input(cursor);
    if (twoColumns != 0) {
        if (in->PressedWithRepeat(kKeyLeft, 0.25f, 0.05f) || in->PressedWithRepeat(kKeyRight, 0.25f, 0.05f)) {
            // With two columns, left and right both simply switch to the other one.
            column ^= 1;
            PlayMenuSound(u"Click.WAV");
        }
    } else {
        // The column is shared, so another item may have left it at 1; an item with one column has
        // to pull it back to 0.
        column = 0;
    }
    if (in->WasPressed(kKeyDelete)) {
        const int32_t c = column & 1;
        binding.codes[c] = -1;
        binding.names[c] = in->GetKeyName(-1);
        PlayMenuSound(u"Click.WAV");
        // Applied last, so Set receives the cleared code and its name together.
        ApplyBinding();
    }
}

void vzMenuKeyItem::Choose(int32_t) {
    waiting = waiting != 0 ? 0 : 1;
    // Runs at both ends of the waiting; at the start it hands over the binding unchanged.
    ApplyBinding();
    PlayMenuSound(u"Click.WAV");
    // The page's keyboard, mouse and cursor are off while waiting, so the page does not act on the
    // input being captured. The cast gives null when the current module is not a menu page, and
    // the step is then skipped.
    if (auto* page = dynamic_cast<vzMenuPage*>(Engine().CurrentModule())) {
        const bool on = waiting == 0;
        page->SetKeyboardEnabled(on);
        page->SetMouseEnabled(on);
        page->SetCursorVisible(on);
    }
}

void vzMenuKeyItem::Render() {
    vzMenuText::Render();
    const int32_t columns = twoColumns != 0 ? 2 : 1;
    for (int32_t c = 0; c < columns; ++c) {
        const vzIntPoint p = Position();
        vzVec2 at{static_cast<float>(p.x + columnOffsets[c].x), static_cast<float>(p.y + columnOffsets[c].y)};
        // The shared column marks the same column in every key item. An unfocused item's pulse
        // settles at 1, so there the mark cannot be seen.
        const bool current = c == (column & 1);
        if (current && IsFocused()) {
            at.x -= 2.0f;
            at.y += 2.0f;
        }
        vzColour colour_{1.0f, 1.0f, 1.0f, 1.0f};
        if (current) {
            if (waiting != 0)
                colour_ = vzColour{64.0f / 255.0f, 128.0f / 255.0f, 160.0f / 255.0f, 1.0f};
            else
                colour_.a = pulse;
        }
        DrawMenuText(DisplayName(c), font, at, colour_);
    }
}
