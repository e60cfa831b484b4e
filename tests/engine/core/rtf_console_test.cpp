/*
 * Compares the console's file byte for byte with hand-written RTF. Write turns ^ colour codes into
 * \cf words, escapes backslashes and braces, and puts the closing brace after the new line, so the
 * file is a complete document between writes. The tests use the console directly, then as a sink
 * of a vzLogger that filters by level, and last with a path whose folder does not exist.
 */
#include "engine/core/rtf_console.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

// The empty entry before the first semicolon is colour 0, the default; red to black follow as 1 to
// 7, so ^8 and ^9 have no entry to select.
const std::string kHeader =
    "{\\rtf1\r\n{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;"
    "\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green0\\blue255;\\red0\\green0\\blue0;}\r\n";
const std::string kClose = "}\r\n";

// Braces balance (escaped ones aside) and the document ends with its closing brace.
bool IsCompleteRtf(const std::string& doc) {
    int depth = 0;
    for (size_t i = 0; i < doc.size(); ++i) {
        if (doc[i] == '\\') {
            ++i;
            continue;
        }
        if (doc[i] == '{') ++depth;
        if (doc[i] == '}' && --depth < 0) return false;
    }
    // The size is tested before the subtraction, which would wrap around for a document shorter
    // than three bytes.
    return depth == 0 && doc.size() >= 3 && doc.compare(doc.size() - 3, 3, kClose) == 0;
}

}  // namespace

TEST(RTFConsole, HeaderAndLinesAreByteExact) {
    TempFolder dir;
    vzRTFConsole console(dir.Wide("CONSOLE.RTF"));
    EXPECT_EQ(console.name, vzString(u"vzEngine RTF console"));
    EXPECT_EQ(dir.Get("CONSOLE.RTF"), kHeader + kClose);

    // After \cf7 in the first case come two spaces: one ends the control word, the other is text.
    // ^^ writes one caret, and a lone caret at the end of a line is kept.
    struct Case {
        const char16_t* text;
        const char* line;
    } const cases[] = {
        {u"^1Word^7 ^^", "\\cf0 \\cf1 Word\\cf7  ^\\par\r\n"},
        {u"ends in ^", "\\cf0 ends in ^\\par\r\n"},
        {u"C:\\Game", "\\cf0 C:\\\\Game\\par\r\n"},
        {u"{brace} } {", "\\cf0 \\{brace\\} \\} \\{\\par\r\n"},
        {u"caf\u00E9", "\\cf0 caf\xE9\\par\r\n"},
        {u"^", "\\cf0 ^\\par\r\n"},
        // Colours beyond the table and carets before other characters write no colour word.
        {u"a^8b^9c^Ad^-e^ f^0g", "\\cf0 abcdef\\cf0 g\\par\r\n"},
    };
    std::string expected = kHeader;
    for (const Case& c : cases) {
        console.Write(c.text);
        expected += c.line;
        const std::string doc = dir.Get("CONSOLE.RTF");
        EXPECT_EQ(doc, expected + kClose);
        EXPECT_TRUE(IsCompleteRtf(doc)) << NarrowFromWide(c.text);
    }
    // Text after a zero character is not written.
    EXPECT_EQ(vzRTFConsole::FormatLine(vzString(u"ab\0cd", 5)), vzString(u"\\cf0 ab\\par\r\n}\r\n"));
}

TEST(RTFConsole, ReceivesTheLinesItsLevelAdmits) {
    TempFolder dir;
    vzLogger logger;
    auto* console = new vzRTFConsole(dir.Wide("Console.RTF"));
    logger.AddSink(console);
    logger.SetLevel(1);
    logger.Print(2, "dropped %d", 2);
    logger.Print(1, "kept %s {%d}", u"text", 1);
    EXPECT_EQ(dir.Get("Console.RTF"), kHeader + "\\cf0 kept text \\{1\\}\\par\r\n" + kClose);
    // The logger deletes its sinks.
}

TEST(RTFConsole, UnwritableFileWritesNothing) {
    TempFolder dir;
    vzRTFConsole console(dir.Wide("Missing\\Console.RTF"));
    console.Write(u"line");
    EXPECT_FALSE(std::filesystem::exists(dir / "Missing"));
}
