// vzCarLight: a car's headlight projector, its own entity in the game's container (it draws in
// pass 6). The car moves it every step; it throws the light texture onto the world with a shadow
// map that every car light shares.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/camera.h"
#include "game/world/game_names.h"
#include "game/world/world.h"

class vzCar;
class vzTexture;

// The settings' car-light detail: 0 none, 1 the local player's car without shadow, 2 with shadow,
// 3 every car with shadow. The program sets it from the player profile's options.
int32_t& CarLightDetail();

// The top-left corner of a remote car's name tag of the width over the car's projected point:
// 50 up, then down by the font's line height, and centred.
vzVec2 NameTagPlace(const vzVec2& projected, float width, float lineHeight);

class vzCarLight : public vzObject {
    VZ_CLASS(vzCarLight, vzObject, names::vzCarLight)
public:
    static constexpr float kCone = 0.785398f;  // pi / 4
    static constexpr int32_t kShadowMapSize = 512;
    static constexpr int32_t kViewportSize = 256;
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 500.0f;

    explicit vzCarLight(vzCar* owner);
    ~vzCarLight() override;

    // Takes the car's headlight pose and state (the car's step calls it).
    void Follow();
    void OnRender(vzRenderInfo* info, int32_t size, uint32_t flags);
    // Whether the light draws in this pass, and with the shadow map.
    bool Draws(const vzRenderInfo& info, bool& withShadow) const;

    vzVisibleSet shadowSet;
    vzVisibleSet lightSet;
    vzVec3 position;
    vzQuat rotation;
    float cone = kCone;
    uint8_t on = 0;
    vzCar* car = nullptr;
    int32_t techniques[3] = {-1, -1, -1};  // "GenShadow", "CarLight", "CarLightSimple"
    vzTexture* lightTexture = nullptr;
    vzTexture* fadeTexture = nullptr;
    vzCamera lightCamera;
    // "ShadowMatrix", "ShadowAdjustment" and "RangeScale" of the last draw.
    vzMatrix shadowMatrix;
    vzMatrix shadowAdjustment;
    float rangeScale = 0.0f;
    int32_t draws = 0;

private:
    // The two matrices as the shaders read them (transposed).
    vzMatrix shaderShadowMatrix_;
    vzMatrix shaderShadowAdjustment_;
};
