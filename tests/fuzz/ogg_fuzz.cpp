// The Ogg Vorbis loader over arbitrary bytes: vorbisfile over the engine's streams, reads
// across the end with a loop, seeks, and the device's decode of the whole file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/audio/ds8_audio.h"
#include "engine/audio/ogg_source.h"
#include "engine/core/file_sources.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/Input.OGG", data, size);
    vzOggSource source(u"INPUT.OGG");
    std::vector<uint8_t> buffer(4096);
    source.SetLoopCount(2);
    for (int i = 0; i < 16; ++i) source.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    source.Seek(0.25f);
    source.Tell();
    source.Length();
    source.Seek(0.0f);
    source.SetLoopCount(1);
    // A short clip only: a damaged length must not make the decode allocate beyond its output.
    if (source.IsPlayable() && source.dataSize <= (1u << 22)) {
        DS8SoundData* decoded = MakeSoundData(&source, false);
        if (decoded->frameCount <= 0) __builtin_trap();
        delete decoded;
    }
    return 0;
}
