// Pixel-exact behaviour of the device: viewport, pixel centres, depth range, winding, states.
#include <cstring>

#include "platform/d3dx/d3dx9_shader.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9test {
namespace {

// Checks drawing rules by rendering small quads and comparing the back buffer pixel by pixel with
// values worked out by hand. A typical test clears, sets render states, draws and reads back; the
// fixture makes a new device per test, so states carry over between the cases of one test but not
// between tests. Two tests count GL calls instead, to show that unchanged states and constants
// cost nothing at a draw. The last two tests repeat the same drawing through GLSL, translated HLSL
// and the fixed-function pipeline, which must agree on edges and sampling.
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;
constexpr D3DCOLOR kBlack = 0xFF000000u;

using DrawTest = DeviceTest;

TEST_F(DrawTest, ClearCoversOnlyTheViewportAndRectanglesInsideIt) {
    ClearAll(kRed);
    // Origin (4, 3) and size 10 x 6 cover columns 4 to 13 and rows 3 to 8.
    D3DVIEWPORT9 viewport{4, 3, 10, 6, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    // A rectangle reaching outside the viewport clears only its part inside.
    D3DRECT rect{0, 0, 6, 5};
    // The rectangle's right and bottom are exclusive, so what it shares with the viewport is
    // columns 4 and 5 of rows 3 and 4: four green pixels.
    ASSERT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> image = ReadBackBuffer();
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            bool inViewport = x >= 4 && x < 14 && y >= 3 && y < 9;
            bool inRect = x < 6 && y < 5;
            // The viewport is tested first, because a pixel such as (0, 0) lies in the rectangle
            // but must stay red.
            uint32_t want = !inViewport ? kRed : inRect ? kGreen : kBlue;
            ASSERT_EQ(PixelAt(image, x, y), want) << x << "," << y;
        }
    }
    // A count of one with no rectangle array is a contradiction and has to be refused.
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, OnePixelQuadAtIntegerCoordinatesHitsExactlyOnePixelWithRowZeroAtTheTop) {
    ClearAll(kBlack);
    Pixels(5, 2, 6, 3, 0.5f, kGreen);
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(Count(image, kGreen), 1);
    // If the image were upside down, the pixel would turn up in row 21 instead of row 2.
    EXPECT_EQ(PixelAt(image, 5, 2), kGreen);
    // A viewport-sized quad covers every pixel of an offset viewport and nothing else.
    ClearAll(kBlack);
    D3DVIEWPORT9 viewport{3, 2, 8, 5, 0.0f, 1.0f};
    device_->SetViewport(&viewport);
    // The corners are relative to the viewport, hence the 8 and 5: the edges lie half a pixel
    // outside the first and last centres.
    Quad(-0.5f, -0.5f, 7.5f, 4.5f, 0.5f, kRed, 8, 5);
    image = ReadBackBuffer();
    // 8 x 5 = 40 pixels, running from (3, 2) to (3 + 8 - 1, 2 + 5 - 1) = (10, 6). The clear was
    // made before the viewport shrank, so no red remains from outside.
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
    for (const Case& c :
         {Case{1.0f, 1.0f, true}, Case{0.0f, 0.0f, true}, Case{0.0f, 0.5f, false}, Case{0.5f, 0.25f, true}}) {
        ClearAll(kBlack, c.clearZ);
        Pixels(0, 0, 4, 4, c.drawZ, kGreen);
        std::vector<uint32_t> image = ReadBackBuffer();
        EXPECT_EQ(PixelAt(image, 1, 1), c.drawn ? kGreen : kBlack) << c.clearZ << " " << c.drawZ;
    }
}

// The cull mode names the winding that is thrown away, not the one that is kept: D3DCULL_CCW keeps
// clockwise quads. The states are set again for each case, as the device keeps them through the
// loop.
TEST_F(DrawTest, ClockwiseTrianglesAreFrontFaces) {
    struct Case {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    for (const Case& c : {Case{D3DCULL_CCW, true, true}, Case{D3DCULL_CCW, false, false}, Case{D3DCULL_CW, true, false},
                          Case{D3DCULL_CW, false, true}, Case{D3DCULL_NONE, false, true}}) {
        ClearAll(kBlack);
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        Pixels(0, 0, 4, 4, 0.5f, kGreen, c.clockwise);
        EXPECT_EQ(PixelAt(ReadBackBuffer(), 1, 1), c.drawn ? kGreen : kBlack) << c.cull << " " << c.clockwise;
    }
}

TEST_F(DrawTest, BlendingFollowsTheStates) {
    // The three quads below occupy separate columns, so each blends once with this colour: alpha
    // 0x80, red 0x20, green 0x40, blue 0x60.
    ClearAll(0x80204060u);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Pixels(0, 0, 2, 2, 0.5f, 0x40FF0000u);
    // Separate alpha: colour as above, alpha = src * 0 + dst * 1.
    device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
    // Zero times the source plus one times the target leaves alpha at 0x80, while the colour comes
    // out the same as in the first quad.
    device_->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
    Pixels(2, 0, 4, 2, 0.5f, 0x40FF0000u);
    // Additive with reverse subtract.
    device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Reverse subtract computes target minus source. With separate alpha off it applies to alpha
    // too: 0x80 - 0x10 = 0x70, 0x20 - 0x10 = 0x10, 0x40 - 0x20 = 0x20 and 0x60 - 0x30 = 0x30.
    device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
    Pixels(4, 0, 6, 2, 0.5f, 0x10102030u);
    std::vector<uint32_t> image = ReadBackBuffer();
    // Compares the four bytes one by one and allows a difference of one step, since the rounding
    // of a blend may go either way. The bytes are turned into signed integers so that a - b can be
    // negative.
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

// The vertex alpha is 0x80, right at the reference value, so a conversion that drifted by one step
// would turn a result around: GREATER 0x80 must reject, GREATEREQUAL 0x80 and LESS 0x81 must
// accept.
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
        // Blending is off, so an accepted pixel stores the source alpha 0x80 as it is.
        EXPECT_EQ(PixelAt(ReadBackBuffer(), 0, 0), c.drawn ? 0x8000FF00u : kBlack) << c.func << " " << c.ref;
    }
    // The last case left D3DCMP_NEVER as the function. It has no effect while the test is off, and
    // it makes the later draw with the test on reject everything.
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    ClearAll(kBlack);
    Pixels(0, 0, 2, 2, 0.5f, 0x0000FF00u);
    EXPECT_EQ(PixelAt(ReadBackBuffer(), 0, 0), 0x0000FF00u);
    // Switched on again, with the same shaders and the test's states unchanged since the first
    // cases, and off once more: each draw follows the enable.
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    ClearAll(kBlack);
    Pixels(0, 0, 2, 2, 0.5f, 0x0000FF00u);
    EXPECT_EQ(PixelAt(ReadBackBuffer(), 0, 0), kBlack);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // No clear is needed here, because the rejected draw left the target black.
    Pixels(0, 0, 2, 2, 0.5f, 0x0000FF00u);
    EXPECT_EQ(PixelAt(ReadBackBuffer(), 0, 0), 0x0000FF00u);
}

// Works in two phases: two quads with colour writes off mark the stencil buffer, then two coloured
// quads make the marks visible. All of them use depth 0.5, so the later ones still pass the
// less-or-equal depth test.
TEST_F(DrawTest, StencilOneAndTwoSided) {
    ClearAll(kBlack, 1.0f, 5);
    // Culling must be off, or one of the two windings would never reach the stencil test.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    // While this is on, clockwise faces follow the plain stencil states and counter-clockwise
    // faces the CCW ones.
    device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    device_->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_ZERO);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    Pixels(0, 0, 2, 2, 0.5f, kRed, true);  // clockwise: 5 -> 6
    Pixels(2, 0, 4, 2, 0.5f, kRed, false);  // counter-clockwise: 5 -> 0
    device_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    // KEEP stops the coloured quads from changing the marks that they test.
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device_->SetRenderState(D3DRS_STENCILREF, 6);
    // If the CCW states still applied, their ALWAYS function would paint all eight columns green
    // instead of the two that hold 6.
    Pixels(0, 0, 8, 2, 0.5f, kGreen, false);  // one-sided: both windings use the same test
    device_->SetRenderState(D3DRS_STENCILREF, 0);
    Pixels(0, 0, 8, 2, 0.5f, kBlue);
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, 0, 0), kGreen);
    EXPECT_EQ(PixelAt(image, 2, 0), kBlue);
    // Column 5 was not marked and still holds 5, which equals neither reference value.
    EXPECT_EQ(PixelAt(image, 5, 0), kBlack);
}

TEST_F(DrawTest, DepthBiasMovesDepthInBufferUnits) {
    ClearAll(kBlack);
    Pixels(0, 0, 4, 4, 0.5f, kRed);
    // With LESS, a second quad at the same depth fails, so whatever the bias does shows up as a
    // colour change.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    Pixels(0, 0, 2, 4, 0.5f, kGreen);  // equal depth fails LESS
    float bias = -0.001f;
    DWORD bits = 0;
    // Render states are DWORDs, so the float travels as its bit pattern; a numeric conversion
    // would lose the fraction.
    std::memcpy(&bits, &bias, 4);
    device_->SetRenderState(D3DRS_DEPTHBIAS, bits);
    // The biased depth is about 0.499, which is less than the 0.5 already stored.
    Pixels(2, 0, 4, 4, 0.5f, kBlue);  // pulled forward passes
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, 0, 0), kRed);
    EXPECT_EQ(PixelAt(image, 3, 0), kBlue);
}

// With a vertex shader bound, the plane is tested against the clip-space position that the shader
// outputs, not against world coordinates.
TEST_F(DrawTest, ClipPlanesClipInClipSpace) {
    ClearAll(kBlack);
    const float plane[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // keeps x >= 0: the right half
    device_->SetClipPlane(0, plane);
    // This state is a bit mask: bit 0 switches on plane 0.
    device_->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    Pixels(0, 0, kWidth, 2, 0.5f, kGreen);
    std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(PixelAt(image, kWidth / 2 - 1, 0), kBlack);
    // Column 16 has clip x = 16 / 32 * 2 - 1 = 0, exactly on the plane, and is kept. Column 15 has
    // -0.0625 and is cut.
    EXPECT_EQ(PixelAt(image, kWidth / 2, 0), kGreen);
    device_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    Pixels(0, 0, kWidth, 2, 0.5f, kGreen);
    EXPECT_EQ(PixelAt(ReadBackBuffer(), 0, 0), kGreen);
}

TEST_F(DrawTest, OcclusionQueriesCountSamples) {
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device_->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    // A starting value that neither expected result equals, so a call that writes nothing would be
    // noticed.
    DWORD samples = 99;
    EXPECT_EQ(query->GetData(&samples, sizeof samples, 0), D3DERR_INVALIDCALL);  // never issued
    ClearAll(kBlack, 0.0f);
    query->Issue(D3DISSUE_BEGIN);
    Pixels(0, 0, 4, 4, 0.5f, kGreen);  // behind depth 0: hidden
    query->Issue(D3DISSUE_END);
    // S_FALSE means the result is not ready yet. The flush flag pushes pending commands on, so
    // that waiting in a loop can come to an end.
    while (query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH) == S_FALSE) {}
    EXPECT_EQ(samples, 0u);
    ClearAll(kBlack, 1.0f);
    query->Issue(D3DISSUE_BEGIN);
    // Three columns by two rows make six samples. The same query object is used again; a new BEGIN
    // starts a new count.
    Pixels(3, 3, 6, 5, 0.5f, kGreen);
    query->Issue(D3DISSUE_END);
    while (query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH) == S_FALSE) {}
    EXPECT_EQ(samples, 6u);
    query->Release();
}

// Measures how many GL calls a draw makes, as the difference between two readings of the device's
// counter. The readings are taken after the state setters, so the numbers show what is sent at the
// draw itself.
TEST_F(DrawTest, AStateSetTwiceReachesGLOnce) {
    ClearAll(kBlack);
    // This first draw sends whatever is still pending from set-up, so that the next one can serve
    // as the baseline.
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    uint64_t before = D3D9GLCallCount(device_);
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    uint64_t plainDraw = D3D9GLCallCount(device_) - before;

    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    before = D3D9GLCallCount(device_);
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    // One changed state should add exactly one call to the baseline. The quad may fail the LESS
    // test, which does not matter because no pixels are read.
    EXPECT_EQ(D3D9GLCallCount(device_) - before, plainDraw + 1);

    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    before = D3D9GLCallCount(device_);
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    EXPECT_EQ(D3D9GLCallCount(device_) - before, plainDraw);

    // Changed and changed back between draws: nothing reaches GL.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // WRAP is already the default address mode, so setting it changes nothing either.
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    before = D3D9GLCallCount(device_);
    Pixels(0, 0, 2, 2, 0.5f, kGreen);
    EXPECT_EQ(D3D9GLCallCount(device_) - before, plainDraw);
}

TEST_F(DrawTest, ConstantsReachTheShaderOnlyWhenChanged) {
    IDirect3DPixelShader9* constantPs = nullptr;
    // The 1 is the number of constant registers and matches pc[1] in the shader.
    ASSERT_EQ(D3D9CreatePixelShaderFromGLSL(device_, kConstantGlsl, 1, &constantPs), D3D_OK);
    device_->SetPixelShader(constantPs);
    ClearAll(kBlack);
    const float green[4] = {0, 1, 0, 1};
    // 32 pixels span two clip units, so four pixels are 2 / 32 * 4 = 0.25. The vertex shader adds
    // this to x.
    const float shift[4] = {2.0f / kWidth * 4, 0, 0, 0};  // four pixels right
    device_->SetPixelShaderConstantF(0, green, 1);
    device_->SetVertexShaderConstantF(0, shift, 1);
    Pixels(0, 0, 1, 1, 0.5f, kRed);
    std::vector<uint32_t> image = ReadBackBuffer();
    // The quad was drawn at column 0 in red. Finding green at column 4 shows that both the vertex
    // and the pixel constants arrived.
    EXPECT_EQ(PixelAt(image, 4, 0), kGreen);
    EXPECT_EQ(PixelAt(image, 0, 0), kBlack);
    uint64_t before = D3D9GLCallCount(device_);
    Pixels(0, 0, 1, 1, 0.5f, kRed);
    uint64_t unchanged = D3D9GLCallCount(device_) - before;
    device_->SetPixelShaderConstantF(0, green, 1);  // same values: nothing to send
    before = D3D9GLCallCount(device_);
    Pixels(0, 0, 1, 1, 0.5f, kRed);
    EXPECT_EQ(D3D9GLCallCount(device_) - before, unchanged);
    // Two registers starting at 255 would need number 256, past the last vertex register, 255.
    EXPECT_EQ(device_->SetVertexShaderConstantF(255, shift, 2), D3DERR_INVALIDCALL);
    // Pixel shader registers end at 223, so 224 is the first one out of range.
    EXPECT_EQ(device_->SetPixelShaderConstantF(224, green, 1), D3DERR_INVALIDCALL);
    // Binds another shader first, so that the device no longer uses the one being released.
    device_->SetPixelShader(colourPs_);
    constantPs->Release();
}

// The three ways a draw reaches GL: GLSL written to the fix-up conventions, HLSL translated by the
// compiler, and the generated fixed-function programs. Each must follow Direct3D's rules.
class EdgeRuleTest : public DeviceTest {
public:
    // Public because kPaths below names these values from outside the class.
    enum class Path { Glsl, Hlsl, Fixed };

protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check,
        // the compile steps would go on with a device that may be null.
        if (HasFatalFailure()) {
            return;
        }
        const char* vsSource = R"(
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; float4 tex : TEXCOORD0; };
VSOut main(float4 pos : POSITION, float4 col : COLOR0, float4 tex : TEXCOORD0) {
    VSOut o;
    o.pos = pos;
    o.col = col;
    o.tex = tex;
    return o;
})";
        const char* colourSource = "float4 main(float4 col : COLOR0) : COLOR0 { return col; }";
        const char* textureSource = R"(
sampler2D s0;
float4 main(float4 tex : TEXCOORD0) : COLOR0 { return tex2D(s0, tex.xy); })";
        // Compile returns the common base type. The cast is valid because the last argument
        // decides which kind of shader it creates, so flag and target type must agree.
        hlslVs_ = static_cast<IDirect3DVertexShader9*>(Compile(vsSource, "vs_1_1", true));
        hlslColourPs_ = static_cast<IDirect3DPixelShader9*>(Compile(colourSource, "ps_2_0", false));
        hlslTexturePs_ = static_cast<IDirect3DPixelShader9*>(Compile(textureSource, "ps_2_0", false));
        ASSERT_NE(hlslVs_, nullptr);
        ASSERT_NE(hlslColourPs_, nullptr);
        ASSERT_NE(hlslTexturePs_, nullptr);
    }

    // The shaders are released and unbound before the base class runs, since Use may have left
    // them set and the base expects the device's count to fall to zero.
    void TearDown() override {
        for (IUnknown* object : std::initializer_list<IUnknown*>{hlslVs_, hlslColourPs_, hlslTexturePs_}) {
            if (object != nullptr) {
                object->Release();
            }
        }
        if (device_ != nullptr) {
            device_->SetVertexShader(nullptr);
            device_->SetPixelShader(nullptr);
        }
        DeviceTest::TearDown();
    }

    // Compiles the source, whose entry point must be called main, and creates a shader from the
    // bytecode. The caller owns the result. A failure is recorded with the compiler's message and
    // gives null when no code was produced.
    IUnknown* Compile(const char* source, const char* profile, bool vertex) {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = D3DXCompileShader(source, static_cast<UINT>(std::strlen(source)), nullptr, nullptr, "main",
                                       profile, 0, &code, &errors, nullptr);
        EXPECT_EQ(hr, D3D_OK) << (errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        // The message buffer can exist after a successful compile too, when there are warnings, so
        // it is released whatever the result was.
        if (errors != nullptr) {
            errors->Release();
        }
        if (code == nullptr) {
            return nullptr;
        }
        // This pointer belongs to the code buffer, which may be released only after the shader has
        // been created from it.
        auto* words = static_cast<const DWORD*>(code->GetBufferPointer());
        IUnknown* out = nullptr;
        if (vertex) {
            IDirect3DVertexShader9* vs = nullptr;
            EXPECT_EQ(device_->CreateVertexShader(words, &vs), D3D_OK);
            out = vs;
        } else {
            IDirect3DPixelShader9* ps = nullptr;
            EXPECT_EQ(device_->CreatePixelShader(words, &ps), D3D_OK);
            out = ps;
        }
        code->Release();
        return out;
    }

    // Programs (or fixed-function states) that output the vertex colour or the texture's sample.
    void Use(Path path, bool textured) {
        device_->SetVertexDeclaration(declaration_);
        switch (path) {
        case Path::Glsl:
            device_->SetVertexShader(vs_);
            device_->SetPixelShader(textured ? texturePs_ : colourPs_);
            break;
        case Path::Hlsl:
            device_->SetVertexShader(hlslVs_);
            device_->SetPixelShader(textured ? hlslTexturePs_ : hlslColourPs_);
            break;
        case Path::Fixed:
            device_->SetVertexShader(nullptr);
            device_->SetPixelShader(nullptr);
            // The vertices have no normals, so the vertex colour has to reach the texture stages
            // unlit.
            device_->SetRenderState(D3DRS_LIGHTING, FALSE);
            for (D3DTEXTURESTAGESTATETYPE op : {D3DTSS_COLOROP, D3DTSS_ALPHAOP}) {
                // SELECTARG1 passes its first argument on unchanged, so stage 0 outputs the plain
                // texture sample or the plain vertex colour, as the two shader paths do.
                device_->SetTextureStageState(0, op, D3DTOP_SELECTARG1);
            }
            for (D3DTEXTURESTAGESTATETYPE arg : {D3DTSS_COLORARG1, D3DTSS_ALPHAARG1}) {
                device_->SetTextureStageState(0, arg, textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
            }
            // Ends the cascade after stage 0.
            device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            break;
        }
        if (path != Path::Glsl) {
            const float zero[4] = {0, 0, 0, 0};
            device_->SetVertexShaderConstantF(0, zero, 1);
        }
    }

    static const char* Name(Path path) { return path == Path::Glsl ? "glsl" : path == Path::Hlsl ? "hlsl" : "fixed"; }

    IDirect3DVertexShader9* hlslVs_ = nullptr;
    IDirect3DPixelShader9* hlslColourPs_ = nullptr;
    IDirect3DPixelShader9* hlslTexturePs_ = nullptr;
};

constexpr EdgeRuleTest::Path kPaths[] = {EdgeRuleTest::Path::Glsl, EdgeRuleTest::Path::Hlsl, EdgeRuleTest::Path::Fixed};

// Pixel centres sit on integer coordinates, so these edges pass exactly through centres: a centre
// on a top or left edge is inside, on a bottom or right edge outside. Four quads meeting at
// (xm, ym), added together, must cover [x0, x1) x [y0, y1) each pixel exactly once.
TEST_F(EdgeRuleTest, EdgesThroughPixelCentresFollowTheTopLeftRule) {
    struct Case {
        int x0, xm, x1, y0, ym, y1;
    };
    // Blue 0x20 is added once per covering quad: a gap stays 0, and a pixel drawn twice becomes
    // 0x40. Alpha is already full and saturates, so it stays 0xFF.
    constexpr D3DCOLOR kStep = 0xFF000020u;
    for (Path path : kPaths) {
        Use(path, false);
        // The first case lies in the interior, the second fills the whole target with a one-pixel
        // first column and last row, and the third uses one-pixel quads against the right border.
        for (const Case& c : {Case{4, 7, 12, 5, 9, 12}, Case{0, 1, 32, 0, 23, 24}, Case{30, 31, 32, 1, 2, 3}}) {
            ClearAll(kBlack);
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            auto f = [](int v) { return static_cast<float>(v); };
            // These call Quad with whole numbers, because Pixels would move the edges away from
            // the centres. In the first case this quad owns columns 4 to 6, and column 7 belongs
            // to its neighbour.
            Quad(f(c.x0), f(c.y0), f(c.xm), f(c.ym), 0.5f, kStep);
            Quad(f(c.xm), f(c.y0), f(c.x1), f(c.ym), 0.5f, kStep);
            Quad(f(c.x0), f(c.ym), f(c.xm), f(c.y1), 0.5f, kStep);
            Quad(f(c.xm), f(c.ym), f(c.x1), f(c.y1), 0.5f, kStep);
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            std::vector<uint32_t> image = ReadBackBuffer();
            for (int y = 0; y < static_cast<int>(kHeight); ++y) {
                for (int x = 0; x < static_cast<int>(kWidth); ++x) {
                    bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                    ASSERT_EQ(PixelAt(image, x, y), inside ? kStep : kBlack)
                        << Name(path) << " quads " << c.x0 << ".." << c.x1 << " x " << c.y0 << ".." << c.y1 << " pixel "
                        << x << "," << y;
                }
            }
        }
    }
}

// A 1:1 sprite whose corners sit on pixel centres with u = (tx + 0.5) / width samples each texel
// at its centre: every texel lands on its own pixel unchanged, with point and linear filtering.
TEST_F(EdgeRuleTest, OneToOneSpriteSamplesEveryTexelExactly) {
    constexpr int kTexW = 8;
    constexpr int kTexH = 6;
    constexpr int kX = 5;
    constexpr int kY = 7;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(kTexW, kTexH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Neighbours differ strongly in every channel, so any bleed from a neighbour shows.
    auto texel = [](int tx, int ty) {
        // A step in x changes red by 37 and blue by 17, a step in y by 101 and 53 (modulo 256),
        // and green flips between 0 and 255. Texel (1, 0) is 0xFF25FF11.
        return 0xFF000000u | static_cast<uint32_t>((tx * 37 + ty * 101) % 256) << 16 |
               static_cast<uint32_t>(((tx + ty) % 2) * 0xFF) << 8 | static_cast<uint32_t>((ty * 53 + tx * 17) % 256);
    };
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int ty = 0; ty < kTexH; ++ty) {
        for (int tx = 0; tx < kTexW; ++tx) {
            uint32_t value = texel(tx, ty);
            // The byte offset uses Pitch for rows, as the locked rows may be longer than eight
            // texels.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + ty * locked.Pitch + tx * 4, &value, 4);
        }
    }
    texture->UnlockRect(0);
    device_->SetTexture(0, texture);
    const float u0 = 0.5f / kTexW;
    const float v0 = 0.5f / kTexH;
    // u runs from 0.5 / 8 to 8.5 / 8 over eight pixels, a step of one texel, so pixel k samples (k
    // + 0.5) / 8. The right edge itself passes through a centre that is not drawn, so the last
    // sample is 7.5 / 8.
    const float u1 = (kTexW + 0.5f) / kTexW;
    const float v1 = (kTexH + 0.5f) / kTexH;
    for (Path path : kPaths) {
        Use(path, true);
        // At the exact centre of a texel, linear filtering gives that texel the full weight, so
        // both filters must return the same value.
        for (DWORD filter : {DWORD{D3DTEXF_POINT}, DWORD{D3DTEXF_LINEAR}}) {
            device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
            device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
            ClearAll(kBlack);
            // Built by hand because Quad fixes the texture coordinates at 0 and 1.
            Vertex v[4] = {At(kX, kY, 0.5f, 0xFFFFFFFFu, u0, v0), At(kX + kTexW, kY, 0.5f, 0xFFFFFFFFu, u1, v0),
                           At(kX, kY + kTexH, 0.5f, 0xFFFFFFFFu, u0, v1),
                           At(kX + kTexW, kY + kTexH, 0.5f, 0xFFFFFFFFu, u1, v1)};
            ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
            std::vector<uint32_t> image = ReadBackBuffer();
            for (int y = 0; y < static_cast<int>(kHeight); ++y) {
                for (int x = 0; x < static_cast<int>(kWidth); ++x) {
                    bool inside = x >= kX && x < kX + kTexW && y >= kY && y < kY + kTexH;
                    ASSERT_EQ(PixelAt(image, x, y), inside ? texel(x - kX, y - kY) : kBlack)
                        << Name(path) << (filter == D3DTEXF_POINT ? " point" : " linear") << " pixel " << x << "," << y;
                }
            }
        }
    }
    // Unbound first, so that the device does not hold on to the texture once it is released.
    device_->SetTexture(0, nullptr);
    texture->Release();
}

}  // namespace
}  // namespace d3d9test
