/*
 * Turns file names written with either slash and in any letter case into real paths on a
 * case-sensitive file system. A name is first converted to a slash-separated UTF-8 path;
 * ResolveExisting tries that spelling with stat and, if that fails, walks it component by
 * component, looking each one up in a folder listing. Listings live in one process-wide cache
 * behind one lock, and CurrentListing compares a listing with the folder's times before handing it
 * out. ResolveForWrite resolves the folder part the same way but lets the last component be new.
 * Wildcard matching and the check for names that leave their folder work on the text alone and
 * touch no disk.
 */
#include "engine/core/path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <unordered_map>

#include "engine/core/thread.h"

namespace vzPath {
namespace {

// A listing scanned this close after the folder's last change is scanned again on its next use:
// file times advance in coarse ticks, so a change in the same tick as the scan would otherwise
// go unseen.
constexpr int64_t kRacyNanoseconds = 100'000'000;

// One scanned folder. The sorted names serve the exact look-up by binary search, byUpper the one
// that ignores case.
struct Listing {
    int64_t modified = 0;  // the folder's modification time at the scan (ns)
    int64_t changed = 0;  // its status change time (ns)
    int64_t scanned = 0;  // wall clock when the scan began (ns)
    std::vector<std::string> names;  // byte order
    std::unordered_map<std::string, std::string> byUpper;  // upper-case name -> first real name
};

// The lock covers the map and every Listing in it. Keys are folder paths as spelled by the caller,
// so two spellings of one folder get separate listings.
struct Cache {
    vzCriticalSection lock;
    std::unordered_map<std::string, Listing> folders;
};

Cache& TheCache() {
    static Cache* cache = new Cache;  // used until the process ends
    return *cache;
}

std::atomic<uint64_t> g_scans{0};

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

int64_t WallClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

// Bytes outside a..z pass unchanged, so non-ASCII letters in a UTF-8 name must match exactly.
std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    return out;
}

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// An empty folder string means the working directory, but stat and opendir fail on an empty path,
// hence the ".".
const char* FolderForSystem(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

// The current listing of a folder, scanning it when the cache has none or an outdated one.
// Null when the folder cannot be read. Call with the cache lock held.
const Listing* CurrentListing(Cache& cache, const std::string& folder) {
    // The times are taken before the scan. If the folder changes in between, the listing keeps the
    // older times and the next stat no longer agrees with them.
    struct stat st {};
    if (stat(FolderForSystem(folder), &st) != 0 || !S_ISDIR(st.st_mode)) {
        cache.folders.erase(folder);
        return nullptr;
    }
    const int64_t modified = Nanoseconds(st.st_mtim);
    const int64_t changed = Nanoseconds(st.st_ctim);
    auto it = cache.folders.find(folder);
    if (it != cache.folders.end()) {
        const Listing& l = it->second;
        // Equal times are not enough: the scan must also be at least 0.1 s younger than both. A
        // folder changed at 10.00 s and scanned at 10.05 s is scanned again on its next use; a
        // scan at 10.20 s is then kept until the times move.
        if (l.modified == modified && l.changed == changed && l.scanned - modified >= kRacyNanoseconds &&
            l.scanned - changed >= kRacyNanoseconds)
            return &l;
    }

    Listing fresh;
    fresh.modified = modified;
    fresh.changed = changed;
    // Read before the folder is opened, so a change made during the scan cannot look older than it
    // is.
    fresh.scanned = WallClockNow();
    DIR* dir = opendir(FolderForSystem(folder));
    if (!dir) {
        cache.folders.erase(folder);
        return nullptr;
    }
    g_scans.fetch_add(1, std::memory_order_relaxed);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view n(entry->d_name);
        if (n == "." || n == "..") continue;
        fresh.names.emplace_back(n);
    }
    closedir(dir);
    std::sort(fresh.names.begin(), fresh.names.end());
    // Needs the sorted order: emplace ignores a key already present, so of "MAP.VZW" and "Map.vzw"
    // the former stays, as 'A' sorts before 'a'.
    for (const std::string& n : fresh.names) fresh.byUpper.emplace(UpperAscii(n), n);  // first kept
    Listing& slot = cache.folders[folder];
    slot = std::move(fresh);
    // The pointer leads into the cache, and a later rescan, erase or clear changes or frees what
    // it points to. Callers copy what they need before releasing the lock.
    return &slot;
}

// The real spelling of one component inside a folder: the exact spelling when it exists,
// otherwise the first name equal to it ignoring case.
bool FindEntry(const std::string& folder, const std::string& component, std::string* real) {
    Cache& cache = TheCache();
    vzLock lock(cache.lock);
    const Listing* listing = CurrentListing(cache, folder);
    if (!listing) return false;
    if (std::binary_search(listing->names.begin(), listing->names.end(), component)) {
        *real = component;
        return true;
    }
    auto it = listing->byUpper.find(UpperAscii(component));
    if (it == listing->byUpper.end()) return false;
    *real = it->second;
    return true;
}

// Where a walk over a relative or absolute path starts.
std::string StartFolder(const std::string& base, const std::string& path) {
    if (!path.empty() && path[0] == '/') return "/";
    return base;
}

// Empty and "." components are skipped, so "maps//./a.vzw" looks up "maps" and then "a.vzw" in the
// folder found. *out is written only when every component was found.
bool WalkComponents(const std::string& start, std::string_view path, std::string* out) {
    std::string current = start;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        const std::string component(path.substr(pos, end - pos));
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // Kept in the path for the system to resolve, not cancelled against the previous
            // component, which could be a symbolic link to a folder elsewhere.
            current = Join(current.empty() ? "." : current, "..");
            continue;
        }
        std::string real;
        if (!FindEntry(current, component, &real)) return false;
        current = Join(current, real);
    }
    *out = current.empty() ? "." : current;
    return true;
}

// Greedy matching that remembers the last '*' and, on a mismatch, lets it take one more character.
// With "*ab" and "aab", the 'b' fails at the second 'a', the star takes the first 'a', and "ab"
// then matches the rest.
bool Glob(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || UpperChar(pattern[p]) == UpperChar(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::string CurrentDirectory() {
    std::string buffer(PATH_MAX, '\0');
    if (!getcwd(buffer.data(), buffer.size())) return ".";
    // Cuts the PATH_MAX buffer down to the text; otherwise the padding zeros would stay part of
    // the string.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::string ToSlashes(const vzString& name) {
    std::string path = Utf8FromWide(name);
    // Works on UTF-8 because the bytes of a multi-byte character are all 0x80 or above and cannot
    // equal '\\'.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string Join(const std::string& base, const std::string& path) {
    if (base.empty() || (!path.empty() && path[0] == '/')) return path;
    if (base.back() == '/') return base + path;
    return base + "/" + path;
}

bool ResolveExisting(const std::string& base, const vzString& name, std::string* realPath) {
    const std::string path = ToSlashes(name);
    // A zero character inside the name would end it early at c_str(), and stat would test a
    // shorter path than the one asked for.
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    // The spelling as given, when it exists, needs no listing.
    const std::string direct = Join(base, path);
    struct stat st {};
    if (stat(direct.c_str(), &st) == 0) {
        *realPath = direct;
        return true;
    }
    // The start folder "/" already stands for the leading slash, so the walk gets the path without
    // it.
    return WalkComponents(StartFolder(base, path), path[0] == '/' ? std::string_view(path).substr(1) : path, realPath);
}

bool ResolveForWrite(const std::string& base, const vzString& name, std::string* realPath) {
    const std::string path = ToSlashes(name);
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) return false;
    const size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf == "." || leaf == "..") return false;

    std::string folder;
    // A slash at position 0 has its own case because the text before it is empty, and
    // ResolveExisting refuses an empty name.
    if (slash == std::string::npos) {
        folder = base;
    } else if (slash == 0) {
        folder = "/";
    } else {
        const std::string folderPath = path.substr(0, slash);
        if (!ResolveExisting(base, WideFromUtf8(folderPath), &folder)) return false;
        struct stat st {};
        // ResolveExisting also succeeds for a plain file, which cannot hold the new entry.
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    std::string real;
    // Reusing an existing entry's spelling makes a write to "SAVE.DAT" replace "save.dat" instead
    // of adding a second file beside it.
    if (!FindEntry(folder, leaf, &real)) real = leaf;
    *realPath = Join(folder, real);
    return true;
}

// Returns a copy made under the lock, so the caller's list is unaffected by later rescans.
std::vector<std::string> ListDirectory(const std::string& realFolder) {
    Cache& cache = TheCache();
    vzLock lock(cache.lock);
    const Listing* listing = CurrentListing(cache, realFolder);
    return listing ? listing->names : std::vector<std::string>{};
}

bool IsRegularFile(const std::string& realPath) {
    struct stat st {};
    return stat(realPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FindPatternMatch(std::string_view pattern, std::string_view name) {
    // "*." becomes "*" once names with a dot are ruled out: "README" matches, "a.txt" does not.
    if (pattern.size() > 1 && pattern.back() == '.') {
        if (name.find('.') != std::string_view::npos) return false;
        return Glob(pattern.substr(0, pattern.size() - 1), name);
    }
    if (Glob(pattern, name)) return true;
    // For "*.*" and "README" the plain match fails for want of a dot, so the name is tried against
    // "*".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return Glob(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

uint64_t ScanCount() { return g_scans.load(std::memory_order_relaxed); }

void ClearCache() {
    Cache& cache = TheCache();
    vzLock lock(cache.lock);
    cache.folders.clear();
}

// Judges the text alone; an empty name passes, and a colon anywhere is refused.
bool StaysInsideFolder(const vzString& name) {
    if (!name.empty() && (name[0] == u'\\' || name[0] == u'/')) return false;
    size_t start = 0;
    // Runs one step past the end so that the last component is checked too. In "a\..\b" the
    // separator at 4 closes the component begun at 2, whose length 2 and two dots refuse the name;
    // "..." has length 3 and passes.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] == u':') return false;
        if (i < name.size() && name[i] != u'\\' && name[i] != u'/') continue;
        if (i - start == 2 && name[start] == u'.' && name[start + 1] == u'.') return false;
        start = i + 1;
    }
    return true;
}

}  // namespace vzPath
