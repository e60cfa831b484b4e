/*
 * Loads scrambled language files into one shared table of texts by key and answers lookups from
 * it. FindLanguageFiles has to run first, because both ways of selecting a language work on the
 * list it builds, and selecting by name ends in SelectLanguage. That empties the table, loads the
 * chosen file and fills the gaps from the first listed file. Get reads the same table and adds a
 * placeholder for a key it lacks, so the table can also grow between loads.
 */
#include "engine/core/language.h"

#include <algorithm>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"

namespace {

// The sum wraps at 256: position 0 gives 167, position 1 gives 196 and position 4 gives 283 - 256
// = 27.
uint8_t Key8(size_t i) { return static_cast<uint8_t>(0xA7u + 29u * static_cast<uint32_t>(i)); }
char16_t Key16(size_t i) { return static_cast<char16_t>(0x5AC3u + 0x2F1Du * static_cast<uint32_t>(i)); }

// Smallest stored entry: the key and the text's count.
constexpr int64_t kMinEntryBytes = 8;

void TrimTrailing(vzString& text) {
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\0')) text.pop_back();
}

// File name without folder and extension.
vzString BareName(const vzString& path) {
    const size_t slash = path.find_last_of(u"\\/");
    vzString bare = slash == vzString::npos ? path : vzString(path.substr(slash + 1));
    // Searched after the folder is cut off, so a dot in a folder name is not taken for the
    // extension: "Misc\English.VZL" becomes "English.VZL", then "English".
    const size_t dot = bare.rfind(u'.');
    if (dot != vzString::npos) bare.resize(dot);
    return bare;
}

}  // namespace

vzString ScrambleLanguageText(const vzString& text, int32_t kind) {
    vzString out(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        if (kind == 0)
            out[i] = static_cast<char16_t>(AnsiByteFromWide(text[i]) ^ Key8(i));
        else
            out[i] = static_cast<char16_t>(text[i] ^ Key16(i));
    }
    return out;
}

// For kind 0 the key comes off before the byte is widened, because scrambling applied it to the
// byte and not to the wide character.
vzString UnscrambleLanguageText(const vzString& stored, int32_t kind) {
    vzString out(stored.size(), u'\0');
    for (size_t i = 0; i < stored.size(); ++i) {
        if (kind == 0)
            out[i] = WideFromAnsiByte(static_cast<uint8_t>(stored[i] ^ Key8(i)));
        else
            out[i] = static_cast<char16_t>(stored[i] ^ Key16(i));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// vzLanguage

vzLanguage vzLanguage::Load(const vzString& fileName, vzLanguageTable& table) {
    vzLanguage record;
    record.table = &table;
    record.name = fileName;

    vzStreamPtr stream = OpenFile(fileName);
    if (stream->ReadByte() != 'V' || stream->ReadByte() != 'Z' || stream->ReadByte() != '2') {
        LogPrint("%s is NOT a VZL File", fileName);
        return record;
    }
    stream->ReadInt();
    stream->ReadInt();
    const int32_t kind = stream->ReadInt();
    int32_t count = stream->ReadInt();
    if (kind != 0 && kind != 1) return record;

    const int64_t remaining = std::max<int64_t>(stream->Remaining(), 0);
    // Bounds the count by what the file could hold at best. With 20 bytes left at most 20 / 8 = 2
    // entries fit, so a count of 5 is cut to 2, and a negative one to 0.
    bool damaged = count < 0 || count > remaining / kMinEntryBytes;
    if (damaged) count = static_cast<int32_t>(std::clamp<int64_t>(count, 0, remaining / kMinEntryBytes));

    std::vector<char16_t> extra;
    for (int32_t i = 0; i < count; ++i) {
        // Entries with text take more than the minimum, so the bytes can run out before the
        // bounded count does.
        if (stream->Remaining() < kMinEntryBytes) {
            damaged = true;
            break;
        }
        const int32_t key = stream->ReadInt();
        vzString text = UnscrambleLanguageText(kind == 0 ? stream->ReadString() : stream->ReadWideString(), kind);
        // Trimming has to follow unscrambling: before it, a trailing space is stored as some other
        // character that depends on its position.
        TrimTrailing(text);
        // Reads the text before it is moved into the table, and also counts texts whose key is
        // already taken there.
        if (kind == 1)
            for (char16_t c : text)
                if (c >= 256 && std::find(extra.begin(), extra.end(), c) == extra.end()) extra.push_back(c);
        table.emplace(key, std::move(text));  // a key loaded first keeps its text
    }
    if (damaged) LogPrint("%s is damaged", fileName);
    record.extraCharacters = std::move(extra);
    return record;
}

const vzString* vzLanguage::Get(int32_t key) {
    if (!table) return nullptr;
    auto it = table->find(key);
    if (it != table->end()) return &it->second;
    LogPrintLevel2("vzEngine: Requested key %d is not in language", key);
    // Storing the placeholder makes the next lookup of this key succeed without logging. The
    // returned pointer survives later insertions, as map nodes do not move, but not the clearing
    // of the table in SelectLanguage.
    return &table->emplace(key, Format("Undefined key ^1%d^7", key)).first->second;
}

// ---------------------------------------------------------------------------------------------
// vzLanguages

vzLanguages& vzLanguages::Instance() {
    static vzLanguages* languages = new vzLanguages;  // used until the process ends
    return *languages;
}

vzLanguages::vzLanguages() { current_.table = &table_; }

void vzLanguages::FindLanguageFiles() {
    names_.clear();
    for (const vzString& file : FindFiles(u"Misc\\*.VZL")) names_.push_back(u"Misc\\" + file);
}

void vzLanguages::SelectLanguage(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(names_.size())) return;
    const vzString& name = names_[static_cast<size_t>(index)];
    table_.clear();
    vzLanguage loaded = vzLanguage::Load(name, table_);
    std::vector<char16_t> extra = std::move(loaded.extraCharacters);
    if (index != 0) {
        // Language 0 fills the keys the selected file lacks; their characters join the list.
        vzLanguageTable fallback;
        const vzLanguage first = vzLanguage::Load(names_[0], fallback);
        const std::vector<char16_t>& firstExtra = first.extraCharacters;  // empty for 8-bit texts
        for (auto& [key, text] : fallback) {
            // If the selected file has keys 1 and 2 and language 0 has 1, 2 and 3, only key 3 goes
            // in. The text has been moved from, so the loop below reads it through the iterator.
            auto [it, inserted] = table_.emplace(key, std::move(text));
            if (!inserted) continue;
            // Testing against the first file's own list keeps 8-bit fallback texts out, even
            // though Windows-1252 has characters above 255, such as the euro sign.
            for (char16_t c : it->second)
                if (std::find(firstExtra.begin(), firstExtra.end(), c) != firstExtra.end() &&
                    std::find(extra.begin(), extra.end(), c) == extra.end())
                    extra.push_back(c);
        }
    }
    current_.extraCharacters = std::move(extra);
    current_.name = name;
    LogPrintLevel3("ENGINE: Language = %s", name);
}

bool vzLanguages::SelectLanguageByName(const vzString& name) {
    const vzString wanted = name.Upper();
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].Upper() == wanted || BareName(names_[i]).Upper() == wanted) {
            SelectLanguage(static_cast<int32_t>(i));
            // True means that a name matched; a file that then fails to load is only logged.
            return true;
        }
    }
    return false;
}
