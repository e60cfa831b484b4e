/*
 * Writes a language file field by field in the order in which vzLanguage::Load reads it back, so
 * the two must change together.
 */
#include "engine/core/language_writer.h"

#include "engine/core/language.h"
#include "engine/core/stream.h"

bool WriteLanguageFile(const vzString& fileName, int32_t kind, const std::vector<vzLanguageEntry>& entries) {
    vzFileWriter out(fileName);
    if (!out.IsOpen()) return false;
    out.Write("VZ2", 3);
    out.WriteInt(1);
    out.WriteInt(0);
    out.WriteInt(kind);
    out.WriteInt(static_cast<int32_t>(entries.size()));
    for (const vzLanguageEntry& entry : entries) {
        out.WriteInt(entry.key);
        // Scrambled text by text, each from position 0, because the key depends on the position
        // within the text.
        const vzString stored = ScrambleLanguageText(entry.text, kind);
        if (kind == 0)
            out.WriteString(stored);
        else
            out.WriteWideString(stored);
    }
    return true;
}
