// The two top-level menus and the credits page. vzMenuBar is a module showing a column of large
// text entries that slide in from the left over the backdrop "Menu.VZT", a picture for the
// hovered entry ("menuimage_<page>_<entry>.VZT", cross-faded through a short history), a sweeping
// light ("MenuEffect.VZT", additive) and the mouse cursor. The whole menu is drawn once a frame
// into a pooled 1024 x 1024 render target that is then shown as one sprite with the module's
// fade. Up and Down (with key repeat) and the mouse move the hover over the enabled entries;
// Enter or a click chooses.
//
// vzMainMenu (texts 700..706) adds the new-game confirmation (texts 720..722 over
// "NewGameDialog.VZT") and Escape resuming a running game; vzOptionsMenu (710..713) pushes the
// option pages, Escape meaning Back; vzCreditsPage shows "Credits.VZT" until Enter, Space
// or Escape is pressed while it shows (a key still held from the screen before does not count).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/module.h"
#include "engine/menu/menu_page.h"

class vzFont;
class vzTexture;
class vzDepthStencil;

// Frees the menu bars' pooled render targets and depth surfaces (before the video driver goes).
void ReleaseMenuBarTargets();

class vzMenuBar : public vzMLP {
public:
    struct Entry {
        vzString text;
        vzFont* font = nullptr;  // the text picture's glyphs, made for this text
        float width = 0.0f;  // the text picture's size
        float height = 0.0f;
        vzTexture* hover = nullptr;
        float scale = 1.0f;
        float glow = 0.0f;
        float x = 0.0f;  // offset, settles at 0
        uint8_t enabled = 1;
    };

    // Speeds and places of the entries.
    static constexpr float kSlideSpeed = 400.0f;
    static constexpr float kSoundOffset = -30.0f;
    static constexpr float kHoverScale = 1.15f;
    static constexpr float kHoverGlow = 2.0f;
    static constexpr float kSweepSpeed = 25.0f;
    static constexpr int32_t kTargetSize = 1024;

    vzMenuBar(const vzString& moduleName, int32_t page, int32_t entryCount, float topY);
    ~vzMenuBar() override;

    void Input() override;
    void Update() override;
    void Render() override;
    void Activate() override;
    void Deactivate() override;
    void Removed() override;

    virtual void DrawEntries();
    virtual void EntryChosen() = 0;

    // Makes the entry the hovered one, starts its picture's fade and plays "MenuOver.WAV" unless
    // silent.
    void Hover(int32_t index, bool silent);
    // The next enabled entry from `from` going by step (+1 or -1), wrapping; `from` itself when
    // nothing else is enabled, -1 when none is.
    int32_t NextEnabled(int32_t from, int32_t step) const;
    // The entry's rectangle at scale 1 (where a click finds it).
    vzRect EntryRect(int32_t index) const;
    // Where the entry starts sliding in.
    static float StartOffset(int32_t index);

    std::vector<Entry> entries;
    int32_t pageIndex = 0;
    int32_t hovered = 0;
    std::vector<std::pair<int32_t, float>> history;  // (entry, alpha), newest last
    float top = 0.0f;
    vzTexture* backdrop = nullptr;
    vzTexture* sweep = nullptr;
    int32_t useCount = 0;
    vzTexture* renderTarget = nullptr;
    vzDepthStencil* depthSurface = nullptr;

    // The sweep's place, shared by every menu bar.
    static float sweepPosition;

protected:
    void LoadBackdrop();
    void DrawCursor();
    bool IsCurrent() const;
};

class vzMainMenu : public vzMenuBar {
public:
    static constexpr int32_t kEntries = 7;
    enum : int32_t { kContinue, kSelectMenu, kNewGame, kMultiplayer, kOptions, kCredits, kQuit };

    vzMainMenu();
    ~vzMainMenu() override;

    void Input() override;
    void Update() override;
    void Render() override;
    void Activate() override;
    void Removed() override;
    void EntryChosen() override;

    // The dialog's three texts' clickable rectangles: question, yes, no.
    void DialogRects(vzRect out[3]) const;
    // Yes: the profile starts over and the prologue starts.
    void ConfirmNewGame();

    vzTexture* dialogPicture = nullptr;
    uint8_t dialogShown = 0;
    float dialogFade = 0.0f;
};

class vzOptionsMenu : public vzMenuBar {
public:
    static constexpr int32_t kEntries = 4;
    enum : int32_t { kVideo, kAudio, kControls, kBack };

    vzOptionsMenu();
    void Input() override;
    void Activate() override;
    void EntryChosen() override;
};

class vzCreditsPage : public vzMenuPage {
public:
    vzCreditsPage();
    void Input() override;
};
