// SPIR-V passes for the "$Global" block: int and bool reads made constant, structure layouts.
#include "platform/d3dx/spirv_uniforms.h"

#include <cstddef>
#include <functional>
#include <set>
#include <utility>

#include "platform/d3dx/d3dx9_shader.h"

namespace qzshader {

namespace {

// SPIR-V opcodes, decorations and storage classes used here (numbers of the SPIR-V
// specification).
enum : uint32_t {
    kOpName = 5,
    kOpMemberName = 6,
    kOpTypeBool = 20,
    kOpTypeInt = 21,
    kOpTypeFloat = 22,
    kOpTypeVector = 23,
    kOpTypeMatrix = 24,
    kOpTypeArray = 28,
    kOpTypeStruct = 30,
    kOpTypePointer = 32,
    kOpConstant = 43,
    kOpConstantNull = 46,
    kOpFunction = 54,
    kOpVariable = 59,
    kOpLoad = 61,
    kOpAccessChain = 65,
    kOpInBoundsAccessChain = 66,
    kOpMemberDecorate = 72,
    kOpCopyObject = 83,
    kDecorationRowMajor = 4,
    kStorageUniform = 2,
};
constexpr size_t kHeaderWords = 5;

// Instructions of a module: where each starts, with its opcode and word count checked to lie
// inside the words.
struct Module {
    explicit Module(const std::vector<uint32_t>& w) : words(w) {
        for (size_t at = kHeaderWords; at < words.size();) {
            const uint32_t count = words[at] >> 16;
            if (count == 0 || count > words.size() - at) {
                valid = false;
                return;
            }
            starts.push_back(at);
            at += count;
        }
        for (size_t at : starts) {
            const uint32_t op = Op(at);
            const uint32_t n = Count(at);
            if ((op == kOpName && n >= 3) || (op == kOpMemberName && n >= 4)) {
                const std::string text = String(at + (op == kOpName ? 2 : 3), at + n);
                if (op == kOpName)
                    names[words[at + 1]] = text;
                else
                    memberNames[{words[at + 1], words[at + 2]}] = text;
            } else if (op == kOpMemberDecorate && n >= 4 && words[at + 3] == kDecorationRowMajor) {
                rowMajor.insert({words[at + 1], words[at + 2]});
            } else if ((op == kOpTypeBool || op == kOpTypeInt || op == kOpTypeFloat || op == kOpTypeVector ||
                        op == kOpTypeMatrix || op == kOpTypeArray || op == kOpTypeStruct || op == kOpTypePointer ||
                        op == kOpConstant) &&
                       n >= 2) {
                defs[op == kOpConstant ? (n >= 3 ? words[at + 2] : 0) : words[at + 1]] = at;
            }
        }
    }

    uint32_t Op(size_t at) const { return words[at] & 0xFFFF; }
    uint32_t Count(size_t at) const { return words[at] >> 16; }
    // The definition of an id: its first word, or 0 when the module has none.
    size_t Def(uint32_t id) const {
        const auto it = defs.find(id);
        return it == defs.end() ? 0 : it->second;
    }
    uint32_t DefOp(uint32_t id) const {
        const size_t at = Def(id);
        return at == 0 ? 0 : Op(at);
    }
    // Operand i (0 = the word after the opcode) of an id's definition; 0 when it has none.
    uint32_t Operand(uint32_t id, uint32_t i) const {
        const size_t at = Def(id);
        return at != 0 && i + 1 < Count(at) ? words[at + 1 + i] : 0;
    }
    std::string String(size_t from, size_t end) const {
        std::string s;
        for (size_t at = from; at < end; ++at)
            for (int b = 0; b < 4; ++b) {
                const char c = static_cast<char>((words[at] >> (8 * b)) & 0xFF);
                if (c == 0) return s;
                s += c;
            }
        return s;
    }
    std::string Name(uint32_t id) const {
        const auto it = names.find(id);
        return it == names.end() ? std::string() : it->second;
    }
    std::string MemberName(uint32_t type, uint32_t member) const {
        const auto it = memberNames.find({type, member});
        return it == memberNames.end() ? std::string() : it->second;
    }
    // The type of the block variable's structure and the variable, or 0s.
    std::pair<uint32_t, uint32_t> GlobalBlock() const {
        for (size_t at : starts) {
            if (Op(at) != kOpVariable || Count(at) < 4 || words[at + 3] != kStorageUniform) continue;
            const uint32_t pointee = Operand(words[at + 1], 2);
            if (DefOp(pointee) == kOpTypeStruct && Name(pointee) == "$Global") return {pointee, words[at + 2]};
        }
        return {0, 0};
    }
    // The element type under the array levels of a type, with the element count (0 for arrays
    // of more than one dimension or of a length that is no constant).
    std::pair<uint32_t, uint32_t> ArrayBase(uint32_t type) const {
        uint32_t elements = 1;
        int levels = 0;
        while (DefOp(type) == kOpTypeArray) {
            const uint32_t length = Operand(type, 2);
            elements = DefOp(length) == kOpConstant ? Operand(length, 2) : 0;
            type = Operand(type, 1);
            ++levels;
        }
        return {type, levels > 1 ? 0 : elements};
    }
    // int or bool, scalar or vector (signed set for int), with its component count.
    bool IsIntLike(uint32_t type, bool* isSigned, uint32_t* components) const {
        *components = 1;
        if (DefOp(type) == kOpTypeVector) {
            *components = Operand(type, 2);
            type = Operand(type, 1);
        }
        if (DefOp(type) == kOpTypeBool) {
            *isSigned = false;
            return true;
        }
        if (DefOp(type) != kOpTypeInt) return false;
        *isSigned = Operand(type, 2) != 0;
        return true;
    }

    const std::vector<uint32_t>& words;
    std::vector<size_t> starts;
    std::map<uint32_t, size_t> defs;
    std::map<uint32_t, std::string> names;
    std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
    std::set<std::pair<uint32_t, uint32_t>> rowMajor;
    bool valid = true;
};

// A structure that holds an int or bool anywhere inside it.
bool HoldsIntLike(const Module& m, uint32_t structType, int depth = 0) {
    if (depth > 16) return false;
    const size_t at = m.Def(structType);
    for (uint32_t i = 2; i < m.Count(at); ++i) {
        const uint32_t base = m.ArrayBase(m.words[at + i]).first;
        bool isSigned = false;
        uint32_t components = 0;
        if (m.IsIntLike(base, &isSigned, &components)) return true;
        if (m.DefOp(base) == kOpTypeStruct && HoldsIntLike(m, base, depth + 1)) return true;
    }
    return false;
}

// The table's description of a structure member: class, type, rows and columns as the HLSL
// declaration has them (a GL matrix of R columns of C components is HLSL floatRxC).
StructMember Describe(const Module& m, uint32_t parent, uint32_t member) {
    StructMember d;
    d.name = m.MemberName(parent, member);
    const uint32_t base = m.ArrayBase(m.words[m.Def(parent) + 2 + member]).first;
    switch (m.DefOp(base)) {
    case kOpTypeStruct:
        d.parameterClass = D3DXPC_STRUCT;
        d.parameterType = D3DXPT_VOID;
        d.structName = m.Name(base);
        break;
    case kOpTypeMatrix:
        d.parameterClass = m.rowMajor.count({parent, member}) != 0 ? D3DXPC_MATRIX_COLUMNS : D3DXPC_MATRIX_ROWS;
        d.parameterType = D3DXPT_FLOAT;
        d.rows = static_cast<uint8_t>(m.Operand(base, 2));
        d.columns = static_cast<uint8_t>(m.Operand(m.Operand(base, 1), 2));
        break;
    case kOpTypeVector:
        d.parameterClass = D3DXPC_VECTOR;
        d.parameterType = D3DXPT_FLOAT;
        d.columns = static_cast<uint8_t>(m.Operand(base, 2));
        break;
    default:
        d.parameterClass = D3DXPC_SCALAR;
        d.parameterType = D3DXPT_FLOAT;
        break;
    }
    return d;
}

}  // namespace

bool NullIntUniforms(std::vector<uint32_t>& words, std::vector<IntUniform>& found, std::string& error) {
    found.clear();
    const Module m(words);
    if (!m.valid) return true;  // left for the translator to refuse
    const auto [block, variable] = m.GlobalBlock();
    if (block == 0) return true;
    const size_t blockAt = m.Def(block);
    const uint32_t memberCount = m.Count(blockAt) - 2;

    // Chains into int or bool members, and the members they reach.
    std::set<uint32_t> chains;
    std::vector<bool> read(memberCount, false);
    for (size_t at : m.starts) {
        const uint32_t op = m.Op(at);
        if ((op != kOpAccessChain && op != kOpInBoundsAccessChain) || m.Count(at) < 5 || m.words[at + 3] != variable)
            continue;
        const uint32_t index = m.words[at + 4];
        if (m.DefOp(index) != kOpConstant) continue;
        const uint32_t member = m.Operand(index, 2);
        if (member >= memberCount) continue;
        const auto [base, elements] = m.ArrayBase(m.words[blockAt + 2 + member]);
        bool isSigned = false;
        uint32_t components = 0;
        if (m.DefOp(base) == kOpTypeStruct && HoldsIntLike(m, base)) {
            error = "'" + m.MemberName(block, member) + "': int and bool members of structures are not supported";
            return false;
        }
        if (!m.IsIntLike(base, &isSigned, &components)) continue;
        if (elements == 0) {
            error = "'" + m.MemberName(block, member) + "': only one-dimensional arrays of fixed size are supported";
            return false;
        }
        chains.insert(m.words[at + 2]);
        read[member] = true;
    }
    if (chains.empty()) return true;
    for (uint32_t member = 0; member < memberCount; ++member) {
        if (!read[member]) continue;
        const auto [base, elements] = m.ArrayBase(m.words[blockAt + 2 + member]);
        bool isSigned = false;
        uint32_t components = 0;
        m.IsIntLike(base, &isSigned, &components);
        found.push_back(IntUniform{m.MemberName(block, member), !isSigned, static_cast<uint8_t>(components),
                                   static_cast<uint16_t>(elements)});
    }

    // Every load through those chains becomes a copy of a null constant of its type; the chains
    // are left for dead-code elimination.
    uint32_t bound = words[3];
    std::map<uint32_t, uint32_t> nulls;  // type -> null constant
    std::vector<uint32_t> out(words.begin(), words.begin() + kHeaderWords);
    std::vector<uint32_t> body;
    bool inFunctions = false;
    for (size_t at : m.starts) {
        const uint32_t op = m.Op(at);
        const uint32_t n = m.Count(at);
        if (op == kOpFunction) inFunctions = true;
        if (op == kOpLoad && n >= 4 && chains.count(m.words[at + 3]) != 0) {
            const uint32_t type = m.words[at + 1];
            auto it = nulls.find(type);
            if (it == nulls.end()) it = nulls.emplace(type, bound++).first;
            body.insert(body.end(), {(4u << 16) | kOpCopyObject, type, m.words[at + 2], it->second});
            continue;
        }
        std::vector<uint32_t>& to = inFunctions ? body : out;
        to.insert(to.end(), m.words.begin() + static_cast<std::ptrdiff_t>(at),
                  m.words.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    // The constants go after the types and variables, before the first function.
    for (const auto& [type, id] : nulls) out.insert(out.end(), {(3u << 16) | kOpConstantNull, type, id});
    out.insert(out.end(), body.begin(), body.end());
    out[3] = bound;
    words.swap(out);
    return true;
}

bool RecordStructLayouts(const std::vector<uint32_t>& words, std::map<std::string, StructLayout>& out,
                         std::string& error) {
    out.clear();
    const Module m(words);
    if (!m.valid) return true;
    const uint32_t block = m.GlobalBlock().first;
    if (block == 0) return true;
    // Registers of one member of a structure (or of the block), structures laid out on the way.
    std::function<bool(uint32_t, uint32_t, uint32_t*, int)> layOut;
    std::function<bool(uint32_t, int)> layOutStruct = [&](uint32_t type, int depth) {
        const std::string name = m.Name(type);
        if (out.count(name) != 0) return true;
        if (depth > 16) {
            error = "'" + name + "': structures nest too deeply";
            return false;
        }
        StructLayout layout;
        const size_t at = m.Def(type);
        for (uint32_t i = 0; i + 2 < m.Count(at); ++i) {
            uint32_t registers = 0;
            if (!layOut(type, i, &registers, depth)) return false;
            StructMember member = Describe(m, type, i);
            member.firstRegister = layout.registers;
            member.elements = m.ArrayBase(m.words[at + 2 + i]).second;
            member.perElement = registers / member.elements;
            layout.memberRegister[member.name] = layout.registers;
            layout.members.push_back(std::move(member));
            layout.registers += registers;
        }
        out[name] = std::move(layout);
        return true;
    };
    layOut = [&](uint32_t parent, uint32_t member, uint32_t* registers, int depth) {
        const uint32_t type = m.words[m.Def(parent) + 2 + member];
        const auto [base, elements] = m.ArrayBase(type);
        const std::string name = m.MemberName(parent, member);
        if (elements == 0) {
            error = "'" + name + "': only one-dimensional arrays of fixed size are supported";
            return false;
        }
        uint32_t perElement = 1;
        if (m.DefOp(base) == kOpTypeStruct) {
            if (!layOutStruct(base, depth + 1)) return false;
            perElement = out[m.Name(base)].registers;
        } else if (m.DefOp(base) == kOpTypeMatrix) {
            // One register per stored chunk: the GL columns, or the GL rows when row_major.
            perElement =
                m.rowMajor.count({parent, member}) != 0 ? m.Operand(m.Operand(base, 1), 2) : m.Operand(base, 2);
        } else if (parent != m.GlobalBlock().first) {
            bool isSigned = false;
            uint32_t components = 0;
            if (m.IsIntLike(base, &isSigned, &components)) {
                error = "'" + m.Name(parent) + "." + name + "': int and bool members of structures are not supported";
                return false;
            }
        }
        *registers = perElement * elements;
        return true;
    };
    const size_t at = m.Def(block);
    for (uint32_t i = 0; i + 2 < m.Count(at); ++i) {
        const uint32_t base = m.ArrayBase(m.words[at + 2 + i]).first;
        if (m.DefOp(base) != kOpTypeStruct) continue;
        uint32_t registers = 0;
        if (!layOut(block, i, &registers, 0)) return false;
    }
    return true;
}

}  // namespace qzshader
