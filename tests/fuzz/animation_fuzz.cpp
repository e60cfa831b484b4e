// Arbitrary bytes as a ".VZA" file: the clip loads within the file's size or stays empty; every
// key of every track then samples without leaving the keys.
#include <cstddef>
#include <cstdint>

#include "engine/core/file_sources.h"
#include "engine/render/animation.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/Fuzz.VZA", data, size);
    vzAnimation clip(u"Fuzz.VZA", true);
    // Each track name and each key take at least 4 bytes of the file.
    if (static_cast<size_t>(clip.TrackCount()) > size / 4 || static_cast<size_t>(clip.KeyCount()) > size / 4)
        __builtin_trap();
    vzVec3 position;
    vzQuat rotation;
    for (int32_t t = 0; t < clip.TrackCount() && t < 8; ++t) {
        for (int32_t k = 0; k < clip.KeyCount() && k < 64; ++k) {
            clip.SampleKey(t, k, 0.05f, position, rotation, true);
            clip.SampleKey(t, k, 0.05f, position, rotation, false);
        }
        clip.GetTrackEnds(t, position, position);
    }
    clip.FindTrack(u"Hips");
    return 0;
}
