// Three world objects made once with the game module, each declaring its shader inputs on the
// world's variables:
//   vzReflection   "ReflectionTex": a 128 cube map of the sky seen from the origin, rendered again
//                  only when the sky asks (a new sky, a lost or reset device).
//   vzRenderUtils  "NormalizeMap" (signed half floats) or "NormalizeMapSigned" (biased bytes where
//                  the signed format is missing), and "SqrtTex", a square-root ramp.
//   vzWaterEffect  "WaterEffectTex": the scene mirrored in the water plane y = -65 in every frame
//                  that showed water, and "WaterPlanePP", that plane in the mirrored clip space.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/world/game_names.h"
#include "game/world/world.h"

class vzCamera;
class vzDepthStencil;
class vzShaderVars;
class vzTexture;
class vzVideo;

// The frame number in which a water object last answered a visibility test as visible.
int32_t& WaterMark();

class vzReflection : public vzObject {
    VZ_CLASS(vzReflection, vzObject, names::vzReflection)
public:
    static constexpr int32_t kEdge = 128;

    explicit vzReflection(vzShaderVars* vars);
    ~vzReflection() override;
    // Pass 1 with the sky's refresh flag set: clears the flag and renders the cube.
    void OnRender(void* payload, int32_t size, uint32_t flags);
    // The six faces with only the current sky in them.
    void RenderCubeMap();
    // The orientation of the camera that renders the face (0..5: +X, -X, +Y, -Y, +Z, -Z).
    static vzQuat FaceOrientation(int32_t face);

    static vzReflection* Last();

    vzTexture* cube = nullptr;
    vzDepthStencil* depth = nullptr;
};

class vzRenderUtils : public vzObject {
    VZ_CLASS(vzRenderUtils, vzObject, names::vzRenderUtils)
public:
    static constexpr int32_t kCubeEdge = 256;
    static constexpr int32_t kRampTexels = 2048;

    explicit vzRenderUtils(vzShaderVars* vars);
    ~vzRenderUtils() override;

    // Texel (i, j) of a face's level of edge s: the unit vector through the texel's centre.
    static vzVec3 CubeTexelVector(int32_t face, int32_t i, int32_t j, int32_t edge);
    // Texel i of the ramp: trunc(sqrt(i / 2047) x 255) with 1/2047 rounded to a float.
    static uint8_t SqrtRampTexel(int32_t i);

    vzTexture* normalizeMap = nullptr;
    vzTexture* sqrtTexture = nullptr;
    bool signedCube = false;
};

class vzWaterEffect : public vzObject {
    VZ_CLASS(vzWaterEffect, vzObject, names::vzWaterEffect)
public:
    static constexpr int32_t kEdge = 512;
    // The water plane (0, 1, 0, 65): y = -65.
    static constexpr float kPlaneD = 65.0f;

    explicit vzWaterEffect(vzShaderVars* vars);
    ~vzWaterEffect() override;
    // Pass 0 of an ordinary (style 0) render in a frame that showed water: the mirrored pass.
    void OnRender(void* payload, int32_t size, uint32_t flags);
    // The mirrored copy of a camera: view = reflection in the water plane x its view.
    static void MirrorCamera(const vzCamera& source, vzCamera& mirrored);

    vzShaderVars* vars = nullptr;
    vzTexture* target = nullptr;
    vzDepthStencil* depth = nullptr;
    int32_t waterStyleId = 0;
    int32_t planeVar = -1;
    float plane[4] = {};
    vzVisibleSet visibleSet;
};
