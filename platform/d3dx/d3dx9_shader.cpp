// D3DXCompileShader: HLSL through glslang to SPIR-V, SPIRV-Cross to GLSL, and the constant table.
#include "platform/d3dx/d3dx9_shader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/optimizer.hpp>
#include <spirv_cross/spirv_glsl.hpp>

#include "platform/d3dx/shader_blob.h"
#include "platform/d3dx/spirv_uniforms.h"

namespace {

using qzshader::Blob;
using qzshader::Constant;
using qzshader::Stage;
using qzshader::Varying;

// Stands in for a location when an output goes to a GL built-in such as gl_Position instead of a
// numbered slot.
constexpr uint8_t kBuiltIn = qzshader::kBuiltInLocation;
// Ends files that include each other: IncludeBridge::Open fails beyond this depth.
constexpr int kMaxIncludeDepth = 32;
// 16 MiB, which also keeps the source length within the int that Parse hands to glslang.
constexpr UINT kMaxSourceBytes = 16u << 20;
constexpr uint32_t kExplicitBinding = 1000;
constexpr uint32_t kIntRegisters = 16;  // i0..i15 and b0..b15

// --- reference-counted objects

template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The value returned by the atomic decrement is kept rather than read again, so just one
        // of several releasing threads sees 0 and deletes the object.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    // Starts at 1: whoever creates the object owns that reference and gives it up with Release.
    std::atomic<ULONG> references_{1};
};

// Owns the bytes handed to the caller, for both compiled programs and error texts. The pointer it
// gives out is good until the last Release.
class Buffer final : public RefCounted<ID3DXBuffer> {
public:
    explicit Buffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void* GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// The table over the blob's constants. Every constant, array element and structure member has a
// node; a handle is a node's address. Structure members come from the layouts the compiler
// recorded (all declared members, used or not).
class ConstantTable final : public RefCounted<ID3DXConstantTable> {
public:
    // Names and layouts are copied out of the blob and the translator, so the table can outlive
    // both. structOf is keyed by index into blob.constants, so the two arguments must come from
    // the same translation.
    ConstantTable(const Blob& blob, std::map<std::string, qzshader::StructLayout> structs,
                  const std::map<size_t, std::string>& structOf)
        : structs_(std::move(structs)) {
        version_ = blob.stage == Stage::Vertex ? D3DVS_VERSION(blob.profileMajor, blob.profileMinor)
                                               : D3DPS_VERSION(blob.profileMajor, blob.profileMinor);
        for (size_t i = 0; i < blob.constants.size(); ++i) {
            const Constant& c = blob.constants[i];
            Node n;
            n.name = c.name;
            n.registerSet = c.registerSet;
            n.parameterClass = c.parameterClass;
            n.parameterType = c.parameterType;
            n.rows = c.rows;
            n.columns = c.columns;
            n.registerIndex = c.registerIndex;
            n.registerCount = c.registerCount;
            n.elements = c.elements;
            // Constants without an entry, such as plain floats and samplers, keep an empty
            // structName and so get no member nodes.
            const auto it = structOf.find(i);
            if (it != structOf.end()) n.structName = it->second;
            top_.push_back(Add(std::move(n), 0));
        }
    }

    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        desc->Creator = "qz HLSL compiler (glslang, SPIRV-Cross)";
        desc->Version = version_;
        desc->Constants = static_cast<UINT>(top_.size());
        return D3D_OK;
    }

    HRESULT GetConstantDesc(D3DXHANDLE handle, D3DXCONSTANT_DESC* desc, UINT* count) override {
        // Checked before desc and count are used, so a foreign handle fails even when the caller
        // only asks for the number of descriptions.
        const Node* n = Find(handle);
        if (!n) return D3DERR_INVALIDCALL;
        if (!desc) {  // the caller asks how many descriptions there are
            if (count) *count = 1;
            return D3D_OK;
        }
        // A count of 0 means there is no room for a description, so nothing is written.
        if (count && *count == 0) return D3DERR_INVALIDCALL;
        // Points into the node's own string, so it is good for as long as the table lives.
        desc->Name = n->name.c_str();
        desc->RegisterSet = static_cast<D3DXREGISTER_SET>(n->registerSet);
        desc->RegisterIndex = n->registerIndex;
        desc->RegisterCount = n->registerCount;
        desc->Class = static_cast<D3DXPARAMETER_CLASS>(n->parameterClass);
        desc->Type = static_cast<D3DXPARAMETER_TYPE>(n->parameterType);
        desc->Rows = n->rows;
        desc->Columns = n->columns;
        desc->Elements = n->elements;
        desc->StructMembers = static_cast<UINT>(n->members.size());
        // Samplers take 4 bytes per element and structures 16 per register. Other constants are
        // counted by components, without register padding: a float4x4 array of 3 gives 4 * 4 * 4 *
        // 3 = 192 bytes, a float3 gives 12.
        if (n->registerSet == D3DXRS_SAMPLER)
            desc->Bytes = 4u * n->elements;
        else if (n->parameterClass == D3DXPC_STRUCT)
            desc->Bytes = 16u * n->registerCount;
        else
            desc->Bytes = 4u * n->rows * n->columns * n->elements;
        desc->DefaultValue = nullptr;
        if (count) *count = 1;
        return D3D_OK;
    }

    // Top-level constant index (parent null), or member index of a structure (or of an element of
    // an array of structures).
    D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
        if (!parent) return index < top_.size() ? AsHandle(top_[index]) : nullptr;
        // An array of structures has element nodes but no members of its own, so asking it for a
        // member gives null; the caller goes through GetConstantElement first.
        const Node* n = Find(parent);
        return n && index < n->members.size() ? AsHandle(n->members[index]) : nullptr;
    }

    D3DXHANDLE GetConstantElement(D3DXHANDLE handle, UINT index) override {
        const Node* n = Find(handle);
        if (!n || index >= n->elements) return nullptr;
        // A constant that is not an array is its own element 0, so its handle is returned
        // unchanged and no extra node exists.
        if (n->elements == 1) return index == 0 ? handle : nullptr;
        // elementNodes stays empty when the depth guard in Add stopped before the elements were
        // made, hence the second bound.
        return index < n->elementNodes.size() ? AsHandle(n->elementNodes[index]) : nullptr;
    }

private:
    struct Node {
        std::string name;
        uint8_t registerSet = 0, parameterClass = 0, parameterType = 0, rows = 1, columns = 1;
        uint32_t registerIndex = 0, registerCount = 0, elements = 1;
        std::string structName;
        std::vector<const Node*> elementNodes;  // arrays: one node per element
        std::vector<const Node*> members;  // a structure (not an array of them): its members
    };

    // A handle is an address and not a name: Find compares pointers, so a string holding a
    // constant's name is not accepted in its place.
    static D3DXHANDLE AsHandle(const Node* n) { return reinterpret_cast<D3DXHANDLE>(n); }

    // Adds a node with its elements and members. Nesting follows the recorded structures, whose
    // depth the compiler limits; the guard only keeps a bad layout from recursing for ever.
    const Node* Add(Node n, int depth) {
        nodes_.push_back(std::move(n));
        // This reference is used after the recursive calls below have added more nodes. A deque
        // keeps it valid when it grows at the end; a vector would move its nodes.
        Node& node = nodes_.back();
        known_.insert(&node);
        // An element count of 0 must stop here, before the division below.
        if (depth > 32 || node.elements == 0) return &node;
        // registerCount covers the whole array: 8 registers for 2 matrices make 4 per element, so
        // element 1 starts 4 registers after element 0.
        const uint32_t perElement = node.registerCount / node.elements;
        if (node.elements > 1) {
            for (uint32_t e = 0; e < node.elements; ++e) {
                // elements keeps its default of 1, so the recursive call skips this branch and
                // goes on to the structure members.
                Node element;
                element.name = node.name;
                element.registerSet = node.registerSet;
                element.parameterClass = node.parameterClass;
                element.parameterType = node.parameterType;
                element.rows = node.rows;
                element.columns = node.columns;
                element.registerIndex = node.registerIndex + perElement * e;
                element.registerCount = perElement;
                element.structName = node.structName;
                node.elementNodes.push_back(Add(std::move(element), depth + 1));
            }
            return &node;
        }
        // Reached for single values and array elements only, as arrays have returned above.
        const auto layout = structs_.find(node.structName);
        if (node.structName.empty() || layout == structs_.end()) return &node;
        for (const qzshader::StructMember& m : layout->second.members) {
            Node member;
            member.name = m.name;
            member.registerSet = node.registerSet;
            member.parameterClass = m.parameterClass;
            member.parameterType = m.parameterType;
            member.rows = m.rows;
            member.columns = m.columns;
            // firstRegister counts from the start of the structure: in one at register 10, a
            // member with firstRegister 2 sits at register 12. For an array element,
            // node.registerIndex already includes the element's offset.
            member.registerIndex = node.registerIndex + m.firstRegister;
            member.registerCount = m.perElement * m.elements;
            member.elements = m.elements;
            member.structName = m.structName;
            node.members.push_back(Add(std::move(member), depth + 1));
        }
        return &node;
    }

    const Node* Find(D3DXHANDLE handle) const {
        const auto* n = reinterpret_cast<const Node*>(handle);
        // The address is looked up before anything reads through it, so an unknown pointer is
        // refused without being dereferenced.
        return known_.count(n) != 0 ? n : nullptr;
    }

    std::map<std::string, qzshader::StructLayout> structs_;
    std::deque<Node> nodes_;  // stable addresses: handles point into it
    // The addresses of all nodes, including elements and members; Find accepts nothing else.
    std::set<const Node*> known_;
    // The blob's constants in their order there. GetConstant with a null parent indexes this list,
    // and its size is the reported constant count.
    std::vector<const Node*> top_;
    DWORD version_ = 0;
};

// --- semantics

struct Semantic {
    uint8_t usage = 0;
    uint8_t index = 0;
};

// Splits the text into a name and a trailing number: TEXCOORD3 gives usage TEXCOORD with index 3,
// and a bare COLOR has index 0. out is written only on success.
bool ParseSemantic(std::string_view text, Semantic& out) {
    static const std::pair<const char*, uint8_t> kUsages[] = {{"POSITIONT", D3DDECLUSAGE_POSITIONT},
                                                              {"POSITION", D3DDECLUSAGE_POSITION},
                                                              {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT},
                                                              {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES},
                                                              {"NORMAL", D3DDECLUSAGE_NORMAL},
                                                              {"PSIZE", D3DDECLUSAGE_PSIZE},
                                                              {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},
                                                              {"TANGENT", D3DDECLUSAGE_TANGENT},
                                                              {"BINORMAL", D3DDECLUSAGE_BINORMAL},
                                                              {"TESSFACTOR", D3DDECLUSAGE_TESSFACTOR},
                                                              {"COLOR", D3DDECLUSAGE_COLOR},
                                                              {"FOG", D3DDECLUSAGE_FOG},
                                                              {"DEPTH", D3DDECLUSAGE_DEPTH},
                                                              {"SAMPLE", D3DDECLUSAGE_SAMPLE}};
    size_t digits = text.size();
    while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
    std::string name(text.substr(0, digits));
    // Semantics ignore case in HLSL, and the table is in upper case. The cast matters because
    // toupper is undefined for negative char values.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string_view number = text.substr(digits);
    // Two digits are enough for the largest index, 15, and the limit keeps the sum below small.
    // COLOR007 is refused although its value would fit.
    if (number.size() > 2) return false;
    int index = 0;
    for (char ch : number) index = index * 10 + (ch - '0');
    if (index > 15) return false;
    for (const auto& [usageName, usage] : kUsages)
        if (name == usageName) {
            out = {usage, static_cast<uint8_t>(index)};
            return true;
        }
    return false;
}

// --- the include bridge

class IncludeBridge : public glslang::TShader::Includer {
public:
    // The handler is borrowed and must outlive the parse. It may be null, in which case Open
    // refuses each include.
    explicit IncludeBridge(ID3DXInclude* include) : include_(include) {}

    IncludeResult* includeLocal(const char* name, const char* includer, size_t depth) override {
        IncludeResult* result = Open(D3DXINC_LOCAL, name, includer, depth);
        // glslang asks the system search next when a local include fails: ask the handler once.
        if (!result) failedLocal_ = name;
        return result;
    }

    IncludeResult* includeSystem(const char* name, const char* includer, size_t depth) override {
        if (failedLocal_ == name) {
            // Cleared after one use, so a later system include of the same name is put to the
            // handler again.
            failedLocal_.clear();
            return nullptr;
        }
        return Open(D3DXINC_SYSTEM, name, includer, depth);
    }

    void releaseInclude(IncludeResult* result) override {
        if (!result) return;
        // The entry goes away together with the data: once the handler has closed the file, its
        // pointer must not be offered as a parent any more.
        parents_.erase(result->headerName);
        if (result->userData) include_->Close(result->userData);
        delete result;
    }

private:
    IncludeResult* Open(D3DXINCLUDE_TYPE type, const char* name, const char* includer, size_t depth) {
        if (!include_ || depth > kMaxIncludeDepth) return nullptr;
        // The handler expects the data pointer of the including file, while glslang supplies only
        // its name, so parents_ maps one to the other. The main source is not in the map, and its
        // includes get a null parent.
        const auto parent = parents_.find(includer ? includer : "");
        const void* data = nullptr;
        UINT bytes = 0;
        if (FAILED(include_->Open(type, name, parent == parents_.end() ? nullptr : parent->second, &data, &bytes)))
            return nullptr;
        // A handler may succeed without data. The include then counts as an empty file.
        if (!data) bytes = 0;
        // Text ends at the first 0 byte, as for the main source.
        const char* text = static_cast<const char*>(data);
        const size_t length = text ? strnlen(text, bytes) : 0;
        parents_[name] = data;
        // The text is not copied and stays the handler's. The data pointer travels along as
        // userData so that releaseInclude can pass it to Close.
        return new IncludeResult(name, text ? text : "", length, const_cast<void*>(data));
    }

    ID3DXInclude* include_;
    std::map<std::string, const void*> parents_;
    std::string failedLocal_;
};

// --- compilation

struct Profile {
    Stage stage = Stage::Vertex;
    uint8_t major = 0;
    uint8_t minor = 0;
};

// Names must match exactly, including case, so VS_2_0 and ps_3_0 are refused. The version ends up
// in the blob and in the table's description, while the stage steers the translation.
bool ParseProfile(const char* text, Profile& out) {
    static const struct {
        const char* name;
        Stage stage;
        uint8_t major, minor;
    } kProfiles[] = {{"vs_1_1", Stage::Vertex, 1, 1}, {"vs_2_0", Stage::Vertex, 2, 0}, {"ps_1_1", Stage::Pixel, 1, 1},
                     {"ps_1_2", Stage::Pixel, 1, 2},  {"ps_1_3", Stage::Pixel, 1, 3},  {"ps_1_4", Stage::Pixel, 1, 4},
                     {"ps_2_0", Stage::Pixel, 2, 0}};
    if (!text) return false;
    for (const auto& p : kProfiles)
        if (std::strcmp(text, p.name) == 0) {
            out = {p.stage, p.major, p.minor};
            return true;
        }
    return false;
}

// Guards names that are pasted into generated text or handed to glslang as the entry point. Null,
// an empty string and a leading digit are refused. The casts are needed because the ctype
// functions do not take negative char values.
bool IsIdentifier(const char* s) {
    if (!s || !*s || std::isdigit(static_cast<unsigned char>(*s))) return false;
    for (; *s; ++s)
        if (!std::isalnum(static_cast<unsigned char>(*s)) && *s != '_') return false;
    return true;
}

void InitGlslang() {
    static std::once_flag once;
    // glslang needs this setup once per process. Threads that arrive during it wait until it has
    // finished.
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Spells the type for a private interface variable: a bool of 1 component gives bool, an int of 3
// gives ivec3. Types without a case count as float.
std::string GlslTypeName(const spirv_cross::SPIRType& type) {
    const char* scalar = "float";
    const char* vector = "vec";
    switch (type.basetype) {
    case spirv_cross::SPIRType::Int:
        scalar = "int";
        vector = "ivec";
        break;
    case spirv_cross::SPIRType::UInt:
        scalar = "uint";
        vector = "uvec";
        break;
    case spirv_cross::SPIRType::Boolean:
        scalar = "bool";
        vector = "bvec";
        break;
    default: break;
    }
    return type.vecsize == 1 ? scalar : vector + std::to_string(type.vecsize);
}

const char* Swizzle(uint32_t components) {
    // Indexed by component count. Nothing needs cutting from a full vec4, so 4 gives an empty
    // string, and 0 does the same for callers that have a scalar.
    static const char* const kSwizzles[] = {"", ".x", ".xy", ".xyz", ""};
    return kSwizzles[std::min<uint32_t>(components, 4)];
}

// vec4 built from a value of 1..4 components: missing components 0, w 1.
std::string WidenToVec4(const std::string& value, uint32_t components) {
    // The inner constructors also convert int, uint and bool values to float. A value v of two
    // components becomes vec4(vec2(v), 0.0, 1.0).
    switch (components) {
    case 1: return "vec4(float(" + value + "), 0.0, 0.0, 1.0)";
    case 2: return "vec4(vec2(" + value + "), 0.0, 1.0)";
    case 3: return "vec4(vec3(" + value + "), 1.0)";
    default: return "vec4(" + value + ")";
    }
}

// Takes one program from HLSL to a filled Blob. Parse produces SPIR-V and records structure
// layouts and int uniforms; Emit gives constants, samplers, inputs and outputs their places and
// writes the GLSL. Both stages share errors_, structs_ and ints_, and these are not reset, so an
// object serves for one Run.
class Translator {
public:
    Translator(const Profile& profile) : profile_(profile) {}

    bool Run(const std::string& source, const D3DXMACRO* defines, ID3DXInclude* include, const char* entry,
             Blob& blob) {
        std::vector<uint32_t> spirv;
        if (!Parse(source, defines, include, entry, spirv)) return false;
        // SPIRV-Cross reports what it cannot translate by throwing. The text becomes an ordinary
        // error here, so no exception reaches the API caller. The blob may be partly filled after
        // a failure and must then be dropped.
        try {
            return Emit(spirv, blob);
        } catch (const std::exception& e) {
            Error(std::string("translation failed: ") + e.what());
            return false;
        }
    }

    const std::string& Errors() const { return errors_; }
    const std::map<std::string, qzshader::StructLayout>& Structs() const { return structs_; }
    // Structure constants of the blob: constant index -> structure name.
    const std::map<size_t, std::string>& StructOf() const { return structOf_; }

private:
    void Error(const std::string& text) { errors_ += "error: " + text + "\n"; }

    bool Parse(const std::string& source, const D3DXMACRO* defines, ID3DXInclude* include, const char* entry,
               std::vector<uint32_t>& spirv) {
        std::string preamble;
        // The list ends at a null Name; a null list has no macros, and a null Definition defines
        // the name as empty.
        for (const D3DXMACRO* d = defines; d && d->Name; ++d) {
            const char* value = d->Definition ? d->Definition : "";
            // Each macro becomes a line of source. A line break in the value would end the #define
            // and turn the rest into code of its own, so it is refused.
            if (!IsIdentifier(d->Name) || std::strpbrk(value, "\r\n")) {
                Error(std::string("invalid macro '") + d->Name + "'");
                return false;
            }
            // The #undef lets a later entry replace an earlier one of the same name without a
            // redefinition error: N as 1 and then N as 2 leaves 2.
            preamble += std::string("#undef ") + d->Name + "\n#define " + d->Name + " " + value + "\n";
        }

        InitGlslang();
        const EShLanguage language = profile_.stage == Stage::Vertex ? EShLangVertex : EShLangFragment;
        glslang::TShader shader(language);
        const char* text = source.c_str();
        const int length = static_cast<int>(source.size());
        const char* name = "memory";
        // glslang keeps these pointers rather than copies, so text, length, name and the preamble
        // must stay alive until parse is done.
        shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
        shader.setPreamble(preamble.c_str());
        shader.setEntryPoint(entry);
        shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
        shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        // Makes glslang keep the HLSL semantics as decorations in the SPIR-V. CollectIo reads them
        // from there and could not place inputs and outputs without them.
        shader.setEnvTargetHlslFunctionality1();
        // Explicit register(sN) arrives as binding kExplicitBinding + N; samplers without one get 0.
        shader.setShiftBinding(glslang::EResSampler, kExplicitBinding);
        shader.setShiftBinding(glslang::EResTexture, kExplicitBinding);
        shader.setHlslIoMapping(true);
        const EShMessages messages =
            static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
        IncludeBridge includer(include);
        if (!shader.parse(GetDefaultResources(), 100, false, messages, includer)) {
            errors_ += shader.getInfoLog();
            return false;
        }
        glslang::TProgram program;
        program.addShader(&shader);
        // mapIO is what applies the binding shifts set above, and it needs a linked program.
        if (!program.link(messages) || !program.mapIO()) {
            errors_ += program.getInfoLog();
            return false;
        }
        glslang::SpvOptions options;
        options.disableOptimizer = false;  // HLSL legalisation (inlining, sampler arguments)
        spv::SpvBuildLogger logger;
        glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &logger, &options);
        if (spirv.empty()) {
            Error("SPIR-V generation failed: " + logger.getAllMessages());
            return false;
        }
        // Structures keep the registers of all their members: their layouts are taken before the
        // optimiser drops unused members. Int and bool uniforms read as 0 (false).
        std::string problem;
        // The order matters: layouts are recorded from the untouched module, and then the int and
        // bool uniforms are taken out and listed in ints_ for the constant table.
        if (!qzshader::RecordStructLayouts(spirv, structs_, problem) ||
            !qzshader::NullIntUniforms(spirv, ints_, problem)) {
            Error(problem);
            return false;
        }
        // Drop unused members of the constant block so that only used constants get registers
        // (after the dead reads of int and bool members have gone).
        spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_0);
        // Must run before the pass below, because a member that is still read by dead code would
        // count as used.
        if (!ints_.empty()) optimizer.RegisterPass(spvtools::CreateAggressiveDCEPass());
        optimizer.RegisterPass(spvtools::CreateEliminateDeadMembersPass());
        std::vector<uint32_t> optimised;
        // Without int uniforms a failed run is harmless: the unoptimised module is still valid,
        // and unused constants merely take up registers too. With them it is an error, as the int
        // members left in the block would be refused by LayOutConstants.
        if (optimizer.Run(spirv.data(), spirv.size(), &optimised))
            spirv.swap(optimised);
        else if (!ints_.empty()) {
            Error("internal: int and bool uniforms could not be removed from the constant block");
            return false;
        }
        return true;
    }

    // The flattened block, "uniform vec4 qz_PSConstants[N];" (named after the block), back into
    // a uniform block at the stage's binding that holds the register array under that name.
    bool UnflattenBlock(std::string& glsl, const Blob& blob) {
        const bool vertex = profile_.stage == Stage::Vertex;
        // Must be the same name that LayOutConstants gives the block, since the flattened array is
        // called after it.
        const std::string array = vertex ? "qz_VSConstants" : "qz_PSConstants";
        const std::string head = "uniform vec4 " + array + "[";
        const size_t at = glsl.find(head);
        const size_t end = at == std::string::npos ? at : glsl.find("];", at);
        // Exactly one declaration is expected. With none or two the text is not in the form this
        // replacement relies on, so it fails instead of guessing.
        if (at == std::string::npos || end == std::string::npos || glsl.find(head, at + 1) != std::string::npos) {
            Error("internal: the flattened constant block was not found");
            return false;
        }
        // The new block has no instance name, so its array is visible as a global and the
        // translated code goes on reading it unchanged. For a pixel program with 12 registers the
        // member is vec4 qz_PSConstants[12]. The size is at least 1 because GLSL has no empty
        // arrays.
        glsl.replace(at, end + 2 - at,
                     std::string("layout(std140, binding = ") + (vertex ? "0" : "1") + ") uniform " +
                         (vertex ? "qz_VSRegisters" : "qz_PSRegisters") + "\n{\n    vec4 " + array + "[" +
                         std::to_string(std::max<uint16_t>(blob.registerTotal, 1)) + "];\n};");
        return true;
    }

    // Registers and GL placement of the float constants.
    bool LayOutConstants(spirv_cross::CompilerGLSL& compiler, const spirv_cross::ShaderResources& resources,
                         Blob& blob) {
        // Each of these resource kinds would need a binding that the blob has no place for, so the
        // program is refused before anything is assigned.
        if (!resources.storage_buffers.empty() || !resources.storage_images.empty() ||
            !resources.separate_images.empty() || !resources.separate_samplers.empty() ||
            resources.uniform_buffers.size() > 1) {
            Error("only global uniforms and sampler1D/2D/3D/CUBE samplers are supported");
            return false;
        }
        const char* blockName = profile_.stage == Stage::Vertex ? "qz_VSConstants" : "qz_PSConstants";
        const uint32_t binding = profile_.stage == Stage::Vertex ? 0 : 1;
        const uint16_t limit =
            profile_.stage == Stage::Vertex ? qzshader::kMaxVertexRegisters : qzshader::kMaxPixelRegisters;
        // The next free float register. Members are placed in block order without gaps, each
        // starting on a register of its own.
        uint32_t next = 0;
        for (const spirv_cross::Resource& ubo : resources.uniform_buffers) {
            // glslang collects loose global uniforms in a block called $Global. A block with
            // another name was declared as a cbuffer in the source.
            if (compiler.get_name(ubo.base_type_id) != "$Global" && ubo.name != "$Global") {
                Error("constant buffers are not supported");
                return false;
            }
            const spirv_cross::SPIRType& block = compiler.get_type(ubo.base_type_id);
            for (uint32_t i = 0; i < block.member_types.size(); ++i) {
                const std::string name = compiler.get_member_name(ubo.base_type_id, i);
                const spirv_cross::SPIRType& type = compiler.get_type(block.member_types[i]);
                if (type.basetype == spirv_cross::SPIRType::Struct) {
                    if (!LayOutStructConstant(compiler, ubo.base_type_id, i, limit, next, blob)) return false;
                    continue;
                }
                // Parse has already moved the int and bool uniforms it recorded out of the block;
                // what is still not float here has no register form.
                if (type.basetype != spirv_cross::SPIRType::Float) {
                    Error("'" + name + "': bool and int uniforms are not supported, use float");
                    return false;
                }
                // A size that is not a literal depends on a specialisation constant, so the number
                // of registers is not known here.
                if (type.array.size() > 1 || (type.array.size() == 1 && !type.array_size_literal[0])) {
                    Error("'" + name + "': only one-dimensional arrays of fixed size are supported");
                    return false;
                }
                const uint32_t elements = type.array.empty() ? 1 : type.array[0];
                const bool matrix = type.columns > 1;
                const bool glRowMajor = compiler.has_member_decoration(ubo.base_type_id, i, spv::DecorationRowMajor);
                // One register per 16-byte chunk: a matrix's chunks are its GL columns, or its
                // GL rows when row_major.
                const uint32_t perElement = matrix ? (glRowMajor ? type.vecsize : type.columns) : 1;
                const uint32_t count = perElement * elements;
                // Limiting elements to 16 bits makes it fit the blob's field and also catches
                // counts so large that the product above would wrap.
                if (elements == 0 || elements > 0xFFFF || next + count > limit) {
                    Error("too many constants: '" + name + "' needs registers up to " + std::to_string(next + count) +
                          ", " + std::to_string(limit) + " available");
                    return false;
                }
                // Replaces the offset glslang chose by 16 bytes per register: register 5 starts at
                // byte 80. Two floats that would otherwise share 16 bytes get a register each, as
                // in Direct3D 9.
                compiler.set_member_decoration(ubo.base_type_id, i, spv::DecorationOffset, next * 16);
                if (matrix) compiler.set_member_decoration(ubo.base_type_id, i, spv::DecorationMatrixStride, 16);
                if (!type.array.empty())
                    compiler.set_decoration(block.member_types[i], spv::DecorationArrayStride, perElement * 16);
                Constant c;
                c.name = name;
                c.registerSet = D3DXRS_FLOAT4;
                c.parameterType = D3DXPT_FLOAT;
                // HLSL floatRxC is a GL matrix of R columns of C components.
                c.rows = static_cast<uint8_t>(matrix ? type.columns : 1);
                c.columns = static_cast<uint8_t>(type.vecsize);
                // The names cross over because HLSL rows are GL columns: GL row_major means that
                // each register holds one HLSL column.
                c.parameterClass = matrix ? (glRowMajor ? D3DXPC_MATRIX_COLUMNS : D3DXPC_MATRIX_ROWS)
                                          : (type.vecsize > 1 ? D3DXPC_VECTOR : D3DXPC_SCALAR);
                c.glRowMajor = glRowMajor ? 1 : 0;
                c.registerIndex = static_cast<uint16_t>(next);
                c.registerCount = static_cast<uint16_t>(count);
                c.elements = static_cast<uint16_t>(elements);
                c.offset = next * 16;
                c.arrayStride = type.array.empty() ? 0 : perElement * 16;
                c.matrixStride = matrix ? 16 : 0;
                blob.constants.push_back(c);
                next += count;
            }
            // UnflattenBlock looks for this name in the emitted text, so the two must change
            // together.
            compiler.set_name(ubo.base_type_id, blockName);
            compiler.set_name(ubo.id, profile_.stage == Stage::Vertex ? "qz_vs" : "qz_ps");
            compiler.set_decoration(ubo.id, spv::DecorationBinding, binding);
            // Descriptor sets belong to Vulkan; plain GL GLSL has only the binding.
            compiler.unset_decoration(ubo.id, spv::DecorationDescriptorSet);
        }
        // Counts float registers alone. The int and bool constants added below take no room in the
        // uniform block.
        blob.registerTotal = static_cast<uint16_t>(next);
        // Int and bool uniforms: registers of their own files (i0.., b0..) in the table only.
        uint32_t nextInt = 0, nextBool = 0;
        for (const qzshader::IntUniform& u : ints_) {
            // A reference to the counter of the matching file, so the addition at the end of the
            // loop advances the right one and i0 and b0 can both be in use.
            uint32_t& file = u.isBool ? nextBool : nextInt;
            if (file + u.elements > kIntRegisters) {
                Error("too many " + std::string(u.isBool ? "bool" : "int") + " constants: '" + u.name + "'");
                return false;
            }
            Constant c;
            c.name = u.name;
            c.registerSet = u.isBool ? D3DXRS_BOOL : D3DXRS_INT4;
            c.parameterClass = u.components > 1 ? D3DXPC_VECTOR : D3DXPC_SCALAR;
            c.parameterType = u.isBool ? D3DXPT_BOOL : D3DXPT_INT;
            c.columns = u.components;
            c.registerIndex = static_cast<uint16_t>(file);
            c.registerCount = u.elements;
            c.elements = u.elements;
            blob.constants.push_back(c);
            file += u.elements;
        }
        return true;
    }

    // A structure member of the constant block: its registers as recorded before optimisation
    // (every member in consecutive registers), set as GL offsets on what is left of it.
    bool LayOutStructConstant(spirv_cross::CompilerGLSL& compiler, uint32_t blockType, uint32_t member, uint32_t limit,
                              uint32_t& next, Blob& blob) {
        const std::string name = compiler.get_member_name(blockType, member);
        const spirv_cross::SPIRType& type = compiler.get_type(compiler.get_type(blockType).member_types[member]);
        if (type.array.size() > 1 || (type.array.size() == 1 && !type.array_size_literal[0])) {
            Error("'" + name + "': only one-dimensional arrays of fixed size are supported");
            return false;
        }
        const std::string structName = compiler.get_name(type.self);
        const auto layout = structs_.find(structName);
        // The layout is looked up by name and must be found before the members are placed; each
        // step relies on names that survived the optimiser.
        if (layout == structs_.end() || !PlaceStructMembers(compiler, type.self, 0)) {
            Error("'" + name + "': internal: no layout for structure '" + structName + "'");
            return false;
        }
        const uint32_t elements = type.array.empty() ? 1 : type.array[0];
        // The full recorded size, including members that were dropped as unused. A size taken from
        // the remaining members would shift the later elements of an array.
        const uint32_t perElement = layout->second.registers;
        const uint32_t count = perElement * elements;
        if (elements == 0 || elements > 0xFFFF || perElement == 0 || next + count > limit) {
            Error("too many constants: '" + name + "' needs registers up to " + std::to_string(next + count) + ", " +
                  std::to_string(limit) + " available");
            return false;
        }
        compiler.set_member_decoration(blockType, member, spv::DecorationOffset, next * 16);
        if (!type.array.empty())
            compiler.set_decoration(compiler.get_type(blockType).member_types[member], spv::DecorationArrayStride,
                                    perElement * 16);
        Constant c;
        c.name = name;
        c.registerSet = D3DXRS_FLOAT4;
        c.parameterClass = D3DXPC_STRUCT;
        c.parameterType = D3DXPT_VOID;
        c.registerIndex = static_cast<uint16_t>(next);
        c.registerCount = static_cast<uint16_t>(count);
        c.elements = static_cast<uint16_t>(elements);
        c.offset = next * 16;
        c.arrayStride = type.array.empty() ? 0 : perElement * 16;
        c.matrixStride = 16;  // consecutive registers
        // Must come before the push_back, while size() is still the index the new constant will
        // get. Constants added later go to the end, so the index stays right.
        structOf_[blob.constants.size()] = structName;
        blob.constants.push_back(c);
        next += count;
        return true;
    }

    // GL offsets of a structure's remaining members from its recorded layout; nested structures
    // likewise. False when a member has no recorded place.
    bool PlaceStructMembers(spirv_cross::CompilerGLSL& compiler, uint32_t structType, int depth) {
        const auto layout = structs_.find(compiler.get_name(structType));
        // The depth limit ends the recursion on a malformed chain of nested structures.
        if (layout == structs_.end() || depth > 16) return false;
        const spirv_cross::SPIRType& type = compiler.get_type(structType);
        for (uint32_t i = 0; i < type.member_types.size(); ++i) {
            // Found by name and not by position, since positions change once unused members have
            // been removed.
            const auto place = layout->second.memberRegister.find(compiler.get_member_name(structType, i));
            if (place == layout->second.memberRegister.end()) return false;
            compiler.set_member_decoration(structType, i, spv::DecorationOffset, place->second * 16);
            const spirv_cross::SPIRType& m = compiler.get_type(type.member_types[i]);
            uint32_t perElement = 1;
            if (m.basetype == spirv_cross::SPIRType::Struct) {
                if (!PlaceStructMembers(compiler, m.self, depth + 1)) return false;
                // Nested structures also keep their full recorded size, so the array stride set
                // below matches the registers reported in the table.
                perElement = structs_[compiler.get_name(m.self)].registers;
            } else if (m.columns > 1) {
                compiler.set_member_decoration(structType, i, spv::DecorationMatrixStride, 16);
                perElement =
                    compiler.has_member_decoration(structType, i, spv::DecorationRowMajor) ? m.vecsize : m.columns;
            }
            // The stride is the distance between elements: an array of floats uses 16 bytes per
            // element, one of 4-register matrices 64.
            if (!m.array.empty())
                compiler.set_decoration(type.member_types[i], spv::DecorationArrayStride, perElement * 16);
        }
        return true;
    }

    bool AssignSamplers(spirv_cross::CompilerGLSL& compiler, const spirv_cross::ShaderResources& resources,
                        Blob& blob) {
        // Comes before the stage test, so vertex programs without samplers pass.
        if (resources.sampled_images.empty()) return true;
        if (profile_.stage == Stage::Vertex) {
            Error("vertex programs cannot sample textures");
            return false;
        }
        // An array of samplers takes consecutive stages: from its register when it has one, else
        // the first run of free stages long enough, after the explicit ones are placed.
        bool taken[qzshader::kMaxSamplerStages] = {};
        // -1 marks a sampler that has no stage yet. Both vectors run parallel to
        // resources.sampled_images.
        std::vector<int> stages(resources.sampled_images.size(), -1);
        std::vector<uint32_t> counts(stages.size(), 1);
        for (size_t i = 0; i < stages.size(); ++i) {
            const spirv_cross::Resource& r = resources.sampled_images[i];
            const spirv_cross::SPIRType& type = compiler.get_type(r.type_id);
            if (type.array.size() > 1 ||
                (type.array.size() == 1 && (!type.array_size_literal[0] || type.array[0] == 0))) {
                Error("'" + r.name + "': only one-dimensional sampler arrays of fixed size are supported");
                return false;
            }
            if (!type.array.empty()) counts[i] = type.array[0];
        }
        auto place = [&](size_t i, uint32_t first) {
            for (uint32_t k = 0; k < counts[i]; ++k) taken[first + k] = true;
            stages[i] = static_cast<int>(first);
        };
        auto fits = [&](size_t i, uint32_t first) {
            // Compares with the room left after first instead of adding, so a huge count cannot
            // wrap around and seem to fit.
            if (first >= qzshader::kMaxSamplerStages || counts[i] > qzshader::kMaxSamplerStages - first) return false;
            for (uint32_t k = 0; k < counts[i]; ++k)
                if (taken[first + k]) return false;
            return true;
        };
        // Samplers with an explicit register go first. If the others were placed earlier, they
        // could take a stage that the source reserves.
        for (size_t i = 0; i < stages.size(); ++i) {
            const spirv_cross::Resource& r = resources.sampled_images[i];
            const uint32_t binding = compiler.get_decoration(r.id, spv::DecorationBinding);
            // Below the shift there was no register in the source, so the second loop picks the
            // stage.
            if (binding < kExplicitBinding) continue;
            const uint32_t stage = binding - kExplicitBinding;
            if (!fits(i, stage)) {
                Error("'" + r.name + "': sampler register s" + std::to_string(stage) +
                      " is out of range or already used");
                return false;
            }
            place(i, stage);
        }
        // Takes the lowest run that is free: with s0 and s2 in use, an array of two skips stage 1
        // and gets stages 3 and 4.
        for (size_t i = 0; i < stages.size(); ++i) {
            if (stages[i] >= 0) continue;
            uint32_t first = 0;
            while (first < qzshader::kMaxSamplerStages && !fits(i, first)) ++first;
            if (first == qzshader::kMaxSamplerStages) {
                Error("too many samplers: 16 stages available");
                return false;
            }
            place(i, first);
        }
        std::vector<Constant> samplers;
        for (size_t i = 0; i < stages.size(); ++i) {
            const spirv_cross::Resource& r = resources.sampled_images[i];
            const spirv_cross::SPIRType& type = compiler.get_type(r.type_id);
            Constant c;
            c.name = r.name;
            c.registerSet = D3DXRS_SAMPLER;
            c.parameterClass = D3DXPC_OBJECT;
            // The dimension of the image decides the type in the table; one without a case is
            // reported as a plain sampler.
            switch (type.image.dim) {
            case spv::Dim1D: c.parameterType = D3DXPT_SAMPLER1D; break;
            case spv::Dim2D: c.parameterType = D3DXPT_SAMPLER2D; break;
            case spv::Dim3D: c.parameterType = D3DXPT_SAMPLER3D; break;
            case spv::DimCube: c.parameterType = D3DXPT_SAMPLERCUBE; break;
            default: c.parameterType = D3DXPT_SAMPLER; break;
            }
            c.registerIndex = static_cast<uint16_t>(stages[i]);
            c.registerCount = static_cast<uint16_t>(counts[i]);
            c.elements = static_cast<uint16_t>(counts[i]);
            samplers.push_back(c);
            // GL gives the elements of a sampler array the units after the first.
            compiler.set_decoration(r.id, spv::DecorationBinding, static_cast<uint32_t>(stages[i]));
            compiler.unset_decoration(r.id, spv::DecorationDescriptorSet);
            compiler.unset_decoration(r.id, spv::DecorationLocation);
        }
        // Lists samplers by stage, whatever their order in the module. No two share a first stage,
        // so the order is fully determined.
        std::sort(samplers.begin(), samplers.end(),
                  [](const Constant& a, const Constant& b) { return a.registerIndex < b.registerIndex; });
        // Added after the float and int constants and sorted among themselves only, which leaves
        // the indices stored in structOf_ untouched.
        blob.constants.insert(blob.constants.end(), samplers.begin(), samplers.end());
        return true;
    }

    // One input or output of the entry point. The program works on a private variable of the
    // declared type, while the real GL variable is a vec4 at location; Emit writes the copies
    // between them.
    struct Io {
        std::string name;  // the private copy the translated program uses
        std::string glslType;
        uint32_t components = 4;
        Semantic semantic;
        uint8_t location = 0;
    };

    bool CollectIo(spirv_cross::CompilerGLSL& compiler, const spirv_cross::SmallVector<spirv_cross::Resource>& list,
                   bool input, std::vector<Io>& out) {
        const bool vertex = profile_.stage == Stage::Vertex;
        // One bit per location taken, so that inputs without a fixed place can be fitted in
        // afterwards.
        uint32_t used = 0;
        for (const spirv_cross::Resource& r : list) {
            const std::string semanticText = compiler.get_decoration_string(r.id, spv::DecorationUserSemantic);
            const spirv_cross::SPIRType& type = compiler.get_type(r.type_id);
            Io io;
            if (!ParseSemantic(semanticText, io.semantic)) {
                Error("'" + r.name + "': unsupported semantic '" + semanticText + "'");
                return false;
            }
            if (!type.array.empty() || type.columns > 1 || type.basetype == spirv_cross::SPIRType::Struct ||
                type.vecsize > 4) {
                Error("'" + r.name + "': inputs and outputs must be scalars or vectors");
                return false;
            }
            const uint8_t usage = io.semantic.usage, index = io.semantic.index;
            int location = -1;
            // Vertex inputs have fixed locations by semantic, and pixel outputs use the COLOR
            // index as the target. Vertex outputs and pixel inputs both go through
            // VaryingLocation, which makes separately compiled programs agree on their numbers.
            if (vertex && input) {
                location = VertexInputLocation(usage, index);
            } else if (!vertex && !input) {
                if (usage == D3DDECLUSAGE_COLOR && index < 4)
                    location = index;
                else if (usage == D3DDECLUSAGE_DEPTH && index == 0)
                    location = kBuiltIn;
            } else if (vertex && (usage == D3DDECLUSAGE_POSITION || usage == D3DDECLUSAGE_PSIZE) && index == 0) {
                location = kBuiltIn;
            } else {
                location = VaryingLocation(usage, index);
            }
            // Only vertex inputs may lack a fixed location here, since they get a free one at the
            // end.
            if (location < 0 && !(vertex && input)) {
                Error("'" + r.name + "': semantic '" + semanticText + "' is not supported here");
                return false;
            }
            // Compares the parsed semantic and not its text, so COLOR and COLOR0 clash.
            for (const Io& other : out)
                if (other.semantic.usage == usage && other.semantic.index == index) {
                    Error("semantic '" + semanticText + "' is used twice");
                    return false;
                }
            // kBuiltIn is a marker and not a slot, so it must not be used as a shift count.
            if (location >= 0 && location != kBuiltIn) used |= 1u << location;
            io.location = static_cast<uint8_t>(location < 0 ? 0xFE : location);  // 0xFE: pick later
            io.name = std::string(input ? "qz_vin" : "qz_vout") + std::to_string(out.size());
            io.components = type.vecsize;
            io.glslType = GlslTypeName(type);
            // Sets the name that SPIRV-Cross will print, so Privatise can find the declaration in
            // the generated text.
            compiler.set_name(r.id, io.name);
            out.push_back(io);
        }
        // Vertex inputs without a fixed location take the lowest free ones.
        for (Io& io : out) {
            // Runs after the whole list has been seen, because a later input may own a fixed
            // location. With just POSITION at 0 and a PSIZE input, PSIZE gets location 1.
            if (io.location != 0xFE) continue;
            uint8_t free = 0;
            while (free < qzshader::kMaxLocations && (used & (1u << free))) ++free;
            if (free == qzshader::kMaxLocations) {
                Error("too many vertex inputs: 16 available");
                return false;
            }
            used |= 1u << free;
            io.location = free;
        }
        return true;
    }

    // Turns the declaration of a translated interface variable into a private global.
    bool Privatise(std::string& glsl, const Io& io) {
        // The leading space and the semicolon make the match exact, so qz_vin1 is not found in the
        // line of qz_vin10.
        const std::string suffix = " " + io.name + ";";
        size_t lineStart = 0;
        while (lineStart < glsl.size()) {
            size_t lineEnd = glsl.find('\n', lineStart);
            if (lineEnd == std::string::npos) lineEnd = glsl.size();
            const std::string_view line(glsl.data() + lineStart, lineEnd - lineStart);
            // Requires an in or out qualifier, so other lines ending in the name are passed over.
            // A line such as layout(location = 0) in vec3 qz_vin0; becomes vec3 qz_vin0;.
            if (line.size() > suffix.size() && line.ends_with(suffix) &&
                (line.find(" in ") != std::string_view::npos || line.find(" out ") != std::string_view::npos)) {
                const std::string replacement = io.glslType + " " + io.name + ";";
                glsl.replace(lineStart, lineEnd - lineStart, replacement);
                return true;
            }
            lineStart = lineEnd + 1;
        }
        Error("internal: declaration of " + io.name + " not found");
        return false;
    }

    // Edits the names and decorations in the module first, compiles it to GLSL, and then edits the
    // text: the translated main becomes qz_main, and a new main around it moves data between GL
    // variables and private copies.
    bool Emit(std::vector<uint32_t>& spirv, Blob& blob) {
        // Takes the words over, so spirv is not usable afterwards.
        spirv_cross::CompilerGLSL compiler(std::move(spirv));
        const spirv_cross::ShaderResources resources =
            compiler.get_shader_resources(compiler.get_active_interface_variables());
        blob.stage = profile_.stage;
        blob.profileMajor = profile_.major;
        blob.profileMinor = profile_.minor;
        // Constants come before samplers, because structOf_ refers to positions in blob.constants.
        // Both must be done before compile(), which prints the decorations they set.
        if (!LayOutConstants(compiler, resources, blob) || !AssignSamplers(compiler, resources, blob)) return false;
        // GLSL cannot place structure members at register offsets: a block with structures is
        // emitted as its array of registers, which the translated code reads member by member.
        const bool flattened = !structOf_.empty();
        if (flattened)
            for (const spirv_cross::Resource& ubo : resources.uniform_buffers) compiler.flatten_buffer_block(ubo.id);
        std::vector<Io> inputs, outputs;
        if (!CollectIo(compiler, resources.stage_inputs, true, inputs) ||
            !CollectIo(compiler, resources.stage_outputs, false, outputs))
            return false;

        const bool vertex = profile_.stage == Stage::Vertex;
        // Points into outputs, which must not grow from here on. CollectIo accepts POSITION as a
        // vertex output with index 0 only, so at most one entry matches.
        const Io* position = nullptr;
        for (const Io& io : outputs)
            if (vertex && io.semantic.usage == D3DDECLUSAGE_POSITION) position = &io;
        // The position can also arrive as a SPIR-V built-in. It is then no part of outputs, and
        // the new main reads it back from gl_Position.
        bool builtinPosition = false;
        for (const auto& b : resources.builtin_outputs)
            if (b.builtin == spv::BuiltInPosition) builtinPosition = true;
        if (vertex && !position && !builtinPosition) {
            Error("the vertex program writes no POSITION");
            return false;
        }

        spirv_cross::CompilerGLSL::Options options;
        options.version = 450;
        options.es = false;
        // Selects plain GL output, where resources have a binding but no descriptor set.
        options.vulkan_semantics = false;
        options.separate_shader_objects = false;
        compiler.set_common_options(options);
        std::string glsl = compiler.compile();
        if (flattened && !UnflattenBlock(glsl, blob)) return false;

        const std::string kMain = "\nvoid main()\n";
        const size_t mainAt = glsl.find(kMain);
        // The rename relies on a single entry point printed in exactly this form; a different form
        // is reported as an error.
        if (mainAt == std::string::npos || glsl.find(kMain, mainAt + 1) != std::string::npos) {
            Error("internal: entry point not found in the translated program");
            return false;
        }
        glsl.replace(mainAt, kMain.size(), "\nvoid qz_main()\n");
        // Stripping the declarations frees the private names from their in and out qualifiers, so
        // the new main can assign the inputs, which GLSL forbids for real ones.
        for (const Io& io : inputs)
            if (!Privatise(glsl, io)) return false;
        for (const Io& io : outputs)
            if (!Privatise(glsl, io)) return false;

        std::string decl, body;
        for (const Io& io : inputs) {
            const std::string gl = "qz_in" + std::to_string(io.location);
            decl += "layout(location = " + std::to_string(io.location) + ") in vec4 " + gl + ";\n";
            // An input of three components at location 3 gives a line like qz_vin1 =
            // vec3(qz_in3.xyz);. The constructor also converts to int or bool types.
            body += "    " + io.name + " = " + io.glslType + "(" + gl + Swizzle(io.components) + ");\n";
            blob.inputs.push_back({io.semantic.usage, io.semantic.index, io.location});
        }
        body += "    qz_main();\n";
        if (vertex) {
            // Filled by the host at run time. In std140 the seven vec4 are packed without gaps,
            // 112 bytes in all, so the order of the members is part of the interface.
            decl +=
                "layout(std140, binding = 2) uniform qz_VertexFixup\n{\n"
                "    vec4 qz_PosFixup;\n    vec4 qz_ClipPlane[6];\n};\n";
            // Works on a copy, so the clip distances below use the position as the program wrote
            // it, before the fixup changes it.
            body += "    vec4 qz_p = " +
                    (position ? WidenToVec4(position->name, position->components) : std::string("gl_Position")) + ";\n";
            for (int i = 0; i < 6; ++i)
                body += "    gl_ClipDistance[" + std::to_string(i) + "] = dot(qz_p, qz_ClipPlane[" + std::to_string(i) +
                        "]);\n";
        }
        for (const Io& io : outputs) {
            // Built-in outputs are listed as well, with kBuiltIn as their location.
            blob.outputs.push_back({io.semantic.usage, io.semantic.index, io.location});
            if (io.location == kBuiltIn) {
                // Only the first component counts, and a scalar needs no swizzle. POSITION has no
                // branch here because it is written after this loop.
                if (io.semantic.usage == D3DDECLUSAGE_PSIZE)
                    body += "    gl_PointSize = float(" + io.name + Swizzle(io.components == 1 ? 0 : 1) + ");\n";
                else if (io.semantic.usage == D3DDECLUSAGE_DEPTH)
                    body += "    gl_FragDepth = float(" + io.name + Swizzle(io.components == 1 ? 0 : 1) + ");\n";
                continue;
            }
            const std::string gl = "qz_out" + std::to_string(io.location);
            decl += "layout(location = " + std::to_string(io.location) + ") out vec4 " + gl + ";\n";
            std::string value = WidenToVec4(io.name, io.components);
            // Direct3D 9 clamps vertex colours to 0..1 before interpolation, while GL passes them
            // on as they are.
            if (vertex && io.semantic.usage == D3DDECLUSAGE_COLOR) value = "clamp(" + value + ", 0.0, 1.0)";
            body += "    " + gl + " = " + value + ";\n";
        }
        if (vertex) {
            // The offset is scaled by w, so it is constant on screen after the divide. Next, a
            // qz_PosFixup.z of 1 turns y into -y, offset included, and 0 leaves it. Last, a
            // qz_PosFixup.w of 1 turns z into 2z - w, taking the Direct3D depth range 0..w to GL's
            // -w..w.
            body +=
                "    qz_p.xy += qz_PosFixup.xy * qz_p.w;\n"
                "    qz_p.y -= 2.0 * qz_PosFixup.z * qz_p.y;\n"
                "    qz_p.z += qz_PosFixup.w * (qz_p.z - qz_p.w);\n"
                "    gl_Position = qz_p;\n";
        }
        // Goes at the end of the text, because the new main calls qz_main and uses the private
        // variables, and GLSL wants both declared first.
        glsl += "\n" + decl + "\nvoid main()\n{\n" + body + "}\n";
        blob.glsl = std::move(glsl);
        return true;
    }

    Profile profile_;
    std::string errors_;
    std::map<std::string, qzshader::StructLayout> structs_;
    // Filled while constants are laid out. Emit also reads it as a flag: when it is not empty, the
    // block has structures and is flattened.
    std::map<size_t, std::string> structOf_;
    // Filled by Parse and read by LayOutConstants, which gives these uniforms registers in the
    // table.
    std::vector<qzshader::IntUniform> ints_;
};

std::vector<uint8_t> TextBytes(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The closing 0 lets callers read the buffer as a C string. It is included in the buffer's
    // size.
    bytes.push_back(0);
    return bytes;
}

}  // namespace

// The ranges do not overlap and fill locations 0 to 15: COLOR1 gives 5 and TEXCOORD7 gives 13. For
// a vertex input, -1 is no error, as CollectIo then looks for a free location.
int VertexInputLocation(uint8_t usage, uint8_t usageIndex) {
    switch (usage) {
    case D3DDECLUSAGE_POSITION: return usageIndex == 0 ? 0 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? 1 : -1;
    case D3DDECLUSAGE_BLENDINDICES: return usageIndex == 0 ? 2 : -1;
    case D3DDECLUSAGE_NORMAL: return usageIndex == 0 ? 3 : -1;
    case D3DDECLUSAGE_COLOR: return usageIndex < 2 ? 4 + usageIndex : -1;
    case D3DDECLUSAGE_TEXCOORD: return usageIndex < 8 ? 6 + usageIndex : -1;
    case D3DDECLUSAGE_TANGENT: return usageIndex == 0 ? 14 : -1;
    case D3DDECLUSAGE_BINORMAL: return usageIndex == 0 ? 15 : -1;
    default: return -1;
    }
}

// Used for vertex outputs and pixel inputs alike, so a change here affects both sides and programs
// already compiled. COLOR takes 0 and 1, TEXCOORD 2 to 9, FOG 10. Here -1 makes CollectIo refuse
// the semantic.
int VaryingLocation(uint8_t usage, uint8_t usageIndex) {
    switch (usage) {
    case D3DDECLUSAGE_COLOR: return usageIndex < 2 ? usageIndex : -1;
    case D3DDECLUSAGE_TEXCOORD: return usageIndex < 8 ? 2 + usageIndex : -1;
    case D3DDECLUSAGE_FOG: return usageIndex == 0 ? 10 : -1;
    default: return -1;
    }
}

// Bad arguments give D3DERR_INVALIDCALL, and a source that does not translate gives
// D3DXERR_INVALIDDATA. In both cases the text goes to errorMsgs if it was asked for. On success
// errorMsgs stays null.
HRESULT D3DXCompileShader(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines, ID3DXInclude* include,
                          const char* functionName, const char* profile, DWORD /*flags*/, ID3DXBuffer** shader,
                          ID3DXBuffer** errorMsgs, ID3DXConstantTable** constantTable) {
    // Cleared before any check, so after a failure the caller finds null here and not an old
    // pointer.
    if (shader) *shader = nullptr;
    if (errorMsgs) *errorMsgs = nullptr;
    if (constantTable) *constantTable = nullptr;

    std::string failure;
    Profile parsed;
    // The tests run in order and stop at the first failure. parsed is filled by the last one, so
    // it is valid once failure is empty.
    if (!srcData || srcDataLen == 0 || srcDataLen > kMaxSourceBytes)
        failure = "error: no source\n";
    else if (!IsIdentifier(functionName))
        failure = "error: invalid entry point name\n";
    else if (!ParseProfile(profile, parsed))
        failure = std::string("error: unsupported profile '") + (profile ? profile : "") + "'\n";
    if (!failure.empty()) {
        if (errorMsgs) *errorMsgs = new Buffer(TextBytes(failure));
        return D3DERR_INVALIDCALL;
    }

    // Stops at the first 0 byte or at srcDataLen, whichever comes first, so the caller's text
    // needs no terminator.
    const std::string source(srcData, strnlen(srcData, srcDataLen));
    Translator translator(parsed);
    Blob blob;
    if (!translator.Run(source, defines, include, functionName, blob)) {
        if (errorMsgs) *errorMsgs = new Buffer(TextBytes(translator.Errors()));
        return D3DXERR_INVALIDDATA;
    }
    // Each object is created with one reference, which passes to the caller. Any of the outputs
    // may be left out by passing null.
    if (shader) *shader = new Buffer(qzshader::WriteBlob(blob));
    if (constantTable) *constantTable = new ConstantTable(blob, translator.Structs(), translator.StructOf());
    return D3D_OK;
}
