/*
 * Checks the texture file code by writing textures to memory, damaging or resizing the bytes where
 * a case needs it, and reading them back. Most reader cases start from a small three-level
 * texture, pass through the writer into a byte vector, and return through an in-memory stream, so
 * no disk is involved until the demo textures at the end. The remaining cases cover the pixel
 * format table, the choice of a replacement format when a device refuses one, and the conversion
 * of levels to device layouts. Log lines are captured alongside, because a refusal is judged by
 * what it logs as well as by its result.
 */
#include "engine/render/texture_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/render/texture_writer.h"
#include "platform/d3dx/d3dx9_surface.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

// A read-only stream over a byte vector it owns. The position stays between 0 and size, so a
// reader that follows a bad count meets short reads here and not memory outside the vector.
class ByteStream : public vzStream {
public:
    // The size comes from the member, not the parameter, which has already been moved from by the
    // time the body runs.
    explicit ByteStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        size = static_cast<int32_t>(bytes_.size());
    }
    // Origin 0 counts from the start, 1 from the current position and any other value from the
    // end. A target before the start fails with -1 and leaves the position alone, while one past
    // the end stops at the end and still succeeds. The sum is taken in 64 bits, so a large offset
    // cannot wrap.
    int32_t Seek(int32_t offset, int32_t origin) override {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? pos_ : size;
        const int64_t p = base + offset;
        if (p < 0) return -1;
        pos_ = p > size ? size : p;
        return 0;
    }
    int32_t Tell() override { return static_cast<int32_t>(pos_); }
    // A short read still succeeds: the whole buffer is zeroed first, the bytes that remain are
    // copied over it, and the return value is the number really copied. With 3 bytes left and a
    // count of 4, the caller gets 3 bytes, one zero and a result of 3.
    int32_t Read(void* buffer, int32_t count) override {
        const int64_t n = std::min<int64_t>(count, size - pos_);
        std::memset(buffer, 0, static_cast<size_t>(count));
        if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
        pos_ += n > 0 ? n : 0;
        return static_cast<int32_t>(n > 0 ? n : 0);
    }

private:
    std::vector<uint8_t> bytes_;
    int64_t pos_ = 0;
};

using LogLines = testsupport::FullLogCapture;

// The check is EXPECT because the ASSERT macros return without a value and cannot be used in a
// function that returns one.
std::vector<uint8_t> Bytes(const vzTextureFile& t) {
    demodata::MemoryWriter w;
    EXPECT_TRUE(WriteTextureFile(w, t));
    return w.Bytes();
}

// The name serves the log lines, which is why the refusal cases expect T.VZT in their text.
vzTextureFile Read(std::vector<uint8_t> bytes) {
    ByteStream s(std::move(bytes));
    return ReadTextureFile(s, u"T.VZT");
}

// Byte i is seed + 7i modulo 256. As 7 is odd, the pattern repeats only after 256 bytes, so small
// levels read from a shifted position, or mixed up with one of another seed, do not compare equal.
std::vector<uint8_t> Filled(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// A 4 x 2 ARGB texture with its whole chain: 4x2, 2x1, 1x1.
vzTextureFile Chain() {
    // At 4 bytes a texel the levels take 32, 8 and 4 bytes. The image width of 3 differs from the
    // texture width of 4 on purpose, so that a reader mixing up the two fields is noticed.
    vzTextureFile t = MakeTextureFile(kPixelA8R8G8B8, 4, 2, Filled(32, 1));
    AddTextureLevel(t, Filled(8, 2));
    AddTextureLevel(t, Filled(4, 3));
    t.lodValue = 0.5f;
    t.imageWidth = 3;
    return t;
}

// Offsets such as 3 and 7 are not aligned for an int, hence the memcpy. The vector must already
// hold at least at + 4 bytes.
void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace

TEST(TextureFile, WrittenFilesReadBackWithTheirLevels) {
    const vzTextureFile in = Chain();
    const vzTextureFile out = Read(Bytes(in));
    ASSERT_TRUE(out.IsValid());
    EXPECT_EQ(out.format, kPixelA8R8G8B8);
    EXPECT_FLOAT_EQ(out.lodValue, 0.5f);
    EXPECT_EQ(out.imageWidth, 3);
    EXPECT_EQ(out.imageHeight, 2);
    EXPECT_EQ(out.width, 4);
    EXPECT_EQ(out.height, 2);
    ASSERT_EQ(out.levels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out.levels[i].width, in.levels[i].width);
        EXPECT_EQ(out.levels[i].height, in.levels[i].height);
        EXPECT_EQ(out.levels[i].pixels, in.levels[i].pixels);
    }
    // The texture is 4 x 2 and both sides are powers of two, so no clamping is asked for, although
    // the image width is 3.
    EXPECT_FALSE(out.NeedsClamp());

    // The smallest file: 1x1 ARGB, one level of 4 bytes.
    EXPECT_EQ(Bytes(MakeTextureFile(kPixelA8R8G8B8, 1, 1, Filled(4, 0))).size(), 52u);
    // Every file format byte; DXT levels below 4 texels still hold a whole block.
    const struct {
        int32_t code;
        int32_t byte;
        size_t block;
    } dxt[] = {{kPixelDXT1, 8, 8}, {kPixelDXT3, 9, 16}, {kPixelDXT5, 10, 16}};
    for (const auto& d : dxt) {
        // 8 x 4 texels make two blocks side by side in one row of blocks, so the top level is 2 x
        // block bytes and each smaller level is a single block.
        vzTextureFile t = MakeTextureFile(d.code, 8, 4, Filled(2 * d.block, 9));
        AddTextureLevel(t, Filled(d.block, 1));  // 4x2
        AddTextureLevel(t, Filled(d.block, 2));  // 2x1
        AddTextureLevel(t, Filled(d.block, 3));  // 1x1
        const std::vector<uint8_t> bytes = Bytes(t);
        // The stored byte is checked directly, since a writer and a reader that agreed on the same
        // wrong number would still pass the round trip.
        EXPECT_EQ(bytes[31], d.byte);
        const vzTextureFile r = Read(bytes);
        ASSERT_EQ(r.levels.size(), 4u) << d.code;
        EXPECT_EQ(r.levels[3].pixels, t.levels[3].pixels);
    }
    const vzTextureFile rgb = Read(Bytes(MakeTextureFile(kPixelR8G8B8, 100, 64, Filled(100 * 64 * 3, 4))));
    ASSERT_TRUE(rgb.IsValid());
    EXPECT_EQ(rgb.format, kPixelR8G8B8);
    EXPECT_TRUE(rgb.NeedsClamp());  // 100 is not a power of two
}

// The cases patch fixed offsets: kind at 3, frame count at 7, format byte at 31, level count at
// 32, then the first level's width, height and byte count at 36, 40 and 44, with its pixels from
// 48. A change of layout must move all of them. Each case also states its exact log line, as a
// multiframe file gets its own message and an unknown format byte is refused silently.
TEST(TextureFile, RefusedFilesLogWhy) {
    const std::vector<uint8_t> good = Bytes(Chain());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char16_t* line;  // null: nothing logged
    } cases[] = {
        {"short", [](std::vector<uint8_t>& b) { b.resize(9); }, u"T.VZT is not a valid texture"},
        {"magic", [](std::vector<uint8_t>& b) { b[2] = '3'; }, u"T.VZT is not a valid texture"},
        {"kind", [](std::vector<uint8_t>& b) { PutInt(b, 3, 3); }, u"T.VZT is not a valid texture"},
        {"frames", [](std::vector<uint8_t>& b) { PutInt(b, 7, 2); }, u"Multiframe texture T.VZT is not supported"},
        {"format byte 1", [](std::vector<uint8_t>& b) { b[31] = 1; }, nullptr},
        {"header cut", [](std::vector<uint8_t>& b) { b.resize(40); }, u"T.VZT is not a valid texture"},
        {"negative levels", [](std::vector<uint8_t>& b) { PutInt(b, 32, -1); }, u"T.VZT is not a valid texture"},
        {"levels beyond the chain", [](std::vector<uint8_t>& b) { PutInt(b, 32, 4); }, u"T.VZT is not a valid texture"},
        {"width 0", [](std::vector<uint8_t>& b) { PutInt(b, 36, 0); }, u"T.VZT is not a valid texture"},
        {"negative height", [](std::vector<uint8_t>& b) { PutInt(b, 40, -2); }, u"T.VZT is not a valid texture"},
        {"huge size",
         [](std::vector<uint8_t>& b) {
             // With both sides at the largest int, width x height x 4 comes to just under 2 to the
             // power 64, which does not fit a signed 64-bit number. The refusal must therefore not
             // hang on that product alone.
             PutInt(b, 36, 0x7FFFFFFF);
             PutInt(b, 40, 0x7FFFFFFF);
         },
         u"T.VZT is not a valid texture"},
        {"wider than any device", [](std::vector<uint8_t>& b) { PutInt(b, 36, 65537); },
         u"T.VZT is not a valid texture"},
        {"negative byte count", [](std::vector<uint8_t>& b) { PutInt(b, 44, -4); }, u"T.VZT is not a valid texture"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so one fault cannot hide behind an earlier one. The log
        // is created inside the loop for the same reason: it holds the lines of this read only.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        LogLines log;
        EXPECT_FALSE(Read(bytes).IsValid()) << c.what;
        if (c.line) {
            EXPECT_EQ(log.lines, std::vector<vzString>{c.line}) << c.what;
        } else {
            EXPECT_TRUE(log.lines.empty()) << c.what;
        }
    }
    LogLines log;
    EXPECT_FALSE(LoadTextureFile(u"Missing\\Nothing.VZT").IsValid());
    EXPECT_EQ(log.lines, std::vector<vzString>{u"Missing\\Nothing.VZT is not a valid texture"});
}

// Checks both directions of the code table. The bits column counts a DXT texel over the four rows
// of its block, so DXT1 at 4 bits a texel stands as 16, and bits x width / 8 then gives the bytes
// of one row of blocks.
TEST(TextureFile, PixelFormatTable) {
    const struct {
        int32_t code;
        D3DFORMAT d3d;
        int32_t bits;
    } rows[] = {
        {0, D3DFMT_A8R8G8B8, 32},     {1, D3DFMT_X8R8G8B8, 32},     {2, D3DFMT_R8G8B8, 24}, {3, D3DFMT_A8, 8},
        {4, D3DFMT_DXT1, 16},         {5, D3DFMT_DXT3, 32},         {6, D3DFMT_DXT5, 32},   {7, D3DFMT_R32F, 0},
        {8, D3DFMT_A16B16G16R16F, 0}, {9, D3DFMT_A32B32G32R32F, 0}, {10, D3DFMT_D32, 0},    {11, D3DFMT_D24S8, 0},
        {12, D3DFMT_D16, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(PixelFormatToD3D(r.code), r.d3d) << r.code;
        EXPECT_EQ(D3DToPixelFormat(r.d3d), r.code) << r.code;
        EXPECT_EQ(PixelFormatBits(r.code), r.bits) << r.code;
    }
    EXPECT_EQ(PixelFormatToD3D(13), D3DFMT_UNKNOWN);
    EXPECT_EQ(PixelFormatToD3D(-1), D3DFMT_UNKNOWN);
    // L8 has no row in the table. It comes back as 13, one past the last code, and 13 in turn
    // converts to D3DFMT_UNKNOWN.
    EXPECT_EQ(D3DToPixelFormat(D3DFMT_L8), 13);
    // Row pitches: bits x width / 8, DXT at least one block per row.
    EXPECT_EQ(PixelFormatPitch(kPixelR8G8B8, 5), 15u);
    EXPECT_EQ(PixelFormatPitch(kPixelDXT1, 64), 128u);  // 2 x width
    // 16 bits x 2 / 8 gives only 4 bytes, which is raised to the 8 bytes of one DXT1 block.
    EXPECT_EQ(PixelFormatPitch(kPixelDXT1, 2), 8u);
    EXPECT_EQ(PixelFormatPitch(kPixelDXT5, 1), 16u);
    EXPECT_EQ(PixelFormatLevelSize(kPixelDXT3, 1, 1), 16u);
    // Two blocks across make 16 bytes, and 6 texel rows round up to two rows of blocks, so 32
    // bytes in all.
    EXPECT_EQ(PixelFormatLevelSize(kPixelDXT1, 8, 6), 32u);
}

namespace {
// Stands in for a device: the sets decide the answers, and the adapter-side arguments and the
// render target format are ignored.
class FakeFormats : public vzFormatSupport {
public:
    std::set<D3DFORMAT> accepted;
    std::set<D3DFORMAT> matching;  // depth formats that match the render target
    std::vector<D3DFORMAT> asked;
    bool CheckFormat(uint32_t, uint32_t, D3DFORMAT f) override {
        // Recorded before the answer is known, so refused formats appear too and the order of the
        // attempts can be compared.
        asked.push_back(f);
        return accepted.count(f) != 0;
    }
    bool CheckDepthMatch(D3DFORMAT, D3DFORMAT d) override { return matching.count(d) != 0; }
};
}  // namespace

TEST(TextureFile, ReplacementFormats) {
    FakeFormats dev;
    dev.accepted = {D3DFMT_A8, D3DFMT_L8};
    EXPECT_EQ(ChooseTextureFormat(dev, 0, 3, D3DFMT_A8), D3DFMT_L8);  // L8 is tried first

    dev.accepted = {D3DFMT_X8R8G8B8, D3DFMT_DXT3, D3DFMT_DXT5};
    EXPECT_EQ(ChooseTextureFormat(dev, 0, 3, D3DFMT_R8G8B8), D3DFMT_X8R8G8B8);
    // DXT1 itself is refused here and both DXT3 and DXT5 are accepted, so the result shows that
    // DXT3 comes earlier in the list. The next check shows that an accepted format is kept as it
    // is.
    EXPECT_EQ(ChooseTextureFormat(dev, 0, 3, D3DFMT_DXT1), D3DFMT_DXT3);
    EXPECT_EQ(ChooseTextureFormat(dev, 0, 3, D3DFMT_DXT5), D3DFMT_DXT5);

    dev.accepted = {};
    dev.asked.clear();
    // With nothing accepted the search runs to its end, which lays bare the whole list for R32F,
    // starting with the requested format itself.
    EXPECT_EQ(ChooseTextureFormat(dev, 0, 3, D3DFMT_R32F), D3DFMT_UNKNOWN);
    EXPECT_EQ(dev.asked,
              (std::vector<D3DFORMAT>{D3DFMT_R32F, D3DFMT_R16F, D3DFMT_L16, D3DFMT_L8, D3DFMT_A8, D3DFMT_A8R8G8B8}));
    dev.asked.clear();
    EXPECT_EQ(ChooseTextureFormat(dev, 0, 3, D3DFMT_R5G6B5), D3DFMT_UNKNOWN);  // no list
    EXPECT_TRUE(dev.asked.empty());

    // Depth: accepted as a surface and matching the target.
    dev.accepted = {D3DFMT_D32, D3DFMT_D16};
    // Each of the other two formats fails one condition: D32 is accepted but does not match the
    // target, and D24S8 matches but is not accepted. Only D16 passes both.
    dev.matching = {D3DFMT_D16, D3DFMT_D24S8};
    EXPECT_EQ(ChooseDepthFormat(dev, D3DFMT_X8R8G8B8, D3DFMT_D32), D3DFMT_D16);
    dev.matching = {};
    EXPECT_EQ(ChooseDepthFormat(dev, D3DFMT_X8R8G8B8, D3DFMT_D24S8), D3DFMT_UNKNOWN);
    EXPECT_EQ(ChooseDepthFormat(dev, D3DFMT_X8R8G8B8, D3DFMT_A8), D3DFMT_UNKNOWN);
}

TEST(TextureFile, ConversionPathReadsRowsAtTheFilePitch) {
    // 24-bit rows (pitch 3 x width) into X8R8G8B8.
    const vzTextureLevel rgb{3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
    // Filled with 0xEE, so a byte the conversion leaves unwritten shows up in the comparison.
    std::vector<uint8_t> out(3 * 2 * 4, 0xEE);
    ASSERT_TRUE(ConvertTextureLevel(rgb, kPixelR8G8B8, out.data(), D3DFMT_X8R8G8B8, 12));
    EXPECT_EQ(out, (std::vector<uint8_t>{1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                                         10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}));

    // A 2x2 DXT1 level is one whole block: decoded from a pitch of 8 bytes, not of 4.
    const vzTextureLevel dxt{2, 2, {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x00, 0x00}};  // red, blue
    std::vector<uint8_t> argb(2 * 2 * 4);
    ASSERT_TRUE(ConvertTextureLevel(dxt, kPixelDXT1, argb.data(), D3DFMT_A8R8G8B8, 8));
    EXPECT_EQ(argb, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255}));

    // A level whose bytes fall short of its size converts what it has; the rest is zero.
    const vzTextureLevel shortLevel{2, 2, std::vector<uint8_t>(9, 0x80)};
    std::vector<uint8_t> big(16, 0xEE);
    ASSERT_TRUE(ConvertTextureLevel(shortLevel, kPixelR8G8B8, big.data(), D3DFMT_A8R8G8B8, 8));
    EXPECT_EQ(
        big, (std::vector<uint8_t>{0x80, 0x80, 0x80, 255, 0x80, 0x80, 0x80, 255, 0x80, 0x80, 0x80, 255, 0, 0, 0, 255}));
}

// Counts the files trust: byte counts other than the tight size, next-level sizes off the chain,
// a level count of 0, and files that end early. Nothing is read past the file.
TEST(TextureFile, TrustedCountsLoadWithinTheFile) {
    LogLines log;
    {  // 3 x 2 ARGB dumped at a row pitch of 16: read at that pitch.
        // 32 bytes over 2 rows give a pitch of 16, where the tight pitch is 3 x 4 = 12. The tight
        // copy must drop the 4 padding bytes at the end of each row, so it takes bytes 0 to 11 and
        // 16 to 27.
        std::vector<uint8_t> rows = Filled(32, 5);
        const vzTextureFile t = Read(Bytes(MakeTextureFile(kPixelA8R8G8B8, 3, 2, rows)));
        ASSERT_TRUE(t.IsValid());
        ASSERT_EQ(t.levels.size(), 1u);
        EXPECT_EQ(t.levels[0].pitch, 16u);
        std::vector<uint8_t> tight(rows.begin(), rows.begin() + 12);
        tight.insert(tight.end(), rows.begin() + 16, rows.begin() + 28);
        EXPECT_EQ(TightTextureLevel(t.levels[0], t.format), tight);
        // A DXT1 8 x 8 level at a pitch of 32 bytes per row of blocks.
        const vzTextureFile d = Read(Bytes(MakeTextureFile(kPixelDXT1, 8, 8, Filled(64, 1))));
        ASSERT_TRUE(d.IsValid());
        EXPECT_EQ(d.levels[0].pitch, 32u);
    }
    {  // Counts off the tight size, with the level after them read where the count says.
        vzTextureFile in = Chain();
        in.levels[0].pixels = Filled(33, 1);  // 33 is no whole number of rows: 32 kept, 1 skipped
        in.levels[1].pixels = Filled(5, 2);  // short: 5 kept, 3 zero
        const vzTextureFile t = Read(Bytes(in));
        ASSERT_TRUE(t.IsValid());
        ASSERT_EQ(t.levels.size(), 3u);
        EXPECT_EQ(t.levels[0].pixels, Filled(32, 1));
        std::vector<uint8_t> second = Filled(5, 2);
        second.resize(8, 0);
        EXPECT_EQ(TightTextureLevel(t.levels[1], t.format), second);
        // The last level matches only if the reader moved on by the stored counts of 33 and 5
        // instead of the tight sizes of 32 and 8.
        EXPECT_EQ(t.levels[2].pixels, in.levels[2].pixels);
    }
    {  // Next-level sizes are clamped to the chain (4x2 -> 2x1 -> 1x1).
        vzTextureFile in = Chain();
        in.levels[1].width = 9;
        in.levels[1].height = -3;
        in.levels[2].width = 0;
        const vzTextureFile t = Read(Bytes(in));
        ASSERT_TRUE(t.IsValid());
        EXPECT_EQ(t.levels[1].height, 0);  // no rectangle: the bytes are skipped
        EXPECT_EQ(t.levels[1].pixels, std::vector<uint8_t>());
        EXPECT_EQ(t.levels[2].width, 0);
        EXPECT_TRUE(TightTextureLevel(t.levels[2], t.format).empty());
    }
    {  // A level count of 0 asks for the whole chain and reads no levels.
        std::vector<uint8_t> bytes = Bytes(Chain());
        // Zero is valid, unlike the negative count among the refused files.
        PutInt(bytes, 32, 0);
        const vzTextureFile t = Read(bytes);
        ASSERT_TRUE(t.IsValid());
        EXPECT_EQ(t.levelCount, 0);
        EXPECT_TRUE(t.levels.empty());
    }
    {  // A file that ends inside a level (or whose count runs past its end) keeps what is there.
        std::vector<uint8_t> bytes = Bytes(Chain());
        bytes.resize(bytes.size() - 1);
        const vzTextureFile t = Read(bytes);
        ASSERT_TRUE(t.IsValid());
        const std::vector<uint8_t> last = Filled(4, 3);
        EXPECT_EQ(t.levels[2].pixels, std::vector<uint8_t>(last.begin(), last.begin() + 3));
        std::vector<uint8_t> runs = Bytes(MakeTextureFile(kPixelA8R8G8B8, 2, 2, Filled(16, 7)));
        // The count claims almost 2 GB with 16 bytes left in the file. The level keeps those 16,
        // so what is kept follows the file and not the count.
        PutInt(runs, 44, 0x7FFFFFF0);
        const vzTextureFile r = Read(runs);
        ASSERT_TRUE(r.IsValid());
        EXPECT_EQ(r.levels[0].pixels, Filled(16, 7));
    }
    EXPECT_TRUE(log.lines.empty());
}

// The demo textures read back through the reader with the formats and chains they were made with.
TEST(DemoTextures, ReadBackThroughTheReader) {
    TempFolder folder;
    const std::string cwd = std::filesystem::current_path().string();
    // The demo writer is given no folder, so the working directory is pointed at the temporary one
    // while it runs and put back straight after.
    std::filesystem::current_path(folder.Path());
    demodata::Output out;
    demodata::WriteTextures(out);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(out.errors.empty());
    FileSources::Instance().Reset(folder.Path());

    // A full chain halves down to 1 x 1, so 64 gives 7 levels and 32 gives 6. The slider is the
    // one that needs clamping, as its width of 200 is not a power of two.
    const struct {
        const char16_t* name;
        int32_t format;
        int32_t width, height;
        size_t levels;
        bool clamp;
    } files[] = {
        {u"Menu\\Mouse.VZT", kPixelA8R8G8B8, 32, 32, 1, false},
        {u"Menu\\Slider.VZT", kPixelA8R8G8B8, 200, 16, 1, true},
        {u"Textures\\Detail.VZT", kPixelR8G8B8, 64, 64, 7, false},
        {u"Textures\\Shiny.VZT", kPixelR8G8B8, 32, 32, 6, false},
        {u"Textures\\Shadow.VZT", kPixelA8R8G8B8, 64, 64, 7, false},
        {u"Textures\\RockEffect.VZT", kPixelDXT1, 64, 64, 7, false},
    };
    LogLines log;
    for (const auto& f : files) {
        const vzTextureFile t = LoadTextureFile(f.name);
        ASSERT_TRUE(t.IsValid()) << NarrowFromWide(f.name);
        EXPECT_EQ(t.format, f.format);
        EXPECT_EQ(t.width, f.width);
        EXPECT_EQ(t.height, f.height);
        EXPECT_EQ(t.levels.size(), f.levels);
        EXPECT_EQ(t.NeedsClamp(), f.clamp);
        // Every level converts to the device's 32-bit layout.
        for (const vzTextureLevel& level : t.levels) {
            std::vector<uint8_t> argb(static_cast<size_t>(level.width) * static_cast<size_t>(level.height) * 4);
            EXPECT_TRUE(ConvertTextureLevel(level, t.format, argb.data(), D3DFMT_A8R8G8B8,
                                            static_cast<uint32_t>(level.width) * 4));
        }
    }
    EXPECT_TRUE(log.lines.empty());
    // The file sources are shared by the whole process, so they are emptied before the temporary
    // folder goes out of scope.
    FileSources::Instance().Clear();
}
