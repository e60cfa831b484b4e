// The car's network records, little-endian with fixed sizes (they travel inside the engine's
// network frame, addressed to the car's handle):
//   vzCarInput 24: throttle f32, brake f32, steering f32, handbrake f32, gear int32, flags int32
//     (bit 0 horn button 1, bit 1 horn button 2, bit 2 boost, bit 3 toggle the lights, bit 4
//     direct steering).
//   vzCarData 68: position 3f, rotation 4f (x, y, z, w), velocity 3f, spin 3f, throttle u8,
//     brake u8, handbrake u8 (x 255, truncated), steering s8 (x 127), gear s8, reserved u8, engine
//     u16 (bits 0..14 rpmTarget, bit 15 direct steering), health u8 (bits 0..6 health / max x 127,
//     at least 1 while the car lives; bit 7 lights), boost u8 (bit 0 active, bits 1..7 charge x
//     127), damage shown u8 (x 255), fuel used u8 (half litres, saturating at 255), place u8
//     (bits 0..6), ghost u8, reserved u16.
//   vzCarInit 4: the host's handle of the car's horn device.
//   vzCarSetWeapon 8: class id int32 (-1 none), weapon handle int32.
// Decoders take at least the record's size and fail otherwise; values come back as sent, and the
// handlers clamp what they use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/math.h"

constexpr int32_t kCarInputSize = 24;
constexpr int32_t kCarDataSize = 68;
constexpr int32_t kCarInitSize = 4;
constexpr int32_t kCarSetWeaponSize = 8;
// The fuel-used byte counts half litres.
constexpr float kFuelUsedStep = 0.5f;

enum : int32_t {
    kCarInputHorn1 = 1,
    kCarInputHorn2 = 2,
    kCarInputBoost = 4,
    kCarInputToggleLights = 8,
    kCarInputDirectSteering = 16,
};

struct vzCarInputRecord {
    float throttle = 0.0f;
    float brake = 0.0f;
    float steering = 0.0f;
    float handbrake = 0.0f;
    int32_t gear = 0;
    int32_t flags = 0;
};

struct vzCarDataRecord {
    vzVec3 position;
    vzQuat rotation;
    vzVec3 velocity;
    vzVec3 spin;
    uint8_t throttle = 0;
    uint8_t brake = 0;
    uint8_t handbrake = 0;
    int8_t steering = 0;
    int8_t gear = 0;
    uint16_t engine = 0;
    uint8_t health = 0;
    uint8_t boost = 0;
    uint8_t damageShown = 0;
    uint8_t fuelUsed = 0;
    uint8_t place = 0;
    uint8_t ghost = 0;
};

struct vzCarSetWeaponRecord {
    int32_t classId = -1;
    int32_t handle = 0;
};

void EncodeCarInput(const vzCarInputRecord& record, uint8_t out[kCarInputSize]);
bool DecodeCarInput(const uint8_t* bytes, int32_t size, vzCarInputRecord& out);
void EncodeCarData(const vzCarDataRecord& record, uint8_t out[kCarDataSize]);
bool DecodeCarData(const uint8_t* bytes, int32_t size, vzCarDataRecord& out);
void EncodeCarSetWeapon(const vzCarSetWeaponRecord& record, uint8_t out[kCarSetWeaponSize]);
bool DecodeCarSetWeapon(const uint8_t* bytes, int32_t size, vzCarSetWeaponRecord& out);

// Field encodings of vzCarData.
uint8_t EncodeUnitByte(float value);  // clamp 0..1, x 255, truncated
int8_t EncodeSteeringByte(float value);  // clamp -1..1, x 127, truncated
uint8_t EncodeHealthByte(float health, float maxHealth, bool lightsOn);
uint8_t EncodeFuelUsedByte(float fuelUsed);
float DecodeFuelUsedByte(uint8_t value);
uint16_t EncodeEngineWord(float rpmTarget, bool directSteering);
// True when every float of the record is finite.
bool CarDataIsFinite(const vzCarDataRecord& record);
