// The one expat parse loop of the engine's XML readers.
#include "engine/render/xml_elements.h"

#include <expat.h>

#include <climits>

bool ParseXmlElements(const char* bytes, size_t count, void* user, vzXmlStartHandler start,
                      const std::function<void()>& ready) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return false;
    XML_SetUserData(parser, user);
    // Only start elements are of interest, so the end handler does nothing.
    XML_SetElementHandler(parser, start, [](void*, const char*) {});
    if (ready) ready();
    // Parsed in parts when the text is larger than one call can take.
    bool ok = true;
    size_t done = 0;
    // The body runs once even for an empty text: expat needs a final call to report that no
    // element was found.
    do {
        const size_t part = count - done > static_cast<size_t>(INT_MAX) ? static_cast<size_t>(INT_MAX) : count - done;
        // Only the last part may carry the final flag, as expat accepts no text after it.
        const bool last = done + part == count;
        if (XML_Parse(parser, bytes ? bytes + done : "", static_cast<int>(part), last ? 1 : 0) == XML_STATUS_ERROR) {
            ok = false;
            break;
        }
        done += part;
    } while (done < count);
    XML_ParserFree(parser);
    return ok;
}

// Bytes outside A to Z, including those of UTF-8 sequences, pass through unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool BeginsWithNoCase(std::string_view value, std::string_view keyword) {
    if (value.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        if (LowerAscii(value[i]) != LowerAscii(keyword[i])) return false;
    }
    return true;
}

bool ContainsNoCase(std::string_view value, std::string_view keyword) {
    // Adding on the left avoids an unsigned underflow when the keyword is longer than the value.
    // An empty keyword is found in every value.
    for (size_t i = 0; i + keyword.size() <= value.size(); ++i) {
        if (BeginsWithNoCase(value.substr(i), keyword)) return true;
    }
    return false;
}
