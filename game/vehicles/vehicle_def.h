// Vehicle definitions: vzVehicleDef holds what a car is built from (the driving constants of its
// ".VZC" file, its model, skin and sound names, the chassis box, wheels and mount points read from
// its chassis model, and its eight camera set-ups). LoadVehicleDefs fills one program-wide list.
//
// ".VZC" (little-endian, float = IEEE 32-bit): "VZ2", int32 0, int32 kind 32, int32 version 0..7,
// int32 nameKey, int32 forwardGears, int32 n + n floats gearRatios, differentialRatio,
// transmissionEfficiency, int32 m + m floats torqueCurve, [v>=3] torqueScale, rollFriction,
// aeroFriction, rotationalFriction, reserved, mass, int32 trafficMult, int32 parkedMult,
// [v>=1] brakePower, suspensionErp, suspensionCfm, [v>=2] steeringAngle, [v>=4] six engine sound
// values, [v>=5] collisionErp, collisionCfm, time0To100, time0To160, topSpeedFigure, [v>=6]
// weight, [v>=5] int32 carClass, [v>=7] fuelEconomy. The writer always writes version 7.
//
// The reader checks every count against the bytes that remain: a negative count or one the file
// cannot hold stops the read (logged) and the definition keeps what was read before. A file shorter
// than 10 bytes or with another magic leaves the definition at its defaults (no models, mass 0);
// such definitions stay in the list, but no car is built from them (car.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "game/world/entity_camera.h"

class vzTexture;
class vzModelInstance;
class vzShaderVars;

// The upper-cased name's CRC-32 (the registry's table, start 0) over its UTF-16 little-endian
// bytes, xor the byte count; 0 for the empty name.
int32_t HashUpperName(const vzString& name);

struct vzVehicleLight {
    vzVec3 position;
    vzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
};

struct vzCopLight {
    vzVec3 position;
    float size = 0.0f;  // distance between the dummy's two points
    int32_t colour = 0;  // 0 red, 1 blue
};

// A dummy's first point and the normalised direction from it to its second point.
struct vzMountRay {
    vzVec3 point;
    vzVec3 direction;
};

struct vzVehicleSkin {
    vzString suffix;  // texture-name suffix: the skin file's name without extension
    vzTexture* texture = nullptr;  // owned; null without a video driver
};

// The ".VZC" layout numbers.
constexpr int32_t kVehicleFileKind = 32;
constexpr int32_t kVehicleFileVersion = 7;
constexpr int32_t kVehicleFileMinSize = 10;  // shorter files are ignored
constexpr int32_t kCarCameraSetups = 8;

class vzVehicleDef {
public:
    vzVehicleDef() = default;
    ~vzVehicleDef();
    vzVehicleDef(const vzVehicleDef&) = delete;
    vzVehicleDef& operator=(const vzVehicleDef&) = delete;

    // Reads "Vehicles\<name>.VZC" (name without extension); with loadAssets, gathers the models,
    // skins, parts, dummies, sounds and camera set-ups from the vehicle folder.
    void Load(const vzString& fileName, bool loadAssets);
    // Parses the file's bytes; false when the file is ignored (too short or a wrong magic).
    bool Parse(const uint8_t* bytes, size_t size);
    // The version-7 bytes of the definition.
    std::vector<uint8_t> Serialize() const;
    // Writes "Vehicles\<name>.VZC"; false when the file cannot be created.
    bool Save() const;
    // Models, skins, chassis parts and dummies, sounds and camera set-ups (Load with loadAssets).
    void GatherAssets();
    // Reads the chassis box, wheels and mount points from a model instance's nodes and points.
    void ReadModelLayout(const vzModelInstance& model);
    // A car can be built from it: a chassis model and a positive mass.
    bool IsDrivable() const { return !chassisModels.empty() && mass > 0.0f; }

    // Draws the model lifted so that the car stands on the ground (one pass), and in passes 1..30
    // with the model's variables parented to parent.
    void DrawOnGround(const vzMatrix& matrix, int32_t pass, vzModelInstance* model) const;
    void DrawPreview(vzShaderVars* parent, const vzMatrix& matrix, vzModelInstance* model) const;

    int32_t nameHash = 0;
    vzString name;
    int32_t nameKey = 0;
    int32_t forwardGears = 0;
    std::vector<float> gearRatios;  // index gear + 1: [0] reverse, [1] neutral, [2..] forward
    float differentialRatio = 0.0f;
    float transmissionEfficiency = 0.0f;
    std::vector<float> torqueCurve;  // one per 500 rpm from 0
    float torqueScale = 1.0f;
    float rollFriction = 0.0f;
    float aeroFriction = 0.0f;
    float rotationalFriction = 0.0f;
    float reserved = 0.0f;
    float mass = 0.0f;
    float brakePower = 1.0f;
    float suspensionErp = 0.0f;
    float suspensionCfm = 0.0f;
    float steeringAngle = 0.66f;
    float collisionErp = 0.0f;
    float collisionCfm = 0.001f;
    int32_t trafficMult = 0;
    int32_t parkedMult = 0;
    float fuelEconomy = 10.0f;

    std::vector<vzString> chassisModels;
    std::vector<vzString> lodModels;
    vzString wreckModel;
    std::vector<vzVehicleSkin> skins;

    vzVec3 boxCentre;
    vzVec3 boxHalfExtents;
    vzVec3 wheelPositions[4];
    float wheelRadii[4] = {};
    vzVec3 frontAxle;
    vzVec3 rearAxle;
    vzVec3 axleMiddle;

    float accel1PitchRpm = 6000.0f;
    float accel2PitchRpm = 6000.0f;
    float accel2MinRpm = 3000.0f;
    float accel2MaxRpm = 6000.0f;
    float accel2MinVolume = 0.0f;
    float accel2MaxVolume = 1.0f;
    float time0To100 = 3.2f;
    float time0To160 = 7.8f;
    float topSpeedFigure = 322.0f;
    float weight = 0.0f;
    int32_t carClass = 1;

    std::vector<vzVehicleLight> headlights;
    std::vector<vzVehicleLight> brakeLights;
    std::vector<vzVehicleLight> reverseLights;
    std::vector<vzCopLight> copLights;
    std::vector<vzVec3> trailPoints;
    vzVec3 missilePoint;
    vzVec3 missileDirection;
    std::vector<vzMountRay> rocketTapes;
    std::vector<vzMountRay> flamerNozzles;
    vzVec3 chainGunStart;
    vzVec3 chainGunEnd;
    vzVec3 minePoint;
    std::vector<vzVec3> boostPoints;
    vzVec3 driverPoint;
    vzVec3 passengerStart;
    vzVec3 passengerEnd;
    vzCamSetup cameras[kCarCameraSetups];
    // The first chassis model's lowest point below its origin (what Place raises a car by).
    float groundOffset = 0.0f;
    // Set once the assets were gathered.
    bool assetsLoaded = false;
};

// Rocket tapes beyond this number are ignored (a dummy "ROCKET_999999999" must not size the list).
constexpr int32_t kMaxRocketTapes = 64;

// The program-wide list of definitions, in the listing order of "Vehicles\*.VZC".
std::vector<std::unique_ptr<vzVehicleDef>>& VehicleDefs();
// Fills the list once from "Vehicles\*.VZC"; returns the number of definitions. A later call with
// loadAssets on a list loaded without them gathers the assets of the definitions that lack them.
int32_t LoadVehicleDefs(bool loadAssets);
// Index of the first definition with the hash; with randomIfMissing a random one (CRand) when
// none matches and the list is not empty, else -1.
int32_t FindVehicleDefByHash(int32_t hash, bool randomIfMissing);
int32_t FindVehicleDef(const vzString& name, bool randomIfMissing);
// The definition at the index, or null.
vzVehicleDef* VehicleDefAt(int32_t index);
