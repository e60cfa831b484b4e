// Shared set-up of the audio tests: a game folder of generated sound files, the two loaders
// and the "Audio" search folder, a log capture, and an audio device that is not opened (the
// tests drive its mixer directly) unless a test calls Init.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/ds8_audio.h"
#include "engine/audio/ogg_source.h"
#include "engine/audio/wav_source.h"
#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/ogg_writer.h"
#include "tools/demodata/synth.h"

namespace audiotest {

inline std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A WAV written by the demo-data writer, with another sample rate patched in when asked.
inline std::vector<uint8_t> WavBytes(const demodata::Pcm& pcm, int32_t rate = demodata::kSampleRate) {
    demodata::MemoryWriter writer;
    demodata::WriteWav(writer, pcm);
    writer.Seek(24);
    writer.WriteInt(rate);
    writer.WriteInt(rate * pcm.channels * 2);
    return writer.Bytes();
}

inline std::vector<uint8_t> OggBytes(const demodata::Pcm& pcm, int rate) {
    demodata::MemoryWriter writer;
    EXPECT_TRUE(demodata::WriteOgg(writer, pcm, rate, 0.3f));
    return writer.Bytes();
}

// frames of one constant value.
inline demodata::Pcm Constant(int16_t value, int frames, int channels = 1) {
    demodata::Pcm pcm;
    pcm.channels = channels;
    pcm.samples.assign(static_cast<size_t>(frames) * channels, value);
    return pcm;
}

using testsupport::LogCapture;

// Polls until the condition holds (at most the given seconds).
inline bool WaitUntil(const std::function<bool()>& condition, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class AudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);  // headless, unless the runner chose a driver
        static const bool ready = [] {
            SoundLoaders().push_back(std::make_unique<vzWavLoader>());
            SoundLoaders().push_back(std::make_unique<vzOggLoader>());
            SoundResources().AddFolder(u"Audio");
            return true;
        }();
        (void)ready;
    }
    void SetUp() override { FileSources::Instance().Reset(game.Path()); }
    void TearDown() override {
        audio.reset();
        FileSources::Instance().Clear();
    }

    void Put(const std::string& name, const std::vector<uint8_t>& bytes) { game.Put(name, Text(bytes)); }

    // Mixes n frames of output and returns them (left, right interleaved).
    std::vector<int16_t> Mix(int32_t frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        audio->Mixer().MixRegion(out.data(), frames * 4);
        return out;
    }

    TempFolder game;
    std::unique_ptr<DS8Audio> audio = std::make_unique<DS8Audio>();
};

}  // namespace audiotest
