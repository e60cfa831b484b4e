// The engine's own console commands.
#include <algorithm>

#include "engine/core/logger.h"
#include "engine/main/engine.h"
#include "engine/main/gui_console.h"
#include "engine/render/video.h"

namespace {

// Implements the engine's console commands as small objects, each holding a raw pointer back to
// the engine and changing one piece of its state or of the video driver's. A typed line is queued
// by the console, split into name and argument, and reaches Execute with the argument text alone.
// Switch commands share ToggleArgument, so a bare name inverts the setting. CreateCommands builds
// the objects, keeps them in the engine's own list and registers them in its command map, so they
// must not outlive the engine.
class vzEngineCommand : public vzConsoleCommand {
public:
    vzEngineCommand(const char16_t* commandName, vzEngine* engine) : vzConsoleCommand(commandName), engine_(engine) {}

protected:
    vzEngine* engine_;
};

class vzExitCommand : public vzEngineCommand {
public:
    explicit vzExitCommand(vzEngine* engine) : vzEngineCommand(u"EXIT", engine) {}
    // Clears only the run flag; nothing is torn down here, so the code around the call carries on
    // normally.
    void Execute(const vzString&) override { engine_->Quit(); }
};

// A switch over one bit of the engine's flags.
class vzFlagCommand : public vzEngineCommand {
public:
    // `bit` is a mask such as ENGINE_SHOW_FPS (1 << 2, that is 4), not a bit number.
    vzFlagCommand(const char16_t* commandName, vzEngine* engine, uint32_t bit)
        : vzEngineCommand(commandName, engine), bit_(bit) {}
    void Execute(const vzString& arguments) override {
        // With the bit set, "FPS" alone yields false and clears it, while "FPS 1" leaves it set;
        // the other flags are untouched either way.
        if (ToggleArgument(arguments, (engine_->flags & bit_) != 0))
            engine_->flags |= bit_;
        else
            engine_->flags &= ~bit_;
    }

private:
    uint32_t bit_;
};

class vzSetWarningLevelCommand : public vzEngineCommand {
public:
    explicit vzSetWarningLevelCommand(vzEngine* engine) : vzEngineCommand(u"SETWARNINGLEVEL", engine) {}
    void Execute(const vzString& arguments) override {
        const vzString text = arguments.TrimLeft();
        const char16_t c = text.empty() ? u'\0' : text[0];
        // Just the first non-blank character counts: "2" and "25" both give level 2, while "7", a
        // letter or no argument falls back to 3.
        Logger().SetLevel(c >= u'0' && c <= u'3' ? c - u'0' : 3);
    }
};

class vzTimeScaleCommand : public vzEngineCommand {
public:
    explicit vzTimeScaleCommand(vzEngine* engine) : vzEngineCommand(u"T", engine) {}
    void Execute(const vzString& arguments) override {
        // The floor keeps game time moving forward: "T 0" and negative values end up as 0.01.
        engine_->timeScale = std::max(arguments.TrimLeft().ToFloat(), 0.01f);
    }
};

class vzPrintStackCommand : public vzEngineCommand {
public:
    explicit vzPrintStackCommand(vzEngine* engine) : vzEngineCommand(u"PRINTMLPSTACK", engine) {}
    void Execute(const vzString&) override { engine_->modules.Print(); }
};

// Same switch logic as the flag commands, but the bit lives in the video driver's flags, which may
// have no driver behind them yet.
class vzWireframeCommand : public vzEngineCommand {
public:
    explicit vzWireframeCommand(vzEngine* engine) : vzEngineCommand(u"WIREFRAME", engine) {}
    void Execute(const vzString& arguments) override {
        vzVideo* video = engine_->video;
        if (video == nullptr) return;
        if (ToggleArgument(arguments, (video->flags & vzVideo::FlagWireframe) != 0))
            video->flags |= vzVideo::FlagWireframe;
        else
            video->flags &= ~vzVideo::FlagWireframe;
    }
};

class vzMemReportCommand : public vzEngineCommand {
public:
    explicit vzMemReportCommand(vzEngine* engine) : vzEngineCommand(u"MEMREPORT", engine) {}
    void Execute(const vzString&) override {}
};

class vzSleepTimeCommand : public vzEngineCommand {
public:
    explicit vzSleepTimeCommand(vzEngine* engine) : vzEngineCommand(u"SLEEPTIME", engine) {}
    // Stored without a clamp, unlike the time scale, so negative values like the field's initial
    // -1 get through.
    void Execute(const vzString& arguments) override { engine_->fixedSleep = arguments.ToFloat(); }
};

}  // namespace

void vzEngine::CreateCommands() {
    commands_.push_back(std::make_unique<vzExitCommand>(this));
    commands_.push_back(std::make_unique<vzFlagCommand>(u"FPS", this, ENGINE_SHOW_FPS));
    commands_.push_back(std::make_unique<vzFlagCommand>(u"POLY", this, ENGINE_SHOW_POLY));
    commands_.push_back(std::make_unique<vzFlagCommand>(u"VERTEX", this, ENGINE_SHOW_VERTEX));
    commands_.push_back(std::make_unique<vzFlagCommand>(u"RENDERCALL", this, ENGINE_SHOW_RENDERCALL));
    commands_.push_back(std::make_unique<vzFlagCommand>(u"SHADERVAR", this, ENGINE_SHOW_SHADERVAR));
    commands_.push_back(std::make_unique<vzFlagCommand>(u"SHADERVARIGNORE", this, ENGINE_SHOW_SHADERVARIGNORE));
    commands_.push_back(std::make_unique<vzFlagCommand>(u"TEXSWITCH", this, ENGINE_SHOW_TEXSWITCH));
    commands_.push_back(std::make_unique<vzSetWarningLevelCommand>(this));
    commands_.push_back(std::make_unique<vzTimeScaleCommand>(this));
    commands_.push_back(std::make_unique<vzPrintStackCommand>(this));
    commands_.push_back(std::make_unique<vzWireframeCommand>(this));
    commands_.push_back(std::make_unique<vzMemReportCommand>(this));
    commands_.push_back(std::make_unique<vzSleepTimeCommand>(this));
    // The map receives raw pointers while commands_ keeps ownership, so entries must stay in
    // commands_ as long as they are registered.
    for (auto& command : commands_) AddCommand(command.get());
}
