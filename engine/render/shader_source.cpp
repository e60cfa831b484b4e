// Parsing ".VZS" effect files and sending their fragments' states and programs to the device.
#include "engine/render/shader_source.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/registry.h"
#include "engine/core/resource_set.h"
#include "engine/render/xml_elements.h"

namespace {

// Keeps an effect as nested lists of styles, techniques, passes and fragments, filled straight
// from XML parser callbacks. Each element is attached to the newest parent already in the lists,
// so the order of elements in the text decides what belongs to what. Fragments obtain their
// programs during the parse and hold them until ReleasePrograms gives them back through the device
// stored in video. ValidateTechnique chooses a technique by detail level and proves it by running
// ApplyFragment on the device for each fragment of the pass. Lookups return pointers into the
// lists, which a new load invalidates.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole names, ASCII letters compared without case.
bool NamesEqualNoCase(const char* a, const char* b) {
    // Both strings advance together and the first difference ends the loop. A shorter string
    // differs at its final 0, so neither is read past its end: "Zero" against "ZeroX" stops at the
    // fifth character. Bytes outside A to Z must match exactly.
    for (;; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
        if (*a == 0) return true;
    }
}

// C atoi: leading blanks, optional sign, digits; the long result cut to 32 bits.
int32_t ReadInt(const char* text) {
    // Text without leading digits gives 0. The range of long matters: "4294967297" becomes 1 where
    // long has 64 bits, but is clamped to 2147483647 where it has 32.
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
}

// C atof stored as a float; values beyond the float range become infinities.
float ReadFloat(const char* text) {
    // The range is checked before the cast because converting a double outside the float range is
    // undefined in C++. "1e39" therefore gives INFINITY. NaN is passed on by itself, since it
    // compares false with both limits.
    const double d = std::strtod(text, nullptr);
    if (std::isnan(d)) return static_cast<float>(d);
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return static_cast<float>(d);
}

// Numbers decide, not words: "1" and "-3" are true, while "0", an empty text and "true" are false,
// because text without digits reads as 0.
bool ReadBool(const char* text) { return ReadInt(text) != 0; }
// Keeps the low eight bits instead of clamping, so "256" gives 0 and "-1" gives 255.
uint8_t ReadByte(const char* text) { return static_cast<uint8_t>(ReadInt(text) & 0xFF); }

struct Keyword {
    const char* name;
    uint32_t value;
};

// The array is taken by reference so that its length N comes from the table itself; adding a row
// needs no other change. The search is linear and the first matching row wins.
template <size_t N>
uint32_t FromTable(const Keyword (&table)[N], const char* name) {
    for (const Keyword& k : table)
        if (NamesEqualNoCase(k.name, name)) return k.value;
    // The callers store this result in the fragment like any other value, so a misspelt keyword
    // replaces the field's default rather than leaving it alone.
    return kUnknownKeyword;
}

constexpr Keyword kBlend[] = {
    {"Zero", D3DBLEND_ZERO},
    {"One", D3DBLEND_ONE},
    {"SrcColor", D3DBLEND_SRCCOLOR},
    {"InvSrcColor", D3DBLEND_INVSRCCOLOR},
    {"SrcAlpha", D3DBLEND_SRCALPHA},
    {"InvSrcAlpha", D3DBLEND_INVSRCALPHA},
    {"DestAlpha", D3DBLEND_DESTALPHA},
    {"InvDestAlpha", D3DBLEND_INVDESTALPHA},
    {"DestColor", D3DBLEND_DESTCOLOR},
    {"InvDestColor", D3DBLEND_INVDESTCOLOR},
    {"SrcAlphaSat", D3DBLEND_SRCALPHASAT},
    {"BothSrcAlpha", D3DBLEND_BOTHSRCALPHA},
    {"BothInvSrcAlpha", D3DBLEND_BOTHINVSRCALPHA},
    {"BlendFactor", D3DBLEND_BLENDFACTOR},
    {"InvBlendFactor", D3DBLEND_INVBLENDFACTOR},
};
constexpr Keyword kCompare[] = {
    {"Never", D3DCMP_NEVER},
    {"Less", D3DCMP_LESS},
    {"Equal", D3DCMP_EQUAL},
    {"LessEqual", D3DCMP_LESSEQUAL},
    {"Greater", D3DCMP_GREATER},
    {"NotEqual", D3DCMP_NOTEQUAL},
    {"GreaterEqual", D3DCMP_GREATEREQUAL},
    {"Always", D3DCMP_ALWAYS},
};
// Kept apart from the blend table because the same word can stand for different numbers: "Zero" is
// D3DBLEND_ZERO (1) there and D3DSTENCILOP_ZERO (2) here. "Set" writes the stencil reference
// value, hence D3DSTENCILOP_REPLACE.
constexpr Keyword kStencilOp[] = {
    {"Keep", D3DSTENCILOP_KEEP},       {"Zero", D3DSTENCILOP_ZERO},       {"Set", D3DSTENCILOP_REPLACE},
    {"IncrSat", D3DSTENCILOP_INCRSAT}, {"DecrSat", D3DSTENCILOP_DECRSAT}, {"Invert", D3DSTENCILOP_INVERT},
    {"Incr", D3DSTENCILOP_INCR},       {"Decr", D3DSTENCILOP_DECR},
};

// The parser takes a plain function, so the object travels through the untyped user pointer. It
// must be the same vzShaderSource that LoadFromMemory passes as this.
void StartElement(void* user, const char* element, const char** attributes) {
    static_cast<vzShaderSource*>(user)->OnElement(element, attributes);
}

}  // namespace

uint32_t BlendFromName(const char* name) { return FromTable(kBlend, name); }
uint32_t CompareFromName(const char* name) { return FromTable(kCompare, name); }
uint32_t StencilOpFromName(const char* name) { return FromTable(kStencilOp, name); }

// The id is a CRC-32 over the name's UTF-16 units, low byte first whatever the machine's byte
// order: "Ab" is hashed as 41 00 62 00. Case is kept, so "Glow" and "glow" hash different bytes,
// unlike the element and attribute names.
int32_t StyleIdFromName(const vzString& name) {
    std::vector<uint8_t> bytes;
    bytes.reserve(name.size() * 2);
    for (char16_t c : name) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return static_cast<int32_t>(Crc32Update(0, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

vzShaderSource::~vzShaderSource() { ReleasePrograms(); }

// Gives back one reference for each program pointer held by a fragment. Clearing the pointers
// makes a second call harmless, which matters because both loading and the destructor call this.
void vzShaderSource::ReleasePrograms() {
    for (vzShaderStyle& s : styles)
        for (vzShaderTechnique& t : s.techniques)
            for (vzShaderPass& p : t.passes)
                for (vzShaderFragment& f : p.fragments) {
                    if (video && f.vertexProgram) video->ReleaseVertexProgram(f.vertexProgram);
                    if (video && f.pixelProgram) video->ReleasePixelProgram(f.pixelProgram);
                    f.vertexProgram = nullptr;
                    f.pixelProgram = nullptr;
                }
}

void vzShaderSource::Load(vzRenderDevice* device, const vzString& resolvedName) {
    LogPrintLevel3("D3D9Video: Loading %s", resolvedName);
    vzStreamPtr stream = OpenFile(resolvedName);
    LogPrintLevel3("D3D9Video: Loading %s", resolvedName);
    const std::vector<char> bytes = stream->ReadRest();
    LoadFromMemory(device, resolvedName, bytes.data(), bytes.size());
}

void vzShaderSource::LoadFromMemory(vzRenderDevice* device, const vzString& resolvedName, const char* bytes,
                                    size_t count) {
    // Must run before video is replaced, since the old programs have to go back to the device that
    // supplied them, and before the styles are cleared, since the fragments hold the pointers.
    ReleasePrograms();
    styles.clear();
    video = device;
    name = resolvedName;
    refCount = 0;

    bool made = false;
    // The last argument is a callback that records through made that parsing got under way. It
    // separates two failures: without it the load is abandoned, while an error reported after it
    // still leaves a loaded effect.
    const bool ok = ParseXmlElements(bytes, count, this, StartElement, [&] {
        made = true;
        for (int32_t i = 0; i < 4; ++i) LogPrintLevel3("D3D9Video: Loading %s", name);  // the file is in memory
    });
    if (!made) {
        LogPrintLevel1("D3D9Video: %s contains errors", name);
        return;
    }
    // Not fatal: elements already handed to OnElement stay in the lists, and the effect is
    // finished with what was read up to the error.
    if (!ok) LogPrintLevel1("D3D9Video: %s contains errors", name);

    refCount = 0;
    detailLevel = 0;
    LogPrintLevel3("D3D9Video: %s created", name);
}

void vzShaderSource::SetProgram(vzShaderFragment& fragment, const vzShaderTechnique& technique, const char* value,
                                bool vertex) {
    const vzString requested = vzString::FromNarrow(value);
    vzResourceSet& set = ShaderResources();
    // The resolved name is what goes to the device, because programs are shared by exact resolved
    // name and define list. When nothing is found, the fragment keeps the program it had.
    const vzString resolved = set.Find(requested, false);
    if (resolved.empty()) {
        LogPrint("%s: %s ^1%s^7 not found while compiling %s!", set.factoryName, set.kindName, requested, name);
        return;
    }
    // Without a device the effect is still parsed, but its fragments have no programs and
    // ApplyFragment refuses them.
    if (!video) return;
    // A program named twice in one element: the later one counts, the earlier is released.
    if (vertex) {
        // The new program is obtained before the old one is released. If both are the same shared
        // program, its count goes up and then down and never touches 0, where it would be
        // destroyed and compiled again. A null result also replaces the earlier program.
        vzVertexProgram* p = video->GetVertexProgram(resolved, technique.defines);
        if (fragment.vertexProgram) video->ReleaseVertexProgram(fragment.vertexProgram);
        fragment.vertexProgram = p;
    } else {
        vzPixelProgram* p = video->GetPixelProgram(resolved, technique.defines);
        if (fragment.pixelProgram) video->ReleasePixelProgram(fragment.pixelProgram);
        fragment.pixelProgram = p;
    }
}

// The attributes are name and value pointers in turn, ended by a null name, which is why the loops
// step by two. Elements without the parent they need are ignored silently, as are unknown elements
// and attributes.
void vzShaderSource::OnElement(const char* element, const char** attributes) {
    if (NamesEqualNoCase(element, "Style")) {
        styles.emplace_back();
        vzShaderStyle& style = styles.back();
        for (const char** a = attributes; a[0]; a += 2) {
            if (NamesEqualNoCase(a[0], "Name")) {
                style.name.InitFromNarrow(a[1]);
                style.id = StyleIdFromName(style.name);
            }
        }
        return;
    }
    if (NamesEqualNoCase(element, "Technique")) {
        if (styles.empty()) return;
        vzShaderTechnique t;
        // Each technique starts from the shared define list, and its own Define elements are
        // appended after that. The order is part of the key under which programs are cached.
        t.defines = ShaderDefines();
        for (const char** a = attributes; a[0]; a += 2)
            if (NamesEqualNoCase(a[0], "DetailID")) t.detailId = ReadInt(a[1]);
        styles.back().techniques.push_back(std::move(t));
        return;
    }
    if (NamesEqualNoCase(element, "Pass")) {
        if (styles.empty() || styles.back().techniques.empty()) return;
        vzShaderPass p;
        for (const char** a = attributes; a[0]; a += 2)
            if (NamesEqualNoCase(a[0], "Index")) p.index = ReadInt(a[1]);
        styles.back().techniques.back().passes.push_back(std::move(p));
        return;
    }
    if (NamesEqualNoCase(element, "Define")) {
        // Every attribute is one define, so an element with SKIN="1" FOG="0" adds two. Programs
        // are requested while a Fragment element is read, so a Define placed after it affects
        // later fragments of the technique but not that one.
        if (styles.empty() || styles.back().techniques.empty()) return;
        vzShaderTechnique& t = styles.back().techniques.back();
        for (const char** a = attributes; a[0]; a += 2)
            t.defines.push_back({vzString::FromNarrow(a[0]), vzString::FromNarrow(a[1])});
        return;
    }
    if (!NamesEqualNoCase(element, "Fragment")) return;
    if (styles.empty() || styles.back().techniques.empty() || styles.back().techniques.back().passes.empty()) return;

    // These references point into the vectors and hold only while nothing is added to the lists
    // above them. SetProgram leaves the lists alone, so they last for the whole attribute loop.
    const vzShaderTechnique& technique = styles.back().techniques.back();
    std::vector<vzShaderFragment>& fragments = styles.back().techniques.back().passes.back().fragments;
    fragments.emplace_back();
    vzShaderFragment& f = fragments.back();
    for (const char** a = attributes; a[0]; a += 2) {
        const char* key = a[0];
        const char* v = a[1];
        auto is = [key](const char* n) { return NamesEqualNoCase(key, n); };
        if (is("VShader"))
            SetProgram(f, technique, v, true);
        else if (is("PShader"))
            SetProgram(f, technique, v, false);
        else if (is("ZWrite"))
            f.depthWrite = ReadBool(v);
        else if (is("AlphaBlend"))
            f.alphaBlend = ReadBool(v);
        else if (is("SrcBlend"))
            f.srcBlend = BlendFromName(v);
        else if (is("DestBlend"))
            f.destBlend = BlendFromName(v);
        else if (is("SeperateAlphaBlend"))
            f.separateAlphaBlend = ReadBool(v);
        else if (is("SrcBlendAlpha"))
            f.srcBlendAlpha = BlendFromName(v);
        else if (is("DestBlendAlpha"))
            f.destBlendAlpha = BlendFromName(v);
        else if (is("ZTest"))
            f.depthFunc = CompareFromName(v);
        else if (is("AlphaTest"))
            f.alphaFunc = CompareFromName(v);
        else if (is("RefAlpha"))
            f.alphaRef = ReadByte(v);
        else if (is("StencilEnable"))
            f.stencilEnable = ReadBool(v);
        else if (is("StencilFail"))
            f.stencilFail = StencilOpFromName(v);
        else if (is("StencilZFail"))
            f.stencilZFail = StencilOpFromName(v);
        else if (is("StencilPass"))
            f.stencilPass = StencilOpFromName(v);
        else if (is("StencilTest"))
            f.stencilFunc = CompareFromName(v);
        else if (is("StencilEnable2"))
            f.twoSidedStencil = ReadBool(v);
        else if (is("StencilFail2"))
            f.ccwStencilFail = StencilOpFromName(v);
        else if (is("StencilZFail2"))
            f.ccwStencilZFail = StencilOpFromName(v);
        else if (is("StencilPass2"))
            f.ccwStencilPass = StencilOpFromName(v);
        else if (is("StencilTest2"))
            f.ccwStencilFunc = CompareFromName(v);
        else if (is("RefStencil"))
            f.stencilRef = ReadByte(v);
        else if (is("StencilMask"))
            f.stencilMask = ReadByte(v);
        else if (is("StencilWriteMask"))
            f.stencilWriteMask = ReadByte(v);
        else if (is("Culling")) {
            // An unknown word leaves the cull mode as it was, unlike the table keywords.
            if (NamesEqualNoCase(v, "CCW"))
                f.cullMode = D3DCULL_CCW;
            else if (NamesEqualNoCase(v, "CW"))
                f.cullMode = D3DCULL_CW;
            else if (NamesEqualNoCase(v, "None"))
                f.cullMode = D3DCULL_NONE;
        } else if (is("ZBias"))
            f.depthBias = ReadFloat(v);
        else if (is("TSS0") || is("ZSlopeBias"))
            f.slopeScaledDepthBias = ReadFloat(v);
        else if (is("TSSProject0"))
            f.textureTransformFlags[0] = D3DTTFF_PROJECTED;
        else if (is("TSSProject1"))
            f.textureTransformFlags[1] = D3DTTFF_PROJECTED;
        else if (is("TSSProject2"))
            f.textureTransformFlags[2] = D3DTTFF_PROJECTED;
        else if (is("TSSProject3"))
            f.textureTransformFlags[3] = D3DTTFF_PROJECTED;
        else if (is("ClipPlane"))
            f.clipPlanes.push_back(ShaderVarId(vzString::FromNarrow(v)));
    }
}

// Gives null for an index out of range, so callers may pass the -1 that a failed ValidateTechnique
// leaves behind.
const vzShaderTechnique* vzShaderSource::Technique(int32_t style, int32_t technique) const {
    if (!HasStyle(style)) return nullptr;
    const std::vector<vzShaderTechnique>& list = styles[static_cast<size_t>(style)].techniques;
    if (technique < 0 || static_cast<size_t>(technique) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(technique)];
}

const vzShaderPass* vzShaderSource::FindPass(int32_t style, int32_t technique, int32_t passIndex) const {
    const vzShaderTechnique* t = Technique(style, technique);
    if (!t || t->passes.empty()) return nullptr;
    // Matches the pass's Index attribute, not its position, and the first of several equal ones
    // wins. With passes 0 and 2, asking for 2 gives the second entry and asking for 1 falls back
    // to the first.
    for (const vzShaderPass& p : t->passes)
        if (p.index == passIndex) return &p;
    return &t->passes.front();
}

uint32_t vzShaderSource::PassMask(int32_t style, int32_t technique) const {
    const vzShaderTechnique* t = Technique(style, technique);
    uint32_t mask = 0;
    // Sets one bit per Index, taken modulo 32 to keep the shift defined: passes 0 and 2 give 5,
    // and an index of 33 sets bit 1. Unlike FindPass there is no fallback, so the mask shows which
    // passes really exist.
    if (t)
        for (const vzShaderPass& p : t->passes) mask |= 1u << (static_cast<uint32_t>(p.index) & 31u);
    return mask;
}

int32_t vzShaderSource::FragmentCount(int32_t style, int32_t technique, int32_t passIndex) const {
    const vzShaderPass* p = FindPass(style, technique, passIndex);
    return p ? static_cast<int32_t>(p->fragments.size()) : 0;
}

bool vzShaderSource::ApplyFragment(int32_t style, int32_t technique, int32_t passIndex, int32_t fragment,
                                   const vzShaderVars* block, vzBindingCache& vertexCache, vzBindingCache& pixelCache) {
    const vzShaderPass* pass = FindPass(style, technique, passIndex);
    // All refusals come before the first device call, so a false result leaves the device's states
    // untouched.
    if (!pass || fragment < 0 || static_cast<size_t>(fragment) >= pass->fragments.size() || !video) return false;
    const vzShaderFragment& f = pass->fragments[static_cast<size_t>(fragment)];
    // Both programs are required; a fragment for which one was not named or could not be made is
    // never applied.
    if (!f.vertexProgram || !f.pixelProgram) return false;

    f.vertexProgram->Apply(block, vertexCache);
    f.pixelProgram->Apply(block, pixelCache);

    vzRenderDevice& d = *video;
    d.SetRenderState(D3DRS_CULLMODE, f.cullMode);
    // DEPTHBIAS is a float state: the value's bits go to the device.
    d.SetRenderState(D3DRS_DEPTHBIAS, std::bit_cast<uint32_t>(f.depthBias));
    d.SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, std::bit_cast<uint32_t>(f.slopeScaledDepthBias));
    d.SetRenderState(D3DRS_ZWRITEENABLE, f.depthWrite ? 1u : 0u);
    d.SetRenderState(D3DRS_ZFUNC, f.depthFunc);

    // 8 is D3DCMP_ALWAYS. A test that passes every pixel has no effect, so it is switched off and
    // the function and reference are left as they were on the device.
    if (f.alphaFunc == 8) {
        d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    } else {
        d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        d.SetRenderState(D3DRS_ALPHAFUNC, f.alphaFunc);
        d.SetRenderState(D3DRS_ALPHAREF, f.alphaRef);
    }

    // Device states persist from one fragment to the next, so each feature is switched off
    // explicitly when unused. Its detail states can then stay stale, because they are written
    // again whenever the feature is enabled.
    if (f.stencilEnable) {
        d.SetRenderState(D3DRS_STENCILENABLE, 1);
        d.SetRenderState(D3DRS_STENCILFAIL, f.stencilFail);
        d.SetRenderState(D3DRS_STENCILZFAIL, f.stencilZFail);
        d.SetRenderState(D3DRS_STENCILPASS, f.stencilPass);
        d.SetRenderState(D3DRS_STENCILFUNC, f.stencilFunc);
        if (f.twoSidedStencil) {
            d.SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, 1);
            d.SetRenderState(D3DRS_CCW_STENCILFAIL, f.ccwStencilFail);
            d.SetRenderState(D3DRS_CCW_STENCILZFAIL, f.ccwStencilZFail);
            d.SetRenderState(D3DRS_CCW_STENCILPASS, f.ccwStencilPass);
            d.SetRenderState(D3DRS_CCW_STENCILFUNC, f.ccwStencilFunc);
        } else {
            d.SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, 0);
        }
        // One reference value and one pair of masks serve both faces, so they are set whether or
        // not two-sided mode is on.
        d.SetRenderState(D3DRS_STENCILREF, f.stencilRef);
        d.SetRenderState(D3DRS_STENCILMASK, f.stencilMask);
        d.SetRenderState(D3DRS_STENCILWRITEMASK, f.stencilWriteMask);
    } else {
        d.SetRenderState(D3DRS_STENCILENABLE, 0);
    }

    if (f.alphaBlend) {
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        d.SetRenderState(D3DRS_SRCBLEND, f.srcBlend);
        d.SetRenderState(D3DRS_DESTBLEND, f.destBlend);
    } else {
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    if (f.separateAlphaBlend) {
        d.SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
        d.SetRenderState(D3DRS_SRCBLENDALPHA, f.srcBlendAlpha);
        d.SetRenderState(D3DRS_DESTBLENDALPHA, f.destBlendAlpha);
    } else {
        d.SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
    }
    d.SetRenderState(D3DRS_BLENDOP, f.blendOp);

    // All four stages are written every time, so a projected flag from an earlier fragment cannot
    // linger on a stage this one does not use.
    for (uint32_t stage = 0; stage < 4; ++stage)
        d.SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, f.textureTransformFlags[stage]);

    // A plane needs four floats behind its variable; one without them is skipped like a missing
    // one. Only the 32 planes the mask can name are looked at.
    uint32_t mask = 0;
    // The position in the list is the plane number, and a skipped entry keeps its number: if
    // planes 0 and 2 are usable and 1 is not, the mask is 1 | 4 = 5.
    for (size_t i = 0; i < f.clipPlanes.size() && i < 32; ++i) {
        const vzShaderVariable* v = FindShaderVar(block, f.clipPlanes[i]);
        if (!v || !v->Data() || v->Size() < 16) continue;
        d.SetClipPlane(static_cast<uint32_t>(i), static_cast<const float*>(v->Data()));
        mask |= 1u << i;
    }
    // Written even when it is 0, which turns off planes enabled by an earlier fragment.
    d.SetRenderState(D3DRS_CLIPPLANEENABLE, mask);
    return true;
}

// The technique index is both input and output: a validated one is kept, otherwise it is replaced
// by the technique found, or by -1 on failure. Trials send real states to the device and do not
// restore them, so callers must not count on earlier states afterwards.
bool vzShaderSource::ValidateTechnique(int32_t style, int32_t& technique, int32_t passIndex,
                                       const vzShaderVars* block) {
    if (!HasStyle(style)) {
        technique = -1;
        return false;
    }
    vzShaderStyle& s = styles[static_cast<size_t>(style)];
    const int32_t count = static_cast<int32_t>(s.techniques.size());
    // This exit comes before detailLevel is read, so a change of detail level does not move a
    // caller off a validated technique until ResetValidation clears the flags.
    if (technique >= 0 && technique < count && s.techniques[static_cast<size_t>(technique)].validated) return true;

    int32_t t = -1;
    // Looks for the highest detail id not above detailLevel. The inner loop does not stop at a
    // match, so the last technique with that id wins: with level 2 and ids 1, 2, 2, 3 the result
    // is index 2. Ids below 1 are not searched for.
    for (int32_t d = detailLevel; d >= 1 && t < 0; --d)
        for (int32_t i = 0; i < count; ++i)
            if (s.techniques[static_cast<size_t>(i)].detailId == d) t = i;
    // Nothing suitable, or a detail level below 1, starts at the first technique. With an empty
    // list the loop below does not run and validation fails.
    if (t < 0) t = 0;

    while (t < count) {
        vzShaderTechnique& tech = s.techniques[static_cast<size_t>(t)];
        // Assumed valid until a fragment fails, so a pass without fragments counts as valid.
        tech.validated = true;
        const vzShaderPass* pass = FindPass(style, t, passIndex);
        const int32_t fragments = pass ? static_cast<int32_t>(pass->fragments.size()) : 0;
        for (int32_t i = 0; i < fragments; ++i) {
            // Each trial gets its own empty caches, so bindings recorded for one fragment are not
            // carried into the next.
            vzBindingCache vertexCache, pixelCache;
            // The order protects the pointer: ApplyFragment returns false when there is no device,
            // and ValidateDevice is then not called.
            if (!ApplyFragment(style, t, passIndex, i, block, vertexCache, pixelCache) || !video->ValidateDevice()) {
                tech.validated = false;
                break;
            }
        }
        if (tech.validated) {
            technique = t;
            return true;
        }
        // Fallback goes forward in list order, whatever the detail ids, and techniques before the
        // starting one are not tried. Effects should therefore list simpler alternatives later.
        if (t + 1 >= count) break;
        ++t;
        // A technique that passed earlier is accepted without another trial.
        if (s.techniques[static_cast<size_t>(t)].validated) {
            technique = t;
            return true;
        }
    }
    LogPrintLevel1("Shader '%s', style '%s' failed to validate", name, s.name);
    technique = -1;
    return false;
}

// Forgets the results but not the programs. The next ValidateTechnique call then chooses again
// from detailLevel and repeats the device trials.
void vzShaderSource::ResetValidation() {
    for (vzShaderStyle& s : styles)
        for (vzShaderTechnique& t : s.techniques) t.validated = false;
}
