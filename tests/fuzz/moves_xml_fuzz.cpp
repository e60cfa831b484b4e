// The XML moves reader over arbitrary text given from memory: no crash, follow-ups that name the
// text's own file end, others find nothing in the empty fuzz folder, and the sound attributes
// never become long strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/file_sources.h"
#include "game/taxi/move_set.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    vzMoveSet set;
    set.LoadText(u"M.xml", reinterpret_cast<const char*>(data), size, set.moves);
    for (const auto& [name, move] : set.nameMap) {
        for (const vzString* sound : {&move->beginSound, &move->hitSound, &move->endSound})
            if (sound->size() > 11) std::abort();
    }
    if (set.moves.size() > 1) std::abort();
    return 0;
}
