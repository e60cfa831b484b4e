// The software mixer: 64 looping channels of mixed rates (11025 to 48000 Hz, mono and stereo),
// all positional, mixed for 10 s of output in the device thread's 20 ms regions, with the 3D
// update of every frame. Prints the mixer's CPU seconds per second of audio (goal < 0.02).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/audio/ds8_audio.h"

namespace {

constexpr int kChannels = 64;
constexpr int kSeconds = 10;
constexpr int kRegionFrames = 882;  // 2 x 1764 bytes, as the device thread writes

// Two seconds of a tone at the given format.
class ToneSource : public vzSoundSource {
public:
    ToneSource(uint32_t rate, uint16_t channelCount) {
        formatTag = 1;
        channels = channelCount;
        sampleRate = rate;
        blockAlign = static_cast<uint16_t>(channelCount * 2);
        bitsPerSample = 16;
        bytesPerSecond = rate * blockAlign;
        dataSize = 2 * bytesPerSecond;
    }
    int32_t Read(void* buffer, int32_t n) override {
        auto* out = static_cast<int16_t*>(buffer);
        for (int32_t i = 0; i < n / 2; ++i)
            out[i] = static_cast<int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(written_ + i)));
        written_ += n / 2;
        return n;
    }
    void SetLoopCount(int32_t) override {}
    void Seek(float) override {}
    float Tell() override { return 0.0f; }
    float Length() override { return 2.0f; }

private:
    int64_t written_ = 0;
};

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Mix64Channels(benchmark::State& state) {
    DS8Audio audio;  // not opened: the benchmark drives the mixer itself
    const uint32_t rates[] = {11025, 22050, 32000, 44100, 48000};
    std::vector<vzSound*> sounds;
    for (int i = 0; i < kChannels; ++i) {
        vzSoundDesc desc;
        desc.name = Format("Tone%d.WAV", i % 10);
        desc.source = new ToneSource(rates[i % 5], static_cast<uint16_t>(1 + (i / 5) % 2));
        desc.is3D = 1;
        vzSound* s = audio.CreateSound(desc);
        s->Set3DDistances(100.0f, 2000.0f);
        s->Set3DPosition({static_cast<float>(i * 25 - 800), 0.0f, static_cast<float>(i * 7)});
        s->SetPitch(0.8f + 0.01f * static_cast<float>(i % 40));
        s->Play(true);
        sounds.push_back(s);
    }
    std::vector<int16_t> region(kRegionFrames * 2);
    const int regions = kSeconds * 44100 / kRegionFrames;
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        for (int r = 0; r < regions; ++r) {
            if (r % 2 == 0) audio.Update(0.016f);  // about one engine frame per 20 ms
            audio.Mixer().MixRegion(region.data(), kRegionFrames * 4);
        }
        cpu += ThreadSeconds() - start;
        benchmark::DoNotOptimize(region.data());
    }
    const double perSecond = cpu / static_cast<double>(state.iterations()) / kSeconds;
    state.counters["cpu_s_per_audio_s"] = perSecond;
    std::printf("Mixer: %.5f CPU seconds per second of audio (64 channels; goal < 0.02)\n", perSecond);
    for (vzSound* s : sounds) audio.DestroySound(s);
}
BENCHMARK(BM_Mix64Channels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
