/*
 * Checks that language files written by WriteLanguageFile load back through vzLanguage and
 * vzLanguages with the right texts, extra characters and log lines. The fixture points the global
 * FileSources at a temporary folder and attaches a line recorder to the global logger, so a test
 * writes files under Misc, loads them by their game path, then compares the table and the recorded
 * lines. Both globals outlive a test, which is why teardown must undo what set-up and the test
 * changed. Language 0, the first file found, supplies the texts that a selected file lacks.
 */
#include "engine/core/language.h"

#include <gtest/gtest.h>

#include "engine/core/file_sources.h"
#include "engine/core/language_writer.h"
#include "engine/core/logger.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using Sink = testsupport::LineRecorder;

// Captures the global logger's lines at a level, for the length of a test.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger().AddSink(sink);
        FileSources::Instance().Reset(game.Path());
        game.MakeFolder("Misc");
    }
    void TearDown() override {
        Logger().SetLevel(0);
        // The logger deletes sinks it still holds, so this one leaves its list before the fixture
        // deletes it.
        Logger().RemoveSink(sink);
        delete sink;
        FileSources::Instance().Clear();
    }
    void Write(const std::string& file, int32_t kind, const std::vector<vzLanguageEntry>& entries) {
        // A failed ASSERT returns from this helper only; the calling test still runs on.
        ASSERT_TRUE(WriteLanguageFile(game.Wide(file), kind, entries));
    }

    TempFolder game;
    Sink* sink = new Sink;
};

// Key 2 ends in two spaces and a zero character, and neither comes back after loading. The empty
// text of key 3 and the negative key -7 must survive the round trip.
const std::vector<vzLanguageEntry> kEnglish = {{1, u"Start"}, {2, u"Caf\u00E9 \u20AC  \0"}, {3, u""}, {-7, u"Quit"}};
const std::vector<vzLanguageEntry> kGerman = {{1, u"Anfang"}, {2, u"\u65E5\u672C \u65E5 x\u00FC\u8A9E"}};

}  // namespace

TEST_F(LanguageTest, WrittenFilesLoadBackForBothKinds) {
    Write("Misc/English.VZL", 0, kEnglish);
    Write("Misc/German.VZL", 1, kGerman);
    Write("Misc/Plain.VZL", 1, {{5, u"only \u00E4 and ascii"}});
    EXPECT_EQ(game.Get("Misc/English.VZL").find("Start"), std::string::npos);  // stored scrambled

    vzLanguageTable english;
    const vzLanguage a = vzLanguage::Load(u"misc\\english.vzl", english);
    EXPECT_EQ(english, (vzLanguageTable{{1, u"Start"}, {2, u"Caf\u00E9 \u20AC"}, {3, u""}, {-7, u"Quit"}}));
    EXPECT_TRUE(a.extraCharacters.empty());
    // The language points at the caller's table instead of holding a copy, so the table has to
    // outlive it.
    EXPECT_EQ(a.table, &english);

    vzLanguageTable german;
    const vzLanguage b = vzLanguage::Load(u"Misc\\German.VZL", german);
    EXPECT_EQ(german.at(2), vzString(u"\u65E5\u672C \u65E5 x\u00FC\u8A9E"));
    // Extra characters are listed once, in order of first appearance: the second U+65E5 adds
    // nothing, and U+00FC does not count as extra.
    EXPECT_EQ(b.extraCharacters, (std::vector<char16_t>{u'\u65E5', u'\u672C', u'\u8A9E'}));

    vzLanguageTable plain;
    EXPECT_TRUE(vzLanguage::Load(u"Misc\\Plain.VZL", plain).extraCharacters.empty());

    // Loading into a table that already has a key keeps the text loaded first.
    vzLanguage::Load(u"Misc\\German.VZL", english);
    EXPECT_EQ(english.at(1), vzString(u"Start"));
    EXPECT_TRUE(sink->lines.empty());
}

TEST_F(LanguageTest, SelectingAnotherLanguageShowsItsTextsOverLanguageZero) {
    Write("Misc/English.VZL", 0, kEnglish);
    Write("Misc/German.VZL", 1, kGerman);
    Logger().SetLevel(3);
    vzLanguages languages;
    languages.FindLanguageFiles();
    // Positions in this list are the indices SelectLanguage takes, so English is language 0 here.
    ASSERT_EQ(languages.Names(), (std::vector<vzString>{u"Misc\\English.VZL", u"Misc\\German.VZL"}));

    EXPECT_TRUE(languages.SelectLanguageByName(u"English"));
    EXPECT_EQ(*languages.Get(1), vzString(u"Start"));
    EXPECT_TRUE(languages.SelectLanguageByName(u"misc\\german.vzl"));
    EXPECT_EQ(*languages.Get(1), vzString(u"Anfang"));
    EXPECT_EQ(languages.Current().extraCharacters.size(), 3u);
    EXPECT_EQ(languages.Table().at(-7), vzString(u"Quit"));  // German lacks it: language 0's

    // Neither an unknown name nor an index out of range changes the selection or logs a line.
    EXPECT_FALSE(languages.SelectLanguageByName(u"French"));
    languages.SelectLanguage(2);  // past the end: nothing
    languages.SelectLanguage(-1);
    EXPECT_EQ(*languages.Get(1), vzString(u"Anfang"));
    EXPECT_EQ(sink->lines,
              (std::vector<vzString>{u"ENGINE: Language = Misc\\English.VZL", u"ENGINE: Language = Misc\\German.VZL"}));
}

TEST_F(LanguageTest, MissingKeyGivesOnePlaceholderAndOneLogLine) {
    Logger().SetLevel(2);
    vzLanguageTable table;
    vzLanguage language = vzLanguage::Load(u"Misc\\None.VZL", table);
    const vzString* first = language.Get(42);
    const vzString* second = language.Get(42);
    ASSERT_NE(first, nullptr);
    // The first request makes the placeholder and the second finds it again, hence the single log
    // line for key 42.
    EXPECT_EQ(first, second);
    // Reads as ^1, the key 42, then ^7; the key is not 142.
    EXPECT_EQ(*first, vzString(u"Undefined key ^142^7"));
    EXPECT_EQ(sink->lines, (std::vector<vzString>{u"Misc\\None.VZL is NOT a VZL File",
                                                  u"vzEngine: Requested key 42 is not in language"}));
    EXPECT_EQ(vzLanguage().Get(1), nullptr);
}

TEST_F(LanguageTest, DamagedFilesLoadWhatTheyHoldAndSaySo) {
    Write("Misc/Good.VZL", 0, kEnglish);
    const std::string good = game.Get("Misc/Good.VZL");
    auto withInt = [&](size_t offset, uint32_t value) {
        std::string s = good;
        // Stores the value low byte first, so 0x7FFFFFFF becomes FF FF FF 7F. Offset 11 holds the
        // kind, 15 the entry count and 23 the first text's count.
        for (int i = 0; i < 4; ++i) s[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
        return s;
    };
    struct Case {
        std::string bytes;
        size_t entries;
        const char* log;  // after the file name; null for no line
    } const cases[] = {
        {"VZ3" + good.substr(3), 0, " is NOT a VZL File"},
        {"", 0, " is NOT a VZL File"},
        {withInt(11, 2), 0, nullptr},  // kind 2: no entries, no message
        {withInt(15, 0x7FFFFFFF), 4, " is damaged"},  // count far past the file's size
        {withInt(15, 0x80000000), 0, " is damaged"},
        {good.substr(0, good.size() - 10), 3, " is damaged"},  // cut inside the last entries
        {withInt(23, 0x7FFFFFFF), 1, " is damaged"},  // a text's count past the end takes the rest
    };
    for (const Case& c : cases) {
        game.Put("Misc/Bad.VZL", c.bytes);
        sink->lines.clear();
        vzLanguageTable table;
        vzLanguage::Load(u"Misc\\Bad.VZL", table);
        // The kind-2 case streams a null pointer here, which googletest prints as (null).
        EXPECT_EQ(table.size(), c.entries) << c.log;
        if (c.log)
            EXPECT_EQ(sink->lines, (std::vector<vzString>{u"Misc\\Bad.VZL" + WideFromNarrow(c.log)}));
        else
            EXPECT_TRUE(sink->lines.empty());
    }
}

TEST_F(LanguageTest, PartialTranslationKeepsLanguageZerosTextsForMissingKeys) {
    Write("Misc/A.VZL", 1, {{1, u"One"}, {2, u"\u03A9 two"}, {3, u"\u0416 three"}, {4, u"four"}});
    Write("Misc/B.VZL", 1, {{1, u"Eins \u00DF"}, {2, u"Zwei \u03A3"}, {5, u"f\u00FCnf"}});
    game.Put("Misc/C.VZL", "not a language file");
    vzLanguages languages;
    languages.FindLanguageFiles();

    languages.SelectLanguage(1);
    // Keys 1 and 2 are B's own, 3 and 4 are filled in from A, and 5 exists in B alone. A's U+03A9
    // belongs to the replaced key 2, so it must not appear among the extra characters below.
    EXPECT_EQ(languages.Table(),
              (vzLanguageTable{
                  {1, u"Eins \u00DF"}, {2, u"Zwei \u03A3"}, {3, u"\u0416 three"}, {4, u"four"}, {5, u"f\u00FCnf"}}));
    // The selected file's characters, then those of the texts filled in (not of replaced ones).
    EXPECT_EQ(languages.Current().extraCharacters, (std::vector<char16_t>{u'\u03A3', u'\u0416'}));
    EXPECT_EQ(languages.Current().name, vzString(u"Misc\\B.VZL"));

    // Back to language 0: its own texts only.
    languages.SelectLanguage(0);
    // Key 5 came from B, so it has to vanish: the table is rebuilt on selection, not added to.
    EXPECT_EQ(languages.Table().size(), 4u);
    EXPECT_EQ(*languages.Get(1), vzString(u"One"));
    EXPECT_EQ(languages.Current().extraCharacters, (std::vector<char16_t>{u'\u03A9', u'\u0416'}));

    // A selected file that does not load still leaves every text of language 0.
    sink->lines.clear();
    languages.SelectLanguage(2);
    EXPECT_EQ(languages.Table().size(), 4u);
    EXPECT_EQ(*languages.Get(2), vzString(u"\u03A9 two"));
    EXPECT_EQ(sink->lines, (std::vector<vzString>{u"Misc\\C.VZL is NOT a VZL File"}));
}
