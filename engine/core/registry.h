// Registered names: every class and message of the engine family has a name and a 32-bit id
// computed from it. Ids are compared, names are for people.
#pragma once

#include <cstdint>

#include "engine/core/string.h"

namespace registry_detail {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

struct CrcTable {
    uint32_t t[256];
};

constexpr CrcTable MakeCrcTable() {
    CrcTable table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : (c << 1);
        table.t[i] = c;
    }
    return table;
}

inline constexpr CrcTable kCrcTable = MakeCrcTable();

}  // namespace registry_detail

// The CRC-32 table of 0x04C11DB7, most significant bit first (kCrcTable[1] == 0x04C11DB7).
constexpr uint32_t CrcTableEntry(uint8_t i) { return registry_detail::kCrcTable.t[i]; }

// One round of the byte-wise CRC over the table, from the given start value, no final xor.
constexpr uint32_t CrcBytes(uint32_t crc, const char* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        crc = (crc << 8) ^ CrcTableEntry(static_cast<uint8_t>(b ^ (crc >> 24)));
    }
    return crc;
}

constexpr uint32_t NarrowLength(const char* s) {
    uint32_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// The id of a name: the first retry k = 0, 1, ... whose crc(k) ^ length is 1 or more as a
// signed number. Never 0, never negative.
constexpr int32_t NameId(const char* name) {
    const uint32_t n = NarrowLength(name);
    for (uint32_t k = 0;; ++k) {
        const int32_t id = static_cast<int32_t>(CrcBytes(k, name, n) ^ n);
        if (id >= 1) return id;
    }
}

// The byte-wise CRC over the same table from a start value, the result xored with the byte
// count. Unlike NameId there is no retry: every value, 0 and negatives included, can come out.
// Style ids of effects hash a name's UTF-16 little-endian bytes with start 0.
inline uint32_t Crc32Update(uint32_t start, const void* bytes, uint32_t count) {
    return CrcBytes(start, static_cast<const char*>(bytes), count) ^ count;
}

// A registered name: the narrow text and its id, both fixed at compile time.
struct vzRegName {
    const char* text;
    int32_t id;

    vzString Name() const { return vzString::FromNarrow(text); }
    constexpr operator int32_t() const { return id; }
};

consteval vzRegName MakeRegName(const char* text) { return vzRegName{text, NameId(text)}; }

// Declares a registered name `Sym` with the text "Sym" (e.g. VZ_REGNAME(vzUpdate)).
#define VZ_REGNAME(Sym) inline constexpr vzRegName Sym = MakeRegName(#Sym)

// The engine core's own message names.
namespace msg {
VZ_REGNAME(vzServerMessage);
VZ_REGNAME(vzConnectMessage);
VZ_REGNAME(vzDisconnectMessage);
VZ_REGNAME(vzCollisionCull);
VZ_REGNAME(vzCollision);
VZ_REGNAME(vzContact);
VZ_REGNAME(vzTriangleContact);
VZ_REGNAME(vzPhysicsForce);
VZ_REGNAME(vzSceneAdd);
VZ_REGNAME(vzSceneDel);
VZ_REGNAME(vzUserInput);
VZ_REGNAME(vzUpdate);
VZ_REGNAME(vzFinalUpdate);
VZ_REGNAME(vzRender);
}  // namespace msg
