// The local player's driving display: the instrument panel ("HUD_main.VZT" with its dial, the
// revolution needle "HUD_tachoarrow.VZT", the damage and boost bars "HUD_damage.VZT" and
// "Nitro.VZT"), the objective panel's top, line and bottom pieces ("HUD_objective1/2/3.VZT"), the
// objective arrow "Models\Arrow.VZM" (a solid dart) with its effect "vzArrow.VZS" (pass 2,
// coloured by "ArrowColor"), the gear texts and the two water sounds the driver loads.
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
#include "tools/demodata/lit_mesh.h"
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

// The arrow: a solid dart pointing along -z, 1.85 long about its origin: a square shaft and a
// long four-sided pointed head, drawn in pass 2 in the objective's colour. The driver turns it only
// about the vertical and shows it above eye level to one side of its own camera (at (4, 1.5, -6) of
// that camera, whose view looks down -z: up and to the left). Seen from there, a dart pointing away
// runs down toward the middle of the picture and one pointing back runs out toward its edge, while
// a player reads the arrow as a compass seen from above. So the effect tips the turned dart toward
// the viewer about the view's horizontal axis through the dart's origin, before the projection:
// its far end rises and its near end drops, so that ahead reads up, behind down and either side
// toward that side, and its top shows the shaft and the head's widening whichever way it points.
// Its faces take the colour in three shades by their untipped normals (the ones facing up or down
// lightest, those facing the sides darkest, the back between).
const std::string kArrowEffect =
    EffectText({{"", 2, "vzArrow.vsh", "vzLine.psh", R"(AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="InvSrcAlpha")"}});

const std::string kArrowVertex = std::string(R"(float4x4 World;
float4x4 View;
float4x4 Proj;
float4 ArrowColor;
// How far the dart is tipped toward the viewer, in radians.
static const float Tilt = 1.35;

)") + kMeshVertexInput + R"(
struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Color : COLOR0;
};

VS_OUTPUT main(VS_INPUT i) {
    VS_OUTPUT o;
    float3 centre = mul(mul(float4(0.0, 0.0, 0.0, 1.0), World), View).xyz;
    float3 d = mul(mul(i.Pos, World), View).xyz - centre;
    float s = sin(Tilt), c = cos(Tilt);
    float3 tipped = float3(d.x, d.y * c + d.z * s, d.z * c - d.y * s);
    o.Pos = mul(float4(centre + tipped, 1.0), Proj);
    float3 n = normalize(mul(i.Normal, (float3x3)World));
    o.Color = float4(ArrowColor.rgb * (0.55 + 0.45 * abs(n.y) + 0.2 * abs(n.z)), ArrowColor.a);
    return o;
}
)";

// The dart turns and tips about its origin near its middle, both ends within 1 of it, so that
// whichever way it points it stays where the driver puts it: clear of the top left corner above
// it, which a mission's own display takes, and of the objective panel to its right.
constexpr float kShaftHalf = 0.13f;
constexpr float kHeadHalf = 0.38f;
constexpr float kTail = 0.85f;  // z of the shaft's end
constexpr float kHeadBase = 0.0f;  // z where the head widens out of the shaft
constexpr float kTip = -1.0f;

vzMeshFile ArrowModel() {
    LitMesh m;
    // The shaft, from the tail into the head's base.
    m.Box({0.0f, 0.0f, (kTail + kHeadBase) * 0.5f}, {kShaftHalf, kShaftHalf, (kTail - kHeadBase) * 0.5f});
    // The head: its square back facing the tail, and four sides meeting at the tip.
    m.Quad({0.0f, 0.0f, kHeadBase}, {0.0f, 0.0f, 1.0f}, {kHeadHalf, 0.0f, 0.0f}, {0.0f, kHeadHalf, 0.0f});
    const vzVec3 tip{0.0f, 0.0f, kTip};
    const vzVec3 corners[4] = {{-kHeadHalf, -kHeadHalf, kHeadBase},
                               {kHeadHalf, -kHeadHalf, kHeadBase},
                               {kHeadHalf, kHeadHalf, kHeadBase},
                               {-kHeadHalf, kHeadHalf, kHeadBase}};
    for (int32_t k = 0; k < 4; ++k) {
        const vzVec3& a = corners[k];
        const vzVec3& b = corners[(k + 1) % 4];
        vzVec3 n = vzVec3::Cross(b - a, tip - a);
        vzVec3 middle = (a + b) * 0.5f;
        middle.z = 0.0f;
        if (vzVec3::Dot(n, middle) < 0.0f) n = n * -1.0f;
        n.Normalize();
        const int32_t first = m.vertices;
        m.Vertex(a, n, {0.0f, 0.0f});
        m.Vertex(b, n, {1.0f, 0.0f});
        m.Vertex(tip, n, {0.5f, 1.0f});
        m.Triangle(first, first + 1, first + 2, a, b, tip, n);
    }
    vzMeshFile file;
    file.geometry.push_back(MeshGeometry(m.bytes, m.vertices, m.indices));
    vzMeshFileMaterial material;
    material.effect = u"vzArrow.VZS";
    file.materials.push_back(material);
    vzMeshFilePart part;
    part.name = u"ARROW";
    part.box = {{0.0f, 0.0f, (kTail + kTip) * 0.5f}, {kHeadHalf, kHeadHalf, (kTail - kTip) * 0.5f}};
    part.batches.push_back({0, 0, 0, m.vertices, 0, static_cast<int32_t>(m.indices.size())});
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
