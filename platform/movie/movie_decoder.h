// The movie reader under the DirectShow-shaped graph: FFmpeg demuxes a file (or bytes in
// memory), decodes its first video and first audio stream, and hands out pictures as RGBA and
// sound as interleaved signed 16-bit samples, in stream order, each with its time.
//
// Movies are outside input. Only a few container formats are accepted (AVI, MPEG program
// streams, ASF, QuickTime/MP4, Matroska, Ogg), read through the plain file protocol only, so a
// file cannot make the demuxer open other files or addresses. Pictures larger than
// kMaxMovieDimension on a side and implausible sound formats are skipped; damaged packets are
// dropped and decoding goes on; a read error ends the stream like its end does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace movie {

constexpr int kMaxMovieDimension = 4096;

// One decoded unit, ready to present.
struct DecodedFrame {
    bool video = true;  // a picture; otherwise a run of sound samples
    double time = 0.0;  // seconds from the start of the movie
    double duration = 0.0;  // seconds (0 when the stream does not tell)
    int width = 0;  // pictures only
    int height = 0;
    // Pictures: width * height * 4 bytes, R G B A, top row first (alpha 255).
    // Sound: interleaved signed 16-bit samples in native byte order, in the output format.
    std::vector<uint8_t> data;
};

class MovieDecoder {
public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens a movie; false when it cannot be read, is not in an accepted format or holds no
    // stream that can be decoded. A decoder opens once.
    bool OpenFile(const std::string& path);
    // The same over bytes in memory; the bytes must stay valid while the decoder lives.
    bool OpenMemory(const uint8_t* data, size_t size);

    bool HasVideo() const;
    bool HasAudio() const;
    int VideoWidth() const;  // as the stream declares it (0 without video)
    int VideoHeight() const;
    int AudioRate() const;  // the sound stream's sample rate (0 without sound)

    // Sound comes out at this rate and channel count (1 or 2). Until this is called, or after a
    // call with rate 0, the sound stream is skipped.
    void SetAudioOutput(int rate, int channels);

    // The next decoded unit in stream order; false once the movie has ended.
    bool Next(DecodedFrame* frame);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace movie
