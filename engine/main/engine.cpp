// vzEngine: start-up and shutdown, the frame loop, overlays, screenshots and the command queue.
#include "engine/main/engine.h"

#include <unistd.h>

#include <climits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/audio/ogg_source.h"
#include "engine/audio/wav_source.h"
#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/core/resource_set.h"
#include "engine/core/rtf_console.h"
#include "engine/input/di8_input.h"
#include "engine/main/gui_console.h"
#include "engine/main/ui_draw.h"
#include "engine/render/mesh.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "platform/dfengine/dfengine.h"
#include "platform/win32/window_messages.h"

float SmoothFrameTime(const float ring[kFrameRingSize], int32_t index, int32_t count) {
    if (count < 1) count = 1;
    if (count > kFrameRingSize) count = kFrameRingSize;
    float sum = 0.0f;
    float weight = 1.0f;
    float weightSum = 0.0f;
    for (int32_t j = 0; j < count; ++j) {
        // The slot at index is the next to be written, so index - 1 is the newest sample. In C++
        // the remainder of a negative number is negative, hence the second addition: index 0 with
        // j 0 gives -1, then the last slot.
        const int32_t slot = ((index - 1 - j) % kFrameRingSize + kFrameRingSize) % kFrameRingSize;
        sum += weight * ring[slot];
        weightSum += weight;
        // Each older sample counts half as much as the one after it. With count 2, a newest time
        // of 0.010 and the one before of 0.040 give (0.010 + 0.020) / 1.5 = 0.020 seconds.
        weight *= 0.5f;
    }
    return sum / weightSum;
}

vzString NextScreenshotName() {
    for (int32_t n = 1; n < INT32_MAX; ++n) {
        // The padding keeps four digits up to 9999, as in Shot0007.TGA, and longer numbers go
        // unpadded. The search starts at 1 each time, so a gap left by a deleted shot is filled
        // first. An empty result means that no number was free.
        const char16_t* pad = n < 10 ? u"000" : n < 100 ? u"00" : n < 1000 ? u"0" : u"";
        vzString name;
        FormatString(name, "Shot%s%d.TGA", pad, n);
        if (!FileExists(name)) return name;
    }
    return vzString();
}

bool WriteScreenshot(const vzString& fileName, int32_t width, int32_t height, const std::vector<int32_t>& pixels) {
    // The header stores each dimension in 16 bits, and the loops below index the pixels without
    // further checks, so both the size and the count must hold before the file is opened.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return false;
    }
    vzFileWriter out(fileName);
    if (!out.IsOpen()) return false;
    // A TGA header: type 2 is uncompressed true colour, the sizes are low byte first, and 32 is
    // the bits per pixel. The final 0 puts the origin at the bottom left, which is why the rows
    // below are written from the last to the first.
    const uint8_t header[18] = {0,
                                0,
                                2,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(width & 0xFF),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height & 0xFF),
                                static_cast<uint8_t>(height >> 8),
                                32,
                                0};
    out.Write(header, sizeof(header));
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            const auto v = static_cast<uint32_t>(
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
            // Shifting takes the low byte first whatever the machine's byte order: 0x11223344 is
            // stored as 44 33 22 11.
            for (int b = 0; b < 4; ++b)
                row[static_cast<size_t>(x) * 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
        }
        out.Write(row.data(), static_cast<int32_t>(row.size()));
    }
    return true;
}

void PresentVideo(vzVideo* video) {
    if (video == nullptr) return;
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver sets up its swap on the first present and keeps those allocations until it
    // is unloaded, after the leak checker has run: they are not counted as leaked.
    static bool first = true;
    if (first) {
        first = false;
        __lsan_disable();
        video->Present();
        __lsan_enable();
        return;
    }
#endif
    video->Present();
}

// -- Construction -------------------------------------------------------------------------------

vzEngine::vzEngine() : vzEngine(SystemClock()) {}

vzEngine::vzEngine(const vzClockSource& clock) : timer(clock) {
    name = u"vzEngine";
    char directory[1024];
    // The directory at construction is kept as the base for the DF path in PreInit and as the
    // place RestoreDirectory returns to. If it cannot be read, the name is not set here, and
    // RestoreDirectory does nothing while it is empty.
    if (getcwd(directory, sizeof(directory)) != nullptr) programDirectory = WideFromNarrow(directory);
    // The system's sticky-keys feature would be switched off here; there is none on this platform.
}

vzEngine::~vzEngine() {
    if (dfEngine != nullptr) {
        // The global pointer is cleared only if it still names this engine's object, so another
        // one set meanwhile is kept. It must go before the release, or the texture side could
        // reach a released object.
        if (GetDFEngine() == dfEngine) SetDFEngine(nullptr);
        dfEngine->Shutdown(0);
        dfEngine->Release();
        dfEngine = nullptr;
    }
    windowHandlers_.Unregister();
    if (console != nullptr) {
        // The logger holds a plain pointer to the console, so the sink has to be removed before
        // the delete. Shutdown does the same and nulls the pointer, which makes this block a no-op
        // after it.
        Logger().RemoveSink(console);
        delete console;
        console = nullptr;
    }
    if (rtfConsole_ != nullptr) Logger().RemoveSink(rtfConsole_.get());
    for (auto& command : commands_) RemoveCommand(command.get());
}

void vzEngine::Sleep(float seconds) { SleepSeconds(seconds); }

bool vzEngine::IsForeground() {
    // Without a window the answer is false, so Frame then paces itself as if in the background.
    return window != nullptr && window->handle != nullptr && GetForegroundWindow() == window->handle;
}

void vzEngine::SelectLanguage(int32_t index) { vzLanguages::Instance().SelectLanguage(index); }

bool vzEngine::SelectLanguageByName(const vzString& languageName) {
    return vzLanguages::Instance().SelectLanguageByName(languageName);
}

void vzEngine::RestoreDirectory() {
    if (!programDirectory.empty() && chdir(NarrowFromWide(programDirectory).c_str()) != 0)
        LogPrintLevel1("vzEngine: cannot return to %s", programDirectory);
}

// -- Pre-start and start ------------------------------------------------------------------------

void vzEngine::PreInit(int32_t logLevel) {
    // A later PreInit reuses the existing object instead of creating and initialising a second
    // one.
    if (dfEngine == nullptr) {
        dfEngine = CreateDFEngine();
        if (dfEngine != nullptr) {
            vzString path;
            FormatString(path, "%s\\Misc\\DF", programDirectory);
            dfEngine->Init(0x2000000, NarrowFromWide(path).c_str());
        }
    }
    // The texture manager asks it for the "DFS_"/"DFD_" textures.
    SetDFEngine(dfEngine);
    Logger().SetLevel(logLevel);
    vzLanguages::Instance().FindLanguageFiles();
    // Language 0 is a starting choice, so that text can be looked up before Start selects a
    // language by name.
    SelectLanguage(0);

    modules.SetModule(nullptr, false);
    window = nullptr;
    defaultFont = nullptr;
    frameTime = rawFrameTime = 0.0f;
    frameNumber = 0;
    timeScale = globalScale = 1.0f;
    flags |= ENGINE_RUN;
    // With the ring cleared and a smoothing count of 1, the frame time is just the newest sample
    // until the count is raised.
    for (float& t : frameRing) t = 0.0f;
    ringIndex = 0;
    smoothingCount = 1;

    // The engine's search folders and sound loaders (once per process).
    static bool foldersAdded = false;
    if (!foldersAdded) {
        foldersAdded = true;
        TextureResources().AddFolder(u"Textures");
        TextureResources().AddFolder(u"Menu");
        ShaderResources().AddFolder(u"Shaders");
        SoundResources().AddFolder(u"Audio");
        if (SoundLoaders().empty()) {
            SoundLoaders().push_back(std::make_unique<vzWavLoader>());
            SoundLoaders().push_back(std::make_unique<vzOggLoader>());
        }
        ModelResources().AddFolder(u"Models");
    }

    flags |= ENGINE_STACK;
    rateAccumulator = 0.0f;
    rateFrameCount = 0;
    frameRate = 0.0f;

    vzWindowHooks hooks;
    // The hooks read input and video when they are called, not when they are registered, so they
    // follow whatever Start sets later. A null input, or one of another class, fails the cast and
    // the character is dropped. They capture this engine, so they must be unregistered before it
    // goes, as the destructor does.
    hooks.typeCharacter = [this](char16_t c, bool repeat) {
        if (auto* di = dynamic_cast<DI8Input*>(input)) di->TypeCharacter(c, repeat);
    };
    hooks.resetVideo = [this](int32_t width, int32_t height) {
        if (video == nullptr) return;
        std::vector<vzTexture*> none;
        video->Init(nullptr, width, height, none);
    };
    hooks.close = [this] { Quit(); };
    windowHandlers_.Register(hooks);
}

void vzEngine::Start(vzVideo* video_, vzAudio* audio_, vzInput* input_, const vzString& languageName) {
    SelectLanguageByName(languageName);
    video = video_;
    audio = audio_;
    input = input_;
    // Meshes are loaded for the engine's driver.
    SetMeshVideo(video);
    SetAudio(audio);

    // Both consoles are created only when absent, so a second Start does not add them to the
    // logger twice and print each message double.
    if (console == nullptr) {
        console = new vzGUIConsole(this);
        Logger().AddSink(console);
    }
    if (rtfConsole_ == nullptr) {
        rtfConsole_ = std::make_unique<vzRTFConsole>(u"Console.RTF");
        Logger().AddSink(rtfConsole_.get());
    }
    flags &= ~ENGINE_OVERLAYS;
    // Commands are built only for an empty list, so starting again does not duplicate them.
    if (commands_.empty()) CreateCommands();
}

void vzEngine::BeginLoop() {
    if (spriteRenderer == nullptr) spriteRenderer = CreateSpriteRenderer(video);
    // Restarting here keeps the time spent on loading before the loop out of the first frame's
    // measurement.
    timer.Restart();
}

// -- The frame ----------------------------------------------------------------------------------

void vzEngine::Frame() {
    // One pass of the loop measures time, reads input and updates. When the current module changes
    // during a pass, the loop runs once more so that the new module is updated before anything is
    // drawn. A change in the second pass ends the loop, so a frame has at most two passes and
    // exactly one rendering.
    bool restarted = false;
    bool updatesAllowed = true;
    vzMLP* module = nullptr;
    for (;;) {
        // Measure and smooth.
        float raw = static_cast<float>(timer.Elapsed());
        // The sample is stored before the index moves on, which is what SmoothFrameTime relies on
        // to find the newest one just behind the index.
        frameRing[ringIndex] = raw;
        ringIndex = (ringIndex + 1) % kFrameRingSize;
        // The smoothed time carries both scales, the raw one only timeScale. With timeScale 1 and
        // globalScale 0.5, a steady 0.02 seconds gives a frameTime of 0.01 and a rawFrameTime of
        // 0.02.
        frameTime = globalScale * timeScale * SmoothFrameTime(frameRing, ringIndex, smoothingCount);
        rawFrameTime = timeScale * raw;
        updatesAllowed = true;

        // In the background, short frames give up 50 ms to other programs, while frames already at
        // 0.1 seconds or more are not slowed further. A negative fixedSleep turns the second pause
        // off.
        if (frameTime < 0.1f && !IsForeground()) Sleep(0.05f);
        if (fixedSleep >= 0.0f) Sleep(fixedSleep);

        if (modules.Current() == nullptr) {
            if (console != nullptr) {
                vzLock lock(Logger().Lock());
                console->Write(u"vzEngine: No MLP loaded!");
            }
            // With no module there is nothing to update or render, so the drawing below only
            // clears the screen to white. The console still runs and can take commands.
            updatesAllowed = false;
            Sleep(0.1f);
        } else {
            vzMLP* current = modules.Current();
            LogPrintLevel3("vzEngine: Using %s for %.2f seconds", current->name, current->activeTime);
            current->activeTime += frameTime;
            activeTime += frameTime;
        }

        bool repeat = false;
        module = modules.Current();
        // A module with this flag skips the engine's whole input step, including the device poll,
        // the screenshot key and the console key. Without a module the step still runs, so the
        // console can be opened.
        if (!(updatesAllowed && module != nullptr && (module->flags & MLP_NO_ENGINE_INPUT) != 0)) Input(frameTime);
        const bool stackActive = (flags & ENGINE_STACK) != 0;
        // Comparing against the module taken before the input step detects a switch. The local
        // pointer then moves to the new module, so the update just below already goes to it, and
        // the repeat gives it a full pass of its own.
        if (stackActive && modules.Current() != module) {
            modules.RemoveAfterInputSwitch();
            module = modules.Current();
            repeat = true;
        }
        if (updatesAllowed) modules.UpdateModules(module, stackActive);
        if (stackActive && modules.Current() != module) {
            modules.RemoveAfterUpdateSwitch();
            module = modules.Current();
            repeat = true;
        }

        if (dfEngine != nullptr) dfEngine->Tick(frameTime);
        if (console != nullptr) console->UpdateConsole(frameTime);
        if (audio != nullptr) audio->Update(frameTime);

        if (!repeat) break;
        if (restarted) {
            // One restart per frame: a module that switches on every pass must not keep the
            // frame from ever being drawn.
            ++restartsRefused;
            LogPrintLevel3("vzEngine: module switched again during a restarted frame; rendering it now");
            break;
        }
        restarted = true;
    }

    // Render. DF textures ask for new pixels at most once per frame number.
    SetDFFrameNumber(frameNumber);
    if (video != nullptr) video->BeginScene();
    if (audio != nullptr) audio->BeginFrame();
    if (!updatesAllowed) {
        if (video != nullptr)
            video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth | vzVideo::ClearStencil,
                         vzColour{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
    } else {
        modules.RenderModules((flags & ENGINE_STACK) != 0);
    }
    if (console != nullptr) console->Render();

    // The rate is refreshed about once per second of raw time: 51 frames adding up to 1.02 seconds
    // give 50, and the spare 0.02 seconds count towards the next interval.
    rateAccumulator += rawFrameTime;
    rateFrameCount += 1;
    if (rateAccumulator >= 1.0f) {
        frameRate = (1.0f / rateAccumulator) * static_cast<float>(rateFrameCount);
        rateFrameCount = 0;
        rateAccumulator -= 1.0f;
    }
    // Drawn after the modules and the console so that the figures lie on top, and before EndScene
    // because they are part of the same scene.
    DrawOverlays();

    if (video != nullptr) {
        video->EndScene();
        PresentVideo(video);
    }
    if (audio != nullptr) audio->EndFrame();

    frameNumber += 1;
    (void)vzRand();
    // Queued commands wait until the frame has been presented, so one that changes the module
    // stack cannot do so halfway through an update or a rendering.
    RunCommandQueue();
}

void vzEngine::DrawOverlays() {
    if ((flags & ENGINE_OVERLAYS) == 0) return;
    vzString text;
    if ((flags & ENGINE_SHOW_FPS) != 0) {
        FormatString(text, "%.4f", frameRate);
        DrawOverlayText(*this, text, 20.0f);
    }
    if (video == nullptr) return;
    const vzRenderStats& s = video->stats;
    // The counters are copied into this table before the first of its lines is drawn, so drawing
    // these lines does not alter the numbers they show. Each line has a fixed height on the
    // screen, so switching one off does not move the others.
    const struct {
        uint32_t bit;
        int32_t value;
        float y;
    } lines[] = {
        {ENGINE_SHOW_POLY, s.primitives, 40.0f},
        {ENGINE_SHOW_VERTEX, s.vertices, 60.0f},
        {ENGINE_SHOW_RENDERCALL, s.drawCalls, 80.0f},
        {ENGINE_SHOW_SHADERVAR, s.constantsUploaded, 100.0f},
        {ENGINE_SHOW_SHADERVARIGNORE, s.constantsSkipped, 120.0f},
        {ENGINE_SHOW_TEXSWITCH, s.textureSwitches, 140.0f},
    };
    for (const auto& line : lines) {
        if ((flags & line.bit) == 0) continue;
        FormatString(text, "%d", line.value);
        DrawOverlayText(*this, text, line.y);
    }
}

// -- Input step ---------------------------------------------------------------------------------

void vzEngine::Input(float stepTime) {
    // Modules read frameTime inside their Input, so it holds the step's own length for the
    // duration and is put back at the end.
    const float saved = frameTime;
    frameTime = stepTime;
    if (input != nullptr) {
        // The poll must come first, since the WasPressed tests below answer for the events of the
        // last poll.
        input->Poll(stepTime);
        if (input->WasPressed(kKeyPrintScreen)) TakeScreenshot();
        if (console == nullptr || !console->IsOpen()) {
            // Input goes to one side only: the press that opens the console is not passed to the
            // module, and the press that closes it is not handled as console input. While the
            // console is open the module gets nothing.
            if (console != nullptr && input->WasPressed(kKeyGrave))
                console->Activate();
            else if (modules.Current() != nullptr)
                modules.Current()->Input();
        } else {
            if (input->WasPressed(kKeyGrave) || input->WasPressed(kKeyEscape))
                console->Deactivate();
            else
                console->HandleInput(stepTime);
        }
    } else if (modules.Current() != nullptr && (console == nullptr || !console->IsOpen())) {
        // Without an input device the module is still called, unless an open console holds the
        // input.
        modules.Current()->Input();
    }
    frameTime = saved;
}

void vzEngine::TakeScreenshot() {
    if (video == nullptr) return;
    std::vector<int32_t> pixels;
    if (!video->ReadFrontBuffer(pixels)) return;
    const vzString shotName = NextScreenshotName();
    // The write also fails when the number of pixels read does not match the viewport size, and
    // then the failure is logged.
    if (!shotName.empty() && !WriteScreenshot(shotName, video->viewportWidth, video->viewportHeight, pixels))
        LogPrintLevel1("vzEngine: cannot write %s", shotName);
    // Reading back and writing the picture can take long, and the restart keeps that time out of
    // the next frame, which would otherwise make the game jump ahead.
    timer.Restart();
}

// -- Console commands ---------------------------------------------------------------------------

void vzEngine::RunCommandQueue() {
    if (console == nullptr) return;
    vzString line;
    while (console->PopCommand(line)) DispatchCommand(line);
}

void vzEngine::DispatchCommand(const vzString& line) {
    vzString commandName, arguments;
    // Every stacked module is offered the command, and the current one too even if a stacked one
    // took it. The engine's own commands come next, and the console's last, each only when nobody
    // before has accepted. A module can therefore take over an engine command by accepting its
    // name.
    SplitCommandLine(line, commandName, arguments);
    bool stackedRan = false;
    // By index: a command may push a module.
    for (size_t i = 0; i < modules.Stacked().size(); ++i) {
        vzMLP* stacked = modules.Stacked()[i];
        if (stacked != nullptr && stacked->ExecuteCommand(commandName, arguments)) stackedRan = true;
    }
    if (modules.Current() != nullptr && modules.Current()->ExecuteCommand(commandName, arguments)) return;
    if (stackedRan) return;
    if (ExecuteCommand(commandName, arguments)) return;
    if (console != nullptr && console->ExecuteCommand(commandName, arguments)) return;
    if (console != nullptr) {
        // The console is also a logger sink, so a direct write takes the logger's lock, as Frame
        // does.
        vzLock lock(Logger().Lock());
        console->Write(u"Command not recognized");
    }
}

// -- Shutdown -----------------------------------------------------------------------------------

void vzEngine::Shutdown() {
    if (console != nullptr) {
        Logger().RemoveSink(console);
        delete console;
        console = nullptr;
    }
    // The sprite renderer and the font go while the video they were used with still exists.
    DestroySpriteRenderer(spriteRenderer);
    spriteRenderer = nullptr;
    DestroyFont(defaultFont);
    defaultFont = nullptr;
    // The global audio and mesh video pointers are cleared before the objects are deleted, and
    // only if they still name this engine's, so nothing is left pointing at freed memory. The
    // window is deleted last, after the video.
    if (Audio() == audio) SetAudio(nullptr);
    delete audio;
    audio = nullptr;
    if (MeshVideo() == video) SetMeshVideo(nullptr);
    delete video;
    video = nullptr;
    delete window;
    window = nullptr;
}

vzEngine& Engine() {
    // Constructed on the first call and destroyed at program exit, so the destructor runs after
    // main has returned.
    static vzEngine engine;
    return engine;
}
