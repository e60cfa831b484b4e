/*
 * Runs compiled and fixed-function shader programs against a device that draws nothing and records
 * its calls as short text lines. The tests fetch programs by source name and define list, apply
 * them to a block of shader variables through a binding cache, and compare the recorded lines, so
 * the order of the calls counts. The sources lie in a folder that the fixture fills before each
 * test. Programs are counted references in shared caches, so a test has to release what it
 * fetched: other tests count the cache entries, and the device expects no live shader when it is
 * destroyed.
 */
#include "engine/render/shader_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "engine/render/fixed_pixel_program.h"
#include "engine/render/fixed_vertex_program.h"
#include "tests/engine/render/shader_folder_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

using LogLines = testsupport::FullLogCapture;

std::string Narrow(const vzString& s) { return NarrowFromWide(s); }

// Records the device work of the programs; the program caches are the compiler's own.
class RecordingDevice : public rendertest::CompilerProgramsDevice {
public:
    // Runs when the fixture is destroyed, after the test body, so a program that a test forgot to
    // release shows up here as a failure of that test.
    ~RecordingDevice() override { EXPECT_TRUE(live.empty()) << "device shaders not released"; }

    // State numbers are written as plain decimals, so expected lines such as "RS 28=0" hold the
    // number and the value of the state.
    void SetRenderState(uint32_t s, uint32_t v) override {
        calls.push_back("RS " + std::to_string(s) + "=" + std::to_string(v));
    }
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t v) override {
        calls.push_back("TSS " + std::to_string(stage) + "." + std::to_string(type) + "=" + std::to_string(v));
    }
    void SetClipPlane(uint32_t, const float*) override {}
    bool ValidateDevice() override { return true; }

    // The returned pointer is only a number in disguise. It may be compared, recorded and
    // released, but never dereferenced.
    IDirect3DVertexShader9* CreateVertexShader(const void* code, uint32_t bytes) override {
        return reinterpret_cast<IDirect3DVertexShader9*>(Create(code, bytes));
    }
    IDirect3DPixelShader9* CreatePixelShader(const void* code, uint32_t bytes) override {
        return reinterpret_cast<IDirect3DPixelShader9*>(Create(code, bytes));
    }
    // Releasing a handle that isn't live, null included, passes silently, because erasing a
    // missing key from a set does nothing.
    void ReleaseVertexShader(IDirect3DVertexShader9* s) override { live.erase(reinterpret_cast<uintptr_t>(s)); }
    void ReleasePixelShader(IDirect3DPixelShader9* s) override { live.erase(reinterpret_cast<uintptr_t>(s)); }
    void SetVertexShader(IDirect3DVertexShader9* s) override {
        calls.push_back("VS " + std::to_string(reinterpret_cast<uintptr_t>(s)));
    }
    void SetPixelShader(IDirect3DPixelShader9* s) override {
        calls.push_back("PS " + std::to_string(reinterpret_cast<uintptr_t>(s)));
    }
    vzString PixelShaderProfile() const override { return profile; }
    uint32_t DriverFlags() const override { return flags; }
    bool SoftwareVertexProcessing() const override { return software; }
    // Keeps the new mode so that SoftwareVertexProcessing() reports it on the next Apply; without
    // that the program would switch again each time.
    void SetSoftwareVertexProcessing(bool on) override {
        software = on;
        calls.push_back(on ? "SWVP 1" : "SWVP 0");
    }
    void MoveBuffersToSystemMemory() override { calls.push_back("MOVE"); }
    // Records the register range and the variable's name but not its value, so the tests can leave
    // the data at zero.
    void SetVertexConstants(uint32_t first, uint32_t count, const vzShaderVariable* v) override {
        calls.push_back("VC " + std::to_string(first) + "+" + std::to_string(count) + " " + Narrow(v->name));
    }
    void SetPixelConstants(uint32_t first, uint32_t count, const vzShaderVariable* v) override {
        calls.push_back("PC " + std::to_string(first) + "+" + std::to_string(count) + " " + Narrow(v->name));
    }
    void SetStageTexture(uint32_t stage, vzTexture* t) override {
        calls.push_back("TEX " + std::to_string(stage) + (t ? " set" : " none"));
    }
    void UpdateTexture(vzTexture*) override { calls.push_back("UPDATE"); }
    vzString TextureName(vzTexture*) const override { return u"Stone.VZT"; }
    uint32_t MaxTextureBlendStages() const override { return blendStages; }

    // Device calls in the order they came. Tests clear it between steps to look at one step alone.
    std::vector<std::string> calls;
    std::vector<std::string> profiles;  // "vs_1_1", ... as the blobs carry them
    // Handles created and not yet released.
    std::set<uintptr_t> live;
    vzString profile = u"ps_2_0";
    // Decides how vertices are processed: with 0 a vertex program turns software processing on,
    // with 1 it turns it off again.
    uint32_t flags = 1;
    bool software = false;
    // When set, shader creation returns null although the source compiled, as on a device that
    // rejects the code.
    bool refuse = false;
    // Fixed-function pixel programs must fit into this many stages; a test lowers it to make one
    // fail.
    uint32_t blendStages = 8;

private:
    uintptr_t Create(const void* code, uint32_t bytes) {
        if (refuse) return 0;
        // The blob carries its stage (byte 6) and profile version (bytes 7 and 8).
        const uint8_t* b = static_cast<const uint8_t*>(code);
        // The length check keeps the read of byte 8 inside the blob; a shorter one still gets a
        // handle but leaves no profile. Bytes 6 to 8 holding 1, 2, 0 give "ps_2_0".
        if (bytes >= 9)
            profiles.push_back(std::string(b[6] ? "ps_" : "vs_") + std::to_string(b[7]) + "_" + std::to_string(b[8]));
        // Static, so handles go on counting across devices and tests. They start at 0x1010 and
        // none is handed out twice, so a handle is never null and a stale one can't match a newer
        // shader.
        static uintptr_t next = 0x1000;
        next += 0x10;
        live.insert(next);
        return next;
    }
};

// Uses all three matrices, so the compiler keeps the whole array in the constant table: three
// elements of four registers each, then Offset.
constexpr const char* kBones = R"(float4x4 Bones[3];
float4 Offset;
float4 main(float4 p : POSITION, float4 w : BLENDWEIGHT) : POSITION {
    return mul(p, Bones[0]) * w.x + mul(p, Bones[1]) * w.y + mul(p, Bones[2]) * w.z + Offset;
}
)";
// Asks for a higher profile than the recording device offers by default, so it compiles only
// because the target is lowered.
constexpr const char* kTinted = R"(#define COMPILE_TARGET ps_3_0
sampler2D Stone;
float4 Tint;
float4 main(float2 uv : TEXCOORD0) : COLOR {
    return tex2D(Stone, uv) * Tint;
}
)";

class ShaderCompilerTest : public rendertest::ShaderFolderTest {
protected:
    void SetUp() override {
        // Paths are given here with mixed case and forward slashes, while the tests ask for
        // upper-case names with backslashes; both have to lead to the same file. Lost.psh and
        // Broken.psh are meant to fail, the first through its include, the second through its
        // syntax.
        UseShaders({
            {"Shaders/Bones.vsh", kBones},
            {"Shaders/Tinted.psh", kTinted},
            {"Shaders/Old.psh", "#define COMPILE_TARGET ps_1_1\nfloat4 main() : COLOR { return 1; }\n"},
            {"Shaders/Target.vsh",
             "#define COMPILE_TARGET vs_2_0\nfloat4 main(float4 p : POSITION) : POSITION { return p; }\n"},
            {"Shaders/Common.h", "float4 Half() { return 0.5; }\n"},
            {"Shaders/Includes.psh", "#include \"Common.h\"\nfloat4 main() : COLOR { return Half(); }\n"},
            {"Shaders/Lost.psh", "#include \"Nowhere.h\"\nfloat4 main() : COLOR { return Half(); }\n"},
            {"Shaders/Broken.psh", "float4 main( : COLOR {\n"},
        });
    }

    RecordingDevice device;
};

}  // namespace

TEST_F(ShaderCompilerTest, ProgramsAreSharedPerNameAndDefineOrder) {
    const vzString name = u"SHADERS\\VZSPRITE.VSH";
    // The same two defines in both orders. The lists are compared as they stand, without sorting,
    // so they make two programs.
    const std::vector<vzShaderDefine> ab = {{u"A", u"1"}, {u"B", u"2"}};
    const std::vector<vzShaderDefine> ba = {{u"B", u"2"}, {u"A", u"1"}};
    vzVertexProgram* first = GetVertexProgram(&device, name, ab);
    ASSERT_NE(first, nullptr);
    vzVertexProgram* second = GetVertexProgram(&device, name, ab);
    EXPECT_EQ(first, second);
    // Every successful request adds a reference, also when the program comes from the cache, and
    // needs its own release.
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(first->defines, ab);
    vzVertexProgram* other = GetVertexProgram(&device, name, ba);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    vzVertexProgram* plain = GetVertexProgram(&device, name, {});
    EXPECT_NE(plain, first);
    // Three programs for four requests: A then B, B then A, and no defines. The count also relies
    // on the cache being empty when the test starts.
    EXPECT_EQ(VertexPrograms().size(), 3u);
    EXPECT_EQ(device.live.size(), 3u);

    // first and second are the same program. This release takes its count from 2 to 1 and it stays
    // cached; the next one removes it, after which neither pointer may be used.
    ReleaseVertexProgram(first);
    EXPECT_EQ(VertexPrograms().size(), 3u);
    ReleaseVertexProgram(second);
    // Removing an entry keeps the others in the order they were requested.
    EXPECT_EQ(VertexPrograms(), (std::vector<vzVertexProgram*>{other, plain}));
    ReleaseVertexProgram(other);
    ReleaseVertexProgram(plain);
    EXPECT_TRUE(device.live.empty());
}

// The target a source asks for, lowered to the device's best; a line that is cut short or holds
// no version is ignored.
TEST(ShaderCompilerTarget, ReadsAndLowersTheCompileTarget) {
    // A target above the device's best is lowered to it, as ps_3_0 to ps_2_0, and one below it is
    // kept. If a source has two such lines, the first one counts. Without a usable version the
    // device's best is taken: a line break or a zero byte inside the version cuts it short, and a
    // misspelt macro name doesn't count at all.
    struct Case {
        std::string text;
        const char16_t* highest;
        const char16_t* expected;
    } cases[] = {
        {"#define COMPILE_TARGET ps_3_0\n", u"ps_2_0", u"ps_2_0"},
        {"#define COMPILE_TARGET ps_1_1\n", u"ps_2_0", u"ps_1_1"},
        {"// x\n#define COMPILE_TARGET ps_2_0", u"ps_1_4", u"ps_1_4"},
        {"#define COMPILE_TARGET ps_1_4 #define COMPILE_TARGET ps_1_1", u"ps_2_0", u"ps_1_4"},
        {"float4 main() : COLOR { return 1; }", u"ps_2_0", u"ps_2_0"},
        {"#define COMPILE_TARGET ps_1_", u"ps_2_0", u"ps_2_0"},
        {"#define COMPILE_TARGET", u"ps_2_0", u"ps_2_0"},
        {"#define COMPILE_TARGET ps_x_y\n", u"ps_2_0", u"ps_2_0"},
        {"#define COMPILE_TARGET ps_2_\n0", u"ps_2_0", u"ps_2_0"},
        {"#define COMPILETARGET ps_1_1\n", u"ps_2_0", u"ps_2_0"},
        {[] {
             const char t[] = "#define COMPILE_TARGET ps_1\0_1 more text";
             // The length is passed because the text has a zero byte in the middle, where a plain
             // conversion would stop. The 1 taken off is the literal's own terminator.
             return std::string(t, sizeof(t) - 1);
         }(),
         u"ps_2_0", u"ps_2_0"},
    };
    for (const Case& c : cases) {
        // The target is already read in the constructor, so this needs neither a device nor a
        // compile.
        vzShaderCompiler compiler(u"X.PSH", c.text.data(), c.text.size(), c.highest);
        EXPECT_EQ(compiler.compileTarget, vzString(c.expected)) << c.text;
        // The compiler keeps its own copy with one zero byte added, so code that scans the text
        // always meets an end.
        EXPECT_EQ(compiler.source.size(), c.text.size() + 1);
        EXPECT_EQ(compiler.source.back(), 0);
    }
}

TEST_F(ShaderCompilerTest, ProfilesFollowTheTargetAndTheDevice) {
    const std::vector<vzShaderDefine> none;
    struct Case {
        const char16_t* name;
        const char16_t* deviceProfile;
        const char* compiled;
    } cases[] = {
        {u"SHADERS\\TINTED.PSH", u"ps_2_0", "ps_2_0"},  // asks for ps_3_0
        {u"SHADERS\\OLD.PSH", u"ps_2_0", "ps_1_1"},  // asks for ps_1_1
        {u"SHADERS\\VZLINE.PSH", u"ps_1_4", "ps_1_4"},  // asks nothing: the device's best
        {u"SHADERS\\TARGET.VSH", u"ps_2_0", "vs_1_1"},  // vertex programs ignore the line
    };
    for (const Case& c : cases) {
        device.profile = c.deviceProfile;
        // Emptied for each case, so that exactly one profile is expected: one request creates one
        // device shader.
        device.profiles.clear();
        // The extension decides which of the two caches serves the name.
        const bool vertex = vzString(c.name).EndsWith(u"VSH");
        if (vertex) {
            vzVertexProgram* p = GetVertexProgram(&device, c.name, none);
            ASSERT_NE(p, nullptr) << Narrow(c.name);
            ReleaseVertexProgram(p);
        } else {
            vzPixelProgram* p = GetPixelProgram(&device, c.name, none);
            ASSERT_NE(p, nullptr) << Narrow(c.name);
            ReleasePixelProgram(p);
        }
        EXPECT_EQ(device.profiles, std::vector<std::string>{c.compiled}) << Narrow(c.name);
    }
}

TEST_F(ShaderCompilerTest, FailuresGiveNoProgram) {
    LogLines log;
    // Includes come through the shader set; a missing one is reported and the compile goes on
    // without it (here it then fails).
    vzPixelProgram* included = GetPixelProgram(&device, u"SHADERS\\INCLUDES.PSH", {});
    // Common.h is asked for by its bare name and found in the shader folder; Half() comes from
    // there, so a program exists only if the include was read.
    EXPECT_NE(included, nullptr);
    ReleasePixelProgram(included);
    EXPECT_EQ(GetPixelProgram(&device, u"SHADERS\\LOST.PSH", {}), nullptr);
    // The missing include is reported twice, by the compiler with the name of the source being
    // compiled and by the shader set with the name it looked for.
    EXPECT_EQ(log.Count(u"vzShaderCompiler: Nowhere.h is not found while compiling SHADERS\\LOST.PSH"), 1u);
    EXPECT_TRUE(log.Contains(u"ShaderFactory: Shader ^1Nowhere.h^7 not found!"));

    // Compile errors are logged (level 2); a missing source is silent.
    log.lines.clear();
    EXPECT_EQ(GetPixelProgram(&device, u"SHADERS\\BROKEN.PSH", {}), nullptr);
    EXPECT_TRUE(log.Contains(u"vzShaderCompiler: SHADERS\\BROKEN.PSH failed to compile: "));
    log.lines.clear();
    EXPECT_EQ(GetVertexProgram(&device, u"SHADERS\\NOTHERE.VSH", {}), nullptr);
    EXPECT_TRUE(log.lines.empty());

    // A device that refuses the code: nothing is cached.
    device.refuse = true;
    EXPECT_EQ(GetVertexProgram(&device, u"SHADERS\\VZLINE.VSH", {}), nullptr);
    EXPECT_EQ(GetPixelProgram(&device, u"SHADERS\\VZLINE.PSH", {}), nullptr);
    // Both caches being empty also shows that the program released above has gone, not only that
    // the refused ones were never added.
    EXPECT_TRUE(VertexPrograms().empty());
    EXPECT_TRUE(PixelPrograms().empty());
}

// Array constants feed one variable per element; the vertex program uploads what it finds,
// reports a missing variable once per binding cache and sets the fixed states.
TEST_F(ShaderCompilerTest, VertexConstantsBindPerElement) {
    LogLines log;
    // The cast relies on a .VSH name giving a compiled program; a fixed-function one would be
    // another class.
    vzHlslVertexProgram* p = static_cast<vzHlslVertexProgram*>(GetVertexProgram(&device, u"SHADERS\\BONES.VSH", {}));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->constants.size(), 4u);
    const int32_t ids[] = {ShaderVarId(u"Bones"), ShaderVarId(u"Bones[1]"), ShaderVarId(u"Bones[2]"),
                           ShaderVarId(u"Offset")};
    // The compiler chooses where the array starts, so the test takes that register from the table
    // and checks the elements relative to it: base, base + 4 and base + 8.
    const uint32_t base = p->constants[0].firstRegister;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p->constants[i].variableId, ids[i]);
        EXPECT_EQ(p->constants[i].firstRegister, base + 4 * i);
        EXPECT_EQ(p->constants[i].registerCount, 4u);
    }
    EXPECT_EQ(p->constants[3].variableId, ids[3]);

    // The skeleton's way of naming element 0 reaches "Bones".
    vzShaderVars root, block;
    // Lookups go from the block to its parent, so one matrix is put in each to show that both are
    // reached. Bones[1] and Offset are declared in neither.
    block.SetParent(&root);
    float m[16] = {};
    root.Declare(u"Bones[0]", kShaderVarMatrix, false);
    root.SetMatrix(ShaderVarId(u"Bones[0]"), m);
    block.Declare(u"Bones[2]", kShaderVarMatrix, false);
    block.SetMatrix(ids[2], m);

    vzBindingCache cache;
    // The first Apply fills the cache and logs the two missing variables. The second sends the
    // same device calls again but logs nothing, because the cache remembers what is missing.
    p->Apply(&block, cache);
    p->Apply(&block, cache);
    const std::string vs = "VS " + std::to_string(reinterpret_cast<uintptr_t>(p->shader));
    // The shader is set first, then the constants that were found, in table order, then the fixed
    // states, where each of the stages 0 to 7 gets its own number. The matrix declared as Bones[0]
    // is recorded as Bones, since both spellings give the same id.
    const std::vector<std::string> once = {vs,
                                           "VC " + std::to_string(base) + "+4 Bones",
                                           "VC " + std::to_string(base + 8) + "+4 Bones[2]",
                                           "RS 28=0",
                                           "TSS 0.11=0",
                                           "TSS 1.11=1",
                                           "TSS 2.11=2",
                                           "TSS 3.11=3",
                                           "TSS 4.11=4",
                                           "TSS 5.11=5",
                                           "TSS 6.11=6",
                                           "TSS 7.11=7"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(device.calls, twice);
    ASSERT_EQ(cache.size(), 4u);
    // The cache has one slot per constant in table order, so slot 1 belongs to Bones[1]. The
    // marker tells "looked up and not found" apart from a slot not yet filled.
    EXPECT_EQ(cache[1], BindingMissing());
    EXPECT_EQ(log.Count(u"VertexShader Constant Bones[1] not found"), 1u);
    EXPECT_EQ(log.Count(u"VertexShader Constant Offset not found"), 1u);

    // Software vertex processing follows the driver's flags.
    device.calls.clear();
    // With flags 0 the first Apply switches software processing on and moves the buffers, and the
    // second finds it on and does nothing. With flags 1 the third switches it off, without a move.
    // That gives three lines for three calls.
    device.flags = 0;
    p->Apply(nullptr, cache);
    p->Apply(nullptr, cache);
    device.flags = 1;
    p->Apply(nullptr, cache);
    std::vector<std::string> switches;
    // Keeps only the lines about the processing mode; each Apply also records its shader and fixed
    // states.
    for (const std::string& c : device.calls)
        if (c == "SWVP 1" || c == "SWVP 0" || c == "MOVE") switches.push_back(c);
    EXPECT_EQ(switches, (std::vector<std::string>{"SWVP 1", "MOVE", "SWVP 0"}));
    ReleaseVertexProgram(p);
}

TEST_F(ShaderCompilerTest, PixelSamplersBindTextures) {
    LogLines log;
    vzHlslPixelProgram* p = static_cast<vzHlslPixelProgram*>(GetPixelProgram(&device, u"SHADERS\\TINTED.PSH", {}));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->constants.size(), 2u);
    // The order of the two constants in the table is left to the compiler, so they are told apart
    // by type, not by position.
    const vzProgramConstant& sampler = p->constants[0].type == D3DXPT_SAMPLER2D ? p->constants[0] : p->constants[1];
    const vzProgramConstant& tint = p->constants[0].type == D3DXPT_SAMPLER2D ? p->constants[1] : p->constants[0];
    EXPECT_EQ(sampler.variableId, ShaderVarId(u"Stone"));
    EXPECT_EQ(tint.variableId, ShaderVarId(u"Tint"));

    // Only the address of this int is used. The recording device never looks behind a texture
    // pointer, so any non-null address will do.
    int textureObject = 0;
    vzTexture* texture = reinterpret_cast<vzTexture*>(&textureObject);
    vzShaderVars block;
    block.Declare(u"Tint", kShaderVarBytes, false);
    const float tintValue[4] = {1, 0.5f, 0.25f, 1};
    // Sixteen bytes are four floats, one register, hence the "+1" in the recorded line.
    block.SetValue(ShaderVarId(u"Tint"), tintValue, 16);

    vzBindingCache cache;
    p->Apply(&block, cache);
    const std::string ps = "PS " + std::to_string(reinterpret_cast<uintptr_t>(p->shader));
    EXPECT_EQ(device.calls, (std::vector<std::string>{ps, "PC " + std::to_string(tint.firstRegister) + "+1 Tint"}));
    EXPECT_EQ(log.Count(u"PixelShader Constant Stone not found"), 1u);

    // Apply reports a missing variable once per cache; UpdateTextures on every call.
    p->Apply(&block, cache);
    vzBindingCache fresh;
    p->UpdateTextures(&block, fresh);
    p->UpdateTextures(&block, fresh);
    // One line from the first Apply, none from the second with the same cache, and one from each
    // of the two UpdateTextures calls.
    EXPECT_EQ(log.Count(u"PixelShader Constant Stone not found"), 3u);

    block.Declare(u"Stone", kShaderVarTexture, false);
    block.SetTexture(ShaderVarId(u"Stone"), texture);
    // Stone exists from here on, but the old cache keeps its missing mark, so the first Apply sets
    // only Tint. The fresh cache has been through UpdateTextures alone, which leaves no such mark,
    // so the next Apply looks the variable up and binds the texture. A block that gains a variable
    // later therefore needs a new cache.
    device.calls.clear();
    p->Apply(&block, cache);  // still marked missing in this cache
    p->Apply(&block, fresh);
    p->UpdateTextures(&block, fresh);
    const std::string tex = "TEX " + std::to_string(sampler.firstRegister) + " set";
    const std::string pc = "PC " + std::to_string(tint.firstRegister) + "+1 Tint";
    std::vector<std::string> expected = {ps, pc, ps};
    // Comparing addresses works because sampler refers to an element of this very vector, which
    // doesn't change in between.
    for (const vzProgramConstant& c : p->constants) expected.push_back(&c == &sampler ? tex : pc);  // table order
    expected.push_back("UPDATE");
    EXPECT_EQ(device.calls, expected);

    log.lines.clear();
    // The second line names the bound texture as the device's TextureName gives it, not the shader
    // variable.
    p->Log(&block, fresh);
    EXPECT_EQ(log.lines, (std::vector<vzString>{u"PShader = SHADERS\\TINTED.PSH", u"Using Stone.VZT"}));
    ReleasePixelProgram(p);
}

namespace {

// A constant table served from a list, for what real programs cannot show: a plain sampler
// (type 10) and a structure.
class ListTable : public ID3DXConstantTable {
public:
    // Handles given to the caller are pointers to these entries, so an entry must not move while
    // the table is in use.
    struct Entry {
        std::string name;
        uint32_t reg, count, type, elements;
    };
    explicit ListTable(std::vector<Entry> list) : top(std::move(list)) {}
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Only counts and never deletes: the table lives on the test's stack, and the count is read
    // after the program has gone.
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* d) override {
        *d = {"test", D3DPS_VERSION(2, 0), static_cast<UINT>(top.size())};
        return D3D_OK;
    }
    HRESULT GetConstantDesc(D3DXHANDLE h, D3DXCONSTANT_DESC* d, UINT* count) override {
        const Entry* e = reinterpret_cast<const Entry*>(h);
        *d = {};
        // Points into the entry's own string, so the name stays valid as long as the entry does.
        d->Name = e->name.c_str();
        d->RegisterIndex = e->reg;
        d->RegisterCount = e->count;
        d->Type = static_cast<D3DXPARAMETER_TYPE>(e->type);
        d->Elements = e->elements;
        *count = 1;
        return D3D_OK;
    }
    D3DXHANDLE GetConstant(D3DXHANDLE, UINT i) override {
        // The parent handle is ignored, since only top-level constants are asked for this way;
        // null marks the end of the list.
        return i < top.size() ? reinterpret_cast<D3DXHANDLE>(&top[i]) : nullptr;
    }
    D3DXHANDLE GetConstantElement(D3DXHANDLE h, UINT i) override {
        const Entry* e = reinterpret_cast<const Entry*>(h);
        // Also catches an entry with no elements, which would otherwise divide by zero below.
        if (i >= e->elements) return nullptr;
        // Lights has 6 registers and 3 elements, 2 for each, so its elements start at 0, 2 and 4.
        const uint32_t per = e->count / e->elements;
        // Elements keep the array's name and element count on purpose: collection must stop there.
        elements.push_back({e->name, e->reg + i * per, per, e->type, e->elements});
        return reinterpret_cast<D3DXHANDLE>(&elements.back());
    }
    std::vector<Entry> top;
    // A deque, because adding at its end leaves earlier elements where they are; a vector could
    // move them and break the handles already given out.
    std::deque<Entry> elements;
    int refs = 1;
};

}  // namespace

TEST_F(ShaderCompilerTest, ConstantTablesOfAnyShape) {
    ListTable table({{"Lights", 0, 6, D3DXPT_FLOAT, 3},
                     {"Material", 6, 3, D3DXPT_VOID, 1},
                     {"Plain", 2, 1, D3DXPT_SAMPLER, 1},
                     {"Cube", 5, 1, D3DXPT_SAMPLERCUBE, 1}});
    // Built directly, with no code and no shader, so it is in no cache and is deleted by hand
    // below. The null shader is what "PS 0" records.
    vzHlslPixelProgram* p = new vzHlslPixelProgram(&device, u"LIST.PSH", nullptr, nullptr, &table);
    // The program takes over one reference without adding its own. This second one is for it: the
    // count goes to 2 here and back to 1 when the program is deleted.
    table.AddRef();
    auto id = [](const char16_t* n) { return ShaderVarId(n); };
    ASSERT_EQ(p->constants.size(), 6u);
    const int32_t expected[] = {id(u"Lights"),   id(u"Lights[1]"), id(u"Lights[2]"),
                                id(u"Material"), id(u"Plain"),     id(u"Cube")};
    // Lights[1] and Plain both have register 2. That is no clash, as constants and samplers are
    // numbered apart.
    const uint32_t registers[] = {0, 2, 4, 6, 2, 5};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(p->constants[i].variableId, expected[i]) << i;
        EXPECT_EQ(p->constants[i].firstRegister, registers[i]) << i;
    }

    int textureObject = 0;
    vzShaderVars block;
    block.Declare(u"Plain", kShaderVarTexture, false);
    block.SetTexture(id(u"Plain"), reinterpret_cast<vzTexture*>(&textureObject));
    block.Declare(u"Cube", kShaderVarTexture, false);
    block.SetTexture(id(u"Cube"), reinterpret_cast<vzTexture*>(&textureObject));
    block.Declare(u"Material", kShaderVarFloat, false);
    vzBindingCache cache;
    LogLines log;
    p->Apply(&block, cache);
    // The three Lights are declared nowhere and send nothing. A plain sampler goes out like an
    // ordinary constant although its variable holds a texture, while the cube sampler is bound as
    // a texture to stage 5.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"PS 0", "PC 6+3 Material", "PC 2+1 Plain", "TEX 5 set"}));
    delete p;
    EXPECT_EQ(table.refs, 1);
}

TEST_F(ShaderCompilerTest, FixedFunctionProgramsAreCachedWithoutDefines) {
    folder.Put("Shaders/Water.VZLS",
               "<Root><Stage0 ColorOp=\"SelectArg1\" ColorArg1=\"Diffuse\"/>"
               "<Stage1 ColorOp=\"SelectArg1\" ColorArg1=\"Current\"/></Root>");
    const vzString name = u"SHADERS\\WATER.VZLS";
    const std::vector<vzShaderDefine> defines = {{u"FOG", u"1"}};
    vzVertexProgram* a = GetVertexProgram(&device, name, {});
    vzVertexProgram* b = GetVertexProgram(&device, name, {});
    EXPECT_EQ(a, b);
    // The .VZLS extension leads to the fixed-function class; the same name serves a vertex and a
    // pixel program, each from its own cache.
    EXPECT_NE(dynamic_cast<vzFixedVertexProgram*>(a), nullptr);
    EXPECT_EQ(a->name, name);
    // Its cached define list is empty, so a request with defines never finds it.
    vzVertexProgram* c = GetVertexProgram(&device, name, defines);
    // A second request with the same defines builds yet another program, so c and d are separate
    // and each holds one reference.
    vzVertexProgram* d = GetVertexProgram(&device, name, defines);
    EXPECT_NE(c, a);
    EXPECT_NE(c, d);
    EXPECT_TRUE(c->defines.empty());
    // A pixel program that does not fit the device (two stages need three blend stages) is not
    // cached: the next request tries again.
    device.blendStages = 2;
    EXPECT_EQ(GetPixelProgram(&device, name, {}), nullptr);
    device.blendStages = 8;
    vzPixelProgram* e = GetPixelProgram(&device, name, {});
    ASSERT_NE(dynamic_cast<vzFixedPixelProgram*>(e), nullptr);
    // This comparison fetches the program again and so adds a reference, which is why e is
    // released twice at the end.
    EXPECT_EQ(GetPixelProgram(&device, name, {}), e);
    // a and b are one program with two references, so releasing it twice in this loop is right.
    for (vzVertexProgram* p : {a, b, c, d}) ReleaseVertexProgram(p);
    ReleasePixelProgram(e);
    ReleasePixelProgram(e);
}
