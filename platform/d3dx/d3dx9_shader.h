// The D3DX9 HLSL compiler over glslang and SPIRV-Cross: Direct3D 9 style HLSL (sampler2D, tex2D,
// texCUBE, POSITION / COLORn / TEXCOORDn semantics) is compiled to SPIR-V with glslang's HLSL
// front end (DX9-compatible samplers), then to GLSL 4.50 core with SPIRV-Cross. The "code" buffer
// holds a shader blob (shader_blob.h) that the device's CreateVertexShader / CreatePixelShader take.
//
// What the generated GLSL expects from the device
// ------------------------------------------------
// Constants. The float constants of a stage live in one std140 uniform block laid out as the
// stage's Direct3D 9 register file: register r is bytes [16 r, 16 r + 16). Vertex programs use
// block "qz_VSConstants" at binding 0, pixel programs "qz_PSConstants" at binding 1, each
// (register total x 16) bytes long. Matrices follow the HLSL default (column_major): register
// r + i holds column i, so a matrix uploaded transposed, as the engine does, comes out right.
// Structure uniforms take whole registers member by member (their layouts are recorded before the
// optimiser drops unused members); a block holding structures is emitted as a vec4 register array,
// since GLSL cannot place structure members at register offsets. Sampler arrays take consecutive
// stages. Int and bool uniforms are listed in the constant table in their own register files (i0..,
// b0..) and read as 0 (false) in the program: the engine writes float registers only. The "bytecode"
// is our own versioned blob (shader_blob.h).
// register(cN) on constants is not honoured: the constant table gives the registers.
//
// Samplers. A sampler's register index is its texture stage: the GLSL sampler is declared with
// layout(binding = stage), so texture unit N = sampler stage N. Explicit register(sN) is kept;
// the others take the lowest free stages in declaration order. Vertex programs cannot sample.
//
// Vertex inputs. GL attribute locations by semantic (see VertexInputLocation): POSITION0 0,
// BLENDWEIGHT0 1, BLENDINDICES0 2, NORMAL0 3, COLOR0 4, COLOR1 5, TEXCOORD0..7 6..13, TANGENT0 14,
// BINORMAL0 15; any other semantic takes the lowest location the program leaves free, so bind
// attributes by the blob's input table. Every input is declared vec4 in GL (missing components
// read (0, 0, 0, 1)) and converted to the HLSL type.
//
// Varyings. Vertex outputs and pixel inputs take fixed locations (VaryingLocation): COLOR0 0,
// COLOR1 1, TEXCOORD0..7 2..9, FOG 10, all vec4 in GL (unwritten components 0, w 1), so vertex and
// pixel programs compiled apart link. Vertex COLORn outputs are clamped to 0..1. POSITION feeds
// gl_Position, PSIZE gl_PointSize. Pixel COLOR0..3 go to draw buffers 0..3, DEPTH to gl_FragDepth.
//
// Direct3D 9 conventions. Every vertex program ends with a fix-up reading the block
//     layout(std140, binding = 2) uniform qz_VertexFixup {
//         vec4 qz_PosFixup;       // (x offset, y offset, flip y, depth remap)
//         vec4 qz_ClipPlane[6];   // user clip planes in clip space
//     };
// that the device keeps bound at binding 2 (112 bytes). From the Direct3D clip position p:
//     gl_ClipDistance[i] = dot(p, qz_ClipPlane[i])        (i = 0..5; enable GL_CLIP_DISTANCEi
//                                                          per D3DRS_CLIPPLANEENABLE bit)
//     p.xy += qz_PosFixup.xy * p.w                         half-pixel offset:
//                                                          (1 / viewport width, -1 / viewport height)
//     p.y  -= 2 * qz_PosFixup.z * p.y                      1 when rendering y-flipped (row 0 at the
//                                                          top of a texture or FBO), else 0
//     p.z  += qz_PosFixup.w * (p.z - p.w)                  0 with glClipControl(ZERO_TO_ONE);
//                                                          1 turns 0..w depth into GL's -w..w
// An all-zero block leaves the position as the program computed it.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3d9_types.h"

using D3DXHANDLE = const char*;

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};

enum D3DXINCLUDE_TYPE : uint32_t {
    D3DXINC_LOCAL = 0,
    D3DXINC_SYSTEM = 1,
};

enum D3DXREGISTER_SET : uint32_t {
    D3DXRS_BOOL = 0,
    D3DXRS_INT4 = 1,
    D3DXRS_FLOAT4 = 2,
    D3DXRS_SAMPLER = 3,
};

enum D3DXPARAMETER_CLASS : uint32_t {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE : uint32_t {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
};

struct D3DXCONSTANTTABLE_DESC {
    const char* Creator;
    DWORD Version;  // D3DVS_VERSION / D3DPS_VERSION of the profile
    UINT Constants;  // top-level constants
};

struct D3DXCONSTANT_DESC {
    const char* Name;
    D3DXREGISTER_SET RegisterSet;
    UINT RegisterIndex;
    UINT RegisterCount;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT StructMembers;
    UINT Bytes;
    const void* DefaultValue;
};

constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }

// Reference-counted objects: made with a count of 1, destroyed when Release brings it to 0.
class ID3DXUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~ID3DXUnknown() = default;
};

class ID3DXBuffer : public ID3DXUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

// Supplied by the caller. Open returns a success code (0, or 1 for an empty include: the compile
// goes on with no text) with the data and its byte count, or a failure code (the #include is an
// error). Close gets back every non-null data pointer that Open returned. parentData is the data
// of the including file, null for the main source.
class ID3DXInclude {
public:
    virtual HRESULT Open(D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
                         UINT* bytes) = 0;
    virtual HRESULT Close(const void* data) = 0;

protected:
    ~ID3DXInclude() = default;
};

class ID3DXConstantTable : public ID3DXUnknown {
public:
    virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) = 0;
    // count: in, the room in desc (at least 1); out, the descriptions written (1).
    virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) = 0;
    // Top-level constant index (parent null); structure members are not offered (null).
    virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) = 0;
    // Element index of an array constant: same name, Elements 1, its own registers.
    virtual D3DXHANDLE GetConstantElement(D3DXHANDLE constant, UINT index) = 0;
};

// Compiles one HLSL function. srcDataLen counts the bytes of src (text ends at the first 0
// byte). defines ends with an entry whose Name is null; a later definition of a name replaces an
// earlier one. profile: "vs_1_1", "vs_2_0", "ps_1_1".."ps_1_4", "ps_2_0". flags: 0 (others are
// ignored). Each out pointer may be null. On failure returns D3DXERR_INVALIDDATA (bad source) or
// D3DERR_INVALIDCALL (bad arguments) and, when asked, the messages as a 0-terminated text.
HRESULT D3DXCompileShader(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines, ID3DXInclude* include,
                          const char* functionName, const char* profile, DWORD flags, ID3DXBuffer** shader,
                          ID3DXBuffer** errorMsgs, ID3DXConstantTable** constantTable);

// GL locations by semantic (D3DDECLUSAGE + index); -1 when the semantic has no fixed location.
int VertexInputLocation(uint8_t usage, uint8_t usageIndex);
int VaryingLocation(uint8_t usage, uint8_t usageIndex);
