// vzLensFlare: the sun's lens flare, five screen sprites ("vlare0.VZT" .. "vlare4.VZT") on the
// line from the sun's screen position through the centre of the screen, faded in (+10 per
// second) while the sun is visible and out (-5 per second) while it is hidden. Visibility comes
// from a hardware occlusion query: the unit box scaled by 10 is drawn 10000 units away in the
// sun's direction while the query counts the pixels that pass; a new query is issued ten polls
// after each result. Everything happens in render pass 28; a device without occlusion queries
// shows no flare.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/video.h"
#include "game/world/world.h"

class vzModelInstance;
class vzTexture;

namespace names {
VZ_REGNAME(vzLensFlare);
}  // namespace names

class vzLensFlare : public vzObject {
    VZ_CLASS(vzLensFlare, vzObject, names::vzLensFlare)
public:
    static constexpr int32_t kPass = 28;
    static constexpr int32_t kSprites = 5;
    static constexpr float kSunDistance = 10000.0f;
    static constexpr float kBoxScale = 10.0f;
    // The sun point may lie this far outside a frustum plane and still count.
    static constexpr float kFrustumMargin = 10.0f;
    static constexpr int32_t kPollsBetweenQueries = 10;
    static constexpr float kFadeInRate = 10.0f;
    static constexpr float kFadeOutRate = 5.0f;

    class Query : public vzOcclusionQuery {
    public:
        void OnResult(bool occluded) override {
            hidden = occluded ? 1 : 0;
            age = kPollsBetweenQueries;
        }
        uint8_t hidden = 0;  // the last result: no pixel passed
    };

    // box: the occlusion model (the game module's unit box); the textures load through the
    // video driver, which also gets the query.
    vzLensFlare(vzVideo* video, vzModelInstance* box);
    ~vzLensFlare() override;

    void Update(float* dt);
    void Render(vzRenderInfo* info);

    // The sun's direction (toward the sun): the world's sky's at each render; this one without a
    // sky.
    vzVec3 sunDirection{0.48f, 0.6f, 0.64f};
    float fade = 0.0f;
    Query query;
    // Sprites drawn by the last Render (0, 1 or 5).
    int32_t spritesDrawn = 0;

private:
    vzVideo* video_ = nullptr;
    vzModelInstance* box_ = nullptr;
    vzTexture* textures_[kSprites] = {};
};
