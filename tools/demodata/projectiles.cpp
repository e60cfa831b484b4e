// The projectiles' and explosions' assets: the models "Models\Bullet_Trail.VZM",
// "Models\Rocket.VZM", "Models\HMissile.VZM", "Models\Shockwave.VZM", "Models\Grenade.VZM" and
// "Models\Mine.VZM" (loose), the shock wave's band "Textures\Shockwave.VZT" and effect
// "Shaders\vzShockwave.VZS", the bullet-hole decal "Textures\BulletHole.VZT", and in the
// archive: two explosion flipbooks ("Textures\FX\Explosion1" with 10 frames, "...\Explosion2"
// with 8, each folder with its own folder entry), the blast sounds of the five kinds, the rocket
// and missile loops and the grenade and mine hits.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/mesh_writer.h"
#include "engine/render/texture_file.h"
#include "engine/render/texture_writer.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/part_mesh.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

// One part named as the model, at the model's origin, with the effect (the lit one unless given).
vzMeshFile OnePart(PartMesh m, const vzBox& box, const char16_t* name, const char16_t* texture,
                   const char16_t* effect = u"vzMesh_Lit.VZS") {
    std::vector<ModelPart> parts(1);
    parts[0].name = name;
    parts[0].mesh = std::move(m);
    parts[0].box = box;
    return PartsModel(parts, texture, effect);
}

// The shock wave's ring: its texture runs across the ring (u from the inner edge to the outer),
// a pale, warm band that is clear at both edges and faint in its middle. An explosion draws the
// ring ten times over, from wide and nearly clear to narrow and strongest, each time with its
// "AlphaFader"; the effect multiplies the band's alpha by it and blends the ring over the scene
// with the particles (pass 4), testing depth without writing it. A blast so reads as a faint wave
// that widens and fades, and what stands in it or behind it stays in sight.
constexpr float kShockwavePeakAlpha = 0.24f;

constexpr const char* kShockwaveVertex = R"(float4x4 World;
float4x4 View;
float4x4 Proj;

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT main(float4 pos : POSITION, float3 normal : NORMAL, float2 tex : TEXCOORD0) {
    VS_OUTPUT o;
    o.Pos = mul(mul(mul(pos, World), View), Proj);
    o.Tex = tex;
    return o;
}
)";

constexpr const char* kShockwavePixel = R"(#define COMPILE_TARGET ps_2_0
sampler2D DiffuseTex;
float AlphaFader;

float4 main(float2 uv : TEXCOORD0) : COLOR {
    float4 band = tex2D(DiffuseTex, uv);
    return float4(band.rgb, band.a * AlphaFader);
}
)";

const std::string kShockwaveEffect =
    EffectText({{"", 4, "vzShockwave.vsh", "vzShockwave.psh",
                 R"(ZWrite="0" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="InvSrcAlpha")"}});

// One level of the band, `size` texels square (B, G, R, A).
std::vector<uint8_t> ShockwaveBand(int32_t size) {
    constexpr float kPi = 3.14159265f;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            const float s = std::sin(kPi * u);
            const float a = kShockwavePeakAlpha * s * s;
            out.insert(out.end(), {215, 238, 255, static_cast<uint8_t>(std::lround(a * 255.0f))});
        }
    return out;
}

// Projectiles point along +z (their flight direction), the trail runs 40 units behind the tip.
void WriteModelsOfProjectiles(Output& out) {
    PartMesh trail;
    trail.Box({0, 0, -20.0f}, {0.25f, 0.25f, 20.0f});
    SavePartsModel(u"Models\\Bullet_Trail.VZM",
                   OnePart(trail, {{0, 0, -20.0f}, {0.25f, 0.25f, 20.0f}}, u"TRAIL", u"Shiny.TGA"), out);
    PartMesh rocket;
    rocket.Box({}, {1.0f, 1.0f, 5.0f});
    rocket.Box({0, 0, -4.0f}, {2.5f, 0.2f, 1.0f});  // fins
    rocket.Box({0, 0, -4.0f}, {0.2f, 2.5f, 1.0f});
    SavePartsModel(u"Models\\Rocket.VZM", OnePart(rocket, {{}, {2.5f, 2.5f, 5.0f}}, u"ROCKET", u"Shiny.TGA"), out);
    PartMesh missile;
    missile.Box({}, {1.2f, 1.2f, 7.0f});
    missile.Box({0, 0, 2.0f}, {3.0f, 0.2f, 1.5f});  // canards
    missile.Box({0, 0, -6.0f}, {0.2f, 3.0f, 1.0f});
    SavePartsModel(u"Models\\HMissile.VZM", OnePart(missile, {{}, {3.0f, 3.0f, 7.0f}}, u"HMISSILE", u"Detail.TGA"),
                   out);
    PartMesh wave;
    wave.Ring(4.0f, 5.0f, 48);
    SavePartsModel(u"Models\\Shockwave.VZM",
                   OnePart(wave, {{}, {5.0f, 0.1f, 5.0f}}, u"SHOCKWAVE", u"Shockwave.TGA", u"vzShockwave.VZS"), out);
    PartMesh grenade;
    grenade.Box({}, {2.0f, 2.5f, 2.0f});
    grenade.Box({0, 3.0f, 0}, {0.5f, 0.5f, 0.5f});  // the lever
    SavePartsModel(u"Models\\Grenade.VZM",
                   OnePart(grenade, {{0, 0.5f, 0}, {2.0f, 3.0f, 2.0f}}, u"GRENADE", u"Detail.TGA"), out);
    PartMesh mine;
    mine.Box({}, {1.0f, 0.4f, 1.0f});
    mine.Box({0, 0.6f, 0}, {0.3f, 0.2f, 0.3f});  // the trigger
    SavePartsModel(u"Models\\Mine.VZM", OnePart(mine, {{0, 0.2f, 0}, {1.0f, 0.6f, 1.0f}}, u"MINE", u"Detail.TGA"), out);
}

// One ARGB frame (file order B, G, R, A) of a fireball that grows and cools over its frames.
std::vector<uint8_t> FireballPixels(int32_t size, float t, float hue) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    const float radius = 0.25f + 0.7f * t;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            const float d = std::sqrt(fx * fx + fy * fy) / radius;
            const float glow = std::clamp(1.0f - d, 0.0f, 1.0f);
            const float heat = glow * (1.0f - 0.7f * t);
            const auto byte = [](float v) {
                return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            };
            out.insert(out.end(), {byte(heat * 0.3f), byte(heat * hue), byte(0.4f + heat), byte(glow * (1.0f - t))});
        }
    return out;
}

void AddFlipbook(Output& out, const std::string& folder, int32_t frames, float hue) {
    out.archive.push_back({folder + "/", {}});
    for (int32_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(frames - 1);
        vzTextureFile file = MakeTextureFile(kPixelA8R8G8B8, 32, 32, FireballPixels(32, t, hue));
        for (int32_t s = 16; s >= 1; s /= 2) AddTextureLevel(file, FireballPixels(s, t, hue));
        MemoryWriter writer;
        if (!WriteTextureFile(writer, file)) {
            out.errors.push_back("cannot encode a frame of " + folder);
            return;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "/Frame%02d.VZT", i);
        out.archive.push_back({folder + name, writer.Bytes()});
    }
}

// A blast: a noise burst over a falling rumble.
Pcm Blast(float hz, float seconds, uint32_t seed) {
    Pcm pcm;
    AddNoise(pcm, 0.05f, 0.9f, 20.0f, seed);
    AddTone(pcm, seconds, hz, hz * 0.4f, 0.7f, 3.0f);
    return pcm;
}

}  // namespace

void WriteProjectiles(Output& out) {
    for (const char* folder : {"Models", "Textures"})
        if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
            out.errors.push_back(std::string("cannot create ") + folder);
            return;
        }
    WriteModelsOfProjectiles(out);
    vzTextureFile band = MakeTextureFile(kPixelA8R8G8B8, 32, 32, ShockwaveBand(32));
    for (int32_t size = 16; size >= 1; size /= 2) AddTextureLevel(band, ShockwaveBand(size));
    SaveTexture(u"Textures\\Shockwave.VZT", band, out);
    WriteShaderFiles({{"vzShockwave.VZS", kShockwaveEffect.c_str()},
                      {"vzShockwave.vsh", kShockwaveVertex},
                      {"vzShockwave.psh", kShockwavePixel}},
                     out);

    // The bullet hole: a small, soft, dark grey pock mark in the middle of the 4 x 4 square the
    // bullet lays on the surface. Its darkness falls off from the middle like a bell (about 1.7
    // units across where it still shows) and even there the surface shows through, so a hole
    // reads as a mark on the road or the wall, not a black disc, and a burst's holes lying over
    // one another darken it only by degrees. The smaller levels are averages of the larger ones:
    // a hole seen from afar fades with the few pixels it covers.
    constexpr int32_t kHoleSize = 64;
    static constexpr uint8_t kHoleGrey[3] = {36, 35, 34};  // blue, green, red
    constexpr float kHolePeak = 0.7f, kHoleSpread = 0.28f;  // the spread in half the square's side
    std::vector<float> alpha(kHoleSize * kHoleSize);
    for (int32_t y = 0; y < kHoleSize; ++y)
        for (int32_t x = 0; x < kHoleSize; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) / kHoleSize * 2.0f - 1.0f;
            const float fy = (static_cast<float>(y) + 0.5f) / kHoleSize * 2.0f - 1.0f;
            alpha[static_cast<size_t>(y * kHoleSize + x)] =
                kHolePeak * std::exp(-(fx * fx + fy * fy) / (kHoleSpread * kHoleSpread));
        }
    const auto level = [](const std::vector<float>& a) {
        std::vector<uint8_t> px;
        for (float v : a)
            px.insert(px.end(),
                      {kHoleGrey[0], kHoleGrey[1], kHoleGrey[2], static_cast<uint8_t>(std::lround(v * 255.0f))});
        return px;
    };
    vzTextureFile holeFile = MakeTextureFile(kPixelA8R8G8B8, kHoleSize, kHoleSize, level(alpha));
    for (int32_t size = kHoleSize / 2; size >= 1; size /= 2) {
        std::vector<float> half(static_cast<size_t>(size * size));
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) {
                const auto at = [&](int32_t dx, int32_t dy) {
                    return alpha[static_cast<size_t>((2 * y + dy) * size * 2 + 2 * x + dx)];
                };
                half[static_cast<size_t>(y * size + x)] = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) * 0.25f;
            }
        alpha = std::move(half);
        AddTextureLevel(holeFile, level(alpha));
    }
    if (!SaveTextureFile(u"Textures\\BulletHole.VZT", holeFile)) out.errors.push_back("cannot write BulletHole.VZT");

    out.archive.push_back({"Textures/FX/", {}});
    AddFlipbook(out, "Textures/FX/Explosion1", 10, 0.8f);
    AddFlipbook(out, "Textures/FX/Explosion2", 8, 0.5f);

    AddAudio(out, "Explosion1.WAV", Blast(90.0f, 0.8f, 501u));
    AddAudio(out, "Explosion2.WAV", Blast(70.0f, 0.9f, 502u));
    AddAudio(out, "Rocket_Explosion1.WAV", Blast(110.0f, 0.7f, 503u));
    AddAudio(out, "Mine_Explosion1.WAV", Blast(60.0f, 0.8f, 504u));
    AddAudio(out, "Missile_Explosion1.WAV", Blast(130.0f, 0.7f, 505u));
    AddAudio(out, "Airstrike_Explosion1.WAV", Blast(50.0f, 1.0f, 506u));
    AddAudio(out, "Airstrike_Explosion2.WAV", Blast(45.0f, 1.1f, 507u));

    Pcm rocketLoop;
    AddNoise(rocketLoop, 0.5f, 0.4f, 0.0f, 511u);
    AddAudio(out, "Rocket_Loop.WAV", rocketLoop);
    Pcm missileLoop;
    AddTone(missileLoop, 0.5f, 400.0f, 400.0f, 0.3f, 0.0f);
    AddNoise(missileLoop, 0.5f, 0.2f, 0.0f, 512u);
    AddAudio(out, "Missile_Loop.WAV", missileLoop);
    for (int32_t i = 1; i <= 2; ++i) {
        Pcm grenade;
        AddTone(grenade, 0.12f, 500.0f + 150.0f * static_cast<float>(i), 350.0f, 0.5f, 30.0f);
        AddAudio(out, "GrenadeHit" + std::to_string(i) + ".WAV", grenade);
        Pcm mine;
        AddTone(mine, 0.08f, 1800.0f + 300.0f * static_cast<float>(i), 1500.0f, 0.4f, 45.0f);
        AddAudio(out, "MineHit" + std::to_string(i) + ".WAV", mine);
    }
}

}  // namespace demodata
