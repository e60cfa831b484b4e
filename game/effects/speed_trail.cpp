// vzSpeedTrail: ring laying in place, pair expiry and drawing, and the trail pool.
#include "game/effects/speed_trail.h"

#include <algorithm>
#include <cmath>

#include "engine/main/engine.h"
#include "engine/render/shader.h"
#include "engine/render/video.h"
#include "game/effects/vertex_layout.h"
#include "game/world/game_mlp.h"

namespace {
// The turn between two vertices of a ring: a fifteenth of a full turn.
constexpr float kRingStep = 2.0f * 3.14159265f * 0.0666667f;
}  // namespace

vzObjectPool<vzSpeedTrail>& SpeedTrailPool() {
    static vzObjectPool<vzSpeedTrail> pool;
    return pool;
}

vzSpeedTrail* AcquireSpeedTrail() {
    return SpeedTrailPool().Acquire([] { return new vzSpeedTrail(Engine().video, GameWorld()); });
}

void ReleaseSpeedTrail(vzSpeedTrail* trail) { SpeedTrailPool().Release(trail); }

// Rises linearly over 100 units per second: 450 gives (450 - 400) x 0.01 = 0.5.
float vzSpeedTrail::StrengthForSpeed(float speed) { return Clamp((speed - 400.0f) * 0.01f, 0.0f, 1.0f); }

vzSpeedTrail::vzSpeedTrail(vzVideo* video, vzShaderVars* parent) {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzGameReset, OnGameReset);
    // The byte offsets in the declaration below are written by hand; the last element starts at 44
    // and takes 4 bytes. A change to Vertex must be matched there and in the shader.
    static_assert(sizeof(Vertex) == 48);
    vars.SetParent(parent);
    tex0Id_ = vars.Declare(u"Tex0", kShaderVarTexture, false);
    timerId_ = vars.Declare(u"Timer", kShaderVarFloat, false);
    strip_.Create(video, vars, tex0Id_,
                  {
                      vzVertexElement{0, 0, vzvertex::kFloat3, 0, vzvertex::kUsagePosition, 0},
                      vzVertexElement{0, 12, vzvertex::kFloat3, 0, vzvertex::kUsageNormal, 0},
                      vzVertexElement{0, 24, vzvertex::kFloat3, 0, vzvertex::kUsageNormal, 1},
                      vzVertexElement{0, 36, vzvertex::kFloat1, 0, vzvertex::kUsageTexCoord, 0},
                      vzVertexElement{0, 40, vzvertex::kFloat1, 0, vzvertex::kUsageTexCoord, 1},
                      vzVertexElement{0, 44, vzvertex::kFloat1, 0, vzvertex::kUsageTexCoord, 2},
                  },
                  static_cast<int32_t>(sizeof(Vertex)), kVertices, kIndices, u"Trail.VZT", u"vzSpeedTrail.VZS");
}

// Leaves the pool however the object is destroyed, so no later acquire can return a dead pointer.
vzSpeedTrail::~vzSpeedTrail() { SpeedTrailPool().Forget(this); }

void vzSpeedTrail::AddRing(const vzVec3& centre, const vzVec3& axis, float width, float strength) {
    if (!strip_.DrawsIn(~0u)) return;
    // The ring that filled the buffers already closes the old segment's last pair. Laying it again
    // as the first ring of the new segment continues the tube without a gap. The second result can
    // be ignored, as a first ring returns false.
    if (AddOnce(centre, axis, width, strength)) {
        // Full: a new segment starts at the beginning of the buffers with this ring.
        nextVertex_ = 0;
        nextIndex_ = 0;
        started_ = false;
        AddOnce(centre, axis, width, strength);
    }
}

bool vzSpeedTrail::AddOnce(const vzVec3& centre, const vzVec3& axis, float width, float strength) {
    // A trail whose segment expired meanwhile starts afresh: the previous ring is not drawn any
    // more, so no quads join it.
    if (segments_.empty()) started_ = false;
    if (!started_) {
        // The segment's clock starts at 0, and its start positions mark where this ring is about
        // to be written.
        Segment s;
        s.vertexStart = nextVertex_;
        s.indexStart = nextIndex_;
        segments_.push_back(std::move(s));
    }
    Segment& s = segments_.back();
    Vertex* out = strip_.vertices != nullptr
                      ? static_cast<Vertex*>(strip_.vertices->Lock(nextVertex_, kRingVertices, kLockNoOverwrite))
                      : nullptr;
    for (int32_t i = 0; i < kRingVertices; ++i) {
        vzQuat turn;
        // All 15 vertices share the centre and differ only in the radial direction, turned by 24
        // degrees each; vertex 5 stands at 120 degrees.
        turn.RotateAxisAngle(axis, static_cast<float>(i) * kRingStep);
        vzMatrix r;
        r.FromQuat(turn);
        if (out != nullptr)
            out[i] = Vertex{centre, {r.m[1][0], r.m[1][1], r.m[1][2]}, axis, s.clock + kRingTimeLead, width, strength};
    }
    if (out != nullptr) strip_.vertices->Unlock();
    // The position advances even if the lock failed, which keeps the vertex and index bookkeeping
    // in step.
    nextVertex_ += kRingVertices;
    // A first ring has nothing to join, so it adds no indices and no expiry, and the segment's
    // counts stay 0 until the second ring.
    if (!started_) {
        started_ = true;
        return false;
    }
    if (strip_.indices != nullptr) {
        if (auto* idx = static_cast<uint16_t*>(strip_.indices->Lock(nextIndex_, kPairIndices, kLockNoOverwrite))) {
            // The quads between the previous ring (a - 30 ..) and the new one (a - 15 ..).
            const int32_t a = nextVertex_;
            // The modulo joins vertex 14 back to vertex 0 and closes the tube. With a = 30 and n =
            // 0 the quad is 1, 0, 15 and 15, 16, 1.
            for (int32_t n = 0; n < kRingVertices; ++n) {
                const int32_t c = (n + 1) % kRingVertices;
                const int32_t quad[6] = {c + a - 30, n + a - 30, n + a - 15, n + a - 15, c + a - 15, c + a - 30};
                for (int32_t k = 0; k < 6; ++k) idx[6 * n + k] = static_cast<uint16_t>(quad[k]);
            }
            strip_.indices->Unlock();
        }
    }
    nextIndex_ += kPairIndices;
    // Counts are taken from the current start, which Update may already have moved past expired
    // pairs.
    s.vertexCount = nextVertex_ - s.vertexStart;
    s.indexCount = nextIndex_ - s.indexStart;
    s.expiries.push_back(s.clock + kPairLife);
    // In one unbroken strip the 79th pair ends at index 7110 and the 80th at 7200, which passes
    // the limit of 7186 and asks AddRing to start over.
    return nextIndex_ >= kIndexLimit || nextVertex_ + kRingVertices > kVertices;
}

void vzSpeedTrail::Update(float* dt) {
    if (dt == nullptr) return;
    for (Segment& s : segments_) {
        s.clock += kClockRate * *dt;
        // Expiries are appended from a clock that only rises, so the oldest is in front. Dropping
        // a pair drops just its older ring, because the newer one is shared with the next pair:
        // three pairs hold 60 vertices and 270 indices, two hold 45 and 180.
        size_t gone = 0;
        while (gone < s.expiries.size() && s.expiries[gone] < s.clock) ++gone;
        if (gone > 0) {
            s.expiries.erase(s.expiries.begin(), s.expiries.begin() + static_cast<std::ptrdiff_t>(gone));
            const int32_t n = static_cast<int32_t>(gone);
            s.vertexStart += kRingVertices * n;
            s.vertexCount -= kRingVertices * n;
            s.indexStart += kPairIndices * n;
            s.indexCount -= kPairIndices * n;
        }
    }
    // A segment with only its first ring has no expiries either. The minimum clock gives it 1 / 7
    // s, about 0.14 s, to receive a second ring before it counts as finished.
    segments_.erase(std::remove_if(segments_.begin(), segments_.end(),
                                   [](const Segment& s) { return s.expiries.empty() && s.clock > kSegmentMinClock; }),
                    segments_.end());
}

void vzSpeedTrail::Render(vzRenderInfo* info) {
    if (info == nullptr || !strip_.DrawsIn(info->mask)) return;
    for (const Segment& s : segments_) {
        // Each segment has its own clock, so the variable must be set before each draw.
        vars.SetFloat(timerId_, s.clock);
        strip_.Draw(info->pass, s.indexStart, s.indexCount, s.vertexStart, s.vertexCount);
    }
}

void vzSpeedTrail::OnGameReset() {
    // Leaves the pool first, so the object cannot be acquired while it is being destroyed.
    SpeedTrailPool().Forget(this);
    vzObject::Destroy(this);
}
