// Fixed-function vertex and pixel programs: the file vocabulary and what Apply sends to a
// recording device (whose state caches pass on only changes, as the driver's do).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/fixed_pixel_program.h"
#include "engine/render/fixed_vertex_program.h"
#include "engine/render/shader.h"
#include "platform/win32/window.h"
#include "tests/engine/core/temp_folder.h"

namespace {

// Stands in for the render device: it stores the values the programs send and writes a log line
// for them in sent, so a test can compare both the final state and the exact order of calls.
// Render states, stage states and shaders are logged on change alone, while textures, transforms,
// materials and lights are logged on every call. An empty log after a second Apply therefore shows
// that the program itself held back the repeats of those last four.
class RecordingDevice : public vzRenderDevice {
public:
    // The call is counted before the value is compared, so renderStateCalls also sees repeats that
    // leave no entry in sent. The lighting-off test depends on this difference.
    void SetRenderState(uint32_t state, uint32_t value) override {
        ++renderStateCalls[state];
        auto it = renderStates.find(state);
        if (it == renderStates.end() || it->second != value) {
            renderStates[state] = value;
            sent.push_back("RS " + std::to_string(state) + "=" + std::to_string(value));
        }
    }
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
        // The stage goes in the high 32 bits and the state type in the low 32, so stage 1 type 4
        // becomes 0x100000004. Tests that read stageStates directly must build the key the same
        // way.
        uint64_t key = uint64_t{stage} << 32 | type;
        auto it = stageStates.find(key);
        if (it == stageStates.end() || it->second != value) {
            stageStates[key] = value;
            sent.push_back("TSS " + std::to_string(stage) + "." + std::to_string(type) + "=" + std::to_string(value));
        }
    }
    void SetClipPlane(uint32_t, const float*) override {}
    bool ValidateDevice() override { return true; }
    vzVertexProgram* GetVertexProgram(const vzString&, const std::vector<vzShaderDefine>&) override { return nullptr; }
    vzPixelProgram* GetPixelProgram(const vzString&, const std::vector<vzShaderDefine>&) override { return nullptr; }
    void ReleaseVertexProgram(vzVertexProgram*) override {}
    void ReleasePixelProgram(vzPixelProgram*) override {}
    // Setting the pointer that is already held leaves no log entry, but a change to null does,
    // which is how a switch to the fixed-function path becomes visible.
    void SetVertexShader(IDirect3DVertexShader9* s) override {
        if (s != vertexShader) sent.push_back("VS");
        vertexShader = s;
    }
    void SetPixelShader(IDirect3DPixelShader9* s) override {
        if (s != pixelShader) sent.push_back("PS");
        pixelShader = s;
    }
    uint32_t DriverFlags() const override { return 3; }
    // Not filtered: binding the same texture again is logged again, and the second Apply in
    // StagesAttributesAndApply expects exactly that for stage 1.
    void SetStageTexture(uint32_t stage, vzTexture* t) override {
        sent.push_back("TEX " + std::to_string(stage));
        textures[stage] = t;
    }
    void SetTransform(uint32_t state, const float* m) override {
        sent.push_back("TRANSFORM " + std::to_string(state));
        // Copies 16 floats of 4 bytes, so m must point at a full matrix. The copy lets a test
        // inspect the matrix after the sender's buffer is gone.
        std::memcpy(transforms[state], m, 64);
    }
    void SetMaterial(const vzD3DMaterial& m) override {
        sent.push_back("MATERIAL");
        material = m;
    }
    void SetLight(uint32_t index, const vzD3DLight& l) override {
        sent.push_back("LIGHT " + std::to_string(index));
        lights[index] = l;
    }
    void LightEnable(uint32_t index, bool on) override {
        sent.push_back("ENABLE " + std::to_string(index));
        // A call that turns a light off fails the running test, whichever test it is.
        EXPECT_TRUE(on);
    }
    uint32_t MaxTextureBlendStages() const override { return blendStages; }
    uint32_t MaxSimultaneousTextures() const override { return simultaneousTextures; }

    std::vector<std::string> sent;
    std::map<uint32_t, uint32_t> renderStates;
    std::map<uint32_t, int> renderStateCalls;
    std::map<uint64_t, uint32_t> stageStates;
    // Both shader pointers start at a made-up non-null address that is only compared. If they
    // started at null, a program's first switch to a null shader would look like no change and the
    // expected PS entry would be missing.
    IDirect3DVertexShader9* vertexShader = reinterpret_cast<IDirect3DVertexShader9*>(uintptr_t{16});
    IDirect3DPixelShader9* pixelShader = reinterpret_cast<IDirect3DPixelShader9*>(uintptr_t{16});
    std::map<uint32_t, vzTexture*> textures;
    // Indexing a state that was never sent creates a zero-filled matrix, so a check on a missing
    // transform fails on its value instead of crashing.
    std::map<uint32_t, float[16]> transforms;
    vzD3DMaterial material{};
    std::map<uint32_t, vzD3DLight> lights;
    // Tests change these two limits between calls to FitsDevice, which must therefore read them
    // afresh from the device.
    uint32_t blendStages = 8;
    uint32_t simultaneousTextures = 8;
};

// Works for both program kinds, since they share the LoadFromMemory signature. The XML comes from
// memory, so the file name passed here need not exist.
template <class Program>
void Load(Program& program, const std::string& xml) {
    program.LoadFromMemory(u"Test.VZLS", xml.data(), xml.size());
}

// Names match without regard to case, and Add and Additive are synonyms for 7. An unknown or empty
// name gives 0x7FFFFFFF rather than falling back to the default operation.
TEST(FixedPixelProgramTest, KeywordTables) {
    const std::pair<const char*, uint32_t> ops[] = {
        {"Disable", 1},        {"SelectArg1", 2}, {"selectarg2", 3},   {"Modulate", 4},  {"Modulate2x", 5},
        {"modulate4x", 6},     {"Add", 7},        {"Additive", 7},     {"AddSigned", 8}, {"AddSigned2x", 9},
        {"Subtract", 10},      {"AddSmooth", 11}, {"DotProduct3", 24}, {"Mad", 25},      {"Lerp", 26},
        {"Blend", 0x7FFFFFFF}, {"", 0x7FFFFFFF}};
    for (const auto& [name, op] : ops) EXPECT_EQ(TextureOpFromName(name), op) << name;

    // An argument is a base number plus modifier bits: Complement adds 0x10 and Alpha adds 0x20,
    // so Texture.Alpha.Complement is 2 + 0x20 + 0x10 = 0x32. An unknown base gives 0x7FFFFFFF even
    // when a valid modifier follows it.
    const std::pair<const char*, int32_t> args[] = {{"Current", 1},
                                                    {"Diffuse", 0},
                                                    {"Texture", 2},
                                                    {"Specular", 4},
                                                    {"TFactor", 3},
                                                    {"Temp", 5},
                                                    {"TFactor.Complement", 0x13},
                                                    {"Texture.Alpha.Complement", 0x32},
                                                    {"Diffuse.Alpha", 0x20},
                                                    {"current.complement", 0x11},
                                                    {"Nothing.Alpha", 0x7FFFFFFF}};
    for (const auto& [name, arg] : args) {
        // Loading needs no device, so null is enough here. Going through a whole one-stage file
        // tests the argument names by way of the attribute that carries them.
        vzFixedPixelProgram program(nullptr);
        Load(program, std::string("<Root><Stage ColorArg1=\"") + name + "\"/></Root>");
        ASSERT_EQ(program.stages.size(), 1u);
        EXPECT_EQ(program.stages[0].colorArg1, arg) << name;
    }
}

TEST(FixedPixelProgramTest, StagesAttributesAndApply) {
    vzShaderVars block;
    const int32_t texId = block.Declare(u"FixedTex0", kShaderVarTexture, false);
    // A made-up address: the recording device stores the pointer and the test compares it, and
    // neither reads through it.
    auto* texture = reinterpret_cast<vzTexture*>(uintptr_t{0x1000});
    block.SetTexture(texId, texture);

    RecordingDevice device;
    vzFixedPixelProgram program(&device);
    // Stages, Stage1 and STAGE2 all count as stages, because the element name is matched by its
    // beginning and without regard to case, while Other is skipped. FixedMissing is deliberately
    // not declared in the block yet.
    Load(program,
         "<Root><Stages/>"
         "<Stage1 Texture=\"FixedTex0\" ColorOp=\"Lerp\" ColorArg0=\"TFactor\" ColorArg1=\"Texture\""
         " ColorArg2=\"Diffuse\" AlphaOp=\"SelectArg1\" AlphaArg1=\"Texture.Alpha\" ResultArg=\"Temp\"/>"
         "<Other ColorOp=\"Add\"/><STAGE2 Texture=\"FixedMissing\"/></Root>");
    ASSERT_EQ(program.stages.size(), 3u);
    // The first element has no attributes, so it shows the defaults: modulate (4) for both
    // operations, with arguments current (1), texture (2) and diffuse (0), the result in current,
    // and -1 for no texture.
    const vzTextureStage& d = program.stages[0];  // defaults
    EXPECT_EQ(d.texture, -1);
    EXPECT_EQ(d.resultArg, 1);
    EXPECT_EQ(d.colorOp, 4);
    EXPECT_EQ(d.colorArg0, 1);
    EXPECT_EQ(d.colorArg1, 2);
    EXPECT_EQ(d.colorArg2, 0);
    EXPECT_EQ(d.alphaOp, 4);
    EXPECT_EQ(d.alphaArg1, 2);
    const vzTextureStage& s = program.stages[1];
    EXPECT_EQ(s.colorOp, 26);
    EXPECT_EQ(s.colorArg0, 3);
    EXPECT_EQ(s.alphaOp, 2);
    EXPECT_EQ(s.alphaArg1, 0x22);
    EXPECT_EQ(s.resultArg, 5);

    vzBindingCache cache;
    program.Apply(&block, cache);
    std::vector<std::string> want = {"PS"};
    // The state types in the order Apply sends them, paired index by index with the values array
    // below. For stage 1 the first two entries are TSS 1.1=26 and TSS 1.26=3.
    const uint32_t order[9] = {1, 26, 2, 3, 4, 27, 5, 6, 28};
    for (uint32_t stage = 0; stage < 3; ++stage) {
        const vzTextureStage& t = program.stages[stage];
        const int32_t values[9] = {t.colorOp,   t.colorArg0, t.colorArg1, t.colorArg2, t.alphaOp,
                                   t.alphaArg0, t.alphaArg1, t.alphaArg2, t.resultArg};
        for (int i = 0; i < 9; ++i) {
            want.push_back("TSS " + std::to_string(stage) + "." + std::to_string(order[i]) + "=" +
                           std::to_string(values[i]));
        }
        // Stage 0 names no texture and the variable of stage 2 does not exist yet, so stage 1
        // alone binds one, after its nine states.
        if (stage == 1) want.push_back("TEX 1");
    }
    // The stage after the last one gets operation 1, Disable, for colour and alpha, which ends the
    // cascade there. Without it, stages left over from a longer program would go on blending.
    want.push_back("TSS 3.1=1");
    want.push_back("TSS 3.4=1");
    EXPECT_EQ(device.sent, want);
    EXPECT_EQ(device.textures[1], texture);

    // The missing variable is looked up again on the next Apply: declared now, it is bound.
    const int32_t missingId = block.Declare(u"FixedMissing", kShaderVarTexture, false);
    block.SetTexture(missingId, texture);
    device.sent.clear();
    program.Apply(&block, cache);
    // The stage states are unchanged, so the recorder drops them. The texture of stage 1 is bound
    // again, and stage 2 now finds its variable.
    EXPECT_EQ(device.sent, (std::vector<std::string>{"TEX 1", "TEX 2"}));
}

TEST(FixedPixelProgramTest, EightStagesDisableNothingAndFitsDeviceBounds) {
    RecordingDevice device;
    vzFixedPixelProgram eight(&device);
    std::string xml = "<Root>";
    for (int i = 0; i < 8; ++i) xml += "<Stage/>";
    Load(eight, xml + "</Root>");
    ASSERT_EQ(eight.stages.size(), 8u);
    vzBindingCache cache;
    // No stage here names a texture, so Apply has no variable to look up and accepts a null block.
    eight.Apply(nullptr, cache);
    // With stages 0 to 7 all in use there is no later stage to switch off, so nothing may be sent
    // for stage 8.
    EXPECT_EQ(device.stageStates.count(uint64_t{8} << 32 | 1), 0u);
    EXPECT_FALSE(eight.FitsDevice());  // as many stages as the device blends
    // The stage count must be strictly below the limit: 8 stages fail against 8 and pass against
    // 9. The limit stays at 9 from here on, so the checks below turn on the texture limit alone.
    device.blendStages = 9;
    EXPECT_TRUE(eight.FitsDevice());

    vzFixedPixelProgram textured(&device);
    // The one texture sits on the third stage, and the program needs a limit of 3, not 1. What
    // counts is the position of the highest textured stage, not how many stages have a texture.
    Load(textured, "<Root><Stage/><Stage/><Stage Texture=\"FixedFitTex\"/></Root>");
    device.simultaneousTextures = 2;
    EXPECT_FALSE(textured.FitsDevice());
    device.simultaneousTextures = 3;
    EXPECT_TRUE(textured.FitsDevice());
    vzFixedPixelProgram untextured(&device);
    Load(untextured, "<Root><Stage/><Stage/><Stage/></Root>");
    // A program without textures fits even when the device reports no texture units at all.
    device.simultaneousTextures = 0;
    EXPECT_TRUE(untextured.FitsDevice());
}

TEST(FixedVertexProgramTest, FileVocabulary) {
    vzFixedVertexProgram program(nullptr);
    // The odd spellings are intended: RootX, SpecularX, TexC and directionalish check that longer
    // or shortened names are still accepted, and DIRECTIONAL and camspacenormal check that case
    // does not matter.
    Load(program,
         "<RootX Lighting=\"1\">"
         "<Stage TexCoordSource=\"1.CamSpaceReflection\"/><Stage TexC=\"2\"/><Stage/>"
         "<Stage TexCoordSource=\"0.camspacenormal\"/><Stage TexCoordSource=\"3.SphereMap\"/>"
         "<Stage TexCoordSource=\"1.CamSpacePosition\"/><Fogging/><SpecularX/>"
         "<Light Type=\"DIRECTIONAL\" Ambient=\"FixedAmb\" Direction=\"FixedDir\"/>"
         "<Light Type=\"directionalish\"/><Light Type=\"Positional\"/><Light Type=\"Spot\"/>"
         "<Light Type=\"Omni\"/><Light/></RootX>");
    EXPECT_TRUE(program.lighting);
    EXPECT_TRUE(program.fogging);
    EXPECT_TRUE(program.specular);
    // The low 16 bits hold the coordinate set and the high bits the source: 1.CamSpaceReflection
    // is 0x30000 + 1 = 0x30001. A bare number keeps the high bits at 0, and a stage without the
    // attribute gets 0.
    EXPECT_EQ(program.stageSources, (std::vector<int32_t>{0x30001, 2, 0, 0x10000, 0x40003, 0x20001}));
    ASSERT_EQ(program.lights.size(), 6u);
    // In file order: two directional lights (3), positional (1) and spot (2). The unknown Omni and
    // the light with no type both give 0x7FFFFFFF, yet they still take a place in the list.
    const int32_t types[6] = {3, 3, 1, 2, 0x7FFFFFFF, 0x7FFFFFFF};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(program.lights[static_cast<size_t>(i)].type, types[i]) << i;
    // Variable names become ids while loading, without any variable block. An attribute that is
    // not given stays at -1.
    EXPECT_EQ(program.lights[0].ambient, ShaderVarId(u"FixedAmb"));
    EXPECT_EQ(program.lights[0].direction, ShaderVarId(u"FixedDir"));
    EXPECT_EQ(program.lights[0].diffuse, -1);

    vzFixedVertexProgram unlit(nullptr);
    Load(unlit, "<Root Lighting=\"0\"/>");
    EXPECT_FALSE(unlit.lighting);
}

TEST(FixedVertexProgramTest, ApplySendsMaterialLightsAndOnlyChanges) {
    vzShaderVars block;
    const float emissive[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Only the alpha of 0.625 reaches the material. The colour part is replaced by one minus
    // MatEmissive, so these first three numbers must not show up in the checks.
    const float diffuse[4] = {0.1f, 0.2f, 0.3f, 0.625f};
    const float lightAmbient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const float lightSpecular[4] = {0.25f, 0.5f, 0.125f, 1.0f};
    const float direction[4] = {0.0f, -1.0f, 0.5f, 0.0f};
    float world[16] = {};
    // All sixteen elements differ, so a transposed matrix can be told from a plain copy: sent
    // element 1 must be world[4], which is 5.
    for (int i = 0; i < 16; ++i) world[i] = static_cast<float>(i + 1);
    block.SetValue(block.Declare(u"MatEmissive", kShaderVarBytes, false), emissive, 16);
    block.SetValue(block.Declare(u"MatDiffuse", kShaderVarBytes, false), diffuse, 16);
    block.SetFloat(block.Declare(u"MatShininess", kShaderVarFloat, false), 0.5f);
    block.SetValue(block.Declare(u"FixedApplyAmb", kShaderVarBytes, false), lightAmbient, 16);
    block.SetValue(block.Declare(u"FixedApplySpec", kShaderVarBytes, false), lightSpecular, 16);
    block.SetValue(block.Declare(u"FixedApplyDir", kShaderVarBytes, false), direction, 16);
    const int32_t worldId = block.Declare(u"World", kShaderVarMatrix, false);
    block.SetMatrix(worldId, world);

    RecordingDevice device;
    vzFixedVertexProgram program(&device);
    std::string xml = "<Root Lighting=\"1\"><Stage TexCoordSource=\"1\"/>";
    xml +=
        "<Light Type=\"Directional\" Ambient=\"FixedApplyAmb\" Specular=\"FixedApplySpec\" "
        "Direction=\"FixedApplyDir\"/>";
    // Adds eight lights to the one above, nine in all, one more than the program keeps.
    for (int i = 1; i < 9; ++i) xml += "<Light Type=\"Directional\" Ambient=\"FixedApplyAmb\"/>";
    Load(program, xml + "</Root>");
    EXPECT_EQ(program.lights.size(), 8u);  // the ninth is ignored

    vzBindingCache cache;
    program.Apply(&block, cache);
    EXPECT_EQ(device.vertexShader, nullptr);
    EXPECT_EQ(device.material.ambient[0], 0.25f);
    EXPECT_EQ(device.material.ambient[2], 0.75f);
    EXPECT_EQ(device.material.ambient[3], 1.0f);
    // One minus the emissive red: 1 - 0.25 = 0.75. Green and blue follow the same way, and the
    // binary fractions chosen make the exact comparison valid.
    EXPECT_EQ(device.material.diffuse[0], 0.75f);
    EXPECT_EQ(device.material.diffuse[1], 0.5f);
    EXPECT_EQ(device.material.diffuse[2], 0.25f);
    EXPECT_EQ(device.material.diffuse[3], 0.625f);
    EXPECT_EQ(device.material.specular[0], 1.0f);
    EXPECT_EQ(device.material.specular[3], 0.0f);
    EXPECT_EQ(device.material.power, 8.0f);
    EXPECT_EQ(device.transforms[256][1], 5.0f);  // transposed
    // The file asks for lighting but has no Fogging element, so state 137 is 1 and state 28 is 0.
    EXPECT_EQ(device.renderStates[137], 1u);
    EXPECT_EQ(device.renderStates[28], 0u);
    EXPECT_EQ(device.stageStates[uint64_t{0} << 32 | 11], 1u);
    EXPECT_EQ(device.lights[0].specular[1], 1.0f);  // twice the variable
    EXPECT_EQ(device.lights[0].direction[1], 1.0f);  // negated
    EXPECT_EQ(device.lights[0].direction[2], -0.5f);
    // This light names no Specular variable, so its colour is zero and does not carry over from
    // light 0.
    EXPECT_EQ(device.lights[1].specular[0], 0.0f);
    EXPECT_EQ(device.lights.size(), 8u);
    EXPECT_EQ(device.lights.count(8), 0u);

    device.sent.clear();
    program.Apply(&block, cache);
    // The recorder does not filter transforms, materials or lights, so an empty log means Apply
    // skipped them itself. The message calls front() on the log, which is fine because gtest
    // evaluates it only on failure, when the log has an entry.
    EXPECT_TRUE(device.sent.empty()) << device.sent.front();

    // After a device reset the unchanged World variable is sent again.
    ResetFixedFunctionState();
    program.Apply(&block, cache);
    EXPECT_EQ(device.sent, (std::vector<std::string>{"TRANSFORM 256"}));

    // A changed value is sent; the change count alone sends nothing.
    device.sent.clear();
    world[1] = 42.0f;
    block.SetMatrix(worldId, world);
    program.Apply(&block, cache);
    EXPECT_EQ(device.sent, (std::vector<std::string>{"TRANSFORM 256"}));
    // Element 1 of the variable arrives at index 4, since row and column are swapped on the way to
    // the device.
    EXPECT_EQ(device.transforms[256][4], 42.0f);
    device.sent.clear();
    block.SetMatrix(worldId, world);
    program.Apply(&block, cache);
    EXPECT_TRUE(device.sent.empty());
}

TEST(FixedVertexProgramTest, WithoutLightingEveryApplySetsLightingOff) {
    RecordingDevice device;
    vzFixedVertexProgram program(&device);
    Load(program, "<Root><Fogging/></Root>");
    vzShaderVars block;
    const float fog[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    block.SetValue(block.Declare(u"FogColor", kShaderVarBytes, false), fog, 16);
    vzBindingCache cache;
    program.Apply(&block, cache);
    program.Apply(&block, cache);
    // Two calls for two Applies, although the value stays 0: the program leaves it to the device's
    // state cache to drop the repeat.
    EXPECT_EQ(device.renderStateCalls[137], 2);
    EXPECT_EQ(device.renderStates[137], 0u);
    EXPECT_EQ(device.renderStates[28], 1u);
    EXPECT_EQ(device.renderStates[140], 3u);
    // Packed as alpha, red, green, blue with the fraction cut off: 0.5 x 255 = 127.5 gives 0x7F
    // and 0.25 x 255 = 63.75 gives 0x3F.
    EXPECT_EQ(device.renderStates[34], 0xFFFF7F3Fu);
    float end;
    // The render state carries the bits of a float, so they are copied back into one. Converting
    // the integer by value would give a meaningless number.
    std::memcpy(&end, &device.renderStates[37], 4);
    EXPECT_EQ(end, 10000.0f);
}

#ifdef QZ_DEMO_DATA
// The demo pair on the real driver: an effect naming "vzMesh_FixedVertex.VZLS" and
// "vzMesh_FixedPixel.VZLS" draws a lit, textured quad whose pixels follow the Direct3D 9 formulas;
// its World matrix moves it, and still does after a device reset.
TEST(FixedProgramDeviceTest, DemoPairDrawsThroughTheDriver) {
    // The last argument, 0, keeps a video driver already chosen in the environment. This has to
    // come before the window is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    constexpr int kSize = 32;
    HWND window = CreateGLWindow("fixed program test", kSize, kSize, false);
    ASSERT_NE(window, nullptr);
    TempFolder folder;
    for (const char* name : {"vzMesh_FixedVertex.VZLS", "vzMesh_FixedPixel.VZLS"}) {
        std::ifstream in(std::string(QZ_DEMO_DATA) + "/Shaders/" + name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name;
        folder.Put(std::string("Shaders/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    folder.Put("Shaders/FixedDemo.VZS",
               "<Effect><Style Name=\"\"><Technique DetailID=\"0\"><Pass Index=\"1\"><Fragment "
               "VShader=\"vzMesh_FixedVertex.VZLS\" PShader=\"vzMesh_FixedPixel.VZLS\"/></Pass></Technique></Style>"
               "</Effect>");
    // From here on Shaders/ resolves inside the temporary folder, which holds the two copied
    // programs and the effect. It must be set before CreateShader looks the effect up by name.
    FileSources::Instance().Reset(folder.Path());
    vzResourceSet& shaders = ShaderResources();
    // The resource set is shared by the whole process, so an earlier test may already have added
    // the folder, and a second entry is avoided.
    if (std::find(shaders.folders.begin(), shaders.folders.end(), vzString(u"Shaders")) == shaders.folders.end()) {
        shaders.AddFolder(u"Shaders");
    }
    {
        D3D9Video video;  // installs the fixed-function makers
        std::vector<vzTexture*> none;
        video.InitWithHandle(window, false, kSize, kSize, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        EXPECT_EQ(video.MaxTextureBlendStages(), 8u);

        vzTextureDesc desc;
        desc.format = kPixelA8R8G8B8;
        desc.width = desc.height = desc.allocWidth = desc.allocHeight = kSize;
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        // Declared after video, so this and the other owned resources below are destroyed before
        // the driver that made them.
        std::unique_ptr<vzTexture> target(video.CreateTexture(desc));
        ASSERT_NE(target, nullptr);
        desc.width = desc.height = desc.allocWidth = desc.allocHeight = 4;
        desc.renderTarget = 0;
        std::unique_ptr<vzTexture> texture(video.CreateTexture(desc));
        ASSERT_NE(texture, nullptr);
        // All 16 texels have the same colour, so the result does not depend on texture coordinates
        // or filtering. The 16 passed to UpdateFromMemory is the row size in bytes, 4 texels of 4
        // bytes.
        constexpr uint32_t kTexel = 0xFFFF8040u;
        const std::vector<uint32_t> texels(16, kTexel);
        ASSERT_TRUE(texture->UpdateFromMemory(vzIntRect{0, 0, 4, 4}, 0, texels.data(), 16, kPixelA8R8G8B8));

        vzShader* shader = video.CreateShader(u"FixedDemo.VZS");
        ASSERT_NE(shader, nullptr);
        // Material ambient = MatEmissive, diffuse = 1 - MatEmissive (alpha from MatDiffuse); one
        // directional light straight onto the quad's normal; fog colour green (no fog this near).
        const float emissive[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        const float diffuseAlpha[4] = {0, 0, 0, 1};
        const float lightAmbient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        const float lightDiffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        const float lightSpecular[4] = {0, 0, 0, 0};
        // The program negates this to (0, 0, 1), light travelling into the screen. The quad's
        // normal is (0, 0, -1), so the two face each other and the diffuse term has its full
        // weight of 1.
        const float lightDirection[4] = {0, 0, -1, 0};
        const float fog[4] = {0, 1, 0, 1};
        float world[16] = {1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // transposed: x + 0.25
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        shader->SetMatrix(shader->Declare(u"World", kShaderVarMatrix, false), world);
        shader->SetMatrix(shader->Declare(u"View", kShaderVarMatrix, false), identity);
        shader->SetMatrix(shader->Declare(u"Proj", kShaderVarMatrix, false), identity);
        shader->SetValue(shader->Declare(u"MatEmissive", kShaderVarBytes, false), emissive, 16);
        shader->SetValue(shader->Declare(u"MatDiffuse", kShaderVarBytes, false), diffuseAlpha, 16);
        shader->SetValue(shader->Declare(u"LightAmbient", kShaderVarBytes, false), lightAmbient, 16);
        shader->SetValue(shader->Declare(u"LightDiffuse", kShaderVarBytes, false), lightDiffuse, 16);
        shader->SetValue(shader->Declare(u"LightSpecular", kShaderVarBytes, false), lightSpecular, 16);
        shader->SetValue(shader->Declare(u"LightDirection", kShaderVarBytes, false), lightDirection, 16);
        shader->SetValue(shader->Declare(u"FogColor", kShaderVarBytes, false), fog, 16);
        shader->SetTexture(shader->Declare(u"Texture0", kShaderVarTexture, false), texture.get());

        // Position, normal (towards the viewer), uv: the clip-space square [-0.5, 0.5]^2 at z 0.5.
        std::unique_ptr<vzVertexDeclaration> declaration(
            video.CreateVertexDeclaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                           {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}}));
        // A vertex is 32 bytes: 12 for the position, 12 for the normal and 8 for the uv, which
        // matches the offsets 0, 12 and 24 in the declaration.
        std::unique_ptr<vzVertexBuffer> vb(video.CreateVertexBuffer(32, 6, false, true));
        ASSERT_NE(vb, nullptr);
        auto* v = static_cast<float*>(vb->Lock(0, 6, 0));
        ASSERT_NE(v, nullptr);
        const float corners[6][2] = {{-0.5f, 0.5f},  {0.5f, 0.5f}, {-0.5f, -0.5f},
                                     {-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
        for (const auto& c : corners) {
            const float vertex[8] = {c[0], c[1], 0.5f, 0, 0, -1, 0.5f, 0.5f};
            std::memcpy(v, vertex, sizeof vertex);
            v += 8;
        }
        vb->Unlock();

        auto frame = [&] {
            video.BeginScene();
            video.PushRenderTarget(target.get());
            // Blue is the background that expectBox looks for as 0xFF0000FF. The lit quad has a
            // strong red part, so it cannot be mistaken for it.
            video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 1, 1}, 1.0f, 0);
            video.SetRenderState(60, 0x80FF0000u);  // texture factor: half red
            video.SetStreamSource(0, vb.get());
            video.SetVertexDeclaration(declaration.get());
            video.SetShader(shader, 1, 0);
            video.Draw(0, 6, D3DPT_TRIANGLELIST);
            video.SetShader(nullptr, 0, 0);
            video.PopRenderTarget();
            video.EndScene();
            std::vector<int32_t> pixels;
            // A gtest ASSERT needs a function that returns void, and this lambda returns the
            // pixels, so EXPECT is used. If the read fails, the size check in expectBox catches
            // the wrong pixel count.
            EXPECT_TRUE(video.ReadRenderTarget(target.get(), pixels));
            // The pixels come as signed numbers. Converting them to unsigned makes the comparison
            // with 0xFF0000FF and the shifts below work on plain bits.
            return std::vector<uint32_t>(pixels.begin(), pixels.end());
        };
        // Columns [12, 28) and rows [8, 24): x from -0.25 to 0.75, y from 0.5 to -0.5.
        auto expectBox = [&](const std::vector<uint32_t>& pixels, const char* when) {
            ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    // Clip space maps to pixels by (x + 1) / 2 x 32, so -0.25 gives 12 and 0.75
                    // gives 28. For y the axis is flipped: 0.5 gives 8 and -0.5 gives 24.
                    const bool inside = x >= 12 && x < 28 && y >= 8 && y < 24;
                    ASSERT_EQ(pixels[static_cast<size_t>(y * kSize + x)] != 0xFF0000FFu, inside)
                        << when << " pixel " << x << "," << y;
                }
            }
        };

        std::vector<uint32_t> pixels = frame();
        expectBox(pixels, "first frame");
        // Stage 0: texture x lit colour (ambient x material ambient + light diffuse x material
        // diffuse); stage 1: lerp by the factor's alpha between the factor and stage 0.
        const double texel[3] = {1.0, 128 / 255.0, 64 / 255.0};
        const double factor[3] = {1, 0, 0};
        const double a = 128 / 255.0;
        // Column 20, row 16 is the middle of the box, well away from its edges.
        const uint32_t got = pixels[static_cast<size_t>(16 * kSize + 20)];
        for (int c = 0; c < 3; ++c) {
            // The ambient part plus the diffuse part. Red is 0.5 x 0.2 + 1.0 x 0.8 = 0.9, green
            // comes to 0.5 and blue to 0.4.
            const double lit = lightAmbient[c] * emissive[c] + lightDiffuse[c] * (1.0 - emissive[c]);
            // The factor is pure red with weight 128/255, about 0.502. Red becomes 0.502 + 0.498 x
            // 0.9, about 0.95 or 242 of 255, while green is near 32 and blue near 13. The
            // tolerance of 2 levels allows for rounding along the way.
            const double want = a * factor[c] + (1 - a) * texel[c] * lit;
            const int channel = static_cast<int>((got >> (16 - 8 * c)) & 0xFF);
            EXPECT_NEAR(channel, want * 255.0, 2.0) << "channel " << c << " of " << std::hex << got;
        }
        EXPECT_EQ(got >> 24, 0xFFu);
        // Opposite corners of the box must equal the middle exactly, since light, normal and
        // texture colour are constant over the quad.
        EXPECT_EQ(pixels[static_cast<size_t>(8 * kSize + 12)], got);
        EXPECT_EQ(pixels[static_cast<size_t>(23 * kSize + 27)], got);

        // A reset returns the device's transforms, material and lights to their defaults: the
        // same frame still comes out though no variable changed.
        video.InitWithHandle(window, false, kSize, kSize, none);
        EXPECT_EQ(frame(), pixels);
        // Unbinds the buffer, the declaration and the textures of both stages while they still
        // exist, so the driver is not left holding pointers to objects that are destroyed at the
        // end of this block.
        video.SetStreamSource(0, nullptr);
        video.SetVertexDeclaration(nullptr);
        for (uint32_t stage = 0; stage < 2; ++stage) video.SetStageTexture(stage, nullptr);
    }
    // The driver and its resources are gone by now, since their block has ended. The file sources
    // are cleared so that later tests do not look in this temporary folder, and the window goes
    // last because the driver was drawing with it.
    FileSources::Instance().Clear();
    DestroyGLWindow(window);
}
#endif

}  // namespace
