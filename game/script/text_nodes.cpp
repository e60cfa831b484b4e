// The text and screen nodes: game messages, notes, HUD links, screen images and cut-scene bars.
#include "game/script/text_nodes.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/main/engine.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/drivers/player.h"
#include "game/effects/entity_messages.h"
#include "settings/profile.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/car.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"

namespace {
// The game fonts (1-based as the game numbers them): the large HUD font and the subtitle font.
constexpr int32_t kLargeHudFont = 7;
constexpr int32_t kSubtitleFont = 8;
// Text and screen alignment words of the sprite renderer: the status texts sit right-aligned
// against the top right corner; subtitles and full-screen fills from the top left.
constexpr uint32_t kTopLeft = 9;
constexpr uint32_t kTopRight = 0x21;
constexpr uint32_t kCentred = 0x12;
// The data versions from which the screen image's editor position and its volume link are saved.
constexpr int32_t kImagePlacementVersion = 2;
constexpr int32_t kImageVolumeLinkVersion = 14;

// Font numbers start at 1 while the list starts at 0, so number 8 needs at least eight entries and
// reads fonts[7]. A missing module, a shorter list or a null entry falls back to the engine's
// default font. The number must be 1 or more.
vzFont* GameFont(int32_t number) {
    vzGameMLP* game = GameModule();
    if (game != nullptr && static_cast<int32_t>(game->fonts.size()) >= number && game->fonts[number - 1] != nullptr)
        return game->fonts[number - 1];
    return Engine().defaultFont;
}

// Null both without a game module and while the module has no script game, so callers test this
// one pointer instead of two.
vzScriptGame* ScriptGame() {
    vzGameMLP* game = GameModule();
    return game != nullptr ? game->scriptGame : nullptr;
}

// The positions of the live entities (a target answer with health) of the nodes. The local
// player's own car is never among them: a network match's nodes stand for every player's car, and
// the display marks and points at the others.
void LiveEntities(vzScene* scene, const std::vector<int32_t>& nodes, std::vector<vzVec3>& out) {
    const vzPlayer* local = LocalPlayer();
    const vzCar* own = local != nullptr ? local->GetCar() : nullptr;
    for (int32_t node : nodes) {
        std::vector<int32_t> entities;
        SendGetTriggerTarget(scene, node, entities);
        for (int32_t entity : entities) {
            // Skipped before the target message is sent, so the own car is left out whatever its
            // health.
            if (own != nullptr && entity == own->id) continue;
            vzTargetMessage target;
            // An entity that gives no answer is left out like one with health 0. Nothing removes
            // duplicates: an entity reached through two nodes adds its position twice.
            if (SendTargetMessage(scene, entity, target) && target.health != 0.0f) out.push_back(target.position);
        }
    }
}
}  // namespace

vzFont* HudLargeFont() { return GameFont(kLargeHudFont); }
vzFont* SubtitleFont() { return GameFont(kSubtitleFont); }

// Greedy wrapping: from each start it tries every blank and the end of the text as a break and
// keeps the last one that fits. With one unit per character and maxWidth 7, "one two three" fits
// at 3 and 7 but not at 13, so the lines are "one two" and "three".
std::vector<vzString> WrapSubtitle(const vzString& text, float maxWidth,
                                   const std::function<float(const vzString&, int32_t, int32_t)>& measure) {
    std::vector<vzString> lines;
    size_t start = 0;
    // Every character is shown: the last line may be a single one.
    while (start < text.size()) {
        size_t best = vzString::npos;
        for (size_t end = start;; ++end) {
            // The end of the text counts as a break like a blank does, otherwise the last word
            // could never close a line.
            const bool whole = end >= text.size();
            if (!whole && text[end] != u' ') continue;
            if (measure(text, static_cast<int32_t>(start), static_cast<int32_t>(end - start)) <= maxWidth) best = end;
            if (whole) break;
        }
        // No break fitted, so the rest of the text goes out as one line that is too wide. Without
        // this the line would have no end.
        if (best == vzString::npos) best = text.size();
        lines.push_back(text.substr(start, best - start));
        // Steps over the blank at the break, so it starts no line. As best is never below start,
        // each round moves on by at least one character; after the last line start lies past the
        // end and the loop stops.
        start = best + 1;
    }
    return lines;
}

// -- Text message and note ------------------------------------------------------------------------

void vzCreateTextMessage::Trigger(int32_t activator) {
    if (!enabled) return;
    // Comes after the enabled test, so a disabled node neither reaches the clients nor fires its
    // links.
    MirrorTriggerToClients(this, activator);
    // The icon is kept for the editor and drawn by nothing, but it names a file like the others:
    // one that leaves the data folder is reported.
    if (!iconName.empty()) MissionFileNameAllowed(iconName, "icon");
    // Without a script game no message is shown, but the links below still fire.
    if (vzScriptGame* game = ScriptGame()) game->ShowMessage(0, messageKey);
    FireLinksFrom(activator);
}

// The values go out as a bare sequence, so LoadFields has to read them in this same order and with
// the same types.
void vzCreateTextMessage::SaveFields(vzSerialWriter& w) {
    w.WriteString(iconName);
    w.WriteInt(messageKey);
    w.WriteByte(absolute);
}

void vzCreateTextMessage::LoadFields(vzSerialReader& r) {
    iconName = r.ReadString();
    messageKey = r.ReadInt();
    absolute = r.ReadByte();
}

void vzTextNote::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    FireLinksFrom(activator);
}

// -- HUD link -------------------------------------------------------------------------------------

vzHUDLink::vzHUDLink() { VZ_ON(msg::vzRender, OnRender); }

// The node owns its image; Trigger deletes the old one as well before it asks for another.
vzHUDLink::~vzHUDLink() { delete image; }

void vzHUDLink::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    active = 1;
    delete image;
    // Cleared at once because the name may be empty or refused below; the pointer would otherwise
    // still refer to the deleted texture.
    image = nullptr;
    vzVideo* video = Engine().video;
    if (!imageName.empty() && video != nullptr && MissionFileNameAllowed(imageName, "image"))
        image = video->GetTexture(imageName);
    // Tests the saved list, not the running one, so a link saved without targets collects the
    // activator of every enabled trigger. These handles go only into targets, and SaveFields does
    // not write them.
    if (savedTargets.empty()) targets.push_back(activator);
    FireLinks();
}

std::vector<vzHUDLink::StatusText> vzHUDLink::StatusTexts(vzFont* font) const {
    std::vector<StatusText> out;
    for (int32_t node : targets) {
        vzObject* object = scene != nullptr ? scene->Find(node) : nullptr;
        if (object == nullptr) continue;
        vzString text;
        // The request carries a pointer to the local text, which the asked node fills in. A node
        // that does not handle the message gets no entry.
        vzTriggerTextRequest request{&text, textMode};
        if (!object->HandleMessage(msg::vzTriggerText.id, &request, sizeof(request), 0)) continue;
        const float width = font != nullptr ? font->MeasureRange(text, 0, static_cast<int32_t>(text.size())) : 0.0f;
        // The x offset counts back from the right edge: a text 200 wide starts at -(200 + 18) =
        // -218 and so ends 18 short of the edge. Without a font the width counts as 0.
        out.push_back({text, vzVec2{-(width + kRightMargin), mode == StatusLower ? kLowerRow : kUpperRow}});
    }
    return out;
}

std::vector<vzVec3> vzHUDLink::LiveTargets() const {
    std::vector<vzVec3> out;
    LiveEntities(scene, targets, out);
    return out;
}

bool vzHUDLink::NearestTarget(const vzVec3& from, vzVec3& out) const {
    // The limit is a squared distance, so targets about 31,623 units away or farther are not
    // found. On a tie the first one stays, and out is left untouched when the result is false.
    float best = 1.0e9f;
    bool found = false;
    for (const vzVec3& p : LiveTargets()) {
        const float d = (p - from).LengthSquared();
        if (d < best) {
            best = d;
            out = p;
            found = true;
        }
    }
    return found;
}

void vzHUDLink::OnRender(void* payload, int32_t size, uint32_t) {
    if (!active || payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    const auto* info = static_cast<const vzRenderInfo*>(payload);
    vzGameMLP* game = GameModule();
    // Handled before the pass test below, because this mode draws no sprite here: it only hands
    // the nearest target to the script game as a marker.
    if (mode == Arrow) {
        vzVec3 nearest;
        vzScriptGame* scriptGame = ScriptGame();
        if (game != nullptr && game->camera != nullptr && scriptGame != nullptr &&
            NearestTarget(game->camera->Position(), nearest))
            scriptGame->AddTargetMarker(nearest.x, nearest.y, nearest.z, colour);
        return;
    }
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (info->pass != kHudPass || sprites == nullptr) return;
    // The virtual size is shared renderer state. No branch below returns early, so ResetScale at
    // the end always undoes it.
    sprites->SetVirtualSize(800.0f, 600.0f);
    if (mode == StatusUpper || mode == StatusLower) {
        vzFont* font = HudLargeFont();
        for (const StatusText& t : StatusTexts(font))
            sprites->DrawText(t.text, font, kTopLeft, t.position, kTopRight, vzColour{1.0f, 1.0f, 1.0f, 1.0f}, nullptr,
                              false);
    } else if (mode == Map && image != nullptr && game != nullptr) {
        // The minimap's shader keeps the marks inside the map's outline.
        vzShader* shader = game->scriptGame != nullptr ? game->scriptGame->mapShader : nullptr;
        const vzRect source{0.0f, 0.0f, image->GetWidth(), image->GetHeight()};
        for (const vzVec3& p : LiveTargets())
            sprites->DrawSprite(image, source, kCentred, game->WorldToMinimap(p), kTopLeft, colour,
                                shader != nullptr ? shader : SpriteShaderAlpha);
    }
    sprites->ResetScale();
}

void vzHUDLink::SaveFields(vzSerialWriter& w) {
    w.WriteString(imageName);
    w.WriteFloat(colour.r);
    w.WriteFloat(colour.g);
    w.WriteFloat(colour.b);
    w.WriteFloat(colour.a);
    w.WriteInt(mode);
    w.WriteInt(textMode);
    w.WriteRefList(savedTargets);
}

void vzHUDLink::LoadFields(vzSerialReader& r) {
    imageName = r.ReadString();
    colour.r = r.ReadFloat();
    colour.g = r.ReadFloat();
    colour.b = r.ReadFloat();
    colour.a = r.ReadFloat();
    // The remainder brings a number past the last mode back into range: 5 becomes 0 and 7 becomes
    // 2. The text mode below is wrapped by 3 in the same way.
    mode = r.ReadInt() % kModes;
    textMode = r.ReadInt() % kTextModes;
    r.ReadRefList(savedTargets);
    // The running list starts as a copy, so what Trigger adds later leaves the saved list alone.
    targets = savedTargets;
}

// -- Screen image ---------------------------------------------------------------------------------

vzScreenImage::vzScreenImage() {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzRender, OnRender);
}

vzScreenImage::~vzScreenImage() { Release(); }

// The node owns both objects. Setting the pointers to null makes repeated calls harmless, which
// matters because OnUpdate calls this on every update while nothing is showing.
void vzScreenImage::Release() {
    delete shader;
    shader = nullptr;
    delete texture;
    texture = nullptr;
}

// With fadeIn 0.5, hold 2 and fadeOut 0.5, the strength is 0.5 at 0.25 s, 1 at 1 s, 0.5 at 2.75 s
// and 0 from 3 s on. A fade of length 0 fails its own comparison, so its division is never
// reached.
float vzScreenImage::Strength() const {
    if (timer < fadeIn) return timer / fadeIn;
    if (timer - fadeIn < hold) return 1.0f;
    if (timer - fadeIn - hold < fadeOut) return 1.0f - (timer - fadeIn - hold) / fadeOut;
    return 0.0f;
}

void vzScreenImage::Trigger(int32_t activator) {
    fireArmed = 1;
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    Release();
    vzVideo* video = Engine().video;
    if (video != nullptr) {
        // An empty or refused name leaves the texture null, and OnRender then fills the viewport
        // with the plain colour.
        if (!imageName.empty() && MissionFileNameAllowed(imageName, "image")) texture = video->GetTexture(imageName);
        if (MissionFileNameAllowed(shaderName, "shader")) shader = video->CreateShader(shaderName);
        if (shader != nullptr && Engine().spriteRenderer != nullptr) shader->SetParent(Engine().spriteRenderer);
    }
    // Restarts the envelope from the beginning. The links are not fired here but in OnUpdate, once
    // the fade-in and hold have passed.
    timer = 0.0f;
}

void vzScreenImage::Reset() {
    const float end = fadeIn + hold;
    // With fadeIn 0.5 and hold 2, a timer at 1 jumps to 2.499, just before the fade-out. The max
    // keeps a timer that is already closer to the end from going back.
    if (timer < end) timer = std::max(timer, end - 0.001f);
    // The next update carries the timer over the firing point, so the links must be disarmed here
    // to stay silent.
    fireArmed = 0;
}

void vzScreenImage::OnUpdate(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    // The update that ends the envelope only moves the timer; the texture and shader are freed on
    // the following one.
    if (!Showing()) {
        Release();
        return;
    }
    float dt;
    std::memcpy(&dt, payload, sizeof(dt));
    const float before = timer;
    timer += dt;
    const float fireAt = fadeIn + hold;
    // Tests the crossing rather than the value, so one run fires at most once and a long step
    // cannot miss it: with the point at 2.5, a step from 2.4 to 2.6 fires and the next does not.
    if (before < fireAt && timer >= fireAt && fireArmed) {
        vzScriptNesting nesting(scene);
        FireLinks();
    }
    if (linkEffectsVolume && Showing())
        GameEffectsGroup().SetVolume((1.0f - Strength()) * Profile().options.effectsVolume.value);
}

void vzScreenImage::OnRender(void* payload, int32_t size, uint32_t) {
    if (!Showing() || payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    if (static_cast<const vzRenderInfo*>(payload)->pass != kScreenImagePass) return;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    vzVideo* video = Engine().video;
    if (sprites == nullptr || video == nullptr) return;
    // Works on a copy: scaling the member's alpha would make the fade build up from frame to
    // frame.
    vzColour c = colour;
    c.a *= Strength();
    if (texture == nullptr) {
        sprites->DrawRectAligned(video->viewport, kTopLeft, c, shader);
        return;
    }
    const float w = texture->GetWidth();
    const float h = texture->GetHeight();
    // The picture's own numbers, from the 800 x 600 screen to the viewport.
    const float sx = static_cast<float>(video->viewportWidth) * 0.00125f;
    // The factors are 1/800 and 1/600. A 1600 x 900 viewport gives sx 2 and sy 1.5, so an 800 x
    // 600 picture covers it exactly and a 400 x 300 one its top left quarter.
    const float sy = static_cast<float>(video->viewportHeight) * 0.0016666667f;
    sprites->DrawSpriteStretched(texture, vzRect{0.0f, 0.0f, w, h}, vzRect{0.0f, 0.0f, w * sx, h * sy}, c, shader);
}

void vzScreenImage::SaveFields(vzSerialWriter& w) {
    w.WriteFloat(fadeIn);
    w.WriteFloat(hold);
    w.WriteFloat(fadeOut);
    w.WriteFloat(colour.r);
    w.WriteFloat(colour.g);
    w.WriteFloat(colour.b);
    w.WriteFloat(colour.a);
    w.WriteString(imageName);
    w.WriteString(shaderName);
    w.WriteFloat(position[0]);
    w.WriteFloat(position[1]);
    w.WriteInt(alignment[0]);
    w.WriteInt(alignment[1]);
    w.WriteByte(linkEffectsVolume);
}

void vzScreenImage::LoadFields(vzSerialReader& r) {
    fadeIn = r.ReadFloat();
    hold = r.ReadFloat();
    fadeOut = r.ReadFloat();
    colour.r = r.ReadFloat();
    colour.g = r.ReadFloat();
    colour.b = r.ReadFloat();
    colour.a = r.ReadFloat();
    imageName = r.ReadString();
    shaderName = r.ReadString();
    // Older data lacks these values; reading them anyway would shift every later read. The members
    // then keep their defaults.
    if (r.dataVersion >= kImagePlacementVersion) {
        position[0] = r.ReadFloat();
        position[1] = r.ReadFloat();
        alignment[0] = r.ReadInt();
        alignment[1] = r.ReadInt();
    }
    if (r.dataVersion >= kImageVolumeLinkVersion) linkEffectsVolume = r.ReadByte();
    // Puts the timer at the end of the envelope, so a loaded image stays hidden until it is
    // triggered. It has to follow the reading of the three times that Total adds up.
    timer = Total();
}

// -- Cut-scene bars -------------------------------------------------------------------------------

void vzCutSceneBars::Trigger(int32_t activator) {
    if (!enabled) return;
    MirrorTriggerToClients(this, activator);
    // Stays set until Reset; firing the links does not end the bars.
    barsOn = 1;
    FireLinks();
}

void vzCutSceneBars::OnRender(void* payload, int32_t size, uint32_t) {
    if (!barsOn || payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    if (static_cast<const vzRenderInfo*>(payload)->pass != kHudPass) return;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr) return;
    sprites->SetVirtualSize(800.0f, 600.0f);
    const vzColour black{0.0f, 0.0f, 0.0f, 1.0f};
    // The rectangles are given by their edges: the bars cover 0 to 100 and 500 to 600, which
    // leaves 400 of the 600 rows for the picture.
    sprites->DrawRect(vzRect{0.0f, 0.0f, 800.0f, 100.0f}, black, nullptr);
    sprites->DrawRect(vzRect{0.0f, 500.0f, 800.0f, 600.0f}, black, nullptr);
    vzScriptGame* game = ScriptGame();
    vzFont* font = SubtitleFont();
    // Only the first message of the list is used as the subtitle; the bars are drawn even when
    // there is none.
    if (game != nullptr && !game->messages.empty() && font != nullptr) {
        const std::vector<vzString> lines =
            WrapSubtitle(game->messages[0].text, kSubtitleWidth,
                         [font](const vzString& t, int32_t s, int32_t n) { return font->MeasureRange(t, s, n); });
        // Lines go downwards from 533.3 in steps of 32, so the second sits at 565.3 and the third
        // at 597.3.
        for (size_t i = 0; i < lines.size(); ++i)
            sprites->DrawText(lines[i], font, kTopLeft,
                              vzVec2{kSubtitleLeft, kSubtitleTop + kSubtitleSpacing * static_cast<float>(i)}, kTopLeft,
                              vzColour{1.0f, 1.0f, 1.0f, 1.0f}, nullptr, false);
    }
    sprites->ResetScale();
}
