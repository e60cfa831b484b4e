// File sources: every file the engine reads is looked up by name through one ordered list of
// sources. The program appends the working directory first and then the archive "Data.VZP", so
// a loose file always hides an archive entry of the same name. Writing never goes through the
// sources (vzFileWriter, stream.h).
//
// Streams returned by OpenRead and OpenFile are owned by the caller: std::unique_ptr deletes
// them through the virtual destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include <minizip/unzip.h>

#include "engine/core/math.h"
#include "engine/core/stream.h"
#include "engine/core/string.h"

using vzStreamPtr = std::unique_ptr<vzStream>;

class vzFileSource {
public:
    vzFileSource() = default;
    virtual ~vzFileSource() = default;
    vzFileSource(const vzFileSource&) = delete;
    vzFileSource& operator=(const vzFileSource&) = delete;

    virtual bool Exists(const vzString& name) { return CanRead(name); }
    virtual bool CanRead(const vzString& name) = 0;
    virtual bool CanWrite(const vzString& name) = 0;
    // Null when this source does not have the file.
    virtual vzStreamPtr OpenRead(const vzString& name) = 0;
    virtual void CloseStream(vzStreamPtr stream) { stream.reset(); }
    // Appends the names matching the pattern; true when the list is non-empty afterwards
    // (archive) or the search found anything (directory).
    virtual bool Find(std::vector<vzString>& out, const vzString& pattern, bool withPath, bool sorted) = 0;
};

// Loose files under a folder (the working directory when the sources were set up). Names are
// relative to it ('\' or '/' separators, any letter case; absolute paths are taken as they are).
class vzDirectorySource : public vzFileSource {
public:
    explicit vzDirectorySource(std::string folder);

    bool CanRead(const vzString& name) override;
    bool CanWrite(const vzString& name) override;
    vzStreamPtr OpenRead(const vzString& name) override;
    // Windows find-file over the pattern: wildcards in the last component, folders included,
    // "." and ".." left out. Names keep their spelling on disk; with the path flag they get the
    // pattern's text up to its last '\' in front. Sorted: the whole list, by wide comparison.
    bool Find(std::vector<vzString>& out, const vzString& pattern, bool withPath, bool sorted) override;

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

// The entries of a zip archive. Entry names are kept upper case with '\' separators and no
// trailing '\' (a folder entry "maps/" answers to "MAPS"); queries are upper-cased, so
// "Maps\World.VZW" finds "maps/world.vzw" in any case (but a query written with '/' does not).
class vzArchiveSource : public vzFileSource {
public:
    // The archive name is looked up in folder (any letter case). A missing or damaged archive
    // leaves the source without entries.
    vzArchiveSource(const vzString& archiveName, const std::string& folder);

    bool CanRead(const vzString& name) override;
    bool CanWrite(const vzString&) override { return false; }
    vzStreamPtr OpenRead(const vzString& name) override;
    // The pattern and every entry name split into folder, base (up to and including the last
    // '.') and extension: folders equal, base and extension under WildcardMatch. The names come
    // in key order (already sorted), upper case, bare or with their folder.
    bool Find(std::vector<vzString>& out, const vzString& pattern, bool withPath, bool sorted) override;

    size_t EntryCount() const { return entries_.size(); }
    const std::map<vzString, unz_file_pos>& Entries() const { return entries_; }
    const std::string& ArchivePath() const { return path_; }

private:
    vzString name_;
    std::string path_;  // real path; empty when the archive is missing
    std::map<vzString, unz_file_pos> entries_;
};

// One entry of the archive, read through a handle of its own, so several entries can be read
// at once. Seeking backwards reopens the entry and skips forward by reading. The bytes are
// checked against the entry's CRC once they have all been read from the start: a mismatch, like
// data that does not decompress, logs "%s is damaged" with the name (once per stream).
class vzArchiveStream : public vzStream {
public:
    vzArchiveStream(const std::string& archivePath, const vzString& entryName, const unz_file_pos& position);
    ~vzArchiveStream() override;

    // Returns 0 when the target was reached, -1 otherwise (past the end stops at the end).
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t count) override;

private:
    bool Restart();
    // Reads from the current position, keeping the check of the bytes read so far.
    int ReadChecked(void* buffer, unsigned count);
    void ReportDamage();

    unzFile zip_ = nullptr;
    bool open_ = false;
    uint32_t expectedCrc_ = 0;
    uint32_t crc_ = 0;  // CRC-32 of the first checked_ bytes
    int64_t checked_ = 0;
    bool reported_ = false;
};

// The process-wide ordered list of sources. The program sets it up once at start; tests set
// it up over a folder of their own.
class FileSources {
public:
    static FileSources& Instance();

    // Takes ownership; the source is asked after those already in the list.
    void Append(std::unique_ptr<vzFileSource> source);
    // Deletes every source.
    void Clear();
    // Clear, then a directory source over folder and an archive source over "Data.VZP" in it.
    void Reset(const std::string& folder);

    size_t Count() const { return sources_.size(); }
    vzFileSource* At(size_t index) const { return sources_[index].get(); }

private:
    std::vector<std::unique_ptr<vzFileSource>> sources_;
};

bool FileExists(const vzString& name);
bool FileReadable(const vzString& name);
// Never null: when no source has the file, a vzNullStream of size -1 carrying the name.
vzStreamPtr OpenFile(const vzString& name);
// The names from the first source that has any match (never merged across sources).
bool CollectFiles(std::vector<vzString>& out, const vzString& pattern, bool withPath, bool sorted);
// Bare names of the matching files, sorted, from the first source with a match.
vzArray<vzString> FindFiles(const vzString& pattern);

// Matching of one part of an archive name: '?' matches any character (or none past the end),
// '*' matches the rest, any other character must be equal. Reaching the end of the pattern
// matches, so "VZC" also matches "VZCX".
bool WildcardMatch(const vzString& pattern, const vzString& name);
