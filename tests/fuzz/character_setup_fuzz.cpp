// The character set-up reader over arbitrary bytes: no crash, and no more joints than the bytes
// can hold records for (besides the joints a skeleton would have made, none here).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/taxi/move_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vzMoveSet set;
    set.ParseSetup(data, size);
    // A record takes at least 48 bytes (two empty strings, mass, type, eight floats).
    if (set.joints.size() > size / 48 + 1) std::abort();
    if (set.movesFileNames.size() > size / 4) std::abort();
    return 0;
}
