// Effect files (".VZS"): how geometry is drawn in each numbered render pass. An XML document of
// styles (named variants, chosen by style id), techniques (alternatives per detail level and
// device), passes (one per render-pass number) and fragments (one device draw each):
//
//   <Effect><Style Name=""><Technique DetailID="0"><Define FOO="1"/><Pass Index="0">
//     <Fragment VShader="Sprite.vsh" PShader="Sprite.psh" AlphaBlend="1" SrcBlend="SrcAlpha"
//               DestBlend="InvSrcAlpha" ZWrite="0" ZTest="Always" Culling="None"/>
//   </Pass></Technique></Style></Effect>
//
// Element and attribute names are whole and case-insensitive. Nesting plays no part: each element
// attaches to the newest container (a Technique to the last Style, a Pass to the last Technique
// of the last Style, and so on); an element that comes before any container of its kind is
// ignored. Unknown elements and attributes are ignored.
//
// Every shader object made for one resolved file name shares one vzShaderSource.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/render_device.h"
#include "engine/render/shader_vars.h"
#include "platform/d3d9/d3d9.h"

// Keyword value that matches no entry of its table; stored and sent as it is.
constexpr uint32_t kUnknownKeyword = 0x7FFFFFFFu;

struct vzShaderFragment {
    vzVertexProgram* vertexProgram = nullptr;  // one reference held
    vzPixelProgram* pixelProgram = nullptr;  // one reference held
    uint32_t cullMode = D3DCULL_CCW;
    float depthBias = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool depthWrite = true;
    uint32_t depthFunc = D3DCMP_LESSEQUAL;
    uint32_t alphaFunc = D3DCMP_ALWAYS;  // always means no alpha test
    uint8_t alphaRef = 255;
    bool stencilEnable = false;
    uint32_t stencilFail = D3DSTENCILOP_KEEP;
    uint32_t stencilZFail = D3DSTENCILOP_KEEP;
    uint32_t stencilPass = D3DSTENCILOP_KEEP;
    uint32_t stencilFunc = D3DCMP_ALWAYS;
    bool twoSidedStencil = false;
    uint32_t ccwStencilFail = D3DSTENCILOP_KEEP;
    uint32_t ccwStencilZFail = D3DSTENCILOP_KEEP;
    uint32_t ccwStencilPass = D3DSTENCILOP_KEEP;
    uint32_t ccwStencilFunc = D3DCMP_ALWAYS;
    uint8_t stencilRef = 255;
    uint8_t stencilMask = 255;
    uint8_t stencilWriteMask = 255;
    bool alphaBlend = false;
    uint32_t srcBlend = D3DBLEND_SRCALPHA;
    uint32_t destBlend = D3DBLEND_INVSRCALPHA;
    bool separateAlphaBlend = false;
    uint32_t srcBlendAlpha = D3DBLEND_ONE;
    uint32_t destBlendAlpha = D3DBLEND_ZERO;
    uint32_t blendOp = D3DBLENDOP_ADD;
    uint32_t textureTransformFlags[4] = {0, 0, 0, 0};
    std::vector<int32_t> clipPlanes;  // shader-variable ids
};

struct vzShaderPass {
    int32_t index = 0;  // render-pass number; its low 5 bits make the pass mask
    std::vector<vzShaderFragment> fragments;
};

struct vzShaderTechnique {
    int32_t detailId = -1;
    bool validated = false;
    std::vector<vzShaderDefine> defines;  // the global list when read, then the Define elements
    std::vector<vzShaderPass> passes;
};

struct vzShaderStyle {
    vzString name;
    int32_t id = 0;
    std::vector<vzShaderTechnique> techniques;
};

// Keyword tables (whole, case-insensitive); kUnknownKeyword for anything else.
uint32_t BlendFromName(const char* name);
uint32_t CompareFromName(const char* name);
uint32_t StencilOpFromName(const char* name);
// Style id of a name: Crc32Update from 0 over its UTF-16 little-endian bytes (xor the byte
// count); 0 for the empty name.
int32_t StyleIdFromName(const vzString& name);

class vzShaderSource {
public:
    vzShaderSource() = default;
    // Releases every fragment's programs.
    ~vzShaderSource();
    vzShaderSource(const vzShaderSource&) = delete;
    vzShaderSource& operator=(const vzShaderSource&) = delete;

    // Builds the source from the file. Never fails: a missing or malformed file logs
    // "D3D9Video: %s contains errors" and keeps what was read before the error.
    void Load(vzRenderDevice* video, const vzString& resolvedName);
    // The same from a buffer (the file's bytes).
    void LoadFromMemory(vzRenderDevice* video, const vzString& resolvedName, const char* bytes, size_t count);

    // Sends one fragment's programs and states to the device. False (device untouched) when the
    // indexes name no fragment or the fragment lacks a vertex or a pixel program.
    bool ApplyFragment(int32_t style, int32_t technique, int32_t passIndex, int32_t fragment, const vzShaderVars* block,
                       vzBindingCache& vertexCache, vzBindingCache& pixelCache);
    // Chooses and validates the style's technique for the detail level; technique is updated.
    // -1 and false when none validates (or the style index is out of range).
    bool ValidateTechnique(int32_t style, int32_t& technique, int32_t passIndex, const vzShaderVars* block);
    void ResetValidation();

    // Bit (Index & 31) for every pass of the technique; 0 without passes or for bad indexes.
    uint32_t PassMask(int32_t style, int32_t technique) const;
    // Fragments of the pass FindPass gives; 0 when there is none.
    int32_t FragmentCount(int32_t style, int32_t technique, int32_t passIndex) const;
    // The first pass whose Index equals passIndex, else the technique's first pass; null for a
    // technique without passes or indexes out of range.
    const vzShaderPass* FindPass(int32_t style, int32_t technique, int32_t passIndex) const;

    void GetName(vzString& out) const { out = name; }
    int32_t StyleCount() const { return static_cast<int32_t>(styles.size()); }
    bool HasStyle(int32_t style) const { return style >= 0 && style < StyleCount(); }

    vzRenderDevice* video = nullptr;
    vzString name;
    int32_t refCount = 0;
    std::vector<vzShaderStyle> styles;
    int32_t detailLevel = 0;

    // Element handling of the XML reader (narrow UTF-8 names, attribute pairs ending in null).
    void OnElement(const char* element, const char** attributes);

private:
    const vzShaderTechnique* Technique(int32_t style, int32_t technique) const;
    void SetProgram(vzShaderFragment& fragment, const vzShaderTechnique& technique, const char* value, bool vertex);
    void ReleasePrograms();
};
