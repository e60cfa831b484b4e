// The constants a compiled program binds: structures and sampler arrays by element, int and bool
// uniforms not at all (their registers are never written).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/render/shader_compiler.h"
#include "platform/d3dx/d3dx9_shader.h"

TEST(ProgramConstants, StructuresAndSamplerArraysBindAndIntegersDoNot) {
    // main reads from every global, Count and Enabled too, because the compiler drops unused ones
    // from the table. Their absence from the expected list is therefore the work of
    // CollectConstants.
    const char* source = R"(
struct Light { float3 direction; float4 colour; };
Light Sun;
Light Lamps[2];
sampler2D Layers[2];
int Count;
bool Enabled;
float4 main(float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = tex2D(Layers[0], uv) * Sun.colour + tex2D(Layers[1], uv) * Lamps[1].colour;
    if (Enabled) c *= 2;
    return c + Count;
}
)";
    ID3DXBuffer* code = nullptr;
    ID3DXConstantTable* table = nullptr;
    ASSERT_EQ(D3DXCompileShader(source, static_cast<UINT>(std::strlen(source)), nullptr, nullptr, "main", "ps_2_0", 0,
                                &code, nullptr, &table),
              D3D_OK);
    code->Release();
    const std::vector<vzProgramConstant> constants = CollectConstants(table);
    // The constants are checked after the table is gone, so they may not point into it.
    table->Release();
    // A Light takes two registers, one per member, so Sun has 0 and 1, Lamps starts at 2 and
    // Lamps[1] at 2 + 2 = 4. Samplers are numbered separately, again from 0.
    const struct {
        const char16_t* name;
        uint32_t first, count;
    } expected[] = {{u"Sun", 0, 2}, {u"Lamps", 2, 2}, {u"Lamps[1]", 4, 2}, {u"Layers", 0, 1}, {u"Layers[1]", 1, 1}};
    ASSERT_EQ(constants.size(), std::size(expected));
    for (size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(constants[i].variableId, ShaderVarId(expected[i].name)) << i;
        EXPECT_EQ(constants[i].firstRegister, expected[i].first) << i;
        EXPECT_EQ(constants[i].registerCount, expected[i].count) << i;
    }
}
