// The intro movie "Intro1.AVI": three seconds of a generated animation (colour bands sweeping
// behind a bouncing square) with a soft rising tone, MPEG-4 pictures and PCM sound in AVI.
#include <algorithm>
#include <cmath>

#include "platform/movie/movie_writer.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 25;
constexpr int kFrames = 3 * kFps;
constexpr int kRate = 22050;
constexpr int kSquare = 48;

void Picture(int frame, int width, int height, uint8_t* rgba) {
    // The square bounces between the edges: a triangle wave in each direction.
    const auto bounce = [](int t, int range) {
        const int period = 2 * range;
        const int p = t % period;
        return p < range ? p : period - p;
    };
    const int sx = bounce(frame * 7, width - kSquare);
    const int sy = bounce(frame * 5, height - kSquare);
    const int fade = std::min({frame, kFrames - 1 - frame, 12}) * 255 / 12;  // in and out of black
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
            const int band = ((x + y + frame * 6) / 20) % 6;
            int r = 40 + band * 20, g = 20 + ((band * 37) % 90), b = 120 - band * 12;
            if (x >= sx && x < sx + kSquare && y >= sy && y < sy + kSquare) {
                r = 250;
                g = 200;
                b = 40;
            }
            p[0] = static_cast<uint8_t>(r * fade / 255);
            p[1] = static_cast<uint8_t>(g * fade / 255);
            p[2] = static_cast<uint8_t>(b * fade / 255);
            p[3] = 255;
        }
    }
}

void Sound(int64_t first, int count, int16_t* samples) {
    constexpr double kPi = 3.14159265358979323846;
    const double total = static_cast<double>(kFrames) / kFps;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(first + i) / kRate;
        // The pitch rises slowly from 220 Hz to 330 Hz; the phase is its integral.
        const double phase = 2.0 * kPi * (220.0 * t + 55.0 * t * t / total);
        const double envelope = std::min({t / 0.5, (total - t) / 0.5, 1.0});
        const double v = 0.25 * envelope * (std::sin(phase) + 0.3 * std::sin(2.0 * phase));
        samples[i] = static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 32767.0);
    }
}

}  // namespace

void WriteMovies(Output& out) {
    movie::MovieSettings settings;
    settings.codec = movie::MovieSettings::Codec::Mpeg4;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.framesPerSecond = kFps;
    settings.frames = kFrames;
    settings.quality = 5;
    settings.audioRate = kRate;
    settings.audioChannels = 1;
    std::string error;
    if (!movie::WriteAviMovie("Intro1.AVI", settings, Picture, Sound, &error))
        out.errors.push_back("Intro1.AVI: " + error);
}

}  // namespace demodata
