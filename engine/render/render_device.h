// What the effect code needs from the video driver: cached device states, user clip planes,
// device validation, and the vertex and pixel programs of the shader compiler. The Direct3D 9
// driver implements vzRenderDevice over its device and state caches; tests use a recording fake.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/shader_vars.h"

// Direct3D 9 render-state and texture-stage-state numbers the effects set.
namespace rs {
constexpr uint32_t ZWriteEnable = 14;
constexpr uint32_t AlphaTestEnable = 15;
constexpr uint32_t SrcBlend = 19;
constexpr uint32_t DestBlend = 20;
constexpr uint32_t CullMode = 22;
constexpr uint32_t ZFunc = 23;
constexpr uint32_t AlphaRef = 24;
constexpr uint32_t AlphaFunc = 25;
constexpr uint32_t AlphaBlendEnable = 27;
constexpr uint32_t StencilEnable = 52;
constexpr uint32_t StencilFail = 53;
constexpr uint32_t StencilZFail = 54;
constexpr uint32_t StencilPass = 55;
constexpr uint32_t StencilFunc = 56;
constexpr uint32_t StencilRef = 57;
constexpr uint32_t StencilMask = 58;
constexpr uint32_t StencilWriteMask = 59;
constexpr uint32_t ClipPlaneEnable = 152;
constexpr uint32_t BlendOp = 171;
constexpr uint32_t SlopeScaleDepthBias = 175;
constexpr uint32_t TwoSidedStencilMode = 185;
constexpr uint32_t CcwStencilFail = 186;
constexpr uint32_t CcwStencilZFail = 187;
constexpr uint32_t CcwStencilPass = 188;
constexpr uint32_t CcwStencilFunc = 189;
constexpr uint32_t DepthBias = 195;
constexpr uint32_t SeparateAlphaBlendEnable = 206;
constexpr uint32_t SrcBlendAlpha = 207;
constexpr uint32_t DestBlendAlpha = 208;

constexpr uint32_t TssTextureTransformFlags = 24;  // texture-stage state
constexpr uint32_t TtffProjected = 0x100;          // D3DTTFF_PROJECTED
}  // namespace rs

// A program's memory of its variable look-ups: one entry per constant (or stage), null when not
// looked up yet, the variable found, or BindingMissing() once a missing one was reported.
using vzBindingCache = std::vector<const vzShaderVariable*>;
inline const vzShaderVariable* BindingMissing() { return reinterpret_cast<const vzShaderVariable*>(uintptr_t{1}); }

// Vertex and pixel programs (HLSL or fixed-function) as the shader compiler makes them: shared
// through the compiler's caches per resolved name and define list, counted once per fragment
// that holds them.
class vzVertexProgram {
public:
    virtual ~vzVertexProgram() = default;
    // Binds the program and feeds its constants from the block (which may be null).
    virtual void Apply(const vzShaderVars* block, vzBindingCache& cache) = 0;
    virtual void Log(const vzShaderVars*, vzBindingCache&) {}

    vzString name;
    std::vector<vzShaderDefine> defines;
    int32_t refCount = 0;
};

class vzPixelProgram {
public:
    virtual ~vzPixelProgram() = default;
    virtual void Apply(const vzShaderVars* block, vzBindingCache& cache) = 0;
    // Lets every texture the program samples update itself.
    virtual void UpdateTextures(const vzShaderVars* block, vzBindingCache& cache) = 0;
    virtual void Log(const vzShaderVars*, vzBindingCache&) {}

    vzString name;
    std::vector<vzShaderDefine> defines;
    int32_t refCount = 0;
};

class vzRenderDevice {
public:
    virtual ~vzRenderDevice() = default;

    // Through the driver's state caches: the device call is made only when the cached value
    // differs (and the cache then holds the new value).
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    // Straight to the device.
    virtual void SetClipPlane(uint32_t index, const float plane[4]) = 0;
    // True when the device can draw with the states and programs set.
    virtual bool ValidateDevice() = 0;

    // The shader compiler's program caches: a program for the resolved file name and define
    // list, its count raised by one; null when it cannot be made.
    virtual vzVertexProgram* GetVertexProgram(const vzString& resolvedName, const std::vector<vzShaderDefine>& defines) = 0;
    virtual vzPixelProgram* GetPixelProgram(const vzString& resolvedName, const std::vector<vzShaderDefine>& defines) = 0;
    // Lowers the count; at 0 the program leaves its cache and is destroyed.
    virtual void ReleaseVertexProgram(vzVertexProgram* program) = 0;
    virtual void ReleasePixelProgram(vzPixelProgram* program) = 0;
};
