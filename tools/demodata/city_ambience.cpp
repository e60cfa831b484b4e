// The demo city's ambience and harbour: the loop the "SOUND_City" helper plays
// ("Audio\Ambient\City.WAV", one file, so it loops: a low hum of traffic under a soft wash of
// noise), and the sea's water texture and effect ("Textures\Water.VZT", "Shaders\vzWater.VZS").
// The water effect's styles follow the water objects' choice: index 1 mixes the mirrored scene
// ("WaterEffectTex", rendered by the water effect in frames that show water) into the water,
// index 2 is the plain water; style 0 is the plain water too.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/stream.h"
#include "engine/render/texture_writer.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

constexpr const char* kWaterVertex = R"(float4x4 World;
float4x4 View;
float4x4 Proj;
struct VS_OUTPUT {
    float4 Pos : POSITION;
    float2 Tex : TEXCOORD0;
    float4 Screen : TEXCOORD1;
};
VS_OUTPUT main(float4 pos : POSITION, float3 normal : NORMAL, float2 tex : TEXCOORD0) {
    VS_OUTPUT o;
    o.Pos = mul(mul(mul(pos, World), View), Proj);
    o.Tex = tex * 8;
    o.Screen = o.Pos;
    return o;
}
)";

// The mirrored scene at this pixel's place on the screen, half and half with the water.
constexpr const char* kWaterReflectPixel = R"(#define COMPILE_TARGET ps_2_0
sampler2D DiffuseTex;
sampler2D WaterEffectTex;
float4 main(float2 uv : TEXCOORD0, float4 s : TEXCOORD1) : COLOR {
    float2 p = s.xy / s.w * float2(0.5, -0.5) + 0.5;
    float3 mirror = tex2D(WaterEffectTex, p).rgb;
    float3 water = tex2D(DiffuseTex, uv).rgb;
    return float4(lerp(water, mirror, 0.5), 1);
}
)";

constexpr const char* kWaterPlainPixel = R"(#define COMPILE_TARGET ps_2_0
sampler2D DiffuseTex;
float4 main(float2 uv : TEXCOORD0, float4 s : TEXCOORD1) : COLOR {
    return float4(tex2D(DiffuseTex, uv).rgb, 1);
}
)";

const std::string kWaterEffect = EffectText({{"", 1, "vzWater.vsh", "vzWater_Plain.psh"},
                                             {"Reflect", 1, "vzWater.vsh", "vzWater_Reflect.psh"},
                                             {"Plain", 1, "vzWater.vsh", "vzWater_Plain.psh"}});

}  // namespace

std::vector<ShaderFile> WaterShaderFiles() {
    return {{"vzWater.VZS", kWaterEffect.c_str()},
            {"vzWater.vsh", kWaterVertex},
            {"vzWater_Reflect.psh", kWaterReflectPixel},
            {"vzWater_Plain.psh", kWaterPlainPixel}};
}

void WriteCityAmbience(Output& out) {
    Pcm hum;
    AddTone(hum, 2.0f, 70.0f, 70.0f, 0.2f, 0.0f);
    AddNoise(hum, 2.0f, 0.05f, 0.0f, 23u);
    AddAudio(out, "Ambient/City.WAV", hum);

    for (const char* folder : {"Textures", "Shaders"})
        if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
            out.errors.push_back(std::string("cannot create ") + folder);
            return;
        }
    // The sea: deep blue with lighter ripples (A8R8G8B8, B G R A bytes).
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const float ripple = 0.5f + 0.5f * std::sin(static_cast<float>(x) * 0.39f + std::sin(y * 0.2f) * 2.0f);
            pixels.insert(pixels.end(),
                          {static_cast<uint8_t>(140 + 60 * ripple), static_cast<uint8_t>(70 + 40 * ripple),
                           static_cast<uint8_t>(20 + 20 * ripple), 255});
        }
    if (!SaveTextureFile(u"Textures\\Water.VZT", MakeTextureFile(kPixelA8R8G8B8, 64, 64, pixels)))
        out.errors.push_back("cannot write Textures\\Water.VZT");
    for (const ShaderFile& f : WaterShaderFiles()) {
        const std::string name = std::string("Shaders\\") + f.name;
        vzFileWriter file(WideFromNarrow(name.c_str()));
        if (!file.IsOpen()) {
            out.errors.push_back("cannot write " + name);
            continue;
        }
        file.Write(f.text, static_cast<int32_t>(std::strlen(f.text)));
    }
}

}  // namespace demodata
