// What the device asks of the window for its presentation parameters: SDL's full-screen mode at
// the display mode nearest the back buffer when Windowed is FALSE, a window again when it is
// TRUE, and the desktop back when a full-screen device goes. Each change keeps a device that
// draws and presents at the new size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/d3d9/d3d9.h"
#include "tests/support/headless_window.h"

namespace {

constexpr D3DCOLOR kPresentationRed = 0xFFFF0000u;

bool FullScreen(HWND window) { return (SDL_GetWindowFlags(window->window) & SDL_WINDOW_FULLSCREEN) != 0; }

// Clears the back buffer, presents it, and reads back its size and a pixel in its middle.
void ClearPresentAndRead(IDirect3DDevice9* device, UINT& width, UINT& height, uint32_t& middle) {
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kPresentationRed, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    width = desc.Width;
    height = desc.Height;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(
        device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
        D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::memcpy(&middle, static_cast<uint8_t*>(locked.pBits) + size_t{height / 2} * locked.Pitch + (width / 2) * 4, 4);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST(Presentation, WindowedFalseAsksForFullScreenAtTheNearestDisplayModeAndBack) {
    HWND window = testsupport::OpenHeadlessWindow("presentation", 64, 48);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);

    SDL_SetWindowPosition(window->window, 40, 30);
    // A full-screen device from the start, at a size no larger than the desktop's.
    D3DPRESENT_PARAMETERS params = testsupport::WindowedPresentParameters(window, 64, 48);
    params.Windowed = FALSE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    EXPECT_TRUE(FullScreen(window));
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetWindowDisplayMode(window->window, &mode), 0);
    EXPECT_GE(mode.w, 64);
    EXPECT_GE(mode.h, 48);
    UINT width = 0, height = 0;
    uint32_t middle = 0;
    ClearPresentAndRead(device, width, height, middle);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(middle, kPresentationRed);

    // Cases in order, each a reset of the same device: the game's display mode (the desktop's),
    // the menus' 800 x 600 (the nearest mode), a window, full screen again.
    const struct {
        BOOL windowed;
        UINT width, height;
    } cases[] = {{FALSE, desktop.Width, desktop.Height}, {FALSE, 800, 600}, {TRUE, 320, 240}, {FALSE, 800, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowed << " " << c.width << "x" << c.height);
        params.Windowed = c.windowed;
        params.BackBufferWidth = c.width;
        params.BackBufferHeight = c.height;
        ASSERT_EQ(device->Reset(&params), D3D_OK);
        EXPECT_EQ(FullScreen(window), c.windowed == FALSE);
        int w = 0, h = 0, x = -1, y = -1;
        SDL_GetWindowSize(window->window, &w, &h);
        SDL_GetWindowPosition(window->window, &x, &y);
        if (c.windowed) {
            // The window as it was before full screen.
            EXPECT_EQ(w, 64);
            EXPECT_EQ(h, 48);
            EXPECT_EQ(x, 40);
            EXPECT_EQ(y, 30);
        }
        ClearPresentAndRead(device, width, height, middle);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(middle, kPresentationRed);
    }

    // The device that went full screen gives the desktop back when it goes.
    EXPECT_TRUE(FullScreen(window));
    device->Release();
    EXPECT_FALSE(FullScreen(window));
    d3d->Release();
    DestroyGLWindow(window);
}

}  // namespace
