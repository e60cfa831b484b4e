// HLSL programs with a structure uniform, a sampler array and int and bool uniforms, drawn through
// the device: each value comes from the register the constant table gives it.
#include <cmath>
#include <cstring>

#include "platform/d3dx/d3dx9_shader.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9test {
namespace {

const char* kLitSource = R"(
struct Light { float3 direction; float4 colour; float unused; float strength; };
Light Sun;
sampler2D Layers[2];
int Count;
bool Enabled;
float4 main(float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = tex2D(Layers[0], uv) * Sun.colour * Sun.strength + tex2D(Layers[1], uv) * float4(Sun.direction, 0);
    if (Enabled) c = float4(1, 0, 1, 1);
    return c + Count;
}
)";

class HlslUniformsTest : public DeviceTest {
protected:
    IDirect3DTexture9* Solid(D3DCOLOR colour) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, &colour, 4);
        texture->UnlockRect(0);
        return texture;
    }
    // The register of a constant or of a member of it, from the table.
    static UINT Register(ID3DXConstantTable* table, D3DXHANDLE handle) {
        D3DXCONSTANT_DESC d{};
        UINT n = 1;
        EXPECT_EQ(table->GetConstantDesc(handle, &d, &n), D3D_OK);
        return d.RegisterIndex;
    }
};

TEST_F(HlslUniformsTest, StructureMembersAndSamplerArrayReachTheProgram) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ID3DXConstantTable* table = nullptr;
    ASSERT_EQ(D3DXCompileShader(kLitSource, static_cast<UINT>(std::strlen(kLitSource)), nullptr, nullptr, "main",
                                "ps_2_0", 0, &code, &errors, &table),
              D3D_OK)
        << (errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps), D3D_OK);
    code->Release();

    D3DXHANDLE sun = nullptr, layers = nullptr;
    for (UINT i = 0; i < 4; ++i) {
        D3DXCONSTANT_DESC d{};
        UINT n = 1;
        ASSERT_EQ(table->GetConstantDesc(table->GetConstant(nullptr, i), &d, &n), D3D_OK);
        if (std::strcmp(d.Name, "Sun") == 0) sun = table->GetConstant(nullptr, i);
        if (std::strcmp(d.Name, "Layers") == 0) layers = table->GetConstant(nullptr, i);
    }
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(layers, nullptr);

    // Sun: direction (1, 1, 0.25), colour (0.25, 0.125, 0.25, 0.5), strength 2; the unused member
    // holds 100, which would saturate everything were it read in strength's place.
    const float direction[4] = {1.0f, 1.0f, 0.25f, 0.0f};
    const float colour[4] = {0.25f, 0.125f, 0.25f, 0.5f};
    const float unused[4] = {100.0f, 100.0f, 100.0f, 100.0f};
    const float strength[4] = {2.0f, 0.0f, 0.0f, 0.0f};
    const float* values[4] = {direction, colour, unused, strength};
    for (UINT m = 0; m < 4; ++m)
        ASSERT_EQ(device_->SetPixelShaderConstantF(Register(table, table->GetConstant(sun, m)), values[m], 1), D3D_OK);
    // Layers[0] white, Layers[1] blue, on the stages of their elements.
    IDirect3DTexture9* white = Solid(0xFFFFFFFF);
    IDirect3DTexture9* blue = Solid(0xFF0000FF);
    device_->SetTexture(Register(table, table->GetConstantElement(layers, 0)), white);
    device_->SetTexture(Register(table, table->GetConstantElement(layers, 1)), blue);
    table->Release();

    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ClearAll(0xFF000000);
    device_->SetPixelShader(ps);
    Pixels(0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight), 0.5f, 0xFFFFFFFF);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    const uint32_t pixel = PixelAt(ReadBackBuffer(), 16, 12);
    // white x colour x 2 + blue x (direction, 0) = (0.5, 0.25, 0.5 + 0.25, 1); Count 0, Enabled false.
    const int expected[4] = {128, 64, 191, 255};  // r, g, b, a
    const int got[4] = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                        static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 24)};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], expected[k], 1) << "channel " << k << " of " << std::hex << pixel;

    device_->SetPixelShader(nullptr);
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
    device_->SetTexture(2, nullptr);
    white->Release();
    blue->Release();
    ps->Release();
}

}  // namespace
}  // namespace d3d9test
