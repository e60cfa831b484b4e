/*
 * Checks the typed stream reads and the file writer against exact bytes. An in-memory stream feeds
 * the reads short, oversized and negative input, while real files in a temporary folder cover
 * sizes, seeking, round trips and name lookup. Numbers are little-endian, and a string is a 32-bit
 * count followed by its characters, one byte each in narrow form and two in wide form. Writers sit
 * in inner blocks where their output is read back afterwards, so that they are closed by then.
 */
#include "engine/core/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/file_sources.h"
#include "tests/support/temp_folder.h"

namespace {

// A stream over bytes in memory, to feed the typed reads exact input.
class MemoryStream : public vzStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        // Seek and Read both measure against the inherited size, so it has to match the buffer.
        size = static_cast<int32_t>(bytes_.size());
    }
    int32_t Seek(int32_t offset, int32_t origin) override {
        // Origin 0 counts from the start, 1 from the current position and others from the end. The
        // sum is made in 64 bits and clamped, so the position stays between 0 and size; seeking to
        // 100 in a 7-byte stream lands on 7.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? pos_ : size;
        pos_ = std::clamp<int64_t>(base + offset, 0, size);
        return 0;
    }
    int32_t Tell() override { return static_cast<int32_t>(pos_); }
    int32_t Read(void* buffer, int32_t count) override {
        // Near the end the count shrinks to what is left, and at the end it is 0. The typed reads
        // above it must cope with that short count.
        const int64_t n = std::min<int64_t>(count, size - pos_);
        std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return static_cast<int32_t>(n);
    }

private:
    std::vector<uint8_t> bytes_;
    int64_t pos_ = 0;
};

}  // namespace

// The wide count is in characters: 2 covers the four bytes 34 12 AC 20. FE FF is 0xFFFE, or -2 as
// a short, and 00 00 80 3F is 0x3F800000, the bits of 1.0f. Byte E9 must become U+00E9; widened as
// a signed char it would turn into 0xFFE9.
TEST(Stream, TypedReadsAreLittleEndianAndNarrowBytesWidenUnsigned) {
    MemoryStream s({0x03, 0x00, 0x00, 0x00, 0x41, 0xE9, 0x42,  // narrow "AéB"
                    0x02, 0x00, 0x00, 0x00, 0x34, 0x12, 0xAC, 0x20,  // wide U+1234 U+20AC
                    0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0x7F});
    EXPECT_EQ(s.ReadString(), vzString(u"A\u00E9B"));
    EXPECT_EQ(s.ReadWideString(), vzString(u"\u1234\u20AC"));
    EXPECT_EQ(s.ReadShort(), -2);
    EXPECT_EQ(s.ReadInt(), 0x12345678);
    EXPECT_EQ(s.ReadFloat(), 1.0f);
    EXPECT_EQ(s.ReadByte(), 0x7F);
    // Past the end every value is zero and strings are empty.
    EXPECT_EQ(s.ReadInt(), 0);
    EXPECT_EQ(s.ReadString(), vzString());
}

TEST(Stream, ShortReadLeavesMissingBytesZero) {
    MemoryStream s({0x01, 0x02});
    // The two bytes present fill the low half, 0x01 + 0x02 * 256 = 0x0201, and the upper half
    // stays zero.
    EXPECT_EQ(s.ReadInt(), 0x0201);
}

TEST(Stream, DamagedStringCountsAreBoundedByWhatRemains) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool wide;
        vzString expected;
        // Bytes left after the read. A negative count consumes just its own four bytes, so 2
        // remain; an oversized one consumes the rest, including an odd byte that cannot form a
        // wide character.
        int64_t remaining;
    };
    // In the fourth case the count is 0x40000000, and doubling it gives 0x80000000, which is
    // negative in a signed 32-bit integer. The limit therefore has to hold without relying on that
    // product: five bytes remain, which make two characters.
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'}, false, u"abc", 0},  // huge count: the bytes that are there
        {{0x00, 0x00, 0x00, 0x80, 'a', 'b'}, false, u"", 2},  // negative count
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, false, u"", 2},  // -1
        {{0x00, 0x00, 0x00, 0x40, 'a', 0, 'b', 0, 'c'}, true, u"ab", 0},  // 2n overflows 32 bits; odd byte dropped
        {{0xFF, 0xFF, 0xFF, 0x7F}, true, u"", 0},
    };
    for (const Case& c : cases) {
        MemoryStream s(c.bytes);
        EXPECT_EQ(c.wide ? s.ReadWideString() : s.ReadString(), c.expected);
        EXPECT_EQ(s.Remaining(), c.remaining);
    }
}

TEST(Stream, NullStreamReadsZerosAndFailsTheMagic) {
    // Empties the shared source list so that nothing registered earlier can supply the file.
    // OpenFile then still returns a stream object, marked by size -1.
    FileSources::Instance().Clear();
    vzStreamPtr s = OpenFile(u"Maps\\Missing.VZW");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, -1);
    EXPECT_EQ(s->name, vzString(u"Maps\\Missing.VZW"));
    // Non-zero start values show that Read clears the buffer even though it reports 0 bytes.
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(s->Read(buffer, 4), 0);
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
    EXPECT_EQ(s->ReadByte(), 0);  // so "VZ2" fails on its first byte
    EXPECT_EQ(s->ReadInt(), 0);
    EXPECT_EQ(s->ReadString(), vzString());
    EXPECT_EQ(s->ReadWideString(), vzString());
    EXPECT_EQ(s->Tell(), 0);
    EXPECT_EQ(s->Seek(100, 0), 0);
}

TEST(Stream, FileStreamSizesAndSeeks) {
    TempFolder dir;
    dir.Put("empty.bin", "");
    dir.Put("data.bin", "0123456789");
    vzFileStream empty(u"empty.bin", dir / "empty.bin");
    EXPECT_TRUE(empty.IsOpen());
    // An empty file is open with size 0, which keeps it apart from a missing one with size -1.
    EXPECT_EQ(empty.size, 0);

    vzFileStream data(u"data.bin", dir / "data.bin");
    EXPECT_EQ(data.size, 10);
    // Three back from the end of ten bytes is position 7. Reading '7' moves to 8 and the skip to
    // 9.
    EXPECT_EQ(data.Seek(-3, 2), 0);
    EXPECT_EQ(data.ReadByte(), '7');
    data.Skip(1);
    EXPECT_EQ(data.Tell(), 9);
    EXPECT_EQ(data.Seek(2, 0), 0);
    char two[2];
    EXPECT_EQ(data.Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "23");

    vzFileStream missing(u"missing.bin", dir / "missing.bin");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.size, -1);
    vzFileStream folder(u"folder", dir.Path());  // a folder is not a readable file
    EXPECT_FALSE(folder.IsOpen());
}

TEST(Stream, WriterBytesAndStringRoundTrip) {
    TempFolder dir;
    {
        vzFileWriter w(dir.Wide("out.bin"));
        ASSERT_TRUE(w.IsOpen());
        w.Write("VZ2", 3);
        w.WriteString(u"");  // 00 00 00 00
        w.WriteUInt(0x80000000u);
        w.WriteInt(INT32_MIN);
        w.WriteShort(0x12345678);  // low 16 bits
        w.WriteByte(0x1FF);  // low 8 bits
        w.WriteFloat(-2.0f);
        w.WriteString(u"Caf\u00E9 \u00FF", -1);  // characters below 256 come back unchanged
        w.WriteString(u"abcdef", 3);
        w.WriteWideString(u"\u65E5\u672C");
        w.WriteString(u"xy", 10);  // a count past the text is cut to it
        // In order: magic, empty string, two ints, short, byte, float, then four strings at 4
        // bytes of count plus their text. The six-character text gives 10, "abc" 7, two wide
        // characters 8 and "xy" 6, for a total of 53.
        EXPECT_EQ(w.Tell(), 3 + 4 + 4 + 4 + 2 + 1 + 4 + 10 + 7 + 8 + 6);
    }
    const std::string bytes = dir.Get("out.bin");
    // The length is passed explicitly because the text contains zeros, at which the constructor
    // would otherwise stop. The 22 bytes run up to the end of the float.
    const std::string head("VZ2\0\0\0\0\0\0\0\x80\0\0\0\x80\x78\x56\xFF\0\0\0\xC0", 22);
    EXPECT_EQ(bytes.substr(0, head.size()), head);

    vzFileStream in(u"out.bin", dir / "out.bin");
    in.Seek(3, 0);
    EXPECT_EQ(in.ReadString(), vzString());
    EXPECT_EQ(static_cast<uint32_t>(in.ReadInt()), 0x80000000u);
    EXPECT_EQ(in.ReadInt(), INT32_MIN);
    EXPECT_EQ(in.ReadShort(), 0x5678);
    EXPECT_EQ(in.ReadByte(), 0xFF);
    EXPECT_EQ(in.ReadFloat(), -2.0f);
    EXPECT_EQ(in.ReadString(), vzString(u"Caf\u00E9 \u00FF"));
    EXPECT_EQ(in.ReadString(), vzString(u"abc"));
    EXPECT_EQ(in.ReadWideString(), vzString(u"\u65E5\u672C"));
    EXPECT_EQ(in.ReadString(), vzString(u"xy"));
    EXPECT_EQ(in.Remaining(), 0);
}

TEST(Stream, WriterSeeksBackAndOverwrites) {
    TempFolder dir;
    {
        vzFileWriter w(dir.Wide("log.txt"));
        w.Write("abc}\r\n", 6);
        // Six bytes are written, so going back three lands on '}', and the next write replaces the
        // tail with a longer one.
        w.Skip(-3);
        w.Write("d}\r\n", 4);
        // The writer is still open, so its bytes must be pushed out before the file is read from
        // outside.
        w.Flush();
        EXPECT_EQ(dir.Get("log.txt"), "abcd}\r\n");
        w.Seek(0);
        w.WriteByte('A');
    }
    EXPECT_EQ(dir.Get("log.txt"), "Abcd}\r\n");
}

TEST(Stream, WriterResolvesFoldersInAnyCaseAndKeepsTheNewNamesSpelling) {
    TempFolder dir;
    dir.Put("Maps/Old.Bin", "old contents");
    {
        vzFileWriter created(dir.Wide("MAPS\\New.Bin"));
        created.WriteByte('n');
        // An existing file is found whatever the case of the name and is emptied first: just "r"
        // remains of "old contents".
        vzFileWriter replaced(dir.Wide("maps\\OLD.BIN"));
        replaced.WriteByte('r');
        vzFileWriter noFolder(dir.Wide("Missing\\File.bin"));
        EXPECT_FALSE(noFolder.IsOpen());
        noFolder.WriteInt(1);  // does nothing
        EXPECT_EQ(noFolder.Tell(), 0);
    }
    EXPECT_EQ(dir.Get("Maps/New.Bin"), "n");
    EXPECT_EQ(dir.Get("Maps/Old.Bin"), "r");
    EXPECT_FALSE(std::filesystem::exists(dir / "Missing"));
}

TEST(Stream, AWriterReportsAFullDisk) {
    vzFileWriter full(u"/dev/full");
    // On Linux this device opens normally but refuses written data for lack of space; elsewhere
    // the test has nothing to run on.
    if (!full.IsOpen()) GTEST_SKIP() << "no /dev/full here";
    EXPECT_TRUE(full.Ok());
    const std::vector<char> block(1 << 16, 'x');
    full.Write(block.data(), static_cast<int32_t>(block.size()));
    // A buffered write may not meet the error until the data goes out, so Ok is asked after the
    // flush.
    full.Flush();
    EXPECT_FALSE(full.Ok());
}
