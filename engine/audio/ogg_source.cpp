/*
 * Decodes Ogg Vorbis to PCM by letting vorbisfile pull its bytes from an engine stream through
 * four static callbacks. The constructor opens the stream and the decoder and fills in the format
 * fields; after that, reads, seeks and time queries share the one decoder state under a lock. When
 * opening fails, the source can still be used but gives silence and a length of zero.
 */
#include "engine/audio/ogg_source.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"

size_t vzOggSource::ReadCallback(void* buffer, size_t size, size_t count, void* source) {
    auto* self = static_cast<vzOggSource*>(source);
    // Requests are cut to what the stream still holds: with 100 bytes left, a request for 8500
    // reads 100 and the next one returns 0, the end of the file for vorbisfile.
    const int64_t left = std::max<int64_t>(0, int64_t{self->stream_->size} - self->readPosition_);
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(size * count), left);
    if (want <= 0) return 0;
    const int32_t got = std::max(0, self->stream_->Read(buffer, static_cast<int32_t>(want)));
    self->readPosition_ += got;
    return static_cast<size_t>(got);
}

int vzOggSource::SeekCallback(void* source, ogg_int64_t offset, int origin) {
    auto* self = static_cast<vzOggSource*>(source);
    const int32_t status = self->stream_->Seek(static_cast<int32_t>(offset), origin);
    // The position is taken from the stream even after a failed seek, so the read limit and the
    // tell callback keep matching it.
    self->readPosition_ = self->stream_->Tell();
    return status == 0 ? 0 : -1;
}

int vzOggSource::CloseCallback(void*) { return 0; }  // the source deletes its stream itself

long vzOggSource::TellCallback(void* source) { return static_cast<vzOggSource*>(source)->readPosition_; }

vzOggSource::vzOggSource(const vzString& fileName) {
    name = fileName;
    stream_ = OpenFile(fileName);
    readPosition_ = 0;
    const ov_callbacks callbacks{&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
    if (stream_->size < 0 || ov_open_callbacks(this, &file_, nullptr, 0, callbacks) != 0) {
        LogPrint("OGGLOADER: %s is not a valid OGG file", fileName);
        return;
    }
    // Set before the format is checked, so that the destructor also clears the decoder when the
    // format is refused.
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels <= 0 || info->rate <= 0) return;
    const uint32_t c = static_cast<uint32_t>(info->channels);
    const uint32_t r = static_cast<uint32_t>(std::min<long>(info->rate, 0x7FFFFFFF));
    formatTag = 1;
    channels = static_cast<uint16_t>(std::min<uint32_t>(c, 0xFFFF));
    sampleRate = r;
    bytesPerSecond = c * r * 2;
    blockAlign = static_cast<uint16_t>(std::min<uint32_t>(c * 2, 0xFFFF));
    bitsPerSample = 16;
    loopCount = 1;
    const double total = ov_time_total(&file_, -1);
    // Two seconds of 44100 Hz stereo give 2 x 2 x 44100 x 2 = 352800 bytes. A negative code from
    // vorbisfile, for an unknown length, ends as 0.
    const double bytes = total * c * r * 2.0;
    dataSize = bytes > 0.0 ? static_cast<uint32_t>(std::min(bytes, 4294967295.0)) : 0u;
}

vzOggSource::~vzOggSource() {
    if (open_) ov_clear(&file_);
}

int32_t vzOggSource::Read(void* buffer, int32_t n) {
    if (n <= 0) return 0;
    vzLock lock(lock_);
    char* out = static_cast<char*>(buffer);
    if (!open_) {
        std::memset(out, 0, static_cast<size_t>(n));
        return 0;
    }
    int section = 0;
    long result = ov_read(&file_, out, n, 0, 2, 1, &section);
    if (result == 0) {
        if (loopCount == 1) {
            std::memset(out, 0, static_cast<size_t>(n));
            return 0;
        }
        // A count of 3 drops to 2 and then to 1, so the data plays three times; -1 is left alone
        // and repeats without end.
        if (loopCount != -1) --loopCount;
        // Restart and count what the restart produced, so nothing is lost at the loop point.
        // An empty stream ends here instead of restarting forever.
        ov_time_seek(&file_, 0.0);
        result = ov_read(&file_, out, n, 0, 2, 1, &section);
        if (result == 0) std::memset(out, 0, static_cast<size_t>(n));
    }
    return static_cast<int32_t>(result);
}

void vzOggSource::SetLoopCount(int32_t count) {
    vzLock lock(lock_);
    loopCount = count;
}

void vzOggSource::Seek(float seconds) {
    vzLock lock(lock_);
    if (open_) ov_time_seek(&file_, seconds >= 0.0f ? seconds : 0.0f);  // NaN and negatives: the start
}

float vzOggSource::Tell() {
    vzLock lock(lock_);
    return open_ ? static_cast<float>(ov_time_tell(&file_)) : 0.0f;
}

float vzOggSource::Length() {
    vzLock lock(lock_);
    if (!open_) return 0.0f;
    const double total = ov_time_total(&file_, -1);
    return total > 0.0 ? static_cast<float>(total) : 0.0f;
}
