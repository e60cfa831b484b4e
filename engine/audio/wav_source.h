// The WAV loader: uncompressed PCM in the minimal RIFF layout, with no chunk between "WAVE",
// "fmt " (16 bytes) and "data":
//   0 "RIFF"  4 size  8 "WAVE"  12 "fmt "  16 16  20 tag 1  22 channels  24 rate  28 bytes/s
//   32 block align  34 bits  36 "data"  40 data size  44 samples
// A rejected file is logged and its source reads silence.
#pragma once

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/thread.h"

class vzWavSource : public vzSoundSource {
public:
    explicit vzWavSource(const vzString& fileName);

    int32_t Read(void* buffer, int32_t n) override;
    void SetLoopCount(int32_t count) override;
    // Moves to trunc(seconds x bytes per second), rounded down to a whole block.
    void Seek(float seconds) override;
    // Bytes delivered / bytes per second.
    float Tell() override;
    // Data size / bytes per second.
    float Length() override;

private:
    void SeekBytes(uint32_t offset);

    vzStreamPtr stream_;
    int32_t dataStart_ = 0;
    uint32_t delivered_ = 0;
    bool valid_ = false;
    // A streamed sound reads on its decoding thread while the game may seek.
    vzCriticalSection lock_;
};

class vzWavLoader : public vzSoundLoader {
public:
    vzWavLoader() { extensions.push_back(u".WAV"); }
    vzSoundSource* Create(const vzSoundDesc& desc) override { return new vzWavSource(desc.name); }
};
