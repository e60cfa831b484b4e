/*
 * Appends generated samples to the end of a Pcm, so successive calls play one after another and
 * are not mixed. Tones and noise are shaped by a shared envelope, then clamped and copied to each
 * channel. The finished buffer is serialised as a WAV in memory and added to the output's archive
 * list.
 */
#include "tools/demodata/synth.h"

#include "tools/demodata/demo_set.h"

#include <cmath>

namespace demodata {

namespace {

// Clamping first keeps the product within int16_t: -1.0 gives -32767, and louder input flattens
// instead of wrapping.
int16_t ToSample(float v) {
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    return static_cast<int16_t>(std::lround(v * 32767.0f));
}

// Set the channel count before the first append, or the interleaving no longer matches the header.
void Push(Pcm& pcm, float v) {
    const int16_t s = ToSample(v);
    for (int c = 0; c < pcm.channels; ++c) pcm.samples.push_back(s);
}

// The 64-sample ramp from zero avoids a click at the start. Decay is relative to the sound's
// length: the level nears exp(-decay) at the end, and 0 holds it steady.
float Envelope(int i, int n, float decay) {
    const int attack = 64;
    const float a = i < attack ? static_cast<float>(i) / attack : 1.0f;
    const float t = static_cast<float>(i) / static_cast<float>(n > 0 ? n : 1);
    return a * std::exp(-decay * t);
}

}  // namespace

void AddTone(Pcm& pcm, float seconds, float startHz, float endHz, float volume, float decay) {
    const int n = static_cast<int>(seconds * kSampleRate);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double hz = startHz + (endHz - startHz) * t;
        // Accumulating phase keeps the wave continuous while the frequency glides.
        phase += 2.0 * 3.14159265358979323846 * hz / kSampleRate;
        Push(pcm, volume * Envelope(i, n, decay) * static_cast<float>(std::sin(phase)));
    }
}

void AddNoise(Pcm& pcm, float seconds, float volume, float decay, uint32_t seed) {
    const int n = static_cast<int>(seconds * kSampleRate);
    uint32_t x = seed;
    float low = 0.0f;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top 24 bits, taken as signed, scale to -1 up to just below 1.
        const float white = static_cast<float>(static_cast<int32_t>(x) >> 8) / 8388608.0f;
        // One-pole low-pass: each step closes 35% of the gap, softening the hiss.
        low += 0.35f * (white - low);
        Push(pcm, volume * Envelope(i, n, decay) * low);
    }
}

void AddSilence(Pcm& pcm, float seconds) {
    const int n = static_cast<int>(seconds * kSampleRate);
    for (int i = 0; i < n; ++i) Push(pcm, 0.0f);
}

void WriteWav(vzOutStream& out, const Pcm& pcm) {
    const int32_t dataBytes = static_cast<int32_t>(pcm.samples.size() * sizeof(int16_t));
    const int32_t blockAlign = pcm.channels * 2;
    out.Write("RIFF", 4);
    // Counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // header, then the samples.
    out.WriteInt(36 + dataBytes);
    out.Write("WAVE", 4);
    out.Write("fmt ", 4);
    out.WriteInt(16);
    out.WriteShort(1);  // PCM
    out.WriteShort(pcm.channels);
    out.WriteInt(kSampleRate);
    out.WriteInt(kSampleRate * blockAlign);
    out.WriteShort(blockAlign);
    out.WriteShort(16);
    out.Write("data", 4);
    out.WriteInt(dataBytes);
    for (int16_t s : pcm.samples) out.WriteShort(s);
}

void AddAudio(Output& out, const std::string& name, const Pcm& pcm) {
    MemoryWriter writer;
    WriteWav(writer, pcm);
    out.archive.push_back({"Audio/" + name, writer.Bytes()});
}

}  // namespace demodata
