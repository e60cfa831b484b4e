// The particle system's frame: 10,000 live particles in 5 groups (2,000 each, one texture each,
// additive), each frame updated and drawn through the groups and the shared particle renderer,
// against the same quads drawn straight through the device: the identical vertex bytes copied
// into a vertex ring of the same layout and drawn with the same shader, index buffer and one call
// per group. Both frames clear, draw into the same target and wait for the device to finish, and
// the bench checks that both give the same pixels. Prints the ratio (goal: at most 1.3).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "game/effects/particles.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tools/demodata/demo_set.h"

namespace {

constexpr int kSize = 128;
constexpr int kGroups = 5;
constexpr int kPerGroup = 2000;
constexpr int kVertexSize = 36;  // the renderer's layout with float colours

struct Bench {
    TempFolder folder;
    HWND window = nullptr;
    D3D9Video video;
    vzTexture* target = nullptr;
    vzShaderVars globals;
    std::unique_ptr<vzParticleRenderer> renderer;
    std::vector<std::unique_ptr<vzParticleGroupImpl>> groups;
    vzCamera camera;
    vzRenderInfo info;
    // The direct side.
    vzBufferRing* ring = nullptr;
    vzIndexBuffer* indices = nullptr;
    vzVertexDeclaration* declaration = nullptr;
    std::vector<uint8_t> bytes;  // the vertices of all groups, in drawing order
    int32_t tex0 = 0, world = 0;
    vzMatrix view, proj, identity;

    bool Init() {
        testsupport::PutDemoShaders(folder);
        for (const demodata::ShaderFile& f : demodata::EffectSpriteShaderFiles())
            folder.Put(std::string("Shaders/") + f.name, f.text);
        FileSources::Instance().Reset(folder.Path());
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        window = testsupport::OpenHeadlessWindow("particle bench", kSize, kSize);
        if (window == nullptr) return false;
        std::vector<vzTexture*> none;
        video.InitWithHandle(window, false, kSize, kSize, none);
        if (D3D9VideoTesting::Device(video) == nullptr) return false;
        video.flags |= vzVideo::FlagHardwareVertexProcessing;
        vzTextureDesc desc;
        desc.format = kPixelA8R8G8B8;
        desc.width = desc.height = desc.allocWidth = desc.allocHeight = kSize;
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        target = video.CreateTexture(desc);

        // A perspective camera 200 units from a 100 x 100 field of particles.
        camera.SetViewport({0, 0, kSize, kSize});
        camera.SetPosition({0, 0, 200});
        camera.Update();
        // The variables keep pointers to these matrices: they live as long as the bench.
        camera.view.Transpose(view);
        camera.projection.Transpose(proj);
        globals.SetMatrix(globals.Declare(u"View", kShaderVarMatrix, false), view.m[0]);
        globals.SetMatrix(globals.Declare(u"Proj", kShaderVarMatrix, false), proj.m[0]);
        renderer = std::make_unique<vzParticleRenderer>(&video);
        renderer->SetParent(&globals);
        ParticleRenderer() = renderer.get();
        if (renderer->shaders[1] == nullptr || target == nullptr) return false;
        info.camera = &camera;
        info.pass = vzParticleRenderer::kParticlePass;
        info.mask = 1u << info.pass;

        // Still particles (moving, at zero speed) on a grid, so every frame draws the same quads.
        for (int g = 0; g < kGroups; ++g) {
            const vzString name = WideFromNarrow(("Bench" + std::to_string(g) + ".VZT").c_str());
            groups.push_back(std::make_unique<vzParticleGroupImpl>(video.GetTexture(name), kBlendAdditive));
            for (int i = 0; i < kPerGroup; ++i) {
                vzParticle* p = groups.back()->Emit(vzParticleGroup::ModeAlways);  // beyond the 1000 of normal requests
                const int n = g * kPerGroup + i;
                p->position = {static_cast<float>(n % 100) - 50.0f, static_cast<float>(n / 100) - 50.0f, 0.0f};
                p->SetQuad(-0.25f, -0.25f, 0.5f, 0.5f);
                p->colour = {0.2f, 0.1f, 0.05f, 0.5f};
            }
        }

        // The direct side: the same ring size and layout, the same static index pattern.
        ring = video.CreateVertexRing(kVertexSize, vzParticleRenderer::kRingVertices, true);
        indices =
            video.CreateIndexBuffer(vzParticleRenderer::kIndexCount, vzParticleRenderer::kRingVertices, false, true);
        if (indices == nullptr || indices->Lock(0, vzParticleRenderer::kIndexCount, 0) == nullptr) return false;
        for (int32_t q = 0; q < vzParticleRenderer::kMaxQuads; ++q) {
            const uint32_t v = static_cast<uint32_t>(4 * q);
            const uint32_t order[6] = {v, v + 1, v + 2, v + 1, v + 3, v + 2};
            for (int k = 0; k < 6; ++k) *indices->Element(6 * q + k) = order[k];
        }
        indices->Unlock();
        declaration = video.CreateVertexDeclaration({{0, 0, 2, 0, 0, 0}, {0, 12, 3, 0, 10, 0}, {0, 28, 1, 0, 5, 0}});
        tex0 = globals.Declare(u"Tex0", kShaderVarTexture, false);
        world = globals.Declare(u"World", kShaderVarMatrix, false);
        globals.SetMatrix(world, identity.m[0]);  // a member, as view and proj
        BuildDirectBytes();
        return true;
    }

    // The vertices the renderer writes for these particles (camera without rotation: the
    // billboard turns x half a turn about y).
    void BuildDirectBytes() {
        vzQuat q = camera.orientation;
        q.RotateY(3.14159265358979f);
        vzMatrix billboard;
        billboard.FromQuat(q.Conjugate());
        for (const auto& group : groups)
            for (const vzParticle* p : group->Live()) {
                const vzParticleQuad& quad = p->quads[0];
                const float corners[4][2] = {{2 * quad.x0, 2 * quad.y0},
                                             {2 * quad.x0, 2 * (quad.y0 + quad.h)},
                                             {2 * (quad.x0 + quad.w), 2 * quad.y0},
                                             {2 * (quad.x0 + quad.w), 2 * (quad.y0 + quad.h)}};
                const float uv[4][2] = {{quad.s0, quad.t1}, {quad.s0, quad.t0}, {quad.s1, quad.t1}, {quad.s1, quad.t0}};
                for (int k = 0; k < 4; ++k) {
                    const vzVec3 pos = p->position + vzVec3{corners[k][0], corners[k][1], 0}.RotateByMatrix(billboard);
                    const float v[9] = {pos.x,       pos.y,       pos.z,    p->colour.r, p->colour.g,
                                        p->colour.b, p->colour.a, uv[k][0], uv[k][1]};
                    const auto* b = reinterpret_cast<const uint8_t*>(v);
                    bytes.insert(bytes.end(), b, b + sizeof(v));
                }
            }
    }

    void Begin() {
        video.BeginScene();
        video.PushRenderTarget(target);
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
    }
    void End() {
        video.PopRenderTarget();
        video.EndScene();
        glFinish();
    }

    // The subject: each group's update and render messages, as the game sends them.
    void GroupsFrame() {
        Begin();
        float dt = 1.0f / 75.0f;
        for (const auto& group : groups) group->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
        for (const auto& group : groups) group->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
        End();
    }

    // The baseline: the same bytes into a ring and one draw per group with the same shader.
    void DirectFrame() {
        Begin();
        for (int g = 0; g < kGroups; ++g) {
            const int32_t first = g * kPerGroup * 4;
            void* out = ring->LockNext(4 * kPerGroup);
            if (out == nullptr) break;
            std::memcpy(out, bytes.data() + static_cast<size_t>(first) * kVertexSize,
                        static_cast<size_t>(4 * kPerGroup) * kVertexSize);
            ring->buffer->Unlock();
            ring->buffer->SetBase(ring->position);
            ring->position += 4 * kPerGroup;
            video.SetVertexDeclaration(declaration);
            video.SetStreamSource(0, static_cast<vzVertexBuffer*>(ring->buffer));
            video.SetIndices(indices);
            globals.SetTexture(tex0, groups[static_cast<size_t>(g)]->texture);
            video.SetShader(direct, info.pass, 0);
            video.DrawIndexed(0, 6 * kPerGroup, 0, 4 * kPerGroup, 4);
        }
        End();
    }

    std::vector<int32_t> Pixels() {
        std::vector<int32_t> pixels;
        video.ReadRenderTarget(target, pixels);
        return pixels;
    }

    void Release() {
        ParticleRenderer() = nullptr;
        groups.clear();
        renderer.reset();
        delete direct;
        delete ring;
        delete indices;
        delete declaration;
        delete target;
        FileSources::Instance().Clear();
    }

    vzShader* direct = nullptr;
};

Bench* g_bench = nullptr;

void BM_ParticleGroupsFrame(benchmark::State& state) {
    for (auto _ : state) g_bench->GroupsFrame();
    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}
BENCHMARK(BM_ParticleGroupsFrame)->Unit(benchmark::kMillisecond);

void BM_DirectQuadsFrame(benchmark::State& state) {
    for (auto _ : state) g_bench->DirectFrame();
    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}
BENCHMARK(BM_DirectQuadsFrame)->Unit(benchmark::kMillisecond);

template <class F>
double SecondsPerFrame(F frame, int frames) {
    frame();  // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static Bench bench;
    if (!bench.Init()) {
        std::fprintf(stderr, "particle_bench: no device or no particle effect\n");
        return 1;
    }
    // The direct side draws with its own object of the same effect, under the same variables.
    bench.direct = bench.video.CreateShader(u"vzParticle_Add.VZS");
    if (bench.direct == nullptr) return 1;
    bench.direct->SetParent(&bench.globals);
    g_bench = &bench;

    bench.GroupsFrame();
    const std::vector<int32_t> groupsPixels = bench.Pixels();
    bench.DirectFrame();
    const std::vector<int32_t> directPixels = bench.Pixels();
    size_t lit = 0, differ = 0;
    for (size_t i = 0; i < groupsPixels.size() && i < directPixels.size(); ++i) {
        lit += (groupsPixels[i] & 0xFFFFFF) != 0;
        differ += groupsPixels[i] != directPixels[i];
    }
    std::printf("particle_bench: %zu lit pixels, %zu differ between the two sides\n", lit, differ);

    // Alternating rounds, the best of each side: a busy machine slows either side at random.
    double groups = 1e9, direct = 1e9;
    for (int round = 0; round < 8; ++round) {
        groups = std::min(groups, SecondsPerFrame([] { g_bench->GroupsFrame(); }, 20));
        direct = std::min(direct, SecondsPerFrame([] { g_bench->DirectFrame(); }, 20));
    }
    std::printf("particle groups: %.3f ms/frame, direct quads: %.3f ms/frame, ratio %.2f (goal <= 1.3)\n", groups * 1e3,
                direct * 1e3, groups / direct);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench.Release();
    return differ == 0 ? 0 : 1;
}
