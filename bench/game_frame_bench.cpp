// The running game's whole frame in the demo city, through the Direct3D 9 driver on this machine's
// GL at 800 x 600: 20 cars driving (14 traffic drivers on the streets, 6 computer opponents
// chasing them), 30 pedestrians walking the pavements, four fires standing in the streets (flames
// and smoke) and a steady rain of bullets into the streets (smoke puffs and bullet holes), seen by
// the game camera from above the south edge of the city. Every frame is one engine frame of 1/60 s:
// the game module's frame (the world's fixed steps at 75 a second, the camera) and its render of
// the 32 passes, then the present.
//
// Two runs of the same frames from the same start:
// - plain: the frames as the engine runs them, timed as a whole (the frames per second);
// - staged: the same calls made one by one with a clock between them, and a glFinish before the
//   present so that the GL driver's own work (llvmpipe rasterising what was submitted) is timed
//   apart from the submission. The stages: fixed steps and physics (collision pass, bodies,
//   integration, impulses), game logic (the update and final-update messages every entity gets,
//   the camera), visibility (the grid's query and the pool parts it streams), render submission
//   (frame constants and the 32 passes: every draw the game makes, with the driver's vertex work
//   and binning) and the GL driver (the end of the scene's flush, glFinish and the present).
// Each run has a fresh process (the plain one a child), and both must end on the same picture,
// which shows that the staged run made the same calls.
//
//   qz_game_frame_bench [--frames N] [--image FILE.ppm] [--passes]
// --passes times the staged run's render passes one by one (a glFinish after each) and prints the
// thread time (the GL driver's work included) and draw calls of each pass; the extra finishes make that run slower than the plain one.
// LP_NUM_THREADS (llvmpipe's rasteriser threads, 0 = in the calling thread) is read by the GL
// driver when the window is made; run the program once per setting to compare.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/mesh.h"
#include "engine/render/skeleton.h"
#include "engine/render/texture_manager.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/ped_type.h"
#include "game/characters/smart_ped.h"
#include "game/drivers/ai_driver.h"
#include "game/drivers/driver.h"
#include "game/drivers/traffic_driver.h"
#include "game/effects/bullet.h"
#include "game/effects/fire.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "game/weapons/car_weapon.h"
#include "game/world/entity_camera.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "game/world/sky.h"
#include "game/world/world_geometry.h"
#include "game/world/world_render.h"
#include "platform/win32/window.h"
#include "tests/support/busy_city.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kFrameTime = testsupport::BusyCity::kFrameTime;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A moment on the wall clock and on this thread's processor clock. The processor time leaves out
// the waits for a processor on a busy machine; with LP_NUM_THREADS=0 the GL driver's work runs on
// this thread too.
struct Mark {
    Clock::time_point wall;
    timespec cpu{};
    static Mark Now() {
        Mark m;
        m.wall = Clock::now();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m.cpu);
        return m;
    }
};

enum Stage { kPhysics, kLogic, kVisibility, kSubmission, kDriver, kStageCount };
struct StageTimes {
    double wall[kStageCount] = {};
    double cpu[kStageCount] = {};
    void Add(Stage stage, const Mark& from, const Mark& to) {
        wall[stage] += Seconds(from.wall, to.wall);
        cpu[stage] += static_cast<double>(to.cpu.tv_sec - from.cpu.tv_sec) +
                      1.0e-9 * static_cast<double>(to.cpu.tv_nsec - from.cpu.tv_nsec);
    }
};
const char* const kStageNames[kStageCount] = {"fixed steps and physics", "game logic", "visibility",
                                              "render submission", "GL driver (flush, finish, present)"};

// The scene with a staged frame: the same frame as PlainFrame, timed stage by stage.
class Scene : public testsupport::BusyCity {
public:
    // The same frame, call by call, with the time of each stage added to the totals. It follows
    // vzGameMLP::Frame (without network, pause or blur), vzWorld::Update and Step, and
    // vzGameMLP::Render and PrepareRender.
    struct PassTimes {
        double seconds = 0.0;
        int64_t drawCalls = 0;
    };
    // With passes set, each render pass is timed on its own (a glFinish after each).
    void StagedFrame(StageTimes& times, PassTimes* passes = nullptr) {
        vzEngine& engine = Engine();
        vzWorld& world = game_->world;
        vzEntityCamera* camera = game_->camera;
        Mark t0 = Mark::Now();
        engine.frameTime = kFrameTime;
        if (engine.smoothingCount < 10) ++engine.smoothingCount;
        Gunfire();
        float& accumulator = StepAccumulator();
        accumulator += std::min(kFrameTime * game_->timeScale, 1.0f);
        const float h = 1.0f / static_cast<float>(std::max(StepRate(), 1));
        Mark t1 = Mark::Now();
        times.Add(kLogic, t0, t1);
        while (accumulator > 1.0e-6f) {
            t0 = Mark::Now();
            engine.Input(h);
            t1 = Mark::Now();
            world.physics.Collide();
            if (world.renderer != nullptr) world.renderer->AttachPendingBodies();
            world.physics.Step(h * world.physicsTimeScale);
            Mark t2 = Mark::Now();
            float payload = h;
            world.updateGroup->Broadcast(msg::vzUpdate.id, &payload, sizeof(payload), 0);
            payload = h;
            world.finalUpdateGroup->Broadcast(msg::vzFinalUpdate.id, &payload, sizeof(payload), 0);
            ++world.stepCount;
            accumulator -= h;
            Mark t3 = Mark::Now();
            times.Add(kLogic, t0, t1);
            times.Add(kLogic, t2, t3);
            times.Add(kPhysics, t1, t2);
        }
        t0 = Mark::Now();
        if (world.worldGeometry != nullptr) world.worldGeometry->FlushImpulses();
        t1 = Mark::Now();
        if (camera != nullptr) camera->UpdateView();
        Mark t2 = Mark::Now();
        times.Add(kPhysics, t0, t1);
        times.Add(kLogic, t1, t2);

        // Render.
        t0 = Mark::Now();
        video_->BeginScene();
        camera->UpdateView();
        t1 = Mark::Now();
        world.VisibilityPrePass(camera, world.mainSet);
        t2 = Mark::Now();
        video_->SetViewport(&world, video_->viewport, 0.0f, 1.0f);
        camera->UpdateView();
        video_->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth | vzVideo::ClearStencil,
                      vzColour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        world.SetViewProjection(camera);
        world.SetFrameConstants();
        if (passes == nullptr) {
            game_->RenderPassRange(0, 32);
        } else {
            // Each pass finished on its own: the GL driver's time for what the pass drew.
            glFinish();
            for (int32_t pass = 0; pass < 32; ++pass) {
                const int before = video_->stats.drawCalls;
                const Mark from = Mark::Now();
                game_->RenderPassRange(pass, 1);
                glFinish();
                const Mark to = Mark::Now();
                passes[pass].seconds += static_cast<double>(to.cpu.tv_sec - from.cpu.tv_sec) +
                                        1.0e-9 * static_cast<double>(to.cpu.tv_nsec - from.cpu.tv_nsec);
                passes[pass].drawCalls += video_->stats.drawCalls - before;
            }
        }
        game_->RenderOverlay();
        Mark t3 = Mark::Now();
        video_->EndScene();
        glFinish();
        PresentVideo(video_.get());
        Mark t4 = Mark::Now();
        times.Add(kSubmission, t0, t1);
        times.Add(kSubmission, t2, t3);
        times.Add(kVisibility, t1, t2);
        times.Add(kDriver, t3, t4);
    }
};

bool WritePpm(const std::string& path, const std::vector<int32_t>& pixels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (int32_t p : pixels) {
        const auto u = static_cast<uint32_t>(p);
        const unsigned char rgb[3] = {static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 8),
                                      static_cast<unsigned char>(u)};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}

// Reads exactly n bytes from the pipe; false at its end or on an error.
bool ReadAll(int fd, void* data, size_t n) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t got = read(fd, p, n);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t put = write(fd, p, n);
        if (put <= 0) return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// The plain run, in a process of its own: its picture goes back through the pipe.
int PlainRun(int frames, const std::string& image, int out) {
    Scene scene;
    if (!scene.Open() || !scene.Build()) {
        std::printf("skipped: %s\n", scene.error);
        scene.Shut();
        return 1;
    }
    int cars = 0, peds = 0, drawCalls = 0;
    scene.Count(cars, peds, drawCalls);
    std::printf("in the game: %d cars, %d pedestrians, %d draw calls a frame\n", cars, peds, drawCalls);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) scene.PlainFrame();
    glFinish();
    const double plain = Seconds(start, Clock::now());
    const std::vector<int32_t> pixels = scene.Pixels();
    scene.Count(cars, peds, drawCalls);
    std::printf("plain:  %.1f frames per second (%.2f ms a frame); at the end %d cars, %d pedestrians, %d draw calls\n",
                frames / plain, 1000.0 * plain / frames, cars, peds, drawCalls);
    if (!image.empty() && !WritePpm(image, pixels)) std::printf("could not write %s\n", image.c_str());
    scene.Shut();
    const uint64_t count = pixels.size();
    const bool sent = WriteAll(out, &count, sizeof(count)) && WriteAll(out, pixels.data(), count * sizeof(int32_t));
    return sent ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The heap thresholds the program sets at its start (app/main.cpp): without them the software
    // GL driver's per-frame memory goes back to the system after every frame and is faulted in
    // again, which costs the first game of a process about a third of its frame rate.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    int frames = 1000;
    std::string image;
    bool byPass = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--image") == 0 && i + 1 < argc)
            image = argv[++i];
        else if (std::strcmp(argv[i], "--passes") == 0)
            byPass = true;
        else {
            std::fprintf(stderr, "usage: %s [--frames N] [--image FILE.ppm] [--passes]\n", argv[0]);
            return 2;
        }
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("game frame: %d frames of %.4f s at %d x %d, LP_NUM_THREADS=%s\n", frames, kFrameTime, kWidth, kHeight,
                threads != nullptr ? threads : "(unset: llvmpipe's default)");

    // Each run gets a fresh process, so that both start from the same heap and caches: the plain
    // run in a child, first.
    int channel[2];
    if (pipe(channel) != 0) return 1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        close(channel[0]);
        const int result = PlainRun(frames, image, channel[1]);
        std::fflush(stdout);
        _exit(result);
    }
    close(channel[1]);
    uint64_t count = 0;
    std::vector<int32_t> plainPixels;
    if (ReadAll(channel[0], &count, sizeof(count)) && count <= uint64_t{kWidth} * kHeight) {
        plainPixels.resize(count);
        if (!ReadAll(channel[0], plainPixels.data(), count * sizeof(int32_t))) plainPixels.clear();
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;

    // The staged run of the same frames.
    Scene scene;
    if (!scene.Open() || !scene.Build()) {
        std::printf("skipped: %s\n", scene.error);
        scene.Shut();
        return 1;
    }
    StageTimes times;
    Scene::PassTimes passes[32];
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) scene.StagedFrame(times, byPass ? passes : nullptr);
    const double staged = Seconds(start, Clock::now());
    const std::vector<int32_t> stagedPixels = scene.Pixels();
    double wall = 0.0, cpu = 0.0;
    for (int s = 0; s < kStageCount; ++s) {
        wall += times.wall[s];
        cpu += times.cpu[s];
    }
    std::printf("staged: %.1f frames per second (%.2f ms a frame, a glFinish each frame)\n", frames / staged,
                1000.0 * staged / frames);
    std::printf("  %-34s %9s %7s %12s %7s\n", "stage", "wall ms", "share", "thread cpu ms", "share");
    for (int s = 0; s < kStageCount; ++s)
        std::printf("  %-34s %9.3f %6.1f%% %12.3f %6.1f%%\n", kStageNames[s], 1000.0 * times.wall[s] / frames,
                    100.0 * times.wall[s] / wall, 1000.0 * times.cpu[s] / frames, 100.0 * times.cpu[s] / cpu);
    if (byPass) {
        std::printf("  %-6s %9s %12s\n", "pass", "cpu ms", "draw calls");
        for (int32_t pass = 0; pass < 32; ++pass)
            if (passes[pass].drawCalls > 0)
                std::printf("  %-6d %9.3f %12.1f\n", pass, 1000.0 * passes[pass].seconds / frames,
                            static_cast<double>(passes[pass].drawCalls) / frames);
    }
    const bool same = !plainPixels.empty() && plainPixels == stagedPixels;
    std::printf("the plain and the staged run end on %s picture\n", same ? "the same" : "a DIFFERENT");
    scene.Shut();
    return same ? 0 : 1;
}
