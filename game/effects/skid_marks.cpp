// vzSkidMarks: strip building in place, segment life and drawing, and the skid-mark pool.
#include "game/effects/skid_marks.h"

#include <algorithm>

#include "engine/main/engine.h"
#include "engine/render/shader.h"
#include "engine/render/skeleton.h"
#include "engine/render/video.h"
#include "game/effects/vertex_layout.h"
#include "game/world/game_mlp.h"

namespace {
// The texture repeats once every 10 units along the strip.
constexpr float kTextureRate = 0.1f;
}  // namespace

vzObjectPool<vzSkidMarks>& SkidMarksPool() {
    static vzObjectPool<vzSkidMarks> pool;
    return pool;
}

vzSkidMarks* AcquireSkidMarks() {
    // The lambda is how the pool builds a new object, tied to the engine's video and the game
    // world's shader variables.
    return SkidMarksPool().Acquire([] { return new vzSkidMarks(Engine().video, GameWorld()); });
}

void ReleaseSkidMarks(vzSkidMarks* marks) { SkidMarksPool().Release(marks); }

vzSkidMarks::vzSkidMarks(vzVideo* video, vzShaderVars* parent) {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzGameReset, OnGameReset);
    vars.SetParent(parent);
    tex0Id_ = vars.Declare(u"Tex0", kShaderVarTexture, false);
    alphaId_ = vars.Declare(u"Alpha", kShaderVarFloat, false);
    // The offsets must match Vertex: three position floats fill bytes 0 to 11, so the texture
    // coordinates start at 12.
    strip_.Create(video, vars, tex0Id_,
                  {vzVertexElement{0, 0, vzvertex::kFloat3, 0, vzvertex::kUsagePosition, 0},
                   vzVertexElement{0, 12, vzvertex::kFloat2, 0, vzvertex::kUsageTexCoord, 0}},
                  static_cast<int32_t>(sizeof(Vertex)), kVertices, kIndices, u"Skid.VZT", u"vzSkidMarks.VZS");
}

vzSkidMarks::~vzSkidMarks() { SkidMarksPool().Forget(this); }

// Segments already laid keep fading, and the write positions stay; the next point opens a new
// segment with its texture starting at 0.
void vzSkidMarks::EndStrip() {
    active_ = false;
    length_ = 0.0f;
}

void vzSkidMarks::ResetMarks() {
    EndStrip();
    segments_.clear();
}

// Returns false, with nothing recorded, while the strip can draw in no pass at all.
bool vzSkidMarks::AddSegment(const vzVec3& position, const vzVec3& direction, const vzVec3& normal,
                             float forwardOffset) {
    if (!strip_.DrawsIn(~0u)) return false;
    AddOnce(position, direction, normal, forwardOffset);
    if (nextIndex_ >= kIndices || nextVertex_ + 2 > kVertices) {
        // Full: a new strip starts at the beginning of the buffers with the same point.
        nextVertex_ = 0;
        nextIndex_ = 0;
        // Only the active flag is cleared, not length_, so the texture runs on unbroken across the
        // jump to the start of the buffers.
        active_ = false;
        AddOnce(position, direction, normal, forwardOffset);
    }
    return true;
}

bool vzSkidMarks::AddOnce(const vzVec3& position, const vzVec3& direction, const vzVec3& normal, float forwardOffset) {
    // A strip whose segments all expired (40 s without a point) starts afresh: there is no
    // segment left to grow.
    if (active_ && segments_.empty()) EndStrip();
    // The writing has come round to the oldest segment: it goes. The segment the strip is
    // growing is never the one reached (it may still hold no indices at its start).
    if (!segments_.empty()) {
        // Segments are kept in writing order, so the front one is the first that the write
        // position can run into.
        const Segment& oldest = segments_.front();
        const bool growing = active_ && segments_.size() == 1;
        if (!growing && (oldest.vertexStart == nextVertex_ || oldest.indexStart == nextIndex_)) {
            segments_.erase(segments_.begin());
            if (segments_.empty() && active_) segments_.push_back({nextVertex_, 0, nextIndex_, 0, kLife});
        }
    }
    const vzMatrix r = OrientationFromUp(direction, normal);
    const vzVec3 point = position + direction * forwardOffset;
    const vzVec3 left = vzVec3{-kHalfWidth, 0.0f, 0.0f}.RotateByMatrix(r);
    const vzVec3 right = vzVec3{kHalfWidth, 0.0f, 0.0f}.RotateByMatrix(r);

    auto writePair = [&](float v) {
        if (strip_.vertices == nullptr) return;
        // The no-overwrite lock promises to leave alone vertices that may still be drawn, which is
        // why the oldest segment is dropped before its place is written. If the lock fails the
        // pair is skipped, but the positions still advance.
        auto* out = static_cast<Vertex*>(strip_.vertices->Lock(nextVertex_, 2, kLockNoOverwrite));
        if (out == nullptr) return;
        out[0] = Vertex{point + left, 0.0f, v};
        out[1] = Vertex{point + right, 1.0f, v};
        strip_.vertices->Unlock();
    };

    // The first point of a strip gives only one pair of vertices; triangles begin with the second
    // point.
    if (!active_) {
        segments_.push_back({nextVertex_, 0, nextIndex_, 0, kLife});
        writePair(length_);
        nextVertex_ += 2;
        lastPoint_ = point;
        active_ = true;
        return true;
    }
    // A step of 5 units adds 0.5 to the texture coordinate.
    length_ += kTextureRate * (lastPoint_ - point).Length();
    lastPoint_ = point;
    writePair(length_);
    const int32_t k = nextVertex_;
    if (strip_.indices != nullptr) {
        if (auto* out = static_cast<uint16_t*>(strip_.indices->Lock(nextIndex_, 6, kLockNoOverwrite))) {
            // Joins the previous pair (k - 2, k - 1) to the new one (k, k + 1) with two triangles
            // sharing the edge k - 1 to k. For the second point of a strip at the buffer's start,
            // k is 2 and the indices are 0, 2, 1, 1, 2, 3.
            const int32_t quad[6] = {k - 2, k, k - 1, k - 1, k, k + 1};
            for (int32_t i = 0; i < 6; ++i) out[i] = static_cast<uint16_t>(quad[i]);
            strip_.indices->Unlock();
        }
    }
    nextVertex_ += 2;
    nextIndex_ += 6;
    Segment& newest = segments_.back();
    // Each new point renews the whole segment, so a strip fades as one piece, counted from its
    // last point.
    newest.life = kLife;
    newest.vertexCount = nextVertex_ - newest.vertexStart;
    newest.indexCount = nextIndex_ - newest.indexStart;
    return true;
}

// The segment being grown can expire here too; AddOnce notices the empty list and starts a new
// strip.
void vzSkidMarks::Update(float* dt) {
    if (dt == nullptr) return;
    for (Segment& s : segments_) s.life -= *dt;
    segments_.erase(std::remove_if(segments_.begin(), segments_.end(), [](const Segment& s) { return s.life <= 0.0f; }),
                    segments_.end());
}

void vzSkidMarks::Render(vzRenderInfo* info) {
    if (info == nullptr || !strip_.DrawsIn(info->mask)) return;
    for (const Segment& s : segments_) {
        // Alpha is one variable shared by the segments, so it must be set before each draw.
        vars.SetFloat(alphaId_, SegmentAlpha(s.life));
        strip_.Draw(info->pass, s.indexStart, s.indexCount, s.vertexStart, s.vertexCount);
    }
}

// Leaves the pool before being destroyed, so the pool cannot hand it out again.
void vzSkidMarks::OnGameReset() {
    SkidMarksPool().Forget(this);
    vzObject::Destroy(this);
}
