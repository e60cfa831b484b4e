// Typed reads over arbitrary bytes: damaged counts must neither crash nor allocate more than
// the stream holds.
#include <cstddef>
#include <cstdint>

#include "engine/core/file_sources.h"
#include "engine/core/stream.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/Input.bin", data, size);
    vzStreamPtr s = OpenFile(u"INPUT.BIN");
    if (s->size != static_cast<int32_t>(size)) __builtin_trap();
    // The first byte picks the order of the reads, so every read meets every kind of data.
    const uint8_t plan = size ? data[0] : 0;
    for (int step = 0; step < 64 && s->Remaining() > 0; ++step) {
        switch ((plan + step) % 7) {
        case 0: s->ReadString(); break;
        case 1: s->ReadWideString(); break;
        case 2: s->ReadInt(); break;
        case 3: s->ReadShort(); break;
        case 4: s->ReadFloat(); break;
        case 5: s->ReadByte(); break;
        case 6: s->Skip(static_cast<int8_t>(s->ReadByte())); break;
        }
    }
    return 0;
}
