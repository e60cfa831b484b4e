// The DirectSound driver's sounds under control: the mixer's stereo and mono paths at other
// sample rates with set loop counts, Stop and Rewind (plain and streamed), streamed seeks,
// SetPitch and Clone, read back from the mixer's output.
#include <cmath>

#include "tests/engine/audio/audio_fixture.h"

using namespace audiotest;

namespace {

class SoundControl : public AudioTest {
protected:
    // Mixes `frames` frames in passes of 884 (a count every tested rate ratio divides into
    // whole source frames) and returns the left and right samples.
    std::vector<int16_t> MixPasses(int32_t frames) {
        std::vector<int16_t> out;
        for (int32_t done = 0; done < frames;) {
            const int32_t n = std::min(884, frames - done);
            const std::vector<int16_t> part = Mix(n);
            out.insert(out.end(), part.begin(), part.end());
            done += n;
        }
        return out;
    }

    // Waits until the streamed sound's decoder has filled its ring up to the play position.
    bool CaughtUp(DS8Sound* sound) {
        return WaitUntil([&] {
            vzLock guard(audio->Mixer().lock);
            const int32_t ring = sound->channel.data->frameCount;
            return (sound->channel.position % ring - sound->decoder->write + ring) % ring <= 2048;
        });
    }
};

DS8Sound* AsDS8(vzSound* s) { return static_cast<DS8Sound*>(s); }

// A ramp whose every sample is its own: left i + 1, right -(2i + 1) (mono: the left alone).
demodata::Pcm Ramp(int frames, int channels) {
    demodata::Pcm pcm;
    pcm.channels = channels;
    for (int i = 0; i < frames; ++i) {
        pcm.samples.push_back(static_cast<int16_t>(i % 30000 + 1));
        if (channels == 2) pcm.samples.push_back(static_cast<int16_t>(-(i % 15000) * 2 - 1));
    }
    return pcm;
}

}  // namespace

TEST_F(SoundControl, OtherRatesKeepBothSidesAndPlayTheSetNumberOfLoops) {
    constexpr int kFrames = 301;  // odd, so that the loop ends fall anywhere in a pass
    struct Case {
        int rate;
        int channels;
        int32_t loops;
        bool silent = false;  // volume 0: the silent advance, which must end at the same place
    } cases[] = {
        {44100, 2, 1}, {44100, 2, 3}, {22050, 2, 2},  {88200, 2, 3}, {11025, 2, 2},       {33075, 2, 3},
        {33075, 1, 2}, {88200, 1, 1}, {22050, 2, -1}, {88200, 2, 0}, {44100, 1, 3, true}, {22050, 2, 2, true},
    };
    for (const Case& c : cases) {
        const demodata::Pcm pcm = Ramp(kFrames, c.channels);
        const std::string file = "Audio/R" + std::to_string(c.rate) + "C" + std::to_string(c.channels) + "L" +
                                 std::to_string(c.loops) + (c.silent ? "S" : "") + ".WAV";
        Put(file, WavBytes(pcm, c.rate));
        vzSound* sound = audio->LoadSound(vzString::FromNarrow(file.substr(6).c_str()), false, false, false);
        DS8Sound* ds = AsDS8(sound);
        ASSERT_EQ(ds->channel.data->frameCount, kFrames);
        if (c.silent) sound->SetVolume(0.0f);
        sound->Play(false);
        {
            vzLock guard(audio->Mixer().lock);
            ds->channel.loopCount = c.loops;
        }
        const double ratio = static_cast<double>(c.rate) / 44100.0;
        const int32_t heard = c.loops >= 1 ? static_cast<int32_t>(std::ceil(c.loops * kFrames / ratio)) : 0;
        const int32_t total = (c.loops >= 1 ? heard : static_cast<int32_t>(5 * kFrames / ratio)) + 900;
        const std::vector<int16_t> out = MixPasses(total);
        for (int32_t j = 0; j < total; ++j) {
            const int64_t source = static_cast<int64_t>(ratio * j);
            const bool playing = !c.silent && (c.loops < 1 || source < int64_t{c.loops} * kFrames);
            const size_t frame = static_cast<size_t>(source % kFrames);
            const int16_t left = playing ? pcm.samples[frame * c.channels] : 0;
            const int16_t right = playing ? pcm.samples[frame * c.channels + (c.channels - 1)] : 0;
            ASSERT_EQ(out[2 * j], left) << c.rate << " Hz, " << c.channels << " ch, " << c.loops << " loops, frame "
                                        << j;
            ASSERT_EQ(out[2 * j + 1], right)
                << c.rate << " Hz, " << c.channels << " ch, " << c.loops << " loops, frame " << j;
        }
        EXPECT_EQ(sound->IsPlaying(), c.loops < 1) << c.rate << " " << c.loops;
        if (c.loops >= 1) {
            EXPECT_EQ(ds->channel.position, 0);
        }
        audio->DestroySound(sound);
    }
    EXPECT_EQ(audio->CacheCount(), 0u);
}

TEST_F(SoundControl, StopKeepsThePositionAndRewindStartsOver) {
    const demodata::Pcm pcm = Ramp(2000, 1);
    Put("Audio/Ramp.WAV", WavBytes(pcm));
    vzSound* sound = audio->LoadSound(u"Ramp.WAV", false, false, false);
    sound->Play(false);
    std::vector<int16_t> out = Mix(100);
    EXPECT_EQ(out[198], pcm.samples[99]);
    sound->Stop();
    EXPECT_FALSE(sound->IsPlaying());
    out = Mix(50);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 100) << "a stopped sound is silent";
    EXPECT_FLOAT_EQ(sound->GetPosition(), 100.0f / 44100.0f);
    sound->Play(false);  // on from where it stopped
    EXPECT_EQ(Mix(1)[0], pcm.samples[100]);
    sound->Rewind();  // while playing: the next frame is the first
    EXPECT_EQ(Mix(1)[0], pcm.samples[0]);
    EXPECT_TRUE(sound->IsPlaying());
    sound->StopAndRewind();
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(sound->GetPosition(), 0.0f);
    sound->Play(false);
    out = Mix(2001);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(out[2 * i], pcm.samples[static_cast<size_t>(i)]) << i;
    EXPECT_FALSE(sound->IsPlaying()) << "played once to the end";
    sound->Stop();  // stopping a sound that is not playing changes nothing
    EXPECT_FALSE(sound->IsPlaying());
    audio->DestroySound(sound);
}

TEST_F(SoundControl, StreamedSeekAndRewindRefillTheRingFromTheNewPlace) {
    // Two seconds of a ramp, streamed through its one-second ring.
    const demodata::Pcm pcm = Ramp(88200, 1);
    Put("Audio/Long.WAV", WavBytes(pcm));
    vzSound* sound = audio->LoadSound(u"Long.WAV", false, true, false);
    DS8Sound* ds = AsDS8(sound);
    ASSERT_NE(ds->decoder, nullptr);
    EXPECT_FLOAT_EQ(sound->GetLength(), 2.0f);

    // Before playing, a seek to 1 s: a quarter second of silence, then the file from 1 s.
    sound->SetPosition(1.0f);
    ASSERT_TRUE(CaughtUp(ds));
    EXPECT_GE(sound->GetPosition(), 1.0f) << "a stream tells where its decoding is";
    sound->Play(false);
    std::vector<int16_t> out = MixPasses(11025 + 4000);
    for (int i = 0; i < 11025 + 4000; ++i) {
        const int16_t expected = i < 11025 ? 0 : pcm.samples[static_cast<size_t>(44100 + i - 11025)];
        ASSERT_EQ(out[2 * i], expected) << i;
    }

    // Stopped and rewound, it starts over from the beginning of the file, not from whatever
    // the ring held.
    sound->StopAndRewind();
    EXPECT_FALSE(sound->IsPlaying());
    ASSERT_TRUE(CaughtUp(ds));
    EXPECT_LT(sound->GetPosition(), 1.0f);
    sound->Play(false);
    out.clear();
    for (int pass = 0; pass < 30; ++pass) {  // 0.6 s, refilled as it plays
        ASSERT_TRUE(CaughtUp(ds));
        const std::vector<int16_t> part = Mix(882);
        out.insert(out.end(), part.begin(), part.end());
    }
    for (size_t i = 0; i < out.size() / 2; ++i) {
        const int16_t expected = i < 11025 ? 0 : pcm.samples[i - 11025];
        ASSERT_EQ(out[2 * i], expected) << i;
    }
    audio->DestroySound(sound);
    EXPECT_EQ(audio->CacheCount(), 0u);
}

TEST_F(SoundControl, PitchIsClampedAndScalesTheRate) {
    const demodata::Pcm pcm = Ramp(4000, 1);
    Put("Audio/Ramp.WAV", WavBytes(pcm));
    vzSound* sound = audio->LoadSound(u"Ramp.WAV", false, false, false);
    DS8Sound* ds = AsDS8(sound);
    struct Case {
        float asked, kept;
    } cases[] = {{2.0f, 2.0f}, {0.5f, 0.5f}, {100.0f, 10.0f}, {0.0f, 0.1f}, {-3.0f, 0.1f}, {NAN, 1.0f}};
    for (const Case& c : cases) {
        sound->SetPitch(c.asked);
        EXPECT_FLOAT_EQ(ds->pitch, c.kept) << c.asked;
        EXPECT_FLOAT_EQ(ds->channel.pitch, c.kept) << c.asked;
    }
    // Twice the pitch: every second frame; half: every frame twice.
    for (const float pitch : {2.0f, 0.5f}) {
        sound->StopAndRewind();
        sound->SetPitch(pitch);
        sound->Play(false);
        const std::vector<int16_t> out = MixPasses(1768);
        for (int j = 0; j < 1768; ++j)
            ASSERT_EQ(out[2 * j], pcm.samples[static_cast<size_t>(pitch * j)]) << pitch << " " << j;
    }
    // A 3D sound keeps its pitch for the next positional update.
    vzSound* moving = audio->LoadSound(u"Ramp.WAV", true, false, false);
    moving->SetPitch(3.0f);
    EXPECT_FLOAT_EQ(AsDS8(moving)->channel.pitch, 1.0f);
    moving->Play(true);
    audio->Update(0.016f);
    EXPECT_FLOAT_EQ(AsDS8(moving)->channel.pitch, 3.0f);
    audio->DestroySound(moving);
    audio->DestroySound(sound);
}

TEST_F(SoundControl, CloneSharesTheDataAndOutlivesTheOriginal) {
    const demodata::Pcm pcm = Ramp(1000, 2);
    Put("Audio/Pair.WAV", WavBytes(pcm));
    vzSound* original = audio->LoadSound(u"Pair.WAV", true, false, false);
    vzSound* clone = original->Clone();
    DS8Sound* a = AsDS8(original);
    DS8Sound* b = AsDS8(clone);
    EXPECT_EQ(a->channel.data, b->channel.data);
    EXPECT_EQ(a->channel.data->useCount, 2);
    EXPECT_NE(b->sound3D, nullptr) << "a clone of a 3D sound is 3D";
    EXPECT_EQ(audio->CacheCount(), 1u);

    // Each plays on its own position.
    original->Disable3D();
    clone->Disable3D();
    original->SetVolume(0.5f);
    original->Play(false);
    Mix(300);
    clone->Play(false);
    std::vector<int16_t> out = Mix(1);
    EXPECT_EQ(out[0], pcm.samples[600] * static_cast<int32_t>(0.5f * 65535.0f) / 65535 + pcm.samples[0]);

    // The original goes; the clone keeps the samples and plays to its end.
    audio->DestroySound(original);
    EXPECT_EQ(audio->CacheCount(), 1u);
    EXPECT_EQ(b->channel.data->useCount, 1);
    out = Mix(1000);
    for (int j = 0; j < 999; ++j) ASSERT_EQ(out[2 * j + 1], pcm.samples[static_cast<size_t>(2 * (j + 1) + 1)]) << j;
    EXPECT_FALSE(clone->IsPlaying());
    audio->DestroySound(clone);
    EXPECT_EQ(audio->CacheCount(), 0u);
}
