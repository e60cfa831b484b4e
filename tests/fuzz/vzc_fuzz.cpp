// The vehicle definition reader over arbitrary bytes: no crash, no allocation beyond what the
// input holds, and what it read writes back as a well-formed version-7 file of the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/vehicles/vehicle_def.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vzVehicleDef def;
    if (!def.Parse(data, size)) return 0;
    if (def.gearRatios.size() > size / 4 || def.torqueCurve.size() > size / 4) std::abort();
    const std::vector<uint8_t> written = def.Serialize();
    vzVehicleDef again;
    if (!again.Parse(written.data(), written.size())) std::abort();
    if (again.Serialize() != written) std::abort();
    return 0;
}
