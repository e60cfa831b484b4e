// vzSpeedTrail: the glowing tube that streams behind a fast car from a trail point. The tube is a
// chain of rings of 15 vertices, one ring per update step; each vertex carries the ring's centre,
// its radial direction and axis, the time the ring was laid, the width and the strength, and the
// vertex program of "vzSpeedTrail.VZS" opens the ring around its centre and fades it as the
// "Timer" variable (the segment's clock) passes its laying time. Every ring pair leaves the drawn
// range 3.1 clock units (about 0.44 s) after it was laid.
//
// A car takes one object per trail point from the pool (AcquireSpeedTrail), adds a ring every
// update step while it is fast, then ends (EndTrail) and returns it (ReleaseSpeedTrail); a
// returned object stays in the scene until its rings have faded. The object writes its own
// buffers in place: 2415 vertices and 7200 indices, 80 ring pairs per object (the cap).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/shader_vars.h"
#include "game/effects/object_pool.h"
#include "game/effects/strip_buffers.h"
#include "game/world/world.h"

namespace names {
VZ_REGNAME(vzSpeedTrail);
}  // namespace names

class vzSpeedTrail : public vzObject {
    VZ_CLASS(vzSpeedTrail, vzObject, names::vzSpeedTrail)
public:
    static constexpr int32_t kRingVertices = 15;
    static constexpr int32_t kPairIndices = 90;  // 15 quads between two rings
    static constexpr int32_t kVertices = 2415;  // 161 rings
    static constexpr int32_t kIndices = 7200;  // 80 ring pairs
    // A new strip starts once the index writing reaches this (no room for another pair).
    static constexpr int32_t kIndexLimit = 7186;
    static constexpr float kClockRate = 7.0f;
    static constexpr float kRingTimeLead = 0.1f;
    static constexpr float kPairLife = 3.1f;
    // A segment whose pairs have all gone lives until its clock passes this.
    static constexpr float kSegmentMinClock = 1.0f;

    // 48 bytes, the layout "vzSpeedTrail.VZS" reads.
    struct Vertex {
        vzVec3 centre;  // POSITION
        vzVec3 radial;  // NORMAL0
        vzVec3 axis;  // NORMAL1
        float ringTime;  // TEXCOORD0
        float width;  // TEXCOORD1
        float strength;  // TEXCOORD2
    };
    struct Segment {
        float clock = 0.0f;
        std::vector<float> expiries;  // one per ring pair, oldest first
        int32_t vertexStart = 0;
        int32_t vertexCount = 0;
        int32_t indexStart = 0;
        int32_t indexCount = 0;
    };

    vzSpeedTrail(vzVideo* video, vzShaderVars* parent);
    ~vzSpeedTrail() override;

    // Lays one ring about the axis (a unit vector) through the centre.
    void AddRing(const vzVec3& centre, const vzVec3& axis, float width, float strength);
    // The next ring starts a new segment.
    void EndTrail() { started_ = false; }

    void Update(float* dt);
    void Render(vzRenderInfo* info);
    void OnGameReset();

    // The car's strength for a speed (units per second): 0 at 400, 1 from 500 on.
    static float StrengthForSpeed(float speed);

    const std::vector<Segment>& Segments() const { return segments_; }
    int32_t NextVertex() const { return nextVertex_; }
    int32_t NextIndex() const { return nextIndex_; }
    vzVertexBuffer* VertexBuffer() const { return strip_.vertices; }

    vzShaderVars vars;

private:
    // One pass of AddRing; true when the buffers are full and the ring must be laid again.
    bool AddOnce(const vzVec3& centre, const vzVec3& axis, float width, float strength);

    vzStripBuffers strip_;
    int32_t tex0Id_ = -1;
    int32_t timerId_ = -1;
    int32_t nextVertex_ = 0;
    int32_t nextIndex_ = 0;
    bool started_ = false;
    std::vector<Segment> segments_;
};

// The pool: the objects given back, the one given back longest ago first.
vzObjectPool<vzSpeedTrail>& SpeedTrailPool();
vzSpeedTrail* AcquireSpeedTrail();
void ReleaseSpeedTrail(vzSpeedTrail* trail);
