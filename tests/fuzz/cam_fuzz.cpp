// Arbitrary bytes as a camera set-up file (".CAM"), read the way the vehicle definitions and the
// character read theirs. The reader keeps the caller's requester and mode, and a set-up it read
// comes back the same after it is written and read again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/file_sources.h"
#include "engine/core/string.h"
#include "game/world/entity_camera.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

bool SameSetup(const vzCamSetup& a, const vzCamSetup& b) {
    // Bit for bit: a NaN read from the file must come back as the same NaN.
    auto same = [](const void* x, const void* y, size_t n) { return std::memcmp(x, y, n) == 0; };
    return same(&a.positionOffset, &b.positionOffset, sizeof(vzVec3)) &&
           same(&a.orientation, &b.orientation, sizeof(vzQuat)) && same(&a.lookOffset, &b.lookOffset, sizeof(vzVec3)) &&
           same(&a.fov1, &b.fov1, 4) && same(&a.fov2, &b.fov2, 4) && same(&a.lowerSpeed, &b.lowerSpeed, 4) &&
           same(&a.upperSpeed, &b.upperSpeed, 4) && a.snap == b.snap && a.rigidMount == b.rigidMount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/1.CAM", data, size);
    vzCamSetup read;
    read.mode = 6;  // modes 4 and up keep their x offsets when written
    ReadCamSetup(read, u"1.CAM", false);
    if (read.mode != 6 || read.requester != nullptr) __builtin_trap();
    // Written into the fuzz folder, where the reader's file sources look.
    if (!WriteCamSetup(WideFromNarrow((FuzzFolder() + "/2.CAM").c_str()), read)) return 0;
    vzCamSetup again;
    again.mode = 6;
    ReadCamSetup(again, u"2.CAM", false);
    if (!SameSetup(read, again)) __builtin_trap();
    return 0;
}
