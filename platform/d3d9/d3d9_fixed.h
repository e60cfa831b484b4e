// The fixed-function pipeline as generated GLSL 4.50. When no vertex shader is set, a vertex
// program is generated from the transform, lighting, colour-source, texture-coordinate and fog
// states; when no pixel shader is set, a pixel program is generated from the texture-stage chain,
// the specular and fog states. Programs follow the conventions of the translated HLSL programs
// (d3dx9_shader.h): attribute and varying locations by semantic, the vertex fix-up block at
// binding 2, the alpha-test wrapper of pixel programs, samplers bound to their stage's unit.
//
// A program's code depends only on its key (the states that shape the code); the values
// (matrices, material, lights, fog range and colour, texture factor) come from two uniform blocks
// that the device fills from its state:
//     layout(std140, binding = 4) uniform qz_FixedVertex { ... };   (FixedVertexBlock)
//     layout(std140, binding = 5) uniform qz_FixedPixel { ... };    (FixedPixelBlock)
// so a change of values never rebuilds a program. Internal to platform/d3d9.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_gl.h"

namespace d3d9gl {

class VertexDeclaration;

constexpr GLuint kFixedVertexBinding = 4;
constexpr GLuint kFixedPixelBinding = 5;

// Varying locations of the fixed programs (the same as the translated HLSL's): COLOR0 0,
// COLOR1 1, TEXCOORD0..7 2..9, FOG 10.
constexpr uint32_t kVaryingColor0 = 0;
constexpr uint32_t kVaryingColor1 = 1;
constexpr uint32_t kVaryingTexCoord0 = 2;
constexpr uint32_t kVaryingFog = 10;
constexpr uint32_t kFixedVertexOutputs = 0x7FF;  // the fixed vertex program writes all of them

// Every field is a byte, so the key has no padding and compares as bytes.
struct FixedVertexKey {
    uint8_t hasNormal = 0;
    uint8_t colorInputs = 0;  // bit 0 COLOR0, bit 1 COLOR1 in the declaration
    uint8_t texCoordInputs = 0;  // bit n: TEXCOORDn in the declaration
    uint8_t lighting = 0;
    uint8_t specular = 0;
    uint8_t localViewer = 0;
    uint8_t normalize = 0;
    uint8_t diffuseSource = 0;  // 0 material, 1 COLOR0, 2 COLOR1 (resolved against the inputs)
    uint8_t ambientSource = 0;
    uint8_t specularSource = 0;
    uint8_t emissiveSource = 0;
    uint8_t fogMode = 0;  // D3DFOGMODE of per-vertex fog; 0 none
    std::array<uint8_t, D3D9_MAX_LIGHTS> lightTypes{};  // D3DLIGHTTYPE of enabled lights, 0 off
    std::array<uint8_t, D3D9_TEXTURE_STAGES> texGen{};  // 0 pass-through, 1..4 the TCI modes
    std::array<uint8_t, D3D9_TEXTURE_STAGES> texIndex{};  // input coordinate set (pass-through)
};

struct FixedStageKey {
    uint8_t colorOp = 0;
    std::array<uint8_t, 3> colorArg{};  // arg0, arg1, arg2: source | 0x10 complement | 0x20 alpha
    uint8_t alphaOp = 0;
    std::array<uint8_t, 3> alphaArg{};
    uint8_t resultTemp = 0;
    uint8_t texture = 0;  // 0 none, 1 2D, 2 cube, 3 volume
    uint8_t projected = 0;  // 0 no, else 1 + the component divided by (1 y, 2 z, 3 w)
};

struct FixedPixelKey {
    uint8_t stageCount = 0;  // stages before the first disabled colour operation
    uint8_t specular = 0;
    uint8_t fog = 0;
    uint8_t inputsLow = 0;  // varying locations the vertex program writes, bits 0..7
    uint8_t inputsHigh = 0;  // bits 8..15
    std::array<FixedStageKey, D3D9_TEXTURE_STAGES> stages{};
};

struct FixedLightBlock {
    float diffuse[4];
    float specular[4];
    float ambient[4];
    float position[4];  // eye space
    float direction[4];  // eye space, from the light
    float attenuation[4];  // range, attenuation 0, 1, 2
    float spot[4];  // cos(theta / 2), cos(phi / 2), falloff, 0
};

// std140 image of qz_FixedVertex. Matrices are stored as Direct3D lays them out (rows), which
// GLSL reads as the transpose: "m * v" is then the row-vector product v x M.
struct FixedVertexBlock {
    float worldView[16];
    float worldViewProjection[16];
    float world[16];
    float normalMatrix[16];  // inverse transpose of the world-view 3x3
    float materialDiffuse[4];
    float materialAmbient[4];
    float materialSpecular[4];
    float materialEmissive[4];
    float ambient[4];  // D3DRS_AMBIENT
    float misc[4];  // power, fog start, fog end, fog density
    FixedLightBlock lights[D3D9_MAX_LIGHTS];
};

struct FixedPixelBlock {
    float textureFactor[4];
    float fogColor[4];
};

// What the generator reads from the device.
struct FixedInputs {
    const DWORD* renderStates = nullptr;  // D3DRS_COUNT entries
    const std::array<std::array<DWORD, D3D9_TEXTURE_STAGE_STATES>, D3D9_TEXTURE_STAGES>* stages = nullptr;
    const VertexDeclaration* declaration = nullptr;
    const D3DLIGHT9* lights = nullptr;  // D3D9_MAX_LIGHTS
    const bool* lightEnabled = nullptr;  // D3D9_MAX_LIGHTS
    std::array<GLenum, D3D9_TEXTURE_STAGES> textureTargets{};  // 0 when no texture is bound
    uint32_t vertexOutputs = 0;  // varying locations the vertex program writes
};

FixedVertexKey MakeFixedVertexKey(const FixedInputs& in);
// D3D_OK, or the Direct3D error of the first stage the pipeline cannot do.
HRESULT MakeFixedPixelKey(const FixedInputs& in, FixedPixelKey* key);

std::string FixedVertexGlsl(const FixedVertexKey& key);
std::string FixedPixelGlsl(const FixedPixelKey& key);

// transforms: view, projection, world (the device's order).
void FillFixedVertexBlock(const std::array<D3DMATRIX, 3>& transforms, const D3DMATERIAL9& material,
                          const D3DLIGHT9* lights, const DWORD* renderStates, FixedVertexBlock* block);
void FillFixedPixelBlock(const DWORD* renderStates, FixedPixelBlock* block);

// The varying locations a vertex program's GLSL writes ("layout(location = N) out").
uint32_t VertexOutputMask(const std::string& glsl);

template <class T>
std::string KeyBytes(const T& key) {
    return std::string(reinterpret_cast<const char*>(&key), sizeof key);
}

}  // namespace d3d9gl
