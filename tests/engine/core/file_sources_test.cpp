#include "engine/core/file_sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <minizip/zip.h>

#include "engine/core/logger.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// A byte pattern that deflates well but is not all one value.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

std::string ReadAll(vzStream& s) {
    std::string out;
    char buffer[4096];
    for (int32_t n; (n = s.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
}

using Sink = testsupport::LineRecorder;

// Offset of an entry's data in a zip image: after its local header (30 bytes), name and extra
// field, whose lengths are the little-endian 16-bit numbers at 26 and 28.
size_t EntryDataOffset(const std::string& zip, const std::string& entryName) {
    const size_t header = zip.find("PK\x03\x04");
    for (size_t at = header; at != std::string::npos; at = zip.find("PK\x03\x04", at + 1)) {
        if (at + 30 > zip.size()) break;
        auto u16 = [&](size_t o) { return size_t{uint8_t(zip[at + o])} | size_t{uint8_t(zip[at + o + 1])} << 8; };
        if (zip.compare(at + 30, u16(26), entryName) == 0) return at + 30 + u16(26) + u16(28);
    }
    return std::string::npos;
}

// Builds "Data.VZP" in the game folder with the zip tool: stored and deflated entries,
// lower- and mixed-case names, folder entries, and two names that differ only in case.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        stage.Put("maps/world.vzw", "archive world");
        stage.Put("misc/German.vzl", "de");
        stage.Put("misc/english.VZL", "en");
        stage.Put("vehicles/van.vzc", "van");
        stage.Put("vehicles/Truck.VZCX", "truck");
        stage.Put("big/data.bin", Pattern(300000));
        stage.Put("dup/A.txt", "first");
        stage.Put("dup/a.TXT", "second");
        stage.MakeFolder("empty");
        const std::string zip = "cd '" + stage.Path() + "' && zip -q -X ";
        const std::string archive = "'" + (game / "Data.VZP") + "'";
        ASSERT_EQ(std::system((zip + "-0 -r " + archive + " maps").c_str()), 0);  // stored
        ASSERT_EQ(std::system((zip + "-9 -r " + archive + " misc vehicles big empty").c_str()), 0);
        ASSERT_EQ(std::system((zip + "-9 " + archive + " dup/A.txt dup/a.TXT").c_str()), 0);
        FileSources::Instance().Reset(game.Path());
    }
    void TearDown() override { FileSources::Instance().Clear(); }

    vzArchiveSource& Archive() { return *static_cast<vzArchiveSource*>(FileSources::Instance().At(1)); }

    TempFolder stage;
    TempFolder game;
};

}  // namespace

TEST_F(ArchiveTest, EntriesAreFoundInAnyCaseWithBackslashes) {
    ASSERT_GT(Archive().EntryCount(), 0u);
    for (const char16_t* name : {u"Maps\\World.VZW", u"maps\\world.vzw", u"MAPS\\WORLD.VZW", u"mApS\\wOrLd.VzW"}) {
        EXPECT_TRUE(FileExists(name));
        vzStreamPtr s = OpenFile(name);
        EXPECT_EQ(s->size, 13);
        EXPECT_EQ(s->name, vzString(name));  // the name as asked
        EXPECT_EQ(ReadAll(*s), "archive world");
    }
    // The archive compares names with backslashes only.
    EXPECT_FALSE(Archive().CanRead(u"maps/world.vzw"));
    EXPECT_EQ(OpenFile(u"Maps\\Nothing.VZW")->size, -1);
    // Folder entries answer to the folder name without the slash.
    EXPECT_TRUE(FileExists(u"Maps"));
    EXPECT_TRUE(FileExists(u"EMPTY"));
    EXPECT_FALSE(Archive().CanWrite(u"Maps\\World.VZW"));
    // Of two names equal in upper case the first in the archive stays.
    EXPECT_EQ(ReadAll(*OpenFile(u"dup\\a.txt")), "first");
}

TEST_F(ArchiveTest, LooseFilesHideArchiveEntries) {
    game.Put("MAPS/World.vzw", "loose world");
    vzStreamPtr s = OpenFile(u"Maps\\World.VZW");
    EXPECT_EQ(ReadAll(*s), "loose world");
    EXPECT_NE(dynamic_cast<vzFileStream*>(s.get()), nullptr);
}

TEST_F(ArchiveTest, CollectFilesTakesTheFirstSourceWithMatches) {
    std::vector<vzString> names;
    ASSERT_TRUE(CollectFiles(names, u"Vehicles\\*.VZC", false, true));
    // "VZC" also matches the four-letter extension that begins with it.
    EXPECT_EQ(names, (std::vector<vzString>{u"TRUCK.VZCX", u"VAN.VZC"}));
    names.clear();
    ASSERT_TRUE(CollectFiles(names, u"Vehicles\\*.VZC", true, true));
    EXPECT_EQ(names, (std::vector<vzString>{u"VEHICLES\\TRUCK.VZCX", u"VEHICLES\\VAN.VZC"}));

    // With a loose match the archive's names are not merged in.
    game.Put("Vehicles/Sports.vzc", "s");
    names.clear();
    ASSERT_TRUE(CollectFiles(names, u"Vehicles\\*.VZC", true, true));
    EXPECT_EQ(names, (std::vector<vzString>{u"Vehicles\\Sports.vzc"}));

    const vzArray<vzString> languages = FindFiles(u"Misc\\*.VZL");
    ASSERT_EQ(languages.Count(), 2);
    EXPECT_EQ(languages[0], vzString(u"ENGLISH.VZL"));
    EXPECT_EQ(languages[1], vzString(u"GERMAN.VZL"));

    const vzArray<vzString> none = FindFiles(u"Misc\\*.XYZ");
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.Data(), nullptr);

    // The archive lists its folder entries too ("dup" was added without one).
    names.clear();
    ASSERT_TRUE(Archive().Find(names, u"*", false, true));
    EXPECT_EQ(names, (std::vector<vzString>{u"BIG", u"EMPTY", u"MAPS", u"MISC", u"VEHICLES"}));
}

TEST_F(ArchiveTest, ArchiveStreamsSeekByRereading) {
    const std::string expected = Pattern(300000);
    vzStreamPtr s = OpenFile(u"Big\\Data.bin");
    ASSERT_EQ(s->size, 300000);
    ASSERT_EQ(dynamic_cast<vzFileStream*>(s.get()), nullptr);
    char buffer[16];

    struct Step {
        int32_t offset, origin, position;
    } const steps[] = {
        {250000, 0, 250000},  // forward far
        {-100, 2, 299900},  // from the end
        {10, 0, 10},  // backwards: restart
        {100000, 1, 100026},  // from the current position (after a 16-byte read)
        {0, 0, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(s->Seek(step.offset, step.origin), 0);
        EXPECT_EQ(s->Tell(), step.position);
        ASSERT_EQ(s->Read(buffer, 16), 16);
        EXPECT_EQ(std::string(buffer, 16), expected.substr(static_cast<size_t>(step.position), 16));
    }
    // Past the end: the seek fails at the end and reads deliver nothing.
    EXPECT_EQ(s->Seek(400000, 0), -1);
    EXPECT_EQ(s->Read(buffer, 16), 0);
    EXPECT_EQ(s->Seek(-5, 0), -1);

    // Two entries read at the same time through their own handles.
    vzStreamPtr a = OpenFile(u"big\\data.bin");
    vzStreamPtr b = OpenFile(u"maps\\world.vzw");
    ASSERT_EQ(a->Read(buffer, 4), 4);
    EXPECT_EQ(ReadAll(*b), "archive world");
    EXPECT_EQ(ReadAll(*a), expected.substr(4));
}

TEST(FileSources, MissingOrDamagedArchiveHasNoEntries) {
    TempFolder game;
    vzArchiveSource missing(u"Data.VZP", game.Path());
    EXPECT_EQ(missing.EntryCount(), 0u);
    game.Put("Data.VZP", "PK\x03\x04 this is not a zip archive");
    vzArchiveSource damaged(u"data.vzp", game.Path());
    EXPECT_EQ(damaged.EntryCount(), 0u);
    std::vector<vzString> names;
    EXPECT_FALSE(damaged.Find(names, u"*", false, true));
}

TEST(FileSources, DirectorySourceReadsAndFindsLooseFiles) {
    TempFolder game;
    game.Put("Audio/Explosion1.WAV", "1");
    game.Put("Audio/explosion2.wav", "2");
    game.Put("Audio/Boom.wav", "b");
    game.MakeFolder("Pedestrians/Walker");
    game.Put("Pedestrians/readme.txt", "r");
    FileSources::Instance().Reset(game.Path());

    EXPECT_TRUE(FileReadable(u"audio\\EXPLOSION1.wav"));
    EXPECT_FALSE(FileReadable(u"Audio"));  // a folder is not a readable file
    EXPECT_FALSE(FileReadable(u""));
    vzDirectorySource& dir = *static_cast<vzDirectorySource*>(FileSources::Instance().At(0));
    EXPECT_TRUE(dir.CanWrite(u"AUDIO\\New.wav"));
    EXPECT_TRUE(dir.CanWrite(u"Audio\\Boom.WAV"));
    EXPECT_EQ(game.Get("Audio/Boom.wav"), "b");  // the test leaves the file alone
    EXPECT_FALSE(dir.CanWrite(u"Nowhere\\New.wav"));

    std::vector<vzString> names;
    ASSERT_TRUE(CollectFiles(names, u"AUDIO\\Explosion*.WAV", true, true));
    EXPECT_EQ(names, (std::vector<vzString>{u"AUDIO\\Explosion1.WAV", u"AUDIO\\explosion2.wav"}));

    // Sorting takes in what was already in the list; "*." finds names without a dot (folders).
    names = {u"Zeta"};
    ASSERT_TRUE(CollectFiles(names, u"pedestrians\\*", false, true));
    EXPECT_EQ(names, (std::vector<vzString>{u"Walker", u"Zeta", u"readme.txt"}));
    const vzArray<vzString> folders = FindFiles(u"Pedestrians\\*.");
    ASSERT_EQ(folders.Count(), 1);
    EXPECT_EQ(folders[0], vzString(u"Walker"));

    names.clear();
    EXPECT_FALSE(CollectFiles(names, u"Audio\\*.OGG", false, true));
    EXPECT_FALSE(CollectFiles(names, u"NoFolder\\*", false, true));
    EXPECT_TRUE(names.empty());
    FileSources::Instance().Clear();
}

TEST(FileSources, WildcardMatchIsAPrefixMatch) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    } const cases[] = {
        {u"VZC", u"VZC", true}, {u"VZC", u"VZCX", true}, {u"VZC", u"VZ", false}, {u"V?C", u"VXC", true},
        {u"VZ?", u"VZ", true},  {u"*", u"", true},       {u"", u"ANY", true},    {u"AB*", u"AX", false},
    };
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match);
}

TEST_F(ArchiveTest, DamagedEntriesSaySoWhenReadToTheEnd) {
    const std::string intact = game.Get("Data.VZP");
    struct Case {
        const char* entry;  // as stored
        const char16_t* name;  // as asked
        size_t corrupt;  // offset in the entry's stored data; npos: left intact
        bool readAll;
        bool damaged;
    } const cases[] = {
        {"maps/world.vzw", u"Maps\\World.VZW", 10, true, true},  // stored: only the CRC tells
        {"maps/world.vzw", u"Maps\\World.VZW", 10, false, false},  // not read to the end yet
        {"big/data.bin", u"big\\DATA.BIN", 200, true, true},  // deflated
        {"big/data.bin", u"big\\DATA.BIN", std::string::npos, true, false},
    };
    for (const Case& c : cases) {
        std::string zip = intact;
        const size_t data = EntryDataOffset(zip, c.entry);
        ASSERT_NE(data, std::string::npos) << c.entry;
        if (c.corrupt != std::string::npos) zip[data + c.corrupt] = static_cast<char>(zip[data + c.corrupt] ^ 0x5A);
        game.Put("Data.VZP", zip);
        FileSources::Instance().Reset(game.Path());

        auto* sink = new Sink;
        Logger().AddSink(sink);
        vzStreamPtr s = OpenFile(c.name);
        ASSERT_GT(s->size, 0);
        if (c.readAll) {
            ReadAll(*s);
            s->Seek(0, 0);  // reading it all again reports nothing more
            ReadAll(*s);
        } else {
            char head[4];
            s->Read(head, sizeof head);
        }
        Logger().RemoveSink(sink);
        const std::vector<vzString> expected = {vzString(c.name) + u" is damaged"};
        EXPECT_EQ(sink->lines, c.damaged ? expected : std::vector<vzString>{}) << c.entry << " " << c.corrupt;
        delete sink;
    }
}

TEST(FileSources, NonAsciiNamesMeetTheDiskAsUtf8) {
    TempFolder game;
    game.Put("Profiles/Zo\xC3\xAB.MCS", "zoe");  // names on disk are UTF-8
    game.Put("Profiles/\xF0\x9F\x98\x80.MCS", "smile");
    // An archive whose entry name is flagged as UTF-8 (bit 11), written with minizip.
    {
        zipFile zip = zipOpen((game / "Data.VZP").c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        zip_fileinfo info{};
        ASSERT_EQ(
            zipOpenNewFileInZip4(zip, "misc/\xE6\x97\xA5\xE6\x9C\xAC.vzl", &info, nullptr, 0, nullptr, 0, nullptr,
                                 Z_DEFLATED, 6, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0x800),
            ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, "ja", 2), ZIP_OK);
        zipCloseFileInZip(zip);
        zipClose(zip, nullptr);
    }
    FileSources::Instance().Reset(game.Path());

    EXPECT_EQ(ReadAll(*OpenFile(u"PROFILES\\Zo\u00EB.mcs")), "zoe");
    EXPECT_EQ(ReadAll(*OpenFile(u"profiles\\\xD83D\xDE00.mcs")), "smile");
    const vzArray<vzString> names = FindFiles(u"Profiles\\*.MCS");
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names[0], vzString(u"Zo\u00EB.MCS"));
    EXPECT_EQ(names[1], vzString(u"\xD83D\xDE00.MCS"));
    EXPECT_EQ(ReadAll(*OpenFile(u"Misc\\\u65E5\u672C.VZL")), "ja");

    // Writers create the UTF-8 spelling; a lone surrogate is written as U+FFFD.
    {
        vzFileWriter writer(game.Wide("Profiles") + u"\\\u65E5\u672C.MCS");
        ASSERT_TRUE(writer.IsOpen());
        writer.Write("ja", 2);
        vzFileWriter lone(game.Wide("Profiles") + u"\\a\xD83D.MCS");
        ASSERT_TRUE(lone.IsOpen());
    }
    EXPECT_EQ(game.Get("Profiles/\xE6\x97\xA5\xE6\x9C\xAC.MCS"), "ja");
    EXPECT_TRUE(std::filesystem::exists(game / "Profiles/a\xEF\xBF\xBD.MCS"));
    FileSources::Instance().Clear();
}
