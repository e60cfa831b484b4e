/*
 * Appends log lines to an RTF document while keeping its closing brace at the very end. The
 * constructor writes the colour table and that brace; each Write then moves back over the brace,
 * overwrites it with the text from FormatLine, which brings a new one, and flushes. The header and
 * every formatted line must therefore end in the same three bytes.
 */
#include "engine/core/rtf_console.h"

#include <cmath>
#include <string>

namespace {

struct Colour {
    float r, g, b;
};

// Colours 1 to 7 of the document's table (0 is the reader's default).
constexpr Colour kColours[7] = {
    {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
    {0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f},
};

int Component(float value) { return static_cast<int>(std::lround(value * 255.0f)); }

void WriteNarrow(vzFileWriter& out, const std::string& text) {
    out.Write(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

vzRTFConsole::vzRTFConsole(const vzString& fileName) : out_(fileName) {
    name = u"vzEngine RTF console";
    // The lone semicolon after colortbl fills entry 0, so the first colour, red, becomes entry 1
    // and matches the escape ^1.
    std::string header = "{\\rtf1\r\n{\\colortbl;";
    for (const Colour& c : kColours)
        header += "\\red" + std::to_string(Component(c.r)) + "\\green" + std::to_string(Component(c.g)) + "\\blue" +
                  std::to_string(Component(c.b)) + ";";
    header += "}\r\n}\r\n";
    WriteNarrow(out_, header);
    out_.Flush();
}

vzRTFConsole::~vzRTFConsole() = default;

vzString vzRTFConsole::FormatLine(const vzString& text) {
    vzString line = u"\\cf0 ";
    const size_t end = std::min(text.size(), static_cast<size_t>(text.ZeroTerminatedLength()));
    // For example, ^1a{b gives \cf0 \cf1 a\{b before the ending, while ^9x gives only x after
    // \cf0, since 9 is outside the table.
    for (size_t i = 0; i < end; ++i) {
        const char16_t c = text[i];
        if (c == u'^') {
            if (i + 1 >= end) {
                line += u'^';
            } else if (text[i + 1] == u'^') {
                line += u'^';
                ++i;
            } else {
                // Only the table's colours 0 to 7 are written; a caret before any other character
                // hides both, as every other sink shows it.
                const char16_t code = text[i + 1];
                if (code >= u'0' && code <= u'7') line += Format("\\cf%d ", static_cast<int>(code - u'0'));
                ++i;
            }
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            line += u'\\';
            line += c;
        } else {
            line += c;
        }
    }
    line += u"\\par\r\n}\r\n";
    return line;
}

void vzRTFConsole::Write(const vzString& text) {
    out_.Skip(-3);  // back over "}" CR LF
    WriteNarrow(out_, NarrowFromWide(FormatLine(text)));
    out_.Flush();
}
