// The real program run headless in the demo data folder for a test: its working directory and
// a settings folder of its own, and a walk of steps that drives it frame by frame with keys
// pushed into SDL's queue for the real input device. Header only: for suites that link the
// program's library (qz_app).
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "engine/main/engine.h"
#include "tests/support/sdl_events.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

// The program's working directory and settings folder for one test.
class ProgramRun {
public:
    ProgramRun() {
        const char* dataEnv = std::getenv("QZ_DATA_DIR");
        data_ = dataEnv != nullptr ? dataEnv : QZ_DEMO_DATA;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("XDG_DATA_HOME", settings.Path().c_str(), 1);
        getcwd(previous_, sizeof(previous_));
    }
    ~ProgramRun() {
        MainLoopObserver() = nullptr;
        unsetenv("XDG_DATA_HOME");
    }
    bool HasData() const { return std::filesystem::exists(data_ / "Data.VZP"); }
    // Runs the program with the command line; the observer sees every frame.
    int Run(const vzString& commandLine, std::function<void()> observer) {
        EXPECT_EQ(chdir(data_.c_str()), 0);
        MainLoopObserver() = std::move(observer);
        const int code = WinMain(nullptr, nullptr, commandLine, 1);
        MainLoopObserver() = nullptr;
        EXPECT_EQ(chdir(previous_), 0);
        return code;
    }
    std::string SettingsFile() const { return settings / "qz9n/Kelvo.MCS"; }

    TempFolder settings;

private:
    std::filesystem::path data_;
    char previous_[1024] = {};
};

// A script of steps, one at a time: each waits for its condition, then acts. A key is pressed in
// one frame and released in the next. Gives up (and quits) after `limitSeconds` of real time:
// the screens fade and slide by the clock, so the frames they need depend on the machine.
class Walk {
public:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit Walk(double limitSeconds) : limit_(limitSeconds), start_(std::chrono::steady_clock::now()) {}
    void Then(std::string what, std::function<bool()> ready, std::function<void()> act) {
        steps_.push_back(Step{std::move(what), std::move(ready), std::move(act)});
    }
    void Press(SDL_Scancode key) {
        testsupport::PushKey(key, true);
        held_ = key;
    }
    void Frame() {
        ++frames;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() > limit_) {
            ADD_FAILURE() << "stuck at step " << next << ": " << (next < steps_.size() ? steps_[next].what : "end");
            Engine().Quit();
            return;
        }
        if (held_ != SDL_SCANCODE_UNKNOWN) {
            testsupport::PushKey(held_, false);
            held_ = SDL_SCANCODE_UNKNOWN;
            return;
        }
        if (next < steps_.size() && steps_[next].ready()) steps_[next++].act();
    }
    bool Done() const { return next == steps_.size(); }

    int frames = 0;
    size_t next = 0;

private:
    std::vector<Step> steps_;
    SDL_Scancode held_ = SDL_SCANCODE_UNKNOWN;
    double limit_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace testsupport
