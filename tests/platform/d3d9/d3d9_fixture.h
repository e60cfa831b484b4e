// A headless device and helpers to draw quads in Direct3D pixel coordinates and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/support/headless_window.h"

namespace d3d9test {

// Gives each test its own Direct3D 9 device on a small window, with a vertex declaration and
// simple shaders already bound. Tests set states, draw through Quad or Pixels, which send four
// Vertex values as a strip, and then fetch the result with ReadBackBuffer. Read copies the target
// into a system-memory surface and packs its rows into a vector that PixelAt and Count inspect.
// SetUp must have succeeded before a helper is used, and a test must release what it creates,
// because TearDown expects the device's last reference to go.
constexpr UINT kWidth = 32;
constexpr UINT kHeight = 24;

// The layout must match the declaration in SetUp: position at byte 0, colour at 16, texture
// coordinates at 20, 36 bytes in all. The draws pass sizeof(Vertex) as the stride.
struct Vertex {
    float x, y, z, w;  // clip space
    D3DCOLOR color;
    float u, v, s, t;
};

// Follows the conventions of the compiled HLSL: constants in qz_VSConstants, the fix-up block.
inline const std::string kVertexGlsl = testsupport::FixedUpVertexGlsl(R"(layout(location = 0) in vec4 inPos;
layout(location = 4) in vec4 inColor;
layout(location = 6) in vec4 inTex;
layout(location = 0) out vec4 vColor;
layout(location = 2) out vec4 vTex;
layout(std140, binding = 0) uniform qz_VSConstants { vec4 c[2]; };
)",
                                                                      R"(    vec4 p = inPos + c[0];
    vColor = inColor;
    vTex = inTex;
)");

inline const char* kColourGlsl = R"(#version 450
layout(location = 0) in vec4 vColor;
layout(location = 0) out vec4 outColor;
void main() { outColor = vColor; }
)";

inline const char* kTextureGlsl = R"(#version 450
layout(location = 2) in vec4 vTex;
layout(binding = 0) uniform sampler2D s0;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(s0, vTex.xy); }
)";

// Takes its direction from u, v and s. At leaves s at zero, so a cube test has to fill in s itself
// to give the direction a third component.
inline const char* kCubeGlsl = R"(#version 450
layout(location = 2) in vec4 vTex;
layout(binding = 0) uniform samplerCube s0;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(s0, vTex.xyz); }
)";

inline const char* kConstantGlsl = R"(#version 450
layout(std140, binding = 1) uniform qz_PSConstants { vec4 pc[1]; };
layout(location = 0) out vec4 outColor;
void main() { outColor = pc[0]; }
)";

class DeviceTest : public testsupport::HeadlessWindowTest<kWidth, kHeight> {
protected:
    // An ASSERT that fails here returns at once and leaves the later pointers null, which is why
    // TearDown checks them before use.
    void SetUp() override {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        params_ = testsupport::WindowedPresentParameters(window_, kWidth, kHeight);
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &params_, &device_),
                  D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
            {0, 20, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0},
            {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0},
        };
        ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration_), D3D_OK);
        // The triples tie a declaration usage to a GLSL input location: position to 0, colour to
        // 4, texture coordinates to 6. The 2 matches the size of c[2].
        ASSERT_EQ(
            D3D9CreateVertexShaderFromGLSL(
                device_, kVertexGlsl,
                {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_COLOR, 0, 4}, {D3DDECLUSAGE_TEXCOORD, 0, 6}}, 2, &vs_),
            D3D_OK);
        ASSERT_EQ(D3D9CreatePixelShaderFromGLSL(device_, kColourGlsl, 0, &colourPs_), D3D_OK);
        ASSERT_EQ(D3D9CreatePixelShaderFromGLSL(device_, kTextureGlsl, 0, &texturePs_), D3D_OK);
        device_->SetVertexDeclaration(declaration_);
        device_->SetVertexShader(vs_);
        device_->SetPixelShader(colourPs_);
    }

    void TearDown() override {
        if (device_ != nullptr) {
            device_->SetVertexDeclaration(nullptr);
            // The list type is spelled out because the four pointers have different types and
            // could not be deduced as one.
            for (IUnknown* object : std::initializer_list<IUnknown*>{texturePs_, colourPs_, vs_, declaration_}) {
                if (object != nullptr) {
                    object->Release();
                }
            }
            // A count other than zero means that something still refers to the device, such as an
            // object a test forgot to release.
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_ != nullptr) {
            d3d_->Release();
        }
    }

    // Clip position of a Direct3D window coordinate of the current target (size w x h).
    static Vertex At(float x, float y, float z, D3DCOLOR color, float u = 0, float v = 0, float w = kWidth,
                     float h = kHeight) {
        // With w = 32, x = 4 gives 4 / 32 * 2 - 1 = -0.75; with h = 24, y = 6 gives 0.5, since y
        // points up in clip space. Clip space spans the viewport, so pass the viewport's size when
        // it is smaller than the target.
        return Vertex{x / w * 2.0f - 1.0f, 1.0f - y / h * 2.0f, z, 1.0f, color, u, v, 0.0f, 0.0f};
    }

    // A rectangle [x0, x1) x [y0, y1) of window coordinates, clockwise on screen, as a strip.
    void Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR color, float w = kWidth, float h = kHeight,
              bool clockwise = true) {
        Vertex v[4] = {At(x0, y0, z, color, 0, 0, w, h), At(x1, y0, z, color, 1, 0, w, h),
                       At(x0, y1, z, color, 0, 1, w, h), At(x1, y1, z, color, 1, 1, w, h)};
        // Swapping the second and third corners reverses the winding of both triangles while the
        // strip still covers the same rectangle.
        if (!clockwise) {
            std::swap(v[1], v[2]);
        }
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    }

    // Pixel rectangle [x0, x1) x [y0, y1) exactly (edges at pixel boundaries, -0.5 in Direct3D).
    void Pixels(int x0, int y0, int x1, int y1, float z, D3DCOLOR color, bool clockwise = true) {
        // Pixel centres sit on integers, so Pixels(5, 2, 6, 3) spans 4.5 to 5.5 by 1.5 to 2.5 and
        // holds the single centre (5, 2).
        Quad(x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, z, color, kWidth, kHeight, clockwise);
    }

    // The pixels of a render-target surface as 0xAARRGGBB values, row 0 first.
    std::vector<uint32_t> Read(IDirect3DSurface9* target) {
        D3DSURFACE_DESC desc{};
        target->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        // GetRenderTargetData needs a system-memory destination of the same size and format as the
        // target.
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                       nullptr),
                  D3D_OK);
        std::vector<uint32_t> out;
        if (copy == nullptr) {
            return out;
        }
        EXPECT_EQ(device_->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        out.resize(size_t{desc.Width} * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are copied one at a time because Pitch may be larger than the row itself. The
            // target's format must use four bytes per pixel.
            std::memcpy(&out[size_t{y} * desc.Width], static_cast<uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch,
                        desc.Width * 4);
        }
        copy->UnlockRect();
        copy->Release();
        return out;
    }

    std::vector<uint32_t> ReadBackBuffer() {
        IDirect3DSurface9* back = nullptr;
        // GetBackBuffer adds a reference, which has to be released below or the device's final
        // count would not reach zero.
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        std::vector<uint32_t> out = Read(back);
        back->Release();
        return out;
    }

    static uint32_t PixelAt(const std::vector<uint32_t>& image, int x, int y) {
        // The row length is fixed at kWidth, so this suits images as wide as the back buffer.
        return image[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    }

    static int Count(const std::vector<uint32_t>& image, uint32_t value) {
        int n = 0;
        for (uint32_t p : image) {
            n += p == value ? 1 : 0;
        }
        return n;
    }

    void ClearAll(D3DCOLOR color, float z = 1.0f, DWORD stencil = 0) {
        // Clear is confined to the current viewport, so call this before shrinking the viewport if
        // the whole target has to be reset.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, z, stencil),
                  D3D_OK);
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS params_{};
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    IDirect3DVertexShader9* vs_ = nullptr;
    IDirect3DPixelShader9* colourPs_ = nullptr;
    IDirect3DPixelShader9* texturePs_ = nullptr;
};

}  // namespace d3d9test
