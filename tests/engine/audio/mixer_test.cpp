// The DirectSound driver's mixer, driven directly: resampling, the channel limit, 3D gain and
// pan, streamed sounds, the one-shot sample cache; and the device thread over SDL's dummy
// driver.
#include <cmath>

#include "tests/engine/audio/audio_fixture.h"

using namespace audiotest;

namespace {

class Mixer : public AudioTest {};

DS8Sound* AsDS8(vzSound* s) { return static_cast<DS8Sound*>(s); }

class Owner : public vzSoundOwner {
public:
    void OnSoundEnd() override { ++ended; }
    int ended = 0;
};

}  // namespace

TEST_F(Mixer, HalfRatePlaysEachFrameTwiceAndEndsAtTwiceTheLength) {
    demodata::Pcm ramp;
    for (int i = 0; i < 1000; ++i) ramp.samples.push_back(static_cast<int16_t>(i * 30 - 15000));
    Put("Audio/Ramp.WAV", WavBytes(ramp, 22050));
    vzSound* sound = audio->LoadSound(u"Ramp.WAV", false, false, false);
    sound->Play(false);
    std::vector<int16_t> out;
    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<int16_t> part = Mix(882);
        out.insert(out.end(), part.begin(), part.end());
        EXPECT_EQ(sound->IsPlaying(), pass < 2) << pass;
    }
    for (int frame = 0; frame < 2000; ++frame) {
        ASSERT_EQ(out[2 * frame], ramp.samples[frame / 2]) << frame;
        ASSERT_EQ(out[2 * frame + 1], ramp.samples[frame / 2]) << frame;
    }
    EXPECT_EQ(std::count(out.begin() + 4000, out.end(), 0), static_cast<long>(out.size()) - 4000);
    audio->DestroySound(sound);
}

TEST_F(Mixer, SeventyChannelsKeepTheSixtyFourLoudest) {
    Put("Audio/Hum.WAV", WavBytes(Constant(1000, 2000)));
    std::vector<vzSound*> sounds;
    for (int i = 0; i < 70; ++i) {
        sounds.push_back(audio->LoadSound(u"Hum.WAV", false, false, false));
        // Volumes mixed up so that the order of play is not the order of loudness.
        sounds.back()->SetVolume(static_cast<float>((i * 37) % 70 + 1) / 70.0f);
        sounds.back()->Play(false);
    }
    EXPECT_EQ(audio->CacheCount(), 1u);
    auto level = [](float v) { return 1000 * static_cast<int32_t>(v * 65535.0f) / 65535; };
    int32_t loudest = 0;
    for (int k = 7; k <= 70; ++k) loudest += level(static_cast<float>(k) / 70.0f);
    std::vector<int16_t> out = Mix(882);
    EXPECT_EQ(out[0], std::min(loudest, 32767));
    EXPECT_EQ(out[1], out[0]);

    // Priority first: a quiet sound of higher priority displaces the quietest of the loud.
    audio->SetMaxVoices(2);
    sounds[0]->SetPriority(1.0f);  // volume 1/70
    out = Mix(2);
    EXPECT_EQ(out[0], level(1.0f / 70.0f) + level(70.0f / 70.0f));

    // The silent ones advance too: every channel ends after 2000 frames.
    audio->SetMaxVoices(64);
    Mix(1999 - 884);
    for (vzSound* s : sounds) EXPECT_TRUE(s->IsPlaying());
    Mix(2);  // the 2000th frame, and the next, where a mixed channel finds its end
    for (vzSound* s : sounds) EXPECT_FALSE(s->IsPlaying());

    // Muted: positions run on, nothing is heard.
    sounds[1]->Play(false);
    audio->SetMasterVolume(0.0f);
    out = Mix(100);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 200);
    EXPECT_EQ(AsDS8(sounds[1])->channel.position, 100);
    audio->SetMasterVolume(0.5f);
    EXPECT_EQ(Mix(1)[0], 1000 * static_cast<int32_t>(static_cast<float>((37) % 70 + 1) / 70.0f * 65535.0f) / 65535);

    for (vzSound* s : sounds) audio->DestroySound(s);
    EXPECT_EQ(audio->CacheCount(), 0u);
}

TEST_F(Mixer, PositionalGainAndPan) {
    Put("Audio/Engine.WAV", WavBytes(Constant(1000, 44100)));
    vzSound* sound = audio->LoadSound(u"Engine.WAV", true, false, false);
    sound->Set3DDistances(100.0f, 500.0f);
    sound->SetVolume(0.5f);
    sound->Play(true);
    struct Case {
        vzVec3 position;
        float gain, pan;
    } cases[] = {
        {{0, 0, 50}, 0.5f, 0.0f},  // inside min: full effective volume
        {{100, 0, 0}, 0.5f, 1.0f},  // exactly at min, straight right
        {{-300, 0, 0}, 0.25f, -1.0f},  // halfway, left
        {{0, 300, 400}, 0.0f, 0.0f},  // exactly at max
        {{600, 0, 0}, 0.0f, 0.0f},  // beyond max
        {{0, 0, 0}, 0.5f, 0.0f},  // on the listener: no direction, centred
    };
    for (const Case& c : cases) {
        sound->Set3DPosition(c.position);
        audio->Update(0.016f);
        const DS8Channel& ch = AsDS8(sound)->channel;
        EXPECT_FLOAT_EQ(ch.volume, c.gain) << c.position.x;
        EXPECT_FLOAT_EQ(ch.pan, c.pan) << c.position.x;
        EXPECT_FALSE(std::isnan(ch.pan));
        const float left = c.gain * (1.0f - std::max(c.pan, 0.0f));
        EXPECT_EQ(ch.leftGain, static_cast<int32_t>(left * 65535.0f)) << c.position.x;
    }
    // Turned around (half a turn about y), the listener hears +x on its left; its first row
    // (its right) points along -x.
    vzQuat back;
    back.RotateY(3.14159265f);
    audio->SetListenerOrientation(back);
    sound->Set3DPosition({300, 0, 0});
    audio->Update(0.016f);
    EXPECT_NEAR(AsDS8(sound)->channel.pan, -1.0f, 1e-5f);
    audio->SetListenerPosition({400, 0, 0});
    sound->Set3DPosition({400, 0, 0});
    sound->Set3DPosition({300, 0, 0});
    audio->Update(0.016f);
    EXPECT_NEAR(AsDS8(sound)->channel.pan, 1.0f, 1e-5f);
    // The pan of a 2D call is ignored while 3D.
    sound->SetPan(-1.0f);
    EXPECT_NEAR(AsDS8(sound)->channel.pan, 1.0f, 1e-5f);
    audio->DestroySound(sound);
}

TEST_F(Mixer, ShortStreamedFilePlaysOnceThenSilence) {
    Put("Audio/Jingle.WAV", WavBytes(Constant(1000, 11025)));  // a quarter of a second
    vzSound* sound = audio->LoadSound(u"Jingle.WAV", false, true, false);
    DS8Sound* ds = AsDS8(sound);
    ASSERT_NE(ds->decoder, nullptr);
    const int32_t ring = ds->channel.data->frameCount;
    ASSERT_EQ(ring, 44100);
    sound->Play(false);
    // The decoding thread keeps the ring filled up to the play position.
    auto caughtUp = [&] {
        vzLock guard(audio->Mixer().lock);
        const int32_t free = (ds->channel.position % ring - ds->decoder->write + ring) % ring;
        return free <= 2048;
    };
    std::vector<int16_t> out;
    for (int pass = 0; pass < 150; ++pass) {  // three seconds: the ring turns three times
        ASSERT_TRUE(WaitUntil(caughtUp));
        const std::vector<int16_t> part = Mix(882);
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(sound->IsPlaying());  // a stream plays (silence) until stopped
    // A quarter of a second of silence, the file once, then silence.
    for (size_t frame = 0; frame < out.size() / 2; ++frame) {
        const int16_t expected = frame >= 11025 && frame < 22050 ? 1000 : 0;
        ASSERT_EQ(out[2 * frame], expected) << frame;
    }
    EXPECT_FLOAT_EQ(sound->GetLength(), 0.25f);
    audio->DestroySound(sound);  // joins the decoding thread before the ring is freed
    EXPECT_EQ(audio->CacheCount(), 0u);
}

TEST_F(Mixer, LoopingStreamRestartsWithoutAGap) {
    demodata::Pcm ramp;
    for (int i = 0; i < 3000; ++i) ramp.samples.push_back(static_cast<int16_t>(i + 1));
    Put("Audio/Loop.WAV", WavBytes(ramp));
    vzSound* sound = audio->LoadSound(u"Loop.WAV", false, true, false);
    DS8Sound* ds = AsDS8(sound);
    sound->Play(true);
    const int32_t ring = ds->channel.data->frameCount;
    auto caughtUp = [&] {
        vzLock guard(audio->Mixer().lock);
        return (ds->channel.position % ring - ds->decoder->write + ring) % ring <= 2048;
    };
    std::vector<int16_t> out;
    for (int pass = 0; pass < 60; ++pass) {
        ASSERT_TRUE(WaitUntil(caughtUp));
        const std::vector<int16_t> part = Mix(882);
        out.insert(out.end(), part.begin(), part.end());
    }
    for (size_t frame = 11025; frame < out.size() / 2; ++frame)
        ASSERT_EQ(out[2 * frame], static_cast<int16_t>((frame - 11025) % 3000 + 1)) << frame;
    audio->DestroySound(sound);
}

TEST_F(Mixer, OneShotsShareTheCachedSample) {
    Put("Audio/Click.WAV", WavBytes(Constant(500, 441)));
    Owner first;
    Owner second;
    audio->PlaySound2D(u"Click.WAV", 1.0f, &first);
    // The slot threads start one-shots in any order: let the first start before the second.
    ASSERT_TRUE(WaitUntil([&] { return audio->OneShotCount() == 1; }));
    audio->PlaySound3D(u"Click.WAV", {0, 0, 10}, 100.0f, 200.0f, 0.5f, &second);
    EXPECT_NE(first.sound, nullptr);
    EXPECT_NE(second.sound, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return audio->OneShotCount() == 2; }));
    EXPECT_EQ(audio->CacheCount(), 1u);  // decoded once
    EXPECT_EQ(AsDS8(first.sound)->channel.data, AsDS8(second.sound)->channel.data);
    EXPECT_EQ(AsDS8(first.sound)->channel.data->useCount, 2);
    std::vector<int16_t> out = Mix(441);
    EXPECT_EQ(out[0], 500 + 500 * static_cast<int32_t>(0.5f * 65535.0f) / 65535);
    Mix(1);  // both end

    audio->Update(0.016f);  // one reaped per frame
    EXPECT_EQ(first.ended + second.ended, 1);
    EXPECT_EQ(audio->OneShotCount(), 1u);
    EXPECT_EQ(audio->CacheCount(), 1u);  // still used by the other
    audio->ForgetOwner(&second);
    audio->Update(0.016f);
    EXPECT_EQ(first.ended, 1);
    EXPECT_EQ(second.ended, 0);
    EXPECT_EQ(first.sound, nullptr);
    EXPECT_EQ(audio->OneShotCount(), 0u);
    EXPECT_EQ(audio->CacheCount(), 0u);
}

TEST_F(Mixer, BusySlotsDropTheRequestAndItsSource) {
    Put("Audio/Shot.WAV", WavBytes(Constant(100, 441)));
    {
        // While the device lock is held the slot threads cannot start what they were given.
        vzLock hold(audio->DeviceLock());
        for (int i = 0; i < 6; ++i) audio->PlaySound2D(u"Shot.WAV", 1.0f, nullptr);
    }
    ASSERT_TRUE(WaitUntil([&] { return audio->OneShotCount() == 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(audio->OneShotCount(), 4u);  // the two extra requests were dropped (sources freed)
    // Destroying the device with one-shots and a pending request frees everything.
    vzLock hold(audio->DeviceLock());
    audio->PlaySound2D(u"Shot.WAV", 1.0f, nullptr);
}

TEST_F(Mixer, DeviceThreadPlaysThroughTheDummyDriver) {
    Put("Audio/Blip.WAV", WavBytes(Constant(2000, 4410)));  // 0.1 s
    FileSources::Instance().Reset(game.Path());
    audio->Init(0, nullptr);
    ASSERT_TRUE(audio->HasOutput());
    vzSound* blip = audio->LoadSound(u"Blip.WAV", false, false, false);
    blip->Play(false);
    // The device thread mixes in real time: the blip ends within a second or so.
    EXPECT_TRUE(WaitUntil([&] { return !blip->IsPlaying(); }, 3.0));
    blip->Play(true);
    audio->PlaySound2D(u"Blip.WAV", 1.0f, nullptr);
    vzSound* music = nullptr;
#ifdef QZ_DEMO_DATA
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    music = audio->LoadSound(u"Intro.OGG", false, true, false);
    ASSERT_NE(AsDS8(music)->decoder, nullptr);
    music->Play(true);
    EXPECT_TRUE(WaitUntil([&] { return music->GetPosition() > 0.2f; }, 3.0));
#endif
    (void)music;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The device goes with sounds still playing: its threads end before anything is freed.
    audio.reset();
}
