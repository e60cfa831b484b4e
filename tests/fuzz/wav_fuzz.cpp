// The WAV loader over arbitrary bytes: header checks, a data size bounded by the file, reads
// across the end with every loop count, seeks, and the device's decode of the whole file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/audio/ds8_audio.h"
#include "engine/audio/wav_source.h"
#include "engine/core/file_sources.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/Input.WAV", data, size);
    vzWavSource source(u"INPUT.WAV");
    if (source.dataSize > size) __builtin_trap();
    // The last byte picks the loop count: once, twice or forever.
    const int32_t loops[3] = {1, 2, -1};
    source.SetLoopCount(loops[size ? data[size - 1] % 3 : 0]);
    std::vector<uint8_t> buffer(4096);
    for (int i = 0; i < 4; ++i) {
        const int32_t got = source.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
        if (got < 0 || got > static_cast<int32_t>(buffer.size())) __builtin_trap();
    }
    source.Seek(0.37f);
    source.Tell();
    source.Length();
    source.Seek(0.0f);
    source.SetLoopCount(1);
    DS8SoundData* decoded = MakeSoundData(&source, false);
    if (decoded->frameCount <= 0) __builtin_trap();
    delete decoded;
    return 0;
}
