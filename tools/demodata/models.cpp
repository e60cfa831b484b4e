// Models: generated ".VZM" meshes lit by "vzMesh_Lit.VZS" and textured with the demo textures:
// the demo car's body with its four wheels ("Vehicles\DemoCar\Chassis.VZM", parts "CAR" and
// "WHEEL_1" to "WHEEL_4"), a single wheel ("Models\Wheel.VZM"), a ground tile
// ("Models\Ground.VZM"), the sky dome ("Models\Sky.VZM"), a shell casing ("Models\Shell.VZM"),
// two rock debris models ("Models\Debris1.VZM", "Models\Debris2.VZM"), and the skinned body of the demo
// pedestrian ("Pedestrians\PedDemo\Body.VZM": one box per bone of the figure's skeleton). The
// body's effect "VZSKIN.VZS" skins with the "WorldArray" matrices; "vzSoftSkin.VZS" draws the
// vertices the processor skinned. Model units as the figure's: y up, the car faces -z.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/render/mesh_writer.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/lit_mesh.h"

namespace demodata {

namespace {

constexpr float kPi = 3.14159265f;

// The model builder with the round shapes of the wheel, the debug sphere and the sky dome.
struct Builder : LitMesh {
    // A cylinder about the x axis: flat-shaded sides and two caps.
    void Wheel(const vzVec3& centre, float radius, float width, int32_t segments) {
        const vzVec3 axis{width * 0.5f, 0, 0};
        for (int32_t i = 0; i < segments; ++i) {
            const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
            const float am = (a0 + a1) * 0.5f;
            const vzVec3 r0{0, std::cos(a0) * radius, std::sin(a0) * radius};
            const vzVec3 r1{0, std::cos(a1) * radius, std::sin(a1) * radius};
            const vzVec3 n{0, std::cos(am), std::sin(am)};
            Quad(centre + (r0 + r1) * 0.5f, n, (r1 - r0) * 0.5f, axis, 1.0f);
            for (float side : {1.0f, -1.0f}) {
                const vzVec3 capNormal{side, 0, 0};
                const vzVec3 c = centre + axis * side;
                const int32_t first = vertices;
                Vertex(c, capNormal, {0.5f, 0.5f});
                Vertex(c + r0, capNormal, {0.5f + std::cos(a0) * 0.5f, 0.5f + std::sin(a0) * 0.5f});
                Vertex(c + r1, capNormal, {0.5f + std::cos(a1) * 0.5f, 0.5f + std::sin(a1) * 0.5f});
                Triangle(first, first + 1, first + 2, c, c + r0, c + r1, capNormal);
            }
        }
    }

    // The vertices of rings + 1 rings about the y axis on a sphere of the radius, from the zenith
    // down to the polar angle polarSpan, each of segments + 1 points (the last at the first's
    // place, for the texture's seam); their normals point out of the sphere, or into it, and
    // their texture's v runs from 0 at the zenith to vSpan at the last ring. Returns the points in
    // the order written.
    std::vector<vzVec3> RingGrid(float radius, int32_t rings, int32_t segments, float polarSpan, bool inward,
                                 float vSpan = 1.0f) {
        std::vector<vzVec3> points;
        for (int32_t r = 0; r <= rings; ++r) {
            const float polar = polarSpan * static_cast<float>(r) / static_cast<float>(rings);
            for (int32_t s = 0; s <= segments; ++s) {
                const float az = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
                const vzVec3 dir{std::sin(polar) * std::cos(az), std::cos(polar), std::sin(polar) * std::sin(az)};
                points.push_back(dir * radius);
                Vertex(dir * radius, inward ? -dir : dir,
                       {static_cast<float>(s) / static_cast<float>(segments),
                        vSpan * static_cast<float>(r) / static_cast<float>(rings)});
            }
        }
        return points;
    }

    // A closed sphere about the origin with outward normals (the debug shape).
    void Sphere(float radius, int32_t rings, int32_t segments) {
        const int32_t first = vertices;
        const std::vector<vzVec3> points = RingGrid(radius, rings, segments, kPi, false);
        const int32_t row = segments + 1;
        for (int32_t r = 0; r < rings; ++r) {
            for (int32_t s = 0; s < segments; ++s) {
                const int32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
                const vzVec3 outward = points[static_cast<size_t>(a)] + points[static_cast<size_t>(d)];
                Triangle(first + a, first + d, first + b, points[static_cast<size_t>(a)],
                         points[static_cast<size_t>(d)], points[static_cast<size_t>(b)], outward);
                Triangle(first + a, first + c, first + d, points[static_cast<size_t>(a)],
                         points[static_cast<size_t>(c)], points[static_cast<size_t>(d)], outward);
            }
        }
    }

    // A closed ellipsoid about the centre with its poles on the z axis and the half axes, its
    // normals those of the curved surface (a round hull shades smoothly from its lit top to its
    // underside); u runs round the z axis, v from the -z pole to the +z one.
    void Ellipsoid(const vzVec3& centre, const vzVec3& half, int32_t rings, int32_t segments) {
        const int32_t first = vertices;
        std::vector<vzVec3> points;
        for (int32_t r = 0; r <= rings; ++r) {
            const float polar = kPi * static_cast<float>(r) / static_cast<float>(rings);
            for (int32_t s = 0; s <= segments; ++s) {
                const float az = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
                const vzVec3 dir{std::sin(polar) * std::cos(az), std::sin(polar) * std::sin(az), -std::cos(polar)};
                const vzVec3 p{centre.x + dir.x * half.x, centre.y + dir.y * half.y, centre.z + dir.z * half.z};
                vzVec3 n{dir.x / half.x, dir.y / half.y, dir.z / half.z};
                n.Normalize();
                points.push_back(p);
                Vertex(p, n,
                       {static_cast<float>(s) / static_cast<float>(segments),
                        static_cast<float>(r) / static_cast<float>(rings)});
            }
        }
        const int32_t row = segments + 1;
        for (int32_t r = 0; r < rings; ++r) {
            for (int32_t s = 0; s < segments; ++s) {
                const int32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
                const vzVec3& pa = points[static_cast<size_t>(a)];
                const vzVec3& pb = points[static_cast<size_t>(b)];
                const vzVec3& pc = points[static_cast<size_t>(c)];
                const vzVec3& pd = points[static_cast<size_t>(d)];
                const vzVec3 outward = pa + pd - centre * 2.0f;
                if (r > 0) Triangle(first + a, first + d, first + b, pa, pd, pb, outward);
                if (r < rings - 1) Triangle(first + a, first + c, first + d, pa, pc, pd, outward);
            }
        }
    }

    // A dome seen from inside: rings from the zenith down to its rim a little below the horizon,
    // and below the rim a skirt of skirtRings rings closing it at the nadir. Each skirt vertex has
    // the normal and the texture row of the rim vertex above it, so the skirt keeps the rim's
    // colour all the way down in every direction: wherever nothing nearer is drawn below
    // the horizon (over the city's edge walls, from high up), the view finds the sky's horizon.
    void Dome(float radius, int32_t rings, int32_t segments, int32_t skirtRings) {
        constexpr float kRim = kPi * 0.55f;
        // The texture runs from its top row at the zenith to just inside its lower edge at the
        // rim: filtered right at that edge it would wrap round and mix in its top row.
        constexpr float kRimV = 0.98f;
        const int32_t first = vertices;
        std::vector<vzVec3> points = RingGrid(radius, rings, segments, kRim, true, kRimV);
        const int32_t row = segments + 1;
        for (int32_t k = 1; k <= skirtRings; ++k) {
            const float polar = kRim + (kPi - kRim) * static_cast<float>(k) / static_cast<float>(skirtRings);
            for (int32_t s = 0; s <= segments; ++s) {
                const float az = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
                const vzVec3 p =
                    vzVec3{std::sin(polar) * std::cos(az), std::cos(polar), std::sin(polar) * std::sin(az)} * radius;
                const vzVec3 rim = points[static_cast<size_t>(rings * row + s)];
                points.push_back(p);
                Vertex(p, rim * (-1.0f / radius), {static_cast<float>(s) / static_cast<float>(segments), kRimV});
            }
        }
        const int32_t all = rings + skirtRings;
        for (int32_t r = 0; r < all; ++r) {
            for (int32_t s = 0; s < segments; ++s) {
                const int32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
                const vzVec3 inward = -(points[static_cast<size_t>(a)] + points[static_cast<size_t>(d)]);
                // The rings at the zenith and at the nadir have one triangle per quad.
                if (r > 0)
                    Triangle(first + a, first + b, first + d, points[static_cast<size_t>(a)],
                             points[static_cast<size_t>(b)], points[static_cast<size_t>(d)], inward);
                if (skirtRings == 0 || r < all - 1)
                    Triangle(first + a, first + d, first + c, points[static_cast<size_t>(a)],
                             points[static_cast<size_t>(d)], points[static_cast<size_t>(c)], inward);
            }
        }
    }
};

vzMeshFileGeometry Geometry(const Builder& b, bool skinned) {
    return MeshGeometry(b.bytes, b.vertices, b.indices, skinned);
}

vzMeshFileMaterial Material(const char16_t* effect, const char16_t* texture) {
    return TexturedMaterial(effect, texture);
}

vzBox BoundsOf(const std::vector<vzVec3>& corners) {
    vzVec3 lo{1e8f, 1e8f, 1e8f}, hi{-1e8f, -1e8f, -1e8f};
    for (const vzVec3& p : corners) {
        lo = {MinFloat(lo.x, p.x), MinFloat(lo.y, p.y), MinFloat(lo.z, p.z)};
        hi = {MaxFloat(hi.x, p.x), MaxFloat(hi.y, p.y), MaxFloat(hi.z, p.z)};
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// One part over the whole builder, one node at the origin.
vzMeshFile SinglePart(const Builder& b, const vzBox& box, const char16_t* partName, vzMeshFileMaterial material) {
    vzMeshFile file;
    file.geometry.push_back(Geometry(b, false));
    file.materials.push_back(std::move(material));
    vzMeshFilePart part;
    part.box = box;
    part.name = partName;
    part.batches.push_back({0, 0, 0, b.vertices, 0, static_cast<int32_t>(b.indices.size())});
    file.parts.push_back(std::move(part));
    vzMeshFileNode node;
    node.name = partName;
    node.part = 0;
    file.nodes.push_back(node);
    return file;
}

// Body 8 wide, 5 high (from the axles up), 16 long; wheels of radius 2 at the corners.
vzMeshFile CarModel() {
    vzMeshFile file;
    file.materials.push_back(Material(u"vzMesh_Lit.VZS", u"Detail.TGA"));
    file.materials.push_back(Material(u"vzMesh_Lit.VZS", u"RockEffect.TGA"));

    Builder body;
    body.Box({0, 3.0f, 0}, {4.0f, 1.5f, 8.0f});
    body.Box({0, 5.25f, 1.0f}, {3.5f, 0.75f, 4.0f});  // the cabin
    Builder wheel;
    wheel.Wheel({}, 2.0f, 1.2f, 16);
    file.geometry.push_back(Geometry(body, false));
    file.geometry.push_back(Geometry(wheel, false));

    vzMeshFilePart car;
    car.name = u"CAR";
    car.box = {{0, 3.75f, 0}, {4.0f, 2.25f, 8.0f}};
    car.batches.push_back({0, 0, 0, body.vertices, 0, static_cast<int32_t>(body.indices.size())});
    file.parts.push_back(car);
    vzMeshFileNode carNode;
    carNode.name = u"CAR";
    carNode.part = 0;
    file.nodes.push_back(carNode);

    const vzVec3 mounts[4] = {{-4.6f, 2.0f, -5.5f}, {4.6f, 2.0f, -5.5f}, {-4.6f, 2.0f, 5.5f}, {4.6f, 2.0f, 5.5f}};
    for (int i = 0; i < 4; ++i) {
        vzMeshFilePart part;
        part.name = Format("WHEEL_%d", i + 1);
        part.box = {{}, {0.6f, 2.0f, 2.0f}};
        part.batches.push_back({1, 1, 0, wheel.vertices, 0, static_cast<int32_t>(wheel.indices.size())});
        file.parts.push_back(part);
        vzMeshFileNode node;
        node.name = part.name;
        node.position = mounts[i];
        node.part = i + 1;
        file.nodes.push_back(node);
    }
    return file;
}

vzMeshFile WheelModel() {
    Builder b;
    b.Wheel({}, 2.0f, 1.2f, 16);
    return SinglePart(b, {{}, {0.6f, 2.0f, 2.0f}}, u"WHEEL", Material(u"vzMesh_Lit.VZS", u"RockEffect.TGA"));
}

vzMeshFile GroundModel() {
    Builder b;
    b.Quad({}, {0, 1, 0}, {128.0f, 0, 0}, {0, 0, 128.0f}, 8.0f);
    return SinglePart(b, {{}, {128.0f, 0, 128.0f}}, u"GROUND", Material(u"vzMesh_Lit.VZS", u"Detail.TGA"));
}

// Lit boxes (centre and half size each) as the model's one part with the bounds.
vzMeshFile BoxesModel(std::initializer_list<vzBox> boxes, const vzBox& bounds, const char16_t* partName,
                      const char16_t* texture) {
    Builder b;
    for (const vzBox& box : boxes) b.Box(box.centre, box.halfExtents);
    return SinglePart(b, bounds, partName, Material(u"vzMesh_Lit.VZS", texture));
}

// One lit box as the model's one part, its bounds the box itself.
vzMeshFile BoxModel(const vzVec3& centre, const vzVec3& half, const char16_t* partName, const char16_t* texture) {
    return BoxesModel({{centre, half}}, {centre, half}, partName, texture);
}

// The game's debug shapes: a box and a sphere of unit size about the origin.
vzMeshFile UnitBoxModel() { return BoxModel({}, {0.5f, 0.5f, 0.5f}, u"UNITBOX", u"Detail.TGA"); }

vzMeshFile UnitSphereModel() {
    Builder b;
    b.Sphere(0.5f, 8, 12);
    return SinglePart(b, {{}, {0.5f, 0.5f, 0.5f}}, u"UNITSPHERE", Material(u"vzMesh_Lit.VZS", u"Detail.TGA"));
}

// A spent shell casing: a short brass-coloured box along z, 0.4 thick and 1.2 long.
vzMeshFile ShellModel() { return BoxModel({}, {0.2f, 0.2f, 0.6f}, u"SHELL", u"Shiny.TGA"); }

// The muzzle flame of people's guns: a thin box reaching forward (+z of its frame) from the muzzle.
vzMeshFile FlameModel() { return BoxModel({0.0f, 0.0f, 1.5f}, {0.4f, 0.4f, 1.5f}, u"FLAME", u"Shiny.TGA"); }

// Rock debris: a few boxes of different sizes about the origin, rock-textured.
vzMeshFile DebrisModel(int32_t variant) {
    const float s = 1.0f + 0.5f * static_cast<float>(variant);
    return BoxesModel(
        {{{}, {1.2f * s, 0.8f * s, 1.0f * s}}, {{0.6f * s, 0.5f * s, 0.2f * s}, {0.5f * s, 0.5f * s, 0.6f * s}}},
        {{0.0f, 0.0f, 0.0f}, {1.2f * s, 1.0f * s, 1.0f * s}}, u"DEBRIS", u"RockEffect.TGA");
}

// The race checkpoint: two posts 88 apart joined by a banner 12 up, across much of a street. Its
// pass sphere's radius is twice the horizontal half diagonal of this box, about 90: more than the
// 50 units from its crossing at which a computer racer's route ends, so a racer passes it before
// it would stop, and wide enough that a player who heads for the banner drives through it.
vzMeshFile CheckpointModel() {
    return BoxesModel({{{-44.0f, 6.0f, 0.0f}, {1.0f, 6.0f, 1.0f}},
                       {{44.0f, 6.0f, 0.0f}, {1.0f, 6.0f, 1.0f}},
                       {{0.0f, 13.0f, 0.0f}, {45.0f, 1.5f, 0.5f}}},
                      {{0.0f, 7.25f, 0.0f}, {45.0f, 7.25f, 1.0f}}, u"Checkpoint", u"Detail.TGA");
}

// The taxi drop-off: a flat pad 40 across with a post 20 high at its back.
vzMeshFile DroppointModel() {
    return BoxesModel({{{0.0f, 0.5f, 0.0f}, {20.0f, 0.5f, 20.0f}}, {{0.0f, 10.0f, -19.0f}, {1.0f, 10.0f, 1.0f}}},
                      {{0.0f, 10.0f, 0.0f}, {20.0f, 10.0f, 20.0f}}, u"Droppoint", u"Detail.TGA");
}

// The money sign above a waiting taxi passenger: a flat coin 4 across.
vzMeshFile CurrencyModel() { return BoxModel({}, {2.0f, 2.0f, 0.3f}, u"Currency", u"Shiny.TGA"); }

// The driver seated in a racer's car ("Player\Drivers\%s.VZM"): a torso and a head about the
// seat, in the car's own space.
vzMeshFile DriverModel() {
    return BoxesModel({{{0.0f, 1.5f, 0.0f}, {1.2f, 1.5f, 0.8f}}, {{0.0f, 3.6f, 0.0f}, {0.6f, 0.6f, 0.6f}}},
                      {{0.0f, 2.1f, 0.0f}, {1.2f, 2.1f, 0.8f}}, u"DRIVER", u"Detail.TGA");
}

// The city's decoration "A": an airship that circles the middle block high above the streets,
// seen from them mostly from below and far off. So that it reads as one there rather than as a
// stray object, it is a round pale envelope 90 long along -z (its front) and 26 thick, with four
// tail fins and a gondola under its front half.
vzMeshFile AirshipModel() {
    Builder b;
    b.Ellipsoid({0.0f, 0.0f, 0.0f}, {13.0f, 13.0f, 45.0f}, 12, 16);
    for (float side : {1.0f, -1.0f}) {
        b.Box({0.0f, 13.0f * side, 35.0f}, {0.6f, 7.0f, 7.0f});  // the upper and lower fins
        b.Box({13.0f * side, 0.0f, 35.0f}, {7.0f, 0.6f, 7.0f});  // the side fins
    }
    b.Box({0.0f, -14.5f, -8.0f}, {3.0f, 2.5f, 10.0f});
    return SinglePart(b, {{0.0f, 0.0f, 0.0f}, {20.0f, 20.0f, 45.0f}}, u"Airship",
                      Material(u"vzMesh_Lit.VZS", u"Envelope.TGA"));
}

vzMeshFile SkyModel() {
    Builder b;
    b.Dome(4000.0f, 8, 24, 4);
    return SinglePart(b, BoundsOf({{-4000, -4000, -4000}, {4000, 4000, 4000}}), u"SKY",
                      Material(u"vzSky.VZS", u"Shiny.TGA"));
}

// The figure's bones as boxes (skeleton in figure.cpp): index, from, to, half width.
struct BoneBox {
    int32_t bone;
    vzVec3 from, to;
    float half;
};

// The figure's origin lies 10 model units above its feet (figure.cpp); scale sizes a variant.
vzMeshFile PedestrianBody(float scale) {
    const BoneBox boxes[] = {
        {1, {0, 8.5f, 0}, {0, 11, 0}, 1.6f},     {2, {0, 11, 0}, {0, 15, 0}, 1.5f},
        {3, {0, 15.2f, 0}, {0, 17.8f, 0}, 1.1f}, {4, {-2.2f, 15, 0}, {-2.2f, 10, 0}, 0.5f},
        {5, {2.2f, 15, 0}, {2.2f, 10, 0}, 0.5f}, {6, {-1, 9, 0}, {-1, 4.5f, 0}, 0.6f},
        {7, {-1, 4.5f, 0}, {-1, 0, 0}, 0.55f},   {8, {1, 9, 0}, {1, 4.5f, 0}, 0.6f},
        {9, {1, 4.5f, 0}, {1, 0, 0}, 0.55f},
    };
    const vzVec3 lift{0.0f, kFigureFeetY, 0.0f};
    Builder b;
    for (const BoneBox& box : boxes) {
        b.bone = static_cast<float>(box.bone);
        const vzVec3 centre = ((box.from + box.to) * 0.5f + lift) * scale;
        b.Box(centre, vzVec3{box.half, std::fabs(box.to.y - box.from.y) * 0.5f, box.half} * scale);
    }
    vzMeshFile file;
    file.geometry.push_back(Geometry(b, true));
    file.materials.push_back(Material(u"VZSKIN.VZS", u"Detail.TGA"));
    vzMeshFilePart part;
    part.name = u"BODY";
    part.box = {vzVec3{0, 9 + kFigureFeetY, 0} * scale, vzVec3{2.7f, 9, 1.6f} * scale};
    part.batches.push_back({0, 0, 0, b.vertices, 0, static_cast<int32_t>(b.indices.size())});
    file.parts.push_back(part);
    vzMeshFileNode node;
    node.name = u"BODY";
    file.nodes.push_back(node);
    return file;
}

// Shader skinning: vertex i follows "WorldArray[bone]" (transposed bone x world matrices, 3
// registers each); the pixel program is the lit mesh's.
constexpr const char* kSkinVertex = R"(float4x3 WorldArray[20];
float4x4 View;
float4x4 Proj;
float3 LightDir;
float4 LightDiffuse;
float4 LightAmbient;

struct VS_INPUT {
    float4 Pos : POSITION;
    float Bone : BLENDINDICES;
    float3 Normal : NORMAL;
    float2 Tex : TEXCOORD0;
};

struct VS_OUTPUT {
    float4 Pos : POSITION;
    float4 Diffuse : COLOR0;
    float2 Tex : TEXCOORD0;
};

VS_OUTPUT main(VS_INPUT i) {
    VS_OUTPUT o;
    int bone = (int)i.Bone;
    float4 world = float4(mul(i.Pos, WorldArray[bone]), 1);
    o.Pos = mul(mul(world, View), Proj);
    float3 n = normalize(mul(i.Normal, (float3x3)WorldArray[bone]));
    o.Diffuse = saturate(LightAmbient + LightDiffuse * saturate(dot(n, -LightDir)));
    o.Diffuse.a = 1;
    o.Tex = i.Tex;
    return o;
}
)";

const std::string kSkinEffect = EffectText({{"", 1, "VZSKIN.vsh", "vzMesh_Lit.psh"}});

const std::string kSoftSkinEffect = EffectText({{"", 1, "vzMesh_Lit.vsh", "vzMesh_Lit.psh"}});

void Save(const char16_t* name, const vzMeshFile& file, Output& out) {
    if (!WriteMeshFile(name, file)) out.errors.push_back("cannot write " + NarrowFromWide(name));
}

}  // namespace

void WritePedestrianBody(const vzString& name, float scale, bool gunPoint, Output& out) {
    vzMeshFile body = PedestrianBody(scale);
    // The muzzle in the right hand, pointing forward for the character (-z), 2 below the origin
    // at scale 1 (the hand hangs 8 above the feet).
    if (gunPoint) body.points.push_back({u"GUNPOS", vzVec3{2.2f, -2.0f, -1.5f} * scale, {0.0f, 0.0f, -1.0f}});
    Save(name.c_str(), body, out);
}

void WriteModels(Output& out) {
    for (const char* folder : {"Models", "Vehicles", "Vehicles/DemoCar", "Pedestrians", "Pedestrians/PedDemo",
                               "Shaders", "Player", "Player/Drivers"}) {
        if (!CreateFolder(folder, out)) return;
    }
    Save(u"Vehicles\\DemoCar\\Chassis.VZM", CarModel(), out);
    Save(u"Models\\Wheel.VZM", WheelModel(), out);
    Save(u"Models\\Ground.VZM", GroundModel(), out);
    Save(u"Models\\Sky.VZM", SkyModel(), out);
    Save(u"Models\\UnitBox.VZM", UnitBoxModel(), out);
    Save(u"Models\\UnitSphere.VZM", UnitSphereModel(), out);
    Save(u"Models\\Shell.VZM", ShellModel(), out);
    Save(u"Models\\PlayerFlame.VZM", FlameModel(), out);
    Save(u"Models\\Debris1.VZM", DebrisModel(0), out);
    Save(u"Models\\Debris2.VZM", DebrisModel(1), out);
    Save(u"Pedestrians\\PedDemo\\Body.VZM", PedestrianBody(1.0f), out);
    Save(u"Models\\Checkpoint.VZM", CheckpointModel(), out);
    Save(u"Models\\Droppoint.VZM", DroppointModel(), out);
    Save(u"Models\\Currency.VZM", CurrencyModel(), out);
    Save(u"Models\\A.VZM", AirshipModel(), out);
    // The computer racers' driver (the race's parameters name "AI").
    Save(u"Player\\Drivers\\AI.VZM", DriverModel(), out);
    WriteTextFile("Shaders\\VZSKIN.VZS", kSkinEffect, out);
    WriteTextFile("Shaders\\VZSKIN.vsh", kSkinVertex, out);
    WriteTextFile("Shaders\\vzSoftSkin.VZS", kSoftSkinEffect, out);
}

}  // namespace demodata
