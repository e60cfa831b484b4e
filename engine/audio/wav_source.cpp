/*
 * Parses a plain PCM WAV header field by field, then serves the sample bytes straight from the
 * stream without conversion. The constructor marks the source valid as its last step, so a file
 * rejected earlier reads as zeros. Reads and seeks move the count of delivered bytes and the
 * stream position together under the lock, and the time queries divide byte counts by the byte
 * rate.
 */
#include "engine/audio/wav_source.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"

namespace {

// Reads the four letters one by one, stopping at the first that differs.
bool ReadTag(vzStream& s, const char* tag) {
    for (int i = 0; i < 4; ++i)
        if (s.ReadByte() != static_cast<uint8_t>(tag[i])) return false;
    return true;
}

}  // namespace

vzWavSource::vzWavSource(const vzString& fileName) {
    name = fileName;
    stream_ = OpenFile(fileName);
    vzStream& s = *stream_;
    if (!ReadTag(s, "RIFF")) {
        LogPrint("%s is not an audiofile", fileName);
        return;
    }
    s.ReadInt();  // RIFF size, not used
    if (!ReadTag(s, "WAVE")) {
        LogPrint("%s is not a wave file", fileName);
        return;
    }
    if (!ReadTag(s, "fmt ")) {
        LogPrint("%s has no header", fileName);
        return;
    }
    if (s.ReadInt() != 16) {
        LogPrint("%s has an invalid header", fileName);
        return;
    }
    formatTag = static_cast<uint16_t>(s.ReadShort());
    if (formatTag != 1) {
        LogPrint("%s doesn't have PCM encoding", fileName);
        return;
    }
    channels = static_cast<uint16_t>(s.ReadShort());
    sampleRate = static_cast<uint32_t>(s.ReadInt());
    bytesPerSecond = static_cast<uint32_t>(s.ReadInt());
    blockAlign = static_cast<uint16_t>(s.ReadShort());
    bitsPerSample = static_cast<uint16_t>(s.ReadShort());
    if (!ReadTag(s, "data")) {
        LogPrint("%s has no data", fileName);
        return;
    }
    const uint32_t declared = static_cast<uint32_t>(s.ReadInt());
    dataStart_ = s.Tell();
    // The data cannot be longer than what the file still holds.
    const int64_t remaining = std::max<int64_t>(0, s.Remaining());
    // A header that declares 1000 bytes in a file with 600 left gives a data size of 600.
    dataSize = static_cast<uint32_t>(std::min<int64_t>(declared, remaining));
    delivered_ = 0;
    loopCount = 1;
    valid_ = true;
}

int32_t vzWavSource::Read(void* buffer, int32_t n) {
    if (n <= 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Clearing the whole buffer first turns whatever the data does not fill into silence, such as
    // the tail after the last loop.
    std::memset(out, 0, static_cast<size_t>(n));
    vzLock lock(lock_);
    // Empty data must leave here: a looping source would restart below forever without producing a
    // byte.
    if (!valid_ || dataSize == 0) return 0;
    // Each pass takes what is left of the data; at the end the source restarts while its loop
    // count allows it. The result counts every byte produced, restarted data included.
    int32_t produced = 0;
    while (produced < n) {
        const uint32_t want = static_cast<uint32_t>(n - produced);
        // This cannot wrap, because delivered_ stays at or below dataSize. With 100 bytes of data,
        // a loop count of 3 and a request for 250 from the start, the passes give 100, 100 and 50,
        // and the count ends at 1.
        const uint32_t left = dataSize - delivered_;
        if (want <= left) {
            stream_->Read(out + produced, static_cast<int32_t>(want));
            delivered_ += want;
            return n;
        }
        if (left > 0) stream_->Read(out + produced, static_cast<int32_t>(left));
        delivered_ = dataSize;
        produced += static_cast<int32_t>(left);
        if (loopCount == 1) break;
        if (loopCount != -1) --loopCount;
        SeekBytes(0);
    }
    return produced;
}

void vzWavSource::SetLoopCount(int32_t count) {
    vzLock lock(lock_);
    loopCount = count;
}

// The caller holds lock_, as Read and Seek do.
void vzWavSource::SeekBytes(uint32_t offset) {
    delivered_ = std::min(offset, dataSize);
    stream_->Seek(dataStart_ + static_cast<int32_t>(delivered_), 0);
}

void vzWavSource::Seek(float seconds) {
    vzLock lock(lock_);
    if (!valid_) return;
    const double bytes = std::clamp(static_cast<double>(seconds) * bytesPerSecond, 0.0, static_cast<double>(dataSize));
    uint32_t offset = static_cast<uint32_t>(bytes);
    // At 22050 bytes per second with 2-byte blocks, 0.5 seconds is byte 11025, which becomes
    // 11024; starting inside a block would split a sample.
    if (blockAlign > 1) offset -= offset % blockAlign;
    SeekBytes(offset);
}

float vzWavSource::Tell() {
    vzLock lock(lock_);
    return bytesPerSecond ? static_cast<float>(delivered_) / static_cast<float>(bytesPerSecond) : 0.0f;
}

float vzWavSource::Length() {
    vzLock lock(lock_);
    return bytesPerSecond ? static_cast<float>(dataSize) / static_cast<float>(bytesPerSecond) : 0.0f;
}
