// What a test that drives the game with keys needs: an input window, the real input device reading
// it as the engine's input, and the default keyboard bindings selected in the player's profile
// (the player's own put back afterwards).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "engine/input/di8_input.h"
#include "engine/main/engine.h"
#include "platform/win32/window.h"
#include "settings/controls.h"
#include "settings/profile.h"
#include "tests/support/sdl_events.h"

namespace testsupport {

class KeyboardControls {
public:
    // Opens the window and selects the default keyboard bindings; false when SDL cannot open the
    // window (SDL_GetError says why).
    bool Open(const char* title) {
        window_ = OpenInputWindow(title, 200, 100);
        if (window_ == nullptr) return false;
        savedControls_ = Profile().controlProfiles;
        savedSelection_ = Profile().selectedControlProfile;
        Profile().controlProfiles = {DefaultKeyboardProfile()};
        Profile().selectedControlProfile = 0;
        saved_ = true;
        return true;
    }
    // The device reads the window and becomes the engine's input.
    void Attach() {
        record_.window = window_;
        keys.Init(&record_, false);
        Engine().input = &keys;
    }
    // The engine's input goes; the device and the window close.
    void Close() {
        Engine().input = nullptr;
        keys.Shutdown();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
    }
    // The player's bindings come back (when Open took them away).
    void RestoreControls() {
        if (!saved_) return;
        saved_ = false;
        Profile().controlProfiles = savedControls_;
        Profile().selectedControlProfile = savedSelection_;
    }

    DI8Input keys;

private:
    SDL_Window* window_ = nullptr;
    WindowRecord record_;
    std::vector<vzControlProfile> savedControls_;
    int32_t savedSelection_ = 0;
    bool saved_ = false;
};

}  // namespace testsupport
