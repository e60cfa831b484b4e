/*
 * Keeps a list of menu items with one focus index, turns mouse, wheel and key input into focus
 * moves and choices, and draws the page by way of a render target so that it can be blended in as
 * one picture. Update advances the fade and the items and paints the target; Render then shows it,
 * or paints the page directly when there is no valid target, and adds the cursor last. Activate
 * and Removed count the uses of a page, and that count decides when its target and depth surface
 * leave or rejoin the free lists shared by all pages.
 */
#include "engine/menu/menu_page.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"

namespace {

vzTexture* gCursor = nullptr;
std::vector<vzTexture*> gFreeTargets;
std::vector<vzDepthStencil*> gFreeSurfaces;

constexpr float kRepeatDelay = 0.25f;
constexpr float kRepeatInterval = 0.05f;

}  // namespace

// Built on the first call, so static objects elsewhere can use it during their own construction.
vzSoundGroup& InterfaceSoundGroup() {
    static vzSoundGroup group;
    return group;
}

void PlayMenuSound(const vzString& name) {
    // Without an audio object the sound is dropped, so callers need no check of their own.
    if (vzAudio* audio = Audio()) audio->PlaySound2D(name, InterfaceSoundGroup().GetVolume(), nullptr);
}

vzTexture* vzMenuPage::CursorTexture() { return gCursor; }

// Frees only what lies in the free lists: a target still held by a page stays with it until
// ReturnTarget. With the pointer nulled and the lists emptied, a second call finds nothing here to
// delete, and a page made later loads the cursor again.
void ReleaseMenuResources() {
    delete gCursor;
    gCursor = nullptr;
    for (vzDepthStencil* s : gFreeSurfaces) delete s;
    gFreeSurfaces.clear();
    for (vzTexture* t : gFreeTargets) delete t;
    gFreeTargets.clear();
    ReleaseMenuItemResources();
}

// -- Construction -------------------------------------------------------------------------------

vzMenuPage::vzMenuPage(const vzString& pageName, const vzString& backgroundName_) : backgroundName(backgroundName_) {
    name = pageName;
    // Without a video driver the cursor stays null, and the next page constructed tries again.
    if (gCursor == nullptr && Engine().video != nullptr) gCursor = Engine().video->GetTexture(u"Mouse.VZT");
}

vzMenuPage::~vzMenuPage() {
    items.clear();
    shortcuts.clear();
    delete background;
    background = nullptr;
    ReturnTarget();
}

void vzMenuPage::AddItem(vzMenuItem* item) {
    if (item != nullptr) items.emplace_back(item);
}

// Keeps the item's address and not its index, so the item must be added first. Input looks its
// position up again at each key press.
void vzMenuPage::AddShortcut(int32_t code, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(items.size())) return;
    shortcuts.push_back(Shortcut{code, items[static_cast<size_t>(index)].get()});
}

// Null for -1 and for an index past the end. The item returned need not hold the focus itself: it
// may have been unfocused while the index stayed.
vzMenuItem* vzMenuPage::FocusedItem() const {
    if (focus < 0 || focus >= static_cast<int32_t>(items.size())) return nullptr;
    return items[static_cast<size_t>(focus)].get();
}

// -- Focus --------------------------------------------------------------------------------------

bool vzMenuPage::Focus(int32_t index) {
    const auto count = static_cast<int32_t>(items.size());
    if (count == 0) {
        focus = -1;
        return true;
    }
    // The remainder of a negative number is negative in C++, hence the second step. With 4 items,
    // index -1 gives -1, then 3, then 3; index 4 gives 0.
    const int32_t i = ((index % count) + count) % count;
    vzMenuItem* item = items[static_cast<size_t>(i)].get();
    // The new item is asked before anything changes, so a refusal leaves both the index and the
    // old item's focus as they were.
    if (!item->SetFocus(true)) return false;
    // The focus did not move: no sound, and above all no unfocusing of the same item below.
    if (i == focus) return true;
    vzMenuItem* previous = FocusedItem();
    focus = i;
    item->SetFocus(true);
    PlayMenuSound(u"MenuMove.WAV");
    if (previous != nullptr) previous->SetFocus(false);
    return true;
}

// A refused Focus leaves the index alone, so each step counts from the same start and passes over
// items that refuse. With 3 items and focus 2 it tries 0, 1 and at last 2 itself, which is no move
// and makes no sound.
void vzMenuPage::FocusNext() {
    const auto count = static_cast<int32_t>(items.size());
    for (int32_t i = 1; i <= count; ++i)
        if (Focus(focus + i)) return;
}

void vzMenuPage::FocusPrevious() {
    const auto count = static_cast<int32_t>(items.size());
    for (int32_t i = 1; i <= count; ++i)
        if (Focus(focus - i)) return;
}

// -- Module operations --------------------------------------------------------------------------

void vzMenuPage::Input() {
    vzInput* in = Engine().input;
    if (in == nullptr) return;
    const vzIntPoint cursor = in->GetCursor();

    if (mouseOn != 0) {
        const vzVec3 delta = in->GetMouseDelta();
        // Hit tests run only when the mouse moves or a button goes down. A cursor lying still on
        // an item would otherwise pull the focus back after every key move.
        if (delta.x != 0.0f || delta.y != 0.0f || in->WasPressed(kMouseButtonFirst) ||
            in->WasPressed(kMouseButtonFirst + 1) || in->WasPressed(kMouseButtonFirst + 2)) {
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i]->HitTest(cursor)) {
                    // The first item under the cursor ends the search, even if it refuses the
                    // focus.
                    Focus(static_cast<int32_t>(i));
                    break;
                }
            }
        }
        if (delta.z < 0.0f)
            FocusPrevious();
        else if (delta.z > 0.0f)
            FocusNext();
    }

    if (keyboardOn != 0) {
        for (size_t s = 0; s < shortcuts.size(); ++s) {
            const Shortcut shortcut = shortcuts[s];
            if (!in->WasPressed(shortcut.code)) continue;
            // The stored address is only compared until it is found among the items, so a shortcut
            // whose item has left the list is passed over without being dereferenced.
            auto it = std::find_if(items.begin(), items.end(),
                                   [&](const std::unique_ptr<vzMenuItem>& p) { return p.get() == shortcut.item; });
            if (it == items.end()) continue;
            vzMenuItem* item = it->get();
            // Raised only around Focus, so that the item's SetFocus can tell a shortcut from other
            // focus moves; it is down again before Choose.
            item->inputFlags |= MENU_INPUT_BY_SHORTCUT;
            const bool focused = Focus(static_cast<int32_t>(it - items.begin()));
            item->inputFlags &= ~MENU_INPUT_BY_SHORTCUT;
            if (focused) {
                if (vzMenuItem* chosen = FocusedItem()) chosen->Choose(0);
                // The key is used up: neither Up and Down nor the item's own Input run in this
                // frame. If the item refused, the search goes on with the next shortcut.
                return;
            }
        }
        if (!items.empty()) {
            if (in->PressedWithRepeat(kKeyUp, kRepeatDelay, kRepeatInterval)) FocusPrevious();
            if (in->PressedWithRepeat(kKeyDown, kRepeatDelay, kRepeatInterval)) FocusNext();
        }
    }

    // Only an item that really holds the focus (a disabled one has lost it) takes input.
    vzMenuItem* item = FocusedItem();
    if (item != nullptr && item->IsFocused() && (item->inputFlags & MENU_INPUT_WANTED) != 0) item->Input(cursor);
}

void vzMenuPage::Update() {
    const float dt = Engine().frameTime;
    // Grows by the frame time and stops at 1; Render uses it as the opacity of the target.
    fade = std::min(fade + dt, 1.0f);
    for (size_t i = 0; i < items.size(); ++i) items[i]->Update(dt);
    vzVideo* video = Engine().video;
    // Items and fade have advanced by now, so a page without a target still runs and is painted by
    // Render.
    if (video == nullptr || renderTarget == nullptr || !renderTarget->IsValid()) return;
    video->SetRenderTarget(renderTarget);
    video->SetDepthStencil(depthSurface);
    video->BeginScene();
    // Without an opaque background the target would keep the last frames' pixels.
    video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    DrawPage();
    video->EndScene();
    video->SetRenderTarget(nullptr);
    video->SetDepthStencil(nullptr);
}

void vzMenuPage::Render() {
    vzVideo* video = Engine().video;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (video != nullptr && sprites != nullptr && renderTarget != nullptr && renderTarget->IsValid()) {
        sprites->DrawSpriteStretched(renderTarget, vzTexture::FullRect(*renderTarget), video->viewport,
                                     vzColour{1.0f, 1.0f, 1.0f, fade}, SpriteShaderAlpha);
    } else {
        // Painted straight to the screen, so the fade has no effect here.
        DrawPage();
    }
    // Kept out of DrawPage, so the cursor is not in the target, does not fade and lies above the
    // page.
    DrawCursor();
}

void vzMenuPage::DrawPage() {
    DrawBackground();
    DrawItems();
}

void vzMenuPage::DrawBackground() {
    vzVideo* video = Engine().video;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (background == nullptr || video == nullptr || sprites == nullptr) return;
    sprites->DrawSpriteStretched(background, vzTexture::FullRect(*background), video->viewport,
                                 vzColour{1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderAlpha);
}

void vzMenuPage::DrawItems() {
    for (size_t i = 0; i < items.size(); ++i) items[i]->Render();
}

void vzMenuPage::DrawCursor() {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    vzInput* in = Engine().input;
    if (cursorVisible == 0 || gCursor == nullptr || sprites == nullptr || in == nullptr) return;
    const vzIntPoint c = in->GetCursor();
    sprites->DrawSpriteAt(gCursor, vzTexture::FullRect(*gCursor),
                          vzVec2{static_cast<float>(c.x), static_cast<float>(c.y)}, vzColour{1.0f, 1.0f, 1.0f, 1.0f},
                          SpriteShaderAlpha);
}

void vzMenuPage::Activate() {
    vzVideo* video = Engine().video;
    delete background;
    background = nullptr;
    if (video != nullptr && !backgroundName.empty()) background = video->GetTexture(backgroundName);

    if (!items.empty()) {
        // An index too large becomes -1, and FocusedItem answers null for a negative one, so the
        // page may start with no focus.
        focus = rememberedFocus;
        if (focus >= static_cast<int32_t>(items.size())) focus = -1;
        if (vzMenuItem* item = FocusedItem()) item->SetFocus(true);
    }

    // Only the first use takes a target; a repeated Activate just raises the count and keeps the
    // one held.
    if (useCount == 0 && video != nullptr) {
        if (!gFreeTargets.empty()) {
            renderTarget = gFreeTargets.back();
            gFreeTargets.pop_back();
        } else {
            vzTextureDesc desc;
            desc.format = kPixelR8G8B8;
            desc.kind = 0;
            // The used area follows the video size within the fixed allocation: 800 x 600 stays as
            // it is, 1920 x 1080 becomes 1024 x 1024.
            desc.width = std::clamp(video->width, 1, kTargetSize);
            desc.height = std::clamp(video->height, 1, kTargetSize);
            desc.allocWidth = kTargetSize;
            desc.allocHeight = kTargetSize;
            desc.mipLevels = 1;
            desc.renderTarget = 1;
            renderTarget = video->CreateTexture(desc);
        }
        if (!gFreeSurfaces.empty()) {
            depthSurface = gFreeSurfaces.back();
            gFreeSurfaces.pop_back();
        } else {
            depthSurface = video->CreateDepthStencil(kTargetSize, kTargetSize, kPixelD24S8, true, renderTarget);
        }
    }
    ++useCount;
}

// The target stays with the page, since only Removed lowers the count. The focus index stays too,
// although the item loses its focus.
void vzMenuPage::Deactivate() {
    delete background;
    background = nullptr;
    PlayMenuSound(u"Menu.WAV");
    if (vzMenuItem* item = FocusedItem()) item->SetFocus(false);
}

void vzMenuPage::Removed() {
    // An extra call must not push the count below 0, or the next Activate would not see 0 and
    // would take no target.
    if (useCount <= 0) return;
    if (--useCount == 0) ReturnTarget();
}

// Nulling both pointers keeps them from entering the lists twice when the destructor runs after
// Removed.
void vzMenuPage::ReturnTarget() {
    if (renderTarget != nullptr) gFreeTargets.push_back(renderTarget);
    if (depthSurface != nullptr) gFreeSurfaces.push_back(depthSurface);
    renderTarget = nullptr;
    depthSurface = nullptr;
}
