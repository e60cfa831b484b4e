// The vehicle definitions the car settings dialog edits: the driving constants of each
// "Vehicles\<name>.VZC", one program-wide list loaded once.
//
// stand-in: the vehicles code (game/vehicles/vehicle_def.h, vzVehicleDef with the same field
// names, VehicleDefs() and LoadVehicleDefs) replaces this record, its list and its file code; the
// dialog only needs the fields below, Save and the list.
//
// ".VZC" as written here (little-endian): "VZ2", int32 0, int32 32, int32 version 7, int32
// nameKey, int32 forwardGears, int32 n + n floats gearRatios, differentialRatio,
// transmissionEfficiency, int32 m + m floats torqueCurve, torqueScale, rollFriction,
// aeroFriction, rotationalFriction, reserved, mass, int32 trafficMult, int32 parkedMult,
// brakePower, suspensionErp, suspensionCfm, steeringAngle, six engine-sound values,
// collisionErp, collisionCfm, time0To100, time0To160, topSpeedFigure, weight, int32 carClass,
// fuelEconomy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/string.h"

class vzCarDefinition {
public:
    // Reads the bytes of a ".VZC"; false (nothing changed) for a file that is not one. Counts are
    // checked against the bytes that remain.
    bool Parse(const uint8_t* bytes, size_t size);
    std::vector<uint8_t> Serialize() const;
    // Writes "Vehicles\<name>.VZC"; false when the file cannot be written.
    bool Save() const;

    vzString name;
    int32_t nameKey = 0;
    int32_t forwardGears = 0;
    std::vector<float> gearRatios;
    float differentialRatio = 0.0f;
    float transmissionEfficiency = 0.0f;
    std::vector<float> torqueCurve;
    float torqueScale = 1.0f;
    float rollFriction = 0.0f;
    float aeroFriction = 0.0f;
    float rotationalFriction = 0.0f;
    float reserved = 0.0f;
    float mass = 0.0f;
    int32_t trafficMult = 0;
    int32_t parkedMult = 0;
    float brakePower = 1.0f;
    float suspensionErp = 0.0f;
    float suspensionCfm = 0.0f;
    float steeringAngle = 0.66f;
    float accel1PitchRpm = 6000.0f;
    float accel2PitchRpm = 6000.0f;
    float accel2MinRpm = 3000.0f;
    float accel2MaxRpm = 6000.0f;
    float accel2MinVolume = 0.0f;
    float accel2MaxVolume = 1.0f;
    float collisionErp = 0.0f;
    float collisionCfm = 0.001f;
    float time0To100 = 3.2f;
    float time0To160 = 7.8f;
    float topSpeedFigure = 322.0f;
    float weight = 0.0f;
    int32_t carClass = 1;
    float fuelEconomy = 10.0f;
};

// The program-wide list, in the listing order of "Vehicles\*.VZC".
std::vector<std::unique_ptr<vzCarDefinition>>& CarDefinitions();
// Fills the list from "Vehicles\*.VZC" when it is empty; answers the count.
int32_t LoadCarDefinitions();
