// Force-feedback effect files: the reader must reject or accept any bytes without reading out of
// bounds, and what it accepts must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/dinput/ffe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<FfeEffect> effects;
    if (ReadFfe(data, size, &effects)) {
        const std::vector<uint8_t> again = WriteFfe(effects);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    }
    return 0;
}
