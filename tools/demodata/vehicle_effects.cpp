// The effects that cars and weapons leave on screen: the car shadow, skid mark, speed trail,
// lens-flare and headlight beam textures (ARGB, in "Textures"), the effects and HLSL programs of the sparks, shadows,
// skid marks and trails (in "Shaders", each effect with the pass Index it draws in), and the
// shell casings' clinks (in the archive's "Audio"). The spark ribbons use the particles' round
// spark sprite ("Spark.VZT", one file for both spellings); the casing and debris models are
// written with the other models.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>

#include "engine/render/texture_writer.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

// Positions are in world space: "View" and "Proj" come from the world's block.
constexpr const char* kShadowVertex = R"(float4x4 World;
float4x4 View;
float4x4 Proj;

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Color : COLOR0;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT main(float4 pos : POSITION, float2 tex : TEXCOORD0) {
    VS_OUTPUT o;
    o.Pos = mul(mul(mul(pos, World), View), Proj);
    o.Color = float4(1, 1, 1, 1);
    o.Tex = tex;
    return o;
}
)";

// Skid marks fade with their segment's "Alpha".
constexpr const char* kSkidVertex = R"(float4x4 View;
float4x4 Proj;
float Alpha;

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Color : COLOR0;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT main(float4 pos : POSITION, float2 tex : TEXCOORD0) {
    VS_OUTPUT o;
    o.Pos = mul(mul(pos, View), Proj);
    o.Color = float4(1, 1, 1, Alpha);
    o.Tex = tex;
    return o;
}
)";

constexpr const char* kSparkVertex = R"(float4x4 View;
float4x4 Proj;

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Color : COLOR0;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT main(float4 pos : POSITION, float4 color : COLOR0, float2 tex : TEXCOORD0) {
    VS_OUTPUT o;
    o.Pos = mul(mul(pos, View), Proj);
    o.Color = color;
    o.Tex = tex;
    return o;
}
)";

// The speed trail's ring opening. Every vertex holds its ring's centre, its radial direction and
// the ring time (the segment clock when the ring was laid, plus 0.1); "Timer" is the segment's
// clock now, and a ring pair leaves the drawing 3.1 clock units after it was laid. With
//     age = saturate((Timer - ringTime) / 3.0)      (0 when laid, 1 when the pair expires)
// the ring's radius is width x (0.5 + 2.5 x sqrt(age)): it opens quickly to three times its
// first size and then slows, and its alpha is strength x (1 - age)^2, so the tube fades out
// before its end is cut. The texture runs along the tube with age.
constexpr const char* kTrailVertex = R"(float4x4 View;
float4x4 Proj;
float Timer;

struct VS_INPUT {
    float4 Centre : POSITION;
    float3 Radial : NORMAL0;
    float3 Axis : NORMAL1;
    float RingTime : TEXCOORD0;
    float Width : TEXCOORD1;
    float Strength : TEXCOORD2;
};

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Color : COLOR0;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT main(VS_INPUT i) {
    VS_OUTPUT o;
    float age = saturate((Timer - i.RingTime) / 3.0);
    float radius = i.Width * (0.5 + 2.5 * sqrt(age));
    float4 p = float4(i.Centre.xyz + i.Radial * radius, 1);
    o.Pos = mul(mul(p, View), Proj);
    float fade = 1 - age;
    o.Color = float4(1, 1, 1, i.Strength * fade * fade);
    o.Tex = float2(age, 0.5);
    return o;
}
)";

constexpr const char* kEffectPixel = R"(sampler2D Tex0;

float4 main(float4 c : COLOR0, float2 uv : TEXCOORD0) : COLOR {
    return tex2D(Tex0, uv) * c;
}
)";

// Shadows and skid marks darken the ground after it is drawn (pass 2); sparks and trails glow
// over everything opaque (pass 4).
// Render states of the effects: blended onto the picture, or added to it, without depth writes.
constexpr const char* kBlendStates =
    R"(ZWrite="0" Culling="None" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="InvSrcAlpha")";
constexpr const char* kAddStates = R"(ZWrite="0" Culling="None" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="One")";

// The headlight projector (pass 6, styles of the static world's effect): "GenShadow" writes
// the distance from the light (times "RangeScale") into the shadow map; "CarLight" and
// "CarLightSimple" add the light texture, projected through "ShadowAdjustment" and faded by the
// distance along "CarLightFade", onto the lit world, the first only where the shadow map sees
// no nearer surface.
//
// A headlight shows against the dark: under a night sky it lights the road far ahead, but by
// day it would lay long white wedges over the sunlit street. So the beam takes the world's
// light ("LightAmbient" plus the main "LightDiffuse", by their brightness): at night (0.5 or
// less) it throws its whole beam; by day (1 or more) it is a soft pool, a fifth as bright, that
// fades out within a sixth of the beam's reach (80 units from the car's middle, two car lengths
// before its nose); between, it goes over gradually. Range: x the distance over the far plane
// (for the shadow test), z the brightness, w the reach as a share of the far plane. Past the
// reach the fade keeps its last texel (the texture wraps: its first, bright texel lies beyond 1).
const std::string kCarLightVertex = std::string(R"(float4x4 World;
float4x4 View;
float4x4 Proj;
float4x4 ShadowAdjustment;
float RangeScale;
float4 LightAmbient;
float4 LightDiffuse;

)") + kMeshVertexInput + R"(
struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Light : TEXCOORD0;
    float4 Range : TEXCOORD1;
};

VS_OUTPUT main(VS_INPUT i) {
    VS_OUTPUT o;
    float4 world = mul(i.Pos, World);
    o.Pos = mul(mul(world, View), Proj);
    o.Light = mul(world, ShadowAdjustment);
    float daylight = dot(LightAmbient.rgb + LightDiffuse.rgb, float3(0.3, 0.59, 0.11));
    float day = saturate((daylight - 0.5) * 2.0);
    o.Range = float4(o.Light.w * RangeScale, 0.5, lerp(1.0, 0.2, day), lerp(1.0, 0.16, day));
    return o;
}
)";

constexpr const char* kCarLightPixel = R"(#define COMPILE_TARGET ps_2_0
sampler2D CarLight;
sampler2D CarLightFade;

float4 main(float4 light : TEXCOORD0, float4 range : TEXCOORD1) : COLOR {
    float2 uv = light.xy / max(light.w, 0.001);
    float inside = step(0.001, light.w) * step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0);
    float4 c = tex2D(CarLight, uv) * tex2D(CarLightFade, float2(min(range.x / range.w, 0.99), 0.5)) * (inside * range.z);
    c.a = 1;
    return c;
}
)";

constexpr const char* kCarLightShadowPixel = R"(#define COMPILE_TARGET ps_2_0
sampler2D CarLight;
sampler2D CarLightFade;
sampler2D LightMap;

float4 main(float4 light : TEXCOORD0, float4 range : TEXCOORD1) : COLOR {
    float2 uv = light.xy / max(light.w, 0.001);
    float inside = step(0.001, light.w) * step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0);
    float lit = step(saturate(range.x) - 0.02, tex2D(LightMap, uv).r);
    float4 c = tex2D(CarLight, uv) * tex2D(CarLightFade, float2(min(range.x / range.w, 0.99), 0.5)) * (inside * lit * range.z);
    c.a = 1;
    return c;
}
)";

const std::string kGenShadowVertex = std::string(R"(float4x4 World;
float4x4 View;
float4x4 Proj;
float RangeScale;

)") + kMeshVertexInput + R"(
struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Depth : TEXCOORD0;
};

VS_OUTPUT main(VS_INPUT i) {
    VS_OUTPUT o;
    float4 view = mul(mul(i.Pos, World), View);
    o.Pos = mul(view, Proj);
    o.Depth = float4(view.z * RangeScale, 0, 0, 1);
    return o;
}
)";

constexpr const char* kGenShadowPixel = R"(#define COMPILE_TARGET ps_2_0
float4 main(float4 depth : TEXCOORD0) : COLOR {
    float d = saturate(depth.x);
    return float4(d, d, d, 1);
}
)";

const std::string kCarShadow = EffectText({{"", 2, "vzCarShadow.vsh", "vzEffect_Tex.psh", kBlendStates}});

const std::string kSkidMarks = EffectText({{"", 2, "vzSkidMarks.vsh", "vzEffect_Tex.psh", kBlendStates}});

const std::string kSpark = EffectText({{"", 4, "vzSpark.vsh", "vzEffect_Tex.psh", kAddStates}});

const std::string kSpeedTrail = EffectText({{"", 4, "vzSpeedTrail.vsh", "vzEffect_Tex.psh", kAddStates}});

struct Argb {
    uint8_t r, g, b, a;
};

// One ARGB level (file layout B, G, R, A) from a colour function of (x, y) in 0..1.
template <class F>
std::vector<uint8_t> Pixels(int32_t size, F colour) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            const Argb c = colour(fx, fy);
            out.insert(out.end(), {c.b, c.g, c.r, c.a});
        }
    return out;
}

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

template <class F>
void SaveTexture(Output& out, const char16_t* name, int32_t size, F colour) {
    vzTextureFile file = MakeTextureFile(kPixelA8R8G8B8, size, size, Pixels(size, colour));
    for (int32_t s = size / 2; s >= 1; s /= 2) AddTextureLevel(file, Pixels(s, colour));
    if (!SaveTextureFile(name, file)) out.errors.push_back("cannot write " + NarrowFromWide(name));
}

// 1 at the centre, 0 from the given radius on (distance from (0.5, 0.5)).
float Falloff(float x, float y, float radius) {
    const float d = std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f));
    return std::fmax(0.0f, 1.0f - d / radius);
}

void AddClink(Output& out, const char* name, float pitch) {
    Pcm pcm;
    AddTone(pcm, 0.06f, pitch, pitch * 0.97f, 0.35f, 40.0f);
    AddTone(pcm, 0.04f, pitch * 1.5f, pitch * 1.45f, 0.2f, 50.0f);
    AddAudio(out, name, pcm);
}

}  // namespace

std::vector<ShaderFile> VehicleEffectShaderFiles() {
    return {
        {"vzCarShadow.VZS", kCarShadow.c_str()},
        {"vzSkidMarks.VZS", kSkidMarks.c_str()},
        {"vzSpark.VZS", kSpark.c_str()},
        {"vzSpeedTrail.VZS", kSpeedTrail.c_str()},
        {"vzCarShadow.vsh", kShadowVertex},
        {"vzSkidMarks.vsh", kSkidVertex},
        {"vzSpark.vsh", kSparkVertex},
        {"vzSpeedTrail.vsh", kTrailVertex},
        {"vzEffect_Tex.psh", kEffectPixel},
        {"vzCarLight.vsh", kCarLightVertex.c_str()},
        {"vzCarLight.psh", kCarLightPixel},
        {"vzCarLight_Shadow.psh", kCarLightShadowPixel},
        {"vzGenShadow.vsh", kGenShadowVertex.c_str()},
        {"vzGenShadow.psh", kGenShadowPixel},
    };
}

void WriteVehicleEffects(Output& out) {
    if (!CreateFolder("Textures", out)) return;
    WriteShaderFiles(VehicleEffectShaderFiles(), out);

    // The car shadow: black, opaque in the middle and soft at the rim.
    SaveTexture(out, u"Textures\\CarShadow.VZT", 64, [](float x, float y) {
        const float ex = std::fabs(x - 0.5f) * 2.0f, ey = std::fabs(y - 0.5f) * 2.0f;
        const float edge = std::fmax(ex, ey);
        return Argb{0, 0, 0, Byte(0.85f * std::fmin(1.0f, (1.0f - edge) * 4.0f))};
    });
    // The skid mark: dark rubber across the ribbon (u across), ragged at both edges.
    SaveTexture(out, u"Textures\\Skid.VZT", 32, [](float x, float y) {
        const float across = 1.0f - std::fabs(x - 0.5f) * 2.0f;
        const float grain = 0.8f + 0.2f * std::sin(y * 40.0f + x * 7.0f);
        return Argb{24, 22, 20, Byte(std::fmin(1.0f, across * 3.0f) * 0.8f * grain)};
    });
    // The speed trail: a pale blue glow that thins out along the tube (u is the ring's age).
    SaveTexture(out, u"Textures\\Trail.VZT", 32, [](float x, float) {
        return Argb{Byte(0.6f), Byte(0.8f), 255, Byte(1.0f - x)};
    });
    // The flare sprites: a bright sun glow, then rings and halos in warm and cool tints.
    SaveTexture(out, u"Textures\\vlare0.VZT", 64, [](float x, float y) {
        return Argb{255, 250, 220, Byte(std::pow(Falloff(x, y, 0.5f), 1.5f))};
    });
    SaveTexture(out, u"Textures\\vlare1.VZT", 64, [](float x, float y) {
        const float ring = std::fmax(0.0f, 1.0f - std::fabs(Falloff(x, y, 0.5f) - 0.3f) * 8.0f);
        return Argb{200, 230, 255, Byte(0.6f * ring)};
    });
    SaveTexture(out, u"Textures\\vlare2.VZT", 32, [](float x, float y) {
        return Argb{255, 200, 120, Byte(0.5f * Falloff(x, y, 0.5f))};
    });
    SaveTexture(out, u"Textures\\vlare3.VZT", 32, [](float x, float y) {
        return Argb{140, 255, 160, Byte(0.4f * Falloff(x, y, 0.5f))};
    });
    SaveTexture(out, u"Textures\\vlare4.VZT", 64, [](float x, float y) {
        const float ring = std::fmax(0.0f, 1.0f - std::fabs(Falloff(x, y, 0.5f) - 0.15f) * 10.0f);
        return Argb{180, 160, 255, Byte(0.5f * ring)};
    });

    // The headlight beam: a warm white spot, soft at its rim, and the fade along the beam's
    // range (u: the distance from the light over its far distance).
    SaveTexture(out, u"Textures\\CarLight.VZT", 64, [](float x, float y) {
        const float spot = std::fmin(1.0f, Falloff(x, y, 0.5f) * 2.0f);
        return Argb{Byte(spot), Byte(0.95f * spot), Byte(0.8f * spot), 255};
    });
    SaveTexture(out, u"Textures\\CarLightFade.VZT", 64, [](float x, float) {
        const float f = 1.0f - x;
        return Argb{Byte(f), Byte(f), Byte(f), 255};
    });

    // Two casing clinks, so that a burst does not ring on one note.
    AddClink(out, "Shell1.WAV", 3200.0f);
    AddClink(out, "Shell2.WAV", 3700.0f);
}

}  // namespace demodata
