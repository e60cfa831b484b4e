// Textures, render targets, reset, HLSL programs and the refusal of bad descriptions.
#include <cmath>

#include "platform/d3dx/d3dx9_shader.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9test {
namespace {

// Drives the fixture's device with small resources whose contents are known byte by byte and
// checks what comes back. The drawing tests follow one path: create a resource, bind it, draw with
// Quad or Pixels, read the result with Read or ReadBackBuffer, and compare colours. The other
// tests look at return codes, out-pointers and reference counts. They share the device and the
// shaders the fixture holds, so a test that swaps a binding generally unbinds or restores it
// before releasing its own objects.
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlack = 0xFF000000u;

// Compares the four 8-bit channels one by one and allows each to differ by 1, because a value such
// as 0.5 x 255 = 127.5 may be stored as 127 or 128. The casts to int keep the difference signed;
// unsigned subtraction would wrap when got is the smaller.
bool Near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 1) {
            return false;
        }
    }
    return true;
}

using ResourceTest = DeviceTest;

// One row of the format table: the raw bytes to put in a texture and the colour a draw must then
// produce.
struct FormatCase {
    const char* name;
    D3DFORMAT format;
    // Bytes in memory order, so multi-byte texels are little-endian: 0x1F, 0xF8 is the 16-bit
    // value 0xF81F.
    std::vector<uint8_t> firstUnit;  // texel (0, 0), or the first 4x4 block
    // Includes what the sampler fills in for channels the format lacks: 1 for the absent alpha of
    // X8R8G8B8, 1 for the green and blue of R16F, 0 for the colour of A8.
    uint32_t expected;  // what the shader reads, as 0xAARRGGBB
};

TEST_F(ResourceTest, EveryFormatSamplesWithTheRightChannels) {
    // Worked rows: A4R4G4B4 bytes 0x40, 0x8F form 0x8F40, so alpha 8, red F, green 4, blue 0 widen
    // to 0x88FF4400. R16F 0x3800 is 0.5, read as red 0x80. The A32B32G32R32F floats are 0.25, 0.5,
    // 1 and 0.5 in the order red, green, blue, alpha, giving 0x804080FF. In DXT3 each alpha nibble
    // 8 widens to 0x88; in DXT5 index 0 selects the first alpha endpoint, 0x80. Both take colour
    // 0, which is 0xF800, pure red.
    const std::vector<FormatCase> cases = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, 0x40302010u},
        {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0xFF302010u},
        {"R8G8B8", D3DFMT_R8G8B8, {0x10, 0x20, 0x30}, 0xFF302010u},
        {"R5G6B5", D3DFMT_R5G6B5, {0x1F, 0xF8}, 0xFFFF00FFu},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x40, 0x8F}, 0x88FF4400u},
        {"A8", D3DFMT_A8, {0x80}, 0x80000000u},
        {"L8", D3DFMT_L8, {0x80}, 0xFF808080u},
        {"L16", D3DFMT_L16, {0x00, 0x80}, 0xFF808080u},
        {"R16F", D3DFMT_R16F, {0x00, 0x38}, 0xFF80FFFFu},
        {"R32F", D3DFMT_R32F, {0x00, 0x00, 0x80, 0x3E}, 0xFF40FFFFu},
        {"A16B16G16R16F", D3DFMT_A16B16G16R16F, {0x00, 0x3C, 0x00, 0x38, 0x00, 0x00, 0x00, 0x3C}, 0xFFFF8000u},
        {"A32B32G32R32F",
         D3DFMT_A32B32G32R32F,
         {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F},
         0x804080FFu},
        // colour 0 < colour 1: three-colour mode, index 3 is transparent black (1-bit alpha)
        {"DXT1", D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF}, 0x00000000u},
        {"DXT3",
         D3DFMT_DXT3,
         {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0},
         0x88FF0000u},
        {"DXT5", D3DFMT_DXT5, {0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}, 0x80FF0000u},
    };
    device_->SetPixelShader(texturePs_);
    for (const FormatCase& c : cases) {
        // The format must be reported as supported as well as work, since programs ask this before
        // they create a texture.
        EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, c.format), D3D_OK)
            << c.name;
        IDirect3DTexture9* texture = nullptr;
        // 4x4 is the smallest size that holds a whole DXT block, so one size serves the plain and
        // the compressed formats.
        ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK) << c.name;
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Only the first texel or block is written. The other texels of a plain format are left
        // alone, which is why the test reads nothing but pixel (0, 0).
        std::memcpy(locked.pBits, c.firstUnit.data(), c.firstUnit.size());
        texture->UnlockRect(0);
        device_->SetTexture(0, texture);
        ClearAll(kBlack);
        Pixels(0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
        uint32_t got = PixelAt(ReadBackBuffer(), 0, 0);
        // The tolerance covers rounding in the conversion from float, 16-bit and compressed values
        // to the 8-bit back buffer.
        EXPECT_TRUE(Near(got, c.expected)) << c.name << " got " << std::hex << got << " want " << c.expected;
        // Unbound before the release so that the device does not go on referring to this row's
        // texture while the next one is made.
        device_->SetTexture(0, nullptr);
        texture->Release();
    }
}

TEST_F(ResourceTest, RenderTargetsKeepRowZeroAtTheTop) {
    IDirect3DSurface9* back = nullptr;
    // This reference is kept to put the back buffer in place again after drawing to the texture,
    // and is released at the end.
    device_->GetRenderTarget(0, &back);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, level), D3D_OK);
    D3DVIEWPORT9 viewport{};
    device_->GetViewport(&viewport);
    // Setting a render target also resets the viewport to cover it, so the width must be 8 without
    // any SetViewport call.
    EXPECT_EQ(viewport.Width, 8u);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    // Direct3D 9 puts pixel centres at whole coordinates, so edges at -0.5 and 7.5 take in columns
    // 0 to 7, and -0.5 to 0.5 takes in row 0 alone. The last arguments are the target's size,
    // which here differs from the back buffer's.
    Quad(-0.5f, -0.5f, 7.5f, 0.5f, 0.5f, kGreen, 8, 8);  // the top row
    std::vector<uint32_t> pixels = Read(level);
    ASSERT_EQ(pixels.size(), 64u);
    // Pixels come row by row, 8 to a row: 0 and 7 are the ends of row 0, and 8 begins row 1. A
    // target stored upside down would have green in the last row instead.
    EXPECT_EQ(pixels[0], kGreen);
    EXPECT_EQ(pixels[7], kGreen);
    EXPECT_EQ(pixels[8], kBlack);

    // Sampled into the back buffer, the texture's row 0 lands on the top row again.
    device_->SetRenderTarget(0, back);
    device_->SetPixelShader(texturePs_);
    // The texture is bound for sampling only after the back buffer has replaced it as render
    // target, since reading a surface while drawing to it is undefined.
    device_->SetTexture(0, target);
    // Red appears nowhere in the texture, so pixels the quad leaves uncovered can be told from its
    // black rows.
    ClearAll(0xFFFF0000u);
    Pixels(0, 0, 8, 8, 0.5f, 0xFFFFFFFFu);
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, 3, 0), kGreen);
    EXPECT_EQ(PixelAt(image, 3, 1), kBlack);
    // Column 8 is the first one past the 8-pixel quad and still shows the clear colour.
    EXPECT_EQ(PixelAt(image, 8, 0), 0xFFFF0000u);

    // Presented, the window shows the same picture with row 0 at the top.
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &mode), D3D_OK);
    IDirect3DSurface9* front = nullptr;
    // GetFrontBufferData copies the whole screen, so the surface has the size of the display mode,
    // not of the window, and must be A8R8G8B8 in system memory.
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front,
                                                   nullptr),
              D3D_OK);
    ASSERT_EQ(device_->GetFrontBufferData(0, front), D3D_OK);
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(window_->window, &wx, &wy);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Turns a position in the window into one on the screen by adding the window's origin. With
    // the window at (40, 30), pixel (3, 0) lies at 30 x Pitch + 43 x 4 bytes.
    auto frontPixel = [&](int x, int y) {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(locked.pBits) + (wy + y) * locked.Pitch + (wx + x) * 4, 4);
        return v;
    };
    // The reads reach column 8 and row 1 of the window, so 9 columns and 2 rows must lie on the
    // screen. On a screen 1024 wide, wx = 1015 passes and 1016 does not. Where the window hangs
    // over an edge the comparison is skipped, as the pointer would leave the locked surface.
    if (wx >= 0 && wy >= 0 && wx + 9 <= static_cast<int>(mode.Width) && wy + 2 <= static_cast<int>(mode.Height)) {
        EXPECT_EQ(frontPixel(3, 0), kGreen);
        EXPECT_EQ(frontPixel(3, 1), kBlack);
        EXPECT_EQ(frontPixel(8, 0), 0xFFFF0000u);
    }
    front->UnlockRect();
    front->Release();
    // A surface of the wrong format is refused.
    IDirect3DSurface9* wrong = nullptr;
    // Same pool as the accepted surface but 16 bits a pixel, which the screen copy does not take.
    device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &wrong, nullptr);
    EXPECT_EQ(device_->GetFrontBufferData(0, wrong), D3DERR_INVALIDCALL);
    wrong->Release();

    device_->SetTexture(0, nullptr);
    level->Release();
    target->Release();
    back->Release();
}

// Draws the same top-row strip as the flat texture test, into one face of a cube, and expects the
// same row order.
TEST_F(ResourceTest, RenderToACubeFace) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    IDirect3DSurface9* face = nullptr;
    // A face other than the first, so a device that ignored the face argument when handing out the
    // surface would be working on a different one.
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, face), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    // Only the colour was cleared, so depth testing is switched off to keep old depth values from
    // hiding the quad.
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    Quad(-0.5f, -0.5f, 7.5f, 0.5f, 0.5f, kGreen, 8, 8);
    std::vector<uint32_t> pixels = Read(face);
    ASSERT_EQ(pixels.size(), 64u);
    EXPECT_EQ(pixels[0], kGreen);
    EXPECT_EQ(pixels[8], kBlack);
    IDirect3DSurface9* back = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The back buffer takes the face's place before the face and the cube are released.
    device_->SetRenderTarget(0, back);
    back->Release();
    face->Release();
    cube->Release();
}

TEST_F(ResourceTest, ResetKeepsManagedResourcesAndResizesTheBackBuffer) {
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain: 4x4, 2x2 and 1x1, hence the count of 3 below.
    ASSERT_EQ(device_->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Copies row by row because Pitch may be larger than the 16 bytes of four texels. Each texel
    // is 00 FF 00 FF in memory, blue, green, red, alpha, which is kGreen. Only level 0 is filled;
    // the later draw enlarges the texture and so reads that level.
    for (int i = 0; i < 4; ++i) {
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + i * locked.Pitch,
                    "\x00\xFF\x00\xFF\x00\xFF\x00\xFF"
                    "\x00\xFF\x00\xFF\x00\xFF\x00\xFF",
                    16);
    }
    texture->UnlockRect(0);
    // A value other than the default, so that finding the default after Reset proves the state was
    // put back.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // A copy, which leaves the fixture's own parameters at the original size.
    D3DPRESENT_PARAMETERS params = params_;
    params.BackBufferWidth = 16;
    params.BackBufferHeight = 12;
    // Direct3D 9 refuses a reset while default-pool resources are outstanding. The texture is
    // managed and may stay, and no back buffer reference is taken until afterwards.
    ASSERT_EQ(device_->Reset(&params), D3D_OK);
    DWORD cull = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));  // states are back to their defaults
    IDirect3DSurface9* back = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 12u);
    // Reset drops the bindings along with the states, so the declaration, shaders and texture are
    // set again. The objects themselves are the ones made before it.
    device_->SetVertexDeclaration(declaration_);
    device_->SetVertexShader(vs_);
    device_->SetPixelShader(texturePs_);
    device_->SetTexture(0, texture);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
    Quad(-0.5f, -0.5f, 15.5f, 11.5f, 0.5f, 0xFFFFFFFFu, 16, 12);
    std::vector<uint32_t> pixels = Read(back);
    ASSERT_EQ(pixels.size(), 16u * 12u);
    // Column 7 of row 5, near the middle of the 16 x 12 image. Green here means the managed
    // texture kept its texels through the reset.
    EXPECT_EQ(pixels[5 * 16 + 7], kGreen);
    back->Release();
    device_->SetTexture(0, nullptr);
    texture->Release();
}

// Each bad call is meant to differ from a valid one in a single respect, and several valid calls
// stand beside them to show that the refusal comes from that difference.
TEST_F(ResourceTest, BadDescriptionsAreFailedCalls) {
    const D3DVERTEXELEMENT9 badType[] = {{0, 0, 9, 0, D3DDECLUSAGE_POSITION, 0},
                                         {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    // Streams are numbered 0 to 15, so 16 is the first that does not exist.
    const D3DVERTEXELEMENT9 badStream[] = {{16, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    // Two elements claim position 0. Their offsets do not overlap, so only the repeated usage is
    // at fault.
    const D3DVERTEXELEMENT9 twice[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    // Eighty elements with no end marker, more than the 64 a Direct3D 9 declaration may hold. The
    // search for the end has to stop at that limit.
    std::vector<D3DVERTEXELEMENT9> endless(80,
                                           D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0});
    // Gives every element its own pair of usage and index, so the array is not refused for repeats
    // as in the case above. Element 17, for example, gets usage 1 and index 1.
    for (size_t i = 0; i < endless.size(); ++i) {
        endless[i].UsageIndex = static_cast<uint8_t>(i % 16);
        endless[i].Usage = static_cast<uint8_t>(i / 16);
    }
    IDirect3DVertexDeclaration9* declaration = nullptr;
    for (const D3DVERTEXELEMENT9* elements :
         {badType, badStream, twice, static_cast<const D3DVERTEXELEMENT9*>(endless.data())}) {
        EXPECT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3DERR_INVALIDCALL);
        EXPECT_EQ(declaration, nullptr);
    }

    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    // A 4x4 texture has at most three levels, so nine cannot be made.
    EXPECT_EQ(device_->CreateTexture(4, 4, 9, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, static_cast<D3DFORMAT>(999), D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    // The right edge, 5, is beyond the texture's width of 4, while the other edges are in range.
    RECT outside{2, 2, 5, 3};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Both locks above failed, so nothing is locked and the unlock must fail too.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    // Pixel samplers run from 0 to 15.
    EXPECT_EQ(device_->SetTexture(16, texture), D3DERR_INVALIDCALL);
    texture->Release();

    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    // One vertex of offset plus four of length ends at the fifth vertex, one past the buffer.
    EXPECT_EQ(vb->Lock(sizeof(Vertex), 4 * sizeof(Vertex), &data, 0), D3DERR_INVALIDCALL);
    // Offset and size both zero lock the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    Vertex v[4] = {At(0, 0, 0.5f, kGreen), At(4, 0, 0.5f, kGreen), At(0, 4, 0.5f, kGreen), At(4, 4, 0.5f, kGreen)};
    std::memcpy(data, v, sizeof v);
    vb->Unlock();
    device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
    // A strip of two triangles uses 2 + 2 = 4 vertices, exactly the buffer. Starting at 1, the
    // next call would need vertices 1 to 4.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);  // reads past the end
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(7), 0, 1), D3DERR_INVALIDCALL);

    IDirect3DIndexBuffer9* ib = nullptr;
    // An index buffer takes only the 16-bit and 32-bit index formats. The valid one below holds 12
    // / 2 = 6 indices.
    EXPECT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 4};  // 4 is past the four vertices
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    device_->SetIndices(ib);
    // The first triangle uses indices 0, 1, 2 and fits. The refused calls each go out of range in
    // another way: a second triangle reaches index 4; base 2 turns index 2 into vertex 4; base -1
    // turns index 0 into vertex -1; and start 4 needs indices 4 to 6 of a buffer that ends at 5.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 4, 1), D3DERR_INVALIDCALL);
    device_->SetIndices(nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    ib->Release();
    vb->Release();

    const DWORD garbage[16] = {};
    IDirect3DVertexShader9* vs = nullptr;
    EXPECT_EQ(device_->CreateVertexShader(garbage, &vs), D3DERR_INVALIDCALL);
    DWORD truncated[8] = {};
    std::memcpy(truncated, "QZSB", 4);
    truncated[3] = 0x7FFFFFFF;
    EXPECT_EQ(device_->CreateVertexShader(truncated, &vs), D3DERR_INVALIDCALL);
    // The pointer began as null, so this one check covers both failed creations.
    EXPECT_EQ(vs, nullptr);
}

// What a Get of a bound object hands out: the object with a reference of the caller's, null with
// D3DERR_NOTFOUND where a surface is missing, and a failed call for a null out-pointer or an index
// the device does not have.
TEST_F(ResourceTest, GetsHandOutTheBoundObjectWithAReference) {
    EXPECT_EQ(device_->GetVertexDeclaration(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetVertexShader(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetPixelShader(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetDepthStencilSurface(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetSwapChain(0, nullptr), D3DERR_INVALIDCALL);

    // Adding and dropping a reference leaves the count as it was, and Release returns it, so held
    // is the count before the Get.
    const ULONG held = (colourPs_->AddRef(), colourPs_->Release());
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device_->GetPixelShader(&ps), D3D_OK);
    EXPECT_EQ(ps, colourPs_);
    // Get must have added exactly one reference: releasing it brings the count back to held.
    EXPECT_EQ(ps->Release(), held);
    device_->SetPixelShader(nullptr);
    // Starts from a non-null pointer, so the null found afterwards must have been written by the
    // call. An unbound shader is reported as success with null, unlike a missing surface.
    ps = colourPs_;
    EXPECT_EQ(device_->GetPixelShader(&ps), D3D_OK);
    EXPECT_EQ(ps, nullptr);
    device_->SetPixelShader(colourPs_);

    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(device_->GetVertexShader(&vs), D3D_OK);
    EXPECT_EQ(vs, vs_);
    vs->Release();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device_->GetVertexDeclaration(&declaration), D3D_OK);
    EXPECT_EQ(declaration, declaration_);
    declaration->Release();

    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &surface), D3D_OK);
    ASSERT_NE(surface, nullptr);
    surface->Release();
    // Index 1 is a valid render target slot with nothing in it, hence not found rather than an
    // invalid call. The pointer still holds the surface released above, so the call has to
    // overwrite it.
    EXPECT_EQ(device_->GetRenderTarget(1, &surface), D3DERR_NOTFOUND);
    EXPECT_EQ(surface, nullptr);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    ASSERT_NE(depth, nullptr);
    // The reference in depth keeps the surface alive while it is unbound, so that it can be bound
    // again below.
    device_->SetDepthStencilSurface(nullptr);
    surface = depth;
    EXPECT_EQ(device_->GetDepthStencilSurface(&surface), D3DERR_NOTFOUND);
    EXPECT_EQ(surface, nullptr);
    device_->SetDepthStencilSurface(depth);
    depth->Release();

    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device_->GetSwapChain(0, &chain), D3D_OK);
    ASSERT_NE(chain, nullptr);
    chain->Release();
    // The device has the one swap chain, number 0. A refused index must also clear the pointer
    // left from the successful call.
    EXPECT_EQ(device_->GetSwapChain(1, &chain), D3DERR_INVALIDCALL);
    EXPECT_EQ(chain, nullptr);
}

// The usages and pools 2D and cube textures share: a render target only in the default pool, no
// dynamic texture in the managed pool, automatic mipmaps only on one level, no unknown usage or pool.
TEST_F(ResourceTest, TextureUsagesAndPoolsAreCheckedAlikeForFlatAndCubeTextures) {
    struct Case {
        DWORD usage;
        D3DPOOL pool;
        UINT levels;
        // The result required of CreateTexture and CreateCubeTexture alike; each row is run
        // through both.
        HRESULT expected;
    } const cases[] = {
        {D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED, 1, D3DERR_INVALIDCALL},
        {D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 1, D3D_OK},
        {D3DUSAGE_DYNAMIC, D3DPOOL_MANAGED, 1, D3DERR_INVALIDCALL},
        {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, 1, D3D_OK},
        {D3DUSAGE_AUTOGENMIPMAP, D3DPOOL_MANAGED, 2, D3DERR_INVALIDCALL},
        {D3DUSAGE_AUTOGENMIPMAP, D3DPOOL_MANAGED, 1, D3D_OK},
        {0x80000000u, D3DPOOL_MANAGED, 1, D3DERR_INVALIDCALL},
        {0, static_cast<D3DPOOL>(D3DPOOL_SYSTEMMEM + 1), 1, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "usage " << std::hex << c.usage << " pool " << c.pool << " levels "
                                        << c.levels);
        IDirect3DTexture9* flat = nullptr;
        EXPECT_EQ(device_->CreateTexture(8, 8, c.levels, c.usage, D3DFMT_A8R8G8B8, c.pool, &flat, nullptr), c.expected);
        // The pointer must agree with the return code: an object on success, null on failure. The
        // release that follows therefore runs only for accepted rows.
        EXPECT_EQ(flat != nullptr, c.expected == D3D_OK);
        if (flat != nullptr) flat->Release();
        IDirect3DCubeTexture9* cube = nullptr;
        EXPECT_EQ(device_->CreateCubeTexture(8, c.levels, c.usage, D3DFMT_A8R8G8B8, c.pool, &cube, nullptr),
                  c.expected);
        EXPECT_EQ(cube != nullptr, c.expected == D3D_OK);
        if (cube != nullptr) cube->Release();
    }
}

class HlslInclude : public ID3DXInclude {};

// Compiles a vertex and a pixel program from source, sets their uniforms through the registers in
// their constant tables, and counts the pixels drawn.
TEST_F(ResourceTest, HlslPairDrawsAFullViewportQuadOnExactPixels) {
    // Adds Offset to the position, so a wrong value in its register would shift the quad off the
    // pixels counted below.
    const char* vsSource = R"(
float4 Offset;
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; };
VSOut main(float4 pos : POSITION, float4 col : COLOR0) {
    VSOut o;
    o.pos = pos + Offset;
    o.col = col;
    return o;
})";
    const char* psSource = R"(
float4 Tint;
float4 main(float4 col : COLOR0) : COLOR0 { return col * Tint; })";
    ID3DXBuffer* vsCode = nullptr;
    ID3DXBuffer* psCode = nullptr;
    ID3DXBuffer* errors = nullptr;
    ID3DXConstantTable* vsTable = nullptr;
    ID3DXConstantTable* psTable = nullptr;
    HRESULT hr = D3DXCompileShader(vsSource, static_cast<UINT>(std::strlen(vsSource)), nullptr, nullptr, "main",
                                   "vs_1_1", 0, &vsCode, &errors, &vsTable);
    ASSERT_EQ(hr, D3D_OK) << (errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    hr = D3DXCompileShader(psSource, static_cast<UINT>(std::strlen(psSource)), nullptr, nullptr, "main", "ps_2_0", 0,
                           &psCode, &errors, &psTable);
    ASSERT_EQ(hr, D3D_OK) << (errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device_->CreateVertexShader(static_cast<const DWORD*>(vsCode->GetBufferPointer()), &vs), D3D_OK);
    ASSERT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(psCode->GetBufferPointer()), &ps), D3D_OK);
    // Each program declares a single uniform, so constant 0 of its table is Offset or Tint.
    D3DXCONSTANT_DESC desc{};
    UINT count = 1;
    ASSERT_EQ(vsTable->GetConstantDesc(vsTable->GetConstant(nullptr, 0), &desc, &count), D3D_OK);
    UINT offsetRegister = desc.RegisterIndex;
    // The count goes in as the room for descriptions and comes out as the number written, so it is
    // set again before the second call.
    count = 1;
    ASSERT_EQ(psTable->GetConstantDesc(psTable->GetConstant(nullptr, 0), &desc, &count), D3D_OK);
    UINT tintRegister = desc.RegisterIndex;

    device_->SetVertexShader(vs);
    device_->SetPixelShader(ps);
    DWORD passes = 0;
    EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
    const float zero[4] = {0, 0, 0, 0};
    // Tint removes red: the yellow vertices 0xFFFFFF00 come out as 0xFF00FF00. Green pixels thus
    // show that the constant arrived, as untinted ones would stay yellow.
    const float tint[4] = {0, 1, 1, 1};
    device_->SetVertexShaderConstantF(offsetRegister, zero, 1);
    device_->SetPixelShaderConstantF(tintRegister, tint, 1);
    ClearAll(kBlack);
    // Edges on pixel boundaries: every pixel once, nothing spills.
    Quad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0.5f, 0xFFFFFF00u);
    std::vector<uint32_t> image = ReadBackBuffer();
    // Count looks for the exact colour, so a gap along an edge or the diagonal would make the
    // total fall short of the full area.
    EXPECT_EQ(Count(image, 0xFF00FF00u), static_cast<int>(kWidth * kHeight));
    ClearAll(kBlack);
    // A quad one pixel wide and high. A count of 1 together with the position check rules out both
    // spilling and a shift by half a pixel.
    Pixels(7, 9, 8, 10, 0.5f, 0xFFFFFF00u);
    image = ReadBackBuffer();
    EXPECT_EQ(Count(image, 0xFF00FF00u), 1);
    EXPECT_EQ(PixelAt(image, 7, 9), 0xFF00FF00u);

    // The fixture's shaders are bound again before the test's own are released.
    device_->SetVertexShader(vs_);
    device_->SetPixelShader(colourPs_);
    // Two loops, because the device objects and the D3DX objects have different base interfaces
    // and cannot share one list.
    for (IUnknown* object : std::initializer_list<IUnknown*>{vs, ps}) {
        object->Release();
    }
    for (ID3DXUnknown* object : std::initializer_list<ID3DXUnknown*>{vsCode, psCode, vsTable, psTable}) {
        object->Release();
    }
}

}  // namespace
}  // namespace d3d9test
