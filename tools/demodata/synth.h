// A tiny deterministic synthesiser for the demo sounds: tones, noise bursts and clicks as
// 16-bit PCM, and the WAV writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/stream.h"

namespace demodata {

constexpr int kSampleRate = 44100;

struct Pcm {
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved
};

// Appends a sine tone gliding from one frequency to another, with a short attack and an
// exponential decay.
void AddTone(Pcm& pcm, float seconds, float startHz, float endHz, float volume, float decay);
// Appends filtered white noise from a fixed seed.
void AddNoise(Pcm& pcm, float seconds, float volume, float decay, uint32_t seed);
void AddSilence(Pcm& pcm, float seconds);

// "RIFF" size "WAVE" "fmt " 16 PCM channels rate bytes/s align bits "data" size samples.
void WriteWav(vzOutStream& out, const Pcm& pcm);

struct Output;
// The sound as a WAV file under the name in the archive's "Audio" folder.
void AddAudio(Output& out, const std::string& name, const Pcm& pcm);

}  // namespace demodata
