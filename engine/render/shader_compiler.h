// The shader compiler: turns a program file named by an effect's fragment, together with the
// define list of the fragment's technique, into a vertex or pixel program.
//
// HLSL files are compiled with D3DXCompileShader (entry point "main"): vertex programs always
// with "vs_1_1", pixel programs with the target the source asks for on a line
//     #define COMPILE_TARGET ps_1_4
// (exactly one separator before the six-character target), lowered to the device's best pixel
// profile; without such a line, with the device's best profile. Constants are fed from shader
// variables by name: each top-level constant is one variable, an array gives one variable per
// element ("Bones", "Bones[1]", "Bones[2]", ...), structures are not split. Sampler constants bind
// their variable's texture to the stage given by their register.
//
// Files whose name ends in "VZLS" are fixed-function programs (fixed_vertex_program.h,
// fixed_pixel_program.h). A fixed-function pixel program that does not fit the device is not
// cached, so the next request tries again.
//
// Programs live in two caches (vertex, pixel) keyed by the exact resolved name and the define
// list in order: fragments asking for the same file with the same defines share one program.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/render_device.h"
#include "engine/render/shader_vars.h"
#include "platform/d3dx/d3dx9_shader.h"

// One constant of an HLSL program and the variable that feeds it.
struct vzProgramConstant {
    int32_t variableId = -1;
    uint32_t firstRegister = 0;
    uint32_t registerCount = 0;
    uint32_t type = 0;  // D3DXPARAMETER_TYPE (pixel programs use it)
};

// The constants of a compiled program, from its constant table (at most 1024 descriptions per
// handle), in table order.
std::vector<vzProgramConstant> CollectConstants(ID3DXConstantTable* table);

class vzHlslVertexProgram : public vzVertexProgram {
public:
    // Takes over the device shader and one reference to the code and the table.
    vzHlslVertexProgram(vzRenderDevice* video, const vzString& name, IDirect3DVertexShader9* shader, ID3DXBuffer* code,
                        ID3DXConstantTable* table);
    ~vzHlslVertexProgram() override;

    void Apply(const vzShaderVars* block, vzBindingCache& cache) override;
    void Log(const vzShaderVars* block, vzBindingCache& cache) override;

    vzRenderDevice* video;
    IDirect3DVertexShader9* shader;
    ID3DXBuffer* code;
    ID3DXConstantTable* constantTable;
    std::vector<vzProgramConstant> constants;
};

class vzHlslPixelProgram : public vzPixelProgram {
public:
    vzHlslPixelProgram(vzRenderDevice* video, const vzString& name, IDirect3DPixelShader9* shader, ID3DXBuffer* code,
                       ID3DXConstantTable* table);
    ~vzHlslPixelProgram() override;

    void Apply(const vzShaderVars* block, vzBindingCache& cache) override;
    void UpdateTextures(const vzShaderVars* block, vzBindingCache& cache) override;
    void Log(const vzShaderVars* block, vzBindingCache& cache) override;

    vzRenderDevice* video;
    IDirect3DPixelShader9* shader;
    ID3DXBuffer* code;
    ID3DXConstantTable* constantTable;
    std::vector<vzProgramConstant> constants;
};

// One compile: the source (the file's bytes and a final 0 byte; empty when it cannot be read),
// its compile target, and the include handler that finds included files through the shader set.
class vzShaderCompiler : public ID3DXInclude {
public:
    vzShaderCompiler(const vzString& resolvedName, vzRenderDevice* video, const vzString& highestTarget);
    // The same over source text already in memory (without its final 0 byte).
    vzShaderCompiler(const vzString& resolvedName, const char* text, size_t count, const vzString& highestTarget);
    virtual ~vzShaderCompiler() = default;

    // An include named by the source: 0 with the whole file; 1 with no data when the file cannot
    // be found (logged) or reports no size.
    HRESULT Open(D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
                 UINT* bytes) override;
    HRESULT Close(const void* data) override;

    vzString compileTarget;  // six characters, e.g. "ps_2_0"
    vzString name;
    vzRenderDevice* video = nullptr;
    std::vector<char> source;

private:
    void FixTarget(const vzString& highestTarget);
};

// A program for the resolved file name and define list, its reference count raised by one; null
// when it cannot be made (unreadable source, compile errors, a device that refuses the code).
vzVertexProgram* GetVertexProgram(vzRenderDevice* video, const vzString& resolvedName,
                                  const std::vector<vzShaderDefine>& defines);
vzPixelProgram* GetPixelProgram(vzRenderDevice* video, const vzString& resolvedName,
                                const std::vector<vzShaderDefine>& defines);
// Lowers the count; at 0 the program leaves its cache and is destroyed.
void ReleaseVertexProgram(vzVertexProgram* program);
void ReleasePixelProgram(vzPixelProgram* program);

// The caches, in order of creation.
const std::vector<vzVertexProgram*>& VertexPrograms();
const std::vector<vzPixelProgram*>& PixelPrograms();
