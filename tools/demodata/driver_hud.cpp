// The local player's driving display: the instrument panel ("HUD_main.VZT" with its dial, the
// revolution needle "HUD_tachoarrow.VZT", the damage and boost bars "HUD_damage.VZT" and
// "Nitro.VZT"), the objective panel's top, line and bottom pieces ("HUD_objective1/2/3.VZT"), the
// objective arrow "Models\Arrow.VZM" with its effect "vzArrow.VZS" (pass 2, coloured by
// "ArrowColor"), the gear texts and the two water sounds the driver loads.
//
// The needle turns about its texture's centre and points along +x from there; the dial on the
// panel is centred where the driver turns it.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/render/mesh_writer.h"
#include "engine/render/texture_file.h"
#include "engine/render/texture_writer.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

// The panel: 256 x 192. The needle turns about its texture's centre, which the driver puts 97
// across and 95 up from the panel's bottom-left corner: the dial (radius 78) is centred there and
// holds the speed, fuel and gear texts.
constexpr int32_t kPanelWidth = 256;
constexpr int32_t kPanelHeight = 192;
constexpr float kDialX = 97.0f;
constexpr float kDialY = kPanelHeight - 95.0f;
constexpr float kDialRadius = 78.0f;

std::array<uint8_t, 4> PanelPixel(int32_t x, int32_t y) {
    const float dx = static_cast<float>(x) + 0.5f - kDialX, dy = static_cast<float>(y) + 0.5f - kDialY;
    const float d = std::hypot(dx, dy);
    if (d < kDialRadius - 3.0f) return {20, 24, 32, 230};
    if (d < kDialRadius) return {200, 200, 210, 255};  // the dial's rim
    return {0, 0, 0, 0};
}

// The objective panel's pieces: 300 wide; the line band is stretched to 32 rows.
constexpr int32_t kObjectiveWidth = 300;

std::array<uint8_t, 4> ObjectiveEdge(int32_t, int32_t y) {
    return y < 2 ? std::array<uint8_t, 4>{230, 190, 60, 255} : std::array<uint8_t, 4>{40, 40, 80, 220};
}

// The arrow: a thick flat arrow pointing along -z, 2.2 long, drawn in pass 2 in the objective's
// colour.
const std::string kArrowEffect =
    EffectText({{"", 2, "vzArrow.vsh", "vzLine.psh",
                 R"(Culling="None" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="InvSrcAlpha")"}});

const std::string kArrowVertex = std::string(R"(float4x4 World;
float4x4 View;
float4x4 Proj;
float4 ArrowColor;

)") + kMeshVertexInput + R"(
struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Color : COLOR0;
};

VS_OUTPUT main(VS_INPUT i) {
    VS_OUTPUT o;
    o.Pos = mul(mul(mul(i.Pos, World), View), Proj);
    float3 n = normalize(mul(i.Normal, (float3x3)World));
    o.Color = float4(ArrowColor.rgb * (0.6 + 0.4 * abs(n.y)), ArrowColor.a);
    return o;
}
)";

vzMeshFile ArrowModel() {
    // The outline in x and z, counter-clockwise seen from above: shaft, then head.
    const std::array<vzVec2, 7> outline = {
        vzVec2{-0.2f, 1.0f}, vzVec2{0.2f, 1.0f},  vzVec2{0.2f, 0.0f},  vzVec2{0.6f, 0.0f},
        vzVec2{0.0f, -1.2f}, vzVec2{-0.6f, 0.0f}, vzVec2{-0.2f, 0.0f},
    };
    const std::array<std::array<int32_t, 3>, 3> caps = {{{0, 1, 2}, {0, 2, 6}, {3, 4, 5}}};
    constexpr float kHalfThickness = 0.2f;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> indices;
    int32_t vertices = 0;
    auto vertex = [&](const vzVec3& p, const vzVec3& n) {
        AppendFloats(bytes, {p.x, p.y, p.z, n.x, n.y, n.z, 0.0f, 0.0f});
        return vertices++;
    };
    for (float side : {1.0f, -1.0f}) {
        const int32_t first = vertices;
        for (const vzVec2& p : outline) vertex({p.x, side * kHalfThickness, p.y}, {0.0f, side, 0.0f});
        for (const auto& t : caps) indices.insert(indices.end(), {first + t[0], first + t[1], first + t[2]});
    }
    for (size_t i = 0; i < outline.size(); ++i) {
        const vzVec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        vzVec3 n{b.y - a.y, 0.0f, -(b.x - a.x)};
        n.Normalize();
        const int32_t v0 = vertex({a.x, kHalfThickness, a.y}, n), v1 = vertex({b.x, kHalfThickness, b.y}, n);
        const int32_t v2 = vertex({b.x, -kHalfThickness, b.y}, n), v3 = vertex({a.x, -kHalfThickness, a.y}, n);
        indices.insert(indices.end(), {v0, v1, v2, v0, v2, v3});
    }
    vzMeshFile file;
    vzMeshFileGeometry g;
    g.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}};
    g.vertexCount = vertices;
    vzMeshFileStream stream;
    stream.stride = 32;
    stream.bytes = bytes;
    g.streams.push_back(std::move(stream));
    g.indices = indices;
    file.geometry.push_back(std::move(g));
    vzMeshFileMaterial material;
    material.effect = u"vzArrow.VZS";
    file.materials.push_back(material);
    vzMeshFilePart part;
    part.name = u"ARROW";
    part.box = {{0.0f, 0.0f, -0.1f}, {0.6f, kHalfThickness, 1.1f}};
    part.batches.push_back({0, 0, 0, vertices, 0, static_cast<int32_t>(indices.size())});
    file.parts.push_back(part);
    vzMeshFileNode node;
    node.name = u"ARROW";
    file.nodes.push_back(node);
    return file;
}

}  // namespace

std::vector<vzLanguageEntry> DriverHudTexts() {
    return {
        {60040, u"R"}, {60041, u"N"}, {60042, u"st"}, {60043, u"nd"}, {60044, u"rd"}, {60045, u"th"},
    };
}

void WriteDriverHud(Output& out) {
    if (!CreateFolder("Textures", out) || !CreateFolder("Models", out) || !CreateFolder("Shaders", out)) return;
    SaveTexture(u"Textures\\HUD_main.VZT", RgbaImage(kPanelWidth, kPanelHeight, PanelPixel), out);
    // The needle: 128 x 8, orange-red from the centre column 64 to 120 in rows 2..5.
    SaveTexture(u"Textures\\HUD_tachoarrow.VZT",
                RgbaImage(128, 8,
                          [](int32_t x, int32_t y) {
                              return x >= 64 && x < 120 && y >= 2 && y < 6 ? std::array<uint8_t, 4>{255, 60, 0, 255}
                                                                           : std::array<uint8_t, 4>{0, 0, 0, 0};
                          }),
                out);
    // The bars: damage red to yellow, boost blue, 10 rows.
    SaveTexture(u"Textures\\HUD_damage.VZT",
                RgbaImage(200, 10,
                          [](int32_t x, int32_t) {
                              return std::array<uint8_t, 4>{230, static_cast<uint8_t>(x), 20, 255};
                          }),
                out);
    SaveTexture(u"Textures\\Nitro.VZT",
                RgbaImage(100, 10,
                          [](int32_t, int32_t) {
                              return std::array<uint8_t, 4>{40, 120, 255, 255};
                          }),
                out);
    SaveTexture(u"Textures\\HUD_objective1.VZT", RgbaImage(kObjectiveWidth, 12, ObjectiveEdge), out);
    SaveTexture(u"Textures\\HUD_objective2.VZT",
                RgbaImage(kObjectiveWidth, 32,
                          [](int32_t, int32_t) {
                              return std::array<uint8_t, 4>{40, 40, 80, 220};
                          }),
                out);
    SaveTexture(u"Textures\\HUD_objective3.VZT",
                RgbaImage(kObjectiveWidth, 12, [](int32_t x, int32_t y) { return ObjectiveEdge(x, 11 - y); }), out);
    if (!WriteMeshFile(u"Models\\Arrow.VZM", ArrowModel())) out.errors.push_back("cannot write Models\\Arrow.VZM");
    WriteTextFile("Shaders\\vzArrow.VZS", kArrowEffect, out);
    WriteTextFile("Shaders\\vzArrow.vsh", kArrowVertex, out);
    // The water sounds: a running splash and a single slap.
    for (const auto& [name, seconds, seed] :
         {std::tuple<const char*, float, uint32_t>{"Ride_Water.wav", 0.8f, 41u}, {"Hit_Water.wav", 0.25f, 43u}}) {
        Pcm pcm;
        AddNoise(pcm, seconds, 0.4f, 3.0f, seed);
        AddAudio(out, name, pcm);
    }
}

}  // namespace demodata
