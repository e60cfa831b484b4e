// The one place where the engine's file names meet the file system. Names are written the
// Windows way ("Maps\World.VZW", any letter case); here '\' becomes '/' and every component is
// matched case-insensitively (ASCII letters, as the engine upper-cases) against the real
// directory. Names on disk are UTF-8. An exact spelling that exists wins; otherwise the first of the matching names in
// byte order.
//
// Directory listings are cached per folder and checked against the folder's modification time
// on use, so repeated look-ups do not rescan while new and removed files are still seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/string.h"

namespace vzPath {

// The process's working directory ("." when it cannot be read).
std::string CurrentDirectory();

// The name as a path with '/' separators, in UTF-8 as the file system spells names.
std::string ToSlashes(const vzString& name);

// Joins a base folder and a relative path; an absolute path or an empty base gives the path.
std::string Join(const std::string& base, const std::string& path);

// The real path of an existing file or folder named by name, relative to base (the working
// directory when base is empty); false when some component does not exist.
bool ResolveExisting(const std::string& base, const vzString& name, std::string* realPath);

// The real path to create or replace a file at: the folders must exist (found in any case);
// the last component is an existing entry's spelling when there is one, the name's own
// spelling otherwise. False when a folder is missing or the name ends in a separator.
bool ResolveForWrite(const std::string& base, const vzString& name, std::string* realPath);

// Whether a name read from a file or a peer stays inside the folder it is taken relative to: not
// absolute (no leading separator, no drive), and no ".." component ('\' and '/' both separate).
bool StaysInsideFolder(const vzString& name);

// The names in a real folder (no "." or ".."), in byte order; empty when it cannot be listed.
std::vector<std::string> ListDirectory(const std::string& realFolder);

// True when the real path is a regular file.
bool IsRegularFile(const std::string& realPath);

// Windows find-file matching of one name against a pattern, ignoring ASCII letter case: '*' any
// run of characters, '?' any one character, a pattern ending in "." matches names without a
// dot ("*." finds extension-less names), and ".*" at the end also matches names without a dot.
bool FindPatternMatch(std::string_view pattern, std::string_view name);

// Number of directory scans since the process started (for the cache's tests and benchmark).
uint64_t ScanCount();
// Drops every cached listing.
void ClearCache();

}  // namespace vzPath
