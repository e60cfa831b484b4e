// The engine's frame: smoothing, module switches and their restart, screenshots, the DF engine
// and frame number handed to the texture manager.
#include "engine/main/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/main/gui_console.h"
#include "engine/render/render_device.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "engine/d3d9/video_factory.h"
#include "platform/dfengine/dfengine.h"
#include "tests/support/temp_folder.h"

namespace {

// A clock that advances 10 ms at every reading of the performance counter.
int64_t g_counter = 0;
uint32_t FakeMilliseconds() { return static_cast<uint32_t>(g_counter / 1000); }
bool FakeCounter(int64_t* value) {
    g_counter += 10000;
    *value = g_counter;
    return true;
}
bool FakeFrequency(int64_t* value) {
    *value = 1000000;
    return true;
}
const vzClockSource kFakeClock{FakeMilliseconds, FakeCounter, FakeFrequency};

class TestEngine : public vzEngine {
public:
    TestEngine() : vzEngine(kFakeClock) { flags = ENGINE_RUN | ENGINE_STACK; }
    std::vector<float> sleeps;

protected:
    void Sleep(float seconds) override { sleeps.push_back(seconds); }
    bool IsForeground() override { return true; }
};

// A module that records what happens to it and can run an action on input or update.
class Recorder : public vzMLP {
public:
    Recorder(const char* tag, std::vector<std::string>* log) : tag_(tag), log_(log) { fade = 1.0f; }
    void Input() override {
        log_->push_back(tag_ + ".input");
        if (onInput) onInput();
    }
    void Update() override {
        log_->push_back(tag_ + ".update");
        if (onUpdate) onUpdate();
    }
    void Render() override { log_->push_back(tag_ + ".render"); }
    void Removed() override { log_->push_back(tag_ + ".removed"); }
    std::function<void()> onInput;
    std::function<void()> onUpdate;

private:
    std::string tag_;
    std::vector<std::string>* log_;
};

// A DF engine with one source, "DFS_Screen": 2 x 2 texels of 32-bit ARGB, always ready.
class OneScreenDF : public IDFEngine, public IDFSource {
public:
    void Init(uint32_t, const char*) override { ++inits; }
    void Tick(float) override { ++ticks; }
    void Shutdown(int32_t code) override { shutdowns.push_back(code); }
    void LevelLoaded(int32_t, float) override {}
    void EnterZone(const char*) override {}
    int32_t CreateSource(const char* name, IDFSource** source) override {
        if (std::string(name) != "DFS_Screen") return -1;
        *source = this;
        return 0;
    }
    void ReleaseSource(IDFSource*) override { ++releasedSources; }
    void Release() override { ++releases; }
    void RequestUpdate(int32_t, const DFUpdateRequest&) override { ++requests; }
    void GetInfo(DFSourceInfo* info) override {
        ++infoCalls;
        *info = DFSourceInfo{2, 2, 0, 0, 1, texels, 1};
    }

    uint32_t texels[4] = {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u};
    int inits = 0, ticks = 0, releasedSources = 0, releases = 0, requests = 0, infoCalls = 0;
    std::vector<int32_t> shutdowns;
};

// Binds a texture for two draws in every frame and notes the DF frame number it renders in.
class DFDrawer : public vzMLP {
public:
    explicit DFDrawer(vzVideo* video_) : video(video_), device(dynamic_cast<vzRenderDevice*>(video_)) { fade = 1.0f; }
    void Render() override {
        frames.push_back(DFFrameNumber());
        for (int draw = 0; draw < 2; ++draw) {
            device->SetStageTexture(0, texture);
            video->RequestDFUpdates();  // what a draw does after its primitives
        }
    }
    vzVideo* video;
    vzRenderDevice* device;
    vzTexture* texture = nullptr;
    std::vector<int32_t> frames;
};

}  // namespace

// The engine's DF engine reaches the texture manager at pre-start, its frame number at each
// frame: a DF texture of the engine's driver comes from that engine, asks for new pixels once
// per frame however often it is drawn, and takes them at the frame's Present.
TEST(EngineDF, TheEnginesDFEngineProvidesTexturesThatRefreshOncePerFrame) {
    TempFolder folder;
    char previous[1024] = {};
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);  // "Console.RTF" goes there
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    OneScreenDF df;
    {
        TestEngine engine;
        engine.dfEngine = &df;  // set before pre-start: no other engine is made
        engine.PreInit(0);
        EXPECT_EQ(GetDFEngine(), &df);
        EXPECT_EQ(df.inits, 0);
        engine.window = vzWindow::Create(u"DF test", vzIntRect{0, 0, 64, 64}, false);
        ASSERT_NE(engine.window, nullptr);
        std::vector<vzTexture*> none;
        vzVideo* video = CreateVideo();
        video->Init(engine.window, 64, 64, none);
        engine.Start(video, nullptr, nullptr, u"English");

        vzTexture* screen = video->GetTexture(u"DFS_Screen.VZT");
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->dfRecord, nullptr);
        EXPECT_EQ(screen->GetImageSize(), (vzVec2{2, 2}));
        EXPECT_EQ(df.infoCalls, 1);
        DFDrawer drawer(video);
        ASSERT_NE(drawer.device, nullptr);
        drawer.texture = screen;
        engine.SetModule(&drawer, true);
        for (int i = 0; i < 3; ++i) engine.Frame();
        EXPECT_EQ(drawer.frames, (std::vector<int32_t>{0, 1, 2}));
        // Made in frame 0, the texture asks again in frames 1 and 2; each answer is taken at Present.
        EXPECT_EQ(df.requests, 2);
        EXPECT_EQ(df.infoCalls, 3);
        EXPECT_EQ(screen->dfRecord->dirty, 0);
        EXPECT_EQ(df.ticks, 3);

        engine.SetModule(nullptr, false);
        drawer.device->SetStageTexture(0, nullptr);
        delete screen;
        EXPECT_EQ(df.releasedSources, 1);
        engine.Shutdown();
    }
    // The engine object shuts its DF engine down and takes it back from the texture manager.
    EXPECT_EQ(GetDFEngine(), nullptr);
    EXPECT_EQ(df.shutdowns, std::vector<int32_t>{0});
    EXPECT_EQ(df.releases, 1);
    EXPECT_EQ(chdir(previous), 0);
}

TEST(EngineFrame, SmoothingWeighsNewestFirstAndWraps) {
    float ring[kFrameRingSize] = {};
    // Oldest first 0.010, 0.020, 0.040; the next slot is 3.
    ring[0] = 0.010f;
    ring[1] = 0.020f;
    ring[2] = 0.040f;
    EXPECT_NEAR(SmoothFrameTime(ring, 3, 1), 0.040f, 1e-6f);
    EXPECT_NEAR(SmoothFrameTime(ring, 3, 3), 0.03f, 1e-6f);
    // Wrapped: the newest sits in slot 0, the ones before it in 9 and 8.
    float wrapped[kFrameRingSize] = {};
    wrapped[8] = 0.010f;
    wrapped[9] = 0.020f;
    wrapped[0] = 0.040f;
    EXPECT_NEAR(SmoothFrameTime(wrapped, 1, 3), 0.03f, 1e-6f);
    // Counts outside 1..10 are clamped.
    EXPECT_NEAR(SmoothFrameTime(ring, 3, 0), 0.040f, 1e-6f);
}

TEST(EngineFrame, TimeScalesApplyToTheSmoothedTime) {
    TestEngine engine;
    engine.timeScale = 0.5f;
    engine.globalScale = 2.0f;
    engine.timer.Restart();
    engine.Frame();
    EXPECT_NEAR(engine.frameTime, 0.010f, 1e-4f);
    EXPECT_NEAR(engine.rawFrameTime, 0.005f, 1e-4f);
}

TEST(EngineFrame, NoModuleSleepsAndWritesToTheConsoleOnly) {
    TestEngine engine;
    engine.console = new vzGUIConsole(&engine);
    engine.Frame();
    ASSERT_FALSE(engine.console->lines.empty());
    EXPECT_EQ(engine.console->lines.front(), vzString(u"vzEngine: No MLP loaded!"));
    EXPECT_EQ(engine.sleeps, std::vector<float>{0.1f});
    EXPECT_EQ(engine.frameNumber, 1);
}

TEST(EngineFrame, SwitchDuringInputUpdatesTheNewModuleAndRestartsBeforeRender) {
    TestEngine engine;
    std::vector<std::string> log;
    Recorder a("A", &log), b("B", &log);
    a.onInput = [&] { engine.SetModule(&b, true); };
    engine.SetModule(&a, true);
    engine.timer.Restart();
    engine.Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"A.input", "B.update", "B.input", "B.update", "B.render"}));
    EXPECT_EQ(engine.ringIndex, 2);  // measured twice
    EXPECT_EQ(engine.restartsRefused, 0);
}

TEST(EngineFrame, RestartIsBoundedWhenEveryPassSwitches) {
    TestEngine engine;
    std::vector<std::string> log;
    Recorder a("A", &log), b("B", &log);
    a.onUpdate = [&] { engine.SetModule(&b, true); };
    b.onUpdate = [&] { engine.SetModule(&a, true); };
    engine.SetModule(&a, true);
    engine.Frame();
    EXPECT_EQ(engine.ringIndex, 2);
    EXPECT_EQ(engine.restartsRefused, 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "A.render");
    EXPECT_EQ(engine.frameNumber, 1);
}

TEST(EngineFrame, InputSwitchKeepsAModuleFlaggedKeep) {
    TestEngine engine;
    std::vector<std::string> log;
    Recorder game("G", &log), menu("M", &log), other("O", &log), next("N", &log);
    game.flags = MLP_UPDATE_STACKED | MLP_KEEP_ON_STACK;
    engine.SetModule(&game, true);
    engine.PushModuleFade(&other, false);
    engine.PushModuleFade(&menu, false);  // stack: game, other
    menu.onInput = [&] {
        engine.PushModuleFade(&next, false);
        menu.onInput = nullptr;
    };
    engine.Frame();
    // The plain stacked modules left; the game stays and is still updated.
    ASSERT_EQ(engine.modules.Stacked().size(), 1u);
    EXPECT_EQ(engine.modules.Stacked()[0], &game);
    EXPECT_NE(std::find(log.begin(), log.end(), "O.removed"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "M.removed"), log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), "G.update"), 2);
}

TEST(EngineScreenshot, NextFreeNumberPaddedBelowOneThousand) {
    TempFolder folder;
    FileSources::Instance().Clear();
    FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
    folder.Put("Shot0001.TGA", "x");
    folder.Put("Shot0002.TGA", "x");
    EXPECT_EQ(NextScreenshotName(), vzString(u"Shot0003.TGA"));
    for (int n = 3; n < 1000; ++n) {
        vzString name;
        FormatString(name, "Shot%s%d.TGA", n < 10 ? u"000" : n < 100 ? u"00" : u"0", n);
        folder.Put(NarrowFromWide(name), "x");
    }
    EXPECT_EQ(NextScreenshotName(), vzString(u"Shot1000.TGA"));
    FileSources::Instance().Clear();
}

TEST(EngineScreenshot, TgaHeaderAndBottomRowFirst) {
    TempFolder folder;
    const vzString name = folder.Wide("Shot.TGA");
    const std::vector<int32_t> pixels = {0x11223344, 0x55667788, static_cast<int32_t>(0xAABBCCDD), 0x01020304};
    ASSERT_TRUE(WriteScreenshot(name, 2, 2, pixels));
    const std::string bytes = folder.Get("Shot.TGA");
    ASSERT_EQ(bytes.size(), 18u + 16u);
    const std::string header("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x20\0", 18);
    EXPECT_EQ(bytes.substr(0, 18), header);
    EXPECT_EQ(static_cast<uint8_t>(bytes[18]), 0xDD);  // bottom row (pixel 2) first, little-endian
    EXPECT_EQ(static_cast<uint8_t>(bytes[18 + 8]), 0x44);
    EXPECT_FALSE(WriteScreenshot(folder.Wide("Bad.TGA"), 3, 2, pixels));  // sizes must match
}
