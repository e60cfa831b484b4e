// A hidden window that carries the device's OpenGL context without a display, a fixture that
// shares one across a suite, and the pieces of device set-up that tests and benchmarks repeat.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <SDL2/SDL.h>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"

namespace testsupport {

// A hidden GL window on SDL's "offscreen" video driver unless the environment names another
// driver. Null when SDL cannot make one (SDL_GetError says why).
HWND OpenHeadlessWindow(const char* title, int width, int height);

// A fixture whose tests share one headless window of Width x Height, open for the whole suite, on
// top of the fixture Base. A suite with more set-up of its own calls these first (set-up) and last
// (tear-down).
template <int Width, int Height, class Base = ::testing::Test>
class HeadlessWindowTest : public Base {
protected:
    static void SetUpTestSuite() {
        window_ = OpenHeadlessWindow("test", Width, Height);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        DestroyGLWindow(window_);
        window_ = nullptr;
    }

    static inline HWND window_ = nullptr;
};

// A windowed back buffer of A8R8G8B8 with a D24S8 depth buffer, presented at once.
D3DPRESENT_PARAMETERS WindowedPresentParameters(HWND window, UINT width, UINT height);

// Which pieces of the device's vertex fix-up a vertex program applies to its clip position "p".
enum VertexFixup : unsigned {
    kFixupClipPlanes = 1,  // clip distances against the user clip planes
    kFixupHalfPixel = 2,  // Direct3D's half-pixel offset
    kFixupFlipY = 4,  // row 0 at the top of render targets
    kFixupDepth = 8,  // depth from Direct3D's 0..1 range
    kFixupAll = 15,
};

// A GLSL 4.50 vertex program written to the device's conventions: the declarations, then the
// fix-up block (binding 2), then main() running the body (which sets "vec4 p" in clip space and
// the outputs) and the chosen fix-up parts before writing gl_Position.
std::string FixedUpVertexGlsl(std::string_view declarations, std::string_view body, unsigned fixups = kFixupAll);

}  // namespace testsupport
