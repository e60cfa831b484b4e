/*
 * Runs vzD3D9Shader against a recording device and effect files in a test folder. Creating an
 * object loads or shares an effect and, when the file is found, registers the object with the
 * device. Selecting a style and a detail level then decides which technique is current, and
 * BeginPass followed by ApplyFragment or ApplyAllPasses pushes its programs and states to the
 * device. The tests read the result from the recorded device calls, the global lists of loaded
 * effects and programs, and the object's own tables. Effects, programs and the detail level are
 * shared by the whole process, so each test has to release its objects before teardown.
 */
#include "engine/render/shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "engine/render/shader_compiler.h"
#include "tests/engine/render/shader_folder_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

using LogLines = testsupport::FullLogCapture;

// The compiler's real programs over a device that records states and keeps the shader list.
class ListDevice : public rendertest::CompilerProgramsDevice {
public:
    // The fixture owns the device and outlives the locals of a test body, so any pointer still
    // listed here belongs to a shader that did not unregister itself.
    ~ListDevice() override { EXPECT_TRUE(shaders.empty()); }
    void SetRenderState(uint32_t s, uint32_t v) override {
        // Only the cull mode is kept, one entry per call including repeats. The sequence therefore
        // shows which fragments were applied and in what order.
        if (s == D3DRS_CULLMODE) culls.push_back(v);
    }
    void SetTextureStageState(uint32_t, uint32_t, uint32_t) override {}
    void SetClipPlane(uint32_t, const float*) override {}
    bool ValidateDevice() override {
        // Validation succeeds on every call, so a technique can only be rejected for a reason
        // found before the device is asked, such as a program that failed to load.
        ++validations;
        return true;
    }
    IDirect3DVertexShader9* CreateVertexShader(const void*, uint32_t) override {
        // A non-null address that this device only stores for comparison. It differs from the
        // pixel shader's value, so the two handles cannot be confused.
        return reinterpret_cast<IDirect3DVertexShader9*>(uintptr_t{0x100});
    }
    IDirect3DPixelShader9* CreatePixelShader(const void*, uint32_t) override {
        return reinterpret_cast<IDirect3DPixelShader9*>(uintptr_t{0x200});
    }
    void SetVertexShader(IDirect3DVertexShader9* s) override { vertexShader = s; }
    void SetPixelShader(IDirect3DPixelShader9* s) override { pixelShader = s; }
    void AddShader(vzShader* s) override { shaders.push_back(s); }
    // The shader must be in the list: erasing the end iterator is undefined. An object that was
    // never added, such as a clone, must not arrive here.
    void RemoveShader(vzShader* s) override { shaders.erase(std::find(shaders.begin(), shaders.end(), s)); }

    // Borrowed pointers in the order of registration; the tests own the objects.
    std::vector<vzShader*> shaders;
    std::vector<uint32_t> culls;
    int validations = 0;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
};

// Style 0 has three techniques for picking by DetailID. The passes of its last technique are out
// of number order and skip number 2, and their cull modes tell the fragments apart. Style 1 has
// the empty name and a single pass numbered 5, and style 2 has no technique at all.
constexpr const char* kStyles = R"(<Effect>
  <Style Name="Water">
    <Technique DetailID="0"><Pass Index="0"><Fragment VShader="vzLine.vsh" PShader="vzLine.psh"/></Pass></Technique>
    <Technique DetailID="4"><Pass Index="3"><Fragment VShader="vzLine.vsh" PShader="vzLine.psh"/></Pass></Technique>
    <Technique DetailID="8">
      <Pass Index="1"><Fragment VShader="vzLine.vsh" PShader="vzLine.psh" Culling="CW"/></Pass>
      <Pass Index="0"><Fragment VShader="vzLine.vsh" PShader="vzLine.psh" Culling="None"/>
                      <Fragment VShader="vzLine.vsh" PShader="vzLine.psh" Culling="CCW"/></Pass>
      <Pass Index="35"><Fragment VShader="vzLine.vsh" PShader="vzLine.psh"/></Pass>
    </Technique>
  </Style>
  <Style Name=""><Technique><Pass Index="5"><Fragment VShader="vzLine.vsh" PShader="vzLine.psh"/></Pass></Technique></Style>
  <Style Name="Bare"/>
</Effect>
)";

// Technique 0 names a program that does not exist, technique 1 one whose include is missing;
// technique 2 works.
constexpr const char* kFallback = R"(<Effect><Style Name="">
  <Technique DetailID="0"><Pass><Fragment VShader="Gone.vsh" PShader="vzLine.psh"/></Pass></Technique>
  <Technique DetailID="1"><Pass><Fragment VShader="vzLine.vsh" PShader="Lost.psh"/></Pass></Technique>
  <Technique DetailID="2"><Pass><Fragment VShader="vzLine.vsh" PShader="vzLine.psh"/></Pass></Technique>
</Style></Effect>
)";

class ShaderTest : public rendertest::ShaderFolderTest {
protected:
    void SetUp() override {
        UseShaders({
            {"Shaders/Styles.VZS", kStyles},
            {"Shaders/Fallback.VZS", kFallback},
            {"Shaders/Lost.psh", "#include \"Nowhere.h\"\nfloat4 main() : COLOR { return Half(); }\n"},
        });
    }
    void TearDown() override {
        // Locals of the test body are gone by now, so an effect that is still loaded means a
        // reference was not given back.
        EXPECT_TRUE(LoadedEffects().empty());
        // The detail level is global and new effects start at it. Without this reset a level set
        // in one test would change the technique chosen in the next.
        SetShaderDetail(0);
        ShaderFolderTest::TearDown();
    }

    // The caller owns the object. It must go before the fixture's device, because a registered
    // shader removes itself from that device when it is destroyed.
    std::unique_ptr<vzD3D9Shader> Create(const char16_t* name) {
        return std::unique_ptr<vzD3D9Shader>(vzD3D9Shader::Create(&device, name));
    }

    ListDevice device;
};

}  // namespace

TEST_F(ShaderTest, ObjectsShareTheEffectAndItsPrograms) {
    auto a = Create(u"vzSprite_Alpha.VZS");
    // The other spelling reaches the same effect: file names are compared without regard to case.
    auto b = Create(u"VZSPRITE_ALPHA.vzs");
    ASSERT_NE(a->source, nullptr);
    EXPECT_EQ(a->source, b->source);
    EXPECT_EQ(a->source->refCount, 2);
    EXPECT_EQ(LoadedEffects().size(), 1u);
    EXPECT_EQ(device.shaders, (std::vector<vzShader*>{a.get(), b.get()}));
    vzString name;
    // The reported name is the resolved one, in upper case and with its folder, not the name
    // passed to Create.
    EXPECT_EQ(a->GetName(name), u"SHADERS\\VZSPRITE_ALPHA.VZS");

    // Another effect over the same programs and defines shares them.
    auto add = Create(u"vzSprite_Add.VZS");
    EXPECT_EQ(LoadedEffects().size(), 2u);
    ASSERT_EQ(VertexPrograms().size(), 1u);
    // References are counted per effect, not per object: a, b and add are three objects, but a and
    // b share one effect, which leaves two.
    EXPECT_EQ(VertexPrograms()[0]->refCount, 2);
    add.reset();

    // A clone shares the effect but is not in the driver's list.
    std::unique_ptr<vzShader> clone(a->Clone());
    auto* c = static_cast<vzD3D9Shader*>(clone.get());
    EXPECT_EQ(c->source, a->source);
    // One reference each for a, b and the clone.
    EXPECT_EQ(a->source->refCount, 3);
    EXPECT_EQ(device.shaders.size(), 2u);
    clone.reset();
    a.reset();
    // The effect has to survive the object that first loaded it; b still holds the last reference.
    EXPECT_EQ(LoadedEffects().size(), 1u);
    EXPECT_EQ(b->source->refCount, 1);
    b.reset();
    EXPECT_TRUE(device.shaders.empty());
}

TEST_F(ShaderTest, AnUnresolvedFileGivesAnObjectThatDrawsNothing) {
    LogLines log;
    auto s = Create(u"Nothing.VZS");
    EXPECT_TRUE(log.Has(u"ShaderFactory: Shader ^1Nothing.VZS^7 not found!"));
    EXPECT_EQ(s->source, nullptr);
    EXPECT_TRUE(device.shaders.empty());
    // Filled beforehand, so an empty result cannot come from a string that was empty anyway.
    vzString name = u"x";
    EXPECT_EQ(s->GetName(name), u"");
    // The object counts as valid even without an effect, so this call does not reveal a file that
    // was not found.
    EXPECT_TRUE(s->IsValid());
    EXPECT_FALSE(s->SelectStyle(u""));
    EXPECT_FALSE(s->SelectStyleIndex(0));
    EXPECT_FALSE(s->SelectStyleId(0));
    s->SetDetailLevel(1);
    // The answer has three values: -1 when there is no technique to ask about, 0 before validation
    // and 1 after it.
    EXPECT_EQ(s->IsStyleValidated(0, 0), -1);
    EXPECT_EQ(s->GetPassMask(0), 0u);
    EXPECT_EQ(s->Revalidate(), -1);
    EXPECT_EQ(s->StyleIndexFromId(0), -1);
    // The driver may run the whole draw sequence on such an object. Each step has to tolerate the
    // null source, and the checks below show that the device was not touched.
    s->BeginPass(0, kCurrentStyle);
    EXPECT_EQ(s->FragmentCount(0, kCurrentStyle), 0);
    s->ApplyFragment(0, 0, kCurrentStyle);
    s->ApplyAllPasses();
    std::unique_ptr<vzShader> clone(s->Clone());
    EXPECT_EQ(static_cast<vzD3D9Shader*>(clone.get())->source, nullptr);
    EXPECT_EQ(device.vertexShader, nullptr);
    EXPECT_EQ(device.validations, 0);
}

TEST_F(ShaderTest, StylesAndDetailLevels) {
    auto s = Create(u"Styles.VZS");
    const int32_t water = StyleIdFromName(u"Water");
    ASSERT_EQ(s->styleTable.size(), 3u);
    EXPECT_EQ(s->currentStyle, 0);

    // Style id 0 selects the style named "" (index 1); as a query it means the current style.
    EXPECT_EQ(s->GetPassMask(0), 1u);
    EXPECT_TRUE(s->SelectStyleId(0));
    EXPECT_EQ(s->currentStyle, 1);
    EXPECT_EQ(s->GetPassMask(0), 1u << 5);
    // The answer is the marker for the current style, not index 1, although a style with the empty
    // name exists there.
    EXPECT_EQ(s->StyleIndexFromId(0), kCurrentStyle);
    EXPECT_EQ(s->StyleIndexFromId(water), 0);
    EXPECT_EQ(s->StyleIndexFromId(12345), -1);
    EXPECT_FALSE(s->SelectStyleId(12345));
    EXPECT_EQ(s->currentStyle, 1);

    // Names are exact; indexes are range-checked and a refused one changes nothing.
    EXPECT_FALSE(s->SelectStyle(u"water"));
    EXPECT_TRUE(s->SelectStyle(u"Water"));
    EXPECT_EQ(s->currentStyle, 0);
    // With three styles the valid indexes are 0 to 2, so 3 is the first one past the end.
    for (int32_t bad : {3, -1, -2, 1000}) {
        EXPECT_FALSE(s->SelectStyleIndex(bad)) << bad;
        EXPECT_EQ(s->currentStyle, 0);
    }
    EXPECT_TRUE(s->SelectStyleIndex(2));
    EXPECT_EQ(s->currentStyle, 2);

    // A style without techniques: technique -1, nothing to draw.
    s->SetDetailLevel(0);
    EXPECT_EQ(s->styleTable[2].technique, -1);
    EXPECT_EQ(s->GetPassMask(0), 0u);
    EXPECT_EQ(s->IsStyleValidated(0, 0), -1);
    EXPECT_EQ(s->FragmentCount(0, kCurrentStyle), 0);
    EXPECT_EQ(s->Revalidate(), -1);

    // DetailIDs 0, 4, 8: the first at least the level, else the last.
    ASSERT_TRUE(s->SelectStyleIndex(0));
    // Level 5 skips DetailIDs 0 and 4 and takes 8, technique 2; level 9 is above them all and also
    // ends at the last. The levels go up and down so that a choice depending on the previous level
    // would show.
    const struct { int32_t level, technique; } levels[] = {{5, 2}, {9, 2}, {0, 0}, {4, 1}, {-3, 0}};
    for (const auto& l : levels) {
        s->SetDetailLevel(l.level);
        EXPECT_EQ(s->styleTable[0].technique, l.technique) << l.level;
    }
    s->SetDetailLevel(8);
    EXPECT_EQ(s->GetPassMask(water), (1u << 0) | (1u << 1) | (1u << 3));  // Index 35 counts as 3
    EXPECT_EQ(s->GetPassMask(0), s->GetPassMask(water));

    // Passes 0 to count - 1 in number order (a missing number takes the first pass); nothing is drawn.
    device.culls.clear();
    s->ApplyAllPasses();
    // Three passes give the numbers 0, 1 and 2. Pass 0 has two fragments, None (1) and CCW (3);
    // pass 1 is CW (2). Number 2 is missing and falls back to the first pass in the file, CW
    // again. The pass that counts as 3 lies beyond the count and is not applied.
    EXPECT_EQ(device.culls, (std::vector<uint32_t>{1, 3, 2, 2}));  // no pass 2: the first pass
}

TEST_F(ShaderTest, ValidationFallsThroughToAWorkingTechnique) {
    LogLines log;
    auto s = Create(u"Fallback.VZS");
    // Both messages are there before anything is drawn: programs are loaded together with the
    // effect, and a failed one does not stop the others.
    EXPECT_TRUE(log.Has(u"ShaderFactory: Shader ^1Gone.vsh^7 not found while compiling SHADERS\\FALLBACK.VZS!"));
    EXPECT_TRUE(log.Has(u"vzShaderCompiler: Nowhere.h is not found while compiling SHADERS\\LOST.PSH"));
    EXPECT_EQ(s->IsStyleValidated(0, 0), 0);

    const int32_t style = s->StyleIndexFromId(0);
    // The first BeginPass validates. Level 0 prefers technique 0, but techniques 0 and 1 each lack
    // a program, so the style moves on to technique 2 and keeps it.
    s->BeginPass(0, style);
    EXPECT_EQ(s->styleTable[0].technique, 2);
    EXPECT_EQ(s->IsStyleValidated(0, 0), 1);
    ASSERT_EQ(s->FragmentCount(0, style), 1);
    s->ApplyFragment(0, 0, style);
    EXPECT_NE(device.vertexShader, nullptr);
    EXPECT_NE(device.pixelShader, nullptr);

    // A new detail level drops every validation; the next draw validates again.
    const int before = device.validations;
    // The call reaches effects that are already loaded, not just those created later.
    SetShaderDetail(2);
    EXPECT_EQ(s->source->detailLevel, 2);
    EXPECT_EQ(s->IsStyleValidated(0, 0), 0);
    // Returns the index of the technique that passed, or -1 when the style has none.
    EXPECT_EQ(s->Revalidate(), 2);
    EXPECT_EQ(s->IsStyleValidated(0, 0), 1);
    // Only growth is checked, which leaves open how many device calls one validation makes.
    EXPECT_GT(device.validations, before);

    // A new effect starts at the global level.
    auto line = Create(u"vzLine.VZS");
    EXPECT_EQ(line->source->detailLevel, 2);
}

TEST_F(ShaderTest, ANewParentClearsTheBindingCaches) {
    auto s = Create(u"vzSprite_Solid.VZS");
    vzShaderVars world, other;
    float m[16] = {};
    world.Declare(u"World", kShaderVarMatrix, false);
    world.SetMatrix(ShaderVarId(u"World"), m);
    s->SetParent(&world);
    // BeginPass must come first because it settles the technique; ApplyFragment then looks the
    // variables up and fills the caches.
    s->BeginPass(0, kCurrentStyle);
    s->ApplyFragment(0, 0, kCurrentStyle);
    // A reference into the object's own table, so the checks after each SetParent see the live
    // caches.
    const vzD3D9Shader::Binding& b = s->styleTable[0].techniques[0].passes[0].bindings[0];
    ASSERT_EQ(b.vertexCache.size(), 1u);
    EXPECT_EQ(b.vertexCache[0], world.FindOwn(ShaderVarId(u"World")));
    ASSERT_EQ(b.pixelCache.size(), 1u);
    // A failed look-up is remembered with its own marker. Null means something else, namely that
    // the variable has not been looked up yet.
    EXPECT_EQ(b.pixelCache[0], BindingMissing());  // no "Tex0" anywhere

    // Setting the same parent again keeps the caches, so repeated calls do not cost new look-ups.
    s->SetParent(&world);
    EXPECT_EQ(b.pixelCache[0], BindingMissing());
    s->SetParent(&other);
    EXPECT_EQ(s->parent, &other);
    // The entry stays but is null again, which forces a new look-up. A kept pointer would still
    // lead to a variable of the old parent.
    EXPECT_EQ(b.vertexCache, vzBindingCache{nullptr});
    EXPECT_EQ(b.pixelCache, vzBindingCache{nullptr});
}

// The driver runs a shader object through the draw protocol of the base class.
TEST_F(ShaderTest, TheDrawProtocolRunsThroughTheBaseClass) {
    vzShader* s = vzD3D9Shader::Create(&device, u"vzLine.VZS");
    EXPECT_EQ(device.shaders, std::vector<vzShader*>{s});
    const int32_t style = s->StyleIndexFromId(0);
    EXPECT_EQ(style, kCurrentStyle);
    EXPECT_EQ(s->StyleIndexFromId(99), -1);
    s->BeginPass(0, style);
    ASSERT_EQ(s->FragmentCount(0, style), 1);
    s->ApplyFragment(0, 0, style);
    EXPECT_NE(device.vertexShader, nullptr);
    EXPECT_NE(device.pixelShader, nullptr);
    // Deleting through the base pointer must run the derived destructor, which takes the object
    // off the device's list.
    delete s;
    EXPECT_TRUE(device.shaders.empty());
}
