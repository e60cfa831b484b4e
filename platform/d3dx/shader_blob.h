// The "bytecode" that D3DXCompileShader returns and the device's CreateVertexShader and
// CreatePixelShader accept: the translated GLSL 4.50 program of one stage plus everything the
// device needs to drive it in the Direct3D 9 way.
//
// Binary layout, version 1, all integers little-endian, no padding, no pointers:
//
//   offset size  field
//   0      4     magic "QZSB"
//   4      2     format version (1)
//   6      1     stage: 0 vertex, 1 pixel
//   7      1     profile major version (vs_1_1 -> 1)
//   8      1     profile minor version
//   9      1     reserved, 0
//   10     2     register total: float registers spanned by the stage's constant block
//   12     4     byte size of the whole blob
//   16     2     input count
//   18     2     output count
//   20     2     constant count
//   22     2     reserved, 0
//   24     4     GLSL byte length
//   28           inputs, 4 bytes each:  usage (D3DDECLUSAGE), usage index, GL location, 0
//                outputs, 4 bytes each, same layout
//                constants, each 30 bytes followed by its name:
//                  u16 name length (1..255), u8 register set (D3DXRS_BOOL 0, D3DXRS_INT4 1,
//                  D3DXRS_FLOAT4 2 or D3DXRS_SAMPLER 3), u8 class (D3DXPC), u8 type (D3DXPT), u8 rows,
//                  u8 columns, u8 GL row-major flag, u16 register index, u16 register count,
//                  u16 elements, u16 reserved 0, u32 block offset, u32 array stride,
//                  u32 matrix stride, u16 reserved 0; then the name bytes (no terminator)
//                the GLSL text (no terminator); the blob ends exactly there
//
// Locations: 0..15 are GL locations; 0xFF marks a built-in (vertex POSITION -> gl_Position,
// PSIZE -> gl_PointSize; pixel DEPTH -> gl_FragDepth).
//
// Constants: in the order of the constant table. A float constant occupies whole registers; its
// GL home is the stage's uniform block (see d3dx9_shader.h): element e, chunk c (a matrix's
// column or row as the register layout has it) lives at offset + e * arrayStride + c * matrixStride.
// The compiler lays the block out so that offset == 16 x register index, arrayStride == 16 x the
// registers per element and matrixStride == 16: the block is an image of registers
// [0, register total) and can be filled straight from a register file. A structure constant
// (class D3DXPC_STRUCT) spans its members' registers in one run (matrix stride 16). Samplers have
// register set 3, the register index is their texture stage (also their GL binding), one register
// per element (an array takes consecutive stages), no offsets. Int and bool constants (register
// sets 1 and 0, i0..i15 and b0..b15) are in the table only: the program reads them as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qzshader {

constexpr uint16_t kBlobVersion = 1;
constexpr uint8_t kBuiltInLocation = 0xFF;
constexpr uint8_t kMaxLocations = 16;
constexpr uint16_t kMaxVertexRegisters = 256;  // MaxVertexShaderConst
constexpr uint16_t kMaxPixelRegisters = 128;  // the device's pixel constant shadow
constexpr uint16_t kMaxSamplerStages = 16;  // s0..s15

enum class Stage : uint8_t { Vertex = 0, Pixel = 1 };

// A vertex input, a vertex output or a pixel input/output, named by its semantic.
struct Varying {
    uint8_t usage = 0;  // D3DDECLUSAGE
    uint8_t usageIndex = 0;  // the number after the semantic's name
    uint8_t location = 0;  // GL location, or kBuiltInLocation

    bool operator==(const Varying&) const = default;
};

struct Constant {
    std::string name;
    uint8_t registerSet = 2;  // D3DXRS_FLOAT4 or D3DXRS_SAMPLER
    uint8_t parameterClass = 0;  // D3DXPARAMETER_CLASS
    uint8_t parameterType = 0;  // D3DXPARAMETER_TYPE
    uint8_t rows = 1;  // HLSL rows and columns of one element
    uint8_t columns = 1;
    uint8_t glRowMajor = 0;  // 1 when the GL member is declared row_major
    uint16_t registerIndex = 0;
    uint16_t registerCount = 0;
    uint16_t elements = 1;  // 1 for a non-array
    uint32_t offset = 0;  // byte offset in the stage's uniform block (float constants)
    uint32_t arrayStride = 0;  // bytes between array elements (0 when not an array)
    uint32_t matrixStride = 0;  // bytes between a matrix's 16-byte chunks (0 for non-matrices)

    bool operator==(const Constant&) const = default;
};

struct Blob {
    Stage stage = Stage::Vertex;
    uint8_t profileMajor = 0;
    uint8_t profileMinor = 0;
    uint16_t registerTotal = 0;
    std::vector<Varying> inputs;
    std::vector<Varying> outputs;
    std::vector<Constant> constants;
    std::string glsl;

    bool operator==(const Blob&) const = default;
};

// Serialises the blob. The result passes ReadBlob when the blob keeps to the limits above.
std::vector<uint8_t> WriteBlob(const Blob& blob);

// Parses and validates a blob: every count, length and index is checked against the bytes that
// remain and against the limits above. On failure returns false and leaves out unspecified.
bool ReadBlob(const void* data, size_t size, Blob& out);

}  // namespace qzshader
