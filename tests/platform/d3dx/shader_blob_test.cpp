/*
 * Checks that WriteBlob and ReadBlob undo each other, on a blob filled in by hand and on one that
 * D3DXCompileShader produced, and that ReadBlob refuses damaged bytes. SampleBlob feeds both
 * tests. The corruption table holds byte offsets into its written form, so a change to the
 * sample's names or to its number of inputs, outputs or constants moves those offsets.
 */
#include "platform/d3dx/shader_blob.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3dx/d3dx9_shader.h"

namespace {

using qzshader::Blob;

std::vector<uint8_t> CompiledBlob() {
    const char* source = R"(float4x4 WVP; float4 Tint; sampler2D Tex : register(s2);
        struct VS_OUT { float4 p : POSITION; float2 t : TEXCOORD0; };
        VS_OUT main(float4 p : POSITION, float2 t : TEXCOORD0) {
            VS_OUT o; o.p = mul(p, WVP) * Tint; o.t = t; return o; })";
    ID3DXBuffer* code = nullptr;
    const HRESULT hr = D3DXCompileShader(source, static_cast<UINT>(std::strlen(source)), nullptr, nullptr, "main",
                                         "vs_1_1", 0, &code, nullptr, nullptr);
    EXPECT_EQ(hr, D3D_OK);
    if (!code) return {};
    // The pointer belongs to the buffer object, so the bytes are copied out before Release.
    const auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
    std::vector<uint8_t> bytes(p, p + code->GetBufferSize());
    code->Release();
    return bytes;
}

// The values sit close to the limits that the corruption test pushes past. Bones takes registers 1
// to 4 of a total of 5, so moving its index to 4 would need registers up to 7.
Blob SampleBlob() {
    Blob b;
    b.stage = qzshader::Stage::Pixel;
    b.profileMajor = 2;
    b.registerTotal = 5;
    b.inputs = {{D3DDECLUSAGE_TEXCOORD, 1, 3}};
    b.outputs = {{D3DDECLUSAGE_COLOR, 0, 0}, {D3DDECLUSAGE_DEPTH, 0, qzshader::kBuiltInLocation}};
    qzshader::Constant m;
    m.name = "Bones";
    m.parameterClass = 3;
    m.parameterType = 3;
    m.rows = 4;
    m.columns = 4;
    m.glRowMajor = 1;
    m.registerIndex = 1;
    m.registerCount = 4;
    m.offset = 16;
    m.matrixStride = 16;
    qzshader::Constant s;
    s.name = "Tex";
    s.registerSet = 3;
    s.parameterClass = 4;
    s.parameterType = 12;
    s.registerIndex = 7;
    s.registerCount = 1;
    b.constants = {m, s};
    b.glsl = "#version 450\nvoid main() {}\n";
    return b;
}

TEST(ShaderBlob, RoundTrip) {
    const Blob sample = SampleBlob();
    const std::vector<uint8_t> bytes = qzshader::WriteBlob(sample);
    Blob read;
    ASSERT_TRUE(qzshader::ReadBlob(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read, sample);
    // Header fields at their documented offsets.
    EXPECT_EQ(std::memcmp(bytes.data(), "QZSB", 4), 0);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[6], 1);  // pixel
    EXPECT_EQ(bytes[10], 5);
    // The size is stored low byte first. Two bytes are enough to compare because the sample is far
    // shorter than 65536 bytes.
    EXPECT_EQ(bytes[12] | bytes[13] << 8, static_cast<int>(bytes.size()));

    // A compiled blob survives a write of what was read.
    const std::vector<uint8_t> compiled = CompiledBlob();
    ASSERT_TRUE(qzshader::ReadBlob(compiled.data(), compiled.size(), read));
    EXPECT_EQ(qzshader::WriteBlob(read), compiled);
}

TEST(ShaderBlob, RejectsTruncatedAndCorrupt) {
    const std::vector<uint8_t> good = qzshader::WriteBlob(SampleBlob());
    Blob out;
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(qzshader::ReadBlob(good.data(), n, out)) << "truncated to " << n;
    EXPECT_FALSE(qzshader::ReadBlob(nullptr, good.size(), out));

    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(qzshader::ReadBlob(longer.data(), longer.size(), out));  // trailing byte

    // Offsets: inputs at 28, outputs at 32, constant 0 at 40 (name "Bones" after 30 bytes),
    // constant 1 at 75.
    struct Corruption {
        const char* what;
        // Index of the one byte that is replaced. In a wider field the other bytes stay, so a 1 at
        // offset 11, the high byte of the register total, turns 5 into 261.
        size_t at;
        uint8_t value;
    } corruptions[] = {
        {"magic", 0, 'X'},
        {"version", 4, 2},
        {"stage", 6, 7},
        {"register total above the pixel limit", 11, 1},
        {"input count beyond the data", 16, 200},
        {"constant count beyond the data", 20, 50},
        {"glsl length", 24, 0xFF},
        {"input location", 30, 16},
        {"input usage", 28, 14},
        {"name length zero", 40, 0},
        {"register set", 42, 1},
        {"register index past the total", 48, 4},
        {"element count zero", 52, 0},
        {"offset outside the block", 56, 0x40},
        {"name with a NUL", 71, 0},
        {"sampler stage 16", 75 + 8, 16},
    };
    for (const Corruption& c : corruptions) {
        // Each case starts from a fresh copy, so a refusal can only come from the one byte
        // changed.
        std::vector<uint8_t> bad = good;
        ASSERT_LT(c.at, bad.size());
        bad[c.at] = c.value;
        EXPECT_FALSE(qzshader::ReadBlob(bad.data(), bad.size(), out)) << c.what;
    }
}

}  // namespace
