// The demo cars: three vehicles with different handling ("Vehicles\Coupe.VZC", "Truck.VZC",
// "Buggy.VZC") and their folders (chassis models with their parts CAR and WHEEL_1..WHEEL_4 and the
// mount dummies, a damaged chassis whose doors, bonnet and boot are loose DAMAGE_ parts, a
// low-detail model, the wreck, two skins, engine, skid, gear and horn sounds, the camera
// set-ups), plus what every car shares: the crash sounds, the boost and splash sounds (archive
// "Audio") and the debris model "Models\Damage.VZM".
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <string>

#include "engine/render/mesh_writer.h"
#include "engine/render/texture_file.h"
#include "engine/render/texture_writer.h"
#include "game/taxi/ragdoll.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/entity_camera.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/lit_mesh.h"
#include "tools/demodata/synth.h"

namespace demodata {

namespace {

constexpr float kPi = 3.14159265f;

struct Shape : LitMesh {
    // A cylinder about the x axis through the origin.
    void Wheel(float radius, float width) {
        constexpr int32_t kSegments = 12;
        const vzVec3 axis{width * 0.5f, 0, 0};
        for (int32_t i = 0; i < kSegments; ++i) {
            const float a0 = 2.0f * kPi * static_cast<float>(i) / kSegments;
            const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / kSegments;
            const vzVec3 r0{0, std::cos(a0) * radius, std::sin(a0) * radius};
            const vzVec3 r1{0, std::cos(a1) * radius, std::sin(a1) * radius};
            const vzVec3 out = (r0 + r1) * 0.5f;
            const int32_t first = vertices;
            const vzVec3 p[4] = {r0 - axis, r0 + axis, r1 + axis, r1 - axis};
            for (const vzVec3& q : p) Vertex(q, out, {0, 0});
            Triangle(first, first + 1, first + 2, p[0], p[1], p[2], out);
            Triangle(first, first + 2, first + 3, p[0], p[2], p[3], out);
            for (float side : {1.0f, -1.0f}) {
                const int32_t f = vertices;
                const vzVec3 n{side, 0, 0};
                Vertex(axis * side, n, {0.5f, 0.5f});
                Vertex(r0 + axis * side, n, {0, 0});
                Vertex(r1 + axis * side, n, {1, 0});
                Triangle(f, f + 1, f + 2, axis * side, r0 + axis * side, r1 + axis * side, n);
            }
        }
    }
};

vzMeshFileGeometry Geometry(const Shape& s) { return MeshGeometry(s.bytes, s.vertices, s.indices); }

vzMeshFileMaterial Material(const vzString& texture) { return TexturedMaterial(u"vzMesh_Lit.VZS", texture); }

// Adds a part drawn from one geometry block with one material, and the node that places it.
void AddPart(vzMeshFile& file, const vzString& name, const Shape& shape, int32_t material, const vzVec3& position,
             const vzBox& box) {
    const int32_t geometry = static_cast<int32_t>(file.geometry.size());
    file.geometry.push_back(Geometry(shape));
    vzMeshFilePart part;
    part.name = name;
    part.box = box;
    part.batches.push_back({geometry, material, 0, shape.vertices, 0, static_cast<int32_t>(shape.indices.size())});
    const int32_t index = static_cast<int32_t>(file.parts.size());
    file.parts.push_back(std::move(part));
    vzMeshFileNode node;
    node.name = name;
    node.position = position;
    node.part = index;
    file.nodes.push_back(node);
}

// One vehicle: its driving constants and its shape (model units: y up, the car faces -z). The
// heights are given above the road (the wheels' lowest points); InModelFrame moves them into the
// car's own frame, whose origin stands kFrameAboveMassPoint above the car's mass point.
struct CarSpec {
    const char* name;
    int32_t nameKey;
    float halfWidth, halfLength, bodyBottom, bodyTop;
    float wheelRadius, wheelX, wheelZ;
    // The skins in their numbers' order (profiles and scripts store the numbers: new ones go last).
    std::vector<std::array<uint8_t, 3>> paints;
    float mass = 1000.0f;
    std::vector<float> gears = {};
    float differential = 1.0f;
    std::vector<float> torque = {};
    float roll = 0.0f, aero = 0.0f, rotational = 0.0f, brake = 1.0f;
    float suspensionErp = 0.0f, suspensionCfm = 0.0f, steering = 0.66f, fuelEconomy = 10.0f;
    int32_t carClass = 1;
    // The figures the menus show: what a player's full throttle from a standstill on a flat road
    // gives, in seconds to 100 and to 160 km/h (0 for a car that never reaches 160) and the top
    // speed in km/h.
    float time0To100 = 0.0f, time0To160 = 0.0f, topSpeed = 0.0f;
    bool copLights = false;
    // The mass point's height above the road: the wheel centres unless given.
    float massPoint = -1.0f;
    // Set by InModelFrame: the road's height and the wheel centres' in the car's frame.
    float road = 0.0f, axle = 0.0f;
};

// Every demo car's body weighs this many times its `mass` (the weight the menus show) for the
// physics, and its engine, brakes, drag and springs are that much stronger: it drives as a car of
// `mass` does, while a blast's push, a force of its own, throws it that much less. One scale for
// every car keeps their bodies' masses in the ratios of the weights shown, so cars that meet share
// the blow as those weights say. At this scale a blast throws the lightest body (the Buggy's) a hop
// rather than over the Arena's roofs (at 2.25 it flew 16 m up), and the heaviest (the Truck's),
// which a blast's sphere holds longer and so hurts more with its push, does not go down in the duel
// much sooner than it did (at 3 the duel was won in 23 s).
constexpr float kBodyScale = 2.5f;

// The car body's mass point lies this far below its frame's origin (vzCar::kCentreOfMassY).
constexpr float kFrameAboveMassPoint = -vzCar::kCentreOfMassY;

// The car's measurements with its heights in the car's frame: the origin stands
// kFrameAboveMassPoint above the mass point, inside the body, so that the body's mass sits where
// the car keeps its wheels on the road. Everything the model holds (body, wheels, boxes, mount points, lamps, camera set-ups) is
// placed in that frame; the game stands a car on the road by the model's lowest point.
CarSpec InModelFrame(CarSpec c) {
    const float massPoint = c.massPoint >= 0.0f ? c.massPoint : c.wheelRadius;
    c.road = -(massPoint + kFrameAboveMassPoint);
    c.axle = c.road + c.wheelRadius;
    c.bodyBottom += c.road;
    c.bodyTop += c.road;
    return c;
}

// The height of a car's cabin top (the damaged model's roof is dented).
float CabinTop(const CarSpec& c, bool damaged) {
    const float bodyHalf = (c.bodyTop - c.bodyBottom) * 0.5f;
    const float roof = damaged ? 0.6f : 1.0f;
    return c.bodyTop + 2.0f * bodyHalf * 0.6f * roof;
}

// A model node's box placed in the car: the node's position and its box around it.
struct PlacedBox {
    vzVec3 at;
    vzBox box;
};

// The model's part boxes, in part order: the CAR part (the body with its cabin; the definition
// raises its bottom to the axles), then the four wheels (cubic boxes centred on the node, so the
// size value is the radius on every axis).
std::vector<PlacedBox> CarPartBoxes(const CarSpec& c, bool damaged) {
    const float top = CabinTop(c, damaged);
    const float r = c.wheelRadius;
    std::vector<PlacedBox> boxes;
    boxes.push_back(
        {{}, {{0, (c.bodyBottom + top) * 0.5f, 0}, {c.halfWidth, (top - c.bodyBottom) * 0.5f, c.halfLength}}});
    const vzVec3 mounts[4] = {{-c.wheelX, c.axle, -c.wheelZ},
                              {c.wheelX, c.axle, -c.wheelZ},
                              {-c.wheelX, c.axle, c.wheelZ},
                              {c.wheelX, c.axle, c.wheelZ}};
    for (const vzVec3& m : mounts) boxes.push_back({m, {{}, {r, r, r}}});
    return boxes;
}

vzMeshFile ChassisModel(const CarSpec& c, bool damaged) {
    vzMeshFile file;
    file.materials.push_back(Material(Format("Vehicles\\%s\\Body.VZT", WideFromNarrow(c.name))));
    file.materials.push_back(Material(u"Vehicles\\Tyre.VZT"));
    const float bodyMid = (c.bodyBottom + c.bodyTop) * 0.5f;
    const float bodyHalf = (c.bodyTop - c.bodyBottom) * 0.5f;
    Shape body;
    body.Box({0, bodyMid, 0}, {c.halfWidth, bodyHalf, c.halfLength});
    const float top = CabinTop(c, damaged);
    const float cabinHalf = (top - c.bodyTop) * 0.5f;
    body.Box({0, c.bodyTop + cabinHalf, c.halfLength * 0.15f}, {c.halfWidth * 0.85f, cabinHalf, c.halfLength * 0.45f});
    const std::vector<PlacedBox> boxes = CarPartBoxes(c, damaged);
    AddPart(file, u"CAR", body, 0, boxes[0].at, boxes[0].box);
    // The tyres stand out a little past the body's sides, however far in the wheels sit.
    Shape wheel;
    wheel.Wheel(c.wheelRadius, std::max(c.wheelRadius * 0.6f, 2.0f * (c.halfWidth + 1.0f - c.wheelX)));
    for (int i = 0; i < 4; ++i) {
        const PlacedBox& w = boxes[static_cast<size_t>(i) + 1];
        AddPart(file, Format("WHEEL_%d", i + 1), wheel, 1, w.at, w.box);
    }
    if (damaged) {
        // The damaged body's loose parts, each placed at its hinge: the two side doors (hinged at
        // their front edges, swinging about y) and the bonnet and boot lids (hinged across the
        // car, swinging about x).
        const float doorLength = c.halfLength * 0.5f, doorHalfHeight = bodyHalf * 0.9f, skin = 0.3f;
        const float hingeZ = -c.halfLength * 0.2f;
        for (float side : {-1.0f, 1.0f}) {
            Shape door;
            door.Box({side * skin * 0.5f, 0, doorLength * 0.5f}, {skin * 0.5f, doorHalfHeight, doorLength * 0.5f});
            AddPart(file, side < 0.0f ? u"DAMAGE_DOOR_L" : u"DAMAGE_DOOR_R", door, 0,
                    {side * c.halfWidth, bodyMid, hingeZ},
                    {{side * skin * 0.5f, 0, doorLength * 0.5f}, {skin * 0.5f, doorHalfHeight, doorLength * 0.5f}});
        }
        const float lidLength = c.halfLength * 0.35f, lidHalfWidth = c.halfWidth * 0.8f;
        Shape bonnet;
        bonnet.Box({0, skin * 0.5f, -lidLength * 0.5f}, {lidHalfWidth, skin * 0.5f, lidLength * 0.5f});
        AddPart(file, u"DAMAGE_BONNET", bonnet, 0, {0, c.bodyTop, -c.halfLength + lidLength},
                {{0, skin * 0.5f, -lidLength * 0.5f}, {lidHalfWidth, skin * 0.5f, lidLength * 0.5f}});
        Shape boot;
        boot.Box({0, skin * 0.5f, lidLength * 0.5f}, {lidHalfWidth, skin * 0.5f, lidLength * 0.5f});
        AddPart(file, u"DAMAGE_BOOT", boot, 0, {0, c.bodyTop, c.halfLength - lidLength},
                {{0, skin * 0.5f, lidLength * 0.5f}, {lidHalfWidth, skin * 0.5f, lidLength * 0.5f}});
    }
    auto point = [&file](const char* name, const vzVec3& first, const vzVec3& second) {
        file.points.push_back(vzMeshPoint{WideFromNarrow(name), first, second});
    };
    const float w = c.halfWidth, l = c.halfLength, y = bodyMid;
    // The lamps sit a little in front of the body's faces: their glows are sprites turned to the
    // camera, which drawn on the face itself would sink into it.
    const float lamp = l + 1.5f;
    point("HEADLIGHT_1", {-w * 0.7f, y, -lamp}, {-w * 0.7f, y, -lamp - 1});
    point("HEADLIGHT_2", {w * 0.7f, y, -lamp}, {w * 0.7f, y, -lamp - 1});
    point("BRAKELIGHT_1", {-w * 0.7f, y, lamp}, {-w * 0.7f, y, lamp + 1});
    point("BRAKELIGHT_2", {w * 0.7f, y, lamp}, {w * 0.7f, y, lamp + 1});
    point("REARLIGHT_1", {0, y, lamp}, {0, y, lamp + 1});
    point("TRAIL_1", {-w, y, l}, {-w, y, l + 1});
    point("TRAIL_2", {w, y, l}, {w, y, l + 1});
    point("DRIVER", {-w * 0.4f, c.bodyTop, 0}, {-w * 0.4f, c.bodyTop, -1});
    // A taxi fare's seat: where its feet would stand upright (the fare's position), so that seated
    // (drawn PassengerScale times the figure's size) its hips come 1.5 above the body's bottom,
    // low in the car, and its head, leaning back, under the roof; a little right of the middle,
    // its folded legs reaching toward the door clear of the right side. The second point is the
    // door outside.
    point("PASSENGER", {w * 0.2f, c.bodyBottom + 1.5f - kSeatedHipsHeight * PassengerScale, 0},
          {w * 2.0f, c.bodyBottom, 0});
    point("MISSILE", {0, top, 0}, {0, top + 0.1f, -1});
    point("ROCKET_1", {-w * 0.5f, top, -l * 0.2f}, {-w * 0.5f, top, -l * 0.2f - 1});
    point("ROCKET_2", {w * 0.5f, top, -l * 0.2f}, {w * 0.5f, top, -l * 0.2f - 1});
    point("CHAINGUN", {0, top, -l * 0.3f}, {0, top + 2.0f, -l * 0.5f});
    point("MINE", {0, c.bodyBottom, l}, {0, c.bodyBottom, l + 1});
    point("FLAMER_1", {-w * 0.6f, y, -l}, {-w * 0.6f, y, -l - 1});
    point("FLAMER_2", {w * 0.6f, y, -l}, {w * 0.6f, y, -l - 1});
    point("BOOST_1", {0, y, l}, {0, y, l + 1});
    if (c.copLights) {
        point("COP_RED_1", {-w * 0.4f, top, 0}, {-w * 0.4f, top + 2.0f, 0});
        point("COP_BLUE_1", {w * 0.4f, top, 0}, {w * 0.4f, top + 2.0f, 0});
    }
    return file;
}

// One box the size of the body: the low-detail model, and (flattened, charred) the wreck.
vzMeshFile BlockModel(const CarSpec& c, const vzString& texture, float heightScale) {
    vzMeshFile file;
    file.materials.push_back(Material(texture));
    const float half = (c.bodyTop - c.bodyBottom) * 0.5f * heightScale;
    Shape s;
    s.Box({0, c.bodyBottom + half, 0}, {c.halfWidth, half, c.halfLength});
    AddPart(file, u"CAR", s, 0, {}, {{0, c.bodyBottom + half, 0}, {c.halfWidth, half, c.halfLength}});
    return file;
}

vzTextureFile Paint(const uint8_t rgb[3], bool stripe) {
    constexpr int32_t kSize = 32;
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            const bool white = stripe && x >= 13 && x < 19;
            pixels.insert(pixels.end(), {white ? uint8_t{240} : rgb[2], white ? uint8_t{240} : rgb[1],
                                         white ? uint8_t{240} : rgb[0], 255});
        }
    }
    return MakeTextureFile(kPixelA8R8G8B8, kSize, kSize, std::move(pixels));
}

vzTextureFile Flat(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t rgb[3] = {r, g, b};
    return Paint(rgb, false);
}

void SaveMesh(const vzString& name, const vzMeshFile& file, Output& out) {
    if (!WriteMeshFile(name, file)) out.errors.push_back("cannot write " + NarrowFromWide(name));
}

void SaveWav(const vzString& name, const Pcm& pcm, Output& out) {
    vzFileWriter writer(name);
    if (!writer.IsOpen()) {
        out.errors.push_back("cannot write " + NarrowFromWide(name));
        return;
    }
    WriteWav(writer, pcm);
}

// Camera set-ups scaled to the car's size, all in the car's own frame, whose front is -z (the
// headlights' side): the chase set-ups (0, 1, 4 to 7) turn with the way the car drives, the
// bumper and bonnet set-ups (2 and 3) are mounted on its body. The heights are measured from the
// road, in parts of the body's top height above it; every look point lies in or above the body,
// where a chase camera's wall ray starts.
void WriteCameras(const CarSpec& c, Output& out) {
    constexpr float kRadians = kPi / 180.0f;
    const float l = c.halfLength, h = c.bodyTop - c.road;
    // A point of the car's frame given by its height above the road.
    const auto at = [&c](float x, float aboveRoad, float z) { return vzVec3{x, c.road + aboveRoad, z}; };
    struct Cam {
        vzVec3 position, look;
        float fov, fov2, upper;
        uint8_t rigid;
    };
    const Cam cams[8] = {
        {at(0, h * 1.6f, l * 3.0f), at(0, h * 0.6f, 0), 75, 90, 400, 0},
        {at(0, h * 2.4f, l * 4.5f), at(0, h * 0.8f, 0), 70, 80, 400, 0},
        {at(0, h * 0.6f, -l * 1.05f), at(0, h * 0.6f, -l * 2.0f), 80, 80, 0, 1},
        {at(0, h * 1.3f, -l * 0.2f), at(0, h * 1.2f, -l * 2.0f), 75, 75, 0, 1},
        {at(l * 2.0f, h, 0), at(0, h * 0.5f, 0), 75, 75, 0, 0},
        {at(-l * 2.0f, h, 0), at(0, h * 0.5f, 0), 75, 75, 0, 0},
        {at(0, h * 1.6f, -l * 3.0f), at(0, h * 0.5f, 0), 75, 75, 0, 0},
        {at(0, h * 6.0f, l * 4.0f), at(0, h * 0.5f, -l * 0.5f), 60, 60, 0, 0},
    };
    const vzString name = WideFromNarrow(c.name);
    for (int32_t mode = 0; mode < 8; ++mode) {
        vzCamSetup setup;
        setup.Init();
        setup.mode = mode;
        setup.positionOffset = cams[mode].position;
        setup.lookOffset = cams[mode].look;
        setup.fov1 = cams[mode].fov * kRadians;
        setup.fov2 = cams[mode].fov2 * kRadians;
        setup.upperSpeed = cams[mode].upper;
        setup.snap = mode == 0 ? 1 : 0;
        setup.rigidMount = cams[mode].rigid;
        const vzString file = VehicleCamFileName(name, mode);
        if (!WriteCamSetup(file, setup)) out.errors.push_back("cannot write " + NarrowFromWide(file));
        // Readers that number the files from 0 find mode 0 there too.
        if (mode == 0) {
            vzCamSetup copy = setup;
            const vzString zero = Format("Vehicles\\%s\\0.CAM", name);
            if (!WriteCamSetup(zero, copy)) out.errors.push_back("cannot write " + NarrowFromWide(zero));
        }
    }
}

void WriteCar(const CarSpec& c, Output& out) {
    const std::string folder = std::string("Vehicles/") + c.name;
    if (!CreateFolder(folder, out)) return;
    const vzString name = WideFromNarrow(c.name);

    vzVehicleDef def;
    def.name = name;
    def.nameKey = c.nameKey;
    def.forwardGears = static_cast<int32_t>(c.gears.size()) - 2;
    def.gearRatios = c.gears;
    def.differentialRatio = c.differential;
    def.transmissionEfficiency = 0.8f;
    def.torqueCurve = c.torque;
    def.torqueScale = kBodyScale;
    def.rollFriction = c.roll * kBodyScale;
    def.aeroFriction = c.aero * kBodyScale;
    def.rotationalFriction = c.rotational;
    def.mass = c.mass * kBodyScale;
    def.trafficMult = 2;
    def.parkedMult = 1;
    def.brakePower = c.brake * kBodyScale;
    def.suspensionErp = c.suspensionErp;
    def.suspensionCfm = c.suspensionCfm / kBodyScale;
    def.steeringAngle = c.steering;
    def.collisionErp = 0.2f;
    def.collisionCfm = 0.001f;
    def.time0To100 = c.time0To100;
    def.time0To160 = c.time0To160;
    def.topSpeedFigure = c.topSpeed;
    def.weight = c.mass;
    def.carClass = c.carClass;
    def.fuelEconomy = c.fuelEconomy;
    if (!def.Save()) out.errors.push_back("cannot write Vehicles/" + std::string(c.name) + ".VZC");

    SaveMesh(Format("Vehicles\\%s\\Chassis1.VZM", name), ChassisModel(c, false), out);
    SaveMesh(Format("Vehicles\\%s\\Chassis2.VZM", name), ChassisModel(c, true), out);
    SaveMesh(Format("Vehicles\\%s\\LOD1.VZM", name), BlockModel(c, Format("Vehicles\\%s\\Body.VZT", name), 1.0f), out);
    SaveMesh(Format("Vehicles\\%s\\Stuk.VZM", name), BlockModel(c, u"Vehicles\\Wreck.VZT", 0.6f), out);

    // Skins "C1", "C2", ...; the body material "Body.VZT" takes the skin's suffix ("BodyC1.VZT").
    // Every second skin has a white stripe down the middle.
    SaveTexture(Format("Vehicles\\%s\\Body.VZT", name), Paint(c.paints[0].data(), false), out);
    for (size_t i = 0; i < c.paints.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        SaveTexture(Format("Vehicles\\%s\\C%d.VZT", name, n), Paint(c.paints[i].data(), i % 2 == 1), out);
        SaveTexture(Format("Vehicles\\%s\\BodyC%d.VZT", name, n), Paint(c.paints[i].data(), i % 2 == 1), out);
    }

    // Sounds: two engine layers a fifth apart, tyre noise, a gear clunk, the horn.
    const float base = 20000.0f / c.mass + 40.0f;
    Pcm engine1, engine2, skid, gear, horn;
    AddTone(engine1, 0.5f, base, base, 0.5f, 0.0f);
    AddTone(engine2, 0.5f, base * 1.5f, base * 1.5f, 0.4f, 0.0f);
    AddNoise(skid, 0.5f, 0.4f, 0.0f, 101u);
    AddNoise(gear, 0.08f, 0.5f, 40.0f, 103u);
    AddTone(horn, 0.4f, 420.0f, 420.0f, 0.5f, 0.0f);
    SaveWav(Format("Vehicles\\%s\\Engine_1.WAV", name), engine1, out);
    SaveWav(Format("Vehicles\\%s\\Engine_2.WAV", name), engine2, out);
    SaveWav(Format("Vehicles\\%s\\Skid.WAV", name), skid, out);
    SaveWav(Format("Vehicles\\%s\\Gear.WAV", name), gear, out);
    SaveWav(Format("Vehicles\\%s\\Horn.wav", name), horn, out);
    WriteCameras(c, out);
}

// Torque in 17 steps of 500 rpm (0..8000 rpm): rising to a peak, then falling steeply towards
// the limit, so that the gearbox's choice (torque x ratio) moves up as the engine speeds up.
std::vector<float> TorqueCurve(float peak, float peakRpm) {
    std::vector<float> curve;
    for (int32_t i = 0; i < 17; ++i) {
        const float rpm = static_cast<float>(i) * 500.0f;
        float t = 0.0f;
        if (rpm <= peakRpm) {
            t = peak * (0.6f + 0.4f * rpm / peakRpm);
        } else {
            const float x = (rpm - peakRpm) / (8000.0f - peakRpm);
            t = peak * std::fmax(0.05f, 1.0f - x * x);
        }
        curve.push_back(t);
    }
    return curve;
}

// The three demo cars: Coupe, Truck, Buggy.
std::vector<CarSpec> DemoCarSpecs() {
    // A light, quick coupe, red or blue.
    CarSpec coupe{"Coupe", kCoupeNameKey, 12.0f, 31.0f, 4.0f, 16.0f, 6.5f, 9.5f, 21.0f, {{200, 30, 30}, {30, 60, 200}}};
    coupe.mass = 1000.0f;
    coupe.gears = {-3.0f, 0.0f, 3.0f, 2.0f, 1.4f, 1.0f, 0.8f};
    coupe.differential = 10.0f;
    coupe.torque = TorqueCurve(100.0f, 4500.0f);
    coupe.roll = 5.0f, coupe.aero = 0.05f, coupe.rotational = 2.0f, coupe.brake = 1.0f;
    coupe.suspensionErp = 0.15f, coupe.suspensionCfm = 0.00012f, coupe.steering = 0.6f, coupe.fuelEconomy = 10.0f;
    coupe.carClass = 1, coupe.time0To100 = 9.6f, coupe.time0To160 = 45.2f, coupe.topSpeed = 165.0f;
    coupe.massPoint = 4.5f;
    // A heavy, slow truck with police lights, dark grey, yellow, red or blue (the race's rivals
    // drive the red, the blue and the yellow one).
    CarSpec truck{"Truck", kCoupeNameKey + 1,
                  14.0f,   40.0f,
                  5.0f,    22.0f,
                  8.0f,    10.5f,
                  27.0f,   {{60, 60, 70}, {235, 190, 30}, {200, 30, 30}, {30, 60, 200}}};
    truck.mass = 2200.0f;
    truck.gears = {-4.0f, 0.0f, 4.0f, 2.6f, 1.7f, 1.2f};
    truck.differential = 11.0f;
    truck.torque = TorqueCurve(120.0f, 3500.0f);
    truck.roll = 10.0f, truck.aero = 0.08f, truck.rotational = 3.0f, truck.brake = 1.6f;
    truck.suspensionErp = 0.15f, truck.suspensionCfm = 0.00007f, truck.steering = 0.6f, truck.fuelEconomy = 6.0f;
    truck.carClass = 3, truck.time0To100 = 19.8f, truck.time0To160 = 0.0f, truck.topSpeed = 136.0f;
    truck.copLights = true;
    truck.massPoint = 4.0f;
    // A twitchy buggy.
    CarSpec buggy{
        "Buggy", kCoupeNameKey + 2, 11.0f, 26.0f, 5.0f, 14.0f, 7.0f, 9.5f, 18.0f, {{230, 200, 40}, {40, 160, 60}}};
    buggy.mass = 700.0f;
    buggy.gears = {-3.2f, 0.0f, 3.2f, 2.1f, 1.5f, 1.1f};
    buggy.differential = 10.0f;
    buggy.torque = TorqueCurve(70.0f, 5000.0f);
    buggy.roll = 4.0f, buggy.aero = 0.06f, buggy.rotational = 1.5f, buggy.brake = 0.9f;
    buggy.suspensionErp = 0.15f, buggy.suspensionCfm = 0.000175f, buggy.steering = 0.75f, buggy.fuelEconomy = 12.0f;
    buggy.carClass = 2, buggy.time0To100 = 10.0f, buggy.time0To160 = 0.0f, buggy.topSpeed = 143.0f;
    buggy.massPoint = 5.0f;
    return {InModelFrame(coupe), InModelFrame(truck), InModelFrame(buggy)};
}

}  // namespace

vzVec3 WidestCarHalfExtents() {
    vzVec3 most{};
    for (const CarSpec& c : DemoCarSpecs())
        for (const PlacedBox& p : CarPartBoxes(c, false)) {
            most.x = std::max(most.x, std::fabs(p.at.x + p.box.centre.x) + p.box.halfExtents.x);
            most.y = std::max(most.y, std::fabs(p.at.y + p.box.centre.y) + p.box.halfExtents.y);
            most.z = std::max(most.z, std::fabs(p.at.z + p.box.centre.z) + p.box.halfExtents.z);
        }
    return most;
}

std::vector<vzLanguageEntry> VehicleTexts() {
    return {{kCoupeNameKey, u"Coupe"}, {kCoupeNameKey + 1, u"Truck"}, {kCoupeNameKey + 2, u"Buggy"}};
}

void WriteVehicles(Output& out) {
    if (!CreateFolder("Vehicles", out) || !CreateFolder("Models", out)) return;
    for (const CarSpec& c : DemoCarSpecs()) WriteCar(c, out);
    SaveTexture(u"Vehicles\\Tyre.VZT", Flat(25, 25, 25), out);
    SaveTexture(u"Vehicles\\Wreck.VZT", Flat(45, 35, 30), out);

    // The debris pieces every car throws.
    vzMeshFile debris;
    debris.materials.push_back(Material(u"Vehicles\\Wreck.VZT"));
    Shape piece;
    piece.Box({}, {1.5f, 0.4f, 1.0f});
    AddPart(debris, u"DEBRIS", piece, 0, {}, {{}, {1.5f, 0.4f, 1.0f}});
    SaveMesh(u"Models\\Damage.VZM", debris, out);

    // Crash sounds by strength (buckets 0..5), the boost and the splash into deadly places.
    for (int32_t k = 0; k < 6; ++k) {
        Pcm crash;
        AddNoise(crash, 0.1f + 0.08f * static_cast<float>(k), 0.3f + 0.1f * static_cast<float>(k), 12.0f,
                 200u + static_cast<uint32_t>(k));
        AddAudio(out, (std::string("Crash") + std::to_string(k) + "a.WAV").c_str(), crash);
    }
    Pcm boost, plons;
    AddNoise(boost, 0.6f, 0.4f, 1.5f, 301u);
    AddTone(boost, 0.3f, 200.0f, 600.0f, 0.3f, 2.0f);
    AddAudio(out, "Boost.WAV", boost);
    AddNoise(plons, 0.5f, 0.5f, 5.0f, 302u);
    AddAudio(out, "Plons.WAV", plons);
}

}  // namespace demodata
