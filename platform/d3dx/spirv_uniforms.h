// Passes over the SPIR-V words of a translated HLSL program, before it is optimised, for the
// uniforms of the "$Global" block that the register layout treats apart:
//
// - int and bool uniforms live in Direct3D 9's integer and boolean registers, which the engine
//   never writes: every read of one becomes a constant 0 (false), so the optimiser drops them
//   from the block and they take no float registers;
// - structures are laid out member by member in whole registers, unused members included, which
//   needs the members the optimiser would drop: their register offsets are recorded first.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qzshader {

// An int or bool uniform of the block that the program reads.
struct IntUniform {
    std::string name;
    bool isBool = false;  // unsigned members: HLSL bool (glslang stores it as uint)
    uint8_t components = 1;
    uint16_t elements = 1;
};

// Replaces the reads of the block's int and bool members by null constants. found lists the
// members read, in block order. False with the reason for what cannot be translated (an int or
// bool member inside a structure, arrays of more than one dimension).
bool NullIntUniforms(std::vector<uint32_t>& words, std::vector<IntUniform>& found, std::string& error);

// A structure's register layout: each member starts a register; a member takes one register per
// vector, one per matrix column or row (as the matrix is stored), the size of a structure per
// nested structure, times its elements.
struct StructMember {
    std::string name;
    uint32_t firstRegister = 0;  // from the structure's first register
    uint32_t perElement = 1;  // registers of one element
    uint32_t elements = 1;
    uint8_t parameterClass = 0;  // D3DXPARAMETER_CLASS
    uint8_t parameterType = 0;  // D3DXPARAMETER_TYPE
    uint8_t rows = 1;
    uint8_t columns = 1;
    std::string structName;  // a nested structure's name
};

struct StructLayout {
    uint32_t registers = 0;
    std::vector<StructMember> members;  // in declaration order
    std::map<std::string, uint32_t> memberRegister;  // first register of each member, by name
};

// The layouts of the structures reachable from the block, by structure name.
bool RecordStructLayouts(const std::vector<uint32_t>& words, std::map<std::string, StructLayout>& out,
                         std::string& error);

}  // namespace qzshader
