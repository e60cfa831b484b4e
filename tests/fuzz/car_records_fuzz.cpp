// The car's network records over arbitrary bytes: the decoders read only what the frame holds,
// and what they read encodes back to the same bytes (reserved bytes and the place byte's top bit
// excepted, which the encoder writes as 0).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/vehicles/car_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t n = static_cast<int32_t>(size > 1024 ? 1024 : size);
    vzCarInputRecord input;
    if (DecodeCarInput(data, n, input)) {
        uint8_t out[kCarInputSize];
        EncodeCarInput(input, out);
        if (std::memcmp(out, data, kCarInputSize) != 0) std::abort();
    } else if (n >= kCarInputSize) {
        std::abort();
    }
    vzCarDataRecord record;
    if (DecodeCarData(data, n, record)) {
        uint8_t out[kCarDataSize];
        EncodeCarData(record, out);
        for (int32_t i = 0; i < kCarDataSize; ++i) {
            if (i == 57 || i >= 66) {
                if (out[i] != 0) std::abort();
                continue;
            }
            const uint8_t expected = i == 64 ? static_cast<uint8_t>(data[i] & 0x7F) : data[i];
            if (out[i] != expected) std::abort();
        }
        CarDataIsFinite(record);
    }
    vzCarSetWeaponRecord weapon;
    DecodeCarSetWeapon(data, n, weapon);
    return 0;
}
