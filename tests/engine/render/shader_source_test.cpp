/*
 * Drives vzShaderSource from XML text to the device calls it causes, with a fake device in place
 * of Direct3D. A test loads an effect from memory or from a temporary folder, then checks the
 * parsed styles, techniques, passes and fragments, or applies and validates them and reads back
 * the strings the fake device logged. Programs are counted by the fake device, which expects none
 * to be left when it is destroyed, so an effect has to be destroyed before its device. The last
 * test goes further: it writes the demo shaders to disk, loads their effects and compiles their
 * programs with D3DX. The shader folder list and the file sources are shared by the whole process,
 * so tests set them up for themselves and clear the sources at the end.
 */
#include "engine/render/shader_source.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <map>
#include <string>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "platform/d3dx/d3dx9_shader.h"
#include "tests/support/demo_data.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

using LogLines = testsupport::FullLogCapture;

std::string Narrow(const vzString& s) { return NarrowFromWide(s); }

// Records every device call in order; programs are shared per (name, defines) like the
// compiler's caches.
class FakeDevice : public vzRenderDevice {
public:
    // Besides logging, Apply notes its own name as the device's current program. That is how
    // ValidateDevice, which takes no arguments, knows which program it is judging.
    struct VertexProgram : vzVertexProgram {
        FakeDevice* device = nullptr;
        void Apply(const vzShaderVars*, vzBindingCache&) override {
            device->calls.push_back("VS " + Narrow(name));
            device->current = Narrow(name);
        }
    };
    struct PixelProgram : vzPixelProgram {
        FakeDevice* device = nullptr;
        void Apply(const vzShaderVars*, vzBindingCache&) override { device->calls.push_back("PS " + Narrow(name)); }
        void UpdateTextures(const vzShaderVars*, vzBindingCache&) override {}
    };

    // Runs after the effects are gone: in the fixture the device is a member and outlives the test
    // body's locals. A program still cached here means some fragment took a reference and did not
    // give it back.
    ~FakeDevice() override {
        EXPECT_TRUE(vertex.empty()) << "vertex programs not released";
        EXPECT_TRUE(pixel.empty()) << "pixel programs not released";
    }

    void SetRenderState(uint32_t s, uint32_t v) override {
        calls.push_back("RS " + std::to_string(s) + "=" + std::to_string(v));
    }
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t v) override {
        calls.push_back("TSS " + std::to_string(stage) + "." + std::to_string(type) + "=" + std::to_string(v));
    }
    // Logs only the first and last components, cut to whole numbers, so the plane {1, 2, 3, 4} set
    // at index 0 reads "CLIP 0 1,4". Planes that differ only in the middle components look the
    // same in the log.
    void SetClipPlane(uint32_t i, const float p[4]) override {
        calls.push_back("CLIP " + std::to_string(i) + " " + std::to_string(static_cast<int>(p[0])) + "," +
                        std::to_string(static_cast<int>(p[3])));
    }
    // The verdict depends on the vertex program alone. Names in the failing set must be in the
    // resolved form, such as SHADERS\C.VSH, because that is the name the program carries.
    bool ValidateDevice() override {
        calls.push_back("VALIDATE");
        return failing.count(current) == 0;
    }
    vzVertexProgram* GetVertexProgram(const vzString& n, const std::vector<vzShaderDefine>& d) override {
        return Get(vertex, n, d);
    }
    vzPixelProgram* GetPixelProgram(const vzString& n, const std::vector<vzShaderDefine>& d) override {
        return Get(pixel, n, d);
    }
    // The downcast holds because Get creates the concrete type for this cache; a program from
    // elsewhere must not be passed in.
    void ReleaseVertexProgram(vzVertexProgram* p) override { Release(vertex, static_cast<VertexProgram*>(p)); }
    void ReleasePixelProgram(vzPixelProgram* p) override { Release(pixel, static_cast<PixelProgram*>(p)); }

    // Holds state changes, program applications and validations. Fetching and releasing programs
    // leaves no entry, so tests see loading through the two caches and drawing through this list.
    std::vector<std::string> calls;
    std::set<std::string> failing;  // vertex programs under which validation fails
    std::string current;
    std::vector<VertexProgram*> vertex;
    std::vector<PixelProgram*> pixel;

private:
    // Compares the name exactly, case included, and the defines in order. Two spellings of one
    // file therefore share a program only if the caller resolved them to the same name first. A
    // hit adds one reference, and a new entry starts at one, owned by the caller.
    template <class P>
    P* Get(std::vector<P*>& cache, const vzString& n, const std::vector<vzShaderDefine>& d) {
        for (P* p : cache)
            if (p->name == n && p->defines == d) {
                ++p->refCount;
                return p;
            }
        P* p = new P;
        p->device = this;
        p->name = n;
        p->defines = d;
        p->refCount = 1;
        cache.push_back(p);
        return p;
    }
    // Each call gives back one reference from Get, and the last one removes the entry before
    // deleting it. The program must still be in the cache, since erasing the end iterator is
    // undefined.
    template <class P>
    void Release(std::vector<P*>& cache, P* p) {
        if (--p->refCount > 0) return;
        cache.erase(std::find(cache.begin(), cache.end(), p));
        delete p;
    }
};

// A folder of program files found through the shader set's "Shaders" folder.
class ShaderSourceTest : public ::testing::Test {
protected:
    // The files hold only "x" because the fake device never compiles them; they exist so that
    // program names can be found. They are written before Reset so that they are in place when the
    // sources are set to the folder.
    void SetUp() override {
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        for (const char* f : {"A.vsh", "A.psh", "B.vsh", "B.psh", "C.vsh", "D.vsh"})
            folder.Put(std::string("Shaders/") + f, "x");
        FileSources::Instance().Reset(folder.Path());
    }
    // The file sources are a singleton and would otherwise still refer to this test's temporary
    // folder in the next test.
    void TearDown() override { FileSources::Instance().Clear(); }

    void Load(vzShaderSource& s, const std::string& xml) {
        s.LoadFromMemory(&device, u"Test.VZS", xml.data(), xml.size());
    }

    TempFolder folder;
    FakeDevice device;
};

// Uses at() throughout, so a missing level throws and fails the test instead of reading past a
// vector. The reference points into s and lasts only while s does.
const vzShaderFragment& FragmentAt(const vzShaderSource& s, size_t style, size_t tech, size_t pass, size_t frag) {
    return s.styles.at(style).techniques.at(tech).passes.at(pass).fragments.at(frag);
}

}  // namespace

TEST_F(ShaderSourceTest, FragmentDefaultsAndKeywords) {
    vzShaderSource s;
    Load(s, R"(<e><Style/><Technique/><Pass/><Fragment/>
        <fragment srcblend="BothInvSrcAlpha" DestBlend="one" StencilFail="Set" StencilZFail="incrsat"
                  ZTest="Greater" Culling="ccw" SrcBlendAlpha="Bogus" ZWrite="0" AlphaBlend="7"
                  RefAlpha="300" TSS0="1.5" ZSlopeBias="2.5" TSSProject2="" ClipPlane="Plane0" Unknown="1"/>
        <Fragment Culling="Sideways" ZSlopeBias="2" TSS0="-1" StencilTest2="Never" StencilPass2="Decr"/>
        </e>)");
    ASSERT_EQ(s.styles.size(), 1u);
    EXPECT_EQ(s.styles[0].id, 0);
    EXPECT_EQ(s.styles[0].techniques[0].detailId, -1);
    EXPECT_EQ(s.styles[0].techniques[0].passes[0].index, 0);

    // An element without attributes shows the defaults, which are plain D3D9 values: cull 3 is
    // counterclockwise, depth function 4 is less-or-equal, comparison 8 is always, and blends 5
    // and 6 are source alpha and inverse source alpha.
    const vzShaderFragment& d = FragmentAt(s, 0, 0, 0, 0);
    EXPECT_EQ(d.vertexProgram, nullptr);
    EXPECT_EQ(d.cullMode, 3u);
    EXPECT_TRUE(d.depthWrite);
    EXPECT_EQ(d.depthFunc, 4u);
    EXPECT_EQ(d.alphaFunc, 8u);
    EXPECT_EQ(d.alphaRef, 255);
    EXPECT_FALSE(d.stencilEnable);
    EXPECT_EQ(d.stencilFail, 1u);
    EXPECT_EQ(d.stencilFunc, 8u);
    EXPECT_EQ(d.ccwStencilFunc, 8u);
    EXPECT_EQ(d.stencilRef, 255);
    EXPECT_FALSE(d.alphaBlend);
    EXPECT_EQ(d.srcBlend, 5u);
    EXPECT_EQ(d.destBlend, 6u);
    EXPECT_EQ(d.srcBlendAlpha, 2u);
    EXPECT_EQ(d.destBlendAlpha, 1u);
    EXPECT_EQ(d.blendOp, 1u);
    EXPECT_EQ(d.textureTransformFlags[2], 0u);
    EXPECT_TRUE(d.clipPlanes.empty());

    // Attribute names and keywords match in any case: srcblend and DestBlend both take effect, and
    // "incrsat" gives 4, D3DSTENCILOP_INCRSAT. The Unknown attribute does not stop the others from
    // being read.
    const vzShaderFragment& k = FragmentAt(s, 0, 0, 0, 1);
    EXPECT_EQ(k.srcBlend, 13u);
    EXPECT_EQ(k.destBlend, 2u);
    EXPECT_EQ(k.stencilFail, 3u);
    EXPECT_EQ(k.stencilZFail, 4u);
    EXPECT_EQ(k.depthFunc, 5u);
    EXPECT_EQ(k.cullMode, 3u);
    // A bad blend keyword is stored as a marker value, unlike a bad Culling, which leaves the
    // default of 3 in place.
    EXPECT_EQ(k.srcBlendAlpha, kUnknownKeyword);
    EXPECT_FALSE(k.depthWrite);
    EXPECT_TRUE(k.alphaBlend);
    // Only the low byte is kept, so 300 becomes 44; it is not clamped to 255.
    EXPECT_EQ(k.alphaRef, 300 & 0xFF);
    EXPECT_EQ(k.slopeScaledDepthBias, 2.5f);  // the later of TSS0 and ZSlopeBias
    EXPECT_EQ(k.textureTransformFlags[2], 0x100u);
    // The fragment stores the variable's id, not a plane. The value is looked up in the variables
    // handed to ApplyFragment.
    EXPECT_EQ(k.clipPlanes, std::vector<int32_t>{ShaderVarId(u"Plane0")});

    const vzShaderFragment& u = FragmentAt(s, 0, 0, 0, 2);
    EXPECT_EQ(u.cullMode, 3u);  // an unknown value leaves it
    EXPECT_EQ(u.slopeScaledDepthBias, -1.0f);
    EXPECT_EQ(u.ccwStencilFunc, 1u);
    EXPECT_EQ(u.ccwStencilPass, 8u);

    // Fragments without programs are never applied.
    vzBindingCache vc, pc;
    EXPECT_FALSE(s.ApplyFragment(0, 0, 0, 0, nullptr, vc, pc));
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(ShaderSourceTest, ContainersAttachByOrderNotNesting) {
    vzShaderSource s;
    Load(s, R"(<Effect>
        <Fragment VShader="A.vsh"/><Pass Index="5"/><Technique DetailID="9"/>
        <Style Name="WaterEffect"/>
        <Technique DetailID="2"><Define FOO="1" BAR="x"/></Technique>
        <Pass Index="33"><Fragment VShader="A.vsh" PShader="A.psh"/></Pass>
        <Define LATE="1"/>
        <Pass Index="1"><Fragment VShader="A.vsh" PShader="A.psh"/></Pass>
        <Pass Index="33"><Fragment/><Fragment/></Pass>
        <Style><Technique/></Style>
    </Effect>)");
    // The opening Fragment, Pass 5 and Technique 9 have no style before them and are dropped. What
    // follows WaterEffect attaches to the latest container of the right kind, giving one technique
    // with the passes 33, 1 and 33, and the last Style starts a second entry.
    ASSERT_EQ(s.styles.size(), 2u);
    EXPECT_EQ(s.styles[0].name, u"WaterEffect");
    // The literal pins the id itself. The comparison with StyleIdFromName would still agree if
    // that function and the loader changed together, but this line would fail.
    EXPECT_EQ(static_cast<uint32_t>(s.styles[0].id), 0x7911CC40u);
    EXPECT_EQ(s.styles[0].id, StyleIdFromName(u"WaterEffect"));
    EXPECT_EQ(s.styles[1].name, u"");
    EXPECT_EQ(s.styles[1].id, 0);
    ASSERT_EQ(s.styles[0].techniques.size(), 1u);
    const vzShaderTechnique& t = s.styles[0].techniques[0];
    EXPECT_EQ(t.detailId, 2);
    ASSERT_EQ(t.passes.size(), 3u);

    // Defines: the global list, then the Define elements; a later Define reaches later fragments only.
    std::vector<vzShaderDefine> expected = ShaderDefines();
    expected.push_back({u"FOO", u"1"});
    expected.push_back({u"BAR", u"x"});
    EXPECT_EQ(FragmentAt(s, 0, 0, 0, 0).vertexProgram->defines, expected);
    expected.push_back({u"LATE", u"1"});
    EXPECT_EQ(t.defines, expected);
    EXPECT_EQ(FragmentAt(s, 0, 0, 1, 0).vertexProgram->defines, expected);
    // Both fragments name A.vsh, but LATE was added between them, so their define lists differ and
    // the device hands out two programs.
    EXPECT_NE(FragmentAt(s, 0, 0, 0, 0).vertexProgram, FragmentAt(s, 0, 0, 1, 0).vertexProgram);
    EXPECT_EQ(FragmentAt(s, 0, 0, 0, 0).pixelProgram->name, u"SHADERS\\A.PSH");

    // Index 33 sets bit 1 but only Index 33 finds it; the first of two equal passes is used.
    EXPECT_EQ(s.PassMask(0, 0), (1u << 1) | (1u << 1));
    // The mask has 32 bits, so 33 lands on bit 33 - 32 = 1, the same bit as index 1. FindPass
    // compares the full index, which keeps the two passes apart.
    EXPECT_EQ(s.FindPass(0, 0, 33), &t.passes[0]);
    // The first pass with index 33 has one fragment and the second has two, so a count of 1 shows
    // which of them was chosen.
    EXPECT_EQ(s.FragmentCount(0, 0, 33), 1);
    EXPECT_EQ(s.FindPass(0, 0, 1), &t.passes[1]);
    EXPECT_EQ(s.FindPass(0, 0, 7), &t.passes[0]);  // none matches: the first pass
    EXPECT_EQ(s.PassMask(1, 0), 0u);
    // The second style's technique has no passes at all, so there is no first pass to fall back on
    // and the count is 0.
    EXPECT_EQ(s.FragmentCount(1, 0, 0), 0);
    // Indexes out of range name nothing.
    for (int32_t style : {-1, 2, 1000}) {
        EXPECT_EQ(s.PassMask(style, 0), 0u);
        EXPECT_EQ(s.FindPass(style, 0, 0), nullptr);
    }
    EXPECT_EQ(s.FindPass(0, 1, 0), nullptr);
    EXPECT_EQ(s.FindPass(0, -1, 0), nullptr);
}

TEST_F(ShaderSourceTest, ProgramsAreSharedAndReleased) {
    LogLines log;
    {
        vzShaderSource s;
        Load(s, R"(<E><Style/><Technique/><Pass>
            <Fragment VShader="A.vsh" PShader="A.psh"/>
            <Fragment VShader="a.VSH" PShader="Missing.psh"/>
            <Fragment VShader="B.vsh" vshader="A.vsh" PShader="A.psh"/>
            </Pass></E>)");
        EXPECT_TRUE(log.Has(u"ShaderFactory: Shader ^1Missing.psh^7 not found while compiling Test.VZS!"));
        ASSERT_EQ(device.vertex.size(), 1u);  // the name resolves the same in any case
        // The three references are A.vsh, a.VSH and the third fragment, where the later vshader
        // attribute replaces B.vsh. With one vertex program in the cache, the replaced B.vsh holds
        // no reference either. A.psh has two, because the missing pixel program leaves a null
        // pointer.
        EXPECT_EQ(device.vertex[0]->refCount, 3);
        EXPECT_EQ(device.pixel[0]->refCount, 2);
        EXPECT_EQ(FragmentAt(s, 0, 0, 0, 1).pixelProgram, nullptr);
    }
    // The inner block has ended, so the effect's destructor has run and must have returned all
    // five references.
    EXPECT_TRUE(device.vertex.empty());
    EXPECT_TRUE(device.pixel.empty());
}

TEST_F(ShaderSourceTest, ApplyFragmentSendsEveryStateInOrder) {
    vzShaderSource s;
    Load(s, R"(<E><Style/><Technique/><Pass>
        <Fragment VShader="A.vsh" PShader="A.psh" Culling="None" ZBias="0.5" ZSlopeBias="-2" ZWrite="0"
                  ZTest="Always" AlphaTest="Greater" RefAlpha="128" StencilEnable="1" StencilFail="Zero"
                  StencilZFail="Invert" StencilPass="Set" StencilTest="Equal" StencilEnable2="1"
                  StencilFail2="Incr" StencilZFail2="Decr" StencilPass2="Keep" StencilTest2="Less"
                  RefStencil="3" StencilMask="15" StencilWriteMask="240" AlphaBlend="1" SrcBlend="One"
                  DestBlend="One" SeperateAlphaBlend="1" SrcBlendAlpha="Zero" DestBlendAlpha="InvSrcAlpha"
                  TSSProject1="1" ClipPlane="Water" clipplane="Missing" CLIPPLANE="Short"/>
        <Fragment VShader="A.vsh" PShader="A.psh" AlphaTest="Always" RefAlpha="7" StencilEnable="1"/>
        </Pass></E>)");
    vzShaderVars vars;
    float plane[4] = {1, 2, 3, 4};
    vars.Declare(u"Water", kShaderVarBytes, true);
    vars.SetValue(ShaderVarId(u"Water"), plane, 16);
    vars.Declare(u"Short", kShaderVarFloat, false);  // one float is no plane
    vzBindingCache vc, pc;
    ASSERT_TRUE(s.ApplyFragment(0, 0, 0, 0, &vars, vc, pc));
    // D3D9 takes float render states as the raw bits of the float in a 32-bit integer, so 0.5 is
    // expected as 0x3F000000, or 1056964608, and not as a rounded number.
    const std::string bias = std::to_string(std::bit_cast<uint32_t>(0.5f));
    const std::string slope = std::to_string(std::bit_cast<uint32_t>(-2.0f));
    // Compares the whole sequence, so an extra, missing or reordered call fails. The numbers are
    // the D3D9 state values, for example 22 for cull mode and 152 for the clip plane mask. Of the
    // three clip planes only Water is usable: it goes to index 0, and the mask 1 enables just that
    // one.
    EXPECT_EQ(
        device.calls,
        (std::vector<std::string>{
            "VS SHADERS\\A.VSH", "PS SHADERS\\A.PSH", "RS 22=1",    "RS 195=" + bias, "RS 175=" + slope, "RS 14=0",
            "RS 23=8",           "RS 15=1",           "RS 25=5",    "RS 24=128",      "RS 52=1",         "RS 53=2",
            "RS 54=6",           "RS 55=3",           "RS 56=3",    "RS 185=1",       "RS 186=7",        "RS 187=8",
            "RS 188=1",          "RS 189=2",          "RS 57=3",    "RS 58=15",       "RS 59=240",       "RS 27=1",
            "RS 19=2",           "RS 20=2",           "RS 206=1",   "RS 207=1",       "RS 208=6",        "RS 171=1",
            "TSS 0.24=0",        "TSS 1.24=256",      "TSS 2.24=0", "TSS 3.24=0",     "CLIP 0 1,4",      "RS 152=1"}));

    device.calls.clear();
    // The second fragment shows which states are skipped. AlphaTest "Always" switches the test
    // off, so its function and the reference 7 are not sent; the counterclockwise stencil states,
    // the blend factors and the separate alpha factors are left out in the same way. Switches are
    // still sent as 0, including the clip mask, so nothing stays enabled from the fragment before.
    ASSERT_TRUE(s.ApplyFragment(0, 0, 0, 1, nullptr, vc, pc));
    EXPECT_EQ(device.calls, (std::vector<std::string>{
                                "VS SHADERS\\A.VSH", "PS SHADERS\\A.PSH", "RS 22=3",    "RS 195=0",   "RS 175=0",
                                "RS 14=1",           "RS 23=4",           "RS 15=0",    "RS 52=1",    "RS 53=1",
                                "RS 54=1",           "RS 55=1",           "RS 56=8",    "RS 185=0",   "RS 57=255",
                                "RS 58=255",         "RS 59=255",         "RS 27=0",    "RS 206=0",   "RS 171=1",
                                "TSS 0.24=0",        "TSS 1.24=0",        "TSS 2.24=0", "TSS 3.24=0", "RS 152=0"}));

    device.calls.clear();
    // The pass has two fragments, so index 2 is just past the end. A refused call must fail before
    // it touches the device, which the empty log confirms.
    EXPECT_FALSE(s.ApplyFragment(0, 0, 0, 2, nullptr, vc, pc));
    EXPECT_FALSE(s.ApplyFragment(0, 0, 0, -1, nullptr, vc, pc));
    EXPECT_FALSE(s.ApplyFragment(3, 0, 0, 0, nullptr, vc, pc));
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(ShaderSourceTest, ValidationPicksTheTechniqueOfTheDetailLevel) {
    LogLines log;
    vzShaderSource s;
    Load(s, R"(<E><Style Name="Main">
        <Technique DetailID="1"><Pass><Fragment VShader="A.vsh" PShader="A.psh"/></Pass></Technique>
        <Technique DetailID="3"><Pass><Fragment VShader="B.vsh" PShader="B.psh"/></Pass></Technique>
        <Technique DetailID="1"><Pass><Fragment VShader="C.vsh" PShader="A.psh"/></Pass></Technique>
        <Technique DetailID="0"><Pass><Fragment VShader="D.vsh" PShader="A.psh"/>
                                      <Fragment VShader="D.vsh" PShader="B.psh"/></Pass></Technique>
        </Style></E>)");
    // Level 2: no DetailID 2, so the last technique with 1 (index 2); it fails, the next is tried.
    s.detailLevel = 2;
    device.failing = {"SHADERS\\C.VSH"};
    // The technique index goes both ways: the caller passes its current choice and gets back the
    // one that validated, or -1.
    int32_t t = 0;
    EXPECT_TRUE(s.ValidateTechnique(0, t, 0, nullptr));
    EXPECT_EQ(t, 3);
    EXPECT_FALSE(s.styles[0].techniques[2].validated);
    EXPECT_TRUE(s.styles[0].techniques[3].validated);
    // Technique 2 has one fragment and fails on it. Technique 3 has two fragments, and both are
    // applied and validated, which makes 1 + 2 = 3 calls.
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "VALIDATE"), 3);  // C, then D twice

    device.calls.clear();
    // t still holds 3 from the call before, and that technique is marked as validated.
    EXPECT_TRUE(s.ValidateTechnique(0, t, 0, nullptr));  // already validated: no device work
    EXPECT_TRUE(device.calls.empty());

    // Level 0: technique 0 first, whatever its DetailID.
    s.ResetValidation();
    s.detailLevel = 0;
    // Technique 3 is both the incoming choice and the one whose DetailID is 0, so getting 0 back
    // shows that neither of these decides at level 0.
    t = 3;
    EXPECT_TRUE(s.ValidateTechnique(0, t, 0, nullptr));
    EXPECT_EQ(t, 0);

    // Level 3 with everything from technique 1 on failing: -1 and the log line.
    s.ResetValidation();
    s.detailLevel = 3;
    // The search starts at technique 1, the one with DetailID 3, and moves only forward through 2
    // and 3. Technique 0 uses A.vsh, which would pass, but the search does not wrap around to it.
    device.failing = {"SHADERS\\B.VSH", "SHADERS\\C.VSH", "SHADERS\\D.VSH"};
    EXPECT_FALSE(s.ValidateTechnique(0, t, 0, nullptr));
    EXPECT_EQ(t, -1);
    EXPECT_TRUE(log.Has(u"Shader 'Test.VZS', style 'Main' failed to validate"));

    // A style index out of range is refused, never used.
    t = 0;
    // The effect has one style, so index 1 is the first one out of range. The index still comes
    // back as -1, so a caller cannot go on with the old value of 0.
    EXPECT_FALSE(s.ValidateTechnique(1, t, 0, nullptr));
    EXPECT_EQ(t, -1);
    EXPECT_FALSE(s.ValidateTechnique(-1, t, 0, nullptr));
}

TEST_F(ShaderSourceTest, DamagedFilesKeepWhatCameFirst) {
    folder.Put("Shaders/Empty.VZS", "");
    // The text breaks off inside a tag, with its containers still open. The complete part before
    // the break has to survive: one style, and a pass with index 4, whose mask is 1 << 4 = 16,
    // holding one fragment.
    folder.Put(
        "Shaders/Cut.VZS",
        "<E><Style Name=\"One\"><Technique><Pass Index=\"4\"><Fragment VShader=\"A.vsh\" PShader=\"A.psh\"/><Sty");
    LogLines log;
    vzShaderSource empty;
    empty.Load(&device, u"Shaders\\Empty.VZS");
    EXPECT_EQ(empty.StyleCount(), 0);
    EXPECT_TRUE(log.Has(u"D3D9Video: Shaders\\Empty.VZS contains errors"));
    // One Load of an empty file writes this line exactly six times, and the effect is still
    // reported as created, with no styles.
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), u"D3D9Video: Loading Shaders\\Empty.VZS"), 6);
    EXPECT_TRUE(log.Has(u"D3D9Video: Shaders\\Empty.VZS created"));

    vzShaderSource cut;
    cut.Load(&device, u"Shaders\\Cut.VZS");
    EXPECT_TRUE(log.Has(u"D3D9Video: Shaders\\Cut.VZS contains errors"));
    ASSERT_EQ(cut.StyleCount(), 1);
    EXPECT_EQ(cut.PassMask(0, 0), 1u << 4);
    EXPECT_EQ(cut.FragmentCount(0, 0, 4), 1);
    vzString name;
    cut.GetName(name);
    EXPECT_EQ(name, u"Shaders\\Cut.VZS");

    vzShaderSource missing;
    missing.Load(&device, u"Shaders\\Nothing.VZS");
    EXPECT_EQ(missing.StyleCount(), 0);
}

// The demo effects load, name programs that exist, and those programs compile for the profiles
// the engine uses.
TEST(DemoShaders, EffectsLoadAndProgramsCompile) {
    TempFolder folder;
    folder.MakeFolder("Shaders");
    // WriteShaders is given no folder, so the temporary one is made current around the call. The
    // working directory belongs to the whole process and is put back at once, before other code
    // can depend on it.
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(folder.Path());
    demodata::Output out;
    demodata::WriteShaders(out);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(out.errors.empty());
    // The lit models' headlight styles draw with the car-light programs of the vehicle effects.
    for (const demodata::ShaderFile& f : demodata::VehicleEffectShaderFiles())
        std::ofstream(folder.Path() + "/Shaders/" + f.name) << f.text;
    FileSources::Instance().Reset(folder.Path());
    testsupport::AddFolderOnce(ShaderResources(), u"Shaders");

    for (const demodata::ShaderFile& f : demodata::ShaderFiles()) {
        const std::string name = f.name;
        // The comparison is case sensitive. Files ending in .VZS are loaded as effects, those in
        // .vsh compile as vertex programs, and whatever else is listed compiles as a pixel
        // program.
        const std::string ext = name.substr(name.size() - 4);
        if (ext == ".VZS") {
            // Declared before the effect so that it is destroyed after it, and its destructor then
            // checks the releases for this file alone. Its failing set is empty, so validation
            // here tests the structure of the effect and not the hardware.
            FakeDevice device;
            LogLines log;
            vzShaderSource s;
            s.Load(&device, ShaderResources().Find(WideFromNarrow(f.name), true));
            // A missing program does not make Load fail; it only leaves a null pointer and a log
            // line, so the log is where it shows.
            for (const vzString& line : log.lines) EXPECT_EQ(line.find(u"not found"), vzString::npos) << name;
            // The lit models also draw in the headlights' pass: into the shadow map, and lit by
            // the beam with or without the shadow. The sky dome draws lit in pass 1 alone.
            const bool lit = name == "vzMesh_Lit.VZS" || name == "vzSky.VZS";
            ASSERT_EQ(s.StyleCount(), name == "vzMesh_Lit.VZS" ? 4 : 1) << name;
            int32_t t = -1;
            // Lit effects are validated in pass 1 and the rest in pass 0, which matches the masks
            // below: 1 << 1 = 2 and 1 << 0 = 1.
            EXPECT_TRUE(s.ValidateTechnique(0, t, lit ? 1 : 0, nullptr)) << name;
            EXPECT_EQ(t, 0) << name;
            EXPECT_EQ(s.PassMask(0, 0), lit ? 2u : 1u) << name;
            continue;
        }
        const bool vertex = ext == ".vsh";
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        ID3DXConstantTable* table = nullptr;
        // The length counts the terminating zero as well. These are the real D3DX compiler and
        // profiles, so a program that is too long or too new for vs_1_1 or ps_2_0 fails here.
        const HRESULT hr = D3DXCompileShader(f.text, static_cast<UINT>(std::strlen(f.text) + 1), nullptr, nullptr,
                                             "main", vertex ? "vs_1_1" : "ps_2_0", 0, &code, &errors, &table);
        EXPECT_EQ(hr, D3D_OK) << name << ": " << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        // The three outputs are COM objects owned by the caller. Each is tested by itself, because
        // a failed compile may return only the error text and a good one may return no messages.
        if (code) code->Release();
        if (errors) errors->Release();
        if (table) table->Release();
    }
    // This test has no fixture and so no TearDown; the sources are cleared here, before the
    // temporary folder goes out of scope.
    FileSources::Instance().Clear();
}
