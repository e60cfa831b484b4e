/*
 * Finds and opens files by name across an ordered list of sources: a folder on disk, then a zip
 * archive in that folder. The free functions ask the sources in turn and stop at the first that
 * answers, so the order of the list decides which copy of a file wins. The archive source scans
 * the zip directory once and keeps entry positions by upper-case name; each stream it hands out
 * opens the archive again for itself. Archive streams decompress forwards, check the CRC as they
 * go and step back by starting over.
 */
#include "engine/core/file_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <minizip/ioapi.h>
#include <zlib.h>

#include "engine/core/logger.h"
#include "engine/core/path_resolver.h"

// ---------------------------------------------------------------------------------------------
// Directory source

vzDirectorySource::vzDirectorySource(std::string folder) : folder_(std::move(folder)) {}

bool vzDirectorySource::CanRead(const vzString& name) {
    if (name.empty()) return false;
    std::string path;
    if (!vzPath::ResolveExisting(folder_, name, &path) || !vzPath::IsRegularFile(path)) return false;
    // Opening the file tests the real read permission, which a check for existence would miss.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool vzDirectorySource::CanWrite(const vzString& name) {
    if (name.empty()) return false;
    std::string path;
    if (!vzPath::ResolveForWrite(folder_, name, &path)) return false;
    // An existing target must be a regular file that opens for writing; a missing one needs a
    // parent folder that can be written.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // no truncation
        if (fd < 0) return false;
        close(fd);
        return true;
    }
    const size_t slash = path.rfind('/');
    // "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".", so access gets a folder in
    // each case.
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return access(parent.c_str(), W_OK) == 0;
}

vzStreamPtr vzDirectorySource::OpenRead(const vzString& name) {
    if (name.empty()) return nullptr;
    std::string path;
    if (!vzPath::ResolveExisting(folder_, name, &path)) return nullptr;
    auto stream = std::make_unique<vzFileStream>(name, path);
    if (!stream->IsOpen()) return nullptr;
    return stream;
}

bool vzDirectorySource::Find(std::vector<vzString>& out, const vzString& pattern, bool withPath, bool sorted) {
    const std::string path = vzPath::ToSlashes(pattern);
    const size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // A pattern that ends in a separator has no file part and matches nothing.
    if (leaf.empty()) return false;

    std::string folder = folder_;
    if (slash != std::string::npos) {
        const std::string folderPart = slash == 0 ? "/" : path.substr(0, slash);
        if (!vzPath::ResolveExisting(folder_, WideFromUtf8(folderPart), &folder)) return false;
    }
    const std::vector<std::string> names = vzPath::ListDirectory(folder);

    vzString prefix;
    if (withPath) {
        // The prefix is cut from the pattern as given, not from its converted copy, so the results
        // keep the caller's separators.
        const size_t cut = pattern.find_last_of(u"\\/");
        if (cut != vzString::npos) prefix = pattern.substr(0, cut + 1);
    }
    bool found = false;
    for (const std::string& n : names) {
        if (!vzPath::FindPatternMatch(leaf, n)) continue;
        found = true;
        out.push_back(prefix + WideFromUtf8(n));
    }
    if (!found) return false;
    // The sort runs over the whole of out, including names that were in it before this call.
    if (sorted) std::stable_sort(out.begin(), out.end());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Archive source

namespace {

constexpr int kEntryNameBuffer = 1024;

// General-purpose flag bit 11 of a zip entry: its name is UTF-8 (else the ANSI code page).
constexpr uLong kZipNameIsUtf8 = 0x800;

// Entry name as a key: widened, upper case, '\' separators, one trailing '\' dropped.
vzString EntryKey(const char* raw, uLong rawLength, bool utf8) {
    // The length stored in the archive may exceed the 1024 bytes that were fetched, so it is cut
    // to the buffer.
    const int32_t length = static_cast<int32_t>(std::min<uLong>(rawLength, kEntryNameBuffer));
    vzString key = utf8 ? WideFromUtf8(std::string_view(raw, strnlen(raw, static_cast<size_t>(length))))
                        : WideFromNarrow(raw, length);
    key.ToUpper();
    std::replace(key.begin(), key.end(), u'/', u'\\');
    if (!key.empty() && key.back() == u'\\') key.pop_back();
    return key;
}

// Folder (up to and including the last '\'), base (up to and including the last '.') and
// extension (after the last '.').
struct NameParts {
    vzString folder, base, extension;
};

NameParts SplitName(const vzString& s) {
    NameParts parts;
    const size_t slash = s.rfind(u'\\');
    const size_t baseStart = slash == vzString::npos ? 0 : slash + 1;
    parts.folder = s.substr(0, baseStart);
    const size_t dot = s.rfind(u'.');
    // A dot in the folder part starts no extension: "A.B\C" gives "A.B\", "C" and nothing, while
    // "SND\HIT.WAV" gives "SND\", "HIT." and "WAV".
    if (dot == vzString::npos || dot < baseStart) {
        parts.base = s.substr(baseStart);
    } else {
        parts.base = s.substr(baseStart, dot + 1 - baseStart);
        parts.extension = s.substr(dot + 1);
    }
    return parts;
}

}  // namespace

vzArchiveSource::vzArchiveSource(const vzString& archiveName, const std::string& folder) : name_(archiveName) {
    std::string path;
    // A missing archive leaves the entry list empty, so lookups here fail and the search can go on
    // to another source.
    if (!vzPath::ResolveExisting(folder, archiveName, &path) || !vzPath::IsRegularFile(path)) return;
    zlib_filefunc_def functions;
    fill_fopen_filefunc(&functions);
    unzFile zip = unzOpen2(path.c_str(), &functions);
    if (!zip) return;
    path_ = path;

    // The extra byte, cleared for each entry, ends names of 1024 bytes or more, because minizip
    // adds no terminator when a name fills the buffer.
    char raw[kEntryNameBuffer + 1];
    for (int err = unzGoToFirstFile(zip); err == UNZ_OK; err = unzGoToNextFile(zip)) {
        unz_file_info info{};
        std::memset(raw, 0, sizeof raw);
        if (unzGetCurrentFileInfo(zip, &info, raw, kEntryNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        unz_file_pos position{};
        if (unzGetFilePos(zip, &position) != UNZ_OK) break;
        entries_.emplace(EntryKey(raw, info.size_filename, (info.flag & kZipNameIsUtf8) != 0),
                         position);  // the first of equal names stays
    }
    unzClose(zip);
}

bool vzArchiveSource::CanRead(const vzString& name) { return entries_.count(name.Upper()) != 0; }

vzStreamPtr vzArchiveSource::OpenRead(const vzString& name) {
    auto it = entries_.find(name.Upper());
    if (it == entries_.end()) return nullptr;
    auto stream = std::make_unique<vzArchiveStream>(path_, name, it->second);
    // The stream's constructor sets size after its opening steps have all worked, so -1 means that
    // the entry could not be opened.
    if (stream->size == -1) return nullptr;
    return stream;
}

bool vzArchiveSource::Find(std::vector<vzString>& out, const vzString& pattern, bool withPath, bool) {
    const NameParts wanted = SplitName(pattern.Upper());
    for (const auto& [key, position] : entries_) {
        const NameParts parts = SplitName(key);
        if (parts.folder != wanted.folder) continue;
        // Base and extension are matched apart because '*' accepts the whole rest of a string:
        // with "*.WAV" matched in one piece, the extension would not be looked at.
        if (!WildcardMatch(wanted.base, parts.base) || !WildcardMatch(wanted.extension, parts.extension)) continue;
        out.push_back(withPath ? key : vzString(parts.base + parts.extension));
    }
    return !out.empty();
}

// ---------------------------------------------------------------------------------------------
// Archive stream

vzArchiveStream::vzArchiveStream(const std::string& archivePath, const vzString& entryName,
                                 const unz_file_pos& position)
    : vzStream(entryName) {
    if (archivePath.empty()) return;
    zip_ = unzOpen(archivePath.c_str());
    if (!zip_) return;
    unz_file_pos pos = position;
    if (unzGoToFilePos(zip_, &pos) != UNZ_OK) return;
    unz_file_info info{};
    if (unzGetCurrentFileInfo(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return;
    // Sizes and positions are signed 32-bit values here, so an entry of 2 GiB or more is refused.
    if (info.uncompressed_size > static_cast<uLong>(INT32_MAX)) return;
    if (unzOpenCurrentFile(zip_) != UNZ_OK) return;
    open_ = true;
    size = static_cast<int32_t>(info.uncompressed_size);
    expectedCrc_ = static_cast<uint32_t>(info.crc);
    crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
}

vzArchiveStream::~vzArchiveStream() {
    if (!zip_) return;
    if (open_) unzCloseCurrentFile(zip_);
    unzClose(zip_);
}

// Compressed data cannot be read backwards, so the entry is opened again at its start, and the
// running CRC and its byte count must go back with it. If reopening fails, open_ is false and
// later reads return 0 and seeks -1.
bool vzArchiveStream::Restart() {
    unzCloseCurrentFile(zip_);
    open_ = unzOpenCurrentFile(zip_) == UNZ_OK;
    crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
    checked_ = 0;
    return open_;
}

void vzArchiveStream::ReportDamage() {
    // One report per stream; data read again after a restart would otherwise log the same damage
    // on each pass.
    if (reported_) return;
    reported_ = true;
    LogPrint("%s is damaged", name);
}

int vzArchiveStream::ReadChecked(void* buffer, unsigned count) {
    const int got = unzReadCurrentFile(zip_, buffer, count);
    if (got < 0) {
        ReportDamage();
        return got;
    }
    // Every read runs forward from where the last one ended (seeks read too, and seeking back
    // restarts), so the check covers the bytes in order.
    crc_ = static_cast<uint32_t>(crc32(crc_, static_cast<const Bytef*>(buffer), static_cast<uInt>(got)));
    checked_ += got;
    // The sum can be judged only once the last byte has been read, so a mismatch in an entry read
    // in part goes unreported. The bytes are returned either way.
    if (checked_ == size && crc_ != expectedCrc_) ReportDamage();
    return got;
}

int32_t vzArchiveStream::Tell() {
    if (!open_) return 0;
    const z_off_t pos = unztell(zip_);
    return pos < 0 ? 0 : static_cast<int32_t>(std::min<z_off_t>(pos, INT32_MAX));
}

int32_t vzArchiveStream::Read(void* buffer, int32_t count) {
    if (!open_ || count <= 0) return 0;
    const int got = ReadChecked(buffer, static_cast<unsigned>(count));
    return got < 0 ? 0 : got;
}

int32_t vzArchiveStream::Seek(int32_t offset, int32_t origin) {
    if (!open_) return -1;
    // The sums below use 64 bits so that a large offset cannot overflow.
    int64_t current = Tell();
    int64_t target;
    switch (origin) {
    case 0: target = offset; break;
    case 1: target = current + offset; break;
    case 2: target = int64_t{size} + offset; break;
    default: return -1;
    }
    if (target < 0) return -1;
    // Going back from 60000 to 20000 restarts, then skips 16384 and 3616 bytes; going forward just
    // skips.
    if (target < current) {
        if (!Restart()) return -1;
        current = 0;
    }
    // Skipped bytes go through a fixed scratch buffer, whatever the distance.
    uint8_t scratch[16 * 1024];
    while (current < target) {
        const unsigned want = static_cast<unsigned>(std::min<int64_t>(sizeof scratch, target - current));
        const int got = ReadChecked(scratch, want);
        // A target past the end fails here once reads give 0, and the stream is left at the end of
        // the entry.
        if (got <= 0) return -1;
        current += got;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The list of sources

FileSources& FileSources::Instance() {
    static FileSources* sources = new FileSources;  // used until the process ends
    return *sources;
}

void FileSources::Append(std::unique_ptr<vzFileSource> source) {
    if (source) sources_.push_back(std::move(source));
}

void FileSources::Clear() { sources_.clear(); }

void FileSources::Reset(const std::string& folder) {
    Clear();
    // The folder comes first so that a loose file wins over an archive entry of the same name.
    Append(std::make_unique<vzDirectorySource>(folder));
    Append(std::make_unique<vzArchiveSource>(u"Data.VZP", folder));
}

bool FileExists(const vzString& name) {
    const FileSources& sources = FileSources::Instance();
    for (size_t i = 0; i < sources.Count(); ++i)
        if (sources.At(i)->Exists(name)) return true;
    return false;
}

bool FileReadable(const vzString& name) {
    const FileSources& sources = FileSources::Instance();
    for (size_t i = 0; i < sources.Count(); ++i)
        if (sources.At(i)->CanRead(name)) return true;
    return false;
}

vzStreamPtr OpenFile(const vzString& name) {
    const FileSources& sources = FileSources::Instance();
    for (size_t i = 0; i < sources.Count(); ++i)
        if (vzStreamPtr stream = sources.At(i)->OpenRead(name)) return stream;
    // The result is never null, so callers such as the vzWavSource constructor can use the stream
    // without a check.
    return std::make_unique<vzNullStream>(name);
}

bool CollectFiles(std::vector<vzString>& out, const vzString& pattern, bool withPath, bool sorted) {
    const FileSources& sources = FileSources::Instance();
    // Results of several sources are not merged: one loose file that fits the pattern hides all
    // matches in the archive.
    for (size_t i = 0; i < sources.Count(); ++i)
        if (sources.At(i)->Find(out, pattern, withPath, sorted)) return true;
    return false;
}

vzArray<vzString> FindFiles(const vzString& pattern) {
    std::vector<vzString> names;
    // The names come without their folder. The directory source sorts them; the archive source
    // ignores the request and keeps the order of its entries.
    CollectFiles(names, pattern, false, true);
    vzArray<vzString> result;
    if (names.empty()) return result;
    result.Resize(static_cast<int32_t>(names.size()), vzString());
    for (size_t i = 0; i < names.size(); ++i) result[static_cast<int32_t>(i)] = names[i];
    return result;
}

// Characters are compared as they are, so both sides need the same case beforehand; the archive
// search passes upper case. A '*' ends the comparison with a match, whatever follows it in the
// pattern.
bool WildcardMatch(const vzString& pattern, const vzString& name) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t p = pattern[i];
        if (p == u'?') continue;
        if (p == u'*') return true;
        if (i >= name.size() || name[i] != p) return false;
    }
    return true;
}
