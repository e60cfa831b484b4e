/*
 * Compiles small HLSL programs with D3DXCompileShader and checks the result code, the error text,
 * the constant table and the generated GLSL. Compile makes the call and gathers its outputs in a
 * Compiled, ReadBlob unpacks the code bytes, and ValidateGlsl parses the GLSL or links a vertex
 * and pixel pair. TableOf flattens the top-level constants into Desc records, which the tests look
 * up by name. Register numbers are the common thread: the table reports them, and the GLSL
 * offsets, bindings and locations must agree with them. No state is shared between tests, so each
 * one can run alone.
 */
#include "platform/d3dx/d3dx9_shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3dx/glsl_validate.h"
#include "platform/d3dx/shader_blob.h"

namespace {

// Owns one reference to the constant table. Pass it by reference, as Compile does: a copy would
// hold the same pointer and release it a second time.
struct Compiled {
    // Starts as a failure, so a Compiled that was never filled cannot pass for a successful
    // compile.
    HRESULT hr = E_FAIL;
    std::vector<uint8_t> code;
    std::string errors;
    ID3DXConstantTable* table = nullptr;
    qzshader::Blob blob;

    // A failed compile leaves the table null, so the release depends on the pointer and not on hr.
    ~Compiled() {
        if (table) table->Release();
    }
};

// Use a fresh Compiled for each call. The table pointer is handed straight to the compiler as an
// output, so a second call on the same object would overwrite a reference without releasing it.
void Compile(Compiled& out, const std::string& source, const char* profile, const D3DXMACRO* macros = nullptr,
             ID3DXInclude* include = nullptr) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The length counts the final 0 byte, as the engine passes it.
    out.hr = D3DXCompileShader(source.c_str(), static_cast<UINT>(source.size() + 1), macros, include, "main", profile,
                               0, &code, &errors, &out.table);
    // Without a code buffer, out.code stays empty and the blob keeps its defaults; the failure
    // cases test for exactly that.
    if (code) {
        const auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
        out.code.assign(p, p + code->GetBufferSize());
        // Release returns the references that remain, so 0 shows the caller held the only one. The
        // bytes must be copied out before this line.
        EXPECT_EQ(code->Release(), 0u);
        EXPECT_TRUE(qzshader::ReadBlob(out.code.data(), out.code.size(), out.blob));
    }
    // Read whatever hr says, so that a test can print the text when its assertion on hr fails. The
    // buffer is taken as a string that ends at its first 0 byte.
    if (errors) {
        out.errors = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
}

// Parses (and, for a pair, links) generated GLSL as an OpenGL 4.50 program; "" when fine.
std::string ValidateGlsl(const std::string& vertex, const std::string& pixel = {}) {
    std::string log;
    qzshader::ValidateGlsl(vertex, pixel, log);
    return log;
}

// One table entry, with the name copied into a string of its own. TableOf fills the fields by
// position and nearly all are UINT, so a change of their order here must be made there too or
// values land silently in the wrong field.
struct Desc {
    std::string name;
    UINT set, index, count, elements, type, rows, columns, cls;
};

// A null parent selects the top-level constants, so structure members do not appear here. Position
// i in the result is the constant that GetConstant(nullptr, i) returns; later tests use this to
// get from a name back to a handle.
std::vector<Desc> TableOf(ID3DXConstantTable* table) {
    std::vector<Desc> out;
    D3DXCONSTANTTABLE_DESC td{};
    EXPECT_EQ(table->GetDesc(&td), D3D_OK);
    for (UINT i = 0; i < td.Constants; ++i) {
        D3DXHANDLE h = table->GetConstant(nullptr, i);
        D3DXCONSTANT_DESC d{};
        // Goes in as the room available in d and comes back as the number of descriptions written,
        // so it has to be set again before every call.
        UINT n = 1;
        EXPECT_EQ(table->GetConstantDesc(h, &d, &n), D3D_OK);
        EXPECT_EQ(n, 1u);
        out.push_back(
            {d.Name, d.RegisterSet, d.RegisterIndex, d.RegisterCount, d.Elements, d.Type, d.Rows, d.Columns, d.Class});
    }
    return out;
}

// The result points into descs, so the vector must outlive it; callers keep the vector in a named
// local for this reason. A missing name gives null.
const Desc* FindDesc(const std::vector<Desc>& descs, const std::string& name) {
    for (const Desc& d : descs)
        if (d.name == name) return &d;
    return nullptr;
}

// Unused stands between used constants so that a register wrongly given to it would shift
// WorldArray and Scale. WorldArray is indexed by an input, so all 20 elements must stay in the
// table.
const char* kVertexSource = R"(
float4x4 World;
float4x4 View;
float4x4 Proj;
float3 LightDir;
float Unused;
float4x3 WorldArray[20];
float Scale;

struct VS_INPUT {
    float4 Pos : POSITION;
    float3 Normal : NORMAL;
    float4 Color : COLOR0;
    float2 Tex : TEXCOORD0;
    float4 Bones : BLENDINDICES;
};

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Diffuse : COLOR0;
    float2 Tex0 : TEXCOORD0;
    float3 Tex1 : TEXCOORD1;
    float Fog : FOG;
};

VS_OUTPUT main(VS_INPUT i) {
    VS_OUTPUT o;
    float4 skinned = float4(mul(i.Pos, WorldArray[(int)i.Bones.x]), 1);
    o.Pos = mul(mul(mul(skinned, World), View), Proj);
    o.Diffuse = i.Color * saturate(dot(i.Normal, LightDir)) * Scale;
    o.Tex0 = i.Tex;
    o.Tex1 = i.Normal;
    o.Fog = 1;
    return o;
}
)";

// Tex0 is sampled only through the helper function, so its use has to be found through the call.
// EnvMap fixes its stage between two samplers that leave theirs open, which tests that the free
// ones are filled around it.
const char* kPixelSource = R"(
sampler2D Tex0;
samplerCUBE EnvMap : register(s3);
sampler2D DetailTex;
float4 MatDiffuse;
float4 Unused;

float4 Sample(sampler2D s, float2 uv) { return tex2D(s, uv); }

float4 main(float4 c : COLOR0, float2 uv : TEXCOORD0, float3 r : TEXCOORD1) : COLOR {
    return Sample(Tex0, uv) * texCUBE(EnvMap, r) * c * MatDiffuse + tex2D(DetailTex, uv * 4);
}
)";

TEST(D3DXCompileShader, VertexProgramTableAndLocations) {
    Compiled vs;
    Compile(vs, kVertexSource, "vs_1_1");
    ASSERT_EQ(vs.hr, D3D_OK) << vs.errors;
    ASSERT_NE(vs.table, nullptr);
    EXPECT_EQ(ValidateGlsl(vs.blob.glsl), "") << vs.blob.glsl;

    D3DXCONSTANTTABLE_DESC td{};
    ASSERT_EQ(vs.table->GetDesc(&td), D3D_OK);
    EXPECT_EQ(td.Version, D3DVS_VERSION(1, 1));

    // Whole registers in declaration order; the unused constant is dropped.
    const std::vector<Desc> descs = TableOf(vs.table);
    // Seven constants are declared and six are used.
    ASSERT_EQ(descs.size(), 6u);
    struct Expected {
        const char* name;
        UINT index, count, elements, rows, columns, cls;
    } expected[] = {
        {"World", 0, 4, 1, 4, 4, D3DXPC_MATRIX_COLUMNS},         {"View", 4, 4, 1, 4, 4, D3DXPC_MATRIX_COLUMNS},
        {"Proj", 8, 4, 1, 4, 4, D3DXPC_MATRIX_COLUMNS},          {"LightDir", 12, 1, 1, 1, 3, D3DXPC_VECTOR},
        {"WorldArray", 13, 60, 20, 4, 3, D3DXPC_MATRIX_COLUMNS}, {"Scale", 73, 1, 1, 1, 1, D3DXPC_SCALAR}};
    // The ranges follow on from each other: World 0..3, View 4..7, Proj 8..11, LightDir 12,
    // WorldArray 13..72, Scale 73. A column-major float4x3 takes one register per column, so 20
    // elements take 20 * 3 = 60.
    for (const Expected& e : expected) {
        const Desc* d = FindDesc(descs, e.name);
        ASSERT_NE(d, nullptr) << e.name;
        EXPECT_EQ(d->set, D3DXRS_FLOAT4) << e.name;
        EXPECT_EQ(d->type, D3DXPT_FLOAT) << e.name;
        EXPECT_EQ(d->index, e.index) << e.name;
        EXPECT_EQ(d->count, e.count) << e.name;
        EXPECT_EQ(d->elements, e.elements) << e.name;
        EXPECT_EQ(d->rows, e.rows) << e.name;
        EXPECT_EQ(d->columns, e.columns) << e.name;
        EXPECT_EQ(d->cls, e.cls) << e.name;
    }
    EXPECT_EQ(FindDesc(descs, "Unused"), nullptr);
    // One past the last register in use: Scale sits at 73, so the total is 74.
    EXPECT_EQ(vs.blob.registerTotal, 74);

    // The GL block is an image of the register file.
    for (const qzshader::Constant& c : vs.blob.constants) {
        // A register is four floats, or 16 bytes. Scale at register 73 therefore lies at byte
        // 1168.
        EXPECT_EQ(c.offset, 16u * c.registerIndex) << c.name;
        if (c.elements > 1) {
            // For WorldArray this is 16 * 60 / 20 = 48 bytes, the three registers of one element.
            EXPECT_EQ(c.arrayStride, 16u * c.registerCount / c.elements) << c.name;
        }
        if (c.rows > 1) {
            EXPECT_EQ(c.matrixStride, 16u) << c.name;
        }
    }

    // Array elements: same name, one element's registers each.
    D3DXHANDLE array = nullptr;
    // Handles are found by walking the indices; the bound 6 is the table size asserted above.
    for (UINT i = 0; i < 6; ++i) {
        D3DXHANDLE h = vs.table->GetConstant(nullptr, i);
        D3DXCONSTANT_DESC d{};
        UINT n = 1;
        vs.table->GetConstantDesc(h, &d, &n);
        if (std::string(d.Name) == "WorldArray") array = h;
    }
    ASSERT_NE(array, nullptr);
    // The first two elements show the step between elements and the last one shows the far end of
    // the array.
    for (UINT e : {0u, 1u, 19u}) {
        D3DXHANDLE h = vs.table->GetConstantElement(array, e);
        ASSERT_NE(h, nullptr);
        D3DXCONSTANT_DESC d{};
        UINT n = 1;
        ASSERT_EQ(vs.table->GetConstantDesc(h, &d, &n), D3D_OK);
        EXPECT_STREQ(d.Name, "WorldArray");
        // Element 19 starts at 13 + 3 * 19 = 70 and covers 70..72, which ends right before Scale
        // at 73.
        EXPECT_EQ(d.RegisterIndex, 13 + 3 * e);
        EXPECT_EQ(d.RegisterCount, 3u);
        EXPECT_EQ(d.Elements, 1u);
        EXPECT_EQ(d.Rows, 4u);
    }
    // Index 20 is one past the last element, and index 6 below is one past the last constant; both
    // must give null and not a neighbour's handle.
    EXPECT_EQ(vs.table->GetConstantElement(array, 20), nullptr);
    EXPECT_EQ(vs.table->GetConstant(nullptr, 6), nullptr);
    EXPECT_EQ(vs.table->GetConstant(array, 0), nullptr);  // no structure members

    // Inputs by usage and index, varyings by the fixed table.
    using V = qzshader::Varying;
    // Each entry is usage, usage index and GLSL location. The vectors are compared whole, so the
    // order of declaration in the shader counts as well as the values.
    const std::vector<V> inputs = {{D3DDECLUSAGE_POSITION, 0, 0},
                                   {D3DDECLUSAGE_NORMAL, 0, 3},
                                   {D3DDECLUSAGE_COLOR, 0, 4},
                                   {D3DDECLUSAGE_TEXCOORD, 0, 6},
                                   {D3DDECLUSAGE_BLENDINDICES, 0, 2}};
    EXPECT_EQ(vs.blob.inputs, inputs);
    // The position goes to a GLSL built-in and so has a marker in place of a numbered location.
    // The pixel side must use the same numbers for the others, or the two stages would not link.
    const std::vector<V> outputs = {{D3DDECLUSAGE_POSITION, 0, qzshader::kBuiltInLocation},
                                    {D3DDECLUSAGE_COLOR, 0, 0},
                                    {D3DDECLUSAGE_TEXCOORD, 0, 2},
                                    {D3DDECLUSAGE_TEXCOORD, 1, 3},
                                    {D3DDECLUSAGE_FOG, 0, 10}};
    EXPECT_EQ(vs.blob.outputs, outputs);
    EXPECT_NE(vs.blob.glsl.find("uniform qz_VSConstants"), std::string::npos);
    EXPECT_NE(vs.blob.glsl.find("uniform qz_VertexFixup"), std::string::npos);
    EXPECT_NE(vs.blob.glsl.find("gl_ClipDistance[5]"), std::string::npos);
}

TEST(D3DXCompileShader, PixelProgramSamplersAndLinkWithVertexProgram) {
    Compiled ps;
    Compile(ps, kPixelSource, "ps_2_0");
    ASSERT_EQ(ps.hr, D3D_OK) << ps.errors;
    const std::vector<Desc> descs = TableOf(ps.table);
    // Three samplers and MatDiffuse; the unread Unused gets no entry.
    ASSERT_EQ(descs.size(), 4u);
    const Desc* tex0 = FindDesc(descs, "Tex0");
    const Desc* env = FindDesc(descs, "EnvMap");
    const Desc* detail = FindDesc(descs, "DetailTex");
    const Desc* diffuse = FindDesc(descs, "MatDiffuse");
    ASSERT_TRUE(tex0 && env && detail && diffuse);
    // Explicit register(s3) kept; the others take the lowest free stages in order.
    EXPECT_EQ(env->index, 3u);
    EXPECT_EQ(env->type, D3DXPT_SAMPLERCUBE);
    EXPECT_EQ(tex0->index, 0u);
    EXPECT_EQ(tex0->type, D3DXPT_SAMPLER2D);
    EXPECT_EQ(detail->index, 1u);
    EXPECT_EQ(detail->set, D3DXRS_SAMPLER);
    EXPECT_EQ(detail->count, 1u);
    // Index 0 is also Tex0's index. There is no clash, because samplers and float constants are
    // numbered in separate register sets.
    EXPECT_EQ(diffuse->index, 0u);
    EXPECT_EQ(diffuse->set, D3DXRS_FLOAT4);
    // Counts float registers only: MatDiffuse takes one and the three samplers add nothing.
    EXPECT_EQ(ps.blob.registerTotal, 1);
    // EnvMap's stage must reach the GLSL as its binding number, since that is what ties the
    // sampler to the texture unit.
    EXPECT_NE(ps.blob.glsl.find("binding = 3"), std::string::npos);

    Compiled vs;
    Compile(vs, kVertexSource, "vs_1_1");
    ASSERT_EQ(vs.hr, D3D_OK) << vs.errors;
    // The pixel program reads COLOR0, TEXCOORD0 and TEXCOORD1, all of which the vertex program
    // writes. Its fog output has no reader here, which must not stop the link.
    EXPECT_EQ(ValidateGlsl(vs.blob.glsl, ps.blob.glsl), "") << vs.blob.glsl << ps.blob.glsl;
}

TEST(D3DXCompileShader, VaryingsLinkWhateverTheirWidth) {
    // The vertex program writes two components of TEXCOORD0, the pixel program reads four.
    Compiled vs, ps;
    Compile(vs, R"(float4x4 WVP;
        void main(float4 p : POSITION, float2 t : TEXCOORD0, out float4 op : POSITION,
                  out float2 ot : TEXCOORD0, out float4 oc : COLOR1) {
            op = mul(p, WVP); ot = t; oc = p; })",
            "vs_1_1");
    Compile(ps, R"(float4 main(float4 t : TEXCOORD0, float4 c : COLOR1) : COLOR0 { return t + c; })", "ps_2_0");
    ASSERT_EQ(vs.hr, D3D_OK) << vs.errors;
    ASSERT_EQ(ps.hr, D3D_OK) << ps.errors;
    EXPECT_EQ(ValidateGlsl(vs.blob.glsl, ps.blob.glsl), "") << vs.blob.glsl << ps.blob.glsl;
    ASSERT_EQ(ps.blob.inputs.size(), 2u);
    // TEXCOORD0 is at 2 and COLOR1 at 1, following the same numbering as the vertex outputs in the
    // first test. Inputs keep their declaration order, so the texture coordinate comes first.
    EXPECT_EQ(ps.blob.inputs[0].location, 2);
    EXPECT_EQ(ps.blob.inputs[1].location, 1);
    // Colour outputs of vertex programs clamp to 0..1.
    EXPECT_NE(vs.blob.glsl.find("clamp("), std::string::npos);
}

// Serves includes from a map and records the calls: opened holds the names in order, parents the
// matching parent pointers, and open the buffers handed out but not yet closed.
class TestInclude : public ID3DXInclude {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> opened;
    std::vector<const void*> parents;
    int open = 0;

    HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void* parent, const void** data, UINT* bytes) override {
        opened.push_back(name);
        parents.push_back(parent);
        auto it = files.find(name);
        if (it == files.end()) {  // as the engine does: an empty include, result 1
            *data = nullptr;
            *bytes = 0;
            // 1 is a success code, as only negative HRESULTs are failures, so compilation goes on.
            // No buffer is handed out, so open is not raised.
            return 1;
        }
        // The copy has no final 0 byte, so its reader must go by the byte count. Close frees it.
        char* copy = new char[it->second.size()];
        std::memcpy(copy, it->second.data(), it->second.size());
        *data = copy;
        *bytes = static_cast<UINT>(it->second.size());
        ++open;
        return S_OK;
    }
    HRESULT Close(const void* data) override {
        // Must stay delete[] to match the new[] in Open.
        delete[] static_cast<const char*>(data);
        --open;
        return S_OK;
    }
};

TEST(D3DXCompileShader, IncludesAndMacros) {
    TestInclude include;
    include.files["common.h"] = "#include \"inner.h\"\nfloat4 Tint;\n";
    include.files["inner.h"] = "#define INNER_SCALE 2.0\n";
    // The pair of nulls ends the list. SCALE is given twice on purpose, to show which definition
    // takes effect.
    const D3DXMACRO macros[] = {{"SIGNED_CUBEMAP", "1"}, {"SCALE", "1.0"}, {"SCALE", "3.0"}, {nullptr, nullptr}};
    Compiled ps;
    // The #error branch makes the compile fail if SIGNED_CUBEMAP is not defined as non-zero.
    // INNER_SCALE is reachable only through common.h, so the last line also needs the nested
    // include.
    Compile(ps, R"(#include "common.h"
        #include "missing.h"
        #if !SIGNED_CUBEMAP
        #error no macro
        #endif
        float4 main(float4 c : COLOR0) : COLOR { return c * Tint * SCALE * INNER_SCALE; })",
            "ps_2_0", macros, &include);
    ASSERT_EQ(ps.hr, D3D_OK) << ps.errors;
    // Open hands out two buffers, for common.h and inner.h. A Close for the missing file as well
    // would take the count to -1.
    EXPECT_EQ(include.open, 0);  // every opened include was closed
    ASSERT_GE(include.opened.size(), 3u);
    EXPECT_EQ(include.opened[0], "common.h");
    EXPECT_EQ(include.opened[1], "inner.h");
    EXPECT_EQ(include.parents[0], nullptr);
    EXPECT_NE(include.parents[1], nullptr);  // the data of common.h
    // The missing include is asked for once and compiles as empty.
    EXPECT_EQ(std::count(include.opened.begin(), include.opened.end(), "missing.h"), 1);
    // The last definition of SCALE wins (3.0).
    EXPECT_NE(ps.blob.glsl.find("3.0"), std::string::npos) << ps.blob.glsl;
    // Searches the whole GLSL text, so a generator change that writes 1.0 anywhere for this shader
    // fails the test even if SCALE is right.
    EXPECT_EQ(ps.blob.glsl.find("1.0"), std::string::npos) << ps.blob.glsl;
}

TEST(D3DXCompileShader, Failures) {
    // The sizes are chosen to overrun: T[2] at s15 would need an s16, T[2] at s0 would cover the
    // s1 that A holds, A[129] needs 129 registers, and M[100] needs 100 * 4 = 400.
    struct Case {
        const char* what;
        const char* source;
        const char* profile;
        HRESULT hr;
        // Searched for as a substring, so the rest of the wording may change freely. It names the
        // offending item where it can, such as the register or the semantic.
        const char* message;  // part of the error text
    } cases[] = {
        {"syntax error", "float4 main() : COLOR { return undefined_thing; }", "ps_2_0", D3DXERR_INVALIDDATA,
         "undefined_thing"},
        {"bad profile", "float4 main() : COLOR { return 0; }", "ps_9_9", D3DERR_INVALIDCALL, "ps_9_9"},
        {"int in a structure", "struct S { float4 a; int n; }; S s; float4 main() : COLOR { return s.a * s.n; }",
         "ps_2_0", D3DXERR_INVALIDDATA, "int and bool members of structures"},
        {"sampler array past s15",
         "sampler2D T[2] : register(s15); float4 main(float2 t : TEXCOORD0) : COLOR { return tex2D(T[1], t); }",
         "ps_2_0", D3DXERR_INVALIDDATA, "s15"},
        {"sampler array over a register",
         "sampler2D A : register(s1); sampler2D T[2] : register(s0);"
         "float4 main(float2 t : TEXCOORD0) : COLOR { return tex2D(A, t) + tex2D(T[1], t); }",
         "ps_2_0", D3DXERR_INVALIDDATA, "s0"},
        {"too many pixel registers", "float4 A[129]; float4 main(float i : TEXCOORD0) : COLOR { return A[(int)i]; }",
         "ps_2_0", D3DXERR_INVALIDDATA, "too many constants"},
        {"too many vertex registers",
         "float4x4 M[100]; float4 main(float4 p : POSITION, float i : BLENDINDICES) : POSITION { return mul(p, "
         "M[(int)i]); }",
         "vs_1_1", D3DXERR_INVALIDDATA, "too many constants"},
        {"no position", "float4 main(float4 p : POSITION) : COLOR0 { return p; }", "vs_1_1", D3DXERR_INVALIDDATA,
         "POSITION"},
        {"texture in vertex program",
         "sampler2D S; float4 main(float4 p : POSITION) : POSITION { return tex2Dlod(S, p); }", "vs_1_1",
         D3DXERR_INVALIDDATA, "cannot sample"},
        {"unknown varying", "float4 main(float4 p : POSITION, out float4 n : NORMAL) : POSITION { n = p; return p; }",
         "vs_1_1", D3DXERR_INVALIDDATA, "NORMAL"},
        {"sampler register twice",
         "sampler2D A : register(s1); sampler2D B : register(s1);"
         "float4 main(float2 t : TEXCOORD0) : COLOR { return tex2D(A, t) + tex2D(B, t); }",
         "ps_2_0", D3DXERR_INVALIDDATA, "s1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so no table or error text carries over from the one before.
        Compiled out;
        Compile(out, c.source, c.profile);
        EXPECT_EQ(out.hr, c.hr);
        // A failure must give no code and no table, but still an error text. This holds for the
        // bad profile too, although its result code differs from the rest.
        EXPECT_TRUE(out.code.empty());
        EXPECT_EQ(out.table, nullptr);
        EXPECT_NE(out.errors.find(c.message), std::string::npos) << out.errors;
    }

    // Bad macro names cannot inject text into the preamble.
    const D3DXMACRO bad[] = {{"A\n#error injected", "1"}, {nullptr, nullptr}};
    Compiled out;
    Compile(out, "float4 main() : COLOR { return 0; }", "ps_2_0", bad);
    // The source is valid by itself, so only the macro name can cause this failure.
    EXPECT_EQ(out.hr, D3DXERR_INVALIDDATA);
    EXPECT_NE(out.errors.find("invalid macro"), std::string::npos) << out.errors;

    // Null outputs and null source are handled.
    EXPECT_EQ(D3DXCompileShader(nullptr, 0, nullptr, nullptr, "main", "ps_2_0", 0, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
}

TEST(D3DXCompileShader, RowMajorMatricesAndScalarArrays) {
    Compiled vs;
    Compile(vs, R"(row_major float4x3 Bones[2];
        float Weights[3];
        float2 Offsets[2];
        float4 main(float4 p : POSITION, float4 i : BLENDINDICES) : POSITION {
            return float4(mul(p, Bones[(int)i.x]), 1) * Weights[(int)i.y] + Offsets[(int)i.z].xyxy; })",
            "vs_1_1");
    ASSERT_EQ(vs.hr, D3D_OK) << vs.errors;
    EXPECT_EQ(ValidateGlsl(vs.blob.glsl), "") << vs.blob.glsl;
    const std::vector<Desc> descs = TableOf(vs.table);
    const Desc* bones = FindDesc(descs, "Bones");
    const Desc* weights = FindDesc(descs, "Weights");
    const Desc* offsets = FindDesc(descs, "Offsets");
    ASSERT_TRUE(bones && weights && offsets);
    // row_major float4x3: one register per row, 4 per element.
    EXPECT_EQ(bones->count, 8u);
    // WorldArray in the first test has the same float4x3 shape but is column-major and takes 3
    // registers per element, so the class tells an uploader which layout to write.
    EXPECT_EQ(bones->cls, D3DXPC_MATRIX_ROWS);
    // Bones fills 0..7, Weights 8..10 and Offsets 11..12.
    EXPECT_EQ(weights->index, 8u);
    EXPECT_EQ(weights->count, 3u);  // a register per element
    EXPECT_EQ(offsets->index, 11u);
    // Two float2 values would fit in one register, yet each element takes its own.
    EXPECT_EQ(offsets->count, 2u);
}

TEST(D3DXCompileShader, ScalarsTakeWholeRegisters) {
    // HLSL packing would put B in A's register; Direct3D 9 gives each its own.
    Compiled ps;
    Compile(ps, R"(float A; float B; float3 C = {1, 2, 3};
        float4 main() : COLOR { return float4(A, B, C.x, C.z); })",
            "ps_2_0");
    ASSERT_EQ(ps.hr, D3D_OK) << ps.errors;
    EXPECT_EQ(ValidateGlsl("", ps.blob.glsl), "") << ps.blob.glsl;
    const std::vector<Desc> descs = TableOf(ps.table);
    ASSERT_EQ(descs.size(), 3u);
    EXPECT_EQ(FindDesc(descs, "B")->index, 1u);
    // C follows at register 2 and stays in the table despite its default value.
    EXPECT_EQ(FindDesc(descs, "C")->index, 2u);
    // Offsets are 16 bytes per register: B at register 1 gives 16 and C at register 2 gives 32.
    EXPECT_NE(ps.blob.glsl.find("offset = 16"), std::string::npos) << ps.blob.glsl;
    EXPECT_NE(ps.blob.glsl.find("offset = 32"), std::string::npos) << ps.blob.glsl;
}

// Structures take consecutive registers member by member (unused members too), arrays of them
// repeat the run; sampler arrays take consecutive stages; int and bool uniforms get their own
// register files in the table and read as 0 in the program.
TEST(D3DXCompileShader, StructuresSamplerArraysAndIntegerRegisters) {
    // Detail claims s0 although it is declared after Layers, so fixed registers must be set aside
    // before the free ones are handed out; Layers then gets s1 and s2.
    const char* source = R"(
struct Light { float3 direction; float4 colour; float4x4 frame; float unused; float strength; };
struct Lamp { float4 tint; Light light; };
float4 First;
Light Sun;
Lamp Lamps[2];
sampler2D Layers[2];
sampler2D Detail : register(s0);
int Count;
int2 Pair;
bool Enabled;
float4 main(float2 uv : TEXCOORD0) : COLOR {
    float4 c = tex2D(Layers[0], uv) * Sun.colour * Sun.strength + tex2D(Layers[1], uv) * First;
    c += mul(float4(Sun.direction, 1), Sun.frame) + Lamps[1].light.colour + Lamps[0].tint + tex2D(Detail, uv);
    if (Enabled) c *= 2;
    return c + Count + float4(Pair, 0, 0);
}
)";
    Compiled ps;
    Compile(ps, source, "ps_2_0");
    ASSERT_EQ(ps.hr, D3D_OK) << ps.errors;
    EXPECT_EQ(ValidateGlsl(ps.blob.glsl), "") << ps.blob.glsl;
    const std::vector<Desc> table = TableOf(ps.table);
    // Light: direction 0, colour 1, frame 2..5, unused 6, strength 7; Lamp: tint 0, light 1..8.
    const struct {
        const char* name;
        UINT set, index, count, elements, type, cls;
    } expected[] = {
        {"First", D3DXRS_FLOAT4, 0, 1, 1, D3DXPT_FLOAT, D3DXPC_VECTOR},
        {"Sun", D3DXRS_FLOAT4, 1, 8, 1, D3DXPT_VOID, D3DXPC_STRUCT},
        {"Lamps", D3DXRS_FLOAT4, 9, 18, 2, D3DXPT_VOID, D3DXPC_STRUCT},
        {"Enabled", D3DXRS_BOOL, 0, 1, 1, D3DXPT_BOOL, D3DXPC_SCALAR},
        {"Count", D3DXRS_INT4, 0, 1, 1, D3DXPT_INT, D3DXPC_SCALAR},
        {"Pair", D3DXRS_INT4, 1, 1, 1, D3DXPT_INT, D3DXPC_VECTOR},
        {"Detail", D3DXRS_SAMPLER, 0, 1, 1, D3DXPT_SAMPLER2D, D3DXPC_OBJECT},
        {"Layers", D3DXRS_SAMPLER, 1, 2, 2, D3DXPT_SAMPLER2D, D3DXPC_OBJECT},
    };
    // With equal sizes, finding every expected name below also shows that there are no further
    // entries.
    ASSERT_EQ(table.size(), std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const Desc* d = FindDesc(table, e.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->set, e.set);
        EXPECT_EQ(d->index, e.index);
        EXPECT_EQ(d->count, e.count);
        EXPECT_EQ(d->elements, e.elements);
        EXPECT_EQ(d->type, e.type);
        EXPECT_EQ(d->cls, e.cls);
    }
    // First takes 1, Sun 8 and Lamps 2 * (1 + 8) = 18, which makes 27. The int, bool and sampler
    // registers are not part of this total.
    EXPECT_EQ(ps.blob.registerTotal, 27u);

    // Members, through the structure and through an element of the array of structures.
    auto member = [&](D3DXHANDLE parent, UINT i) {
        D3DXCONSTANT_DESC d{};
        UINT n = 1;
        EXPECT_EQ(ps.table->GetConstantDesc(ps.table->GetConstant(parent, i), &d, &n), D3D_OK);
        return d;
    };
    D3DXHANDLE sun = nullptr;
    for (UINT i = 0; i < table.size(); ++i)
        if (table[i].name == "Sun") sun = ps.table->GetConstant(nullptr, i);
    D3DXCONSTANT_DESC sunDesc{};
    UINT n = 1;
    ASSERT_EQ(ps.table->GetConstantDesc(sun, &sunDesc, &n), D3D_OK);
    // All five members count, including the one the program does not read.
    EXPECT_EQ(sunDesc.StructMembers, 5u);
    // Member indices are absolute, not relative to the structure. Sun starts at 1, so strength, at
    // 7 within Light, is reported as 8.
    const struct {
        const char* name;
        UINT index, count, cls, rows, columns;
    } members[] = {{"direction", 1, 1, D3DXPC_VECTOR, 1, 3},
                   {"colour", 2, 1, D3DXPC_VECTOR, 1, 4},
                   {"frame", 3, 4, D3DXPC_MATRIX_COLUMNS, 4, 4},
                   {"unused", 7, 1, D3DXPC_SCALAR, 1, 1},
                   {"strength", 8, 1, D3DXPC_SCALAR, 1, 1}};
    for (UINT i = 0; i < 5; ++i) {
        const D3DXCONSTANT_DESC d = member(sun, i);
        EXPECT_STREQ(d.Name, members[i].name);
        EXPECT_EQ(d.RegisterIndex, members[i].index) << members[i].name;
        EXPECT_EQ(d.RegisterCount, members[i].count) << members[i].name;
        EXPECT_EQ(d.Class, members[i].cls) << members[i].name;
        EXPECT_EQ(d.Rows, members[i].rows) << members[i].name;
        EXPECT_EQ(d.Columns, members[i].columns) << members[i].name;
    }
    EXPECT_EQ(ps.table->GetConstant(sun, 5), nullptr);
    D3DXHANDLE lamps = nullptr;
    for (UINT i = 0; i < table.size(); ++i)
        if (table[i].name == "Lamps") lamps = ps.table->GetConstant(nullptr, i);
    // An array of structures has to be entered through one of its elements before its members can
    // be reached.
    D3DXHANDLE second = ps.table->GetConstantElement(lamps, 1);
    ASSERT_NE(second, nullptr);
    const D3DXCONSTANT_DESC light = member(second, 1);
    EXPECT_STREQ(light.Name, "light");
    EXPECT_EQ(light.RegisterIndex, 19u);  // 9 + 9 + 1
    // light starts at 19 and colour is its second register, hence 20.
    EXPECT_EQ(member(ps.table->GetConstant(second, 1), 1).RegisterIndex, 20u);  // Lamps[1].light.colour
    EXPECT_EQ(ps.table->GetConstant(lamps, 0), nullptr);  // members belong to the elements

    // Sampler array elements: their own stages.
    D3DXHANDLE layers = nullptr;
    for (UINT i = 0; i < table.size(); ++i)
        if (table[i].name == "Layers") layers = ps.table->GetConstant(nullptr, i);
    D3DXCONSTANT_DESC element{};
    // Set again because the previous call wrote its result count here.
    n = 1;
    ASSERT_EQ(ps.table->GetConstantDesc(ps.table->GetConstantElement(layers, 1), &element, &n), D3D_OK);
    // Layers starts at s1, so its second element is s2.
    EXPECT_EQ(element.RegisterIndex, 2u);
    EXPECT_EQ(element.RegisterCount, 1u);

    // The same structure in a vertex program, and one with a register for its sampler array.
    Compiled vs;
    Compile(vs,
            "struct Light { float3 direction; float4 colour; }; Light L;"
            "float4 main(float4 p : POSITION, out float4 c : COLOR0) : POSITION { c = L.colour; return p; }",
            "vs_2_0");
    ASSERT_EQ(vs.hr, D3D_OK) << vs.errors;
    const std::vector<Desc> vsTable = TableOf(vs.table);
    const Desc* l = FindDesc(vsTable, "L");
    ASSERT_NE(l, nullptr);
    // Only colour is read, but the structure keeps both of its registers.
    EXPECT_EQ(l->count, 2u);
    EXPECT_EQ(ValidateGlsl(vs.blob.glsl), "") << vs.blob.glsl;
    Compiled placed;
    Compile(placed,
            "sampler2D T[3] : register(s4); float4 main(float2 t : TEXCOORD0) : COLOR { return tex2D(T[2], t); }",
            "ps_2_0");
    ASSERT_EQ(placed.hr, D3D_OK) << placed.errors;
    const std::vector<Desc> placedTable = TableOf(placed.table);
    const Desc* t = FindDesc(placedTable, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->index, 4u);
    // The program reads only T[2], yet the array holds all its stages, s4..s6.
    EXPECT_EQ(t->count, 3u);
}

}  // namespace
