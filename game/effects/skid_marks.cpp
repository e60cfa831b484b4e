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
    return SkidMarksPool().Acquire([] { return new vzSkidMarks(Engine().video, GameWorld()); });
}

void ReleaseSkidMarks(vzSkidMarks* marks) { SkidMarksPool().Release(marks); }

vzSkidMarks::vzSkidMarks(vzVideo* video, vzShaderVars* parent) : video_(video) {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzGameReset, OnGameReset);
    vars.SetParent(parent);
    tex0Id_ = vars.Declare(u"Tex0", kShaderVarTexture, false);
    alphaId_ = vars.Declare(u"Alpha", kShaderVarFloat, false);
    if (video_ == nullptr) return;
    const bool hardware = (video_->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
    declaration_ =
        video_->CreateVertexDeclaration({vzVertexElement{0, 0, vzvertex::kFloat3, 0, vzvertex::kUsagePosition, 0},
                                         vzVertexElement{0, 12, vzvertex::kFloat2, 0, vzvertex::kUsageTexCoord, 0}});
    vertices_ = video_->CreateVertexBuffer(static_cast<int32_t>(sizeof(Vertex)), kVertices, true, hardware);
    indices_ = video_->CreateIndexBuffer(kIndices, kVertices, true, hardware);
    texture_ = video_->GetTexture(u"Skid.VZT");
    vars.SetTexture(tex0Id_, texture_);
    shader_ = video_->CreateShader(u"vzSkidMarks.VZS");
    if (shader_ != nullptr) shader_->SetParent(&vars);
}

vzSkidMarks::~vzSkidMarks() {
    SkidMarksPool().Forget(this);
    delete shader_;
    delete texture_;
    delete indices_;
    delete vertices_;
    delete declaration_;
}

void vzSkidMarks::EndStrip() {
    active_ = false;
    length_ = 0.0f;
}

void vzSkidMarks::ResetMarks() {
    EndStrip();
    segments_.clear();
}

bool vzSkidMarks::AddSegment(const vzVec3& position, const vzVec3& direction, const vzVec3& normal,
                             float forwardOffset) {
    if (shader_ == nullptr || shader_->GetPassMask(0) == 0) return false;
    AddOnce(position, direction, normal, forwardOffset);
    if (nextIndex_ >= kIndices || nextVertex_ + 2 > kVertices) {
        // Full: a new strip starts at the beginning of the buffers with the same point.
        nextVertex_ = 0;
        nextIndex_ = 0;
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
        if (vertices_ == nullptr) return;
        auto* out = static_cast<Vertex*>(vertices_->Lock(nextVertex_, 2, kLockNoOverwrite));
        if (out == nullptr) return;
        out[0] = Vertex{point + left, 0.0f, v};
        out[1] = Vertex{point + right, 1.0f, v};
        vertices_->Unlock();
    };

    if (!active_) {
        segments_.push_back({nextVertex_, 0, nextIndex_, 0, kLife});
        writePair(length_);
        nextVertex_ += 2;
        lastPoint_ = point;
        active_ = true;
        return true;
    }
    length_ += kTextureRate * (lastPoint_ - point).Length();
    lastPoint_ = point;
    writePair(length_);
    const int32_t k = nextVertex_;
    if (indices_ != nullptr) {
        if (auto* out = static_cast<uint16_t*>(indices_->Lock(nextIndex_, 6, kLockNoOverwrite))) {
            const int32_t quad[6] = {k - 2, k, k - 1, k - 1, k, k + 1};
            for (int32_t i = 0; i < 6; ++i) out[i] = static_cast<uint16_t>(quad[i]);
            indices_->Unlock();
        }
    }
    nextVertex_ += 2;
    nextIndex_ += 6;
    Segment& newest = segments_.back();
    newest.life = kLife;
    newest.vertexCount = nextVertex_ - newest.vertexStart;
    newest.indexCount = nextIndex_ - newest.indexStart;
    return true;
}

void vzSkidMarks::Update(float* dt) {
    if (dt == nullptr) return;
    for (Segment& s : segments_) s.life -= *dt;
    segments_.erase(std::remove_if(segments_.begin(), segments_.end(), [](const Segment& s) { return s.life <= 0.0f; }),
                    segments_.end());
}

void vzSkidMarks::Render(vzRenderInfo* info) {
    if (info == nullptr || shader_ == nullptr || (shader_->GetPassMask(0) & info->mask) == 0) return;
    for (const Segment& s : segments_) {
        video_->SetStreamSource(0, vertices_);
        video_->SetIndices(indices_);
        video_->SetVertexDeclaration(declaration_);
        vars.SetFloat(alphaId_, SegmentAlpha(s.life));
        video_->SetShader(shader_, info->pass, 0);
        video_->DrawIndexed(s.indexStart, s.indexCount, s.vertexStart, s.vertexCount, vzvertex::kTriangleList);
    }
}

void vzSkidMarks::OnGameReset() {
    SkidMarksPool().Forget(this);
    vzObject::Destroy(this);
}
