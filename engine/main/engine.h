// vzEngine: the one engine object of the process. It is itself a main-loop module named
// "vzEngine" (so it owns console commands), owns the devices, the window, the graphical console
// and the default font, keeps the module stack and the frame timing, and runs one frame per
// main-loop turn: measure and smooth the frame time, input, update, render, statistics overlays,
// then the queued console commands.
//
// Frame time: the last ten measurements sit in a ring; the smoothed time averages the newest
// `smoothingCount` of them with weights 1, 1/2, 1/4 ... (newest first), divided by the weight
// sum, times the global scale and the time scale (console "T", at least 0.01).
//
// A module switch during the input or the update step starts the frame over (new measurement,
// input, update) before anything is drawn. The restart happens at most once per frame: a module
// that switches on every pass still gets its frame rendered (logged at level 3).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/module.h"
#include "engine/core/string.h"
#include "engine/core/thread.h"
#include "engine/core/window.h"

class vzVideo;
class vzInput;
class vzFont;
class vzSpriteRenderer;
class vzGUIConsole;
class vzRTFConsole;
class IDFEngine;

// Engine flags.
constexpr uint32_t ENGINE_RUN = 1u << 0;
constexpr uint32_t ENGINE_STACK = 1u << 1;
constexpr uint32_t ENGINE_SHOW_FPS = 1u << 2;
constexpr uint32_t ENGINE_SHOW_POLY = 1u << 3;
constexpr uint32_t ENGINE_SHOW_VERTEX = 1u << 4;
constexpr uint32_t ENGINE_SHOW_RENDERCALL = 1u << 5;
constexpr uint32_t ENGINE_SHOW_SHADERVAR = 1u << 6;
constexpr uint32_t ENGINE_SHOW_SHADERVARIGNORE = 1u << 7;
constexpr uint32_t ENGINE_SHOW_TEXSWITCH = 1u << 8;
constexpr uint32_t ENGINE_OVERLAYS = 0x1FCu;  // bits 2..8

constexpr int32_t kFrameRingSize = 10;

// The smoothed frame time of the ring before the scales: the `count` newest entries (count
// clamped to 1..10) ending just before `index`, weighted 1, 1/2, 1/4 ..., over the weight sum.
float SmoothFrameTime(const float ring[kFrameRingSize], int32_t index, int32_t count);

// The first free screenshot name "Shot%s%d.TGA" (n from 1, zero-padded to four digits below
// 1000); a name is free when no file source has it.
vzString NextScreenshotName();
// Writes an uncompressed 32-bit TGA: rows from the bottom one up, each pixel as copied. False
// when the sizes do not match the pixels or the file cannot be written.
bool WriteScreenshot(const vzString& fileName, int32_t width, int32_t height, const std::vector<int32_t>& pixels);

// The video driver's Present (the first one of the process with the driver's own set-up
// allocations left out of the leak check).
void PresentVideo(vzVideo* video);

class vzEngine : public vzMLP {
public:
    vzEngine();
    explicit vzEngine(const vzClockSource& clock);
    ~vzEngine() override;

    // Pre-start: DF engine (made when none is set, and handed to the texture manager), log level,
    // language files, search folders, sound loaders, stack flag, run flag, window handlers.
    void PreInit(int32_t logLevel);
    // Start: language, devices (the video driver also becomes the one meshes load with), graphical
    // console and "Console.RTF", the engine's commands.
    void Start(vzVideo* video, vzAudio* audio, vzInput* input, const vzString& languageName);
    // Makes the sprite renderer when there is none and restarts the timer.
    void BeginLoop();
    void Frame();
    // The input step with that frame time (the game's fixed step calls it too).
    using vzMLP::Input;
    void Input(float frameTime);
    // Deletes the console (after leaving the logger), the sprite renderer, the default font, the
    // audio, the video (meshes lose it first) and the window. The input device stays with its owner.
    // Model instances must be gone by then.
    void Shutdown();

    void SelectLanguage(int32_t index);
    bool SelectLanguageByName(const vzString& name);
    void RestoreDirectory();

    void SetModule(vzMLP* module, bool activate) { modules.SetModule(module, activate); }
    void PushModule(vzMLP* module, bool activate) { modules.PushModule(module, activate); }
    void PushModuleFade(vzMLP* module, bool startHidden) { modules.PushModuleFade(module, startHidden); }
    vzMLP* CurrentModule() const { return modules.Current(); }

    // Runs the queued console commands (oldest first) until none is left; each goes to every
    // stacked module, then the current module, the engine and the console.
    void RunCommandQueue();
    // Offers one command line to the modules, the engine and the console (see RunCommandQueue).
    void DispatchCommand(const vzString& line);

    bool Running() const { return (flags & ENGINE_RUN) != 0; }
    void Quit() { flags &= ~ENGINE_RUN; }

    float frameRing[kFrameRingSize] = {};
    int32_t ringIndex = 0;
    int32_t smoothingCount = 1;
    float fixedSleep = -1.0f;
    uint32_t flags = 0;
    float rateAccumulator = 0.0f;
    int32_t rateFrameCount = 0;
    float frameRate = 0.0f;
    vzModuleStack modules;
    vzVideo* video = nullptr;
    vzSpriteRenderer* spriteRenderer = nullptr;
    vzInput* input = nullptr;
    vzAudio* audio = nullptr;
    vzWindow* window = nullptr;
    vzGUIConsole* console = nullptr;
    vzFont* defaultFont = nullptr;
    float rawFrameTime = 0.0f;
    float frameTime = 0.0f;  // smoothed: what all code reads as the frame time
    int32_t frameNumber = 0;
    vzTimer timer;
    float timeScale = 1.0f;
    float globalScale = 1.0f;
    vzSoundGroup volumeGroup;
    vzString programDirectory;
    IDFEngine* dfEngine = nullptr;
    // How many frames had to render without the restart a module switch asked for.
    int32_t restartsRefused = 0;

protected:
    // The waits and the foreground test, so that tests can run frames without sleeping.
    virtual void Sleep(float seconds);
    virtual bool IsForeground();

private:
    void TakeScreenshot();
    void DrawOverlays();
    void CreateCommands();

    std::unique_ptr<vzRTFConsole> rtfConsole_;
    std::vector<std::unique_ptr<vzConsoleCommand>> commands_;
    vzEngineWindowHandlers windowHandlers_;
};

// The process's engine object.
vzEngine& Engine();
