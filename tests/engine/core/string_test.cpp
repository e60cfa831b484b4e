/*
 * Pins down the wide string class, the formatter and the conversions between UTF-16, the ANSI code
 * page and UTF-8. Most groups are about edges: a search without a match, a range past the end, a
 * number with trailing text, a result that just fits its buffer. The conversion tests go in both
 * directions with the same tables where the text is well formed, and use separate tables for input
 * that must turn into replacement characters. Expected values are exact, so a change of a boundary
 * by one shows up here.
 */
#include "engine/core/string.h"

#include <gtest/gtest.h>

// The second argument counts occurrences from 1. A failed forward search gives the length and a
// failed backward one gives -1, so callers cannot use one test for both.
TEST(String, SearchFindsNthOccurrenceOrEnd) {
    const vzString s = u"a b c";
    EXPECT_EQ(s.FindChar(u' ', 1), 1);
    EXPECT_EQ(s.FindChar(u' ', 2), 3);
    EXPECT_EQ(s.FindChar(u' ', 3), 5);  // none: the length
    EXPECT_EQ(s.FindLastChar(u' ', 1), 3);
    EXPECT_EQ(s.FindLastChar(u' ', 2), 1);
    EXPECT_EQ(s.FindLastChar(u' ', 3), -1);

    const vzString run = u"aaa";
    EXPECT_EQ(run.Find(u"aa", 1), 0);
    EXPECT_EQ(run.Find(u"aa", 2), 1);  // occurrences overlap
    EXPECT_EQ(run.Find(u"aa", 3), 3);
    // The length rule holds for an empty string too, so 0 here means not found.
    EXPECT_EQ(vzString().Find(u"x"), 0);
    EXPECT_EQ(run.FindLast(u"aa", 1), 1);
    EXPECT_EQ(run.FindLast(u"aa", 2), 0);
    EXPECT_EQ(run.FindLast(u"b", 1), -1);
}

TEST(String, EditingClipsAndTrims) {
    const vzString s = u"abcd";
    // The count is cut to what the text holds, and a start past the end gives an empty string
    // instead of an error.
    EXPECT_EQ(s.Mid(2, 100), u"cd");
    EXPECT_EQ(s.Mid(5, 1), u"");
    EXPECT_EQ(s.Mid(1, 2), u"bc");
    EXPECT_EQ(s.Tail(1), u"bcd");
    EXPECT_EQ(s.Tail(9), u"");
    EXPECT_EQ(vzString(u"   ").Trim(), u"");
    vzString padded(u"  x y ");
    // A zero at the end counts as trimmable, just like a space.
    padded.push_back(0);
    EXPECT_EQ(padded.Trim(), u"x y");
    // Trim returned a copy: padded still has 7 units, and dropping the two leading spaces leaves
    // 5, with the last space and the zero kept. Had Trim worked in place, this would be 3.
    EXPECT_EQ(padded.TrimLeft().size(), 5u);
    EXPECT_EQ(vzString(u"  x ").TrimRight(), u"  x");
    EXPECT_TRUE(s.StartsWith(u"ab"));
    EXPECT_FALSE(s.StartsWith(u"abcde"));
    EXPECT_TRUE(s.EndsWith(u"cd"));
    EXPECT_FALSE(s.EndsWith(u"xabcd"));
}

TEST(String, UpperCasesAsciiLettersOnly) {
    vzString s = u"abz\u00e9\u00fcAZ1";
    s.ToUpper();
    EXPECT_EQ(s, u"ABZ\u00e9\u00fcAZ1");
}

// Parsing stops at the first character that does not fit and keeps what came before it. The prefix
// "0x" is accepted by ToHex alone, so "0x1f" is 31 there and 0 for ToInt and ToFloat. ToInt stops
// at INT32_MAX, while eleven nines read as hex leave eight digits, 0x99999999. A minus sign gives
// 0 in ToHex.
TEST(String, NumbersFollowTheCRules) {
    struct Case {
        const char16_t* text;
        int32_t i;
        float f;
        uint32_t hex;
    } cases[] = {
        {u"0x1f", 0, 0.0f, 31},        {u"1G2", 1, 1.0f, 1}, {u"G12", 0, 0.0f, 0},
        {u"  -42abc", -42, -42.0f, 0}, {u"+7", 7, 7.0f, 0},  {u"3.25e1", 3, 32.5f, 0x3},
        {u"ff", 0, 0.0f, 255},         {u"", 0, 0.0f, 0},    {u"99999999999", INT32_MAX, 99999999999.0f, 0x99999999},
    };
    for (const Case& c : cases) {
        const vzString s = c.text;
        EXPECT_EQ(s.ToInt(), c.i) << std::string(s.begin(), s.end());
        EXPECT_FLOAT_EQ(s.ToFloat(), c.f) << std::string(s.begin(), s.end());
        EXPECT_EQ(s.ToHex(), c.hex) << std::string(s.begin(), s.end());
    }
    // The argument is the index to start at; one past the text yields 0.
    EXPECT_EQ(vzString(u"x=12").ToInt(2), 12);
    EXPECT_EQ(vzString(u"x=12").ToInt(9), 0);
}

TEST(String, AnsiCodePageRoundTrip) {
    // Every byte of the code page comes back unchanged.
    std::string all;
    // Starts at 1 because the text is passed on as a C string, which a zero byte would end. Byte b
    // therefore sits at index b - 1, as the lookups below use it.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    const vzString wide = WideFromNarrow(all.c_str());
    ASSERT_EQ(wide.size(), 255u);
    EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
    EXPECT_EQ(wide[0xE9 - 1], u'\u00E9');
    EXPECT_EQ(NarrowFromWide(wide), all);
    // Characters outside the code page become '?'.
    EXPECT_EQ(NarrowFromWide(u"a\u4E2Db"), "a?b");
    EXPECT_EQ(WideFromNarrow("abcdef", 3), u"abc");
    EXPECT_EQ(vzString::FromNarrow("caf\xE9"), u"caf\u00E9");
}

TEST(String, ZeroTerminatedLength) {
    vzString s(8, u'\0');
    // The string keeps its size of 8; the length asked for ends at the first zero, after "hi".
    // Without a zero it is the full size.
    s[0] = u'h';
    s[1] = u'i';
    EXPECT_EQ(s.ZeroTerminatedLength(), 2);
    EXPECT_EQ(vzString(u"abc").ZeroTerminatedLength(), 3);
}

TEST(Format, ConversionsTakeWideAndNarrowText) {
    const vzString name = u"Caf\u00e9";
    EXPECT_EQ(Format("%s is %d", name, 42), u"Caf\u00e9 is 42");
    EXPECT_EQ(Format("%s", "plain"), u"plain");
    EXPECT_EQ(Format("%.2f|%5d|%-5d|%05d", 3.14159, 42, 42, 42), u"3.14|   42|42   |00042");
    EXPECT_EQ(Format("%x %X %u %c %%", 255, 255u, 7u, 'A'), u"ff FF 7 A %");
    // Precision cuts before width pads: "Caf" is three characters, so five spaces fill the field
    // of 8. The accented letter falls outside the precision.
    EXPECT_EQ(Format("%8.3s|%-4s|", name, "ab"), u"     Caf|ab  |");
    EXPECT_EQ(Format("%I64d %lld", int64_t{1} << 40, int64_t{-5}), u"1099511627776 -5");
    EXPECT_EQ(Format("%d", -1), u"-1");
    EXPECT_EQ(Format("%u", -1), u"4294967295");
    // The star takes its width from the arguments, so 4 is the width and 7 the value.
    EXPECT_EQ(Format("%*d", 4, 7), u"   7");
    // A conversion without an argument prints as 0 here, unlike printf in C, where that is
    // undefined.
    EXPECT_EQ(Format("no args %d"), u"no args 0");
    vzString wide;
    FormatStringWide(wide, u"%s/%s", vzString(u"a"), u"b");
    EXPECT_EQ(wide, u"a/b");
}

// The limit is 1024 characters including the terminator, so 1023 is the longest result. Longer
// output is dropped whole, not cut: 1020 characters plus "123" fit, while 1020 plus "1234" give an
// empty string.
TEST(Format, ResultOfTheBufferSizeOrMoreIsEmpty) {
    const std::string fits(1023, 'x');
    const std::string full(1024, 'x');
    EXPECT_EQ(Format("%s", fits.c_str()).size(), 1023u);
    EXPECT_TRUE(Format("%s", full.c_str()).empty());
    EXPECT_TRUE(Format("%2000d", 1).empty());
    EXPECT_EQ(Format((fits.substr(0, 1020) + "%d").c_str(), 123).size(), 1023u);
    EXPECT_TRUE(Format((fits.substr(0, 1020) + "%d").c_str(), 1234).empty());
}

TEST(String, Utf8AndUtf16ConvertBothWays) {
    struct Case {
        const char16_t* wide;
        const char* utf8;
    } const cases[] = {
        {u"Maps\\World.VZW", "Maps\\World.VZW"},
        {u"Zo\u00EB", "Zo\xC3\xAB"},  // a player's name
        {u"Caf\u00E9 \u20AC", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {u"\u65E5\u672C\\\uFF21.VZL", "\xE6\x97\xA5\xE6\x9C\xAC\\\xEF\xBC\xA1.VZL"},
        {u"\xD83D\xDE00!", "\xF0\x9F\x98\x80!"},  // U+1F600: a surrogate pair
        {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last character
        {u"\x07FF\x0800\xFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},  // each length's edges
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8FromWide(c.wide), c.utf8) << c.utf8;
        EXPECT_EQ(WideFromUtf8(c.utf8), vzString(c.wide)) << c.utf8;
    }
    // A zero inside the text is a character like any other.
    EXPECT_EQ(WideFromUtf8(std::string_view("a\0b", 3)), vzString(u"a\0b", 3));
    // Passing the length 3 keeps the zero inside; without it the view would end after "a".
    EXPECT_EQ(Utf8FromWide(std::u16string_view(u"a\0b", 3)), std::string("a\0b", 3));

    // Every scalar value survives the round trip.
    for (uint32_t c = 1; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 97)) {
        // Surrogate codes are not characters and cannot be encoded alone, so they are left out.
        // Above 0xFFFF the loop samples one value in 97 to stay quick.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        vzString w;
        if (c < 0x10000) {
            w.push_back(static_cast<char16_t>(c));
        } else {
            // Builds the pair by hand, apart from the code under test. For U+1F600, subtracting
            // 0x10000 leaves 0xF600; its upper bits are 0x3D, giving 0xD83D, and its low ten bits
            // are 0x200, giving 0xDE00.
            w.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            w.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        ASSERT_EQ(WideFromUtf8(Utf8FromWide(w)), w) << c;
    }
}

// A surrogate without its partner becomes U+FFFD by itself, and the unit after it is looked at
// afresh, so a valid pair directly behind a stray one still converts.
TEST(String, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::u16string wide;
        std::string utf8;
    } const cases[] = {
        {u"a\xD83D", "a" + r},  // a high surrogate at the end
        {u"\xD83Dx", r + "x"},
        {u"\xDE00\xD83D", r + r},  // the pair reversed
        {u"\xD83D\xD83D\xDE00", r + "\xF0\x9F\x98\x80"},  // the second high one pairs
        {u"x\xDFFFy", "x" + r + "y"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8FromWide(c.wide), c.utf8);
}

// A sequence that starts well but breaks off costs one replacement for the part that was still
// valid. A byte that could not follow the lead is judged again on its own: after E0 the next byte
// must be A0 or higher, so E0 80 AF gives three.
TEST(String, IllFormedUtf8GivesOneReplacementPerMaximalPart) {
    const char16_t r = 0xFFFD;
    // The literal before "A" is split because A is a hex digit and would be swallowed by the
    // escape in front of it.
    struct Case {
        std::string utf8;
        std::u16string wide;
    } const cases[] = {
        {"\x80", {r}},  // a lone continuation byte
        {"a\xBF\x80z", {u'a', r, r, u'z'}},
        {"\xC0\xAF", {r, r}},  // overlong '/': C0 and C1 never begin a character
        {"\xE0\x80\xAF", {r, r, r}},  // overlong three-byte form
        {"\xF0\x80\x80\xAF", {r, r, r, r}},
        {"\xED\xA0\x80", {r, r, r}},  // an encoded surrogate
        {"\xF4\x90\x80\x80", {r, r, r, r}},  // past U+10FFFF
        {"\xF5\x80", {r, r}},
        {"\xFF\xFE", {r, r}},
        {"\xE2\x82", {r}},  // cut short at the end: one for the whole part
        {"\xE2\x82"
         "A",
         {r, u'A'}},  // the byte that does not fit starts the next character
        {"\xF0\x9F\x98", {r}},
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", {r, 0xD83D, 0xDE00}},
        {"\xC3"
         "\xC3\xAB",
         {r, 0x00EB}},
    };
    for (const Case& c : cases) EXPECT_EQ(WideFromUtf8(c.utf8), c.wide) << testing::PrintToString(c.utf8);

    // Nothing past the end of the view is read, even when the bytes there would complete it.
    const std::string euro = "ab\xE2\x82\xAC";
    // The views end one and two bytes into the euro sign while its remaining bytes lie right
    // behind them in memory. Reading on would yield the euro sign instead of one replacement.
    EXPECT_EQ(WideFromUtf8(std::string_view(euro.data(), 3)), (std::u16string{u'a', u'b', r}));
    EXPECT_EQ(WideFromUtf8(std::string_view(euro.data(), 4)), (std::u16string{u'a', u'b', r}));
}
