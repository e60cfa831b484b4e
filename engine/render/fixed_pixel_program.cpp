// Fixed-function pixel programs: reading their stage lists and sending the stage states.
#include "engine/render/fixed_pixel_program.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/render/xml_elements.h"
#include "platform/d3d9/d3d9.h"
#include "engine/render/render_file_io.h"

namespace {

// Turns the Stage elements of an XML file into a list of stage records and replays that list as
// Direct3D texture stage states. OnElement appends records in document order during the parse, and
// a record's position is the device stage it programs; the digit in the element's name is not
// read. FitsDevice measures the finished list against the device limits before the maker hands the
// program out. Apply sends states and binds textures, UpdateTextures visits the same stages for
// their textures alone, and both resolve variables through StageVariable and the caller's cache.
// The constant marks a keyword that matched nothing.
constexpr uint32_t kUnknown = 0x7FFFFFFF;

// The stage's texture variable through cache entry i; a missing one is reported on every call.
const vzShaderVariable* StageVariable(const vzShaderVars* block, const vzShaderVariable*& entry, int32_t id) {
    if (id < 0) return nullptr;
    // The marker from BindingMissing() is not a variable to read from, so it counts as empty here
    // and the lookup runs again.
    if (!entry || entry == BindingMissing()) {
        const vzShaderVariable* v = FindShaderVar(block, id);
        if (!v) {
            LogPrintLevel2("PixelShader Constant %s not found", GetShaderVarName(id));
            // Null rather than the marker: the next call searches the block again and logs again.
            entry = nullptr;
            return nullptr;
        }
        entry = v;
    }
    // Tested on each call, not just when the entry is filled; an undeclared variable gives null
    // while its entry stays cached.
    return (entry->sizeAndFlags & kShaderVarDeclared) ? entry : nullptr;
}

}  // namespace

uint32_t TextureOpFromName(const char* value) {
    static constexpr struct {
        const char* name;
        uint32_t op;
    } kOps[] = {{"Disable", D3DTOP_DISABLE},
                {"SelectArg1", D3DTOP_SELECTARG1},
                {"SelectArg2", D3DTOP_SELECTARG2},
                {"Modulate", D3DTOP_MODULATE},
                {"Modulate2x", D3DTOP_MODULATE2X},
                {"Modulate4x", D3DTOP_MODULATE4X},
                {"Add", D3DTOP_ADD},
                {"AddSigned", D3DTOP_ADDSIGNED},
                {"AddSigned2x", D3DTOP_ADDSIGNED2X},
                {"Subtract", D3DTOP_SUBTRACT},
                {"AddSmooth", D3DTOP_ADDSMOOTH},
                {"DotProduct3", D3DTOP_DOTPRODUCT3},
                {"Mad", D3DTOP_MULTIPLYADD},
                {"Lerp", D3DTOP_LERP}};
    const std::string_view text = value ? value : "";
    uint32_t best = kUnknown;
    size_t bestLength = 0;
    for (const auto& op : kOps) {
        const size_t length = std::strlen(op.name);
        // Several keywords begin with others, so the longest match has to win: for "AddSigned2x"
        // the best goes from Add (3 letters) to AddSigned (9) to AddSigned2x (11). This also makes
        // the table's order irrelevant.
        if (length > bestLength && BeginsWithNoCase(text, op.name)) {
            best = op.op;
            bestLength = length;
        }
    }
    return best;
}

// The first match is enough because no keyword in this table begins another. Text after the
// keyword is ignored, so "Texture.Alpha" gives D3DTA_TEXTURE and the suffix is left to
// ArgModifiersFromName.
uint32_t TextureArgFromName(const char* value) {
    static constexpr struct {
        const char* name;
        uint32_t arg;
    } kArgs[] = {{"Current", D3DTA_CURRENT},   {"Diffuse", D3DTA_DIFFUSE}, {"Texture", D3DTA_TEXTURE},
                 {"Specular", D3DTA_SPECULAR}, {"TFactor", D3DTA_TFACTOR}, {"Temp", D3DTA_TEMP}};
    const std::string_view text = value ? value : "";
    for (const auto& arg : kArgs) {
        if (BeginsWithNoCase(text, arg.name)) return arg.arg;
    }
    return kUnknown;
}

// The suffixes combine in either order: "Diffuse.Complement.Alpha" gives 0x10 | 0x20 = 0x30.
uint32_t ArgModifiersFromName(const char* value) {
    const std::string_view text = value ? value : "";
    uint32_t modifiers = 0;
    if (ContainsNoCase(text, ".Alpha")) modifiers |= D3DTA_ALPHAREPLICATE;
    if (ContainsNoCase(text, ".Complement")) modifiers |= D3DTA_COMPLEMENT;
    return modifiers;
}

// Joins source and modifiers into one value: "Texture.Complement" gives 2 | 0x10 = 0x12. An
// unknown source gives the marker, whatever its suffixes.
static int32_t ArgFromName(const char* value) {
    const uint32_t arg = TextureArgFromName(value);
    if (arg == kUnknown) return static_cast<int32_t>(kUnknown);
    return static_cast<int32_t>(arg | ArgModifiersFromName(value));
}

vzFixedPixelProgram::vzFixedPixelProgram(vzRenderDevice* device) : video(device) {}

vzFixedPixelProgram::vzFixedPixelProgram(vzRenderDevice* device, const vzString& resolvedName) : video(device) {
    const std::vector<char> bytes = OpenFile(resolvedName)->ReadRest();
    LoadFromMemory(resolvedName, bytes.data(), bytes.size());
}

// Stages are appended and not cleared first, so one program object takes one file.
void vzFixedPixelProgram::LoadFromMemory(const vzString& resolvedName, const char* bytes, size_t count) {
    name = resolvedName;
    if (!ParseXmlElements(bytes, count, this, &vzFixedPixelProgram::OnElement))
        LogPrintLevel1("%s contains errors", name);
}

void vzFixedPixelProgram::OnElement(void* user, const char* element, const char** attributes) {
    auto* self = static_cast<vzFixedPixelProgram*>(user);
    if (!BeginsWithNoCase(element, "Stage")) return;
    // Added before the attributes are read, so a bare Stage element still takes its place in the
    // chain and modulates texture with diffuse by default.
    vzTextureStage& stage = self->stages.emplace_back();
    // The attributes are name, value pairs ended by a null pointer, hence the step of 2.
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        const std::string_view attribute = a[0];
        const char* value = a[1];
        if (BeginsWithNoCase(attribute, "Texture"))
            stage.texture = ShaderVarId(vzString::FromNarrow(value));
        else if (BeginsWithNoCase(attribute, "ColorOp"))
            stage.colorOp = static_cast<int32_t>(TextureOpFromName(value));
        else if (BeginsWithNoCase(attribute, "AlphaOp"))
            stage.alphaOp = static_cast<int32_t>(TextureOpFromName(value));
        else if (BeginsWithNoCase(attribute, "ResultArg"))
            stage.resultArg = ArgFromName(value);
        else if (BeginsWithNoCase(attribute, "AlphaArg0"))
            stage.alphaArg0 = ArgFromName(value);
        else if (BeginsWithNoCase(attribute, "AlphaArg1"))
            stage.alphaArg1 = ArgFromName(value);
        else if (BeginsWithNoCase(attribute, "AlphaArg2"))
            stage.alphaArg2 = ArgFromName(value);
        else if (BeginsWithNoCase(attribute, "ColorArg0"))
            stage.colorArg0 = ArgFromName(value);
        else if (BeginsWithNoCase(attribute, "ColorArg1"))
            stage.colorArg1 = ArgFromName(value);
        else if (BeginsWithNoCase(attribute, "ColorArg2"))
            stage.colorArg2 = ArgFromName(value);
    }
}

bool vzFixedPixelProgram::FitsDevice() const {
    if (!video) return false;
    // The count must stay below the limit: with 8 blend stages at most 7 pass, and the closing
    // stage that Apply disables still lies within the limit.
    if (stages.size() >= video->MaxTextureBlendStages()) return false;
    // The highest textured index decides, not the number of textures: textures on stages 0 and 3
    // need a device with at least 4. Without textures the value stays -1, which is why the
    // comparison is signed.
    int64_t lastTextured = -1;
    for (size_t i = 0; i < stages.size(); ++i) {
        if (stages[i].texture != -1) lastTextured = static_cast<int64_t>(i);
    }
    return lastTextured < static_cast<int64_t>(video->MaxSimultaneousTextures());
}

void vzFixedPixelProgram::Apply(const vzShaderVars* block, vzBindingCache& cache) {
    if (!video) return;
    // Direct3D 9 uses the texture stage states only while no pixel shader is set.
    video->SetPixelShader(nullptr);
    // The cache comes from the caller and may be new; it only grows here, so entries already
    // resolved are kept.
    if (cache.size() < stages.size()) cache.resize(stages.size(), nullptr);
    for (size_t i = 0; i < stages.size(); ++i) {
        const vzTextureStage& s = stages[i];
        const auto stage = static_cast<uint32_t>(i);
        // The states are sent without comparing them to earlier ones, so settings left in these
        // stages by another program do not matter.
        video->SetTextureStageState(stage, D3DTSS_COLOROP, static_cast<uint32_t>(s.colorOp));
        video->SetTextureStageState(stage, D3DTSS_COLORARG0, static_cast<uint32_t>(s.colorArg0));
        video->SetTextureStageState(stage, D3DTSS_COLORARG1, static_cast<uint32_t>(s.colorArg1));
        video->SetTextureStageState(stage, D3DTSS_COLORARG2, static_cast<uint32_t>(s.colorArg2));
        video->SetTextureStageState(stage, D3DTSS_ALPHAOP, static_cast<uint32_t>(s.alphaOp));
        video->SetTextureStageState(stage, D3DTSS_ALPHAARG0, static_cast<uint32_t>(s.alphaArg0));
        video->SetTextureStageState(stage, D3DTSS_ALPHAARG1, static_cast<uint32_t>(s.alphaArg1));
        video->SetTextureStageState(stage, D3DTSS_ALPHAARG2, static_cast<uint32_t>(s.alphaArg2));
        video->SetTextureStageState(stage, D3DTSS_RESULTARG, static_cast<uint32_t>(s.resultArg));
        if (const vzShaderVariable* v = StageVariable(block, cache[i], s.texture)) {
            video->SetStageTexture(stage, vzrender::TextureOf(v));
        }
    }
    // A shorter chain ends at the stage after the last.
    if (stages.size() != 8) {
        // Two stages disable stage 2, which ends the chain there; an empty list disables stage 0.
        // Direct3D 9 has stages 0 to 7, so a list of eight has none left to close.
        const auto end = static_cast<uint32_t>(stages.size());
        video->SetTextureStageState(end, D3DTSS_COLOROP, D3DTOP_DISABLE);
        video->SetTextureStageState(end, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

// Uses the same cache layout as Apply, one entry per stage, so either may run first and the other
// reuses what it resolved.
void vzFixedPixelProgram::UpdateTextures(const vzShaderVars* block, vzBindingCache& cache) {
    if (!video) return;
    if (cache.size() < stages.size()) cache.resize(stages.size(), nullptr);
    for (size_t i = 0; i < stages.size(); ++i) {
        if (const vzShaderVariable* v = StageVariable(block, cache[i], stages[i].texture)) {
            if (vzTexture* t = vzrender::TextureOf(v)) video->UpdateTexture(t);
        }
    }
}

vzPixelProgram* MakeFixedPixelProgram(vzRenderDevice* video, const vzString& resolvedName) {
    // The program is built before the test because the limits apply to the parsed list. A null
    // device fails the test too. On success the caller owns the object.
    auto* program = new vzFixedPixelProgram(video, resolvedName);
    if (!program->FitsDevice()) {
        LogPrint("%s needs more texture stages than the device has", resolvedName);
        delete program;
        return nullptr;
    }
    return program;
}
