// The fixed-function pipeline: a lit, textured, fogged quad through generated programs, checked
// against the Direct3D 9 formulas; mixed pairs with shader programs; switching within a frame.
#include <algorithm>
#include <array>
#include <cmath>

#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9test {
namespace {

// Renders quads through the fixed-function pipeline and compares the pixels with the same formulas
// evaluated on the CPU in doubles. One table of Stage values drives both sides: SetStages programs
// the device with it, while Expected walks it with Op and then applies fog. LitDiffuse supplies
// the lit vertex colour that Expected starts from, so the light, material and fog set in SetUp
// must stay in step with the numbers repeated there and in the tests. Further tests mix fixed and
// shader programs within one scene and check which stage settings are refused.
struct FixedVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
    float pu, pv, pq;  // projective coordinates (u q, v q, q)
};

using Color4 = std::array<double, 4>;

// Orders the channels red, green, blue, alpha, so index 3 is alpha throughout. 0x80C04020 becomes
// (192, 64, 32, 128) / 255.
Color4 Unpack(D3DCOLOR c) {
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0};
}

constexpr D3DCOLOR kVertexDiffuse = 0xC0FF8040;
constexpr D3DCOLOR kVertexSpecular = 0x00204060;
constexpr D3DCOLOR kTexel0 = 0x80C04020;
constexpr D3DCOLOR kTexel1 = 0xFF2080E0;
constexpr D3DCOLOR kFactor = 0x80406080;
constexpr D3DCOLOR kFogColor = 0x00336699;
constexpr float kDepth = 0.5f;
constexpr float kFogEnd = 2.0f;
// The third texture coordinate. It differs from 1 so that a missing division by it would move the
// sample.
constexpr double kProjection = 3.0;

// The rows below fill these members by position, so their order matters. The members with defaults
// come last and may be left out.
struct Stage {
    DWORD colorOp;
    DWORD colorArg0, colorArg1, colorArg2;
    DWORD alphaOp;
    DWORD alphaArg0, alphaArg1, alphaArg2;
    DWORD result = D3DTA_CURRENT;
    DWORD texCoordIndex = 0;
    DWORD transformFlags = 0;
};

struct Row {
    const char* name;
    std::vector<Stage> stages;
};

// The Direct3D 9 texture-stage formulas, in doubles.
double Op(DWORD op, double a0, double a1, double a2, const Color4& tex, const Color4& diffuse, const Color4& current) {
    // Results are not clamped here; Expected does that after each operation. In the blends, alpha
    // is the weight of the first argument, and in LERP argument 0 is.
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 * a2;
    case D3DTOP_MODULATE2X: return 2 * a1 * a2;
    case D3DTOP_ADD: return a1 + a2;
    case D3DTOP_ADDSIGNED: return a1 + a2 - 0.5;
    case D3DTOP_SUBTRACT: return a1 - a2;
    case D3DTOP_BLENDTEXTUREALPHA: return a1 * tex[3] + a2 * (1 - tex[3]);
    case D3DTOP_BLENDDIFFUSEALPHA: return a1 * diffuse[3] + a2 * (1 - diffuse[3]);
    case D3DTOP_BLENDCURRENTALPHA: return a1 * current[3] + a2 * (1 - current[3]);
    case D3DTOP_MULTIPLYADD: return a1 * a2 + a0;
    case D3DTOP_LERP: return a0 * a1 + (1 - a0) * a2;
    // Reports an operation the model does not cover instead of quietly comparing with a wrong
    // colour.
    default: ADD_FAILURE() << "op " << op; return 0;
    }
}

Color4 Expected(const Row& row, const Color4& diffuse, const Color4& tex, double fog) {
    // Before the first stage has written anything, the current register holds the diffuse colour.
    Color4 current = diffuse;
    Color4 temp{0, 0, 0, 0};
    Color4 factor = Unpack(kFactor);
    for (const Stage& s : row.stages) {
        // A disabled colour operation ends the whole cascade, including that stage's alpha
        // operation and the stages after it.
        if (s.colorOp == D3DTOP_DISABLE) {
            break;
        }
        auto arg = [&](DWORD a, int channel) {
            const Color4* src = &current;
            // The low four bits name the source; the modifiers are flags above them.
            switch (a & 0xF) {
            case D3DTA_DIFFUSE: src = &diffuse; break;
            case D3DTA_TEXTURE: src = &tex; break;
            case D3DTA_TFACTOR: src = &factor; break;
            case D3DTA_TEMP: src = &temp; break;
            default: break;
            }
            // Alpha replication comes first and the complement second, so with both set the result
            // is 1 - alpha.
            double v = (a & D3DTA_ALPHAREPLICATE) != 0 ? (*src)[3] : (*src)[static_cast<size_t>(channel)];
            return (a & D3DTA_COMPLEMENT) != 0 ? 1 - v : v;
        };
        // Results are gathered here and stored after all four channels are done, because each
        // channel must still read the previous current and temp values.
        Color4 out{};
        for (int c = 0; c < 3; ++c) {
            out[static_cast<size_t>(c)] = std::clamp(
                Op(s.colorOp, arg(s.colorArg0, c), arg(s.colorArg1, c), arg(s.colorArg2, c), tex, diffuse, current),
                0.0, 1.0);
        }
        // With its alpha operation disabled, a stage passes the current alpha through.
        out[3] = s.alphaOp == D3DTOP_DISABLE ? current[3]
                                             : std::clamp(Op(s.alphaOp, arg(s.alphaArg0, 3), arg(s.alphaArg1, 3),
                                                             arg(s.alphaArg2, 3), tex, diffuse, current),
                                                          0.0, 1.0);
        (s.result == D3DTA_TEMP ? temp : current) = out;
    }
    Color4 fogColor = Unpack(kFogColor);
    for (size_t c = 0; c < 3; ++c) {
        // Fog comes after the last stage and leaves alpha alone. A factor of 1 means no fog; 0.75
        // keeps three quarters of the colour and takes one quarter of the fog colour.
        current[c] = fog * current[c] + (1 - fog) * fogColor[c];
    }
    return current;
}

class FixedFunctionTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The offsets follow FixedVertex: position 0, normal 12, the two colours at 24 and 28,
        // texture coordinates at 32 and 40, for a total of 52 bytes.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
            {0, 28, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
            {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 40, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 1},
            {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0},
        };
        ASSERT_EQ(device_->CreateVertexDeclaration(elements, &fixedDeclaration_), D3D_OK);
        ASSERT_EQ(device_->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture_->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const uint32_t texels[2] = {kTexel0, kTexel1};
        // Both texels are in one row, so the pitch plays no part.
        std::memcpy(locked.pBits, texels, sizeof texels);
        texture_->UnlockRect(0);

        // The base class has bound its own shaders, and null switches the device back to the fixed
        // pipeline.
        device_->SetVertexShader(nullptr);
        device_->SetPixelShader(nullptr);
        device_->SetVertexDeclaration(fixedDeclaration_);
        device_->SetTexture(0, texture_);
        device_->SetTexture(1, texture_);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Depth testing is off, so the quads draw whatever depth the buffer holds.
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.6f, 0.5f, 0.4f, 1.0f};
        light.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
        light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        // The light travels along +z and the quad's normals point along -z, straight back at it,
        // so N . L is 1.
        light.Direction = {0.0f, 0.0f, 1.0f};
        ASSERT_EQ(device_->SetLight(0, &light), D3D_OK);
        ASSERT_EQ(device_->LightEnable(0, TRUE), D3D_OK);
        SetMaterial(0.1f);
        device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
        // Linear fog from 0 to 2 gives depth 0.5 a factor of (2 - 0.5) / 2 = 0.75.
        device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        device_->SetRenderState(D3DRS_FOGSTART, AsDword(0.0f));
        device_->SetRenderState(D3DRS_FOGEND, AsDword(kFogEnd));
        device_->SetRenderState(D3DRS_FOGCOLOR, kFogColor);
    }

    // Bindings are cleared before the test's own references are dropped, and the base class runs
    // last because it releases the device.
    void TearDown() override {
        if (device_ != nullptr) {
            device_->SetTexture(0, nullptr);
            device_->SetTexture(1, nullptr);
            device_->SetVertexDeclaration(nullptr);
        }
        if (texture_ != nullptr) {
            texture_->Release();
        }
        if (fixedDeclaration_ != nullptr) {
            fixedDeclaration_->Release();
        }
        DeviceTest::TearDown();
    }

    static DWORD AsDword(float f) {
        DWORD d;
        // Copies the bits, since the device expects a float's pattern in the DWORD and not its
        // rounded value.
        std::memcpy(&d, &f, 4);
        return d;
    }

    // The parameter lets a test change one material value without changing the kind of lighting.
    // LitDiffuse must be given the same number.
    void SetMaterial(float emissiveRed) {
        D3DMATERIAL9 material{};
        material.Diffuse = {0.3f, 0.3f, 0.3f, 1.0f};  // replaced by the vertex colour
        material.Ambient = {0.5f, 0.25f, 1.0f, 1.0f};
        material.Emissive = {emissiveRed, 0.0f, 0.0f, 0.0f};
        ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    }

    // Lit diffuse of the quad: emissive + ambient material x light ambient + vertex colour x light
    // diffuse x (N . L = 1); alpha from the vertex colour.
    static Color4 LitDiffuse(double emissiveRed = 0.1) {
        Color4 vertex = Unpack(kVertexDiffuse);
        const double lightDiffuse[3] = {0.6, 0.5, 0.4};
        const double matAmbient[3] = {0.5, 0.25, 1.0};
        const double emissive[3] = {emissiveRed, 0, 0};
        Color4 out{};
        for (size_t c = 0; c < 3; ++c) {
            // With the default emissive value, red is 0.1 + 0.5 * 0.2 + 1.0 * 0.6 = 0.8, green is
            // 0.25 * 0.2 + 0.502 * 0.5 = 0.301 and blue is 1.0 * 0.2 + 0.251 * 0.4 = 0.300.
            out[c] = std::clamp(emissive[c] + matAmbient[c] * 0.2 + vertex[c] * lightDiffuse[c], 0.0, 1.0);
        }
        out[3] = vertex[3];
        return out;
    }

    // A quad over the columns [x0, x1) of the target (clip space), at depth kDepth.
    void FixedQuad(int x0 = 0, int x1 = static_cast<int>(kWidth)) {
        // Column 16 becomes 0 and column 8 becomes -0.5. The edges pass through pixel centres, and
        // the top-left rule then gives x0 to this quad and x1 to the next.
        auto cx = [](int x) { return static_cast<float>(x) / kWidth * 2.0f - 1.0f; };
        auto vertex = [&](float x, float y, float u, float v) {
            auto q = static_cast<float>(kProjection);
            // The second coordinate set is multiplied by q, so dividing by its third component
            // gives back the plain u and v.
            return FixedVertex{x, y, kDepth, 0, 0, -1, kVertexDiffuse, kVertexSpecular, u, v, u * q, v * q, q};
        };
        FixedVertex v[4] = {vertex(cx(x0), 1, 0, 0), vertex(cx(x1), 1, 1, 0), vertex(cx(x0), -1, 0, 1),
                            vertex(cx(x1), -1, 1, 1)};
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(FixedVertex)), D3D_OK);
    }

    void SetStages(const std::vector<Stage>& stages) {
        // All eight stages are written every time, so nothing from an earlier row survives. Stages
        // beyond the list get defaults: stage 0 modulates, the others are disabled, and stage i
        // reads coordinate set i.
        for (DWORD i = 0; i < 8; ++i) {
            Stage s{i == 0 ? DWORD{D3DTOP_MODULATE} : DWORD{D3DTOP_DISABLE},
                    D3DTA_CURRENT,
                    D3DTA_TEXTURE,
                    D3DTA_CURRENT,
                    i == 0 ? DWORD{D3DTOP_SELECTARG1} : DWORD{D3DTOP_DISABLE},
                    D3DTA_CURRENT,
                    D3DTA_TEXTURE,
                    D3DTA_CURRENT,
                    D3DTA_CURRENT,
                    i,
                    0};
            if (i < stages.size()) {
                s = stages[i];
            }
            device_->SetTextureStageState(i, D3DTSS_COLOROP, s.colorOp);
            device_->SetTextureStageState(i, D3DTSS_COLORARG0, s.colorArg0);
            device_->SetTextureStageState(i, D3DTSS_COLORARG1, s.colorArg1);
            device_->SetTextureStageState(i, D3DTSS_COLORARG2, s.colorArg2);
            device_->SetTextureStageState(i, D3DTSS_ALPHAOP, s.alphaOp);
            device_->SetTextureStageState(i, D3DTSS_ALPHAARG0, s.alphaArg0);
            device_->SetTextureStageState(i, D3DTSS_ALPHAARG1, s.alphaArg1);
            device_->SetTextureStageState(i, D3DTSS_ALPHAARG2, s.alphaArg2);
            device_->SetTextureStageState(i, D3DTSS_RESULTARG, s.result);
            device_->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, s.texCoordIndex);
            device_->SetTextureStageState(i, D3DTSS_TEXTURETRANSFORMFLAGS, s.transformFlags);
        }
    }

    static void ExpectNear(uint32_t pixel, const Color4& want, const std::string& what) {
        Color4 got = Unpack(pixel);
        for (size_t c = 0; c < 4; ++c) {
            // Allows one step of 255 per channel, as the device and the model may round
            // differently.
            EXPECT_LE(std::fabs(got[c] - want[c]) * 255.0, 1.0)
                << what << " channel " << c << ": got " << got[c] * 255 << " want " << want[c] * 255;
        }
    }

    // Both stay null if SetUp stops early; TearDown releases whatever was created.
    IDirect3DVertexDeclaration9* fixedDeclaration_ = nullptr;
    IDirect3DTexture9* texture_ = nullptr;
};

constexpr DWORD kTex = D3DTA_TEXTURE;
constexpr DWORD kDif = D3DTA_DIFFUSE;
constexpr DWORD kCur = D3DTA_CURRENT;
constexpr DWORD kTf = D3DTA_TFACTOR;

TEST_F(FixedFunctionTest, LitTexturedFoggedQuadMatchesTheFormulas) {
    // Each stage lists the colour operation with arguments 0, 1 and 2, then the same for alpha.
    // Argument 0 matters for LERP and MULTIPLYADD only. The projected row reads coordinate set 1,
    // where the division by q restores the plain coordinates, so the model needs no special case.
    // In the last row, stage 0 writes to temp, so stage 1 still finds the diffuse colour in
    // current.
    const std::vector<Row> rows = {
        {"modulate", {{D3DTOP_MODULATE, kCur, kTex, kDif, D3DTOP_MODULATE, kCur, kTex, kDif}}},
        {"add", {{D3DTOP_ADD, kCur, kTex, kDif, D3DTOP_SELECTARG1, kCur, kTex, kDif}}},
        {"blend by texture alpha", {{D3DTOP_BLENDTEXTUREALPHA, kCur, kTex, kDif, D3DTOP_SELECTARG2, kCur, kTex, kDif}}},
        {"select arg with modifiers",
         {{D3DTOP_SELECTARG2, kCur, kTex, kTf, D3DTOP_SELECTARG1, kCur, kTex | D3DTA_COMPLEMENT, kDif}}},
        {"disable at stage 0", {{D3DTOP_DISABLE, kCur, kTex, kDif, D3DTOP_DISABLE, kCur, kTex, kDif}}},
        {"lerp", {{D3DTOP_LERP, kTf, kTex, kDif, D3DTOP_LERP, kTex, kTf, kDif}}},
        {"mad", {{D3DTOP_MULTIPLYADD, kDif | D3DTA_COMPLEMENT, kTex, kTf, D3DTOP_MULTIPLYADD, kTf, kTex, kDif}}},
        {"projected coordinates",
         {{D3DTOP_SELECTARG1, kCur, kTex, kDif, D3DTOP_SELECTARG1, kCur, kTex, kDif, D3DTA_CURRENT, 1,
           D3DTTFF_COUNT3 | D3DTTFF_PROJECTED}}},
        {"temp register and a second stage",
         {{D3DTOP_ADDSIGNED, kCur, kTex | D3DTA_ALPHAREPLICATE, kDif, D3DTOP_SELECTARG1, kCur, kTex, kDif, D3DTA_TEMP},
          {D3DTOP_MODULATE, kCur, D3DTA_TEMP, kCur, D3DTOP_MODULATE, kCur, D3DTA_TEMP, kCur}}},
    };
    // (2 - 0.5) / 2 = 0.75. In the modulate row, red over texel 0 is 0.8 * 0.753 = 0.602, and
    // after fog 0.75 * 0.602 + 0.25 * 0.2, about 0.50.
    const double fog = (kFogEnd - kDepth) / kFogEnd;
    for (const Row& row : rows) {
        SetStages(row.stages);
        DWORD passes = 0;
        EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK) << row.name;
        ClearAll(0);
        FixedQuad();
        std::vector<uint32_t> image = ReadBackBuffer();
        // Column 8 samples texel 0 and column 24 texel 1 (u about 0.27 and 0.77).
        ExpectNear(PixelAt(image, 8, 12), Expected(row, LitDiffuse(), Unpack(kTexel0), fog),
                   std::string(row.name) + " texel 0");
        ExpectNear(PixelAt(image, 24, 12), Expected(row, LitDiffuse(), Unpack(kTexel1), fog),
                   std::string(row.name) + " texel 1");
    }
}

TEST_F(FixedFunctionTest, UnlitColoursPassThroughAndSpecularAdds) {
    SetStages({{D3DTOP_SELECTARG1, kCur, kDif, kDif, D3DTOP_SELECTARG1, kCur, kDif, kDif}});
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Fog would mix into the sum, so it is switched off to leave vertex colour plus specular
    // alone.
    device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    ClearAll(0);
    FixedQuad();
    Color4 want = Unpack(kVertexDiffuse);
    Color4 specular = Unpack(kVertexSpecular);
    for (size_t c = 0; c < 3; ++c) {
        // Red saturates at 255 + 32, green becomes 128 + 64 = 192 and blue 64 + 96 = 160. Specular
        // does not touch alpha.
        want[c] = std::min(want[c] + specular[c], 1.0);
    }
    ExpectNear(PixelAt(ReadBackBuffer(), 16, 12), want, "unlit + specular");
}

TEST_F(FixedFunctionTest, MixedPairsAndSwitchingWithinAFrameLeaveNoStaleState) {
    SetStages({{D3DTOP_MODULATE, kCur, kTex, kDif, D3DTOP_MODULATE, kCur, kTex, kDif}});
    const double fog = (kFogEnd - kDepth) / kFogEnd;
    const Row modulate{"modulate", {{D3DTOP_MODULATE, kCur, kTex, kDif, D3DTOP_MODULATE, kCur, kTex, kDif}}};
    ClearAll(0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Columns 0..7: fixed / fixed.
    FixedQuad(0, 8);
    // Columns 8..15: fixed vertex program with a shader pixel program (no fog: the shader's colour).
    device_->SetPixelShader(colourPs_);
    FixedQuad(8, 16);
    // Columns 16..23: shader / shader, with its own declaration and constants.
    device_->SetVertexShader(vs_);
    // The two kinds of quad use different vertex layouts, so the declaration has to change
    // together with the vertex shader.
    device_->SetVertexDeclaration(declaration_);
    const float offset[4] = {0, 0, 0, 0};
    // The vertex shader adds register 0 to the position, so it is set to zero to keep the quads in
    // their columns.
    device_->SetVertexShaderConstantF(0, offset, 1);
    Pixels(16, 0, 24, static_cast<int>(kHeight), 0.5f, 0xFF20A040);
    // Columns 24..27: shader vertex program with the fixed stages (texture x vertex colour; the
    // shader writes no fog, so none is applied).
    device_->SetPixelShader(nullptr);
    Pixels(24, 0, 28, static_cast<int>(kHeight), 0.5f, 0xFF8080FF);
    // Columns 28..31: back to fixed / fixed with a new material (values only: no new program).
    device_->SetVertexShader(nullptr);
    device_->SetVertexDeclaration(fixedDeclaration_);
    // Read after the first quad has already needed a fixed / fixed program. The last quad must
    // find that program again, because new material values alone should not create another.
    size_t generated = D3D9FixedShaderCount(device_);
    SetMaterial(0.0f);
    FixedQuad(28, 32);
    EXPECT_EQ(D3D9FixedShaderCount(device_), generated);
    ASSERT_EQ(device_->EndScene(), D3D_OK);

    std::vector<uint32_t> image = ReadBackBuffer();
    ExpectNear(PixelAt(image, 2, 12), Expected(modulate, LitDiffuse(), Unpack(kTexel0), fog), "fixed/fixed");
    // Expects the old emissive value: this quad was drawn before the material changed, and the
    // later change must not reach back to it.
    ExpectNear(PixelAt(image, 12, 12), LitDiffuse(), "fixed VS + shader PS");
    EXPECT_EQ(PixelAt(image, 20, 12), 0xFF20A040u);
    // The texture's u runs 0..1 over each shader quad: column 24 samples texel 0.
    Color4 shaderColour = Unpack(0xFF8080FF);
    Color4 texel = Unpack(kTexel0);
    // This quad is four columns wide, so at column 24 u is 0.5 / 4 = 0.125, in the first of the
    // two texels.
    ExpectNear(PixelAt(image, 24, 12),
               {texel[0] * shaderColour[0], texel[1] * shaderColour[1], texel[2] * shaderColour[2],
                texel[3] * shaderColour[3]},
               "shader VS + fixed stages");
    // Without the emissive part, the lit red falls from 0.8 to 0.7. A stale material value would
    // show up here.
    ExpectNear(PixelAt(image, 30, 12), Expected(modulate, LitDiffuse(0.0), Unpack(kTexel1), fog),
               "fixed/fixed after the switch");
}

TEST_F(FixedFunctionTest, ValidationRefusesWhatTheStagesCannotDo) {
    DWORD passes = 0;
    EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
    EXPECT_EQ(passes, 1u);
    // This value is not a texture operation. The state setter's result is not checked; the refusal
    // is expected from validation and from the draw.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, 0x7FFFFFFF);
    EXPECT_EQ(device_->ValidateDevice(&passes), D3DERR_UNSUPPORTEDCOLOROPERATION);
    // The contents do not matter, as the draw must be refused because of the stage setting.
    FixedVertex v[3] = {};
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(FixedVertex)), D3DERR_INVALIDCALL);
    // The operation is put back before the argument is broken, so that each error code has a
    // single cause.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, 0x7FFFFFFF);
    EXPECT_EQ(device_->ValidateDevice(&passes), D3DERR_UNSUPPORTEDCOLORARG);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, 0x7FFFFFFF);
    EXPECT_EQ(device_->ValidateDevice(&passes), D3DERR_UNSUPPORTEDALPHAOPERATION);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // With all settings restored the device must validate again, so an earlier refusal leaves
    // nothing behind.
    EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
}

}  // namespace
}  // namespace d3d9test
