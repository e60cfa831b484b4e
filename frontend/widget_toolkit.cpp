// The widget toolkit: drawing records, the mouse area, placement and clipping, the widget base,
// buttons, window frames with their scroll bar, group items and text lines.
#include "frontend/widget_toolkit.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/language.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/menu/menu_page.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/world/game_mlp.h"
#include "frontend/front_end.h"
#include "frontend/panel.h"

// Entries 0 to 11 are opaque; 12 to 15 are white with alpha falling from 0.75 to 0.
const vzColour NamedColours[16] = {
    {1.0f, 1.0f, 1.0f, 1.0f},  {0.75f, 0.75f, 0.75f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f},  {0.25f, 0.25f, 0.25f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},  {1.0f, 0.0f, 0.0f, 1.0f},    {0.0f, 1.0f, 0.0f, 1.0f},  {0.0f, 0.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f},  {1.0f, 0.0f, 1.0f, 1.0f},    {0.0f, 1.0f, 1.0f, 1.0f},  {1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 0.75f}, {1.0f, 1.0f, 1.0f, 0.5f},    {1.0f, 1.0f, 1.0f, 0.25f}, {1.0f, 1.0f, 1.0f, 0.0f},
};

// Shared by the buttons: a hover sound needs more than 0.1 here and sets it back to 0, so a cursor
// sweeping over a row does not sound on each button. The start value lets the first hover be
// heard.
float FrontEndHoverTimer = 10.0f;
// Message payloads carry this number, so an owner tells its widgets apart by id and not by
// pointer.
int32_t NextItemId = 0;

namespace {

// The screen the toolkit lays out on.
constexpr vzRect kScreen{0.0f, 0.0f, 800.0f, 600.0f};
// An auto-repeating mouse area starts repeating after this long and repeats at this interval.
constexpr float kRepeatStart = 1.5f;
constexpr float kRepeatInterval = 0.15f;
// A text line keeps this much room right of its text.
constexpr float kTextRightMargin = 14.0f;

float FrameTime() { return Engine().frameTime; }

vzSpriteRenderer* Sprites() { return Engine().spriteRenderer; }

void SetViewport(const vzRect& r) {
    if (vzSpriteRenderer* s = Sprites()) s->SetViewport(nullptr, r, 0.0f, 1.0f);
}

vzRect Rect(const vzVec2& p, const vzVec2& size) { return vzRect::FromPosSize(p, size); }

// The rectangle clamped vertically into the band top..bottom.
vzRect ClampVertically(vzRect r, const vzRect& band) {
    // A rectangle wholly outside the band collapses onto its edge: 620 to 640 in the band 0 to 600
    // becomes 600 to 600. The band needs top <= bottom, as std::clamp requires.
    r.top = std::clamp(r.top, band.top, band.bottom);
    r.bottom = std::clamp(r.bottom, band.top, band.bottom);
    return r;
}

}  // namespace

void PlayFrontEndSound(const vzString& name) {
    if (name.empty()) return;
    // The select menu's and lobby's own group, a child of the menu group.
    if (vzAudio* audio = Audio()) audio->PlaySound2D(name, FrontEndSoundGroup().GetVolume(), nullptr);
}

// The clock starts at the first call and is shared, so widgets with the same pulse speed pulse in
// step, whatever the frame rate.
float WidgetRunningTime() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

// An unknown key gives an empty string.
vzString WidgetText(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text != nullptr ? *text : vzString();
}

// Only an exact size matches. Without a game module or such a font the default font comes back, so
// the result may have another size.
vzFont* GameFontOfSize(int32_t size) {
    if (vzGameMLP* game = GameModule())
        for (vzFont* font : game->fonts)
            if (font != nullptr && font->size == size) return font;
    return Engine().defaultFont;
}

namespace widgetinput {
namespace {
vzVec2 ScreenPoint(const vzIntPoint& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }
}  // namespace
vzVec2 Cursor() {
    vzInput* in = Engine().input;
    // Without an input device the cursor lies far off the screen, so no widget on it counts as
    // hovered.
    return in != nullptr ? ScreenPoint(in->GetCursor()) : vzVec2{-1.0e6f, -1.0e6f};
}
bool Down(int32_t code) { return Engine().input != nullptr && Engine().input->IsDown(code); }
bool Pressed(int32_t code) { return Engine().input != nullptr && Engine().input->WasPressed(code); }
bool Released(int32_t code) { return Engine().input != nullptr && Engine().input->WasReleased(code); }
std::vector<Press> Presses(int32_t code) {
    std::vector<Press> presses;
    if (vzInput* in = Engine().input)
        for (const vzPress& p : in->Presses(code)) presses.push_back({p.time, ScreenPoint(p.cursor)});
    return presses;
}
bool Repeat(int32_t code, float delay, float interval) {
    return Engine().input != nullptr && Engine().input->PressedWithRepeat(code, delay, interval);
}
float Wheel() { return Engine().input != nullptr ? Engine().input->GetMouseDelta().z : 0.0f; }
}  // namespace widgetinput

// Takes out every occurrence at any depth, not just the top. A widget has to leave the stack
// before it is destroyed, as the stack holds plain pointers.
void vzWidgetStack::Remove(const vzItem* item) { std::erase(items, item); }

// -- Drawing records ----------------------------------------------------------------------------

float vzDrawStyle::PulseAlpha() const {
    // The absolute value makes one pulse last pi / pulseSpeed seconds. The clamp flattens both
    // ends: with limits 0.3 and 1, time 0 gives 0.3 and not 0. pulseMin must not exceed pulseMax.
    return std::clamp(std::fabs(std::sin(WidgetRunningTime() * pulseSpeed)), pulseMin, pulseMax);
}

void vzSprite::LoadTexture(const vzString& name) {
    // The old texture goes first, while ownsTexture still tells whether it may be deleted. If no
    // texture is found, Draw fills the rectangle with the plain colour.
    Release();
    if (vzVideo* video = Engine().video) texture = video->GetTexture(name);
    ownsTexture = 1;
}

void vzSprite::Release() {
    if (ownsTexture != 0) delete texture;
    // Cleared so that a second Release deletes a null pointer, which does nothing; ownsTexture
    // keeps its value.
    texture = nullptr;
}

void vzSprite::Draw(const vzVec2& position, const vzVec2& size) const {
    vzSpriteRenderer* s = Sprites();
    if (visible == 0 || s == nullptr) return;
    if (texture != nullptr) {
        // A texture is drawn in plain white at full alpha: the style's colour and pulse apply only
        // to the filled rectangle below.
        s->DrawSpriteStretched(texture, vzTexture::FullRect(*texture), Rect(position, size),
                               vzColour{1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderAlpha);
        return;
    }
    const vzColour c{red, green, blue, pulse != 0 ? PulseAlpha() : alpha};
    s->DrawRect(Rect(position, size), c, SpriteShaderAlpha);
}

vzLabel::vzLabel() : font(Engine().defaultFont) {}

void vzLabel::SetColour(float r, float g, float b, float a) {
    vzDrawStyle::SetColour(r, g, b, a);
    // Setting current as well makes the new alpha show at once; otherwise Draw would let a higher
    // one fade in.
    current = vzColour{r, g, b, a};
}

void vzLabel::SetPosition(const vzVec2& position, float boxHeight) {
    offsetX = position.x;
    // A quarter of the spare height goes above the text, cut to whole units: a box of 40 with a
    // font of 20 gives 5. The font has to be set before this call.
    offsetY = position.y + std::trunc((boxHeight - FontHeight(font)) * 0.25f);
}

float vzLabel::TextWidth() const { return MeasureText(font, text); }

void vzLabel::Draw(const vzVec2& position) {
    if (visible == 0 || font == nullptr) return;
    current.r = red;
    current.g = green;
    current.b = blue;
    // After a pulse ends the alpha climbs back to its target by 0.5 per unit of frame time: from
    // 0.2 to 1 takes 1.6. The pulse itself sets the alpha directly, with no fade.
    if (pulse != 0)
        current.a = PulseAlpha();
    else if (current.a < alpha)
        current.a = std::min(current.a + 0.5f * FrameTime(), alpha);
    if (vzSpriteRenderer* s = Sprites())
        s->DrawText(text, font, AlignTop | AlignLeft, vzVec2{position.x + offsetX, position.y + offsetY},
                    AlignTop | AlignLeft, current, SpriteShaderAlpha, drawFlag != 0);
}

// -- Mouse area ---------------------------------------------------------------------------------

void vzMouseArea::Update(const vzRect& r) {
    // Call this once per input step: the flags describe that step alone, and hold times grow by
    // one frame time per call. A click is the press inside the rectangle, not the release.
    const vzVec2 c = widgetinput::Cursor();
    const bool down1 = widgetinput::Down(kWidgetMouse1);
    const bool pressed1 = widgetinput::Pressed(kWidgetMouse1);
    const bool pressed2 = widgetinput::Pressed(kWidgetMouse2);
    if (r.Contains(c)) {
        rightClicked = pressed2 ? 1 : 0;
        inside = 1;
        pressedOutside = 0;
        clicked = pressed1 ? 1 : 0;
        // Held asks only whether the button is down with the cursor inside, so a press begun
        // elsewhere counts once the cursor comes in.
        held = down1 ? 1 : 0;
        // The press itself has already clicked; further clicks come only after the button has been
        // down inside for more than kRepeatStart.
        if (autoRepeat != 0 && down1) {
            holdTime += FrameTime();
            if (holdTime > kRepeatStart) {
                if (repeatTime == 0.0f) clicked = 1;
                repeatTime += FrameTime();
                if (repeatTime > kRepeatInterval) {
                    repeatTime = 0.0f;
                    clicked = 1;
                }
            }
        }
    } else {
        // vzTextLine uses this to end editing when the user presses elsewhere.
        pressedOutside = pressed1 ? 1 : 0;
        inside = held = clicked = rightClicked = 0;
    }
    // Only letting go resets the times. A cursor that leaves with the button down and comes back
    // goes on from the hold time it had.
    if (!down1) holdTime = repeatTime = 0.0f;
    rect = r;
}

// -- Placement ----------------------------------------------------------------------------------

vzVec2 vzItemPlacement::GetScreenPosition() const {
    // Walks up to the root, adding each parent's position and, for window frames, the scroll
    // offset. A child at y 50 in a frame at y 100 with scrollY -30 ends up at 120.
    if (parent == nullptr) return {x, y};
    vzVec2 p = parent->placement.GetScreenPosition();
    p.x += x;
    p.y += y;
    if (const auto* frame = dynamic_cast<const vzWindowFrame*>(parent)) {
        p.x += frame->scrollX;
        p.y += frame->scrollY;
    }
    return p;
}

vzVec2 vzItemPlacement::ToViewPosition(const vzVec2& point) const {
    const auto* frame = dynamic_cast<const vzWindowFrame*>(parent);
    if (frame == nullptr) return point;
    // A frame draws with its viewport set to its visible part, so positions count from that
    // corner. With 20 cut off the top and scrollY -30, a child at y 50 is drawn at 0.
    return {point.x - frame->cutX + frame->scrollX, point.y - frame->cutY + frame->scrollY};
}

vzVec2 vzItemPlacement::GetViewPosition() const { return ToViewPosition({x, y}); }

vzRect vzItemPlacement::ClipToParent() const {
    const vzVec2 p = GetScreenPosition();
    vzRect r = Rect(p, {width, height});
    const auto* frame = dynamic_cast<const vzWindowFrame*>(parent);
    // The frame's visibleRect has to be current, so a frame must run its input before its children
    // do.
    const vzRect band = frame != nullptr ? frame->visibleRect : kScreen;
    // Cut to the parent's visible rectangle on every side: a widget scrolled out of its frame
    // is not hit at the frame's edge in place of the widget that shows there.
    r.top = std::clamp(r.top, band.top, band.bottom);
    r.bottom = std::clamp(r.bottom, band.top, band.bottom);
    // Without a frame only top and bottom are cut, to the screen.
    if (frame != nullptr) {
        r.left = std::clamp(r.left, band.left, band.right);
        r.right = std::clamp(r.right, band.left, band.right);
    }
    return r;
}

// Children skip their input while the thumb is dragged, so a cursor that passes over them neither
// hovers nor clicks. Only the direct parent is asked.
bool vzItemPlacement::IsParentDragging() const {
    const auto* frame = dynamic_cast<const vzWindowFrame*>(parent);
    return frame != nullptr && frame->dragging != 0;
}

// -- Widget base --------------------------------------------------------------------------------

vzItem::vzItem() : id(NextItemId++) {}

// An override that wants to keep the shortcuts has to call HandleKeyShortcuts itself, as the
// button, frame, group item and text line do.
void vzItem::HandleInput(vzWidgetContext& context) { HandleKeyShortcuts(context); }
void vzItem::Update(vzWidgetContext&) {}
void vzItem::Render(vzWidgetContext&) {}

void vzItem::AddKeyShortcut(int32_t type, int32_t key, const vzString& sound) {
    keyShortcuts.push_back(vzKeyShortcut{type, key, sound});
}

vzWindowFrame* vzItem::ParentFrame() const { return dynamic_cast<vzWindowFrame*>(placement.parent); }

// The owner handles the message before this returns. The payloads raised here are locals of the
// caller, so an owner that needs one later must copy it. Without an owner the message is dropped.
void vzItem::Raise(int32_t messageId, void* payload, int32_t size) const {
    if (owner != nullptr) owner->HandleMessage(messageId, payload, size, 0);
}

void vzItem::RaiseClicked() const {
    vzItemIdPayload p{id};
    Raise(msg::vzItemClicked.id, &p, sizeof(p));
}

void vzItem::RaiseDoubleClicked() const {
    vzItemIdPayload p{id};
    Raise(msg::vzItemDoubleClicked.id, &p, sizeof(p));
}

void vzItem::RaiseStateChanged(int32_t value, uint8_t flag) const {
    vzItemStatePayload p;
    p.id = id;
    p.value = value;
    p.flag = flag;
    Raise(msg::vzItemStateChanged.id, &p, sizeof(p));
}

void vzItem::HandleKeyShortcuts(vzWidgetContext& context) {
    // Shortcuts work only while the stack holds a single widget. Once another has pushed itself,
    // such as a line being edited, they are silent, so typed letters do not set them off.
    if (owner == nullptr || context.stack == nullptr || context.stack->Size() != 1) return;
    // A message may rebuild the list: walk a copy.
    const std::vector<vzKeyShortcut> shortcuts = keyShortcuts;
    // The copy protects the list but not the widget: a handler must not destroy it, since the loop
    // goes on reading its id and owner.
    for (const vzKeyShortcut& k : shortcuts) {
        vzItemKeyPayload p{id, k.key};
        // Type 0 fires once on release and type 1 once on press, while type 2 fires on every input
        // step for as long as the key is down.
        if (k.type == 0 && widgetinput::Released(k.key)) {
            PlayFrontEndSound(k.sound);
            Raise(msg::vzKeyUpMessage.id, &p, sizeof(p));
        } else if (k.type == 1 && widgetinput::Pressed(k.key)) {
            PlayFrontEndSound(k.sound);
            Raise(msg::vzKeyDownMessage.id, &p, sizeof(p));
        } else if (k.type == 2 && widgetinput::Down(k.key)) {
            Raise(msg::vzKeyPressedMessage.id, &p, sizeof(p));
            PlayFrontEndSound(k.sound);
        }
    }
}

// -- Button -------------------------------------------------------------------------------------

vzButton::vzButton() = default;

void vzButton::HandleInput(vzWidgetContext& context) {
    vzWidgetStack* stack = context.stack;
    if (stack == nullptr || stack->Empty() || IsDisabled() || placement.IsParentDragging() || IsHidden()) return;
    HandleKeyShortcuts(context);
    // Taken before the push below, so the label starts to pulse on the step after the cursor
    // arrives.
    const uint8_t focused = stack->Top() == this ? 1 : 0;
    label.SetPulse(focused);
    for (vzLabel& line : lines) line.SetPulse(focused);
    mouse.Update(placement.ClipToParent());
    // Hovering makes the button the stack's top, which gives it the pulse and takes the wheel from
    // the frame below. The test against the top keeps it from being pushed again on each step.
    if (mouse.inside != 0 && stack->Top() != this) {
        stack->Push(this);
        if (!hoverSound.empty() && IsEnabled() && IsVisible() && FrontEndHoverTimer > 0.1f) {
            PlayFrontEndSound(hoverSound);
            FrontEndHoverTimer = 0.0f;
        }
    }
    // Only the top may be popped here; with another widget above, Pop would remove the wrong one.
    if (mouse.inside == 0 && stack->Top() == this) stack->Pop();
    if (mouse.clicked != 0) {
        mouse.clicked = 0;
        // The refuse flag changes only the sound. The click is still raised, so the owner has to
        // decide whether to act on it.
        if (IsEnabled() && IsVisible()) PlayFrontEndSound(refuse != 0 ? refuseSound : clickSound);
        // Raised last, after the flag is cleared and the sound played, so nothing here depends on
        // what the owner does in reply.
        RaiseClicked();
    }
}

void vzButton::Render(vzWidgetContext&) {
    if (IsHidden()) return;
    const vzVec2 p = placement.GetViewPosition();
    sprite.Draw(p, placement.GetSize());
    // As soon as there are lines, the single label is no longer drawn.
    if (lines.empty()) {
        label.Draw(p);
        return;
    }
    float y = p.y;
    for (vzLabel& line : lines) {
        line.SetColour(colour);
        // Each line is centred on its own: text 80 wide in a button of 200 starts 60 from the
        // left.
        const float x = p.x + placement.width * 0.5f - line.TextWidth() * 0.5f;
        line.Draw({x, y});
        // The line pitch is 1.3 font heights cut to whole units, so a height of 20 gives 26.
        y += std::trunc(FontHeight(line.font) * 1.3f);
    }
}

void vzButton::SetLineText(int32_t index, const vzString& text) {
    // An index outside the list appends one line rather than filling the gap: index 5 with two
    // lines creates the line at index 2.
    if (index >= 0 && index < static_cast<int32_t>(lines.size())) {
        lines[static_cast<size_t>(index)].text = text;
        return;
    }
    lines.emplace_back();
    lines.back().text = text;
}

// -- Window frame -------------------------------------------------------------------------------

vzScrollPart::vzScrollPart() = default;

void vzScrollPart::Draw(const vzVec2& position, const vzVec2& size) const {
    normal.Draw(position, size);
    // The hover look is laid over the normal one and does not replace it, so a translucent hover
    // colour lets the normal one shine through.
    if (mouse.inside != 0 && hasHover != 0) hover.Draw(position, size);
}

vzWindowFrame::vzWindowFrame() {
    placement.SetSize(800.0f, 600.0f);
    sprite.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    thumb.normal.SetColour(NamedColours[kColourBlue]);
    thumb.hover.SetColour(NamedColours[kColourGreen]);
    track.normal.SetColour(NamedColours[kColourYellow]);
    track.hover.SetColour(NamedColours[kColourCyan]);
    for (vzScrollPart* b : {&upButton, &downButton}) {
        b->normal.SetColour(NamedColours[kColourBlack]);
        b->hover.SetColour(NamedColours[kColourRed]);
        // Holding an arrow button keeps scrolling; the thumb and track do not need this, as they
        // follow the cursor.
        b->mouse.autoRepeat = 1;
    }
}

void vzWindowFrame::SetPosition(float x, float y) {
    placement.SetPosition(x, y);
    // A first value that ignores the ancestors' clips; ComputeClip cuts it on the next input or
    // render.
    visibleRect = Rect(placement.GetScreenPosition(), placement.GetSize());
}

void vzWindowFrame::SetSize(float width, float height) {
    placement.SetSize(width, height);
    visibleRect = Rect(placement.GetScreenPosition(), placement.GetSize());
}

// Call this after SetSize, as it compares the content with the frame's current height. Each call
// returns the view to the top, even when the content height is unchanged.
void vzWindowFrame::SetViewSize(float width, float height) {
    contentWidth = width;
    contentHeight = height;
    scrolling = 0;
    if (contentHeight > placement.height) {
        scrolling = 1;
        scrollY = 0.0f;
        fraction = 0.0f;
        // ScrollUp and ScrollDown move by contentHeight / step, which comes to 50 units for any
        // content height: 1000 gives a step of 20, and 1000 / 20 = 50.
        step = 0.02f * contentHeight;
    } else {
        // Raised to the frame's height so that a background that scrolls with the content still
        // fills the frame.
        contentHeight = placement.height;
        // Content that fits shows from its top: an offset left from before would hide rows
        // with no scroll bar to bring them back.
        scrollY = 0.0f;
        fraction = 0.0f;
    }
}

void vzWindowFrame::ScrollUp() {
    if (scrolling == 0 || step <= 0.0f) return;
    // scrollY runs from 0 at the top down to placement.height - contentHeight at the bottom and is
    // never positive.
    scrollY = std::min(scrollY + contentHeight / step, 0.0f);
    fraction = std::fabs(scrollY / (contentHeight - placement.height));
}

void vzWindowFrame::ScrollDown() {
    if (scrolling == 0 || step <= 0.0f) return;
    // With a height of 300 and content of 1000 the lowest offset is -700. One step from the top
    // gives -50 and a fraction of 50 / 700, about 0.07.
    scrollY = std::max(scrollY - contentHeight / step, placement.height - contentHeight);
    fraction = std::fabs(scrollY / (contentHeight - placement.height));
}

void vzWindowFrame::ScrollIntoView(const std::function<vzRect()>& rect) {
    const vzVec2 sp = placement.GetScreenPosition();
    for (;;) {
        // Asked again on each pass, because every scroll step moves the rectangle on the screen.
        const vzRect r = rect();
        const float before = scrollY;
        if (r.top < sp.y)
            ScrollUp();
        else if (r.bottom > sp.y + placement.height)
            ScrollDown();
        else
            return;
        // At the end of the range, or in a frame that does not scroll, a step changes nothing and
        // the loop ends here.
        if (scrollY == before) return;
    }
}

// Turns the thumb's fraction into an offset, the reverse of what ScrollUp and ScrollDown do: with
// height 300 and content 1000, 0.5 gives -350.
void vzWindowFrame::ApplyScrollFraction() { scrollY = -(contentHeight - placement.height) * fraction; }

float vzWindowFrame::ThumbOffset() const {
    const float h = placement.height;
    // The thumb travels between the two buttons. With height 300, thumb 40 and buttons of 20 the
    // travel is 220, so a fraction of 0.5 puts it at 20 + 110 = 130 below the frame's top.
    if (hasButtons != 0) return buttonHeight + (h - thumbHeight - 2.0f * buttonHeight) * fraction;
    return (h - thumbHeight) * fraction;
}

void vzWindowFrame::ComputeClip() {
    const auto* parentFrame = dynamic_cast<const vzWindowFrame*>(placement.parent);
    // Reads the parent frame's stored clip without recomputing it, so clips have to be worked out
    // from the outermost frame inwards.
    const vzRect bound = parentFrame != nullptr ? parentFrame->visibleRect : kScreen;
    const vzRect own = Rect(placement.GetScreenPosition(), placement.GetSize());
    vzRect r;
    r.left = std::clamp(own.left, bound.left, bound.right);
    r.top = std::clamp(own.top, bound.top, bound.bottom);
    r.right = std::clamp(own.right, bound.left, bound.right);
    r.bottom = std::clamp(own.bottom, bound.top, bound.bottom);
    visibleRect = r;
    // The cut is what the clip took off the left and top: a frame at y -30 on the screen gets cutY
    // 30, and drawing shifts up by that much.
    cutX = r.left - own.left;
    cutY = r.top - own.top;
}

bool vzWindowFrame::BeginClip() {
    ComputeClip();
    const auto w = static_cast<int32_t>(visibleRect.right - visibleRect.left);
    const auto h = static_cast<int32_t>(visibleRect.bottom - visibleRect.top);
    // The sizes are truncated, so a sliver under one unit counts as nothing to draw. On false the
    // viewport is untouched and the caller skips EndClip.
    if (w <= 0 || h <= 0) return false;
    SetViewport(visibleRect);
    return true;
}

void vzWindowFrame::EndClip() {
    const auto* parentFrame = dynamic_cast<const vzWindowFrame*>(placement.parent);
    // Goes back to the parent frame's clip and not to the full screen, so a parent can go on
    // drawing after a nested frame.
    SetViewport(parentFrame != nullptr ? parentFrame->visibleRect : kScreen);
}

bool vzWindowFrame::FrameInput(vzWidgetContext& context) {
    vzWidgetStack* stack = context.stack;
    // False means that the frame took no input in this step; true only says that it was processed,
    // not that anything was hit.
    if (IsDisabled() || stack == nullptr || stack->Empty() || placement.IsParentDragging()) return false;
    HandleKeyShortcuts(context);
    // The clip of this frame from its ancestors' current clips (they ran their input first), so
    // hit tests are right before the first render.
    ComputeClip();
    mouse.Update(visibleRect);
    if (scrolling == 0) return true;

    // The wheel goes to the frame only while it is the stack's top, so with nested frames just one
    // of them scrolls.
    if (stack->Top() == this) {
        const float wheel = widgetinput::Wheel();
        if (wheel < 0.0f)
            ScrollUp();
        else if (wheel > 0.0f)
            ScrollDown();
    }

    const vzVec2 sp = placement.GetScreenPosition();
    const float w = placement.width;
    const float h = placement.height;
    const float barX = sp.x + w - barWidth;
    const float trackTop = hasButtons != 0 ? buttonHeight : 0.0f;
    const float trackHeight = hasButtons != 0 ? h - 2.0f * buttonHeight : h;
    // Placed by the fraction as it stands before this step's buttons and drag. The bar is cut
    // vertically only; its x comes straight from the frame's right edge.
    thumb.mouse.Update(ClampVertically(Rect({barX, sp.y + ThumbOffset()}, {thumbWidth, thumbHeight}), visibleRect));
    track.mouse.Update(ClampVertically(Rect({barX, sp.y + trackTop}, {barWidth, trackHeight}), visibleRect));
    if (hasButtons != 0) {
        upButton.mouse.Update(ClampVertically(Rect({barX, sp.y}, {barWidth, buttonHeight}), visibleRect));
        downButton.mouse.Update(
            ClampVertically(Rect({barX, sp.y + h - buttonHeight}, {barWidth, buttonHeight}), visibleRect));
        if (upButton.mouse.clicked != 0) {
            // Cleared once used, so one click scrolls by one step.
            upButton.mouse.clicked = 0;
            ScrollUp();
        }
        if (downButton.mouse.clicked != 0) {
            downButton.mouse.clicked = 0;
            ScrollDown();
        }
    }

    const vzVec2 c = widgetinput::Cursor();
    if (dragging != 0) {
        // While dragging, the cursor may stray from the thumb by dragMargin on each side. Going
        // further, leaving the visible height or letting go of the button ends the drag.
        vzRect wide = thumb.mouse.rect;
        wide.left -= dragMargin;
        wide.top -= dragMargin;
        wide.right += dragMargin;
        wide.bottom += dragMargin;
        if (!widgetinput::Down(kWidgetMouse1) || c.y < visibleRect.top || c.y > visibleRect.bottom || !wide.Contains(c))
            dragging = 0;
    }
    // A click on the bare track jumps there: the thumb is centred on the cursor just as in a drag.
    if (track.mouse.clicked != 0 || thumb.mouse.held != 0 || dragging != 0) {
        if (thumb.mouse.held != 0) dragging = 1;
        const float extra = hasButtons != 0 ? buttonHeight : 0.0f;
        const float span = h - thumbHeight - 2.0f * extra;
        // The reverse of ThumbOffset, taken at the thumb's middle. With height 300, thumb 40 and
        // buttons of 20, a cursor 150 below the top gives (150 - 20 - 20) / 220 = 0.5. A frame
        // with no room for travel stays at 0.
        fraction = span > 0.0f ? std::clamp((c.y - thumbHeight * 0.5f - sp.y - extra) / span, 0.0f, 1.0f) : 0.0f;
        track.mouse.clicked = 0;
        ApplyScrollFraction();
    }
    return true;
}

void vzWindowFrame::HandleInput(vzWidgetContext& context) { FrameInput(context); }

void vzWindowFrame::RenderFrame() {
    if (IsHidden()) return;
    const vzVec2 size = placement.GetSize();
    // A fixed background stays put while the content moves. The other kind scrolls along and is
    // therefore drawn over the whole content height.
    if (fixedBackground != 0)
        sprite.Draw({-cutX, -cutY}, size);
    else
        sprite.Draw({scrollX - cutX, scrollY - cutY}, {size.x, contentHeight});
    if (scrolling == 0) return;
    // The bar is shifted by the cut but not by the scroll offset, so it stays at the frame's right
    // edge while the content moves.
    const float barX = size.x - barWidth - cutX;
    const float top = -cutY;
    if (hasButtons != 0) {
        track.Draw({barX, top + buttonHeight}, {barWidth, size.y - 2.0f * buttonHeight});
    } else {
        track.Draw({barX, top}, {barWidth, size.y});
    }
    thumb.Draw({barX, top + ThumbOffset()}, {thumbWidth, thumbHeight});
    if (hasButtons != 0) {
        upButton.Draw({barX, top}, {barWidth, buttonHeight});
        downButton.Draw({barX, top + size.y - buttonHeight}, {barWidth, buttonHeight});
    }
}

void vzWindowFrame::Render(vzWidgetContext&) {
    if (IsHidden()) return;
    // Children placed by GetViewPosition count from this clip's corner, so they have to be drawn
    // between BeginClip and EndClip; here only the frame itself is.
    if (!BeginClip()) return;
    RenderFrame();
    EndClip();
}

// -- Group item ---------------------------------------------------------------------------------

void vzGroupItem::HandleInput(vzWidgetContext& context) {
    if (context.stack == nullptr || context.stack->Empty()) return;
    HandleKeyShortcuts(context);
    // The group never takes the stack's top itself. Its label pulses for as long as one of the
    // linked widgets holds it.
    label.SetPulse(0);
    mouse.Update(placement.ClipToParent());
    for (vzItem* item : linked)
        if (item != nullptr && context.stack->Top() == item) label.SetPulse(1);
}

void vzGroupItem::Render(vzWidgetContext&) {
    if (IsHidden()) return;
    const vzVec2 p = placement.GetViewPosition();
    sprite.Draw(p, placement.GetSize());
    label.Draw(p);
}

// -- Text line ----------------------------------------------------------------------------------

vzTextLine::vzTextLine() { sprite.SetColour(NamedColours[kColourBlack]); }

vzTextLine::~vzTextLine() {
    // The input device must not keep typing into a line that is gone.
    if (editing != 0 && Engine().input != nullptr) Engine().input->RemoveTextReceiver(&typed);
}

void vzTextLine::SetText(const vzString& text) {
    label.text = text;
    // Characters still waiting belong to the old text and would otherwise be inserted into the new
    // one.
    typed.text.clear();
    typed.count = 0;
    caret = std::clamp(caret, 0, label.text.Length());
}

void vzTextLine::StopEditing(uint8_t flag) {
    // Cleared before the owner is told, so its handler already sees the line as not editing. The
    // stack is left to the caller. The flag is 1 for Enter and 0 when editing ends by losing the
    // focus.
    editing = 0;
    if (Engine().input != nullptr) Engine().input->RemoveTextReceiver(&typed);
    RaiseStateChanged(0, flag);
}

namespace {
bool PassesFilter(char16_t c, int32_t filter) {
    // Keeps the character functions below within the range they are defined for.
    const bool ascii = c < 128;
    const int ch = static_cast<int>(c);
    switch (filter) {
    case 1: return ascii && std::isdigit(ch) != 0;
    case 2: return ascii && std::isalpha(ch) != 0;
    case 3: return ascii && std::isalnum(ch) != 0;
    default: return true;
    }
}
}  // namespace

void vzTextLine::HandleInput(vzWidgetContext& context) {
    vzWidgetStack* stack = context.stack;
    if (stack == nullptr || stack->Empty() || IsDisabled() || placement.IsParentDragging()) return;
    HandleKeyShortcuts(context);
    mouse.Update(placement.ClipToParent());
    // The line itself lives in label.text; typed only collects new characters until they are
    // inserted at the caret further down.
    vzString& text = label.text;

    if (mouse.clicked != 0) {
        mouse.clicked = 0;
        if (locked == 0 && editing == 0) {
            editing = 1;
            if (Engine().input != nullptr) Engine().input->PushTextReceiver(&typed);
            stack->Push(this);
            // The end of the text is the default, used when the click falls outside the text.
            caret = text.Length();
            const float textX = placement.GetScreenPosition().x + label.offsetX;
            const float cx = widgetinput::Cursor().x;
            if (cx >= textX && cx < textX + MeasureText(label.font, text)) {
                for (int32_t i = 1; i <= text.Length(); ++i) {
                    // The caret goes behind the clicked character: with characters 10 wide, a
                    // click 25 into the text stops at i = 3, as 30 is the first width beyond it.
                    if (textX + MeasureText(label.font, text.Mid(0, i)) > cx) {
                        caret = i;
                        break;
                    }
                }
            }
        }
    }

    bool erased = false;
    if (stack->Top() == this) {
        if (widgetinput::Repeat(kWidgetKeyLeft, kWidgetRepeatDelay, kWidgetRepeatInterval)) --caret;
        if (widgetinput::Repeat(kWidgetKeyRight, kWidgetRepeatDelay, kWidgetRepeatInterval)) ++caret;
        if (widgetinput::Pressed(kWidgetKeyHome)) caret = 0;
        if (widgetinput::Pressed(kWidgetKeyEnd)) caret = text.Length();
        // The arrow keys may have moved the caret one past either end; it has to be in range
        // before the erasures use it as an index.
        caret = std::clamp(caret, 0, text.Length());
        if (widgetinput::Repeat(kWidgetKeyDelete, kWidgetRepeatDelay, kWidgetRepeatInterval) && !text.empty() &&
            caret < text.Length()) {
            text.erase(static_cast<size_t>(caret), 1);
            erased = true;
        }
        if (widgetinput::Repeat(kWidgetKeyBackspace, kWidgetRepeatDelay, kWidgetRepeatInterval) && caret > 0) {
            text.erase(static_cast<size_t>(caret - 1), 1);
            --caret;
            erased = true;
        }
    }

    // Another widget has taken the top, so the line gives up editing but must not pop, as that
    // would remove the newcomer.
    if (editing != 0 && stack->Top() != this) {
        StopEditing(0);
    } else if (mouse.pressedOutside != 0 && stack->Top() == this) {
        // Popped before StopEditing, so the owner's handler finds the stack without this line.
        stack->Pop();
        mouse.pressedOutside = 0;
        StopEditing(0);
    }

    // Control characters (Enter, Tab...) never enter the text.
    std::erase_if(typed.text, [&](char16_t c) { return c < 0x20 || !PassesFilter(c, filter); });
    // Characters that arrive in a step that erased something stay in typed and are inserted in a
    // later step.
    if (!erased && !typed.text.empty()) {
        // StopEditing above may have led the owner to change the text, so the caret is checked
        // again before the insert.
        caret = std::clamp(caret, 0, text.Length());
        text.insert(static_cast<size_t>(caret), typed.text);
        // Typing xy into abcd at caret 2 gives abxycd with the caret at 4.
        caret += typed.text.Length();
        typed.text.clear();
        typed.count = 0;
    }

    // The limits; each loop stops at an empty text, so a limit below zero cannot spin.
    const float widthLimit = placement.width - label.offsetX - kTextRightMargin;
    while (!text.empty() && MeasureText(label.font, text) > widthLimit) text.pop_back();
    while (!text.empty() && MeasureText(label.font, text) > maxWidth) text.pop_back();
    while (text.Length() > maxChars && !text.empty()) text.pop_back();
    // The limits cut from the end: typing in the middle of a full line pushes its last characters
    // out, and the caret may then lie beyond the text.
    caret = std::clamp(caret, 0, text.Length());

    // Enter comes after the insert and the limits, so the owner is told about the final text.
    if (editing != 0 && locked == 0 &&
        (widgetinput::Pressed(kWidgetKeyEnter) || widgetinput::Pressed(kWidgetKeyPadEnter))) {
        StopEditing(1);
        // The owner's handler has already run and may have changed the stack, hence the check.
        if (stack->Top() == this) stack->Pop();
    }
}

void vzTextLine::Update(vzWidgetContext& context) {
    if (IsDisabled() || editing == 0) return;
    blinkTime += context.frameTime;
    blink = std::sin(10.0f * blinkTime);
}

void vzTextLine::Render(vzWidgetContext&) {
    if (IsHidden()) return;
    const vzVec2 p = placement.GetViewPosition();
    sprite.Draw(p, placement.GetSize());
    label.Draw(p);
    vzSpriteRenderer* s = Sprites();
    // Drawn only in the positive half of the sine wave, which is what makes the caret blink.
    if (editing == 0 || blink <= 0.0f || s == nullptr || label.font == nullptr) return;
    // Measures only the text before the caret, so the mark follows it into the middle of the line.
    const float x = p.x + label.offsetX + MeasureText(label.font, label.text.Mid(0, caret)) + 2.0f;
    const float y = p.y + std::trunc(FontHeight(label.font) / 4.0f);
    vzColour c = caretColour;
    // The wave is also the alpha, so the caret fades in and out instead of switching.
    c.a = blink;
    s->DrawText(u"_", label.font, AlignTop | AlignLeft, vzVec2{x, y}, AlignTop | AlignLeft, c, SpriteShaderAlpha,
                false);
}
