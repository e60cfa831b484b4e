// What the effect code needs from the video driver: cached device states, user clip planes,
// device validation, the vertex and pixel programs of the shader compiler, the device shader
// objects those programs create and bind, and the driver's list of shader objects. The Direct3D 9
// driver implements vzRenderDevice over its device and state caches; tests use a recording fake.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/shader_vars.h"

// The device's shader objects; only the driver sees inside them.
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
class vzShader;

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

// Fixed-function material and light in Direct3D 9 terms (the layouts of D3DMATERIAL9 and
// D3DLIGHT9: colours r, g, b, a; type 1 point, 2 spot, 3 directional).
struct vzD3DMaterial {
    float diffuse[4];
    float ambient[4];
    float specular[4];
    float emissive[4];
    float power;
};

struct vzD3DLight {
    uint32_t type;
    float diffuse[4];
    float specular[4];
    float ambient[4];
    float position[3];
    float direction[3];
    float range;
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta;
    float phi;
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
    virtual vzVertexProgram* GetVertexProgram(const vzString& resolvedName,
                                              const std::vector<vzShaderDefine>& defines) = 0;
    virtual vzPixelProgram* GetPixelProgram(const vzString& resolvedName,
                                            const std::vector<vzShaderDefine>& defines) = 0;
    // Lowers the count; at 0 the program leaves its cache and is destroyed.
    virtual void ReleaseVertexProgram(vzVertexProgram* program) = 0;
    virtual void ReleasePixelProgram(vzPixelProgram* program) = 0;

    // What the compiled programs need. The defaults do nothing (no device shader can be made),
    // so a device that only stores states needs none of them.

    // Device shaders from the compiler's code (the shader blob); null when the device refuses it.
    // The program that asked owns the result and gives it back through Release*Shader.
    virtual IDirect3DVertexShader9* CreateVertexShader(const void*, uint32_t) { return nullptr; }
    virtual IDirect3DPixelShader9* CreatePixelShader(const void*, uint32_t) { return nullptr; }
    virtual void ReleaseVertexShader(IDirect3DVertexShader9*) {}
    virtual void ReleasePixelShader(IDirect3DPixelShader9*) {}
    // Through the driver's caches: the device call is made only when the shader differs.
    virtual void SetVertexShader(IDirect3DVertexShader9*) {}
    virtual void SetPixelShader(IDirect3DPixelShader9*) {}
    // The best pixel-shader profile of the device, "ps_%d_%d" with a major version of at most 2.
    virtual vzString PixelShaderProfile() const { return u"ps_2_0"; }
    // The driver's flags; bit 0 set when vertex processing runs in hardware.
    virtual uint32_t DriverFlags() const { return 1; }
    // The driver's software-vertex-processing state and the device call that changes it.
    virtual bool SoftwareVertexProcessing() const { return false; }
    virtual void SetSoftwareVertexProcessing(bool) {}
    // Moves the vertex and index buffers into system memory for software vertex processing.
    virtual void MoveBuffersToSystemMemory() {}
    // A variable's value into the registers [first, first + count) of the stage's constants.
    virtual void SetVertexConstants(uint32_t, uint32_t, const vzShaderVariable*) {}
    virtual void SetPixelConstants(uint32_t, uint32_t, const vzShaderVariable*) {}
    // Binds a texture (null for none) to a sampler stage.
    virtual void SetStageTexture(uint32_t, vzTexture*) {}
    // The texture manager's textures, as the programs use them: Update lets a texture refresh
    // its content before drawing; the name is the one it was loaded by.
    virtual void UpdateTexture(vzTexture*) {}
    virtual vzString TextureName(vzTexture*) const { return vzString(); }

    // Fixed-function state, straight to the device (the fixed-function programs keep their own
    // record of what they sent): SetTransform takes Direct3D 9 transform numbers (256 world,
    // 2 view, 3 projection) and a row-major matrix.
    virtual void SetTransform(uint32_t, const float*) {}
    virtual void SetMaterial(const vzD3DMaterial&) {}
    virtual void SetLight(uint32_t, const vzD3DLight&) {}
    virtual void LightEnable(uint32_t, bool) {}
    // Device capabilities the fixed-function pixel programs are checked against.
    virtual uint32_t MaxTextureBlendStages() const { return 8; }
    virtual uint32_t MaxSimultaneousTextures() const { return 8; }

    // The driver's list of shader objects, which it deletes when it is destroyed: a shader object
    // with an effect enters it when made by CreateShader and leaves it when deleted.
    virtual void AddShader(vzShader*) {}
    virtual void RemoveShader(vzShader*) {}
};
