// The particle and decal assets: soft round sprites for smoke, flames, blood and sparks, the blood
// splat decal, four of the five light halos (the street lamps' is written with the lamps' pools),
// and the particle and decal effects with their vertex program (particles draw in pass 4, decals
// in pass 1), written into "Textures" and "Shaders".
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/core/stream.h"
#include "engine/render/texture_file.h"
#include "engine/render/texture_writer.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

struct SpriteSpec {
    const char16_t* name;
    uint8_t r, g, b;
    // Alpha from the distance d (0 centre .. 1 rim): solid within `core`, falling to 0 at the rim,
    // along a straight line (power 1) or a curve that leaves the rim softer (a higher power).
    float core;
    float power = 1.0f;
    float peak = 1.0f;  // the alpha of the solid middle
};

// The sprites are solid in their middle, so that a sprite drawn at any size shows its colour
// there, and soft towards the rim. The light halos draw additively over the lamp: they glow from
// a bright point and fade early, else a halo the size of half a car reads as a white disc. The
// brake lights' halo is red. Every level of the mip chain is drawn from the same shape.
constexpr SpriteSpec kSprites[] = {
    {u"Textures\\Fire.VZT", 255, 144, 32, 0.5f},
    {u"Textures\\Blood.VZT", 150, 0, 0, 0.5f},
    {u"Textures\\Spark.VZT", 255, 240, 160, 0.5f},
    {u"Textures\\BloodSplat.VZT", 120, 0, 0, 0.6f},
    {u"Textures\\Halo02.VZT", 255, 255, 224, 0.0f, 2.5f},
    {u"Textures\\halo_copred.VZT", 255, 32, 32, 0.0f, 2.5f},
    {u"Textures\\halo_copblue.VZT", 32, 64, 255, 0.0f, 2.5f},
    {u"Textures\\Halo01.VZT", 255, 40, 24, 0.0f, 2.5f},
};

std::vector<uint8_t> SpriteLevel(const SpriteSpec& s, int32_t size) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    const float half = static_cast<float>(size) * 0.5f;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const float d =
                size == 1 ? 0.0f
                          : std::hypot(static_cast<float>(x) + 0.5f - half, static_cast<float>(y) + 0.5f - half) / half;
            const float a = s.peak * std::pow(std::clamp((1.0f - d) / (1.0f - s.core), 0.0f, 1.0f), s.power);
            out.insert(out.end(), {s.b, s.g, s.r, static_cast<uint8_t>(std::lround(a * 255.0f))});
        }
    return out;
}

// The smoke texture holds two images side by side: the puff (image 0) and the thin, lighter smoke
// of a lightly hurt helicopter (image 1). The puff is what tyres, dust, blasts and a badly hurt
// helicopter throw: a light grey haze, faint even in its middle and fading from there to the
// rim, for the puffs come by the dozen (a sliding car makes 160 a second) and lie over one
// another: a trail of them reads as smoke about the car, not a grey wall before it. The thin
// smoke is fainter still.
constexpr SpriteSpec kSmokeImages[2] = {{u"Textures\\Smoke.VZT", 205, 205, 205, 0.0f, 2.0f, 0.15f},
                                        {u"Textures\\Smoke.VZT", 232, 234, 240, 0.0f, 2.0f, 0.1f}};

// One level of the two-image smoke: each row the first image's row, then the second's.
std::vector<uint8_t> SmokeLevel(int32_t size) {
    const std::vector<uint8_t> a = SpriteLevel(kSmokeImages[0], size), b = SpriteLevel(kSmokeImages[1], size);
    std::vector<uint8_t> out;
    out.reserve(a.size() + b.size());
    const size_t row = static_cast<size_t>(size) * 4;
    for (size_t y = 0; y < static_cast<size_t>(size); ++y) {
        out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(y * row),
                   a.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
        out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(y * row),
                   b.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
    }
    return out;
}

// World position through World, View and Proj; colour and coordinates passed on. The pixel
// program is the sprites' (texture times colour).
constexpr const char* kParticleVertex = R"(float4x4 World;
float4x4 View;
float4x4 Proj;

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
    o.Pos = mul(mul(mul(i.Pos, World), View), Proj);
    o.Color = i.Color;
    o.Tex = i.Tex;
    return o;
}
)";

}  // namespace

// An effect of one pass that blends with the source alpha, onto what is there (modulated) or
// adding to it (additive), testing depth without writing it.
std::string BlendEffect(int pass, bool additive) {
    return EffectText(
        {{"", pass, "vzParticle.vsh", "vzSprite.psh",
          additive ? R"(ZWrite="0" Culling="None" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="One")"
                   : R"(ZWrite="0" Culling="None" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="InvSrcAlpha")"}});
}

std::vector<ShaderFile> EffectSpriteShaderFiles() {
    static const std::string particleMod = BlendEffect(4, false), particleAdd = BlendEffect(4, true);
    static const std::string decalMod = BlendEffect(1, false), decalAdd = BlendEffect(1, true);
    return {{"vzParticle.vsh", kParticleVertex},
            {"vzParticle_Mod.VZS", particleMod.c_str()},
            {"vzParticle_Add.VZS", particleAdd.c_str()},
            {"vzDecal_Mod.VZS", decalMod.c_str()},
            {"vzDecal_Add.VZS", decalAdd.c_str()}};
}

void WriteEffectSprites(Output& out) {
    if (!CreateFolder("Textures", out) || !CreateFolder("Shaders", out)) return;
    for (const SpriteSpec& s : kSprites) {
        vzTextureFile t = MakeTextureFile(kPixelA8R8G8B8, 32, 32, SpriteLevel(s, 32));
        for (int32_t size = 16; size >= 1; size /= 2) AddTextureLevel(t, SpriteLevel(s, size));
        SaveTexture(s.name, t, out);
    }
    vzTextureFile smoke = MakeTextureFile(kPixelA8R8G8B8, 64, 32, SmokeLevel(32));
    for (int32_t size = 16; size >= 1; size /= 2) AddTextureLevel(smoke, SmokeLevel(size));
    // The last level, 1 x 1: the two images' middles mixed.
    const std::vector<uint8_t> last = SmokeLevel(1);
    std::vector<uint8_t> mixed(4);
    for (size_t c = 0; c < 4; ++c) mixed[c] = static_cast<uint8_t>((last[c] + last[4 + c] + 1) / 2);
    AddTextureLevel(smoke, std::move(mixed));
    SaveTexture(kSmokeImages[0].name, smoke, out);
    WriteShaderFiles(EffectSpriteShaderFiles(), out);
}

}  // namespace demodata
