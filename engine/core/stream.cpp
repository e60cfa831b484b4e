/*
 * Turns raw byte reads and writes into typed little-endian values and length-prefixed strings, and
 * backs them with C stdio files. The typed functions go through the virtual Read and Write, so a
 * concrete stream supplies little more than raw transfer and positioning. On the reading side,
 * missing bytes become zeros or shorter strings instead of errors. On the writing side, a failure
 * is remembered in a flag that later successes do not clear.
 */
#include "engine/core/stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/path_resolver.h"

namespace {

// Strings are read in pieces of this size, so a count that claims more than the stream
// delivers never allocates more than what arrived plus one piece.
constexpr int32_t kStringChunk = 64 * 1024;

// Reads count bytes, leaving whatever did not arrive zero.
void ReadExactly(vzStream& s, void* buffer, int32_t count) {
    const int32_t got = s.Read(buffer, count);
    // The returned count is forced into range, so a negative result counts as nothing delivered
    // and the whole buffer is zeroed.
    const int32_t delivered = std::clamp(got, 0, count);
    if (delivered < count)
        std::memset(static_cast<uint8_t*>(buffer) + delivered, 0, static_cast<size_t>(count - delivered));
}

// Reads up to byteCount bytes (bounded by what the stream holds) into the heap.
std::vector<uint8_t> ReadBounded(vzStream& s, int64_t byteCount) {
    std::vector<uint8_t> bytes;
    if (byteCount <= 0) return bytes;
    const int64_t remaining = s.Remaining();
    // When the size is known, a count of 1000000 with 10 bytes left is cut to 10. When it is
    // unknown, the loop runs until a piece comes up short.
    if (remaining >= 0) byteCount = std::min(byteCount, remaining);
    while (static_cast<int64_t>(bytes.size()) < byteCount) {
        // A request for 150000 bytes is read as 65536, 65536 and 18928.
        const int32_t want =
            static_cast<int32_t>(std::min<int64_t>(kStringChunk, byteCount - static_cast<int64_t>(bytes.size())));
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(want));
        const int32_t got = std::clamp(s.Read(bytes.data() + at, want), 0, want);
        // Trims the piece to what arrived, so the vector never ends in bytes that were not read.
        bytes.resize(at + static_cast<size_t>(got));
        if (got < want) break;
    }
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// vzStream typed reads

uint8_t vzStream::ReadByte() {
    uint8_t v = 0;
    ReadExactly(*this, &v, 1);
    return v;
}

int16_t vzStream::ReadShort() {
    uint8_t b[2];
    ReadExactly(*this, b, 2);
    // The bytes FE FF give 0xFFFE, which the cast turns into -2.
    return static_cast<int16_t>(b[0] | (b[1] << 8));
}

int32_t vzStream::ReadInt() {
    uint8_t b[4];
    ReadExactly(*this, b, 4);
    // Each byte is widened to unsigned before shifting, because a top byte of 128 or more moved up
    // by 24 bits would not fit a signed int.
    return static_cast<int32_t>(uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                                (uint32_t{b[3]} << 24));
}

float vzStream::ReadFloat() {
    const uint32_t bits = static_cast<uint32_t>(ReadInt());
    float v;
    // Copying the bits keeps the exact pattern without breaking the aliasing rules: 00 00 80 3F
    // reads as 1.0.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

vzString vzStream::ReadString() {
    const int32_t count = ReadInt();
    const std::vector<uint8_t> bytes = ReadBounded(*this, count);
    vzString text;
    text.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) text[i] = bytes[i];  // unsigned: é stays é
    return text;
}

vzString vzStream::ReadWideString() {
    const int32_t count = ReadInt();
    // The count is in characters, and doubling it in 64 bits keeps a large one from overflowing.
    // With a count of 5 and 7 bytes left, 7 / 2 gives 3 characters and the odd byte is dropped.
    const std::vector<uint8_t> bytes = ReadBounded(*this, int64_t{count} * 2);
    vzString text;
    text.resize(bytes.size() / 2);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return text;
}

std::vector<char> vzStream::ReadRest() {
    std::vector<char> bytes;
    const int64_t remaining = Remaining();
    // An unknown size is reported as -1 and gives an empty result here, just like the end of the
    // stream.
    if (remaining <= 0) return bytes;
    bytes.resize(static_cast<size_t>(remaining));
    const int32_t got = Read(bytes.data(), static_cast<int32_t>(remaining));
    bytes.resize(static_cast<size_t>(std::clamp<int64_t>(got, 0, remaining)));
    return bytes;
}

int64_t vzStream::Remaining() {
    if (size < 0) return -1;
    // A file position may lie beyond the end after a seek, so the difference is held at zero or
    // above.
    return std::max<int64_t>(0, int64_t{size} - Tell());
}

// ---------------------------------------------------------------------------------------------
// vzFileStream

vzFileStream::vzFileStream(const vzString& streamName, const std::string& realPath) : vzStream(streamName) {
    // Some platforms let fopen open a directory for reading, so anything but a regular file is
    // turned away first.
    if (realPath.empty() || !vzPath::IsRegularFile(realPath)) return;
    file_ = std::fopen(realPath.c_str(), "rb");
    if (!file_) return;
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        const long end = std::ftell(file_);
        // A length that does not fit 32 bits is recorded as unknown; the file stays open and
        // readable.
        size = (end >= 0 && end <= INT32_MAX) ? static_cast<int32_t>(end) : -1;
    }
    std::fseek(file_, 0, SEEK_SET);
}

vzFileStream::~vzFileStream() {
    if (file_) std::fclose(file_);
}

int32_t vzFileStream::Seek(int32_t offset, int32_t origin) {
    if (!file_) return -1;
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    // Other origins would have fallen through to SEEK_SET above, so they are rejected before the
    // file moves.
    if (origin < 0 || origin > 2) return -1;
    return std::fseek(file_, offset, whence);
}

int32_t vzFileStream::Tell() {
    if (!file_) return 0;
    const long pos = std::ftell(file_);
    return pos < 0 ? 0 : static_cast<int32_t>(pos);
}

int32_t vzFileStream::Read(void* buffer, int32_t count) {
    if (!file_ || count <= 0) return 0;
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

// ---------------------------------------------------------------------------------------------
// vzNullStream

int32_t vzNullStream::Read(void* buffer, int32_t count) {
    // The buffer is cleared even though 0 is returned, so callers that ignore the count still see
    // zeros.
    if (count > 0) std::memset(buffer, 0, static_cast<size_t>(count));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// vzOutStream typed writes

void vzOutStream::WriteByte(int32_t value) {
    // Only the low eight bits are kept: 300 is stored as 44.
    const uint8_t b = static_cast<uint8_t>(value);
    Write(&b, 1);
}

void vzOutStream::WriteShort(int32_t value) {
    // The low byte goes first, so 0x1234 is written as 34 12, matching ReadShort.
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Write(b, 2);
}

void vzOutStream::WriteInt(int32_t value) { WriteUInt(static_cast<uint32_t>(value)); }

void vzOutStream::WriteUInt(uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Write(b, 4);
}

void vzOutStream::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteUInt(bits);
}

namespace {
// Limits a requested length to what the text holds: for a text of length 5, both -1 and 9 give 5,
// while 3 stays 3.
int32_t CountToWrite(const vzString& text, int32_t count) {
    const int32_t length = text.Length();
    if (count < 0 || count > length) return length;
    return count;
}
}  // namespace

void vzOutStream::WriteString(const vzString& text, int32_t count) {
    count = CountToWrite(text, count);
    WriteInt(count);
    // An empty string is just its four-byte count.
    if (count == 0) return;
    // The bytes are gathered first so that the text goes out in a single Write. Characters of 256
    // and above lose their high byte: 0x0141 is stored as 0x41.
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
    Write(bytes.data(), count);
}

void vzOutStream::WriteWideString(const vzString& text, int32_t count) {
    count = CountToWrite(text, count);
    // The prefix counts characters, not bytes: three characters take 4 + 6 = 10 bytes in total.
    WriteInt(count);
    if (count == 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        const char16_t c = text[static_cast<size_t>(i)];
        bytes[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(c);
        bytes[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(c >> 8);
    }
    Write(bytes.data(), count * 2);
}

// ---------------------------------------------------------------------------------------------
// vzFileWriter

vzFileWriter::vzFileWriter(const vzString& fileName) : vzOutStream(fileName) {
    std::string path;
    // If the name cannot be resolved, file_ stays null and the other methods do nothing, with Tell
    // giving 0 and Seek -1.
    if (!vzPath::ResolveForWrite(std::string(), fileName, &path)) return;
    file_ = std::fopen(path.c_str(), "wb");
}

vzFileWriter::~vzFileWriter() {
    if (file_) std::fclose(file_);
}

int32_t vzFileWriter::Tell() {
    if (!file_) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(ftello(file_)));
}

int32_t vzFileWriter::Seek(int32_t position) {
    if (!file_) return -1;
    return fseeko(file_, static_cast<off_t>(position), SEEK_SET);
}

void vzFileWriter::Write(const void* buffer, int32_t count) {
    if (!file_ || count <= 0) return;
    // Stdio buffers the data, so a full count here does not prove it reached the disk; Flush can
    // still set the flag.
    if (std::fwrite(buffer, 1, static_cast<size_t>(count), file_) != static_cast<size_t>(count)) failed_ = true;
}

void vzFileWriter::Flush() {
    if (file_ && std::fflush(file_) != 0) failed_ = true;
}
