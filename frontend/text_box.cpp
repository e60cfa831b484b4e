// The click-to-type text box: capture, commit, filters, trimming and the blinking caret.
#include "frontend/text_box.h"

#include <cctype>
#include <cmath>

#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/texture.h"
#include "engine/ui/sprite_renderer.h"
#include "frontend/panel.h"

namespace {

// With "a7-b", filter 1 keeps 7, filter 2 keeps ab and filter 3 keeps a7b; a value outside 1 to 3
// lets the character through.
bool Accepts(char16_t c, int32_t filter) {
    // The C classification of the character; anything outside ASCII is neither digit nor letter.
    const bool ascii = c < 128;
    const int ch = static_cast<int>(c);
    // The ascii test has to come first: std::isdigit and std::isalpha are undefined for values
    // that do not fit an unsigned char, and a char16_t can hold those.
    const bool digit = ascii && std::isdigit(ch) != 0;
    const bool letter = ascii && std::isalpha(ch) != 0;
    switch (filter) {
    case 1: return digit;
    case 2: return letter;
    case 3: return digit || letter;
    default: return true;
    }
}

// Inclusive top-left, exclusive far edges, in whole units.
bool Inside(const vzVec2& point, const vzVec2& position, const vzVec2& size) {
    // Point, position and size are rounded separately: a box at 10.4 with size 20 covers the units
    // 10 to 29.
    const float x = std::round(point.x), y = std::round(point.y);
    const float left = std::round(position.x), top = std::round(position.y);
    return x >= left && y >= top && x < left + std::round(size.x) && y < top + std::round(size.y);
}

vzVec2 Plus(const vzVec2& a, const vzVec2& b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace

vzTextBox::vzTextBox() : font(Engine().defaultFont) {}

vzTextBox::~vzTextBox() {
    // The input device must not keep typing into a box that is gone.
    if (editing != 0 && Engine().input != nullptr) Engine().input->RemoveTextReceiver(&typed);
}

// The receiver is pushed or removed only when the state changes, so repeated calls with the same
// value register typed once. Without an input device the flag still changes.
void vzTextBox::SetEditing(bool on) {
    vzInput* input = Engine().input;
    if (on && editing == 0 && input != nullptr) input->PushTextReceiver(&typed);
    if (!on && editing != 0 && input != nullptr) input->RemoveTextReceiver(&typed);
    editing = on ? 1 : 0;
}

// The limits and the filter are not applied here; the next HandleInput trims the new text.
void vzTextBox::SetText(const vzString& text) {
    typed.text = text;
    typed.count = text.Length();
}

// Typing still reaches typed while frozen; HandleInput puts savedText back each step, which also
// undoes a SetText made in the meantime.
void vzTextBox::Freeze(bool on) {
    frozen = on ? 1 : 0;
    if (on) savedText = typed.text;
}

void vzTextBox::SetPicture(vzTexture* texture) {
    picture.SetTexture(texture);
    hasPicture = texture != nullptr ? 1 : 0;
    pictureSize = texture != nullptr ? vzVec2{texture->GetWidth(), texture->GetHeight()} : vzVec2{0.0f, 0.0f};
}

void vzTextBox::HandleInput(vzWidgetContext& context) {
    vzWidgetStack* stack = context.stack;
    if (stack == nullptr || stack->Empty() || IsDisabled()) return;
    screenPos = placement.GetScreenPosition();

    if (alwaysActive == 0 && editing == 0 && widgetinput::Pressed(kWidgetMouse1)) {
        const vzVec2 cursor = widgetinput::Cursor();
        const vzVec2 captionSize{MeasureText(font, caption), FontHeight(font)};
        // Without a picture the target is maxWidth wide and one text line high, so an empty box
        // can still be clicked.
        const vzVec2 textSize = hasPicture != 0 ? pictureSize : vzVec2{maxWidth, FontHeight(font)};
        if (Inside(cursor, screenPos, captionSize) || Inside(cursor, Plus(screenPos, textOffset), textSize)) {
            SetEditing(true);
            stack->Push(this);
        }
    }

    if ((editing != 0 || alwaysActive != 0) &&
        (widgetinput::Pressed(kWidgetKeyEnter) || widgetinput::Pressed(kWidgetKeyPadEnter))) {
        // An always-active box keeps its capture and its place on the stack, so the next line can
        // be typed at once.
        if (alwaysActive == 0) {
            SetEditing(false);
            if (stack->Top() == this) stack->Pop();
        }
        committed = 1;
        RaiseStateChanged(0, 1);
    }

    vzString& text = typed.text;
    if (frozen != 0) text = savedText;
    // Control characters (the Enter that committed, a tab) never enter the line either.
    std::erase_if(text, [&](char16_t c) { return c < 0x20 || (filter != 0 && !Accepts(c, filter)); });

    // A box 200 wide allows 186 of text; drawn from the indent of 7 with no text offset, it ends
    // at 193 at the latest. Whichever limit is tightest decides, and characters are dropped from
    // the end.
    const float boxLimit = placement.width - kRightMargin;
    const float pictureLimit = pictureSize.x - kRightMargin;
    while (!text.empty() && MeasureText(font, text) > boxLimit) text.pop_back();
    while (hasPicture != 0 && !text.empty() && MeasureText(font, text) > pictureLimit) text.pop_back();
    while (!text.empty() && MeasureText(font, text) > maxWidth) text.pop_back();
    while (text.Length() > maxChars && !text.empty()) text.pop_back();
    typed.count = text.Length();
}

void vzTextBox::Update(vzWidgetContext& context) {
    if (editing == 0) return;
    caretTime += context.frameTime;
    // The caret shows while the sine is positive, so it is on for about 0.31 of frame time and off
    // for as long.
    caretWave = std::sin(10.0f * caretTime);
}

void vzTextBox::Render(vzWidgetContext&) {
    if (IsHidden()) return;
    screenPos = placement.GetScreenPosition();
    // Drawing uses the position inside the current viewport, while screenPos serves the hit tests
    // against the cursor.
    const vzVec2 p = placement.GetViewPosition();
    vzSpriteRenderer* s = Engine().spriteRenderer;
    if (s == nullptr || font == nullptr) return;
    const vzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    s->DrawTextAt(caption, font, p, white, SpriteShaderAlpha, false);
    if (hasPicture != 0) picture.Draw(Plus(p, textOffset), pictureSize);
    const vzVec2 at = Plus(Plus(p, textOffset), vzVec2{kTextIndent, 0.0f});
    s->DrawTextAt(typed.text, font, at, white, SpriteShaderAlpha, false);
    if (editing != 0 && caretWave > 0.0f)
        s->DrawTextAt(u"_", font, Plus(at, vzVec2{MeasureText(font, typed.text), 0.0f}), white, SpriteShaderAlpha,
                      false);
}
