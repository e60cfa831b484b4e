// The Ogg Vorbis loader: vorbisfile decoding over the engine's own streams, so that Ogg files
// inside "Data.VZP" play like loose ones. Output is 16-bit signed little-endian PCM.
#pragma once

#include <vorbis/vorbisfile.h>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/thread.h"

class vzOggSource : public vzSoundSource {
public:
    explicit vzOggSource(const vzString& fileName);
    ~vzOggSource() override;

    // Delivers at most one decoded packet. At the end: zeros and 0 when the loop count is 1,
    // otherwise the data from the start (and its byte count).
    int32_t Read(void* buffer, int32_t n) override;
    void SetLoopCount(int32_t count) override;
    void Seek(float seconds) override;
    float Tell() override;
    float Length() override;

private:
    static size_t ReadCallback(void* buffer, size_t size, size_t count, void* source);
    static int SeekCallback(void* source, ogg_int64_t offset, int origin);
    static int CloseCallback(void* source);
    static long TellCallback(void* source);

    vzCriticalSection lock_;  // serialises every operation
    vzStreamPtr stream_;
    int32_t readPosition_ = 0;
    OggVorbis_File file_{};
    bool open_ = false;
};

class vzOggLoader : public vzSoundLoader {
public:
    vzOggLoader() { extensions.push_back(u".OGG"); }
    vzSoundSource* Create(const vzSoundDesc& desc) override { return new vzOggSource(desc.name); }
};
