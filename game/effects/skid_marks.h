// vzSkidMarks: tyre ribbons 5.5 units wide laid on the ground behind a sliding wheel. A car takes
// one object per sliding wheel from the pool (AcquireSkidMarks), extends its strip at every
// contact (AddSegment), ends the strip when the wheel grips again (EndStrip) and gives the object
// back (ReleaseSkidMarks); a returned object stays in the scene and keeps drawing its marks.
//
// The object writes its own buffers in place, 1024 vertices and 1536 indices (256 quads), from
// the start to the end and then from the start again; the oldest draw segments are dropped when
// the writing reaches them. A segment is drawn at full alpha for 20 s after it last grew, then
// fades and is removed at 40 s. Cap per object: 256 quads.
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
VZ_REGNAME(vzSkidMarks);
}  // namespace names

class vzSkidMarks : public vzObject {
    VZ_CLASS(vzSkidMarks, vzObject, names::vzSkidMarks)
public:
    static constexpr int32_t kVertices = 1024;
    static constexpr int32_t kIndices = 1536;  // 256 quads
    static constexpr float kHalfWidth = 2.75f;
    static constexpr float kLife = 40.0f;
    static constexpr float kFadeStart = 20.0f;

    struct Vertex {
        vzVec3 position;
        float u, v;
    };
    struct Segment {
        int32_t vertexStart = 0;
        int32_t vertexCount = 0;
        int32_t indexStart = 0;
        int32_t indexCount = 0;
        float life = kLife;
    };

    vzSkidMarks(vzVideo* video, vzShaderVars* parent);
    ~vzSkidMarks() override;

    // Extends the current strip or starts one at position + forwardOffset x direction, the
    // ribbon lying across direction on the ground of the normal. False (nothing done) when the
    // shader has no pass.
    bool AddSegment(const vzVec3& position, const vzVec3& direction, const vzVec3& normal, float forwardOffset);
    // The next AddSegment starts a new strip.
    void EndStrip();
    // No segments and no active strip.
    void ResetMarks();

    void Update(float* dt);
    void Render(vzRenderInfo* info);
    // Leaves the pool, then destroys the object.
    void OnGameReset();

    // The alpha a segment is drawn with.
    static float SegmentAlpha(float life) { return life >= kFadeStart ? 1.0f : life * 0.05f; }

    const std::vector<Segment>& Segments() const { return segments_; }
    int32_t NextVertex() const { return nextVertex_; }
    int32_t NextIndex() const { return nextIndex_; }
    bool StripActive() const { return active_; }
    vzVertexBuffer* VertexBuffer() const { return strip_.vertices; }

    vzShaderVars vars;

private:
    bool AddOnce(const vzVec3& position, const vzVec3& direction, const vzVec3& normal, float forwardOffset);

    vzStripBuffers strip_;
    int32_t tex0Id_ = -1;
    int32_t alphaId_ = -1;
    int32_t nextVertex_ = 0;
    int32_t nextIndex_ = 0;
    bool active_ = false;
    vzVec3 lastPoint_;
    float length_ = 0.0f;
    std::vector<Segment> segments_;
};

// The pool: the objects given back, the one given back longest ago first.
vzObjectPool<vzSkidMarks>& SkidMarksPool();
// The oldest returned object, unchanged (the previous holder ended its strip), or a new
// one in the game's scene.
vzSkidMarks* AcquireSkidMarks();
// Gives the object back to the pool; it stays in the scene.
void ReleaseSkidMarks(vzSkidMarks* marks);
