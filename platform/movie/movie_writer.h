// Writes small AVI movies with FFmpeg's own encoders, for the demo data set and for tests: MPEG-4
// Part 2 or Motion JPEG pictures, optionally with 16-bit PCM sound. The output is the same bytes
// on every run (fixed encoder settings, single-threaded, bit-exact flags).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace movie {

struct MovieSettings {
    enum class Codec { Mpeg4, Mjpeg };
    Codec codec = Codec::Mpeg4;
    int width = 32;
    int height = 32;
    int framesPerSecond = 25;
    int frames = 10;
    int quality = 4;  // quantiser scale, 1 (best) to 31
    int audioRate = 0;  // 0: no sound track
    int audioChannels = 1;  // 1 or 2
};

// Fills one picture: width * height * 4 bytes, R G B A, top row first.
using PictureSource = std::function<void(int frame, int width, int height, uint8_t* rgba)>;
// Fills count sample frames (interleaved channels) starting at sample frame first.
using SoundSource = std::function<void(int64_t first, int count, int16_t* samples)>;

// Writes the movie to path; on failure returns false and says why in *error (when given).
bool WriteAviMovie(const std::string& path, const MovieSettings& settings, const PictureSource& picture,
                   const SoundSource& sound, std::string* error);

}  // namespace movie
