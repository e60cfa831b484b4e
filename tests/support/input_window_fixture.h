// What the tests of the input device and of the control mapping share: a hidden input window, the
// real input device reading it, and SDL's virtual game controllers the test attaches. Suites call
// OpenWindow in their set-up and CloseInput / CloseWindow in their tear-down.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/input/di8_input.h"
#include "platform/win32/window.h"
#include "tests/support/sdl_events.h"

namespace testsupport {

class InputWindowTest : public ::testing::Test {
protected:
    // Opens the window the device reads; false when SDL cannot (SDL_GetError says why).
    bool OpenWindow(const char* title) {
        window_ = OpenInputWindow(title, 200, 100);
        record_.window = window_;
        return window_ != nullptr;
    }
    // Ends the device and takes the virtual controllers away.
    void CloseInput() {
        input_.reset();
        for (SDL_Joystick* j : handles_) SDL_JoystickClose(j);
        for (auto it = virtual_.rbegin(); it != virtual_.rend(); ++it) SDL_JoystickDetachVirtual(*it);
    }
    void CloseWindow() {
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    // A new input device on the window.
    DI8Input& Start(bool fullScreen = false) {
        input_ = std::make_unique<DI8Input>();
        input_->Init(&record_, fullScreen);
        return *input_;
    }
    // A virtual game controller (attach before Start); returns its handle for setting buttons.
    SDL_Joystick* Attach() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 16, 1);
        EXPECT_GE(index, 0) << SDL_GetError();
        virtual_.push_back(index);
        SDL_Joystick* handle = SDL_JoystickOpen(index);
        EXPECT_NE(handle, nullptr);
        handles_.push_back(handle);
        return handle;
    }

    SDL_Window* window_ = nullptr;
    WindowRecord record_;
    std::unique_ptr<DI8Input> input_;
    std::vector<int> virtual_;
    std::vector<SDL_Joystick*> handles_;
};

}  // namespace testsupport
