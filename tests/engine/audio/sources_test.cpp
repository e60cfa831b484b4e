// The WAV and Ogg Vorbis sources: header checks, reading across the end with loop counts,
// seeking, and the demo's title music from the archive.
#include <cstring>

#include "tests/engine/audio/audio_fixture.h"

using namespace audiotest;

namespace {

class Sources : public AudioTest {};

// Eight mono frames 1..8 (16 bytes).
demodata::Pcm Ramp() {
    // Every value is above zero, so a 0 read back can only be fill written by the source, and a
    // restart shows as an 8 followed by a 1.
    demodata::Pcm pcm;
    for (int16_t i = 1; i <= 8; ++i) pcm.samples.push_back(i);
    return pcm;
}

// Takes its count in samples, while Read takes and reports bytes, hence the doubling. The buffer
// starts at -1, so zeros in the result prove that Read cleared the part it had no data for.
std::vector<int16_t> ReadShorts(vzSoundSource& s, int32_t count, int32_t* produced) {
    std::vector<int16_t> out(static_cast<size_t>(count), -1);
    *produced = s.Read(out.data(), count * 2);
    return out;
}

}  // namespace

TEST_F(Sources, WavHeaderRejections) {
    const std::string good = Text(WavBytes(Ramp()));
    // Overwrites bytes in place, so the length and all later offsets stay as they were. The cases
    // rely on the plain layout: RIFF at 0, WAVE at 8, the format chunk at 12 with its size at 16
    // and its tag at 20, the data chunk at 36.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    std::string list = good;
    // A complete 12-byte chunk put between WAVE and the format chunk. The explicit length is
    // needed because the literal holds zero bytes, which would otherwise end it after "LIST\4".
    list.insert(12, std::string("LIST\4\0\0\0abcd", 12));
    std::string fmt18 = good;
    // The format chunk's size goes from 16 to 18, and two bytes are added at its end (20 + 16 =
    // 36) so that the chunks after it still line up.
    fmt18.replace(16, 1, "\x12");
    fmt18.insert(36, std::string("\0\0", 2));
    struct Case {
        const char* file;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"Riff.WAV", with(0, "RIFX"), "%s is not an audiofile"},
        {"Wave.WAV", with(8, "AVI "), "%s is not a wave file"},
        {"List.WAV", list, "%s has no header"},
        {"Fmt18.WAV", fmt18, "%s has an invalid header"},
        {"Float.WAV", with(20, std::string("\3\0", 2)), "%s doesn't have PCM encoding"},
        {"Fact.WAV", with(36, "fact"), "%s has no data"},
        {"Empty.WAV", "", "%s is not an audiofile"},
    };
    for (const Case& c : cases) {
        game.Put(c.file, c.bytes);
        // Must exist before the source does, since the message is logged while the source is
        // constructed.
        LogCapture log;
        const vzString name = WideFromNarrow(c.file);
        vzWavSource source(name);
        EXPECT_TRUE(log.Has(Format(c.message, name))) << c.file;
        EXPECT_FALSE(source.IsPlayable()) << c.file;
        int32_t produced = 0;
        // A rejected source still clears the whole request: the four samples go from -1 to 0 while
        // the count is 0.
        const std::vector<int16_t> data = ReadShorts(source, 4, &produced);
        EXPECT_EQ(produced, 0) << c.file;
        EXPECT_EQ(data, std::vector<int16_t>(4, 0)) << c.file;
    }
}

TEST_F(Sources, WavReadsAcrossTheEndByLoopCount) {
    Put("Ramp.WAV", WavBytes(Ramp()));
    {
        vzWavSource source(u"Ramp.WAV");
        EXPECT_EQ(source.dataSize, 16u);
        // 16 bytes at 88200 bytes per second, that is 44100 mono frames of 2 bytes.
        EXPECT_FLOAT_EQ(source.Length(), 16.0f / 88200.0f);
        int32_t produced = 0;
        EXPECT_EQ(ReadShorts(source, 8, &produced), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(produced, 16);  // exactly the data: no restart
        EXPECT_EQ(ReadShorts(source, 2, &produced), (std::vector<int16_t>{0, 0}));
        EXPECT_EQ(produced, 0);
    }
    // Each case asks for 20 samples, 40 bytes, from a 16-byte file. Two loops give 32 bytes and
    // four zero samples; -1 never runs out, so it gives all 40 and stops in the middle of the
    // third pass.
    struct Case {
        int32_t loops;
        int32_t produced;
        std::vector<int16_t> data;
    } cases[] = {
        {1, 16, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 32, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}},
        {-1, 40, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // A new source for each case, so that neither the position nor the loop count carries
        // over.
        vzWavSource source(u"Ramp.WAV");
        source.SetLoopCount(c.loops);
        int32_t produced = 0;
        // Every byte produced counts, restarted data included.
        EXPECT_EQ(ReadShorts(source, 20, &produced), c.data) << c.loops;
        EXPECT_EQ(produced, c.produced) << c.loops;
    }
    // A looping source of a tiny file fills a large buffer without deep recursion.
    vzWavSource tiny(u"Ramp.WAV");
    tiny.SetLoopCount(-1);
    // 262144 samples are 32768 passes over the eight-sample file with nothing left over, which is
    // why the last sample must be 8.
    std::vector<int16_t> big(1 << 18);
    EXPECT_EQ(tiny.Read(big.data(), static_cast<int32_t>(big.size() * 2)), static_cast<int32_t>(big.size() * 2));
    EXPECT_EQ(big.back(), 8);
}

TEST_F(Sources, WavSizeIsBoundedByTheFileAndSeeksRoundToBlocks) {
    std::vector<uint8_t> bytes = WavBytes(Constant(7, 100, 2));
    const uint32_t huge = 0x7FFFFFF0u;
    // Offset 40 holds the data chunk's size. It now claims far more than the 400 bytes present
    // (100 frames of 4 bytes), and the source has to settle for what the file holds.
    std::memcpy(bytes.data() + 40, &huge, 4);
    Put("Long.WAV", bytes);
    vzWavSource source(u"Long.WAV");
    EXPECT_EQ(source.dataSize, 400u);
    EXPECT_TRUE(source.IsPlayable());

    // 1.5 frames in: back to the start of frame 1 (4 bytes per frame).
    source.Seek(6.0f / 176400.0f);
    EXPECT_FLOAT_EQ(source.Tell(), 4.0f / 176400.0f);
    // Seeks outside the data are clamped: a negative time goes to the start, one past the end to
    // the full length.
    source.Seek(-1.0f);
    EXPECT_EQ(source.Tell(), 0.0f);
    source.Seek(100.0f);
    EXPECT_FLOAT_EQ(source.Tell(), source.Length());
}

TEST_F(Sources, OggDecodesLoopsAndZeroFillsAtTheEnd) {
    demodata::Pcm tone;
    demodata::AddTone(tone, 0.25f, 440.0f, 440.0f, 0.5f, 0.0f);
    Put("Tone.OGG", OggBytes(tone, 22050));
    vzOggSource source(u"Tone.OGG");
    EXPECT_TRUE(source.IsPlayable());
    EXPECT_EQ(source.channels, 1);
    EXPECT_EQ(source.sampleRate, 22050u);
    EXPECT_EQ(source.bytesPerSecond, 44100u);
    EXPECT_EQ(source.blockAlign, 2);
    EXPECT_EQ(source.bitsPerSample, 16);
    const uint32_t expected = static_cast<uint32_t>(tone.samples.size() * 2);
    EXPECT_NEAR(static_cast<double>(source.dataSize), expected, 4.0);

    // Once: every byte, then 0 and zeros.
    std::vector<uint8_t> buffer(4096);
    uint32_t total = 0;
    // The last read may be short, so the sum is of the bytes reported, not of the bytes asked for.
    for (int32_t got; (got = source.Read(buffer.data(), 4096)) > 0;) total += static_cast<uint32_t>(got);
    EXPECT_NEAR(static_cast<double>(total), source.dataSize, 4.0);
    // A non-zero fill, so that the 4096 zeros counted below must come from Read itself.
    std::memset(buffer.data(), 0x55, buffer.size());
    EXPECT_EQ(source.Read(buffer.data(), 4096), 0);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 4096);

    // Twice: the restart at the end reports what it produced, so nothing is dropped.
    source.Seek(0.0f);
    source.SetLoopCount(2);
    total = 0;
    for (int32_t got; (got = source.Read(buffer.data(), 4096)) > 0;) total += static_cast<uint32_t>(got);
    EXPECT_NEAR(static_cast<double>(total), 2.0 * source.dataSize, 8.0);
    // After the last pass the position rests at the end instead of returning to 0.
    EXPECT_EQ(source.Tell(), source.Length());
}

TEST_F(Sources, BadOggIsLoggedAndSilent) {
    // Begins with the signature of a real Ogg page, so the rejection has to come from what follows
    // it.
    game.Put("Bad.OGG", "OggS but not really a vorbis stream at all");
    LogCapture log;
    vzOggSource source(u"Bad.OGG");
    EXPECT_TRUE(log.Has(u"OGGLOADER: Bad.OGG is not a valid OGG file"));
    EXPECT_FALSE(source.IsPlayable());
    std::vector<uint8_t> buffer(64, 0x55);
    EXPECT_EQ(source.Read(buffer.data(), 64), 0);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 64);
    EXPECT_EQ(source.Length(), 0.0f);
}

#ifdef QZ_DEMO_DATA
TEST_F(Sources, TitleMusicPlaysFromTheArchive) {
    // Replaces the file sources with the demo's own data, so that the name below is looked up
    // there.
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    vzSoundDesc desc;
    ASSERT_TRUE(ResolveSound(u"Intro.OGG", desc));
    // The resolved name has gained the audio folder and is in upper case, whatever case was asked
    // for.
    EXPECT_EQ(desc.name, vzString(u"AUDIO\\INTRO.OGG"));
    ASSERT_NE(desc.source, nullptr);
    vzSoundSource& s = *desc.source;
    EXPECT_TRUE(s.IsPlayable());
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.sampleRate, 44100u);
    EXPECT_NEAR(s.Length(), 8.0f, 0.01f);
    std::vector<int16_t> pcm(4096);
    EXPECT_GT(s.Read(pcm.data(), 8192), 0);
    // Seeks after a read, so the decoder has to move from a place already inside the stream; the
    // position may be off by 10 ms.
    s.Seek(4.0f);
    EXPECT_NEAR(s.Tell(), 4.0f, 0.01f);
}
#endif
