// The car's network records: field-by-field little-endian encoders and bounded decoders.
#include "game/vehicles/car_records.h"

#include <cmath>
#include <cstring>

namespace {

// Shifting the value, not copying its memory, makes the byte order the same on any host:
// 0x01020304 goes out as 04 03 02 01.
void PutU32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
    uint32_t v = 0;
    // The cast comes before the shift because a bare uint8_t promotes to signed int, where a top
    // byte of 0x80 or more would shift into the sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
    return v;
}
void PutF32(uint8_t* out, float f) {
    uint32_t v;
    // Copies the bit pattern, so negative zero and fractions survive exactly; a numeric cast would
    // drop the fraction.
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}
float GetF32(const uint8_t* in) {
    const uint32_t v = GetU32(in);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
void PutVec3(uint8_t* out, const vzVec3& v) {
    PutF32(out, v.x);
    PutF32(out + 4, v.y);
    PutF32(out + 8, v.z);
}
vzVec3 GetVec3(const uint8_t* in) { return {GetF32(in), GetF32(in + 4), GetF32(in + 8)}; }

bool Finite(const vzVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void EncodeCarInput(const vzCarInputRecord& r, uint8_t out[kCarInputSize]) {
    PutF32(out, r.throttle);
    PutF32(out + 4, r.brake);
    PutF32(out + 8, r.steering);
    PutF32(out + 12, r.handbrake);
    // A negative gear travels as two's complement: -1 becomes FF FF FF FF and the decoder's cast
    // turns it back into -1.
    PutU32(out + 16, static_cast<uint32_t>(r.gear));
    PutU32(out + 20, static_cast<uint32_t>(r.flags));
}

bool DecodeCarInput(const uint8_t* in, int32_t size, vzCarInputRecord& r) {
    // The check precedes every write, so a failed decode leaves r untouched. A longer buffer is
    // accepted and its extra bytes are ignored.
    if (in == nullptr || size < kCarInputSize) return false;
    r.throttle = GetF32(in);
    r.brake = GetF32(in + 4);
    r.steering = GetF32(in + 8);
    r.handbrake = GetF32(in + 12);
    r.gear = static_cast<int32_t>(GetU32(in + 16));
    r.flags = static_cast<int32_t>(GetU32(in + 20));
    return true;
}

void EncodeCarData(const vzCarDataRecord& r, uint8_t out[kCarDataSize]) {
    // Bytes 57, 66 and 67 belong to no field; without this clear they would send whatever the
    // caller's buffer held.
    std::memset(out, 0, kCarDataSize);
    PutVec3(out, r.position);
    PutF32(out + 12, r.rotation.x);
    PutF32(out + 16, r.rotation.y);
    PutF32(out + 20, r.rotation.z);
    PutF32(out + 24, r.rotation.w);
    PutVec3(out + 28, r.velocity);
    PutVec3(out + 40, r.spin);
    out[52] = r.throttle;
    out[53] = r.brake;
    out[54] = r.handbrake;
    out[55] = static_cast<uint8_t>(r.steering);
    out[56] = static_cast<uint8_t>(r.gear);
    out[58] = static_cast<uint8_t>(r.engine & 0xFF);
    out[59] = static_cast<uint8_t>(r.engine >> 8);
    out[60] = r.health;
    out[61] = r.boost;
    out[62] = r.damageShown;
    out[63] = r.fuelUsed;
    out[64] = static_cast<uint8_t>(r.place & 0x7F);
    out[65] = r.ghost;
}

// Floats are taken as they arrive, NaN and infinity included; CarDataIsFinite is the separate test
// for those.
bool DecodeCarData(const uint8_t* in, int32_t size, vzCarDataRecord& r) {
    if (in == nullptr || size < kCarDataSize) return false;
    r.position = GetVec3(in);
    r.rotation = {GetF32(in + 12), GetF32(in + 16), GetF32(in + 20), GetF32(in + 24)};
    r.velocity = GetVec3(in + 28);
    r.spin = GetVec3(in + 40);
    r.throttle = in[52];
    r.brake = in[53];
    r.handbrake = in[54];
    r.steering = static_cast<int8_t>(in[55]);
    r.gear = static_cast<int8_t>(in[56]);
    r.engine = static_cast<uint16_t>(in[58] | (in[59] << 8));
    r.health = in[60];
    r.boost = in[61];
    r.damageShown = in[62];
    r.fuelUsed = in[63];
    r.place = static_cast<uint8_t>(in[64] & 0x7F);
    r.ghost = in[65];
    return true;
}

void EncodeCarSetWeapon(const vzCarSetWeaponRecord& r, uint8_t out[kCarSetWeaponSize]) {
    PutU32(out, static_cast<uint32_t>(r.classId));
    PutU32(out + 4, static_cast<uint32_t>(r.handle));
}

bool DecodeCarSetWeapon(const uint8_t* in, int32_t size, vzCarSetWeaponRecord& r) {
    if (in == nullptr || size < kCarSetWeaponSize) return false;
    r.classId = static_cast<int32_t>(GetU32(in));
    r.handle = static_cast<int32_t>(GetU32(in + 4));
    return true;
}

uint8_t EncodeUnitByte(float value) {
    // The negated comparison also catches NaN, which must not reach the cast below. In range, 0.5
    // gives 127.5 and is cut to 127.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(value * 255.0f);
}

int8_t EncodeSteeringByte(float value) {
    // Infinities become centred steering here and never reach the clamp. Finite input ends within
    // -127..127, so -128 is not produced.
    if (!std::isfinite(value)) return 0;
    if (value > 1.0f) value = 1.0f;
    if (value < -1.0f) value = -1.0f;
    return static_cast<int8_t>(value * 127.0f);
}

uint8_t EncodeHealthByte(float health, float maxHealth, bool lightsOn) {
    int32_t h = 0;
    if (health > 0.0f && maxHealth > 0.0f) {
        const float scaled = health / maxHealth * 127.0f;
        // Capping before the cast keeps bit 7 free for the lights. Health 50 of 100 gives 63, or
        // 191 with lights on.
        h = scaled >= 127.0f ? 127 : static_cast<int32_t>(scaled);
        // A living car is never sent as a wreck.
        if (h < 1) h = 1;
    }
    return static_cast<uint8_t>(h | (lightsOn ? 0x80 : 0));
}

uint8_t EncodeFuelUsedByte(float fuelUsed) {
    if (!(fuelUsed > 0.0f)) return 0;
    const float steps = fuelUsed / kFuelUsedStep;
    // Compared as a float first, since casting an oversized value to uint8_t is undefined. 3.7
    // litres is 7.4 steps, stored as 7 and decoded as 3.5.
    return steps >= 255.0f ? 255 : static_cast<uint8_t>(steps);
}

float DecodeFuelUsedByte(uint8_t value) { return static_cast<float>(value) * kFuelUsedStep; }

uint16_t EncodeEngineWord(float rpmTarget, bool directSteering) {
    int32_t rpm = 0;
    // The bounds keep the cast inside int32 range; anything outside them, or not finite, leaves
    // rpm at 0.
    if (std::isfinite(rpmTarget) && rpmTarget > -1.0e9f && rpmTarget < 1.0e9f) rpm = static_cast<int32_t>(rpmTarget);
    // 3000 rpm with direct steering is 0x0BB8 | 0x8000 = 0x8BB8.
    return static_cast<uint16_t>((static_cast<uint32_t>(rpm) & 0x7FFFu) | (directSteering ? 0x8000u : 0u));
}

// Only the thirteen floats need testing, as the integer fields cannot hold NaN or infinity.
bool CarDataIsFinite(const vzCarDataRecord& r) {
    return Finite(r.position) && Finite(r.velocity) && Finite(r.spin) && std::isfinite(r.rotation.x) &&
           std::isfinite(r.rotation.y) && std::isfinite(r.rotation.z) && std::isfinite(r.rotation.w);
}
