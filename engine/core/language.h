// Language tables: every text the player reads is fetched by an integer key. Language files
// "Misc\*.VZL" hold the keyed texts, scrambled:
//
//   "VZ2", int32, int32 (neither checked), int32 kind (0 8-bit texts, 1 16-bit texts, anything
//   else: no entries), int32 entry count, then per entry int32 key and a narrow (kind 0) or wide
//   (kind 1) string (stream.h). 8-bit texts are Windows-1252.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/string.h"

using vzLanguageTable = std::map<int32_t, vzString>;

// The scrambling of stored texts; its own inverse. Kind 0 texts hold one Windows-1252 byte per
// character (as 0..255), kind 1 texts 16-bit characters.
vzString ScrambleLanguageText(const vzString& text, int32_t kind);
vzString UnscrambleLanguageText(const vzString& stored, int32_t kind);

// The current-language record.
class vzLanguage {
public:
    // Every distinct character of 256 or more in the texts of the last 16-bit file loaded, in
    // order of first appearance (the fonts add them to their glyph sets); empty after an 8-bit
    // file.
    std::vector<char16_t> extraCharacters;
    vzLanguageTable* table = nullptr;
    vzString name = u"None";

    // Reads a ".VZL" file into the table (a key already there keeps its text) and returns the
    // record of that file. A file that is missing or not a language file logs
    // "%s is NOT a VZL File" and adds nothing; counts that do not fit the file log
    // "%s is damaged" and only what the file holds is read.
    static vzLanguage Load(const vzString& fileName, vzLanguageTable& table);

    // The key's text; a missing key gets the placeholder "Undefined key ^1<key>^7" (logged once
    // at kLogNotice). Null without a table.
    const vzString* Get(int32_t key);
};

// The languages of the process: the storage every load goes into, the current record and the
// names of the language files ("Misc\" and the file name as the sources give it).
class vzLanguages {
public:
    static vzLanguages& Instance();

    vzLanguages();
    vzLanguages(const vzLanguages&) = delete;
    vzLanguages& operator=(const vzLanguages&) = delete;

    // Lists "Misc\*.VZL" through the file sources (sorted).
    void FindLanguageFiles();
    const std::vector<vzString>& Names() const { return names_; }

    // Loads the index-th language in place of the current one: the table is emptied, the
    // selected file is read, then language 0 fills only the keys it lacks (a partial
    // translation still shows every text). The extra characters are the selected file's, then
    // those of the filled-in texts when language 0 has 16-bit texts. An index out of range does
    // nothing.
    void SelectLanguage(int32_t index);
    // Matches the whole stored name or the bare file name without folder and extension
    // ("English" selects "Misc\English.VZL"), ignoring case. False when none matches.
    bool SelectLanguageByName(const vzString& name);

    const vzString* Get(int32_t key) { return current_.Get(key); }
    vzLanguage& Current() { return current_; }
    vzLanguageTable& Table() { return table_; }

private:
    vzLanguageTable table_;
    vzLanguage current_;
    std::vector<vzString> names_;
};
