// The title music "Intro.OGG": a few seconds of a slow chord loop, encoded with libvorbisenc.
#include <algorithm>
#include <cmath>

#include "tools/demodata/demo_set.h"
#include "tools/demodata/ogg_writer.h"

namespace demodata {

namespace {

constexpr int kRate = 44100;

// Four chords, two seconds each, a soft pad with a slow beat.
float Sample(int channel, int i) {
    static const float kChords[4][3] = {{220.00f, 261.63f, 329.63f},
                                        {174.61f, 220.00f, 261.63f},
                                        {196.00f, 246.94f, 293.66f},
                                        {164.81f, 207.65f, 246.94f}};
    const int chord = (i / (2 * kRate)) % 4;
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    for (int k = 0; k < 3; ++k)
        v += std::sin(2.0 * 3.14159265358979323846 * kChords[chord][k] * t * (channel ? 1.002 : 1.0));
    const double beat = 0.6 + 0.4 * std::pow(std::cos(3.14159265358979323846 * t), 2.0);
    return static_cast<float>(0.15 * v * beat);
}

}  // namespace

void WriteMusic(Output& out) {
    Pcm music;
    music.channels = 2;
    const int total = 8 * kRate;
    music.samples.reserve(static_cast<size_t>(total) * 2);
    for (int i = 0; i < total; ++i)
        for (int c = 0; c < 2; ++c)
            music.samples.push_back(static_cast<int16_t>(std::clamp(Sample(c, i), -1.0f, 1.0f) * 32767.0f));
    MemoryWriter writer;
    if (!WriteOgg(writer, music, kRate, 0.1f)) {
        out.errors.push_back("vorbis encoder set-up failed");
        return;
    }
    out.archive.push_back({"Audio/Intro.OGG", writer.Bytes()});
}

}  // namespace demodata
