// Volume groups, the loader look-up and the device's conveniences: LoadSound's silent
// default, one-shots that play nothing, and files that cannot be played.
#include <cstring>

#include "tests/engine/audio/audio_fixture.h"

using namespace audiotest;

namespace {

class Sounds : public AudioTest {};

DS8Sound* AsDS8(vzSound* s) { return static_cast<DS8Sound*>(s); }

// A file source that only counts how often it is asked.
class CountingSource : public vzFileSource {
public:
    explicit CountingSource(int* calls) : calls_(calls) {}
    bool CanRead(const vzString&) override { return ++*calls_, false; }
    bool CanWrite(const vzString&) override { return false; }
    vzStreamPtr OpenRead(const vzString&) override { return ++*calls_, nullptr; }
    bool Find(std::vector<vzString>&, const vzString&, bool, bool) override { return ++*calls_, false; }

private:
    int* calls_;
};

}  // namespace

TEST_F(Sounds, GroupVolumesNest) {
    vzSoundGroup outer;
    vzSoundGroup inner;
    vzSound* sound = audio->LoadSound(u"Missing.WAV", false, false, false);
    outer.SetVolume(0.8f);
    outer.Add(&inner);
    inner.SetVolume(0.5f);
    sound->SetVolume(0.5f);
    inner.Add(sound);
    EXPECT_FLOAT_EQ(inner.GetVolume(), 0.4f);
    EXPECT_FLOAT_EQ(AsDS8(sound)->effectiveVolume, 0.2f);
    EXPECT_FLOAT_EQ(AsDS8(sound)->channel.volume, 0.2f);

    outer.SetVolume(1.0f);  // re-applied down through the inner group
    EXPECT_FLOAT_EQ(AsDS8(sound)->channel.volume, 0.25f);
    EXPECT_FLOAT_EQ(sound->GetVolume(), 0.5f);

    inner.Remove(sound);
    EXPECT_EQ(sound->parent, nullptr);
    EXPECT_FLOAT_EQ(AsDS8(sound)->channel.volume, 0.5f);

    sound->SetVolume(3.0f);  // a sound's own volume is clamped, a group's is not
    EXPECT_FLOAT_EQ(sound->GetVolume(), 1.0f);
    inner.SetVolume(3.0f);
    EXPECT_FLOAT_EQ(inner.GetVolume(), 3.0f);

    inner.Add(sound);
    audio->DestroySound(sound);  // leaves the group
    EXPECT_TRUE(inner.children.empty());
    outer.Remove(&inner);
}

TEST_F(Sounds, UnresolvedNamesGiveTheSilentDefault) {
    LogCapture log;
    vzSound* sound = audio->LoadSound(u"Nowhere.WAV", true, true, true);
    EXPECT_TRUE(log.Has(u"SoundFactory: Sound ^1Nowhere.WAV^7 not found!"));
    EXPECT_FLOAT_EQ(sound->GetLength(), 1.0f);
    EXPECT_EQ(AsDS8(sound)->decoder, nullptr);  // the default is never streamed
    EXPECT_NE(AsDS8(sound)->sound3D, nullptr);  // but keeps its 3D flag
    EXPECT_EQ(AsDS8(sound)->channel.data->sampleRate, 22050);
    sound->Disable3D();
    sound->Play(false);
    EXPECT_TRUE(sound->IsPlaying());
    const std::vector<int16_t> out = Mix(441);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 882);
    EXPECT_TRUE(sound->IsPlaying());
    audio->DestroySound(sound);
    EXPECT_EQ(audio->CacheCount(), 0u);

    // One-shots of such a name play nothing.
    audio->PlaySound2D(u"Nowhere.WAV", 1.0f, nullptr);
    audio->PlaySound3D(u"Nowhere.WAV", vzVec3{}, 1.0f, 2.0f, 1.0f, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(audio->OneShotCount(), 0u);
    EXPECT_EQ(audio->CacheCount(), 0u);
}

TEST_F(Sounds, UnknownExtensionCannotBeDecoded) {
    game.Put("Audio/Voice.MP3", "ID3");
    LogCapture log;
    vzSoundDesc desc;
    EXPECT_FALSE(ResolveSound(u"Voice.MP3", desc));
    EXPECT_EQ(desc.source, nullptr);
    EXPECT_TRUE(log.Has(u"SoundFactory: Sound AUDIO\\VOICE.MP3 cannot be decoded!"));
    Put("Audio/Beep.wav", WavBytes(Constant(1, 10)));
    EXPECT_NE(FindLoader(u"beep.wav"), nullptr);  // extensions match in any case
}

TEST_F(Sounds, SilentOneShotTouchesNoFile) {
    int calls = 0;
    FileSources::Instance().Append(std::make_unique<CountingSource>(&calls));
    audio->PlaySound2D(u"Click.WAV", 0.0f, nullptr);
    audio->PlaySound3D(u"Click.WAV", vzVec3{}, 1.0f, 2.0f, -1.0f, nullptr);
    EXPECT_EQ(calls, 0);
    audio->PlaySound2D(u"Click.WAV", 0.5f, nullptr);
    EXPECT_GT(calls, 0);
}

TEST_F(Sounds, UnplayableFilesAreFailedLoads) {
    // Each of these would divide by zero or spin in the mixer or a decoding thread.
    struct Case {
        const char* file;
        size_t offset;
        uint32_t value;
        int bytes;
    } cases[] = {
        {"NoChannels.WAV", 22, 0, 2}, {"NoRate.WAV", 24, 0, 4},    {"NoByteRate.WAV", 28, 0, 4},
        {"NoData.WAV", 40, 0, 4},     {"Channels9.WAV", 22, 9, 2}, {"HugeRate.WAV", 28, 0xFFFFFFF0u, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = WavBytes(Constant(1000, 4410));
        std::memcpy(bytes.data() + c.offset, &c.value, static_cast<size_t>(c.bytes));
        Put(std::string("Audio/") + c.file, bytes);
        const vzString name = WideFromNarrow(c.file);
        for (bool streamed : {false, true}) {
            vzSound* sound = audio->LoadSound(name, false, streamed, false);
            EXPECT_EQ(AsDS8(sound)->decoder, nullptr) << c.file;
            EXPECT_FLOAT_EQ(sound->GetLength(), 1.0f) << c.file;
            sound->Play(true);
            const std::vector<int16_t> out = Mix(44100);
            EXPECT_EQ(std::count(out.begin(), out.end(), 0), 88200) << c.file;
            audio->DestroySound(sound);
        }
        // Handed to the device directly, a streamed descriptor still gets silence, no thread.
        vzSoundDesc desc;
        desc.name = name;
        desc.streamed = 1;
        desc.source = new vzWavSource(WideFromNarrow((std::string("Audio\\") + c.file).c_str()));
        vzSound* direct = audio->CreateSound(desc);
        EXPECT_EQ(AsDS8(direct)->decoder, nullptr) << c.file;
        EXPECT_GT(AsDS8(direct)->channel.data->frameCount, 0) << c.file;
        audio->DestroySound(direct);
        audio->PlaySound2D(name, 1.0f, nullptr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(audio->OneShotCount(), 0u);
    EXPECT_EQ(audio->CacheCount(), 0u);
}
