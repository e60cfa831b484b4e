// The front end's widget toolkit: a retained tree of widgets in the 800x600 screen space, each
// answering HandleInput, Update and Render once per frame from the root panel downward.
//
// - vzItem is the widget base: placement (relative to the parent's content), background sprite,
//   enabled/visible bytes, the owner panel that hears its item messages, an id from a
//   program-wide counter, and key shortcuts that fire only while the widget stack holds one
//   widget (nothing has the focus).
// - vzWidgetStack carries the focus: its top is the hovered button, the clicked list, the text
//   line being edited or the innermost focused panel. Widgets do nothing while it is empty.
// - vzWindowFrame is a clipped, scrollable frame: its children draw inside a viewport set to its
//   visible rectangle (its screen rectangle clipped by every ancestor), and hit rectangles are
//   clipped the same way, so a widget scrolled out of a frame can neither draw nor be clicked.
//   The content scrolls 50 units a step (content height / (0.02 x content height)) by the wheel
//   and the auto-repeating up and down buttons, or jumps by a click on the track or a drag of
//   the thumb.
// - vzMouseArea: the mouse state of one rectangle, refreshed each frame. An auto-repeating area
//   held down fires once on the press, again after 1.5 s, then twice on consecutive frames
//   every 0.15 s (the repeat timer restarts at exactly 0, which fires once more).
// - vzTextLine: a one-line editor with caret, filters and width/character limits.
//
// Item messages go to the owner's HandleMessage with flags 0; a widget without owner raises
// none. Sounds play as 2D one-shots at the front end's sound volume.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/registry.h"
#include "engine/core/string.h"
#include "engine/input/input.h"

class vzFont;
class vzTexture;
class vzItem;
class vzNewPanel;

// The item messages and their payloads.
namespace msg {
VZ_REGNAME(vzItemClicked);
VZ_REGNAME(vzItemDoubleClicked);
VZ_REGNAME(vzItemStateChanged);
VZ_REGNAME(vzKeyUpMessage);
VZ_REGNAME(vzKeyDownMessage);
VZ_REGNAME(vzKeyPressedMessage);
}  // namespace msg

struct vzItemIdPayload {
    int32_t id = 0;
};
static_assert(sizeof(vzItemIdPayload) == 4);

struct vzItemStatePayload {
    int32_t id = 0;
    int32_t value = 0;
    uint8_t flag = 0;
    uint8_t pad[3] = {};
};
static_assert(sizeof(vzItemStatePayload) == 12);

struct vzItemKeyPayload {
    int32_t id = 0;
    int32_t key = 0;
};
static_assert(sizeof(vzItemKeyPayload) == 8);

// Key codes the widgets read.
// The language key of the screens' "Back" button.
constexpr int32_t kWidgetTextBack = 50000;
constexpr int32_t kWidgetKeyBackspace = 14;
constexpr int32_t kWidgetKeyEnter = 28;
constexpr int32_t kWidgetKeyPadEnter = 156;
constexpr int32_t kWidgetKeyHome = 199;
constexpr int32_t kWidgetKeyUp = 200;
constexpr int32_t kWidgetKeyLeft = 203;
constexpr int32_t kWidgetKeyRight = 205;
constexpr int32_t kWidgetKeyEnd = 207;
constexpr int32_t kWidgetKeyDown = 208;
constexpr int32_t kWidgetKeyDelete = 211;
constexpr int32_t kWidgetMouse1 = 255;
constexpr int32_t kWidgetMouse2 = 256;
// Key repeat of the editing and list keys: first repeat after 0.25 s, then every 0.05 s.
constexpr float kWidgetRepeatDelay = 0.25f;
constexpr float kWidgetRepeatInterval = 0.05f;

// The toolkit's named colours (white, greys, black, red, green, blue, yellow, magenta, cyan,
// white, then white at alpha 0.75, 0.5, 0.25 and 0).
enum vzNamedColour : int32_t {
    kColourWhite,
    kColourLightGrey,
    kColourGrey,
    kColourDarkGrey,
    kColourBlack,
    kColourRed,
    kColourGreen,
    kColourBlue,
    kColourYellow,
    kColourMagenta,
    kColourCyan,
    kColourWhite2,
    kColourWhite75,
    kColourWhite50,
    kColourWhite25,
    kColourWhite0,
};
extern const vzColour NamedColours[16];

// Seconds since the last hover sound; the select menu advances it, a button's hover sound plays
// only above 0.1 s and resets it.
extern float FrontEndHoverTimer;
// The program-wide item id counter (the next widget's id).
extern int32_t NextItemId;

// Plays a 2D one-shot at the front end's sound volume; an empty name plays nothing.
void PlayFrontEndSound(const vzString& name);
// Seconds the toolkit has been running (the pulse clock).
float WidgetRunningTime();
// The language text of the key; empty when the table has none.
vzString WidgetText(int32_t key);
// The game module's font of that size (its fifteen fonts), else the engine's default font.
vzFont* GameFontOfSize(int32_t size);

// The input the widgets read (all false / zero without an input device).
namespace widgetinput {
vzVec2 Cursor();
bool Down(int32_t code);
bool Pressed(int32_t code);
bool Released(int32_t code);
// One press: when it came (milliseconds on the input's event clock) and where the cursor was then.
struct Press {
    uint32_t time = 0;
    vzVec2 cursor;
};
// Each press of the code in the last poll, in the order they came.
std::vector<Press> Presses(int32_t code);
bool Repeat(int32_t code, float delay, float interval);
float Wheel();
}  // namespace widgetinput

class vzWidgetStack {
public:
    void Push(vzItem* item) { items.push_back(item); }
    void Pop() {
        if (!items.empty()) items.pop_back();
    }
    vzItem* Top() const { return items.empty() ? nullptr : items.back(); }
    int32_t Size() const { return static_cast<int32_t>(items.size()); }
    bool Empty() const { return items.empty(); }
    void Clear() { items.clear(); }
    // Takes every entry of the item out (a widget that goes away while it holds the focus).
    void Remove(const vzItem* item);

    std::vector<vzItem*> items;
};

struct vzWidgetContext {
    vzWidgetStack* stack = nullptr;
    float frameTime = 0.0f;  // Update only
};

struct vzDrawStyle {
    void SetColour(float r, float g, float b, float a) { red = r, green = g, blue = b, alpha = a; }
    void SetColour(const vzColour& c) { SetColour(c.r, c.g, c.b, c.a); }
    void SetVisible(uint8_t on) { visible = on; }
    void SetPulse(uint8_t on) { pulse = on; }
    bool IsPulsing() const { return pulse != 0; }
    // |sin(running time x speed)| clamped into pulseMin..pulseMax.
    float PulseAlpha() const;

    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
    float pulseSpeed = 4.0f;
    float pulseMin = 0.3f;
    float pulseMax = 1.0f;
    uint8_t pulse = 0;
    uint8_t visible = 1;
};

struct vzSprite : vzDrawStyle {
    vzSprite() = default;
    ~vzSprite() { Release(); }
    vzSprite(const vzSprite&) = delete;
    vzSprite& operator=(const vzSprite&) = delete;
    // A move hands the texture over.
    vzSprite(vzSprite&& other) noexcept : vzDrawStyle(other), texture(other.texture), ownsTexture(other.ownsTexture) {
        other.texture = nullptr;
    }
    vzSprite& operator=(vzSprite&& other) noexcept {
        if (this != &other) {
            Release();
            static_cast<vzDrawStyle&>(*this) = other;
            texture = other.texture;
            ownsTexture = other.ownsTexture;
            other.texture = nullptr;
        }
        return *this;
    }

    // The texture by name from the video driver (the old one released first).
    void LoadTexture(const vzString& name);
    void SetTexture(vzTexture* t) {
        Release();
        texture = t;
    }
    vzTexture* GetTexture() const { return texture; }
    // A texture stretches over the rectangle in white; without one a solid rectangle in the
    // colour (pulsing alpha with `pulse`).
    void Draw(const vzVec2& position, const vzVec2& size) const;
    void Release();

    vzTexture* texture = nullptr;
    uint8_t ownsTexture = 1;
};

struct vzLabel : vzDrawStyle {
    vzLabel();
    void SetText(const vzString& t) { text = t; }
    const vzString& GetText() const { return text; }
    void SetFont(vzFont* f) { font = f; }
    vzFont* GetFont() const { return font; }
    // Sets the style colour and the colour drawn.
    void SetColour(float r, float g, float b, float a);
    void SetColour(const vzColour& c) { SetColour(c.r, c.g, c.b, c.a); }
    // offset = (x, y + trunc((box height - font height) / 4)).
    void SetPosition(const vzVec2& position, float boxHeight);
    void Draw(const vzVec2& position);
    float TextWidth() const;

    vzString text;
    vzFont* font = nullptr;
    uint8_t drawFlag = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    vzColour current{1.0f, 1.0f, 1.0f, 1.0f};
};

struct vzMouseArea {
    // Refreshes every flag from the cursor and the buttons over the rectangle; the hold timers
    // advance by the engine's frame time.
    void Update(const vzRect& rect);

    uint8_t held = 0;
    uint8_t inside = 0;
    vzRect rect;
    float holdTime = 0.0f;
    float repeatTime = 0.0f;
    uint8_t autoRepeat = 0;
    uint8_t clicked = 0;
    uint8_t pressedOutside = 0;
    uint8_t rightClicked = 0;
};

struct vzKeyShortcut {
    int32_t type = 0;  // 0 released this frame, 1 went down this frame, 2 held
    int32_t key = 0;
    vzString sound;
};

struct vzItemPlacement {
    void SetParent(vzItem* p) { parent = p; }
    vzItem* GetParent() const { return parent; }
    void SetPosition(float px, float py) { x = px, y = py; }
    vzVec2 GetPosition() const { return {x, y}; }
    void SetSize(float w, float h) { width = w, height = h; }
    vzVec2 GetSize() const { return {width, height}; }
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    // The parent's screen position + (x, y) + the parent's scroll offset.
    vzVec2 GetScreenPosition() const;
    // (x, y) - the parent's cut + the parent's scroll offset: where to draw inside the
    // parent's viewport.
    vzVec2 GetViewPosition() const;
    vzVec2 ToViewPosition(const vzVec2& point) const;
    // The screen rectangle with its top raised to the parent frame's visible top and its bottom
    // cut at the parent's visible bottom (0..600 without parent).
    vzRect ClipToParent() const;
    bool IsParentDragging() const;

    vzItem* parent = nullptr;
    float x = 0.0f, y = 0.0f;
    float width = 0.0f, height = 0.0f;
    vzString name = u"undef";
};

class vzWindowFrame;

class vzItem {
public:
    vzItem();
    virtual ~vzItem() = default;
    vzItem(const vzItem&) = delete;
    vzItem& operator=(const vzItem&) = delete;

    virtual void HandleInput(vzWidgetContext& context);
    virtual void Update(vzWidgetContext& context);
    virtual void Render(vzWidgetContext& context);

    void SetOwner(vzNewPanel* panel) { owner = panel; }
    vzNewPanel* GetOwner() const { return owner; }
    void SetVisible(uint8_t on) { visible = on; }
    bool IsVisible() const { return visible != 0; }
    bool IsHidden() const { return visible == 0; }
    void SetEnabled(uint8_t on) { enabled = on; }
    bool IsEnabled() const { return enabled != 0; }
    bool IsDisabled() const { return enabled == 0; }
    void AddKeyShortcut(int32_t type, int32_t key, const vzString& sound = vzString());

    // The frame this widget sits in (the placement parent), null for a root.
    vzWindowFrame* ParentFrame() const;
    // Raises an item message at the owner (nothing without one).
    void Raise(int32_t messageId, void* payload, int32_t size) const;
    void RaiseClicked() const;
    void RaiseDoubleClicked() const;
    void RaiseStateChanged(int32_t value, uint8_t flag) const;

    vzItemPlacement placement;
    vzSprite sprite;
    uint8_t enabled = 1;
    uint8_t visible = 1;
    vzNewPanel* owner = nullptr;
    uint8_t isPanel = 0;
    int32_t id = 0;
    std::vector<vzKeyShortcut> keyShortcuts;

protected:
    // The base input: runs the key shortcuts while the stack holds exactly one widget.
    void HandleKeyShortcuts(vzWidgetContext& context);
};

class vzButton : public vzItem {
public:
    vzButton();
    void HandleInput(vzWidgetContext& context) override;
    void Render(vzWidgetContext& context) override;
    // Sets extra line `index`, or appends one when there is no such line.
    void SetLineText(int32_t index, const vzString& text);

    vzLabel label;
    vzMouseArea mouse;
    vzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    vzString hoverSound = u"MouseOver.wav";
    vzString clickSound = u"click.wav";
    vzString refuseSound = u"false.wav";
    std::vector<vzLabel> lines;
    uint8_t refuse = 0;
};

struct vzScrollPart {
    vzScrollPart();
    void Draw(const vzVec2& position, const vzVec2& size) const;

    vzMouseArea mouse;
    uint8_t hasHover = 1;
    vzSprite normal;
    vzSprite hover;
};

class vzWindowFrame : public vzItem {
public:
    vzWindowFrame();
    void HandleInput(vzWidgetContext& context) override;
    void Render(vzWidgetContext& context) override;

    void SetPosition(float x, float y);
    void SetSize(float width, float height);
    void SetViewSize(float width, float height);
    void SetViewHeight(float height) { SetViewSize(contentWidth, height); }
    void ScrollUp();
    void ScrollDown();
    // Scrolls a step at a time until the rectangle rect() answers lies within the frame's height,
    // or until a step no longer moves the view.
    void ScrollIntoView(const std::function<vzRect()>& rect);
    void ApplyScrollFraction();
    vzVec2 GetScrollOffset() const { return {scrollX, scrollY}; }
    float GetViewHeight() const { return contentHeight; }
    // Clips the frame by its ancestors; sets the viewport and answers true when something of it
    // is visible.
    bool BeginClip();
    // The viewport back to the parent's visible rectangle (the screen without parent).
    void EndClip();
    void ComputeClip();
    // The thumb's offset from the frame's top.
    float ThumbOffset() const;

    vzMouseArea mouse;
    uint8_t fixedBackground = 1;
    vzScrollPart thumb;
    vzScrollPart track;
    vzScrollPart upButton;
    vzScrollPart downButton;
    uint8_t hasButtons = 1;
    uint8_t scrolling = 0;
    float fraction = 0.0f;
    uint8_t dragging = 0;
    float step = 0.0f;
    float scrollX = 0.0f, scrollY = 0.0f;
    float contentWidth = 800.0f, contentHeight = 600.0f;
    float barWidth = 20.0f;
    float buttonHeight = 20.0f;
    float thumbWidth = 20.0f;
    float thumbHeight = 40.0f;
    float cutX = 0.0f, cutY = 0.0f;
    vzRect visibleRect;
    float dragMargin = 1.0e9f;
    uint8_t border = 1;

protected:
    // Input steps 1-6 shared by the panel and the lists; false when the frame is disabled,
    // the stack is empty or the parent is dragging (nothing was done).
    bool FrameInput(vzWidgetContext& context);
    // The frame's render body (background and scroll bar), between BeginClip and EndClip.
    void RenderFrame();
};

class vzGroupItem : public vzItem {
public:
    void HandleInput(vzWidgetContext& context) override;
    void Render(vzWidgetContext& context) override;
    void AddLinked(vzItem* item) { linked.push_back(item); }

    vzLabel label;
    vzMouseArea mouse;
    std::vector<vzItem*> linked;
};

class vzTextLine : public vzItem {
public:
    vzTextLine();
    ~vzTextLine() override;
    void HandleInput(vzWidgetContext& context) override;
    void Update(vzWidgetContext& context) override;
    void Render(vzWidgetContext& context) override;
    void SetText(const vzString& text);
    const vzString& GetText() const { return label.text; }

    vzLabel label;
    vzMouseArea mouse;
    uint8_t editing = 0;
    vzTextReceiver typed;
    uint8_t locked = 0;
    int32_t caret = 0;
    int32_t maxChars = 256;
    vzColour caretColour{1.0f, 1.0f, 1.0f, 1.0f};
    float blinkTime = 0.0f;
    float blink = 0.0f;
    float maxWidth = 1024.0f;
    int32_t filter = 0;  // 0 any, 1 digits, 2 letters, 3 letters and digits

private:
    void StopEditing(uint8_t flag);
};
