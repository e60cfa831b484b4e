// Compiling HLSL programs, feeding their constants, and the vertex and pixel program caches.
#include "engine/render/shader_compiler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "engine/render/fixed_pixel_program.h"
#include "engine/render/fixed_vertex_program.h"
#include "platform/d3d9/d3d9.h"
#include "engine/render/render_file_io.h"

namespace {

// Turns HLSL files into device shaders with a list of their constants, and feeds those constants
// from variable blocks when a program is applied. A request goes first to the vertex or pixel
// cache, by name and defines; on a miss a fixed-function program is made, or the file is read, its
// target settled, compiled and handed to the device. A program collects its constants once, and
// their positions index the binding cache that the caller passes to Apply, so such a cache belongs
// to one program. Each successful Get must be matched by a Release, and the device must outlive
// the programs made with it.
constexpr UINT kMaxDescriptions = 1024;
constexpr char kTargetKeyword[] = "#define COMPILE_TARGET";
constexpr size_t kTargetOffset = sizeof(kTargetKeyword);  // the keyword and one separator: 23
constexpr size_t kTargetLength = 6;  // "ps_2_0"

// The caches live for the whole run (never destroyed, so programs still held at exit stay
// reachable).
std::vector<vzVertexProgram*>& VertexCache() {
    static auto* cache = new std::vector<vzVertexProgram*>;
    return *cache;
}
std::vector<vzPixelProgram*>& PixelCache() {
    static auto* cache = new std::vector<vzPixelProgram*>;
    return *cache;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The version of a target such as "ps_1_4" (14); -1 unless it has that form.
int32_t TargetVersion(std::u16string_view target) {
    // The digits are checked before the arithmetic, so "ps_2_b" gives -1 and not a false number.
    // The two leading letters are not looked at: "vs_1_1" gives 11.
    if (target.size() != kTargetLength || target[2] != u'_' || target[4] != u'_' || !IsDigit(target[3]) ||
        !IsDigit(target[5]))
        return -1;
    return 10 * (target[3] - u'0') + (target[5] - u'0');
}

bool IsSampler(uint32_t type) { return type >= D3DXPT_SAMPLER1D && type <= D3DXPT_SAMPLERCUBE; }

// How a constant's binding-cache entry is resolved: the variable to use, or null to skip it.
// A missing variable is reported at the given level; markMissing stores the mark so it is
// reported once per cache.
const vzShaderVariable* Resolve(const vzShaderVars* block, const vzShaderVariable*& entry, int32_t id,
                                const char* message, int32_t level, bool markMissing) {
    // The mark is not a real address, so it has to be caught before the entry is dereferenced
    // below.
    if (entry == BindingMissing()) return nullptr;
    if (!entry) {
        const vzShaderVariable* v = FindShaderVar(block, id);
        if (!v) {
            if (level == 0)
                LogPrint(message, GetShaderVarName(id));
            else
                LogPrintLevel2(message, GetShaderVarName(id));
            if (markMissing) entry = BindingMissing();
            return nullptr;
        }
        entry = v;
    }
    // An undeclared variable is skipped but stays in the cache, so it is used as soon as its flag
    // is set, without another look-up.
    return (entry->sizeAndFlags & kShaderVarDeclared) ? entry : nullptr;
}

// Only grows: entries already filled are kept and new ones start as not looked up. After this call
// the loops can index the cache by constant number without a check.
void GrowCache(vzBindingCache& cache, size_t count) {
    if (cache.size() < count) cache.resize(count, nullptr);
}

// Flattens one constant into out: a single value gives one entry per description, an array one or
// more entries per element through a recursive call that goes one level deep.
void Collect(ID3DXConstantTable* table, D3DXHANDLE handle, const vzString& suffix, bool element,
             std::vector<vzProgramConstant>& out) {
    if (!handle) return;
    std::vector<D3DXCONSTANT_DESC> descs(kMaxDescriptions);
    UINT count = kMaxDescriptions;
    if (FAILED(table->GetConstantDesc(handle, descs.data(), &count))) return;
    // The count goes in as the room offered and comes back from the table, so it is limited again
    // to keep the loop inside descs.
    count = std::min(count, kMaxDescriptions);
    for (UINT d = 0; d < count; ++d) {
        const D3DXCONSTANT_DESC& desc = descs[d];
        // Int and bool registers are never written: such uniforms keep their defaults.
        if ((desc.RegisterSet == D3DXRS_INT4 || desc.RegisterSet == D3DXRS_BOOL) &&
            (desc.Type == D3DXPT_INT || desc.Type == D3DXPT_BOOL))
            continue;
        // An element is one constant whatever it reports, so a table can never make this recurse
        // further.
        if (desc.Elements == 1 || element) {
            vzProgramConstant c;
            c.variableId = ShaderVarId(vzString::FromNarrow(desc.Name ? desc.Name : "") + suffix);
            c.firstRegister = desc.RegisterIndex;
            c.registerCount = desc.RegisterCount;
            c.type = desc.Type;
            out.push_back(c);
            continue;
        }
        // Element 0 goes by the bare name and the others get their index appended. An array of 3
        // whose elements report the name "Lights" gives the variables "Lights", "Lights[1]" and
        // "Lights[2]".
        Collect(table, table->GetConstantElement(handle, 0), vzString(), true, out);
        for (UINT i = 1; i < desc.Elements; ++i)
            Collect(table, table->GetConstantElement(handle, i), Format("[%d]", i), true, out);
    }
}

void LogErrors(const vzString& name, ID3DXBuffer* errors) {
    if (!errors || !errors->GetBufferPointer()) return;
    // The length below is also bounded by the buffer's own size, so the text need not end in a 0
    // byte.
    const char* text = static_cast<const char*>(errors->GetBufferPointer());
    // Kept well inside the formatter's 1024 units.
    std::string messages(text, strnlen(text, std::min<size_t>(errors->GetBufferSize(), 768)));
    LogPrintLevel2("vzShaderCompiler: %s failed to compile: %s", name, messages.c_str());
}

// Define lists are compared element by element, so the same defines in another order count as
// another program.
template <class Program>
Program* FindCached(const std::vector<Program*>& cache, const vzString& name,
                    const std::vector<vzShaderDefine>& defines) {
    for (Program* p : cache)
        if (p->name == name && p->defines == defines) return p;
    return nullptr;
}

// Compiles the source; the code and the table (references the caller takes over) or false.
bool Compile(vzShaderCompiler& compiler, const std::vector<vzShaderDefine>& defines, const char* profile,
             ID3DXBuffer** code, ID3DXConstantTable** table) {
    // The compiler takes a 32-bit length; a larger size would be cut by the cast and only part of
    // the text compiled.
    if (compiler.source.size() > std::numeric_limits<UINT>::max()) return false;
    std::vector<std::string> texts;
    texts.reserve(defines.size() * 2);
    for (const vzShaderDefine& d : defines) {
        texts.push_back(NarrowFromWide(d.name));
        texts.push_back(NarrowFromWide(d.value));
    }
    // The macros hold raw pointers into texts, so they are built only after the last string is
    // added, and texts must live until the compile call returns. A later push_back could move the
    // strings and leave the pointers dangling.
    std::vector<D3DXMACRO> macros;
    for (size_t i = 0; i < defines.size(); ++i) macros.push_back({texts[2 * i].c_str(), texts[2 * i + 1].c_str()});
    // The null pair ends the list; the call is given no count.
    macros.push_back({nullptr, nullptr});

    ID3DXBuffer* errors = nullptr;
    *code = nullptr;
    *table = nullptr;
    // The compiler object is passed as the include handler, so its Open and Close run during this
    // call. The entry function of each program must be named main.
    const HRESULT hr = D3DXCompileShader(compiler.source.data(), static_cast<UINT>(compiler.source.size()),
                                         macros.data(), &compiler, "main", profile, 0, code, &errors, table);
    // Success needs a code buffer as well as a good result. The table is not checked, so callers
    // must allow for a null one.
    const bool ok = !FAILED(hr) && *code;
    if (!ok) {
        LogErrors(compiler.name, errors);
        if (*code) (*code)->Release();
        if (*table) (*table)->Release();
        *code = nullptr;
        *table = nullptr;
    }
    if (errors) errors->Release();
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Constants

std::vector<vzProgramConstant> CollectConstants(ID3DXConstantTable* table) {
    // A null or unreadable table gives an empty list; such a program still binds but feeds no
    // constants.
    std::vector<vzProgramConstant> out;
    if (!table) return out;
    D3DXCONSTANTTABLE_DESC desc{};
    if (FAILED(table->GetDesc(&desc))) return out;
    // The null parent handle asks for the table's top-level constants.
    for (UINT i = 0; i < desc.Constants; ++i) Collect(table, table->GetConstant(nullptr, i), vzString(), false, out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Vertex programs

vzHlslVertexProgram::vzHlslVertexProgram(vzRenderDevice* device, const vzString& programName,
                                         IDirect3DVertexShader9* deviceShader, ID3DXBuffer* compiled,
                                         ID3DXConstantTable* table)
    : video(device), shader(deviceShader), code(compiled), constantTable(table) {
    name = programName;
    // Collected once, because the order must stay fixed: entry i of a caller's binding cache
    // belongs to constant i.
    constants = CollectConstants(table);
}

// The program owns the device shader and one reference each to the code and the table. The shader
// goes back through the device that made it.
vzHlslVertexProgram::~vzHlslVertexProgram() {
    if (video && shader) video->ReleaseVertexShader(shader);
    if (code) code->Release();
    if (constantTable) constantTable->Release();
}

void vzHlslVertexProgram::Apply(const vzShaderVars* block, vzBindingCache& cache) {
    if (!video) return;
    video->SetVertexShader(shader);
    // Bit 0 set means hardware vertex processing, so a leftover software mode is switched off;
    // otherwise software mode is switched on.
    if (video->DriverFlags() & 1) {
        if (video->SoftwareVertexProcessing()) video->SetSoftwareVertexProcessing(false);
    } else if (!video->SoftwareVertexProcessing()) {
        // Reached only when software mode was still off, so the buffers are moved at the switch
        // and not at each draw.
        video->SetSoftwareVertexProcessing(true);
        video->MoveBuffersToSystemMemory();
    }
    // Without a block the constant registers keep what they held, but the shader and the states
    // below are still set.
    if (block) {
        GrowCache(cache, constants.size());
        for (size_t i = 0; i < constants.size(); ++i) {
            const vzProgramConstant& c = constants[i];
            const vzShaderVariable* v =
                Resolve(block, cache[i], c.variableId, "VertexShader Constant %s not found", 2, true);
            if (v) video->SetVertexConstants(c.firstRegister, c.registerCount, v);
        }
    }
    video->SetRenderState(D3DRS_FOGENABLE, 0);
    // Direct3D 9 expects each stage to use its own texture coordinate index while a vertex shader
    // is bound, so values left by fixed-function drawing are put back: stage 0 to 0, stage 1 to 1
    // and so on.
    for (uint32_t stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage)
        video->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
}

void vzHlslVertexProgram::Log(const vzShaderVars*, vzBindingCache&) { LogPrint("VShader = %s", name); }

// ---------------------------------------------------------------------------------------------
// Pixel programs

vzHlslPixelProgram::vzHlslPixelProgram(vzRenderDevice* device, const vzString& programName,
                                       IDirect3DPixelShader9* deviceShader, ID3DXBuffer* compiled,
                                       ID3DXConstantTable* table)
    : video(device), shader(deviceShader), code(compiled), constantTable(table) {
    name = programName;
    constants = CollectConstants(table);
}

vzHlslPixelProgram::~vzHlslPixelProgram() {
    if (video && shader) video->ReleasePixelShader(shader);
    if (code) code->Release();
    if (constantTable) constantTable->Release();
}

void vzHlslPixelProgram::Apply(const vzShaderVars* block, vzBindingCache& cache) {
    if (!video) return;
    video->SetPixelShader(shader);
    if (!block) return;
    GrowCache(cache, constants.size());
    for (size_t i = 0; i < constants.size(); ++i) {
        const vzProgramConstant& c = constants[i];
        const vzShaderVariable* v =
            Resolve(block, cache[i], c.variableId, "PixelShader Constant %s not found", 2, true);
        // A missing or undeclared variable leaves its registers or stage as the previous draw set
        // them.
        if (!v) continue;
        // For a sampler the first register is the texture stage. A variable of another kind gives
        // a null texture, which empties the stage.
        if (IsSampler(c.type))
            video->SetStageTexture(c.firstRegister, vzrender::TextureOf(v));
        else
            video->SetPixelConstants(c.firstRegister, c.registerCount, v);
    }
}

// Uses the same cache as Apply, so what one finds the other need not look up. A missing variable
// is not marked here, so its entry stays open for a later look-up.
void vzHlslPixelProgram::UpdateTextures(const vzShaderVars* block, vzBindingCache& cache) {
    if (!video || !block) return;
    GrowCache(cache, constants.size());
    for (size_t i = 0; i < constants.size(); ++i) {
        const vzProgramConstant& c = constants[i];
        const vzShaderVariable* v =
            Resolve(block, cache[i], c.variableId, "PixelShader Constant %s not found", 2, false);
        if (!v || !IsSampler(c.type)) continue;
        if (vzTexture* t = vzrender::TextureOf(v)) video->UpdateTexture(t);
    }
}

// Lists the textures the program would sample with this block. Missing constants are reported at
// level 0, through LogPrint, and then marked, so a later Apply with this cache skips them
// silently.
void vzHlslPixelProgram::Log(const vzShaderVars* block, vzBindingCache& cache) {
    LogPrint("PShader = %s", name);
    if (!video || !block) return;
    GrowCache(cache, constants.size());
    for (size_t i = 0; i < constants.size(); ++i) {
        const vzProgramConstant& c = constants[i];
        const vzShaderVariable* v =
            Resolve(block, cache[i], c.variableId, "PixelShader Constant %s not found", 0, true);
        if (!v || !IsSampler(c.type)) continue;
        if (vzTexture* t = vzrender::TextureOf(v)) LogPrint("Using %s", video->TextureName(t));
    }
}

// ---------------------------------------------------------------------------------------------
// The compiler object

vzShaderCompiler::vzShaderCompiler(const vzString& resolvedName, vzRenderDevice* device, const vzString& highestTarget)
    : name(resolvedName), video(device) {
    vzStreamPtr stream = OpenFile(resolvedName);
    // A negative size means the file could not be opened; source then stays empty, which
    // GetProgram takes as failure. An empty file differs, as it still gets the closing 0 byte. A
    // short read shrinks the text to the bytes that arrived.
    if (stream->size >= 0) {
        source.resize(static_cast<size_t>(stream->size));
        const int32_t got = stream->size > 0 ? stream->Read(source.data(), stream->size) : 0;
        source.resize(static_cast<size_t>(std::max(got, 0)));
        source.push_back(0);
    }
    FixTarget(highestTarget);
}

vzShaderCompiler::vzShaderCompiler(const vzString& resolvedName, const char* text, size_t count,
                                   const vzString& highestTarget)
    : name(resolvedName) {
    // Text from memory gets the same closing 0 byte as a file, so FixTarget finds its end in the
    // same way.
    source.assign(text, text + count);
    source.push_back(0);
    FixTarget(highestTarget);
}

// Settles the profile to compile for: the target named in the source, lowered to the highest one
// given. Without a usable line in the source, the highest target itself is used.
void vzShaderCompiler::FixTarget(const vzString& highestTarget) {
    compileTarget = highestTarget;
    // The text ends at its first 0 byte; a target must lie wholly inside it and have the form
    // "xx_d_d", else the line is ignored.
    if (source.empty()) return;
    const std::string_view text(source.data(), strnlen(source.data(), source.size()));
    const size_t at = text.find(kTargetKeyword);
    // The keyword, one separator and six characters must fit, 29 in all. With two spaces after the
    // keyword the six characters start with a space, fail the form check and are ignored.
    if (at == std::string_view::npos || text.size() - at < kTargetOffset + kTargetLength) return;
    const vzString target = WideFromNarrow(text.data() + at + kTargetOffset, static_cast<int32_t>(kTargetLength));
    const int32_t version = TargetVersion(target);
    if (version < 0) return;
    compileTarget = target;
    const int32_t highest = TargetVersion(highestTarget);
    // Only lowers, and keeps the source's two letters. With "ps_2_0" in the source and "ps_1_4" as
    // the highest, 14 < 20 changes the digits to give "ps_1_4"; "ps_1_1" under "ps_2_0" stays. A
    // highest target without the plain form gives -1 and sets no limit.
    if (highest >= 0 && highest < version) {
        compileTarget[3] = static_cast<char16_t>(u'0' + highest / 10);
        compileTarget[5] = static_cast<char16_t>(u'0' + highest % 10);
    }
}

HRESULT vzShaderCompiler::Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** data, UINT* bytes) {
    // Both outputs are cleared first, so the early returns below leave no stale pointer or size
    // behind.
    if (data) *data = nullptr;
    if (bytes) *bytes = 0;
    if (!fileName || !data || !bytes) return E_FAIL;
    const vzString include = vzString::FromNarrow(fileName);
    const vzString resolved = ShaderResources().Find(include, true);
    if (resolved.empty()) {
        LogPrint("vzShaderCompiler: %s is not found while compiling %s", include, name);
        return S_FALSE;
    }
    vzStreamPtr stream = OpenFile(resolved);
    if (stream->size < 0) return S_FALSE;
    // The block belongs to the compile call until it is given back through Close, which frees it
    // with delete[]; the two must stay matched.
    char* block = new char[static_cast<size_t>(stream->size) + 1];
    const int32_t got = stream->size > 0 ? stream->Read(block, stream->size) : 0;
    *data = block;
    *bytes = static_cast<UINT>(std::max(got, 0));
    return S_OK;
}

HRESULT vzShaderCompiler::Close(const void* data) {
    delete[] static_cast<const char*>(data);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The caches

namespace {

// One cache's look-up: the cached program for the name and defines, else a fixed-function program
// for a "...VZLS" name (cached without defines), else an HLSL program compiled from the file and
// handed to the device (vertex programs for vs_1_1, pixel programs for the target the source asks
// for); its count raised by one.
template <class Program, class HlslProgram, class DeviceShader>
Program* GetProgram(std::vector<Program*>& cache, vzRenderDevice* video, const vzString& resolvedName,
                    const std::vector<vzShaderDefine>& defines, Program* (*makeFixed)(vzRenderDevice*, const vzString&),
                    DeviceShader* (vzRenderDevice::*createShader)(const void*, uint32_t)) {
    constexpr bool kVertex = std::is_same_v<Program, vzVertexProgram>;
    // The device is not part of the key: it is used only when a program has to be made, and a
    // cached program keeps the one it was made with.
    Program* program = FindCached(cache, resolvedName, defines);
    if (!program && resolvedName.EndsWith(u"VZLS")) {
        program = makeFixed(video, resolvedName);
        if (!program) return nullptr;
        program->name = resolvedName;
        program->defines.clear();
        // Starts at zero because the shared increment at the end counts this request, as it does
        // for a program found in the cache.
        program->refCount = 0;
        cache.push_back(program);
    } else if (!program) {
        if (!video) return nullptr;
        // Vertex programs are built for vs_1_1 whatever the source asks for. Pixel programs take
        // the target FixTarget settled, with the device's profile as the upper limit.
        vzShaderCompiler compiler(resolvedName, video, kVertex ? vzString(u"vs_1_1") : video->PixelShaderProfile());
        if (compiler.source.empty()) return nullptr;
        const std::string profile = kVertex ? std::string("vs_1_1") : NarrowFromWide(compiler.compileTarget);
        ID3DXBuffer* code = nullptr;
        ID3DXConstantTable* table = nullptr;
        if (!Compile(compiler, defines, profile.c_str(), &code, &table)) return nullptr;
        DeviceShader* shader = (video->*createShader)(code->GetBufferPointer(), code->GetBufferSize());
        // The device refused the code, so no program will own the two references and they are
        // dropped here. Nothing enters the cache, and the next request compiles again.
        if (!shader) {
            code->Release();
            if (table) table->Release();
            return nullptr;
        }
        // From here the program owns the shader, the code and the table, and releases them in its
        // destructor.
        program = new HlslProgram(video, resolvedName, shader, code, table);
        program->defines = defines;
        cache.push_back(program);
    }
    ++program->refCount;
    return program;
}

template <class Program>
void ReleaseProgram(std::vector<Program*>& cache, Program* program) {
    // Null is ignored, and while other holders remain only the count drops.
    if (!program || --program->refCount > 0) return;
    const auto it = std::find(cache.begin(), cache.end(), program);
    // Taken out of the cache before the delete, so no later request can find a destroyed program.
    if (it != cache.end()) cache.erase(it);
    delete program;
}

}  // namespace

vzVertexProgram* GetVertexProgram(vzRenderDevice* video, const vzString& resolvedName,
                                  const std::vector<vzShaderDefine>& defines) {
    return GetProgram<vzVertexProgram, vzHlslVertexProgram>(
        VertexCache(), video, resolvedName, defines, &MakeFixedVertexProgram, &vzRenderDevice::CreateVertexShader);
}

vzPixelProgram* GetPixelProgram(vzRenderDevice* video, const vzString& resolvedName,
                                const std::vector<vzShaderDefine>& defines) {
    return GetProgram<vzPixelProgram, vzHlslPixelProgram>(PixelCache(), video, resolvedName, defines,
                                                          &MakeFixedPixelProgram, &vzRenderDevice::CreatePixelShader);
}

void ReleaseVertexProgram(vzVertexProgram* program) { ReleaseProgram(VertexCache(), program); }
void ReleasePixelProgram(vzPixelProgram* program) { ReleaseProgram(PixelCache(), program); }

// This is the live cache and not a copy, so making or releasing a program while looping over it
// invalidates the iterators.
const std::vector<vzVertexProgram*>& VertexPrograms() { return VertexCache(); }
const std::vector<vzPixelProgram*>& PixelPrograms() { return PixelCache(); }
