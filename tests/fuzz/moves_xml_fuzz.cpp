// The XML moves reader over arbitrary text read through the file sources: no crash, follow-ups
// that name the file itself end, and the sound attributes never become long strings.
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
    WriteFuzzFile(FuzzFolder() + "/M.xml", data, size);
    vzMoveSet set;
    set.Load(u"M.xml", set.moves);
    for (const auto& [name, move] : set.nameMap) {
        for (const vzString* sound : {&move->beginSound, &move->hitSound, &move->endSound})
            if (sound->size() > 11) std::abort();
    }
    if (set.moves.size() > 1) std::abort();
    return 0;
}
