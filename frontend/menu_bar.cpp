// The menu bar module, the main menu with its new-game dialog, the options menu and the credits
// page.
#include "frontend/menu_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rand.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "frontend/front_end.h"
#include "frontend/mp_screen.h"
#include "frontend/select_menu.h"
#include "settings/profile.h"
#include "game/world/game_mlp.h"

namespace {

// Runs the text menus: a shared bar slides its entries in, tracks the hovered one and calls
// EntryChosen, which the main and options menus override to open the next module. Activate has to
// come first, as it builds the fonts and pictures and takes an off-screen target from the free
// lists or creates one. Update moves the animation and draws the bar into that target; Render then
// stretches it over the viewport, or draws directly when there is no valid target. Removed puts
// the target back when the last use ends. The main menu adds a dialog that takes over the input
// while it is visible.
std::vector<vzTexture*> g_freeTargets;
// The two lists own what is parked in them. Any bar can take any parked surface, because all are
// created kTargetSize square.
std::vector<vzDepthStencil*> g_freeSurfaces;

// The entries' texts: 700 + page x 10 + entry; their face is language text 555662.
constexpr int32_t kFirstEntryText = 700;
constexpr int32_t kFaceText = 555662;
constexpr int32_t kEntryFontSize = 32;
constexpr float kEntryOutline = 5.0f;
// Where the hovered entry's picture is drawn.
constexpr vzVec2 kHoverPicture{486.0f, 175.0f};
// The dialog's texts and their places.
constexpr int32_t kDialogQuestion = 720, kDialogYes = 721, kDialogNo = 722;
constexpr float kMenuBarRepeatDelay = 0.25f, kMenuBarRepeatInterval = 0.05f;

// The random part varies the wait before the next pass: a remainder of 250 restarts the picture at
// -1050.
float SweepRestart() { return -800.0f - static_cast<float>(vzRand() % 1000); }

// Clearing the pointer makes a second call harmless, which matters because Activate and Deactivate
// both release the same pictures.
void Release(vzTexture*& t) {
    delete t;
    t = nullptr;
}

// The entry's text picture: its glyphs drawn scaled into the rectangle that starts at `at`.
void DrawTextPicture(vzSpriteRenderer& sprites, vzFont& font, const vzString& text, vzVec2 at, float scale,
                     const vzColour& colour, vzShader* shader) {
    // The font's margins are taken off, scaled like the glyphs, so that the visible text and not
    // its margin begins at the given point.
    vzVec2 pen{at.x - font.marginX * scale, at.y - font.marginY * scale};
    for (char16_t c : text) {
        float r[4];
        float advance = 0.0f;
        vzTexture* texture = nullptr;
        font.GetGlyph(c, r, advance, texture);
        if (texture != nullptr) {
            const vzRect source{std::floor(r[0]), std::floor(r[1]), std::floor(r[2]), std::floor(r[3])};
            const vzRect destination{pen.x, pen.y, pen.x + source.Width() * scale,
                                     pen.y + (source.bottom - source.top) * scale};
            sprites.DrawSpriteStretched(texture, source, destination, colour, shader);
        }
        // Outside the texture test, so a character without a picture still takes up its width.
        pen.x += advance * scale;
    }
}

}  // namespace

// Shared by all the bars, so the sweep carries on from its place when one menu replaces another.
float vzMenuBar::sweepPosition = -static_cast<float>(vzRand() % 1000) - 800.0f;

// Deletes what is parked in the lists and nothing else. A bar that still holds a target parks it
// later, so the bars have to give theirs back before this call for everything to be freed.
void ReleaseMenuBarTargets() {
    for (vzDepthStencil* s : g_freeSurfaces) delete s;
    g_freeSurfaces.clear();
    for (vzTexture* t : g_freeTargets) delete t;
    g_freeTargets.clear();
}

// -- vzMenuBar ----------------------------------------------------------------------------------

vzMenuBar::vzMenuBar(const vzString& moduleName, int32_t page, int32_t entryCount, float topY)
    : entries(static_cast<size_t>(entryCount)), pageIndex(page), top(topY) {
    name = moduleName;
}

// A target still held goes back to the free lists instead of being deleted. Removed clears the
// pointers when it parks them, so nothing is parked twice.
vzMenuBar::~vzMenuBar() {
    for (Entry& e : entries) {
        delete e.font;
        delete e.hover;
    }
    delete backdrop;
    delete sweep;
    if (renderTarget != nullptr) g_freeTargets.push_back(renderTarget);
    if (depthSurface != nullptr) g_freeSurfaces.push_back(depthSurface);
}

// Lower entries start farther left and so arrive later: entry 0 starts at -200, entry 1 at -280
// and entry 2 at about -349.
float vzMenuBar::StartOffset(int32_t index) { return -200.0f - 80.0f * std::pow(static_cast<float>(index), 0.9f); }

bool vzMenuBar::IsCurrent() const { return Engine().CurrentModule() == this; }

void vzMenuBar::Activate() {
    vzEngine& engine = Engine();
    vzVideo* video = engine.video;
    Release(sweep);
    if (video != nullptr) sweep = video->GetTexture(u"MenuEffect.VZT");
    // Activate may run several times before Removed. The fonts and pictures are rebuilt each time,
    // but the target is taken on the first use alone.
    if (useCount == 0 && video != nullptr) {
        if (!g_freeTargets.empty()) {
            renderTarget = g_freeTargets.back();
            g_freeTargets.pop_back();
        } else {
            vzTextureDesc desc;
            desc.format = kPixelA8R8G8B8;
            desc.width = std::clamp(video->width, 1, kTargetSize);
            desc.height = std::clamp(video->height, 1, kTargetSize);
            // The allocation has the full size whatever the screen measures; only the used width
            // and height follow the video, clamped to between 1 and kTargetSize.
            desc.allocWidth = desc.allocHeight = kTargetSize;
            desc.mipLevels = 1;
            desc.renderTarget = 1;
            renderTarget = video->CreateTexture(desc);
        }
        if (!g_freeSurfaces.empty()) {
            depthSurface = g_freeSurfaces.back();
            g_freeSurfaces.pop_back();
        } else {
            // The render target is an argument here, so it must have been taken or created first.
            depthSurface = video->CreateDepthStencil(kTargetSize, kTargetSize, kPixelD24S8, true, renderTarget);
        }
    }
    // Counted even without a video, so that each Removed has an Activate to match.
    ++useCount;

    const vzString face = FrontEndText(kFaceText);
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        const auto index = static_cast<int32_t>(i);
        // Page 1, entry 2 reads text 700 + 10 + 2 = 712. An eleventh entry on a page would run
        // into the next page's texts.
        e.text = FrontEndText(kFirstEntryText + pageIndex * 10 + index);
        delete e.font;
        e.font = nullptr;
        if (video != nullptr)
            e.font = CreateFontWithChars(video, e.text, face, kEntryFontSize, true, kEntryOutline, ColorTable[0],
                                         ColorTable[4]);
        // Without a font the entry measures nothing, and DrawEntries skips it.
        e.width = e.font != nullptr ? e.font->MeasureText(e.text) : 0.0f;
        e.height = e.font != nullptr ? FontHeight(e.font) : 0.0f;
        delete e.hover;
        e.hover = nullptr;
        if (video != nullptr) {
            vzString picture;
            // Picture names count from 1 where the indexes count from 0: page 0, entry 2 loads
            // menuimage_1_3.VZT.
            FormatString(picture, "menuimage_%d_%d.VZT", pageIndex + 1, index + 1);
            e.hover = video->GetTexture(picture);
        }
        e.scale = 1.0f;
        e.glow = 0.0f;
        e.x = StartOffset(index);
    }
    hovered = 0;
    history.clear();
    // The first picture starts at opacity 0, so it fades in like a later one. Entry 0 may be
    // disabled; Input then moves on to an enabled entry.
    history.emplace_back(0, 0.0f);
}

// Called by the derived menus after the base Activate. The old picture is released first because
// Activate can run again without a Deactivate in between.
void vzMenuBar::LoadBackdrop() {
    Release(backdrop);
    if (Engine().video != nullptr) backdrop = Engine().video->GetTexture(u"Menu.VZT");
}

// The target and depth surface stay with the bar until Removed. DrawEntries tests each picture and
// font for null, so drawing after this call is still possible.
void vzMenuBar::Deactivate() {
    PlayMenuSound(u"Menu.WAV");
    Release(backdrop);
    Release(sweep);
    for (Entry& e : entries) {
        delete e.font;
        e.font = nullptr;
        Release(e.hover);
    }
}

void vzMenuBar::Removed() {
    // Ignores a call that has no matching Activate, which would otherwise push the count below
    // zero.
    if (useCount <= 0) return;
    if (--useCount > 0) return;
    if (renderTarget != nullptr) g_freeTargets.push_back(renderTarget);
    if (depthSurface != nullptr) g_freeSurfaces.push_back(depthSurface);
    renderTarget = nullptr;
    depthSurface = nullptr;
}

// The new picture is added behind the old ones, not put in their place, so the earlier ones stay
// visible beneath it while it fades in. The index must be a valid entry, since DrawEntries uses it
// without a check.
void vzMenuBar::Hover(int32_t index, bool silent) {
    hovered = index;
    history.emplace_back(index, 0.0f);
    if (!silent) PlayMenuSound(u"MenuOver.WAV");
}

int32_t vzMenuBar::NextEnabled(int32_t from, int32_t step) const {
    const auto count = static_cast<int32_t>(entries.size());
    if (count == 0) return -1;
    // Running up to the full count tests the starting entry last, so a sole enabled entry finds
    // itself and -1 means that none is enabled.
    for (int32_t k = 1; k <= count; ++k) {
        // The second remainder brings negative steps back into range: with 5 entries, going from 0
        // by -1 gives -1, then 4.
        const int32_t i = (((from + step * k) % count) + count) % count;
        if (entries[static_cast<size_t>(i)].enabled != 0) return i;
    }
    return -1;
}

// Uses the unscaled size, so the mouse area does not change as a hovered entry grows. At rest with
// top 158, entry 2 begins at x 80 and y 248.
vzRect vzMenuBar::EntryRect(int32_t index) const {
    const Entry& e = entries[static_cast<size_t>(index)];
    const float x = 60.0f + 10.0f * static_cast<float>(index) + e.x;
    const float y = top + 45.0f * static_cast<float>(index);
    return vzRect{x, y, x + e.width, y + e.height};
}

void vzMenuBar::Update() {
    vzEngine& engine = Engine();
    const float dt = engine.frameTime;
    // Takes one second to go from 0 to 1; Render uses it as the opacity of the finished picture.
    fade = std::min(fade + dt, 1.0f);
    // The position is shared, so just the current bar moves it; otherwise two bars updated in one
    // frame would double its speed.
    if (IsCurrent()) {
        sweepPosition += kSweepSpeed * dt;
        if (sweepPosition > 1000.0f) sweepPosition = SweepRestart();
    }
    if (!history.empty()) {
        float& alpha = history.back().second;
        // Only the newest picture fades; the others keep the opacity they reached. Frames of 0.1 s
        // take it from 0 to 0.3 and then 0.51, and the cap of 1 stops a long frame from
        // overshooting.
        alpha = Lerp(alpha, 1.0f, std::min(1.0f, 3.0f * dt));
        // Once the newest picture is nearly opaque the ones beneath it can go. Until then quick
        // hovering is held to five pictures by dropping the oldest.
        if (alpha > 0.99f)
            history.erase(history.begin(), history.end() - 1);
        else if (history.size() > 5)
            history.erase(history.begin());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (e.x < kSoundOffset) {
            // One long frame (a loading hitch) must not throw the entry past its place.
            e.x = std::min(e.x + kSlideSpeed * dt, 0.0f);
            // Heard once per slide: after the crossing the entry takes the other branch in later
            // frames.
            if (e.x >= kSoundOffset) PlayMenuSound(u"MenuBar.WAV");
        } else {
            // The last stretch covers a share of the remaining distance: at -10 with a frame of
            // 0.02 s it moves by 1 to -9. The second limit keeps this from running faster than the
            // slide before it.
            e.x += std::min(-e.x * std::min(1.0f, 5.0f * dt), kSlideSpeed * dt);
        }
        // An entry still sliding in does not grow or glow, even when it is the hovered one.
        if (static_cast<int32_t>(i) == hovered && e.x > kSoundOffset) {
            e.scale = Lerp(e.scale, kHoverScale, std::min(1.0f, 10.0f * dt));
            e.glow = Lerp(e.glow, kHoverGlow, std::min(1.0f, 5.0f * dt));
        } else {
            e.scale = Lerp(e.scale, 1.0f, std::min(1.0f, 10.0f * dt));
            // DrawEntries shows a glow above 1 as 2 minus its value. Folding 1.4 to 0.6 keeps the
            // brightness seen so far; without it the entry would flare up to 1 on its way down to
            // 0.
            if (e.glow > 1.0f) e.glow = 2.0f - e.glow;
            e.glow = Lerp(e.glow, 0.0f, std::min(1.0f, 5.0f * dt));
        }
    }
    vzVideo* video = engine.video;
    // Without a usable target the animation above has still advanced, and Render draws the entries
    // directly.
    if (video == nullptr || renderTarget == nullptr || !renderTarget->IsValid()) return;
    video->SetRenderTarget(renderTarget);
    video->SetDepthStencil(depthSurface);
    video->BeginScene();
    video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    DrawEntries();
    video->EndScene();
    // Detached again so that later drawing does not land in this target and Render can use it as a
    // picture.
    video->SetRenderTarget(nullptr);
    video->SetDepthStencil(nullptr);
}

void vzMenuBar::DrawEntries() {
    vzEngine& engine = Engine();
    vzSpriteRenderer* sprites = engine.spriteRenderer;
    vzVideo* video = engine.video;
    if (sprites == nullptr || video == nullptr) return;
    // The order of drawing is the layering: hover pictures from oldest to newest, then the
    // backdrop over them, the sweep and finally the texts.
    for (const auto& [index, alpha] : history) {
        vzTexture* picture = entries[static_cast<size_t>(index)].hover;
        if (picture != nullptr)
            sprites->DrawSpriteAt(picture, vzTexture::FullRect(*picture), kHoverPicture,
                                  vzColour{1.0f, 1.0f, 1.0f, alpha}, SpriteShaderAlpha);
    }
    if (backdrop != nullptr)
        sprites->DrawSpriteStretched(backdrop, vzTexture::FullRect(*backdrop), vzRect{0.0f, 0.0f, 800.0f, 600.0f},
                                     ColourWhite, SpriteShaderAlpha);
    if (!IsCurrent()) activeTime += engine.frameTime;
    if (sweep != nullptr)
        sprites->DrawSpriteAt(sweep, vzTexture::FullRect(*sweep), vzVec2{sweepPosition, 0.0f}, ColourWhite,
                              SpriteShaderAdd);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.enabled == 0 || e.font == nullptr) continue;
        const vzRect r = EntryRect(static_cast<int32_t>(i));
        const float s = e.scale;
        // Shifts the start by half the growth so that the entry swells around its centre: a width
        // of 100 at scale 1.2 begins 10 further left.
        const vzVec2 at{r.left - e.width * (s - 1.0f) / 2.0f, r.top - e.height * (s - 1.0f) / 2.0f};
        DrawTextPicture(*sprites, *e.font, e.text, at, s, ColourWhite, SpriteShaderAlpha);
        // The glow rises up to 1 and falls again beyond it, so 1.6 shows as 0.4. The second,
        // additive pass uses half of that as its opacity.
        const float g = e.glow > 1.0f ? 2.0f - e.glow : e.glow;
        DrawTextPicture(*sprites, *e.font, e.text, at, s, vzColour{1.0f, 1.0f, 1.0f, g * 0.5f}, SpriteShaderAdd);
    }
}

void vzMenuBar::DrawCursor() {
    vzEngine& engine = Engine();
    vzTexture* cursor = vzMenuPage::CursorTexture();
    if (cursor == nullptr || engine.spriteRenderer == nullptr || engine.input == nullptr) return;
    const vzIntPoint c = engine.input->GetCursor();
    engine.spriteRenderer->DrawSpriteAt(cursor, vzTexture::FullRect(*cursor),
                                        vzVec2{static_cast<float>(c.x), static_cast<float>(c.y)}, ColourWhite,
                                        SpriteShaderAlpha);
}

void vzMenuBar::Render() {
    vzEngine& engine = Engine();
    vzSpriteRenderer* sprites = engine.spriteRenderer;
    vzVideo* video = engine.video;
    // The fade applies on this path alone; entries drawn directly appear at full strength.
    if (sprites != nullptr && video != nullptr && renderTarget != nullptr && renderTarget->IsValid())
        sprites->DrawSpriteStretched(renderTarget, vzTexture::FullRect(*renderTarget), video->viewport,
                                     vzColour{1.0f, 1.0f, 1.0f, fade}, SpriteShaderAlpha);
    else
        DrawEntries();
    DrawCursor();
}

void vzMenuBar::Input() {
    vzInput* in = Engine().input;
    if (in == nullptr || entries.empty()) return;
    if (hovered < 0 || hovered >= static_cast<int32_t>(entries.size()) ||
        entries[static_cast<size_t>(hovered)].enabled == 0) {
        // The hovered entry can be disabled, for instance entry 0 after Activate. It is moved on
        // without sound or picture, and from here NextEnabled finds at least this entry, so Hover
        // gets a valid index.
        const int32_t next = NextEnabled(hovered, 1);
        if (next < 0) return;
        hovered = next;
    }
    if (in->PressedWithRepeat(kKeyUp, kMenuBarRepeatDelay, kMenuBarRepeatInterval))
        Hover(NextEnabled(hovered, -1), false);
    if (in->PressedWithRepeat(kKeyDown, kMenuBarRepeatDelay, kMenuBarRepeatInterval))
        Hover(NextEnabled(hovered, 1), false);
    if (in->WasPressed(kKeyEnter) || in->WasPressed(kKeyPadEnter)) {
        EntryChosen();
        // The choice may have changed the module, so the mouse is not read any more in this call.
        return;
    }
    const vzVec3 delta = in->GetMouseDelta();
    // A resting mouse must not take the hover back from the arrow keys, so the cursor counts only
    // when it moved or its button is down.
    if (delta.x == 0.0f && delta.y == 0.0f && !in->IsDown(kMouseButtonFirst)) return;
    const vzIntPoint c = in->GetCursor();
    const vzVec2 cursor{static_cast<float>(c.x), static_cast<float>(c.y)};
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].enabled == 0 || !EntryRect(static_cast<int32_t>(i)).Contains(cursor)) continue;
        // Comes before EntryChosen, which goes by the hovered index.
        if (static_cast<int32_t>(i) != hovered) Hover(static_cast<int32_t>(i), false);
        if (in->WasPressed(kMouseButtonFirst)) EntryChosen();
        return;
    }
}

// -- vzMainMenu ---------------------------------------------------------------------------------

vzMainMenu::vzMainMenu() : vzMenuBar(u"Main", 0, kEntries, 158.0f) {}

vzMainMenu::~vzMainMenu() { delete dialogPicture; }

void vzMainMenu::Activate() {
    vzMenuBar::Activate();
    LoadBackdrop();
    // The picture survives Deactivate and is released in Removed, so a repeated Activate must not
    // load it over the one still held.
    if (dialogPicture == nullptr && Engine().video != nullptr)
        dialogPicture = Engine().video->GetTexture(u"NewGameDialog.VZT");
}

void vzMainMenu::Removed() {
    vzMenuBar::Removed();
    Release(dialogPicture);
}

void vzMainMenu::Update() {
    vzMenuBar::Update();
    // The opacity trails dialogShown. Input and Render go by the opacity, so the dialog keeps the
    // input until it has faded out.
    dialogFade = Lerp(dialogFade, dialogShown != 0 ? 1.0f : 0.0f, 5.0f * Engine().frameTime);
}

// Each text is centred on its place and padded by 10, and by 15 below: a width of 60 around x 300
// gives 260 to 340. Input and Render share these rectangles, so the click areas follow the
// language's text widths.
void vzMainMenu::DialogRects(vzRect out[3]) const {
    vzFont* font = Engine().defaultFont;
    const int32_t texts[3] = {kDialogQuestion, kDialogYes, kDialogNo};
    const vzVec2 places[3] = {{400.0f, 250.0f}, {300.0f, 300.0f}, {500.0f, 300.0f}};
    const float h = FontHeight(font);
    for (int i = 0; i < 3; ++i) {
        const float w = MeasureText(font, FrontEndText(texts[i]));
        const float left = places[i].x - w / 2.0f;
        out[i] = vzRect{left - 10.0f, places[i].y - 10.0f, left + w + 10.0f, places[i].y + h + 15.0f};
    }
}

// The profile is reset before the start, so the new game begins from the reset values.
void vzMainMenu::ConfirmNewGame() {
    dialogShown = 0;
    Profile().ResetForNewGame();
    StartNewGame(true);
}

void vzMainMenu::Input() {
    vzInput* in = Engine().input;
    if (in == nullptr) return;
    if (dialogFade < 0.001f) {
        // Escape stands for the continue entry, and does nothing here while that entry is
        // disabled.
        if (entries[kContinue].enabled != 0 && in->WasPressed(kKeyEscape)) {
            hovered = kContinue;
            EntryChosen();
            return;
        }
        vzMenuBar::Input();
        return;
    }
    if (in->WasPressed(kMouseButtonFirst)) {
        vzRect rects[3];
        DialogRects(rects);
        const vzIntPoint c = in->GetCursor();
        const vzVec2 cursor{static_cast<float>(c.x), static_cast<float>(c.y)};
        // Rectangle 1 is the yes and 2 the no; a click on the question or elsewhere leaves the
        // dialog open.
        if (rects[1].Contains(cursor)) {
            ConfirmNewGame();
        } else if (rects[2].Contains(cursor)) {
            dialogShown = 0;
        }
    }
    if (in->WasPressed(kKeyEnter) || in->WasPressed(kKeyPadEnter))
        ConfirmNewGame();
    else if (in->IsDown(kKeyEscape))
        dialogShown = 0;
}

void vzMainMenu::Render() {
    vzMenuBar::Render();
    // The same limit as in Input, so the dialog is drawn while it holds the input.
    if (dialogFade < 0.001f) return;
    vzEngine& engine = Engine();
    vzSpriteRenderer* sprites = engine.spriteRenderer;
    if (sprites == nullptr) return;
    const vzColour colour{1.0f, 1.0f, 1.0f, dialogFade};
    if (dialogPicture != nullptr)
        sprites->DrawSprite(dialogPicture, vzTexture::FullRect(*dialogPicture), AlignHCenter | AlignVCenter,
                            vzVec2{0.0f, 0.0f}, AlignHCenter | AlignVCenter, colour, SpriteShaderAlpha);
    vzRect rects[3];
    DialogRects(rects);
    const int32_t texts[3] = {kDialogQuestion, kDialogYes, kDialogNo};
    for (int i = 0; i < 3; ++i)
        sprites->DrawTextAt(FrontEndText(texts[i]), engine.defaultFont,
                            vzVec2{rects[i].left + 10.0f, rects[i].top + 10.0f}, colour, SpriteShaderAlpha, false);
    // The bar has already drawn the cursor, but the dialog now covers it, so it is drawn once more
    // on top.
    DrawCursor();
}

// Acts on the hovered index, so a caller must set that first, as Input does for Escape.
void vzMainMenu::EntryChosen() {
    vzEngine& engine = Engine();
    switch (hovered) {
    case kContinue:
        if (GameModule() != nullptr) engine.PushModule(GameModule(), true);
        GameSoundGroup().SetVolume(Profile().options.effectsVolume.value);
        break;
    case kSelectMenu: engine.SetModule(new vzSelectMenuModule(0), true); break;
    case kNewGame:
        // Before the prologue is done the reset happens without asking. Afterwards this just opens
        // the dialog, and ConfirmNewGame makes the same two calls.
        if (Profile().prologueDone == 0) {
            Profile().ResetForNewGame();
            StartNewGame(true);
        } else {
            dialogShown = 1;
        }
        break;
    case kMultiplayer:
        if (Profile().prologueDone != 0) {
            engine.PushModule(MultiplayerScreen(), true);
        } else {
            // Before the prologue is done this entry starts a game instead, and unlike the
            // new-game entry it does not reset the profile.
            StartNewGame(false);
        }
        break;
    case kOptions: engine.PushModule(GetOptionsMenu(), true); break;
    case kCredits: engine.PushModule(GetCreditsPage(), true); break;
    case kQuit: engine.Quit(); break;
    default: break;
    }
}

// -- vzOptionsMenu ------------------------------------------------------------------------------

vzOptionsMenu::vzOptionsMenu() : vzMenuBar(u"Options", 1, kEntries, 203.0f) {}

void vzOptionsMenu::Activate() {
    vzMenuBar::Activate();
    LoadBackdrop();
}

void vzOptionsMenu::Input() {
    vzMenuBar::Input();
    vzInput* in = Engine().input;
    // The base Input may have just chosen an entry and changed the module. Testing that this menu
    // is still current keeps Escape from pushing a second one in the same frame.
    if (in != nullptr && in->WasPressed(kKeyEscape) && IsCurrent()) {
        Hover(kBack, true);
        EntryChosen();
    }
}

void vzOptionsMenu::EntryChosen() {
    vzEngine& engine = Engine();
    vzMLP* next = nullptr;
    switch (hovered) {
    case kVideo: next = GetVideoPage(); break;
    case kAudio: next = GetAudioPage(); break;
    case kControls: next = GetControlsPage(); break;
    case kBack: next = GetMainMenu(); break;
    default: break;
    }
    // An index without a page leaves the options menu where it is.
    if (next != nullptr) engine.PushModule(next, true);
}

// -- vzCreditsPage ------------------------------------------------------------------------------

vzCreditsPage::vzCreditsPage() : vzMenuPage(u"Credits", u"Credits.VZT") {}

void vzCreditsPage::Input() {
    vzInput* in = Engine().input;
    if (in == nullptr) return;
    // A press, not a held key: the Enter that chose the credits on the main menu is still down when
    // the page reads its first input, and must not take it away before it shows.
    if (in->WasPressed(kKeyEnter) || in->WasPressed(kKeyPadEnter) || in->WasPressed(DIK_SPACE) ||
        in->WasPressed(kKeyEscape))
        Engine().PushModule(GetMainMenu(), true);
}
