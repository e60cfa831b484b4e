// Effects: the sprite effects, the debug line effect and a lit, textured mesh effect, with their
// HLSL programs (Direct3D 9 syntax, within vs_1_1 and ps_2_0), written into "Shaders".
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/core/stream.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

// Sprite vertices are already in clip space; "World" (the identity) and "Tex0" come from the
// sprite renderer.
constexpr const char* kSpriteVertex = R"(float4x4 World;

struct VS_INPUT {
    float4 Pos : POSITION;
    float4 Color : COLOR0;
    float2 Tex : TEXCOORD0;
};

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Color : COLOR0;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT main(VS_INPUT i) {
    VS_OUTPUT o;
    o.Pos = mul(i.Pos, World);
    o.Color = i.Color;
    o.Tex = i.Tex;
    return o;
}
)";

constexpr const char* kSpritePixel = R"(sampler2D Tex0;

float4 main(float4 c : COLOR0, float2 uv : TEXCOORD0) : COLOR {
    return tex2D(Tex0, uv) * c;
}
)";

// Debug points, lines and triangles: world positions and a colour.
constexpr const char* kLineVertex = R"(float4x4 World;
float4x4 View;
float4x4 Proj;

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Color : COLOR0;
};

VS_OUTPUT main(float4 pos : POSITION, float4 color : COLOR0) {
    VS_OUTPUT o;
    o.Pos = mul(mul(mul(pos, World), View), Proj);
    o.Color = color;
    return o;
}
)";

constexpr const char* kLinePixel = R"(float4 main(float4 c : COLOR0) : COLOR {
    return c;
}
)";

// A mesh lit by one directional light (the world's "LightDir", "LightDiffuse", "LightAmbient")
// and textured by its material's "DiffuseTex".
const std::string kMeshVertex = std::string(R"(float4x4 World;
float4x4 View;
float4x4 Proj;
float3 LightDir;
float4 LightDiffuse;
float4 LightAmbient;

)") + kMeshVertexInput + R"(
struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Diffuse : COLOR0;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT main(VS_INPUT i) {
    VS_OUTPUT o;
    float4 world = mul(i.Pos, World);
    o.Pos = mul(mul(world, View), Proj);
    float3 n = normalize(mul(i.Normal, (float3x3)World));
    o.Diffuse = saturate(LightAmbient + LightDiffuse * saturate(dot(n, -LightDir)));
    o.Diffuse.a = 1;
    o.Tex = i.Tex;
    return o;
}
)";

constexpr const char* kMeshPixel = R"(#define COMPILE_TARGET ps_2_0
sampler2D DiffuseTex;

float4 main(float4 c : COLOR0, float2 uv : TEXCOORD0) : COLOR {
    return tex2D(DiffuseTex, uv) * c;
}
)";

const std::string kSpriteSolid =
    EffectText({{"", 0, "vzSprite.vsh", "vzSprite.psh", R"(ZWrite="0" ZTest="Always" Culling="None")"}});

const std::string kSpriteAlpha = EffectText(
    {{"", 0, "vzSprite.vsh", "vzSprite.psh",
      R"(ZWrite="0" ZTest="Always" Culling="None" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="InvSrcAlpha")"}});

const std::string kSpriteAdd =
    EffectText({{"", 0, "vzSprite.vsh", "vzSprite.psh",
                 R"(ZWrite="0" ZTest="Always" Culling="None" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="One")"}});

const std::string kLine = EffectText({{"", 0, "vzLine.vsh", "vzLine.psh", R"(Culling="None")"}});

// Lit models draw in pass 1, and again in the car headlights' pass 6 (see the static world's
// effect): into the shadow map, and lit by the beam with or without the shadow.
const std::string kMeshLit =
    EffectText({{"", 1, "vzMesh_Lit.vsh", "vzMesh_Lit.psh"},
                {"GenShadow", 6, "vzGenShadow.vsh", "vzGenShadow.psh", R"(Culling="None")"},
                {"CarLight", 6, "vzCarLight.vsh", "vzCarLight_Shadow.psh",
                 R"(ZWrite="0" ZTest="LessEqual" AlphaBlend="1" SrcBlend="One" DestBlend="One")"},
                {"CarLightSimple", 6, "vzCarLight.vsh", "vzCarLight.psh",
                 R"(ZWrite="0" ZTest="LessEqual" AlphaBlend="1" SrcBlend="One" DestBlend="One")"}});

// The sky dome: lit like a mesh in pass 1 only. It surrounds whichever camera draws it, so in
// the car headlights' pass it would wall the light in: it neither takes their beam nor throws
// their shadow.
const std::string kSky = EffectText({{"", 1, "vzMesh_Lit.vsh", "vzMesh_Lit.psh"}});

}  // namespace

std::vector<ShaderFile> ShaderFiles() {
    return {
        {"vzSprite_Solid.VZS", kSpriteSolid.c_str()},
        {"vzSprite_Alpha.VZS", kSpriteAlpha.c_str()},
        {"vzSprite_Add.VZS", kSpriteAdd.c_str()},
        {"vzLine.VZS", kLine.c_str()},
        {"vzMesh_Lit.VZS", kMeshLit.c_str()},
        {"vzSky.VZS", kSky.c_str()},
        {"vzSprite.vsh", kSpriteVertex},
        {"vzSprite.psh", kSpritePixel},
        {"vzLine.vsh", kLineVertex},
        {"vzLine.psh", kLinePixel},
        {"vzMesh_Lit.vsh", kMeshVertex.c_str()},
        {"vzMesh_Lit.psh", kMeshPixel},
    };
}

void WriteShaders(Output& out) { WriteShaderFiles(ShaderFiles(), out); }

}  // namespace demodata
