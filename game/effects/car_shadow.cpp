// vzCarShadow: the per-frame shadow quads of the cars, one lock and one draw.
#include "game/effects/car_shadow.h"

#include "engine/render/model_instance.h"
#include "engine/render/shader.h"
#include "engine/render/video.h"
#include "game/effects/vertex_layout.h"

// Collects car shadow quads over a frame and draws them together. The first AddQuad locks a
// stretch of a vertex ring and later calls write behind it; Render unlocks the ring and issues a
// single indexed draw. Update sets the count back for the next frame, so quads have to be added
// after it and before Render. The latest renderer built is reachable through a shared pointer,
// which its destructor clears.
vzCarShadow*& CarShadowRenderer() {
    static vzCarShadow* renderer = nullptr;
    return renderer;
}

vzCarShadow::vzCarShadow(vzVideo* video, vzShaderVars* parent) : video_(video) {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    // The declaration below places the texture coordinates at byte 12, after three floats, and two
    // more floats end the vertex at 20.
    static_assert(sizeof(Vertex) == 20);
    vars.SetParent(parent);
    tex0Id_ = vars.Declare(u"Tex0", kShaderVarTexture, false);
    worldId_ = vars.Declare(u"World", kShaderVarMatrix, false);
    CarShadowRenderer() = this;
    if (video_ == nullptr) return;
    const bool hardware = (video_->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
    declaration_ =
        video_->CreateVertexDeclaration({vzVertexElement{0, 0, vzvertex::kFloat3, 0, vzvertex::kUsagePosition, 0},
                                         vzVertexElement{0, 12, vzvertex::kFloat2, 0, vzvertex::kUsageTexCoord, 0}});
    ring_ = video_->CreateVertexRing(static_cast<int32_t>(sizeof(Vertex)), kRingVertices, hardware);
    indices_ = video_->CreateIndexBuffer(6 * kIndexedQuads, kRingVertices, false, hardware);
    if (indices_ != nullptr) {
        if (auto* out = static_cast<uint16_t*>(indices_->Lock(0, 6 * kIndexedQuads, 0))) {
            for (int32_t q = 0; q < kIndexedQuads; ++q) {
                const int32_t v = 4 * q;
                // Two triangles share the edge between corners 1 and 2 and wind the same way. Quad
                // 1 gives 4, 5, 6 and 5, 7, 6.
                const int32_t quad[6] = {v, v + 1, v + 2, v + 1, v + 3, v + 2};
                for (int32_t k = 0; k < 6; ++k) out[6 * q + k] = static_cast<uint16_t>(quad[k]);
            }
            indices_->Unlock();
        }
    }
    texture_ = video_->GetTexture(u"CarShadow.VZT");
    vars.SetTexture(tex0Id_, texture_);
    shader_ = video_->CreateShader(u"vzCarShadow.VZS");
    if (shader_ != nullptr) shader_->SetParent(&vars);
}

vzCarShadow::~vzCarShadow() {
    // A newer renderer may have taken the pointer over, and it must keep it.
    if (CarShadowRenderer() == this) CarShadowRenderer() = nullptr;
    if (written_ != nullptr && ring_ != nullptr) ring_->buffer->Unlock();
    delete shader_;
    delete texture_;
    delete indices_;
    delete ring_;
    delete declaration_;
}

void vzCarShadow::AddQuad(const vzVec3 corners[4]) {
    if (ring_ == nullptr || ring_->buffer == nullptr) return;
    if (written_ == nullptr) {
        written_ = static_cast<Vertex*>(ring_->LockNext(4 * kQuadsPerLock));
        quadCount_ = 0;
        if (written_ == nullptr) return;
    }
    // Quads beyond the locked room are dropped, as writing on would run past the stretch.
    if (quadCount_ >= kQuadsPerLock) return;
    static constexpr float kUv[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    Vertex* out = written_ + 4 * quadCount_;
    for (int32_t i = 0; i < 4; ++i) out[i] = Vertex{corners[i], kUv[i][0], kUv[i][1]};
    ++quadCount_;
}

// A lock still open is kept, so the next quad overwrites the first one in it.
void vzCarShadow::Update(float*) { quadCount_ = 0; }

void vzCarShadow::Render(vzRenderInfo* info) {
    if (info == nullptr || ring_ == nullptr || ring_->buffer == nullptr) return;
    if (written_ != nullptr) {
        ring_->buffer->Unlock();
        // The base is set before the position moves on, so the draw's index 0 means this batch's
        // first vertex. Three quads advance the ring by 12 vertices, not by the whole locked
        // stretch.
        ring_->buffer->SetBase(ring_->position);
        ring_->position += 4 * quadCount_;
        written_ = nullptr;
    }
    // The count is not cleared after a draw, so another matching pass in the same frame draws the
    // same quads without a new lock.
    if (quadCount_ == 0 || shader_ == nullptr || (shader_->GetPassMask(0) & info->mask) == 0) return;
    video_->SetStreamSource(0, static_cast<vzVertexBuffer*>(ring_->buffer));
    video_->SetIndices(indices_);
    video_->SetVertexDeclaration(declaration_);
    vars.SetMatrix(worldId_, &IdentityWorld().m[0][0]);
    video_->SetShader(shader_, info->pass, 0);
    video_->DrawIndexed(0, 6 * quadCount_, 0, 4 * quadCount_, vzvertex::kTriangleList);
}
