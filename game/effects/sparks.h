// vzSparks: glowing spark streaks. Each streak is a small ballistic point that lays a short,
// fading ribbon of points behind it, bounces off a given plane and dies a quarter of a second
// after it was added. All streaks of a frame are built once (render pass 0) into a dynamic
// vertex ring and index ring and drawn with one indexed draw. One frame's geometry is bounded
// by 65536 indices: when the streaks need more, the older ones are dropped for good (the cap).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/shader_vars.h"
#include "game/world/world.h"

class vzBufferRing;
class vzShader;
class vzTexture;
class vzVertexDeclaration;
class vzVideo;

namespace names {
VZ_REGNAME(vzSparks);
}  // namespace names

class vzSparks : public vzObject {
    VZ_CLASS(vzSparks, vzObject, names::vzSparks)
public:
    static constexpr int32_t kRingVertices = 65536;
    static constexpr int32_t kMaxIndices = 65536;
    static constexpr float kLifeRate = 4.0f;  // life and point life fall by this per second
    static constexpr float kPointLife = 0.25f;
    static constexpr float kEmitInterval = 0.02f;
    // Downward acceleration of a streak: 16 times the world's gravity (units per second^2).
    static constexpr float kFall = 1569.6f;
    static constexpr float kWidthScale = 2.5f;

    struct Point {
        vzVec3 position;
        vzVec3 direction;
        float life = kPointLife;
    };
    struct Streak {
        float plane[4] = {0.0f, 1.0f, 0.0f, 0.0f};  // normal x, y, z and d
        float halfWidth = 0.0f;
        float intensity = 0.0f;
        vzVec3 head;
        vzVec3 velocity;
        std::vector<Point> points;  // oldest first
        float emitTimer = 0.0f;
        float life = 1.0f;
        bool visible = false;
        vzBox bounds;
    };

    vzSparks(vzVideo* video, vzShaderVars* parent);
    ~vzSparks() override;

    void Update(float* dt);
    void Render(vzRenderInfo* info);

    // Builds the frame's vertices and indices (the pass-0 step of Render) seen from the camera.
    void BuildGeometry(vzCamera* camera);

    std::vector<Streak> streaks;  // oldest first
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    // True when the vertices carry four float colour channels (36 bytes), else a packed colour
    // (24 bytes).
    bool floatColour = false;

private:
    vzVideo* video_ = nullptr;
    vzVertexDeclaration* declaration_ = nullptr;
    vzBufferRing* vertexRing_ = nullptr;
    vzBufferRing* indexRing_ = nullptr;
    vzTexture* texture_ = nullptr;
    vzShader* shader_ = nullptr;
    vzShaderVars vars_;
    int32_t tex0Id_ = -1;
};

// The game's spark renderer; null while there is none.
vzSparks*& SparkRenderer();

// Appends a streak to the spark renderer (nothing without one): half width = size x 2.5, one
// point at the position, life 1.
void AddSparks(const vzVec3& position, float size, float intensity, const vzVec3& velocity, const float plane[4]);
