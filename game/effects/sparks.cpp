// vzSparks: streak flight and ribbon points, the once-per-frame build and the single draw.
#include "game/effects/sparks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "engine/render/video.h"
#include "game/effects/vertex_layout.h"

namespace {

// The box spans the point positions only, not the ribbon's width. With no points the previous box
// stays. For two points at x = 0 and x = 10 the centre is 5 and the half extent 5.
void ComputeBounds(vzSparks::Streak& s) {
    if (s.points.empty()) return;
    vzVec3 lo = s.points[0].position, hi = lo;
    for (const vzSparks::Point& p : s.points) {
        lo = {MinFloat(lo.x, p.position.x), MinFloat(lo.y, p.position.y), MinFloat(lo.z, p.position.z)};
        hi = {MaxFloat(hi.x, p.position.x), MaxFloat(hi.y, p.position.y), MaxFloat(hi.z, p.position.z)};
    }
    s.bounds.centre = (lo + hi) * 0.5f;
    s.bounds.halfExtents = hi - s.bounds.centre;
}
}  // namespace

// Returns a reference to the pointer, so the constructor and destructor can register and clear the
// renderer through it.
vzSparks*& SparkRenderer() {
    static vzSparks* sparks = nullptr;
    return sparks;
}

// The first point and its bounds are set here because BuildGeometry tests the box before Update
// has added a second point. Until that second point arrives the streak has no quad and draws
// nothing.
void AddSparks(const vzVec3& position, float size, float intensity, const vzVec3& velocity, const float plane[4]) {
    vzSparks* sparks = SparkRenderer();
    if (sparks == nullptr) return;
    vzSparks::Streak s;
    std::memcpy(s.plane, plane, sizeof(s.plane));
    s.halfWidth = size * vzSparks::kWidthScale;
    s.intensity = intensity;
    s.head = position;
    s.velocity = velocity;
    vzVec3 direction = velocity;
    direction.Normalize();
    s.points.push_back({position, direction, vzSparks::kPointLife});
    ComputeBounds(s);
    sparks->streaks.push_back(std::move(s));
}

vzSparks::vzSparks(vzVideo* video, vzShaderVars* parent) : video_(video) {
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzRender, Render);
    vars_.SetParent(parent);
    tex0Id_ = vars_.Declare(u"Tex0", kShaderVarTexture, false);
    // The renderer constructed last is the one AddSparks feeds. Registration comes before the
    // driver test, so streaks also live and expire without a video driver; BuildGeometry then
    // finds null rings and leaves both counts at 0.
    SparkRenderer() = this;
    if (video_ == nullptr) return;
    const bool hardware = (video_->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
    // This choice fixes the vertex layout for good: 12 + 16 + 8 = 36 bytes with float colour, 12 +
    // 4 + 8 = 24 with packed colour. The declaration, the ring's stride and the offsets written in
    // BuildGeometry must change together.
    floatColour = hardware;
    if (floatColour)
        declaration_ = video_->CreateVertexDeclaration(
            {vzVertexElement{0, 0, vzvertex::kFloat3, 0, vzvertex::kUsagePosition, 0},
             vzVertexElement{0, 12, vzvertex::kFloat4, 0, vzvertex::kUsageColour, 0},
             vzVertexElement{0, 28, vzvertex::kFloat2, 0, vzvertex::kUsageTexCoord, 0}});
    else
        declaration_ = video_->CreateVertexDeclaration(
            {vzVertexElement{0, 0, vzvertex::kFloat3, 0, vzvertex::kUsagePosition, 0},
             vzVertexElement{0, 12, vzvertex::kColour, 0, vzvertex::kUsageColour, 0},
             vzVertexElement{0, 16, vzvertex::kFloat2, 0, vzvertex::kUsageTexCoord, 0}});
    vertexRing_ = video_->CreateVertexRing(floatColour ? 36 : 24, kRingVertices, hardware);
    indexRing_ = video_->CreateIndexRing(kMaxIndices, kRingVertices, hardware);
    texture_ = video_->GetTexture(u"Spark.VZT");
    vars_.SetTexture(tex0Id_, texture_);
    shader_ = video_->CreateShader(u"vzSpark.VZS");
    if (shader_ != nullptr) shader_->SetParent(&vars_);
}

vzSparks::~vzSparks() {
    // A renderer made later may have replaced this one, so the pointer is cleared only if it is
    // still ours.
    if (SparkRenderer() == this) SparkRenderer() = nullptr;
    delete shader_;
    delete texture_;
    delete indexRing_;
    delete vertexRing_;
    delete declaration_;
}

void vzSparks::Update(float* dt) {
    if (dt == nullptr) return;
    const float h = *dt;
    for (Streak& s : streaks) {
        s.life -= kLifeRate * h;
        for (Point& p : s.points) p.life -= kLifeRate * h;
        // Points are stored oldest first and age at the same rate, so the expired ones form a run
        // at the front. At 4 per second a point's 0.25 lasts 0.0625 s.
        size_t dead = 0;
        while (dead < s.points.size() && s.points[dead].life <= 0.0f) ++dead;
        s.points.erase(s.points.begin(), s.points.begin() + static_cast<std::ptrdiff_t>(dead));
        // A dead streak lays no more points, but those it has keep ageing above until they are
        // gone.
        if (s.life <= 0.0f) continue;
        s.emitTimer += h;
        if (s.emitTimer < kEmitInterval) continue;
        // The step covers the whole time gathered, not the fixed interval. At 60 frames per second
        // the timer reads 0.0167, then 0.0333, so a point is laid every second frame with t =
        // 0.0333.
        const float t = s.emitTimer;
        s.velocity.y -= t * kFall;
        s.head += s.velocity * t;
        const vzVec3 n{s.plane[0], s.plane[1], s.plane[2]};
        if (vzVec3::Dot(n, s.head) - s.plane[3] > 0.0f) s.velocity.y = -s.velocity.y;
        vzVec3 direction = s.velocity;
        direction.Normalize();
        s.points.push_back({s.head, direction, kPointLife});
        s.emitTimer = 0.0f;
        // The box is refreshed only when a point is added. Points that expire in between leave it
        // too large rather than too small, so culling does not hide a visible ribbon point.
        ComputeBounds(s);
    }
    // A streak may go once it is dead and has at most one point, as one point makes no quad. The
    // scan stops at the first streak still needed, so a finished one behind it waits its turn.
    size_t gone = 0;
    while (gone < streaks.size() && streaks[gone].life <= 0.0f && streaks[gone].points.size() <= 1) ++gone;
    streaks.erase(streaks.begin(), streaks.begin() + static_cast<std::ptrdiff_t>(gone));
}

// Works in two passes: the first culls and counts, the second writes into ranges locked to exactly
// those counts. Both must skip the same streaks, which the visible flag and the two-point minimum
// ensure.
void vzSparks::BuildGeometry(vzCamera* camera) {
    vertexCount = 0;
    indexCount = 0;
    // Newest first: the streaks that do not fit, and every older one, go.
    for (size_t k = streaks.size(); k-- > 0;) {
        Streak& s = streaks[k];
        if (camera != nullptr && !camera->frustum.IsBoxVisible(s.bounds)) {
            s.visible = false;
            continue;
        }
        const int32_t n = static_cast<int32_t>(s.points.size());
        // Two points make one quad of 6 indices, four points make three quads, or 18 indices and 8
        // vertices. A ribbon has at most two vertices per three indices, so the index cap also
        // keeps vertex numbers within 16 bits.
        const int32_t indices = n >= 2 ? 6 * (n - 1) : 0;
        if (indexCount + indices > kMaxIndices) {
            // The flag is set before the erase, which shifts the elements and leaves s unusable.
            // Indices 0 to k - 1 are removed; streak k moves to the front and stays hidden for
            // this frame.
            s.visible = false;
            streaks.erase(streaks.begin(), streaks.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
        s.visible = true;
        if (n >= 2) {
            vertexCount += 2 * n;
            indexCount += indices;
        }
    }
    if (vertexCount == 0 || vertexRing_ == nullptr || indexRing_ == nullptr) {
        // Zero counts make Render skip the draw.
        vertexCount = indexCount = 0;
        return;
    }
    auto* vertices = static_cast<uint8_t*>(vertexRing_->LockNext(vertexCount));
    auto* indices = static_cast<uint16_t*>(indexRing_->LockNext(indexCount));
    // If only one lock succeeded, that buffer must be unlocked again before giving up.
    if (vertices == nullptr || indices == nullptr) {
        if (vertices != nullptr) vertexRing_->buffer->Unlock();
        if (indices != nullptr) indexRing_->buffer->Unlock();
        vertexCount = indexCount = 0;
        return;
    }
    const int32_t stride = floatColour ? 36 : 24;
    const vzVec3 eye = camera != nullptr ? camera->Position() : vzVec3{};
    int32_t v = 0, i = 0;
    for (const Streak& s : streaks) {
        const int32_t n = static_cast<int32_t>(s.points.size());
        if (!s.visible || n < 2) continue;
        for (int32_t j = 0; j < n; ++j) {
            const Point& p = s.points[static_cast<size_t>(j)];
            vzVec3 view = p.position - eye;
            view.Normalize();
            // The side is perpendicular to both the flight direction and the line of sight, which
            // turns the flat ribbon towards the eye.
            vzVec3 side = vzVec3::Cross(p.direction, view);
            side.Normalize();
            // A new point gives 8 x 0.25 = 2, clamped to 1, so it stays at full strength for half
            // its life and fades below 0.125; a life of 0.05 gives 0.4.
            const float fade = MinFloat(8.0f * p.life, 1.0f);
            const float alpha = fade * s.intensity;
            // The texture runs along the ribbon from 0 at the oldest point to 1 at the newest,
            // eased by a cosine between them. With four points u is 0, 0.146, 0.5 and 1.
            const float u =
                j == 0 ? 0.0f
                : j == n - 1
                    ? 1.0f
                    : 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(n));
            for (int32_t e = 0; e < 2; ++e) {
                uint8_t* out = vertices + static_cast<size_t>(v + e) * static_cast<size_t>(stride);
                const vzVec3 position = e == 0 ? p.position - side * s.halfWidth : p.position + side * s.halfWidth;
                const float tex[2] = {u, static_cast<float>(e)};
                std::memcpy(out, &position, 12);
                if (floatColour) {
                    const float colour[4] = {1.0f, 1.0f, 1.0f, alpha};
                    std::memcpy(out + 12, colour, 16);
                    std::memcpy(out + 28, tex, 8);
                } else {
                    // The clamp keeps an intensity above 1 from spilling out of the alpha byte; an
                    // alpha of 0.5 becomes 127.
                    const uint32_t a = static_cast<uint32_t>(Clamp(TruncateToInt(alpha * 255.0f), 0, 255));
                    const uint32_t colour = (a << 24) | 0x00FFFFFFu;
                    std::memcpy(out + 12, &colour, 4);
                    std::memcpy(out + 16, tex, 8);
                }
            }
            // The newest point has no successor and starts no quad. For c = 0 the triangles are 0,
            // 2, 1 and 1, 2, 3, sharing the edge between vertices 1 and 2.
            if (j + 1 < n) {
                const int32_t c = v;
                const int32_t quad[6] = {c, c + 2, c + 1, c + 1, c + 2, c + 3};
                for (int32_t q = 0; q < 6; ++q) indices[i + q] = static_cast<uint16_t>(quad[q]);
                i += 6;
            }
            v += 2;
        }
    }
    vertexRing_->buffer->Unlock();
    // The indices and the draw call count from 0, so the place in the ring comes from the base. It
    // must be set before the position moves past this frame's vertices; the index ring below
    // follows the same order.
    vertexRing_->buffer->SetBase(vertexRing_->position);
    vertexRing_->position += vertexCount;
    indexRing_->buffer->Unlock();
    indexRing_->buffer->SetBase(indexRing_->position);
    indexRing_->position += indexCount;
}

void vzSparks::Render(vzRenderInfo* info) {
    if (info == nullptr || streaks.empty()) return;
    // Building precedes the pass mask test, so later passes and styles find the geometry ready
    // even if the effect does not draw in this one. They reuse the counts and must come after pass
    // 0 of style 0.
    if (info->pass == 0 && info->style == 0) BuildGeometry(info->camera);
    if (shader_ == nullptr || (shader_->GetPassMask(static_cast<int32_t>(info->style)) & info->mask) == 0) return;
    // This also covers a missing driver or a failed lock, since both leave the count at 0 and the
    // pointers below untouched.
    if (indexCount == 0) return;
    video_->SetStreamSource(0, static_cast<vzVertexBuffer*>(vertexRing_->buffer));
    video_->SetIndices(static_cast<vzIndexBuffer*>(indexRing_->buffer));
    video_->SetVertexDeclaration(declaration_);
    video_->SetShader(shader_, info->pass, info->style);
    video_->DrawIndexed(0, indexCount, 0, vertexCount, vzvertex::kTriangleList);
}
