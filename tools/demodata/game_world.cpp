// What the running game reads beside the world: the minimap's textures (its map drawn from the
// demo city) and sprite effects, the static world's effect and its street, building, prop and
// lantern textures, and the demo car's eight camera set-ups ("Vehicles\DemoCar\1.CAM" .. "8.CAM").
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <array>
#include <utility>

#include "engine/render/texture_file.h"
#include "engine/render/texture_writer.h"
#include "game/world/entity_camera.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/world_writer.h"

namespace demodata {

namespace {

// Distance of the pixel centre from the image centre, in pixels.
float FromCentre(int32_t x, int32_t y, int32_t size) {
    const float c = static_cast<float>(size) * 0.5f;
    return std::hypot(static_cast<float>(x) + 0.5f - c, static_cast<float>(y) + 0.5f - c);
}

uint8_t Coverage(float inside) {
    return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(inside, 0.0f), 1.0f) * 255.0f));
}

// The minimap's sprite effects. The mask leaves the picture as it is (its colour is blended away)
// and marks the stencil where its disc is at least half covered; the map and the marks drawn on
// it are alpha-blended sprites that show only where the stencil is marked. The driver clears the
// stencil before its display, so nothing outside the disc is marked.
const std::string kMapMaskEffect = EffectText(
    {{"", 0, "vzSprite.vsh", "vzSprite.psh",
      R"(ZWrite="0" ZTest="Always" Culling="None" AlphaBlend="1" SrcBlend="Zero" DestBlend="One" )"
      R"(AlphaTest="Greater" RefAlpha="127" StencilEnable="1" StencilTest="Always" StencilPass="Set" RefStencil="1")"}});
const std::string kMapEffect = EffectText(
    {{"", 0, "vzSprite.vsh", "vzSprite.psh",
      R"(ZWrite="0" ZTest="Always" Culling="None" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="InvSrcAlpha" )"
      R"(StencilEnable="1" StencilTest="Equal" RefStencil="1")"}});

// Distance of p from the segment a-b (x and z of world points).
float FromSegment(float px, float pz, const vzVec3& a, const vzVec3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float length2 = dx * dx + dz * dz;
    const float t =
        length2 > 0.0f ? std::fmin(std::fmax(((px - a.x) * dx + (pz - a.z) * dz) / length2, 0.0f), 1.0f) : 0.0f;
    return std::hypot(px - (a.x + t * dx), pz - (a.z + t * dz));
}

// The minimap's map: the demo city seen from above over the world's bounds (the minimap puts the
// bounds' centre at the image's centre and their extent at half its size), +x to the right and +z
// up: the ground, the streets along the links of the car graph and the buildings' footprints.
vzTextureFile CityMap() {
    constexpr int32_t kSize = 256;
    constexpr float kStreetHalfWidth = 24.0f;
    const WorldSpec city = DemoCity();
    const vzVec3 low = city.boundsCentre - city.boundsExtents;
    const float scaleX = 2.0f * city.boundsExtents.x / kSize, scaleZ = 2.0f * city.boundsExtents.z / kSize;
    return RgbaImage(kSize, kSize, [&](int32_t x, int32_t y) {
        const float wx = low.x + (static_cast<float>(x) + 0.5f) * scaleX;
        const float wz = low.z + (static_cast<float>(kSize - y) - 0.5f) * scaleZ;
        for (const WorldObject& object : city.staticObjects) {
            if (object.name.rfind("Building_", 0) != 0) continue;
            const vzVec3& half = city.meshes[static_cast<size_t>(object.mesh)].halfExtents;
            if (std::fabs(wx - object.position.x) <= half.x && std::fabs(wz - object.position.z) <= half.z)
                return std::array<uint8_t, 4>{168, 84, 60, 255};
        }
        for (const WorldNode& node : city.firstGraph)
            for (int32_t link : node.links) {
                if (link < 0 || static_cast<size_t>(link) >= city.firstGraph.size()) continue;
                if (FromSegment(wx, wz, node.position, city.firstGraph[static_cast<size_t>(link)].position) <=
                    kStreetHalfWidth)
                    return std::array<uint8_t, 4>{176, 176, 166, 255};
            }
        return std::array<uint8_t, 4>{64, 70, 64, 255};
    });
}

struct CamSpec {
    vzVec3 position;
    vzVec3 look;
    float fovDegrees;
    float fov2Degrees;
    float lowerSpeed;
    float upperSpeed;
    uint8_t rigid;
};

// Modes 0..7: chase near, chase far, bumper, bonnet, left, right, rear chase, high chase.
constexpr CamSpec kCamSpecs[8] = {
    {{0.0f, 12.0f, -40.0f}, {0.0f, 4.0f, 0.0f}, 75.0f, 90.0f, 0.0f, 200.0f, 0},
    {{0.0f, 20.0f, -70.0f}, {0.0f, 6.0f, 0.0f}, 70.0f, 80.0f, 0.0f, 200.0f, 0},
    {{0.0f, 4.0f, 9.0f}, {0.0f, 4.0f, 20.0f}, 80.0f, 80.0f, 0.0f, 0.0f, 1},
    {{0.0f, 7.0f, 2.0f}, {0.0f, 6.0f, 20.0f}, 75.0f, 75.0f, 0.0f, 0.0f, 1},
    {{-30.0f, 8.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, 75.0f, 75.0f, 0.0f, 0.0f, 0},
    {{30.0f, 8.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, 75.0f, 75.0f, 0.0f, 0.0f, 0},
    {{0.0f, 12.0f, 40.0f}, {0.0f, 4.0f, 0.0f}, 75.0f, 75.0f, 0.0f, 0.0f, 0},
    {{0.0f, 60.0f, -60.0f}, {0.0f, 0.0f, 10.0f}, 60.0f, 60.0f, 0.0f, 0.0f, 0},
};

// The static world's effect: lit and textured in pass 1 (where the world's opaque geometry
// draws), and drawn plainly in pass 0 by the visibility compiler's "OcclusionTest" style. The
// car headlights draw the world again in pass 6: into the shadow map ("GenShadow") and adding
// their beam, with the shadow ("CarLight") or without ("CarLightSimple").
constexpr const char* kCarLightStates = R"(ZWrite="0" ZTest="LessEqual" AlphaBlend="1" SrcBlend="One" DestBlend="One")";
const std::string kWorldEffect =
    EffectText({{"", 1, "vzMesh_Lit.vsh", "vzMesh_Lit.psh"},
                {"OcclusionTest", 0, "vzMesh_Lit.vsh", "vzMesh_Lit.psh"},
                {"GenShadow", 6, "vzGenShadow.vsh", "vzGenShadow.psh", R"(Culling="None")"},
                {"CarLight", 6, "vzCarLight.vsh", "vzCarLight_Shadow.psh", kCarLightStates},
                {"CarLightSimple", 6, "vzCarLight.vsh", "vzCarLight.psh", kCarLightStates}});

}  // namespace

void WriteGameWorld(Output& out) {
    if (!CreateFolder("Textures", out) || !CreateFolder("Shaders", out) || !CreateFolder("Vehicles", out) ||
        !CreateFolder("Vehicles/DemoCar", out))
        return;
    constexpr int32_t kMask = 128;  // the minimap's round frame
    SaveTexture(u"Textures\\MapMask.VZT",
                RgbaImage(kMask, kMask,
                          [](int32_t x, int32_t y) {
                              const uint8_t a = Coverage(kMask * 0.5f - FromCentre(x, y, kMask));
                              return std::array<uint8_t, 4>{255, 255, 255, a};
                          }),
                out);
    SaveTexture(u"Textures\\MapBorder.VZT",
                RgbaImage(kMask, kMask,
                          [](int32_t x, int32_t y) {
                              const float d = FromCentre(x, y, kMask);
                              const uint8_t a = Coverage(std::fmin(kMask * 0.5f - d, d - (kMask * 0.5f - 4.0f)));
                              return std::array<uint8_t, 4>{200, 200, 200, a};
                          }),
                out);
    SaveTexture(u"Textures\\Map.VZT", CityMap(), out);
    SaveTexture(u"Textures\\MapDot.VZT",
                RgbaImage(8, 8,
                          [](int32_t x, int32_t y) {
                              return std::array<uint8_t, 4>{255, 255, 255, Coverage(4.0f - FromCentre(x, y, 8))};
                          }),
                out);
    WriteTextFile("Shaders\\vzSprite_MapMask.VZS", kMapMaskEffect, out);
    WriteTextFile("Shaders\\vzSprite_Map.VZS", kMapEffect, out);
    WriteTextFile("Shaders\\vzWorld_Static.VZS", kWorldEffect, out);
    // The city's surfaces in flat colours: grey asphalt (also the lamp posts' metal), red-brown
    // walls, light wooden props and the street lamps' pale, warm lanterns.
    const std::pair<const char16_t*, std::array<uint8_t, 4>> surfaces[] = {
        {u"Textures\\Street.VZT", {96, 96, 100, 255}},
        {u"Textures\\Building.VZT", {176, 72, 48, 255}},
        {u"Textures\\Prop.VZT", {200, 160, 90, 255}},
        {u"Textures\\Lantern.VZT", {255, 244, 200, 255}},
    };
    for (const auto& surface : surfaces) {
        const std::array<uint8_t, 4> colour = surface.second;
        SaveTexture(surface.first, RgbaImage(16, 16, [colour](int32_t, int32_t) { return colour; }), out);
    }
    constexpr float kRadians = 3.14159265f / 180.0f;
    for (int32_t mode = 0; mode < 8; ++mode) {
        const CamSpec& cam = kCamSpecs[mode];
        vzCamSetup setup;
        setup.Init();
        setup.mode = mode;
        setup.positionOffset = cam.position;
        setup.lookOffset = cam.look;
        setup.fov1 = cam.fovDegrees * kRadians;
        setup.fov2 = cam.fov2Degrees * kRadians;
        setup.lowerSpeed = cam.lowerSpeed;
        setup.upperSpeed = cam.upperSpeed;
        setup.snap = mode == 0 ? 1 : 0;
        setup.rigidMount = cam.rigid;
        const vzString name = VehicleCamFileName(u"DemoCar", mode);
        if (!WriteCamSetup(name, setup)) out.errors.push_back("cannot write " + NarrowFromWide(name));
    }
}

}  // namespace demodata
