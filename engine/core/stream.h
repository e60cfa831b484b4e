// Byte streams. Readers get a vzStream from OpenFile (file_sources.h) and never open files
// themselves; writers create a vzFileWriter by name. Every multi-byte value is little-endian,
// floats are 32-bit IEEE-754.
//
// Text on disk:
//   narrow string: int32 count n, then n bytes, one per character. Writing stores the low byte
//                  of each character; reading widens each byte as its unsigned value, so any
//                  text of characters below 256 comes back unchanged.
//   wide string:   int32 count n, then n 16-bit characters. No terminator in either form.
//
// The "VZ2" convention of the binary formats: a file starts with the bytes "VZ2" (written with
// Write, read back one by one with ReadByte), then the format's int32 version or kind fields.
// A missing file reads as zeros, so the magic test fails in the ordinary way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/string.h"

class vzStream {
public:
    vzStream() = default;
    explicit vzStream(const vzString& streamName) : name(streamName) {}
    virtual ~vzStream() = default;
    vzStream(const vzStream&) = delete;
    vzStream& operator=(const vzStream&) = delete;

    // origin: 0 from the start, 1 from the current position, 2 from the end. 0 on success.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t Tell() = 0;
    // Returns the number of bytes delivered (0 at the end or on an error).
    virtual int32_t Read(void* buffer, int32_t count) = 0;

    // Typed reads. A short read leaves the missing bytes zero, so a value read past the end
    // (or from a missing file) is zero and a string read there is empty.
    uint8_t ReadByte();
    int16_t ReadShort();
    int32_t ReadInt();
    float ReadFloat();
    // The count is bounded by what the stream still holds: a damaged count gives the bytes
    // that are there, never a huge allocation. A negative count gives an empty string.
    vzString ReadString();
    vzString ReadWideString();
    void Skip(int32_t count) { Seek(count, 1); }

    // Every byte from the current position to the end (as many as the stream delivers).
    std::vector<char> ReadRest();

    // Bytes left after the current position; -1 when the size is unknown.
    int64_t Remaining();

    vzString name;
    // Total length in bytes; -1 when unknown or when the stream could not be opened.
    int32_t size = -1;
};

// A loose file read with C stdio (mode "rb"). The name is the real path on this machine (see
// path_resolver.h); size is -1 when the file did not open.
class vzFileStream : public vzStream {
public:
    vzFileStream(const vzString& streamName, const std::string& realPath);
    ~vzFileStream() override;

    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t count) override;

    bool IsOpen() const { return file_ != nullptr; }
    // Open, and no write or flush has failed so far (a full disk shows at the latest on Flush).
    bool Ok() const { return file_ != nullptr && !failed_; }

private:
    FILE* file_ = nullptr;
    bool failed_ = false;
};

// What OpenFile returns when no source has the file: size -1, Tell 0, every read fills the
// buffer with zeros and returns 0.
class vzNullStream : public vzStream {
public:
    explicit vzNullStream(const vzString& streamName) : vzStream(streamName) {}

    int32_t Seek(int32_t, int32_t) override { return 0; }
    int32_t Tell() override { return 0; }
    int32_t Read(void* buffer, int32_t count) override;
};

class vzOutStream {
public:
    vzOutStream() = default;
    explicit vzOutStream(const vzString& streamName) : name(streamName) {}
    virtual ~vzOutStream() = default;
    vzOutStream(const vzOutStream&) = delete;
    vzOutStream& operator=(const vzOutStream&) = delete;

    virtual int32_t Tell() = 0;
    // Moves to an absolute position; 0 on success.
    virtual int32_t Seek(int32_t position) = 0;
    virtual void WriteByte(int32_t value);
    virtual void WriteShort(int32_t value);
    virtual void WriteInt(int32_t value);
    virtual void WriteUInt(uint32_t value);
    virtual void WriteFloat(float value);
    // count -1 writes the whole text; a larger count than the text holds is cut to its length.
    virtual void WriteString(const vzString& text, int32_t count = -1);
    virtual void WriteWideString(const vzString& text, int32_t count = -1);
    virtual void Write(const void* buffer, int32_t count) = 0;

    vzString name;
};

// Writes a file with C stdio (mode "wb": an existing file is replaced). The name is resolved
// like every path of the engine: '\' separates folders and existing folders and files are
// found in any letter case; a new file takes the name's own spelling. When the file cannot be
// created every operation does nothing (IsOpen tells).
class vzFileWriter : public vzOutStream {
public:
    explicit vzFileWriter(const vzString& fileName);
    ~vzFileWriter() override;

    int32_t Tell() override;
    int32_t Seek(int32_t position) override;
    void Write(const void* buffer, int32_t count) override;

    void Flush();
    // Moves by n bytes from the current position.
    void Skip(int32_t n) { Seek(Tell() + n); }

    bool IsOpen() const { return file_ != nullptr; }
    // Open, and no write or flush has failed so far (a full disk shows at the latest on Flush).
    bool Ok() const { return file_ != nullptr && !failed_; }

private:
    FILE* file_ = nullptr;
    bool failed_ = false;
};
