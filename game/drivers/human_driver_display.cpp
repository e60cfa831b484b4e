// vzHumanDriver's display: the per-step timers and the panel's slide, and pass 29: the damage
// flash, the objective arrow, the instrument panel, the weapon's icon and load, the minimap and
// the objective panel.
#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/language.h"
#include "engine/core/math.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/skeleton.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/drivers/weapon_display.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/car.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// The screen's virtual size.
constexpr float kScreenWidth = 800.0f;
constexpr float kScreenHeight = 600.0f;
// Sprite and screen alignments of the display.
constexpr uint32_t kBottomLeft = AlignBottom | AlignLeft;  // 0xC
constexpr uint32_t kTopLeft = AlignTop | AlignLeft;  // 9
constexpr uint32_t kCentred = AlignVCenter | AlignHCenter;  // 0x12
constexpr uint32_t kBottomRight = AlignBottom | AlignRight;  // 0x24
// Language texts of the gear display: reverse, neutral, then the ordinals of gears 1..4.
constexpr int32_t kReverseText = 60040;
constexpr int32_t kNeutralText = 60041;
// The arrow's place in its own camera's space: four to the side (the picture's left, as the
// camera looks down -z), a little up, six ahead.
const vzVec3 kArrowPosition{4.0f, 1.5f, -6.0f};
constexpr int32_t kArrowPass = 2;
constexpr float kHalfPi = 1.5707964f;

const vzColour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// The weapon's icon in the top right corner (64 x 64, 8 from the edges) with its load bar below.
const vzRect kWeaponIcon{728.0f, 8.0f, 792.0f, 72.0f};
const vzRect kWeaponLoad{728.0f, 76.0f, 792.0f, 82.0f};
const vzColour kLoadFull{1.0f, 0.85f, 0.1f, 1.0f};
const vzColour kLoadSpent{0.1f, 0.1f, 0.1f, 0.6f};

vzString Language(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text != nullptr ? *text : vzString();
}

vzFont* HudFont(vzGameMLP* game, size_t index) {
    if (game == nullptr || index >= game->fonts.size()) return nullptr;
    return game->fonts[index];
}

vzRect WholeTexture(vzTexture* texture) { return {0.0f, 0.0f, texture->GetWidth(), texture->GetHeight()}; }

// The horizontal unit direction of v (zero when v is vertical).
vzVec3 Horizontal(vzVec3 v) {
    v.y = 0.0f;
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : vzVec3{0.0f, 0.0f, 1.0f};
}

}  // namespace

std::vector<vzString> WrapWords(const vzString& text, const std::function<float(const vzString&)>& measure,
                                float width) {
    std::vector<vzString> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ') ++i;
        size_t end = i;
        while (end < text.size() && text[end] != u' ') ++end;
        if (end > i) words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    std::vector<vzString> lines;
    size_t next = 0;
    while (next < words.size()) {
        // The first word always goes in, however wide: a line without a word would never end.
        vzString line = words[next++];
        while (next < words.size()) {
            vzString longer = line + u" " + words[next];
            if (measure(longer) > width) break;
            line = std::move(longer);
            ++next;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

vzString SpeedText(vzCar& car) {
    if (car.ghost || car.health == 0.0f) return vzString(u"0");
    vzString text;
    FormatString(text, "%.0f", car.GetVelocity().Length() * 0.36f);
    return text;
}

vzString GearText(int32_t gear) {
    if (gear == -1) return Language(kReverseText);
    if (gear == 0) return Language(kNeutralText);
    vzString text;
    FormatString(text, "%d", gear);
    return text;
}

vzString GearOrdinalText(int32_t gear) { return gear > 0 ? Language(kNeutralText + std::min(gear, 4)) : vzString(); }

float NeedleAngle(float rpm) { return kHalfPi * 1.4285714f - rpm * 0.001f * kHalfPi * 0.2857143f; }

void vzHumanDriver::LoadDisplay() {
    if (vzAudio* audio = Audio()) {
        vzSoundGroup& group = GameEffectsGroup();
        rideWater = audio->LoadSound(u"Ride_Water.wav", true, false, false);
        hitWater = audio->LoadSound(u"Hit_Water.wav", true, false, false);
        for (vzSound* s : {rideWater, hitWater})
            if (s != nullptr) group.Add(s);
    }
    vzVideo* video = Engine().video;
    if (video == nullptr) return;
    hudMain = video->GetTexture(u"HUD_main.VZT");
    hudNeedle = video->GetTexture(u"HUD_tachoarrow.VZT");
    hudDamage = video->GetTexture(u"HUD_damage.VZT");
    hudNitro = video->GetTexture(u"Nitro.VZT");
    panelMiddle = video->GetTexture(u"HUD_objective2.VZT");
    panelTop = video->GetTexture(u"HUD_objective1.VZT");
    panelBottom = video->GetTexture(u"HUD_objective3.VZT");
    arrowModel = std::make_unique<vzModelInstance>(u"Models\\Arrow.VZM", vzString());
    if (vzGameMLP* game = GameModule()) arrowModel->SetParent(&game->globals);
    arrowColor = arrowModel->Declare(u"ArrowColor", 2, false);
    arrowModel->SetValue(arrowColor, arrowColorValue, sizeof(arrowColorValue));
    arrowModel->Update(0);
}

void vzHumanDriver::FreeDisplay() {
    if (vzAudio* audio = Audio()) {
        for (vzSound* s : {rideWater, hitWater})
            if (s != nullptr) audio->DestroySound(s);
    }
    rideWater = hitWater = nullptr;
    for (vzTexture** t : {&hudMain, &hudNeedle, &hudDamage, &hudNitro, &panelMiddle, &panelTop, &panelBottom}) {
        delete *t;
        *t = nullptr;
    }
    arrowModel.reset();
}

void vzHumanDriver::Update(float* dtPayload, int32_t size, uint32_t) {
    if (dtPayload == nullptr || size < static_cast<int32_t>(sizeof(float))) return;
    const float dt = *dtPayload;
    damageFlash = std::max(damageFlash - dt, 0.0f);
    steerSpringTimer -= dt;
    vzGameMLP* game = GameModule();
    const bool objective = game != nullptr && game->scriptGame != nullptr && !game->scriptGame->messages.empty();
    panelY = Lerp(panelY, objective ? 0.0f : kPanelHidden, dt * 3.0f);
}

void vzHumanDriver::Render(vzRenderInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo)) || info->pass != 29) return;
    // The car and character as they are now: a car the player lost (removed, or a player on
    // foot) shows no instruments.
    vzCar* car = GetCar();
    if (car == nullptr && GetCharacter() == nullptr) return;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    vzVideo* video = Engine().video;
    if (sprites == nullptr || video == nullptr) return;
    // 1.
    if (damageFlash != 0.0f) {
        sprites->DrawRect(video->viewport, vzColour{1.0f, 0.0f, 0.0f, DamageFlashAlpha(damageFlash)},
                          SpriteShaderAlpha);
    }
    // 2.
    if (!HudVisible()) return;
    // 3. The depth and stencil buffers start clear: the arrow is drawn in front of everything, and
    // the minimap's mask marks the stencil for the map and its marks from a clear one.
    video->Clear(vzVideo::ClearDepth | vzVideo::ClearStencil, vzColour{}, 1.0f, 0);
    DrawObjectiveArrow(info);
    // 4.
    sprites->SetVirtualSize(kScreenWidth, kScreenHeight);
    // 5. Only for a car the player is in.
    if (car != nullptr && player != nullptr && player->inCar) {
        DrawInstruments(*car);
        DrawWeapon(*car);
    }
    // 6.-7.
    DrawMinimap();
    DrawObjectivePanel();
    // 8.
    sprites->ResetScale();
}

void vzHumanDriver::DrawObjectiveArrow(vzRenderInfo*) {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->scriptGame == nullptr || game->camera == nullptr || !arrowModel) return;
    vzEntityCamera& view = *game->camera;
    vzCamera own;
    own.SetNearClip(0.01f);
    own.SetFarClip(50.0f);
    own.SetViewport(view.viewport);
    own.fov = view.fov;
    own.SetPosition({});
    own.Update();
    game->world.SetViewProjection(&own);
    vzVec3 objective;
    vzColour colour;
    if (!game->scriptGame->GetObjective(objective, colour) || colour.a == 0.0f) return;
    const vzVec3 h = Horizontal(objective - view.Position());
    // The way the camera looks: its orientation turns the world into the camera's frame, whose
    // view then makes a half turn about y, so the camera looks along minus the third column.
    vzMatrix viewRotation;
    viewRotation.FromQuat(view.orientation);
    const vzVec3 f = Horizontal({-viewRotation.m[0][2], -viewRotation.m[1][2], -viewRotation.m[2][2]});
    // The rotation that turns the frame of f into the frame of h: (frame of f)^T x (frame of h).
    const vzMatrix from = OrientationFromDirection(f);
    const vzMatrix to = OrientationFromDirection(h);
    vzMatrix fromT;
    from.Transpose(fromT);
    vzMatrix arrow;
    fromT.Multiply3x3(to, arrow);
    arrow.m[3][0] = kArrowPosition.x;
    arrow.m[3][1] = kArrowPosition.y;
    arrow.m[3][2] = kArrowPosition.z;
    arrow.m[3][3] = 1.0f;
    arrowColorValue[0] = colour.r;
    arrowColorValue[1] = colour.g;
    arrowColorValue[2] = colour.b;
    arrowColorValue[3] = colour.a;
    arrowModel->SetValue(arrowColor, arrowColorValue, sizeof(arrowColorValue));
    arrowModel->Render(&arrow, kArrowPass, 0);
}

void vzHumanDriver::DrawInstruments(vzCar& car) {
    vzSpriteRenderer& sprites = *Engine().spriteRenderer;
    vzGameMLP* game = GameModule();
    vzFont* large = HudFont(game, 0);
    vzFont* small = HudFont(game, 1);
    if (hudMain != nullptr)
        sprites.DrawSprite(hudMain, WholeTexture(hudMain), kBottomLeft, {0.0f, 0.0f}, kBottomLeft, kWhite,
                           SpriteShaderAlpha);
    // The needle sweeps across the dial's texts (the speed above its pivot, the fuel and the gear
    // below): it goes on the dial first, so the texts stay readable over it.
    if (hudNeedle != nullptr) {
        const float a = NeedleAngle(car.rpm);
        const float m[4] = {std::cos(a), -std::sin(a), std::sin(a), std::cos(a)};
        sprites.DrawSpriteRotated(hudNeedle, WholeTexture(hudNeedle), kTopLeft, {97.0f, -95.0f}, m, kBottomLeft, kWhite,
                                  SpriteShaderAlpha);
    }
    if (large != nullptr) {
        const vzString speed = SpeedText(car);
        sprites.DrawText(speed, large, kTopLeft,
                         {94.0f - large->MeasureText(speed) * 0.5f, -120.0f - FontHeight(large)}, kBottomLeft, kWhite,
                         SpriteShaderAlpha, false);
    }
    if (small != nullptr) {
        vzString fuel;
        FormatString(fuel, "%.1fl", car.fuel);
        sprites.DrawText(fuel, small, kTopLeft, {94.0f - small->MeasureText(fuel) * 0.5f, -73.0f - FontHeight(small)},
                         kBottomLeft, vzColour{0.8f, 0.8f, 0.8f, 1.0f}, SpriteShaderAlpha, false);
    }
    if (large != nullptr) {
        const int32_t gear = car.gear;
        const vzColour colour = gear > 0 && car.ChooseGear(0.0f) != gear ? vzColour{1.0f, 0.0f, 0.0f, 1.0f} : kWhite;
        const vzString text = GearText(gear);
        const float width = large->MeasureText(text);
        const vzVec2 at{75.0f - width * 0.5f, -35.0f - FontHeight(large)};
        sprites.DrawText(text, large, kTopLeft, at, kBottomLeft, colour, SpriteShaderAlpha, false);
        if (gear > 0 && small != nullptr) {
            const float y = at.y + FontHeight(large) - std::trunc(FontHeight(small) / 2.0f);
            sprites.DrawText(GearOrdinalText(gear), small, kTopLeft, {at.x + width * 1.25f, y}, kBottomLeft, colour,
                             SpriteShaderAlpha, false);
        }
    }
    if (hudDamage != nullptr) {
        const float f = car.maxHealth > 0.0f ? std::clamp(car.health / car.maxHealth, 0.0f, 1.0f) : 0.0f;
        vzRect source = WholeTexture(hudDamage);
        source.left += (1.0f - f) * hudDamage->GetWidth();
        sprites.DrawSprite(hudDamage, source, kBottomLeft, {0.0f, 0.0f}, kBottomLeft, kWhite, SpriteShaderAlpha);
    }
    if (hudNitro != nullptr && car.boost) {
        const float g = std::clamp(car.boost->charge, 0.0f, 1.0f);
        vzRect source = WholeTexture(hudNitro);
        source.right = source.left + hudNitro->GetWidth() * g;
        sprites.DrawSprite(hudNitro, source, kBottomLeft, {210.0f, 0.0f}, kBottomLeft, kWhite, SpriteShaderAlpha);
    }
}

void vzHumanDriver::DrawWeapon(const vzCar& car) {
    vzWeaponDisplay shown;
    if (!WeaponDisplayHooks().weaponOf || !WeaponDisplayHooks().weaponOf(car, shown)) return;
    vzSpriteRenderer& sprites = *Engine().spriteRenderer;
    if (shown.icon != nullptr)
        sprites.DrawSpriteStretched(shown.icon, WholeTexture(shown.icon), kWeaponIcon, kWhite, SpriteShaderAlpha);
    const float load = std::isfinite(shown.load) ? std::clamp(shown.load, 0.0f, 1.0f) : 0.0f;
    const float split = kWeaponLoad.left + (kWeaponLoad.right - kWeaponLoad.left) * load;
    if (split < kWeaponLoad.right)
        sprites.DrawRect({split, kWeaponLoad.top, kWeaponLoad.right, kWeaponLoad.bottom}, kLoadSpent,
                         SpriteShaderAlpha);
    if (split > kWeaponLoad.left)
        sprites.DrawRect({kWeaponLoad.left, kWeaponLoad.top, split, kWeaponLoad.bottom}, kLoadFull, SpriteShaderAlpha);
}

void vzHumanDriver::DrawMinimap() {
    vzGameMLP* game = GameModule();
    vzEntityCamera* view = GetCamera();
    if (game == nullptr || game->scriptGame == nullptr || view == nullptr) return;
    vzScriptGame& entity = *game->scriptGame;
    if (entity.mapMask == nullptr || entity.mapTexture == nullptr) return;
    vzSpriteRenderer& sprites = *Engine().spriteRenderer;
    const vzVec2 maskSize = entity.mapMask->GetSize();
    const vzVec2 c{kScreenWidth - maskSize.x * 0.5f, kScreenHeight - maskSize.y * 0.5f};
    vzMatrix viewRotation;
    viewRotation.FromQuat(view->orientation);
    const vzVec3 f = Horizontal({viewRotation.m[2][0], viewRotation.m[2][1], viewRotation.m[2][2]});
    const vzMatrix r = OrientationFromDirection(f);
    // The heading's horizontal part, negated, turns the map so that the view points up; the sprite
    // takes the images of its x and y axes as (m0, m1) and (m2, m3), so the first axis is
    // (-right x, -forward x): the same turn as the minimap's marks get, whose heading is read from
    // the camera's orientation in the same way.
    const float m[4] = {-r.m[0][0], -r.m[2][0], -r.m[0][2], -r.m[2][2]};
    // The map covers the world's bounds: its centre is the bounds' centre and half its size spans
    // the bounds' extent, as the minimap's marks are placed (vzGameMLP::WorldToMinimap). The eye's
    // offset from the centre moves the map the other way (a world without extent keeps the map
    // centred rather than dividing by zero).
    const vzWorld& world = game->world;
    const vzVec3& eye = view->Position();
    const float u = world.boundsExtents.x != 0.0f ? -(eye.x - world.boundsCentre.x) / world.boundsExtents.x : 0.0f;
    const float v = world.boundsExtents.z != 0.0f ? (eye.z - world.boundsCentre.z) / world.boundsExtents.z : 0.0f;
    const vzVec2 mapSize = entity.mapTexture->GetSize();
    const float a = mapSize.x * 0.5f * u, b = mapSize.y * 0.5f * v;
    const vzVec2 p{c.x + a * m[0] + b * m[2], c.y + a * m[1] + b * m[3]};
    sprites.DrawSprite(entity.mapMask, WholeTexture(entity.mapMask), kCentred, c, kTopLeft, kWhite,
                       entity.mapMaskShader != nullptr ? entity.mapMaskShader : SpriteShaderAlpha);
    sprites.DrawSpriteRotated(entity.mapTexture, WholeTexture(entity.mapTexture), kTopLeft, p, m, kTopLeft, kWhite,
                              entity.mapShader != nullptr ? entity.mapShader : SpriteShaderAlpha);
    if (entity.mapBorder != nullptr)
        sprites.DrawSprite(entity.mapBorder, WholeTexture(entity.mapBorder), kBottomRight, {0.0f, 0.0f}, kBottomRight,
                           kWhite, SpriteShaderAlpha);
    sprites.DrawRect({c.x - 1.0f, c.y - 1.0f, c.x + 2.0f, c.y + 2.0f}, vzColour{0.0f, 0.0f, 0.0f, 1.0f},
                     SpriteShaderSolid);
}

void vzHumanDriver::DrawObjectivePanel() {
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->scriptGame == nullptr || panelMiddle == nullptr) return;
    vzFont* font = HudFont(game, 2);
    const std::vector<vzGameMessage>& texts = game->scriptGame->messages;
    if (!texts.empty() && font != nullptr)
        panelLines = WrapWords(
            texts.front().text, [font](const vzString& s) { return font->MeasureText(s); },
            panelMiddle->GetWidth() - 10.0f);
    if (!(panelY > kPanelDrawnBelow)) return;
    vzSpriteRenderer& sprites = *Engine().spriteRenderer;
    float y = panelY + 11.0f;
    const float x = panelX + 110.0f;
    if (panelTop != nullptr) {
        sprites.DrawSprite(panelTop, WholeTexture(panelTop), kTopLeft, {x, y}, kTopLeft, kWhite, SpriteShaderAlpha);
        y += panelTop->GetHeight();
    }
    for (const vzString& line : panelLines) {
        const vzRect band{x, y, x + panelMiddle->GetWidth(), y + 32.0f};
        sprites.DrawSpriteStretched(panelMiddle, WholeTexture(panelMiddle), band, kWhite, SpriteShaderAlpha);
        if (font != nullptr)
            sprites.DrawText(line, font, kTopLeft, {panelX + 115.0f, y + 10.0f}, kTopLeft, kWhite, SpriteShaderAlpha,
                             false);
        y += 32.0f;
    }
    if (panelBottom != nullptr)
        sprites.DrawSprite(panelBottom, WholeTexture(panelBottom), kTopLeft, {x, y}, kTopLeft, kWhite,
                           SpriteShaderAlpha);
}
