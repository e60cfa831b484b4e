// The program entry: intro movies, the settings countdown, the editor hand-over and a real
// start-up headless that also draws a demo model through the engine's driver.
#include "app/entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "app/intro_video.h"
#include "app/services.h"
#include "editor/editor_app.h"
#include "engine/core/file_sources.h"
#include "engine/core/window.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/video_factory.h"
#include "engine/main/engine.h"
#include "engine/main/gui_console.h"
#include "engine/main/ui_draw.h"
#include "engine/render/mesh.h"
#include "engine/render/model_instance.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "engine/render/texture_manager.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "game/world/game_mlp.h"
#include "tests/support/temp_folder.h"
#include "tests/support/video_device.h"

namespace {

constexpr int32_t kCarView = 64;
constexpr uint32_t kCarBackground = 0xFF0000FFu;

// The demo car drawn by a model instance into a 64 x 64 target of the driver, seen from the
// front: parallel projection of x -6..6 and y -1..7 (the car is 10.4 wide and 6 high), lit by
// the ambient term alone. The target's pixels as 0xAARRGGBB.
std::vector<uint32_t> DrawDemoCar(vzVideo& video) {
    vzModelInstance car(u"Vehicles\\DemoCar\\Chassis.VZM", u"");
    EXPECT_FALSE(car.mesh->IsEmpty());
    EXPECT_EQ(car.mesh->video, &video);  // loaded for the engine's driver

    vzMatrix proj;  // row vectors: x / 6, (y - 3) / 4, z / 20 + 0.5
    proj.m[0][0] = 1.0f / 6.0f;
    proj.m[1][1] = 1.0f / 4.0f;
    proj.m[2][2] = 1.0f / 20.0f;
    proj.m[3][1] = -3.0f / 4.0f;
    proj.m[3][2] = 0.5f;
    vzMatrix projUpload, view;
    proj.Transpose(projUpload);  // matrices go to the programs transposed, as "World" does
    const float lightDir[3] = {0, 0, 1};
    const float black[4] = {0, 0, 0, 0};
    const float white[4] = {1, 1, 1, 1};
    vzShaderVars globals;
    globals.SetMatrix(globals.Declare(u"View", kShaderVarMatrix, false), view.m[0]);
    globals.SetMatrix(globals.Declare(u"Proj", kShaderVarMatrix, false), projUpload.m[0]);
    globals.SetValue(globals.Declare(u"LightDir", kShaderVarBytes, false), lightDir, 12);
    globals.SetValue(globals.Declare(u"LightDiffuse", kShaderVarBytes, false), black, 16);
    globals.SetValue(globals.Declare(u"LightAmbient", kShaderVarBytes, false), white, 16);
    car.SetParent(&globals);

    vzTexture* target = testsupport::CreatePictureTarget(video, kCarView, kCarView);
    EXPECT_NE(target, nullptr);
    if (target == nullptr) return {};
    video.BeginScene();
    video.PushRenderTarget(target);
    video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 1, 1}, 1.0f, 0);
    car.Draw(vzMatrix{}, 1, 0);  // the demo effect draws in pass 1
    video.PopRenderTarget();
    video.EndScene();
    std::vector<int32_t> pixels;
    EXPECT_TRUE(video.ReadRenderTarget(target, pixels));
    delete target;
    car.SetParent(nullptr);
    return std::vector<uint32_t>(pixels.begin(), pixels.end());
}

// The program's working folder for one run: the demo data's files linked into a folder of the
// test's own. The program writes its log ("Console.RTF") into its working folder, and other test
// processes run the program over the same demo data at the same time: in the shared folder one
// start-up would empty the log another is still writing.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::filesystem::path& data) {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::absolute(data))) {
            const std::string name = entry.path().filename().string();
            // What programs write there stays out: a link would lead the writes back to the shared file.
            if (name == "Console.RTF" || name == "Temp.vzScript" || name.rfind("Shot", 0) == 0) continue;
            std::filesystem::create_symlink(entry.path(), std::filesystem::path(folder_.Path()) / name);
        }
    }
    const std::string& Path() const { return folder_.Path(); }

private:
    TempFolder folder_;
};

// The demo data folder: QZ_DATA_DIR, or the build's data set.
std::filesystem::path DemoDataFolder() {
    const char* dataEnv = std::getenv("QZ_DATA_DIR");
    return dataEnv != nullptr ? dataEnv : QZ_DEMO_DATA;
}

// One headless run of the program over the demo data: no screen, no sound, a fresh player's data
// folder (the settings are written there) and a working folder of its own, entered at once.
// Leave() goes back to the folder the test started in.
class HeadlessProgramRun {
public:
    explicit HeadlessProgramRun(const std::filesystem::path& data) : work_(data) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("XDG_DATA_HOME", settings_.Path().c_str(), 1);
        entered_ = getcwd(previous_, sizeof(previous_)) != nullptr && chdir(work_.Path().c_str()) == 0;
    }
    bool Entered() const { return entered_; }
    bool Leave() const { return chdir(previous_) == 0; }
    TempFolder& Settings() { return settings_; }

private:
    TempFolder settings_;
    ProgramFolder work_;
    char previous_[1024] = {};
    bool entered_ = false;
};

}  // namespace

TEST(IntroMovies, StopAtTheFirstMissingNumber) {
    TempFolder folder;
    folder.Put("Intro1.AVI", "not a movie");
    folder.Put("intro3.avi", "not a movie");
    FileSources::Instance().Clear();
    FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
    std::vector<vzString> played;
    EXPECT_EQ(PlayIntroMovies([&](const vzString& name) { played.push_back(name); }), 1);
    EXPECT_EQ(played, std::vector<vzString>{u"Intro1.AVI"});
    FileSources::Instance().Clear();
}

TEST(IntroMovies, AFileThatCannotBeOpenedIsSkipped) {
    TempFolder folder;
    folder.Put("Intro1.AVI", "not a movie");
    vzIntroVideo movie;
    EXPECT_FALSE(movie.Open(WideFromNarrow((folder / "Intro1.AVI").c_str())));
    EXPECT_FALSE(movie.playing);
    movie.Close();
    EXPECT_EQ(movie.graph, nullptr);
}

namespace {

// The engine's driver, counting the pictures it presents.
class PresentCountingVideo : public D3D9Video {
public:
    void Present() override {
        ++presents;
        D3D9Video::Present();
    }
    int presents = 0;
};

}  // namespace

// The demo movie played into a headless window shows every picture it hands out, at its own
// rate rather than one per wait for the movie's events.
TEST(IntroMovies, TheDemoMovieShowsEveryPicture) {
    const std::filesystem::path data = DemoDataFolder();
    ASSERT_TRUE(std::filesystem::exists(data / "Intro1.AVI")) << "no demo data at " << data;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    vzEngine& engine = Engine();
    ASSERT_EQ(engine.video, nullptr);
    engine.window = vzWindow::Create(u"Intro", vzIntRect{0, 0, 320, 240}, false);
    ASSERT_NE(engine.window->handle, nullptr);
    RegisterTextureLoaders();
    auto* video = new PresentCountingVideo;
    engine.video = video;
    std::vector<vzTexture*> none;
    video->Init(engine.window, 320, 240, none);

    vzIntroVideo movie;
    ASSERT_TRUE(movie.Open(WideFromNarrow((data / "Intro1.AVI").c_str())));
    movie.Play(engine.window);
    EXPECT_TRUE(movie.completed);
    MovieFrame last;
    ASSERT_TRUE(GetMovieFrame(engine.window->handle, &last));
    movie.Close();
    // The movie hands out 75 pictures in three seconds (the window is cleared to black once
    // before). A player that draws once per 100 ms wait for the movie's events shows at most 30
    // of them, fewer on a busy machine. A picture that comes while the last one is still being
    // drawn is passed over, which on a machine busy with other work under the sanitizers happens
    // to a third of them (41 of 75 seen with every core loaded): the bound sits between the two.
    EXPECT_EQ(last.count, 75u);
    const int shown = video->presents - 1;
    EXPECT_GE(shown, 36) << "of " << last.count;
    EXPECT_LE(static_cast<uint64_t>(shown), last.count);

    DestroySpriteRenderer(engine.spriteRenderer);
    engine.spriteRenderer = nullptr;
    delete video;
    engine.video = nullptr;
    delete engine.window;
    engine.window = nullptr;
}

TEST(Settings, OneSavePerCountdownExpiry) {
    TempFolder folder;
    vzProfile profile;
    profile.settingsPath = folder / "Kelvo.MCS";
    profile.settingsSaveCountdown = 0.1f;
    int saves = 0;
    for (int frame = 0; frame < 20; ++frame) saves += profile.TickSettingsCountdown(0.016f) ? 1 : 0;
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(profile.saveCount, 1);
    profile.settingsSaveCountdown = 0.1f;  // an option changed again
    for (int frame = 0; frame < 20; ++frame) profile.TickSettingsCountdown(0.016f);
    EXPECT_EQ(profile.saveCount, 2);
}

TEST(Entry, MissionEditorSwitchHandsOverItsExitCode) {
    // The editor runs until its loop ends; here the loop is ended at once with code 7.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qz_test_app";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    QTimer::singleShot(0, app, [] { QApplication::exit(7); });
    EXPECT_EQ(WinMain(nullptr, nullptr, u"-me -F", 1), 7);
    EXPECT_EQ(EntryArguments().commandLine, vzString(u"-me -F"));
}

// Starts the real program headless in the demo data folder, runs a few frames, draws the demo car
// through the engine's driver between two of them, quits through the console's "EXIT" and checks
// the log of start-up and shutdown.
TEST(Entry, StartsRunsFramesAndShutsDownHeadless) {
    const std::filesystem::path data = DemoDataFolder();
    ASSERT_TRUE(std::filesystem::exists(data / "Data.VZP")) << "no demo data at " << data;
    HeadlessProgramRun run(data);
    ASSERT_TRUE(run.Entered());
    int frames = 0;
    bool sawMainMenu = false;
    std::vector<int32_t> menuPixels, consolePixels;
    std::vector<uint32_t> carPixels;
    bool dfLookedUp = false;
    MainLoopObserver() = [&] {
        vzEngine& engine = Engine();
        sawMainMenu = sawMainMenu || engine.CurrentModule() == static_cast<vzMLP*>(GetMainMenu());
        ++frames;
        if (frames == 2 && engine.video != nullptr) engine.video->ReadFrontBuffer(menuPixels);
        if (frames == 2 && engine.console != nullptr) {
            engine.console->Activate();  // fully open from the next frame on
            engine.console->openAmount = 1.0f;
            engine.console->Write(u"HELLO");
        }
        if (frames == 3 && engine.video != nullptr) {
            EXPECT_EQ(MeshVideo(), engine.video);
            carPixels = DrawDemoCar(*engine.video);
            // The program's DF engine provides nothing: a DF name goes the normal way.
            EXPECT_NE(GetDFEngine(), nullptr);
            EXPECT_EQ(GetDFEngine(), engine.dfEngine);
            vzTexture* df = engine.video->GetTexture(u"DFS_Nothing.VZT");
            dfLookedUp = df != nullptr && df->dfRecord == nullptr;
            delete df;
        }
        if (frames == 4 && engine.video != nullptr) engine.video->ReadFrontBuffer(consolePixels);
        if (frames == 5 && engine.console != nullptr) {
            engine.console->QueueCommand(u"FPS 1");
            engine.console->QueueCommand(u"EXIT");
        }
    };
    const int code = WinMain(nullptr, nullptr, u"-F -M -W3", 1);
    MainLoopObserver() = nullptr;

    std::ifstream in("Console.RTF", std::ios::binary);
    std::stringstream rtf;
    rtf << in.rdbuf();
    EXPECT_TRUE(run.Leave());
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames, 6);  // EXIT runs at the end of the sixth frame
    // The menu draws its text; the open console covers the top half with its background.
    ASSERT_EQ(menuPixels.size(), 800u * 600u);
    ASSERT_EQ(consolePixels.size(), 800u * 600u);
    int textPixels = 0;
    for (int32_t p : menuPixels) textPixels += p != menuPixels[0] ? 1 : 0;
    EXPECT_GT(textPixels, 100);  // the main menu shows its backdrop and entries
    int changed = 0;
    for (size_t i = 0; i < 800u * 300u; ++i) changed += menuPixels[i] != consolePixels[i] ? 1 : 0;
    EXPECT_GT(changed, 800 * 300 / 2);
    EXPECT_TRUE(sawMainMenu);
    // The car covers the middle of its view and leaves the corners.
    ASSERT_EQ(carPixels.size(), static_cast<size_t>(kCarView * kCarView));
    const auto carAt = [&](int x, int y) { return carPixels[static_cast<size_t>(y * kCarView + x)]; };
    EXPECT_NE(carAt(32, 32), kCarBackground);
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{62, 1}, std::pair{1, 62}, std::pair{62, 62}})
        EXPECT_EQ(carAt(x, y), kCarBackground) << x << "," << y;
    const auto carCount =
        std::count_if(carPixels.begin(), carPixels.end(), [](uint32_t p) { return p != kCarBackground; });
    EXPECT_GT(carCount, 1000);
    EXPECT_TRUE(dfLookedUp);
    EXPECT_EQ(Engine().video, nullptr);
    EXPECT_EQ(MeshVideo(), nullptr);
    EXPECT_EQ(Engine().console, nullptr);
    const std::string log = rtf.str();
    EXPECT_NE(log.find("D3D9Video:"), std::string::npos);
    EXPECT_NE(log.find("vzEngine: Using Main"), std::string::npos);
    EXPECT_NE(log.find("Shutting down..."), std::string::npos);
    // The settings were opened on a fresh machine and saved at shutdown.
    const std::string written = run.Settings().Get("qz9n/Kelvo.MCS");
    ASSERT_GE(written.size(), 10u);
    EXPECT_EQ(written.substr(0, 3), "VZ2");
    unsetenv("XDG_DATA_HOME");
}

namespace {

// An entity of the running game that records the passes it is asked to draw and, in pass 0,
// covers the screen in its colour.
class PassPainter : public vzObject {
    VZ_CLASS(PassPainter, vzObject, kPainterName)
public:
    static constexpr vzRegName kPainterName = MakeRegName("vzTestPassPainter");
    PassPainter() { VZ_ON(msg::vzRender, OnRender); }
    void OnRender(vzRenderInfo* info) {
        passes.push_back(info->pass);
        vzEngine& engine = Engine();
        // Pass 15, the last one into the frame target, covers what the city drew before it.
        if (info->pass == 15 && engine.spriteRenderer != nullptr && engine.video != nullptr)
            engine.spriteRenderer->DrawRect(engine.video->viewport, colour, SpriteShaderSolid);
    }
    std::vector<int32_t> passes;
    vzColour colour{1.0f, 0.0f, 0.0f, 1.0f};
};

std::vector<int32_t> PassRange(int32_t first, int32_t count) {
    std::vector<int32_t> v;
    for (int32_t p = first; p < first + count; ++p) v.push_back(p);
    return v;
}

}  // namespace

// The test start runs the loading steps on the demo data's world and script, makes the
// game current, renders its 32 passes through the real driver, blurs through the real render
// targets, and shuts down clean.
TEST(Entry, TestStartRunsTheGameOnTheDemoWorldAndScript) {
    const std::filesystem::path data = DemoDataFolder();
    ASSERT_TRUE(std::filesystem::exists(data / "Data.VZP")) << "no demo data at " << data;
    HeadlessProgramRun run(data);
    ASSERT_TRUE(run.Entered());

    int frames = 0;
    int gameFrame = 0;
    PassPainter* painter = nullptr;
    std::vector<int32_t> plainPasses, blurPasses, afterBlurPasses;
    std::vector<int32_t> accumulation;
    bool sawLoadScreen = false;
    MainLoopObserver() = [&] {
        vzEngine& engine = Engine();
        ++frames;
        vzGameMLP* game = GameModule();
        sawLoadScreen = sawLoadScreen || (engine.CurrentModule() != nullptr && engine.CurrentModule() != game);
        // The loading screen fades in for a second and out for two: give it time, not frames.
        if (frames > 5000) engine.Quit();  // never reached the game
        if (game == nullptr || engine.CurrentModule() != game) return;
        ++gameFrame;
        switch (gameFrame) {
        case 1:
            painter = new PassPainter;
            game->container->Add(painter);
            break;
        case 2:
            plainPasses = painter->passes;
            // Blur from the present picture (red), then draw blue frames into it.
            game->SetMotionBlur(0.5f);
            painter->colour = vzColour{0.0f, 0.0f, 1.0f, 1.0f};
            painter->passes.clear();
            break;
        case 3:
            blurPasses = painter->passes;
            engine.video->ReadRenderTarget(game->accumulationTarget, accumulation);
            game->SetMotionBlur(0.990001f);
            painter->passes.clear();
            break;
        case 4:
            afterBlurPasses = painter->passes;
            engine.console->QueueCommand(u"EXIT");
            break;
        }
    };
    const int code = WinMain(nullptr, nullptr, u"-F -TEST", 1);
    MainLoopObserver() = nullptr;
    EXPECT_TRUE(run.Leave());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sawLoadScreen);
    ASSERT_EQ(gameFrame, 5);  // EXIT runs at the end of the frame after it was queued
    EXPECT_EQ(plainPasses, PassRange(0, 32));
    // Passes 0..15 into the frame target, 17..31 over the accumulation; 16 is skipped.
    std::vector<int32_t> expected = PassRange(0, 16);
    for (int32_t p : PassRange(17, 15)) expected.push_back(p);
    EXPECT_EQ(blurPasses, expected);
    EXPECT_EQ(afterBlurPasses, PassRange(0, 32));
    // The blue frames blended over the red start: a mix of the two that keeps their sum (how many
    // blended frames the accumulation holds by now depends on the frame times of the running
    // game, so the share itself is not fixed: on a loaded machine the red part has been seen
    // as low as 13).
    ASSERT_FALSE(accumulation.empty());
    const uint32_t pixel = static_cast<uint32_t>(accumulation[accumulation.size() / 2]);
    const int red = static_cast<int>((pixel >> 16) & 0xFF), blue = static_cast<int>(pixel & 0xFF);
    EXPECT_NEAR(red + blue, 255, 4);
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 100);
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 0, 3);
    EXPECT_EQ(GameModule(), nullptr);
    EXPECT_EQ(Engine().video, nullptr);
}

// "MISSIONEDITOR" in a "-TEST" game runs the editor on the game's thread: it opens the mission
// the game loaded, switches the node display, and ends when the game quits; the program then
// shuts down as usual.
TEST(Entry, MissionEditorRunsInsideATestGameAndEndsWithIt) {
    const std::filesystem::path data = DemoDataFolder();
    ASSERT_TRUE(std::filesystem::exists(data / "Data.VZP")) << "no demo data at " << data;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    HeadlessProgramRun run(data);
    ASSERT_TRUE(run.Entered());
    static int argc = 1;
    static char name[] = "qz_test_app";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);

    int gameFrames = 0;
    QString openedTitle;
    size_t openedNodes = 0;
    uint8_t viewFlag = 0;
    // A game that never comes is given up after five minutes (the loading takes its frames at the
    // machine's pace, so the limit is on the clock; a busy two-core machine loads in well over one).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    MainLoopObserver() = [&] {
        vzEngine& engine = Engine();
        vzGameMLP* game = GameModule();
        if (game == nullptr || engine.CurrentModule() != game) {
            if (std::chrono::steady_clock::now() > deadline) engine.Quit();
            return;
        }
        if (++gameFrames != 2) return;
        // Looked at from inside the editor's loop, then the game quits.
        QTimer::singleShot(300, app, [&] {
            if (CMainFrame* frame = EditorApp().MainFrame(); frame != nullptr && frame->ActiveDocument() != nullptr) {
                openedTitle = frame->ActiveDocument()->title;
                openedNodes = frame->ActiveDocument()->nodes.size();
            }
            viewFlag = EditorViewFlag();
            Engine().Quit();
        });
        engine.console->QueueCommand(u"MISSIONEDITOR");
    };
    const int code = WinMain(nullptr, nullptr, u"-F -TEST", 1);
    MainLoopObserver() = nullptr;
    EXPECT_TRUE(run.Leave());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(MissionEditorCommand::Entered());
    EXPECT_EQ(viewFlag, 1);
    EXPECT_EQ(openedTitle, "AutoLoad.vzScript");
    EXPECT_EQ(openedNodes, 6u);  // root, car, human driver, timer, goal, sky
    EXPECT_EQ(EditorApp().MainFrame(), nullptr);
    EXPECT_EQ(GameModule(), nullptr);
}
