// vzLensFlare: fading by the occlusion query's answers, issuing the query and drawing the sprites.
#include "game/effects/lens_flare.h"

#include <cmath>

#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/texture.h"
#include "engine/ui/sprite_renderer.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"

// Shows the sun's flare at a strength that follows an occlusion query. Render places the sun
// relative to the camera, issues a query around the drawing of the box when none is pending, and
// then draws the sprites at the current fade. The answer reaches the query object later through
// OnResult, and Update moves the fade by the latest answer, so nothing here waits for a result.
// The textures are deleted with the flare, while the box is only borrowed.
vzLensFlare::vzLensFlare(vzVideo* video, vzModelInstance* box) : video_(video), box_(box) {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    if (video_ == nullptr) return;
    video_->CreateQuery(&query);
    if (box_ != nullptr) box_->Update(0);  // the passes it draws in
    static const char16_t* const kNames[kSprites] = {u"vlare0.VZT", u"vlare1.VZT", u"vlare2.VZT", u"vlare3.VZT",
                                                     u"vlare4.VZT"};
    for (int32_t i = 0; i < kSprites; ++i) textures_[i] = video_->GetTexture(kNames[i]);
}

vzLensFlare::~vzLensFlare() {
    if (video_ != nullptr) video_->ReleaseQuery(&query);
    for (vzTexture*& texture : textures_) SafeDelete(texture);
}

void vzLensFlare::Update(float* dt) {
    if (dt == nullptr) return;
    // A step of 0.02 adds 0.2 while the sun is visible and takes off 0.1 while it is hidden, so a
    // full fade in lasts 0.1 seconds and a full fade out 0.2.
    fade += query.hidden ? -kFadeOutRate * *dt : kFadeInRate * *dt;
    // The clamp makes a finished fade out exactly 0, which Render compares against.
    fade = Clamp(fade, 0.0f, 1.0f);
}

void vzLensFlare::Render(vzRenderInfo* info) {
    if (info == nullptr || info->pass != kPass || info->camera == nullptr || video_ == nullptr) return;
    spritesDrawn = 0;
    vzCamera* camera = info->camera;
    // The world's sky holds the sun's direction (the test commands turn it).
    if (const vzGameMLP* game = GameModule(); game != nullptr && game->world.sky != nullptr)
        sunDirection = game->world.sky->flareDirection;
    // Measured from the camera, so moving the camera never brings the sun nearer; only the
    // direction matters.
    const vzVec3 sun = camera->Position() + sunDirection * kSunDistance;
    if (query.deviceQuery == nullptr) return;
    // A sun outside the view ends the render before the query, so the last answer stays in force
    // until the sun is back in view.
    for (const vzFrustumPlane& plane : camera->frustum.planes)
        if (vzVec3::Dot(plane.normal, sun) - plane.distance <= -kFrustumMargin) return;

    // One query at a time: the previous one must be answered and its waiting polls used up. This
    // comes before the fade test below, because a fully faded flare could otherwise never learn
    // that the sun is visible again.
    if (query.issued == 0 && query.age == 0 && box_ != nullptr) {
        video_->BeginQuery(&query);
        vzMatrix world;
        world.Scale(vzVec3{kBoxScale, kBoxScale, kBoxScale});
        world.Translate(sun);
        box_->Draw(world, 1, 0);
        video_->EndQuery(&query);
    }
    if (fade == 0.0f) return;

    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr) return;
    const vzVec2 s = camera->Project(sun);
    const int32_t width = video_->viewportWidth;
    const int32_t height = video_->viewportHeight;
    const vzIntPoint c{width / 2, height / 2};
    const vzIntPoint h{TruncateToInt((static_cast<float>(c.x) - s.x) * 0.5f),
                       TruncateToInt((static_cast<float>(c.y) - s.y) * 0.5f)};
    // The sprites step from the sun through the centre to the mirrored point. On a 1280 x 720
    // viewport with the sun at (200, 100), h is (220, 130) and the sprites land at (200, 100),
    // (420, 230), (640, 360), (860, 490) and (1080, 620).
    const vzVec2 at[kSprites] = {
        s,
        {s.x + static_cast<float>(h.x), s.y + static_cast<float>(h.y)},
        {static_cast<float>(c.x), static_cast<float>(c.y)},
        // In floats: a sun projected far off the screen gives a half offset of the integers'
        // extreme, which the centre added in integers would overflow.
        {static_cast<float>(c.x) + static_cast<float>(h.x), static_cast<float>(c.y) + static_cast<float>(h.y)},
        {static_cast<float>(TruncateToInt(static_cast<float>(width) - s.x)),
         static_cast<float>(TruncateToInt(static_cast<float>(height) - s.y))},
    };
    // The root makes the flare come up quickly at first: the alpha is about 0.32 at half fade and
    // 0.45 at full fade.
    const vzColour colour{1.0f, 1.0f, 1.0f, std::sqrt(0.2f * fade)};
    const bool onScreen = vzRect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}.Contains(s);
    // With the sun point off the screen, only the sprite at the sun itself is drawn.
    const int32_t count = onScreen ? kSprites : 1;
    for (int32_t i = 0; i < count; ++i) {
        vzTexture* texture = textures_[i];
        if (texture == nullptr) continue;
        const vzRect source{0.0f, 0.0f, texture->GetWidth(), texture->GetHeight()};
        sprites->DrawSprite(texture, source, AlignVCenter | AlignHCenter, at[i], AlignTop | AlignLeft, colour,
                            SpriteShaderAlpha);
        ++spritesDrawn;
    }
}
