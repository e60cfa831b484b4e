#include "engine/render/fixed_pixel_program.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/render/xml_elements.h"

namespace {

constexpr uint32_t kUnknown = 0x7FFFFFFF;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool BeginsWith(std::string_view value, std::string_view keyword) {
    if (value.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        if (Lower(value[i]) != Lower(keyword[i])) return false;
    }
    return true;
}

bool Contains(std::string_view value, std::string_view keyword) {
    for (size_t i = 0; i + keyword.size() <= value.size(); ++i) {
        if (BeginsWith(value.substr(i), keyword)) return true;
    }
    return false;
}

// Texture-stage-state numbers.
constexpr uint32_t kColorOp = 1;
constexpr uint32_t kColorArg1 = 2;
constexpr uint32_t kColorArg2 = 3;
constexpr uint32_t kAlphaOp = 4;
constexpr uint32_t kAlphaArg1 = 5;
constexpr uint32_t kAlphaArg2 = 6;
constexpr uint32_t kColorArg0 = 26;
constexpr uint32_t kAlphaArg0 = 27;
constexpr uint32_t kResultArg = 28;

// The stage's texture variable through cache entry i; a missing one is reported on every call.
const vzShaderVariable* StageVariable(const vzShaderVars* block, const vzShaderVariable*& entry, int32_t id) {
    if (id < 0) return nullptr;
    if (!entry || entry == BindingMissing()) {
        const vzShaderVariable* v = FindShaderVar(block, id);
        if (!v) {
            LogPrintLevel2("PixelShader Constant %s not found", GetShaderVarName(id));
            entry = nullptr;
            return nullptr;
        }
        entry = v;
    }
    return (entry->sizeAndFlags & kShaderVarDeclared) ? entry : nullptr;
}

vzTexture* TextureOf(const vzShaderVariable* v) { return v->type == kShaderVarTexture ? v->Texture() : nullptr; }

}  // namespace

uint32_t TextureOpFromName(const char* value) {
    static constexpr struct {
        const char* name;
        uint32_t op;
    } kOps[] = {{"Disable", 1},    {"SelectArg1", 2},   {"SelectArg2", 3}, {"Modulate", 4},    {"Modulate2x", 5},
                {"Modulate4x", 6}, {"Add", 7},          {"AddSigned", 8},  {"AddSigned2x", 9}, {"Subtract", 10},
                {"AddSmooth", 11}, {"DotProduct3", 24}, {"Mad", 25},       {"Lerp", 26}};
    const std::string_view text = value ? value : "";
    uint32_t best = kUnknown;
    size_t bestLength = 0;
    for (const auto& op : kOps) {
        const size_t length = std::strlen(op.name);
        if (length > bestLength && BeginsWith(text, op.name)) {
            best = op.op;
            bestLength = length;
        }
    }
    return best;
}

uint32_t TextureArgFromName(const char* value) {
    static constexpr struct {
        const char* name;
        uint32_t arg;
    } kArgs[] = {{"Current", 1}, {"Diffuse", 0}, {"Texture", 2}, {"Specular", 4}, {"TFactor", 3}, {"Temp", 5}};
    const std::string_view text = value ? value : "";
    for (const auto& arg : kArgs) {
        if (BeginsWith(text, arg.name)) return arg.arg;
    }
    return kUnknown;
}

uint32_t ArgModifiersFromName(const char* value) {
    const std::string_view text = value ? value : "";
    uint32_t modifiers = 0;
    if (Contains(text, ".Alpha")) modifiers |= 0x20;
    if (Contains(text, ".Complement")) modifiers |= 0x10;
    return modifiers;
}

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

void vzFixedPixelProgram::LoadFromMemory(const vzString& resolvedName, const char* bytes, size_t count) {
    name = resolvedName;
    if (!ParseXmlElements(bytes, count, this, &vzFixedPixelProgram::OnElement))
        LogPrintLevel1("%s contains errors", name);
}

void vzFixedPixelProgram::OnElement(void* user, const char* element, const char** attributes) {
    auto* self = static_cast<vzFixedPixelProgram*>(user);
    if (!BeginsWith(element, "Stage")) return;
    vzTextureStage& stage = self->stages.emplace_back();
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        const std::string_view attribute = a[0];
        const char* value = a[1];
        if (BeginsWith(attribute, "Texture"))
            stage.texture = ShaderVarId(vzString::FromNarrow(value));
        else if (BeginsWith(attribute, "ColorOp"))
            stage.colorOp = static_cast<int32_t>(TextureOpFromName(value));
        else if (BeginsWith(attribute, "AlphaOp"))
            stage.alphaOp = static_cast<int32_t>(TextureOpFromName(value));
        else if (BeginsWith(attribute, "ResultArg"))
            stage.resultArg = ArgFromName(value);
        else if (BeginsWith(attribute, "AlphaArg0"))
            stage.alphaArg0 = ArgFromName(value);
        else if (BeginsWith(attribute, "AlphaArg1"))
            stage.alphaArg1 = ArgFromName(value);
        else if (BeginsWith(attribute, "AlphaArg2"))
            stage.alphaArg2 = ArgFromName(value);
        else if (BeginsWith(attribute, "ColorArg0"))
            stage.colorArg0 = ArgFromName(value);
        else if (BeginsWith(attribute, "ColorArg1"))
            stage.colorArg1 = ArgFromName(value);
        else if (BeginsWith(attribute, "ColorArg2"))
            stage.colorArg2 = ArgFromName(value);
    }
}

bool vzFixedPixelProgram::FitsDevice() const {
    if (!video) return false;
    if (stages.size() >= video->MaxTextureBlendStages()) return false;
    int64_t lastTextured = -1;
    for (size_t i = 0; i < stages.size(); ++i) {
        if (stages[i].texture != -1) lastTextured = static_cast<int64_t>(i);
    }
    return lastTextured < static_cast<int64_t>(video->MaxSimultaneousTextures());
}

void vzFixedPixelProgram::Apply(const vzShaderVars* block, vzBindingCache& cache) {
    if (!video) return;
    video->SetPixelShader(nullptr);
    if (cache.size() < stages.size()) cache.resize(stages.size(), nullptr);
    for (size_t i = 0; i < stages.size(); ++i) {
        const vzTextureStage& s = stages[i];
        const auto stage = static_cast<uint32_t>(i);
        video->SetTextureStageState(stage, kColorOp, static_cast<uint32_t>(s.colorOp));
        video->SetTextureStageState(stage, kColorArg0, static_cast<uint32_t>(s.colorArg0));
        video->SetTextureStageState(stage, kColorArg1, static_cast<uint32_t>(s.colorArg1));
        video->SetTextureStageState(stage, kColorArg2, static_cast<uint32_t>(s.colorArg2));
        video->SetTextureStageState(stage, kAlphaOp, static_cast<uint32_t>(s.alphaOp));
        video->SetTextureStageState(stage, kAlphaArg0, static_cast<uint32_t>(s.alphaArg0));
        video->SetTextureStageState(stage, kAlphaArg1, static_cast<uint32_t>(s.alphaArg1));
        video->SetTextureStageState(stage, kAlphaArg2, static_cast<uint32_t>(s.alphaArg2));
        video->SetTextureStageState(stage, kResultArg, static_cast<uint32_t>(s.resultArg));
        if (const vzShaderVariable* v = StageVariable(block, cache[i], s.texture)) {
            video->SetStageTexture(stage, TextureOf(v));
        }
    }
    // A shorter chain ends at the stage after the last.
    if (stages.size() != 8) {
        const auto end = static_cast<uint32_t>(stages.size());
        video->SetTextureStageState(end, kColorOp, 1);
        video->SetTextureStageState(end, kAlphaOp, 1);
    }
}

void vzFixedPixelProgram::UpdateTextures(const vzShaderVars* block, vzBindingCache& cache) {
    if (!video) return;
    if (cache.size() < stages.size()) cache.resize(stages.size(), nullptr);
    for (size_t i = 0; i < stages.size(); ++i) {
        if (const vzShaderVariable* v = StageVariable(block, cache[i], stages[i].texture)) {
            if (vzTexture* t = TextureOf(v)) video->UpdateTexture(t);
        }
    }
}

vzPixelProgram* MakeFixedPixelProgram(vzRenderDevice* video, const vzString& resolvedName) {
    auto* program = new vzFixedPixelProgram(video, resolvedName);
    if (!program->FitsDevice()) {
        LogPrint("%s needs more texture stages than the device has", resolvedName);
        delete program;
        return nullptr;
    }
    return program;
}
