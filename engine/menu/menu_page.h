// vzMenuPage: the main-loop module every list-style screen of the front end derives. A page owns
// a column of menu items, a background picture and the shared mouse cursor ("Mouse.VZT"); it
// moves a focus through the items with the mouse, the wheel, Up and Down (with key repeat) and
// per-page key shortcuts, plays the menu sounds, and fades in by drawing itself into a render
// target that it shows with its module fade as opacity.
//
// Render targets (1024 x 1024, the back-buffer size in use) and their depth surfaces are pooled:
// a page takes one at its first activation and gives it back when its use count drops to 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/module.h"
#include "engine/core/string.h"
#include "engine/menu/menu_items.h"

class vzTexture;
class vzDepthStencil;

// The volume group of every menu and widget sound.
vzSoundGroup& InterfaceSoundGroup();
// Plays the sound as a 2D one-shot at InterfaceSoundGroup's volume.
void PlayMenuSound(const vzString& name);

class vzMenuPage : public vzMLP {
public:
    struct Shortcut {
        int32_t code = -1;
        vzMenuItem* item = nullptr;  // not owned here
    };

    // Loads the shared cursor when it is still missing.
    vzMenuPage(const vzString& pageName, const vzString& backgroundName);
    // Deletes the items and gives a held render target back to the pool.
    ~vzMenuPage() override;

    void Input() override;
    void Update() override;
    void Render() override;
    void Activate() override;
    void Deactivate() override;
    void Removed() override;

    virtual void DrawPage();
    virtual void DrawBackground();
    virtual void DrawItems();
    virtual void DrawCursor();

    // The page owns the item from now on.
    void AddItem(vzMenuItem* item);
    // Pairs the key code with items[index]; an index outside the list is ignored.
    void AddShortcut(int32_t code, int32_t index);
    void SetKeyboardEnabled(bool on) { keyboardOn = on ? 1 : 0; }
    void SetMouseEnabled(bool on) { mouseOn = on ? 1 : 0; }
    void SetCursorVisible(bool on) { cursorVisible = on ? 1 : 0; }

    // Index taken modulo the item count; false (nothing changes) when that item refuses the
    // focus. A move plays "MenuMove.WAV" and unfocuses the previous item.
    bool Focus(int32_t index);
    void FocusNext();
    void FocusPrevious();

    vzMenuItem* FocusedItem() const;

    int32_t focus = -1;
    std::vector<Shortcut> shortcuts;
    uint8_t cursorVisible = 1;
    uint8_t keyboardOn = 1;
    uint8_t mouseOn = 1;
    std::vector<std::unique_ptr<vzMenuItem>> items;
    int32_t rememberedFocus = 0;
    int32_t useCount = 0;
    vzTexture* renderTarget = nullptr;
    vzDepthStencil* depthSurface = nullptr;
    vzString backgroundName;
    vzTexture* background = nullptr;

    static constexpr int32_t kTargetSize = 1024;

    // The cursor shared by every page; null until a page is made with a video driver.
    static vzTexture* CursorTexture();

private:
    void ReturnTarget();
};

// Frees the shared cursor and the pooled render targets and depth surfaces (and what the items
// share); the engine calls it before its video and audio go.
void ReleaseMenuResources();
