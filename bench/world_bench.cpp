// Loading the demo city through the world's nine steps, against reading the same file's bytes
// through the same stream (the floor any loader pays). Goal: the nine steps under 0.5 s.
//
// Drawing the demo city: one frame at 800 x 600 through the world (visibility pre-pass, streamed
// pool parts, the frame's constants, the 32 passes), against the same batches sent as raw device
// calls (the bindings, "World" and the draw of each batch, recorded from a frame of the world and
// replayed). Both clear the same back buffer and finish the frame on the GPU; their pixels are
// compared before timing. Prints the ratio (goal <= 1.3).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <epoxy/gl.h>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_manager.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"
#include "game/world/world_render.h"
#include "platform/win32/window.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/world_writer.h"

namespace {

// Builds a demo city, times loading it against reading its bytes, then times drawing it against a
// replay of the same device calls. The loading pair shares a temporary folder made on the first
// use of City(). The drawing pair shares a CityScene made by Scene(), which records one frame
// through RecordingVideo and accepts the scene if the replay gives equal pixels. The replay uses
// buffers and shader values that the recorded frame left behind, so the world must stay loaded.
// Average frame times go into globals that main turns into a ratio before it deletes the scene.
struct CityFolder {
    // Writes the city file into the temporary folder and makes that folder the sole file source,
    // so both loading benchmarks read the same bytes. size lets the baseline notice a short read.
    CityFolder() {
        const std::vector<uint8_t> bytes = demodata::WorldFileBytes(demodata::DemoCity());
        folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
        size = bytes.size();
    }
    TempFolder folder;
    size_t size = 0;
};

// Built on the first call and kept until the program exits. Later calls do not restore the file
// sources, which CityScene::Make points at its own folder; registration order puts the loading
// benchmarks first.
CityFolder& City() {
    static CityFolder city;
    return city;
}

void BM_LoadDemoCity(benchmark::State& state) {
    City();
    vzWorld world(nullptr);
    world.name = u"Maps\\World.VZW";
    using Step = float (vzWorld::*)(int32_t&);
    for (auto _ : state) {
        for (Step step : {&vzWorld::LoadHeader, &vzWorld::LoadCollision, &vzWorld::LoadPaths,
                          &vzWorld::LoadRenderGeometry, &vzWorld::LoadMaterials, &vzWorld::LoadWorldMeshes,
                          &vzWorld::LoadStaticObjects, &vzWorld::LoadDynamicObjects, &vzWorld::LoadHelpers}) {
            // A step keeps its progress in the counter between calls, so it starts from 0 and is
            // repeated until it returns exactly 1.0f.
            int32_t counter = 0;
            while ((world.*step)(counter) != 1.0f) {}
        }
        benchmark::DoNotOptimize(world.file.staticObjects.data());
        if (world.loadFailed) state.SkipWithError("the demo city did not load");
    }
}
BENCHMARK(BM_LoadDemoCity)->Unit(benchmark::kMicrosecond);

// Baseline: the same file opened and read whole through the same stream.
void BM_ReadDemoCityBytes(benchmark::State& state) {
    const size_t size = City().size;
    for (auto _ : state) {
        // Opened anew in each iteration, so the floor includes the cost of opening.
        vzStreamPtr stream = OpenFile(u"Maps\\World.VZW");
        const std::vector<char> bytes = stream->ReadRest();
        benchmark::DoNotOptimize(bytes.data());
        if (bytes.size() != size) state.SkipWithError("short read");
    }
}
BENCHMARK(BM_ReadDemoCityBytes)->Unit(benchmark::kMicrosecond);

// -- Drawing ------------------------------------------------------------------------------------

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The driver, recording the calls a frame makes while asked to.
class RecordingVideo : public D3D9Video {
public:
    // kind tells which fields count. The recorder fills the struct by position in braces, so a
    // field inserted in the middle would shift the values after it.
    struct Call {
        enum Kind { Stream, Indices, Declaration, Shader, Indexed, Plain } kind;
        int32_t stream = 0;
        vzVertexBuffer* vb = nullptr;
        vzIndexBuffer* ib = nullptr;
        vzVertexDeclaration* declaration = nullptr;
        vzShader* shader = nullptr;
        int32_t pass = 0;
        uint32_t style = 0;
        int32_t args[5] = {};
        // A pointer to the variable's data, not a copy: the matrix must keep its address and value
        // until the replay.
        const float* world = nullptr;  // "World" at the draw
        int32_t vertexBase = 0;  // the bases the draw used
        int32_t indexBase = 0;
    };
    // current follows stream 0 even when not recording, because a recorded draw may use a buffer
    // that was bound before recording began.
    void SetStreamSource(int32_t stream, vzVertexBuffer* buffer) override {
        if (recording) calls.push_back({Call::Stream, stream, buffer});
        D3D9Video::SetStreamSource(stream, buffer);
        if (stream == 0) current = buffer;
    }
    void SetIndices(vzIndexBuffer* buffer) override {
        if (recording) calls.push_back({Call::Indices, 0, nullptr, buffer});
        D3D9Video::SetIndices(buffer);
        currentIndices = buffer;
    }
    void SetVertexDeclaration(vzVertexDeclaration* declaration) override {
        if (recording) calls.push_back({Call::Declaration, 0, nullptr, nullptr, declaration});
        D3D9Video::SetVertexDeclaration(declaration);
    }
    void SetShader(vzShader* shader, int32_t pass, uint32_t style) override {
        if (recording) calls.push_back({Call::Shader, 0, nullptr, nullptr, nullptr, shader, pass, style});
        D3D9Video::SetShader(shader, pass, style);
    }
    void DrawIndexed(int32_t fi, int32_t ic, int32_t fv, int32_t vc, int32_t type) override {
        if (recording) Record(Call::Indexed, {fi, ic, fv, vc, type});
        D3D9Video::DrawIndexed(fi, ic, fv, vc, type);
    }
    void Draw(int32_t fv, int32_t vc, int32_t type) override {
        if (recording) Record(Call::Plain, {fv, vc, type, 0, 0});
        D3D9Video::Draw(fv, vc, type);
    }

    bool recording = false;
    std::vector<Call> calls;
    // Record looks up "World" here, so it must be set before recording starts.
    vzWorld* world = nullptr;

private:
    // Notes the state that can change between draws without a recorded call: the "World" pointer
    // and the bases of the bound buffers. args has room for five values; Draw pads its three with
    // zeros.
    void Record(Call::Kind kind, std::initializer_list<int32_t> args) {
        Call call{kind};
        std::copy(args.begin(), args.end(), call.args);
        const vzShaderVariable* v = FindShaderVar(world, WorldVarId());
        call.world = v != nullptr ? static_cast<const float*>(v->pointer) : nullptr;
        call.vertexBase = current != nullptr ? current->base : 0;
        call.indexBase = currentIndices != nullptr ? currentIndices->base : 0;
        calls.push_back(call);
    }
    vzVertexBuffer* current = nullptr;
    vzIndexBuffer* currentIndices = nullptr;
};

struct CityScene {
    bool ok = false;
    TempFolder folder;
    HWND window = nullptr;
    std::unique_ptr<RecordingVideo> video;
    std::unique_ptr<vzGameMLP> game;
    vzCamera camera;
    int32_t drawCalls = 0;

    // Stops with false at the first failure; the destructor copes with whatever was made by then.
    bool Make() {
        char previous[4096] = {};
        // The demo writers are given no path, so the process moves into the temporary folder while
        // they run. The way back is the first test in the condition after them, so it is tried
        // even if they report errors.
        if (getcwd(previous, sizeof(previous)) == nullptr || chdir(folder.Path().c_str()) != 0) return false;
        demodata::Output out;
        demodata::WriteGameWorld(out);
        demodata::WriteWorld(out);
        if (chdir(previous) != 0 || !out.errors.empty()) return false;
        testsupport::PutDemoShaders(folder);
        FileSources::Instance().Reset(folder.Path());
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::AddFolderOnce(TextureResources(), u"Textures");
        RegisterTextureLoaders();
        window = testsupport::OpenHeadlessWindow("world bench", kWidth, kHeight);
        if (window == nullptr) return false;
        video = std::make_unique<RecordingVideo>();
        std::vector<vzTexture*> none;
        video->InitWithHandle(window, false, kWidth, kHeight, none);
        Engine().video = video.get();
        SetMeshVideo(video.get());
        game = std::make_unique<vzGameMLP>(false);
        game->motionBlurOption = false;
        game->world.name = u"Maps\\World.VZW";
        // At most 10,000 steps, so a load that does not finish ends as a failure below instead of
        // looping forever.
        for (int32_t calls = 0; !game->IsLoadingDone() && calls < 10000; ++calls) game->RunLoadingStep();
        if (!game->IsLoadingDone() || game->world.loadFailed) return false;
        video->world = &game->world;
        // Over the south-west corner, looking across the city.
        camera.SetViewport(vzIntRect{0, 0, kWidth, kHeight});
        camera.SetPosition({-300.0f, 120.0f, 900.0f});
        camera.Update();
        game->world.camera = &camera;
        return true;
    }
    // The game goes first, while the driver it used still exists. Then the shared pointers to the
    // driver are cleared, the driver is deleted, and its window is closed last.
    ~CityScene() {
        game.reset();
        SetMeshVideo(nullptr);
        Engine().video = nullptr;
        video.reset();
        if (window != nullptr) DestroyGLWindow(window);
    }

    // Both kinds of frame start here, so the clear costs them the same and their pixels can be
    // compared.
    void Begin() {
        video->BeginScene();
        video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 1, 1}, 1.0f, 0);
    }
    void End() {
        video->EndScene();
        glFinish();
    }
    // A frame through the world.
    void WorldFrame() {
        Begin();
        vzWorld& world = game->world;
        // The pre-pass works on mainSet before RenderPasses draws from it, and the view and frame
        // constants have to be in place before the passes too.
        world.VisibilityPrePass(&camera, world.mainSet);
        world.SetViewProjection(&camera);
        world.SetFrameConstants();
        world.RenderPasses(&camera, 0, 32, world.mainSet);
        End();
    }
    // The recorded calls again.
    void RawFrame() {
        // Sets no shader variable but "World"; view, projection and frame constants are those the
        // last WorldFrame left in the world, so one must have run before.
        Begin();
        RecordingVideo& v = *video;
        vzWorld& world = game->world;
        // These follow the replayed bindings, so that a base is set on the buffer bound at that
        // draw.
        vzVertexBuffer* stream0 = nullptr;
        vzIndexBuffer* indices = nullptr;
        // recording must be off here: the bindings go through the recording overrides, and an
        // append to calls would invalidate this loop's iterators.
        for (const RecordingVideo::Call& c : v.calls) {
            switch (c.kind) {
            case RecordingVideo::Call::Stream:
                v.SetStreamSource(c.stream, c.vb);
                if (c.stream == 0) stream0 = c.vb;
                break;
            case RecordingVideo::Call::Indices:
                v.SetIndices(c.ib);
                indices = c.ib;
                break;
            case RecordingVideo::Call::Declaration: v.SetVertexDeclaration(c.declaration); break;
            case RecordingVideo::Call::Shader: v.SetShader(c.shader, c.pass, c.style); break;
            case RecordingVideo::Call::Indexed:
            case RecordingVideo::Call::Plain:
                world.SetMatrix(WorldVarId(), c.world);
                if (stream0 != nullptr) stream0->SetBase(c.vertexBase);
                if (indices != nullptr) indices->SetBase(c.indexBase);
                if (c.kind == RecordingVideo::Call::Indexed)
                    v.D3D9Video::DrawIndexed(c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]);
                else
                    v.D3D9Video::Draw(c.args[0], c.args[1], c.args[2]);
                break;
            }
        }
        End();
    }
    // Reads the front buffer, so Present has to come first.
    std::vector<int32_t> Pixels() {
        std::vector<int32_t> p;
        video->ReadFrontBuffer(p);
        return p;
    }
};

// Set by Scene for main to delete; stays null when no drawing benchmark ran.
CityScene* g_city = nullptr;
double g_worldFrame = 0.0;
double g_rawFrame = 0.0;

// The first call builds, records and checks the scene; later calls get the same object, even a
// failed one. SkipWithError does not leave the calling function, so callers test ok themselves.
CityScene& Scene(benchmark::State& state) {
    static CityScene* scene = [] {
        auto* s = new CityScene;
        s->ok = s->Make();
        if (s->ok) {
            // Record one frame, then check that the replay draws the same picture.
            s->video->recording = true;
            s->WorldFrame();
            s->video->recording = false;
            s->video->Present();
            const std::vector<int32_t> world = s->Pixels();
            s->RawFrame();
            s->video->Present();
            const std::vector<int32_t> raw = s->Pixels();
            // A true comparison adds 1, so bindings and shader changes are not counted.
            for (const auto& c : s->video->calls)
                s->drawCalls += (c.kind == RecordingVideo::Call::Indexed || c.kind == RecordingVideo::Call::Plain);
            // Two failed reads would both be empty and so equal; the empty test keeps them from
            // passing.
            if (world.empty() || world != raw) {
                std::printf("the replayed frame differs from the world's frame\n");
                s->ok = false;
            }
        }
        g_city = s;
        return s;
    }();
    if (!scene->ok) state.SkipWithError("no device or no city");
    return *scene;
}

void BM_CityFrame(benchmark::State& state) {
    CityScene& s = Scene(state);
    if (!s.ok) return;
    // The clock starts after Scene, so building and checking the city is not timed.
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        s.WorldFrame();
        ++frames;
    }
    g_worldFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    state.counters["draws"] = s.drawCalls;
}
BENCHMARK(BM_CityFrame)->Unit(benchmark::kMillisecond);

// Baseline: the same draws as recorded device calls.
void BM_CityRawCalls(benchmark::State& state) {
    CityScene& s = Scene(state);
    if (!s.ok) return;
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        s.RawFrame();
        ++frames;
    }
    g_rawFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}
BENCHMARK(BM_CityRawCalls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A benchmark that was filtered out or skipped leaves its time at 0, and then no ratio is
    // printed.
    if (g_worldFrame > 0 && g_rawFrame > 0)
        std::printf("world frame / raw device calls frame time ratio: %.2f (goal <= 1.3)\n", g_worldFrame / g_rawFrame);
    benchmark::Shutdown();
    // Scene's static pointer dangles from here on, so no drawing benchmark may run after this.
    delete g_city;
    return 0;
}
