// The passenger's drawing: visibility, the body, the money sign, its markers and the taxi display
// while it rides the local player's car.
#include <cmath>

#include "engine/core/language.h"
#include "engine/main/engine.h"
#include "engine/physics/geom.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/skeleton.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/characters/smart_ped.h"
#include "game/drivers/player.h"
#include "game/effects/entity_messages.h"
#include "game/modes/checkpoint.h"
#include "game/script/core_nodes.h"
#include "game/taxi/passenger.h"
#include "game/vehicles/car.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/visibility_grid.h"
#include "game/world/world.h"

namespace {

// Decides whether a passenger is seen and draws it together with its markers and the taxi display.
// OnVisTest stores the main camera's result in visible and inRange; Render then uses visible for
// the body and the money sign, while the markers and the display depend on whose car the passenger
// is in. The display is laid out on a virtual screen of 800 x 600, and each SetVirtualSize is
// paired with a ResetScale so that later sprites keep their own scale.
constexpr int32_t kHudPass = 30;
constexpr int32_t kFareText = 99041;
// Screen and sprite alignments of the display (sprite_renderer.h flags).
constexpr uint32_t kTopRight = 0x21;
constexpr uint32_t kCentred = 0x12;

bool FromMainCamera(const vzCamera* camera) {
    vzGameMLP* game = GameModule();
    return game != nullptr && game->camera != nullptr && camera == static_cast<const vzCamera*>(game->camera);
}

}  // namespace

void vzPassenger::OnVisTest(vzVisTestInfo* info) {
    if (info == nullptr || info->camera == nullptr) return;
    const vzVec3 at = box->GetPosition();
    const bool mainCamera = FromMainCamera(info->camera);
    // The limit is 3000 units, compared as a square. Beyond it info keeps what the caller put
    // there, and only the main camera may clear inRange.
    if ((at - info->camera->Position()).LengthSquared() > 9e6f) {
        if (mainCamera) inRange = 0;
        return;
    }
    bool seen = true;
    // The frustum test applies only while no ragdoll time is left; a ragdoll within range counts
    // as seen.
    if (ragdollTime <= 0.0f) {
        vzBox bounds;
        bounds.centre = at;
        bounds.halfExtents = boundsHalf * PassengerScale;
        seen = info->camera->frustum.IsBoxVisible(bounds);
    }
    if (seen && car == 0 && ragdollTime <= 0.0f) {
        // The shadow: a 20 x 20 square under the feet.
        static const vzVec3 kCorners[4] = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}, {10, 0, 10}};
        static const vzVec2 kUv[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        shadow.type = PedShadowType();
        const vzVec3 feet = position - vzVec3{0.0f, 9.0f * PassengerScale, 0.0f};
        for (int32_t i = 0; i < 4; ++i) {
            shadow.corners[i] = feet + kCorners[i];
            shadow.uv[i] = kUv[i];
        }
        shadow.Draw();
    }
    info->visible = seen ? 1 : 0;
    // The true result goes into the member, while info reports 1 to the main camera even when the
    // body is out of view. Render has markers and a display to draw that do not need the body in
    // sight, and it checks visible itself.
    if (mainCamera) {
        visible = info->visible;
        inRange = 1;
        info->visible = 1;
    }
}

void vzPassenger::Render(vzRenderInfo* info) {
    if (info == nullptr) return;
    vzCar* riding = car != 0 && scene != nullptr ? FindCar(scene, car) : nullptr;
    // In a car the body shows only while the main camera sees the car.
    if (visible && (car == 0 || (riding != nullptr && riding->mainCameraVisible != 0))) {
        vzMatrix world;
        world.Scale({PassengerScale, PassengerScale, PassengerScale});
        vzMatrix pose;
        pose.FromQuatAndPosition(rotation, position);
        world.MultiplyBy(pose);
        skeleton->Render(world, info->pass, info->style);
    }
    vzPlayer* player = LocalPlayer();
    vzCar* local = player != nullptr ? player->GetCar() : nullptr;
    // The sign floats 17.5 units above an active passenger, and only while the local player sits
    // in a car that has no fare yet.
    if (active && visible && local != nullptr && local->passenger == 0 && moneySign) {
        vzMatrix sign;
        sign.FromQuatAndPosition(moneyRotation, position + vzVec3{0.0f, 17.5f, 0.0f});
        moneySign->Render(&sign, info->pass, info->style);
    }
    vzGameMLP* game = GameModule();
    vzScriptGame* scriptGame = game != nullptr ? game->scriptGame : nullptr;
    if (scriptGame == nullptr || !scriptGame->hudVisible) return;
    // True when the passenger rides in the local player's car. This picks between the green marker
    // at the destination and the red one at the passenger.
    const bool mine = local != nullptr && car != 0 && local->id == car;
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (mine) {
        vzOrientation target;
        QueryOrientation(scene, destination, target);
        scriptGame->AddTargetMarker(target.position.x, target.position.y, target.position.z,
                                    vzColour{0.0f, 196.0f / 255.0f, 0.0f, 1.0f});
    } else if (local != nullptr && local->passenger == 0 && info->pass == kHudPass && active) {
        const vzVec3 at = box->GetPosition();
        scriptGame->AddTargetMarker(at.x, at.y, at.z, vzColour{196.0f / 255.0f, 0.0f, 0.0f, 1.0f});
        // A passenger in another car still gets a marker and a map icon as long as the local car
        // is free; only the icon differs.
        vzTexture* icon = car == 0 ? iconWaiting.get() : iconRiding.get();
        if (icon != nullptr && sprites != nullptr) {
            const vzVec2 spot = game->WorldToMinimap(at);
            const vzVec2 size = icon->GetImageSize();
            vzShader* shader = scriptGame->mapShader != nullptr ? scriptGame->mapShader : SpriteShaderAlpha;
            sprites->SetVirtualSize(800.0f, 600.0f);
            sprites->DrawSprite(icon, vzRect{0.0f, 0.0f, size.x, size.y}, kCentred, spot, AlignTop | AlignLeft,
                                vzColour{1.0f, 1.0f, 1.0f, 1.0f}, shader);
            sprites->ResetScale();
        }
    }
    // From here on only the taxi display is drawn, once, in the HUD pass.
    if (!mine || info->pass != kHudPass || sprites == nullptr || !active) return;
    const vzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    sprites->SetVirtualSize(800.0f, 600.0f);
    if (hudFrame) {
        const vzVec2 size = hudFrame->GetImageSize();
        sprites->DrawSprite(hudFrame.get(), vzRect{0.0f, 0.0f, size.x, size.y}, kTopRight, {0.0f, 0.0f}, kTopRight,
                            white, SpriteShaderAlpha);
    }
    if (hudGauge) {
        const vzVec2 size = hudGauge->GetImageSize();
        // The gauge is cut from the top: with an image 100 high and a rating of 0.75, top is 25
        // and the lower 75 rows are drawn. The clamp keeps the cut inside the image.
        const float top = size.y * (1.0f - Clamp(Rating(), 0.0f, 1.0f));
        sprites->DrawSprite(hudGauge.get(), vzRect{0.0f, top, size.x, size.y}, 0x0c, {-52.0f, 87.0f}, kTopRight, white,
                            SpriteShaderAlpha);
    }
    if (vzFont* font = HudFont(22)) {
        // Once elapsed passes maxTime the clock stays at zero instead of counting below it.
        const vzString time = FormatMinutesSeconds(std::max(0.0f, maxTime - elapsed));
        const vzColour timeColour = TimeFactor() > 0.25f ? white : vzColour{1.0f, 0.0f, 0.0f, 1.0f};
        // Taking off half the width centres the time on x = -102: a text 80 wide starts at -142.
        // The fare below takes off its full width, so it ends at -63 however long it is.
        sprites->DrawText(time, font, AlignTop | AlignLeft, {-102.0f - font->MeasureText(time) * 0.5f, 16.0f},
                          kTopRight, timeColour, SpriteShaderAlpha, false);
        const vzString* format = vzLanguages::Instance().Get(kFareText);
        vzString fare;
        if (format != nullptr) FormatStringWide(fare, *format, static_cast<double>(FarePreview()));
        sprites->DrawText(fare, font, AlignTop | AlignLeft, {-63.0f - font->MeasureText(fare), 55.0f}, kTopRight, white,
                          SpriteShaderAlpha, false);
    }
    if (vzFont* font = HudFont(19)) {
        vzString name;
        vzNameQuery query{&name};
        // The drop-off writes its name through the pointer in query, which lives only for this
        // call. With no such object the name stays empty.
        if (vzObject* drop = scene != nullptr ? scene->Find(destination) : nullptr)
            drop->HandleMessage(msg::vzGetName.id, &query, static_cast<int32_t>(sizeof(query)), 0);
        sprites->DrawText(name, font, 0x24, {-310.0f, -38.0f}, 0x24, white, SpriteShaderAlpha, false);
    }
    sprites->ResetScale();
}
