// Pixel-exact behaviour of the device: viewport, pixel centres, depth range, winding, states.
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9test {
namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;
constexpr D3DCOLOR kBlack = 0xFF000000u;

using DrawTest = DeviceTest;

TEST_F(DrawTest, ClearCoversOnlyTheViewportAndRectanglesInsideIt) {
    ClearAll(kRed);
    D3DVIEWPORT9 viewport{4, 3, 10, 6, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    // A rectangle reaching outside the viewport clears only its part inside.
    D3DRECT rect{0, 0, 6, 5};
    ASSERT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> image = ReadBackBuffer();
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            bool inViewport = x >= 4 && x < 14 && y >= 3 && y < 9;
            bool inRect = x < 6 && y < 5;
            uint32_t want = !inViewport ? kRed : inRect ? kGreen : kBlue;
            ASSERT_EQ(PixelAt(image, x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, OnePixelQuadAtIntegerCoordinatesHitsExactlyOnePixelWithRowZeroAtTheTop) {
    ClearAll(kBlack);
    Pixels(5, 2, 6, 3, 0.5f, kGreen);
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(Count(image, kGreen), 1);
    EXPECT_EQ(PixelAt(image, 5, 2), kGreen);
    // A viewport-sized quad covers every pixel of an offset viewport and nothing else.
    ClearAll(kBlack);
    D3DVIEWPORT9 viewport{3, 2, 8, 5, 0.0f, 1.0f};
    device_->SetViewport(&viewport);
    Quad(-0.5f, -0.5f, 7.5f, 4.5f, 0.5f, kRed, 8, 5);
    image = ReadBackBuffer();
    EXPECT_EQ(Count(image, kRed), 40);
    EXPECT_EQ(PixelAt(image, 3, 2), kRed);
    EXPECT_EQ(PixelAt(image, 10, 6), kRed);
}

TEST_F(DrawTest, DepthZeroAndOneSurviveLessEqual) {
    struct Case {
        float clearZ;
        float drawZ;
        bool drawn;
    };
    for (const Case& c : {Case{1.0f, 1.0f, true}, Case{0.0f, 0.0f, true}, Case{0.0f, 0.5f, false},
                          Case{0.5f, 0.25f, true}}) {
        ClearAll(kBlack, c.clearZ);
        Pixels(0, 0, 4, 4, c.drawZ, kGreen);
        std::vector<uint32_t> image = ReadBackBuffer();
        EXPECT_EQ(PixelAt(image, 1, 1), c.drawn ? kGreen : kBlack) << c.clearZ << " " << c.drawZ;
    }
}

TEST_F(DrawTest, ClockwiseTrianglesAreFrontFaces) {
    struct Case {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    for (const Case& c : {Case{D3DCULL_CCW, true, true}, Case{D3DCULL_CCW, false, false},
                          Case{D3DCULL_CW, true, false}, Case{D3DCULL_CW, false, true},
                          Case{D3DCULL_NONE, false, true}}) {
        ClearAll(kBlack);
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        Pixels(0, 0, 4, 4, 0.5f, kGreen, c.clockwise);
        EXPECT_EQ(PixelAt(ReadBackBuffer(), 1, 1), c.drawn ? kGreen : kBlack) << c.cull << " " << c.clockwise;
    }
}

TEST_F(DrawTest, BlendingFollowsTheStates) {
    ClearAll(0x80204060u);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Pixels(0, 0, 2, 2, 0.5f, 0x40FF0000u);
    // Separate alpha: colour as above, alpha = src * 0 + dst * 1.
    device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
    device_->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
    Pixels(2, 0, 4, 2, 0.5f, 0x40FF0000u);
    // Additive with reverse subtract.
    device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
    Pixels(4, 0, 6, 2, 0.5f, 0x10102030u);
    std::vector<uint32_t> image = ReadBackBuffer();
    auto near = [](uint32_t got, uint32_t want) {
        for (int shift = 0; shift < 32; shift += 8) {
            int a = static_cast<int>((got >> shift) & 0xFF);
            int b = static_cast<int>((want >> shift) & 0xFF);
            if (std::abs(a - b) > 1) {
                return false;
            }
        }
        return true;
    };
    // 0x40/255 = 0.251: r = 255 * .251 + 0x20 * .749, g = 0x40 * .749, b = 0x60 * .749, a = .251 * .251 + .502 * .749
    EXPECT_PRED2(near, PixelAt(image, 0, 0), 0x70583048u);
    EXPECT_PRED2(near, PixelAt(image, 2, 0), 0x80583048u);
    EXPECT_PRED2(near, PixelAt(image, 4, 0), 0x70102030u);
}

TEST_F(DrawTest, AlphaTestComparesEightBitAlpha) {
    struct Case {
        DWORD func;
        DWORD ref;
        bool drawn;
    };
    for (const Case& c : {Case{D3DCMP_GREATER, 0x80, false}, Case{D3DCMP_GREATEREQUAL, 0x80, true},
                          Case{D3DCMP_LESS, 0x81, true}, Case{D3DCMP_NEVER, 0, false}}) {
        ClearAll(kBlack);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device_->SetRenderState(D3DRS_ALPHAREF, c.ref);
        Pixels(0, 0, 2, 2, 0.5f, 0x8000FF00u);
        EXPECT_EQ(PixelAt(ReadBackBuffer(), 0, 0), c.drawn ? 0x8000FF00u : kBlack) << c.func << " " << c.ref;
    }
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    ClearAll(kBlack);
    Pixels(0, 0, 2, 2, 0.5f, 0x0000FF00u);
    EXPECT_EQ(PixelAt(ReadBackBuffer(), 0, 0), 0x0000FF00u);
}

TEST_F(DrawTest, StencilOneAndTwoSided) {
    ClearAll(kBlack, 1.0f, 5);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    device_->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_ZERO);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    Pixels(0, 0, 2, 2, 0.5f, kRed, true);   // clockwise: 5 -> 6
    Pixels(2, 0, 4, 2, 0.5f, kRed, false);  // counter-clockwise: 5 -> 0
    device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device_->SetRenderState(D3DRS_STENCILREF, 6);
    Pixels(0, 0, 8, 2, 0.5f, kGreen, false);  // one-sided: both windings use the same test
    device_->SetRenderState(D3DRS_STENCILREF, 0);
    Pixels(0, 0, 8, 2, 0.5f, kBlue);
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, 0, 0), kGreen);
    EXPECT_EQ(PixelAt(image, 2, 0), kBlue);
    EXPECT_EQ(PixelAt(image, 5, 0), kBlack);
}

TEST_F(DrawTest, DepthBiasMovesDepthInBufferUnits) {
    ClearAll(kBlack);
    Pixels(0, 0, 4, 4, 0.5f, kRed);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    Pixels(0, 0, 2, 4, 0.5f, kGreen);  // equal depth fails LESS
    float bias = -0.001f;
    DWORD bits = 0;
    std::memcpy(&bits, &bias, 4);
    device_->SetRenderState(D3DRS_DEPTHBIAS, bits);
    Pixels(2, 0, 4, 4, 0.5f, kBlue);  // pulled forward passes
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, 0, 0), kRed);
    EXPECT_EQ(PixelAt(image, 3, 0), kBlue);
}

TEST_F(DrawTest, ClipPlanesClipInClipSpace) {
    ClearAll(kBlack);
    const float plane[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // keeps x >= 0: the right half
    device_->SetClipPlane(0, plane);
    device_->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    Pixels(0, 0, kWidth, 2, 0.5f, kGreen);
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, kWidth / 2 - 1, 0), kBlack);
    EXPECT_EQ(PixelAt(image, kWidth / 2, 0), kGreen);
    device_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    Pixels(0, 0, kWidth, 2, 0.5f, kGreen);
    EXPECT_EQ(PixelAt(ReadBackBuffer(), 0, 0), kGreen);
}

TEST_F(DrawTest, OcclusionQueriesCountSamples) {
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device_->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    DWORD samples = 99;
    EXPECT_EQ(query->GetData(&samples, sizeof samples, 0), D3DERR_INVALIDCALL);  // never issued
    ClearAll(kBlack, 0.0f);
    query->Issue(D3DISSUE_BEGIN);
    Pixels(0, 0, 4, 4, 0.5f, kGreen);  // behind depth 0: hidden
    query->Issue(D3DISSUE_END);
    while (query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH) == S_FALSE) {
    }
    EXPECT_EQ(samples, 0u);
    ClearAll(kBlack, 1.0f);
    query->Issue(D3DISSUE_BEGIN);
    Pixels(3, 3, 6, 5, 0.5f, kGreen);
    query->Issue(D3DISSUE_END);
    while (query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH) == S_FALSE) {
    }
    EXPECT_EQ(samples, 6u);
    query->Release();
}

TEST_F(DrawTest, AStateSetTwiceReachesGLOnce) {
    ClearAll(kBlack);
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    uint64_t before = D3D9GLCallCount(device_);
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    uint64_t plainDraw = D3D9GLCallCount(device_) - before;

    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    before = D3D9GLCallCount(device_);
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    EXPECT_EQ(D3D9GLCallCount(device_) - before, plainDraw + 1);

    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    before = D3D9GLCallCount(device_);
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    EXPECT_EQ(D3D9GLCallCount(device_) - before, plainDraw);

    // Changed and changed back between draws: nothing reaches GL.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    before = D3D9GLCallCount(device_);
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    EXPECT_EQ(D3D9GLCallCount(device_) - before, plainDraw);
}

TEST_F(DrawTest, ConstantsReachTheShaderOnlyWhenChanged) {
    IDirect3DPixelShader9* constantPs = nullptr;
    ASSERT_EQ(D3D9CreatePixelShaderFromGLSL(device_, kConstantGlsl, 1, &constantPs), D3D_OK);
    device_->SetPixelShader(constantPs);
    ClearAll(kBlack);
    const float green[4] = {0, 1, 0, 1};
    const float shift[4] = {2.0f / kWidth * 4, 0, 0, 0};  // four pixels right
    device_->SetPixelShaderConstantF(0, green, 1);
    device_->SetVertexShaderConstantF(0, shift, 1);
    Pixels(0, 0, 1, 1, 0.5f, kRed);
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, 4, 0), kGreen);
    EXPECT_EQ(PixelAt(image, 0, 0), kBlack);
    uint64_t before = D3D9GLCallCount(device_);
    Pixels(0, 0, 1, 1, 0.5f, kRed);
    uint64_t unchanged = D3D9GLCallCount(device_) - before;
    device_->SetPixelShaderConstantF(0, green, 1);  // same values: nothing to send
    before = D3D9GLCallCount(device_);
    Pixels(0, 0, 1, 1, 0.5f, kRed);
    EXPECT_EQ(D3D9GLCallCount(device_) - before, unchanged);
    EXPECT_EQ(device_->SetVertexShaderConstantF(255, shift, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetPixelShaderConstantF(224, green, 1), D3DERR_INVALIDCALL);
    device_->SetPixelShader(colourPs_);
    constantPs->Release();
}

}  // namespace
}  // namespace d3d9test
