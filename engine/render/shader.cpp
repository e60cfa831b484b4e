// Shader objects over shared effects, their style tables and the draw protocol.
#include "engine/render/shader.h"

#include <algorithm>

#include "engine/core/resource_set.h"

namespace {

// Lets many drawing objects share one parsed effect per resolved file name, through a list that
// the first object of a name adds to and the last one removes from. Each object mirrors the
// effect's styles, techniques, passes and fragments in its own table, which holds the technique in
// use and the binding caches. Draw calls turn a style index into an entry of that table and hand
// its technique and caches to the shared effect. Positions in the table and in the effect must
// agree, because the same numbers index both.
std::vector<vzShaderSource*>& Effects() {
    static auto* effects = new std::vector<vzShaderSource*>;
    return *effects;
}

// The level set last. An effect loaded later starts with it, so it agrees with the effects that
// were already loaded.
int32_t g_detailLevel = 0;

}  // namespace

// Walks the effects and not the objects: validation results belong to the shared effect, so one
// reset serves all its objects. The technique chosen in each object's style table is not touched
// here.
void SetShaderDetail(int32_t level) {
    g_detailLevel = level;
    for (vzShaderSource* s : Effects()) {
        s->ResetValidation();
        s->detailLevel = level;
    }
}

int32_t ShaderDetail() { return g_detailLevel; }

const std::vector<vzShaderSource*>& LoadedEffects() { return Effects(); }

vzD3D9Shader* vzD3D9Shader::Create(vzRenderDevice* video, const vzString& name) {
    vzD3D9Shader* shader = new vzD3D9Shader(video, name);
    // The flag records the entry in the driver's list, so the destructor takes out only objects
    // that were put in. Clones and directly constructed objects are not listed.
    if (shader->source && video) {
        video->AddShader(shader);
        shader->listed = true;
    }
    return shader;
}

vzD3D9Shader::vzD3D9Shader(vzRenderDevice* device, const vzString& name) : video(device) {
    // Sharing goes by the resolved name, so two spellings that resolve to the same file use one
    // effect.
    const vzString resolved = ShaderResources().Find(name, true);
    if (resolved.empty()) return;
    vzShaderSource* shared = nullptr;
    for (vzShaderSource* s : Effects())
        if (s->name == resolved) {
            shared = s;
            break;
        }
    if (!shared) {
        shared = new vzShaderSource;
        shared->Load(video, resolved);
        shared->detailLevel = g_detailLevel;
        Effects().push_back(shared);
    }
    Attach(shared);
}

vzD3D9Shader::vzD3D9Shader(vzRenderDevice* device, vzShaderSource* shared) : video(device) {
    if (shared) Attach(shared);
}

// Counts this object on the effect and lays out a table of the effect's shape. Binding caches
// start empty and grow when a program first uses them. The pass's index is copied because passes
// are later found by that value and not by their position.
void vzD3D9Shader::Attach(vzShaderSource* shared) {
    source = shared;
    ++source->refCount;
    styleTable.clear();
    for (const vzShaderStyle& s : source->styles) {
        StyleEntry& style = styleTable.emplace_back();
        for (const vzShaderTechnique& t : s.techniques) {
            TechniqueEntry& technique = style.techniques.emplace_back();
            for (const vzShaderPass& p : t.passes) {
                PassEntry& pass = technique.passes.emplace_back();
                pass.index = p.index;
                pass.bindings.resize(p.fragments.size());
            }
        }
    }
    currentStyle = 0;
}

vzD3D9Shader::~vzD3D9Shader() {
    if (!source) return;
    if (video && listed) video->RemoveShader(this);
    // The effect leaves the list before it is deleted, so a later constructor or SetShaderDetail
    // cannot meet a dangling pointer.
    if (--source->refCount <= 0) {
        std::vector<vzShaderSource*>& effects = Effects();
        const auto it = std::find(effects.begin(), effects.end(), source);
        if (it != effects.end()) effects.erase(it);
        delete source;
    }
    source = nullptr;
}

void vzD3D9Shader::SetParent(vzShaderVars* block) {
    // Cached entries point at variables found through the old parent; kept after a change, they
    // would go on feeding that block's values, even once it is destroyed. Setting the same parent
    // again keeps the caches and saves the look-ups.
    if (block != parent)
        for (StyleEntry& s : styleTable)
            for (TechniqueEntry& t : s.techniques)
                for (PassEntry& p : t.passes)
                    for (Binding& b : p.bindings) {
                        std::fill(b.vertexCache.begin(), b.vertexCache.end(), nullptr);
                        std::fill(b.pixelCache.begin(), b.pixelCache.end(), nullptr);
                    }
    parent = block;
}

// The clone shares and counts the effect but does not take over this object's parent, variables or
// selected style. It is not in the driver's list, so whoever asked for it must delete it.
vzShader* vzD3D9Shader::Clone() {
    // An object without an effect clones to another one without.
    return new vzD3D9Shader(source ? source->video : video, source);
}

const vzString& vzD3D9Shader::GetName(vzString& out) {
    if (source)
        source->GetName(out);
    else
        out.clear();
    return out;
}

bool vzD3D9Shader::SelectStyle(const vzString& name) {
    if (!source) return false;
    for (size_t i = 0; i < source->styles.size(); ++i)
        if (source->styles[i].name == name) {
            currentStyle = static_cast<int32_t>(i);
            return true;
        }
    return false;
}

bool vzD3D9Shader::SelectStyleIndex(int32_t index) {
    if (!source || index < 0 || index >= static_cast<int32_t>(styleTable.size())) return false;
    currentStyle = index;
    return true;
}

bool vzD3D9Shader::SelectStyleId(int32_t styleId) {
    if (!source) return false;
    for (size_t i = 0; i < source->styles.size(); ++i)
        if (source->styles[i].id == styleId) {
            currentStyle = static_cast<int32_t>(i);
            return true;
        }
    return false;
}

// kCurrentStyle is replaced before the range check, which then also catches the currentStyle of -1
// in an object without an effect. With 3 styles, 0 to 2 pass and 3 gives -1.
int32_t vzD3D9Shader::ResolveStyle(int32_t styleIndex) const {
    if (styleIndex == kCurrentStyle) styleIndex = currentStyle;
    if (!source || styleIndex < 0 || styleIndex >= static_cast<int32_t>(styleTable.size())) return -1;
    return styleIndex;
}

vzD3D9Shader::StyleEntry* vzD3D9Shader::Style(int32_t styleIndex) {
    const int32_t i = ResolveStyle(styleIndex);
    return i < 0 ? nullptr : &styleTable[static_cast<size_t>(i)];
}

void vzD3D9Shader::SetDetailLevel(int32_t level) {
    StyleEntry* style = Style(kCurrentStyle);
    if (!style) return;
    const std::vector<vzShaderTechnique>& techniques = source->styles[static_cast<size_t>(currentStyle)].techniques;
    const int32_t count = static_cast<int32_t>(techniques.size());
    // The last technique is the fallback, and a style without techniques gets -1. With DetailIDs
    // 10, 20 and 30, level 15 picks index 1 and level 40 keeps index 2.
    style->technique = count - 1;
    for (int32_t i = 0; i < count; ++i)
        if (techniques[static_cast<size_t>(i)].detailId >= level) {
            style->technique = i;
            break;
        }
}

int32_t vzD3D9Shader::StyleIndexFromId(int32_t styleId) const {
    if (!source) return -1;
    // Returned as the marker and not as today's index, so a caller that keeps the result follows
    // later style selections.
    if (styleId == 0) return kCurrentStyle;
    for (size_t i = 0; i < source->styles.size(); ++i)
        if (source->styles[i].id == styleId) return static_cast<int32_t>(i);
    return -1;
}

int32_t vzD3D9Shader::IsStyleValidated(int32_t, int32_t styleId) {
    const int32_t index = ResolveStyle(StyleIndexFromId(styleId));
    if (index < 0 || styleTable[static_cast<size_t>(index)].technique == -1) return -1;
    // One validated technique is enough, whether or not it is the one in use.
    for (const vzShaderTechnique& t : source->styles[static_cast<size_t>(index)].techniques)
        if (t.validated) return 1;
    return 0;
}

void vzD3D9Shader::ApplyAllPasses() {
    const int32_t style = ResolveStyle(kCurrentStyle);
    if (style < 0) return;
    StyleEntry& entry = styleTable[static_cast<size_t>(style)];
    if (entry.technique < 0 || entry.technique >= static_cast<int32_t>(entry.techniques.size())) return;
    TechniqueEntry& technique = entry.techniques[static_cast<size_t>(entry.technique)];
    if (technique.passes.empty()) return;
    const int32_t passCount = static_cast<int32_t>(technique.passes.size());
    for (int32_t i = 0; i < passCount; ++i) {
        PassEntry* pass = &technique.passes.front();
        for (PassEntry& p : technique.passes)
            if (p.index == i) {
                pass = &p;
                break;
            }
        for (size_t j = 0; j < pass->bindings.size(); ++j)
            source->ApplyFragment(style, entry.technique, i, static_cast<int32_t>(j), this,
                                  pass->bindings[j].vertexCache, pass->bindings[j].pixelCache);
    }
}

uint32_t vzD3D9Shader::GetPassMask(int32_t styleId) {
    const int32_t style = ResolveStyle(StyleIndexFromId(styleId));
    if (style < 0) return 0;
    const int32_t technique = styleTable[static_cast<size_t>(style)].technique;
    return technique < 0 ? 0 : source->PassMask(style, technique);
}

int32_t vzD3D9Shader::Revalidate() {
    StyleEntry* style = Style(kCurrentStyle);
    if (!style || style->technique == -1) return -1;
    source->ValidateTechnique(currentStyle, style->technique, 0, this);
    return style->technique;
}

void vzD3D9Shader::BeginPass(int32_t passIndex, int32_t styleIndex) {
    const int32_t style = ResolveStyle(styleIndex);
    if (style < 0) return;
    StyleEntry& entry = styleTable[static_cast<size_t>(style)];
    // With -1 there is no technique to validate, and FragmentCount then answers 0, so the draw
    // loop does nothing.
    if (entry.technique == -1) return;
    source->ValidateTechnique(style, entry.technique, passIndex, this);
}

int32_t vzD3D9Shader::FragmentCount(int32_t passIndex, int32_t styleIndex) const {
    const int32_t style = ResolveStyle(styleIndex);
    if (style < 0) return 0;
    const int32_t technique = styleTable[static_cast<size_t>(style)].technique;
    return technique < 0 ? 0 : source->FragmentCount(style, technique, passIndex);
}

void vzD3D9Shader::ApplyFragment(int32_t passIndex, int32_t fragment, int32_t styleIndex) {
    const int32_t style = ResolveStyle(styleIndex);
    if (style < 0) return;
    StyleEntry& entry = styleTable[static_cast<size_t>(style)];
    if (entry.technique < 0 || entry.technique >= static_cast<int32_t>(entry.techniques.size())) return;
    TechniqueEntry& technique = entry.techniques[static_cast<size_t>(entry.technique)];
    if (technique.passes.empty()) return;
    // The first pass stands in when no pass carries the index. With passes of index 2 and 5,
    // passIndex 5 takes the second entry and passIndex 1 falls back to the first.
    PassEntry* pass = &technique.passes.front();
    for (PassEntry& p : technique.passes)
        if (p.index == passIndex) {
            pass = &p;
            break;
        }
    if (fragment < 0 || static_cast<size_t>(fragment) >= pass->bindings.size()) return;
    Binding& b = pass->bindings[static_cast<size_t>(fragment)];
    // This object and its own caches go along with the call, so objects with different parents can
    // draw through one effect without mixing their look-ups.
    source->ApplyFragment(style, entry.technique, passIndex, fragment, this, b.vertexCache, b.pixelCache);
}
