/*
 * Checks how Windows-style names, with either separator and in any case, become the real spelling
 * on disk. ResolveExisting needs the whole name to exist, ResolveForWrite lets the last component
 * be new, and FindPatternMatch compares a name with a wildcard pattern. The tests build small
 * trees in a TempFolder and compare the result with the spelling put there. Folder listings are
 * cached between calls, so one test counts scans and then changes the folder to see that an
 * outdated listing is not used.
 */
#include "engine/core/path_resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/temp_folder.h"

TEST(PathResolver, ComponentsMatchInAnyCase) {
    TempFolder dir;
    dir.Put("Maps/World.VZW", "w");
    dir.Put("Maps/Sub Folder/a.txt", "a");
    // A "." component is dropped, while ".." stays in the result behind the matched folder, giving
    // Maps/Sub Folder/../World.VZW.
    struct Case {
        const char16_t* name;
        const char* expected;  // relative to the folder; null when it does not resolve
    } const cases[] = {
        {u"Maps\\World.VZW", "Maps/World.VZW"},
        {u"maps\\world.vzw", "Maps/World.VZW"},
        {u"MAPS/WORLD.VZW", "Maps/World.VZW"},
        {u"mAps\\.\\sub folder\\A.TXT", "Maps/Sub Folder/a.txt"},
        {u"maps\\sub folder\\..\\WORLD.vzw", "Maps/Sub Folder/../World.VZW"},
        {u"Maps\\World.VZW\\x", nullptr},  // a file is not a folder
        {u"Maps\\Nothing", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        std::string real;
        const bool found = vzPath::ResolveExisting(dir.Path(), c.name, &real);
        EXPECT_EQ(found, c.expected != nullptr) << NarrowFromWide(c.name);
        if (found && c.expected) {
            EXPECT_EQ(real, dir / c.expected) << NarrowFromWide(c.name);
        }
    }
    // An absolute name resolves in any case too.
    std::string real;
    ASSERT_TRUE(vzPath::ResolveExisting("", dir.Wide("MAPS\\world.vzw"), &real));
    EXPECT_EQ(real, dir / "Maps/World.VZW");
}

TEST(PathResolver, ExactSpellingWinsOverOtherCases) {
    TempFolder dir;
    // Needs a file system that tells case apart, or the second Put would write over the first. 'R'
    // (0x52) sorts before 'r' (0x72), so ReadMe.Txt, which equals neither name, resolves to
    // README.TXT.
    dir.Put("readme.txt", "lower");
    dir.Put("README.TXT", "upper");
    std::string real;
    ASSERT_TRUE(vzPath::ResolveExisting(dir.Path(), u"readme.txt", &real));
    EXPECT_EQ(real, dir / "readme.txt");
    ASSERT_TRUE(vzPath::ResolveExisting(dir.Path(), u"ReadMe.Txt", &real));
    EXPECT_EQ(real, dir / "README.TXT");  // the first in byte order
}

TEST(PathResolver, WritePathsKeepExistingSpellingOrTheNamesOwn) {
    TempFolder dir;
    dir.Put("Save/Profile.MCS", "p");
    std::string real;
    ASSERT_TRUE(vzPath::ResolveForWrite(dir.Path(), u"save\\PROFILE.mcs", &real));
    EXPECT_EQ(real, dir / "Save/Profile.MCS");
    ASSERT_TRUE(vzPath::ResolveForWrite(dir.Path(), u"SAVE\\New.Mcs", &real));
    EXPECT_EQ(real, dir / "Save/New.Mcs");
    // A missing parent folder makes the call fail, and so does a name that ends in a separator and
    // leaves no file to write.
    EXPECT_FALSE(vzPath::ResolveForWrite(dir.Path(), u"Nowhere\\New.Mcs", &real));
    EXPECT_FALSE(vzPath::ResolveForWrite(dir.Path(), u"Save\\", &real));
}

TEST(PathResolver, ListingsAreCachedAndChangesAreSeen) {
    TempFolder dir;
    dir.Put("Textures/Wall.VZT", "t");
    // A listing made right after a change is made again on its next use (file times are
    // coarse); once the folder has been quiet for a moment the listing is reused.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::string real;
    ASSERT_TRUE(vzPath::ResolveExisting(dir.Path(), u"TEXTURES\\WALL.vzt", &real));
    // Read after the first resolve, so the scans that built the listings are in the baseline and
    // the hundred repeats must add none.
    const uint64_t scans = vzPath::ScanCount();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(vzPath::ResolveExisting(dir.Path(), u"textures\\wall.VZT", &real));
    EXPECT_EQ(vzPath::ScanCount(), scans);

    // A file added after the listing is found at once, a removed one is gone.
    dir.Put("Textures/Floor.VZT", "f");
    EXPECT_TRUE(vzPath::ResolveExisting(dir.Path(), u"textures\\FLOOR.vzt", &real));
    std::filesystem::remove(dir / "Textures/Wall.VZT");
    EXPECT_FALSE(vzPath::ResolveExisting(dir.Path(), u"textures\\WALL.vzt", &real));
}

TEST(PathResolver, FindPatternsFollowWindowsRules) {
    // Two patterns differ from plain globbing: "*." matches names without a dot, and "*.*" matches
    // names with or without one, so README passes. Otherwise * takes a run of characters, ? takes
    // exactly one, and the whole name has to be used up, which is why english.vzlx fails *.VZL.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } const cases[] = {
        {"*.VZL", "english.vzl", true},
        {"*.VZL", "english.vzlx", false},
        {"*.vzc", "Van.VZC", true},
        {"*", "anything.at.all", true},
        {"*.", "Pedestrians", true},
        {"*.", "file.txt", false},
        {"*.*", "README", true},
        {"*.*", "a.b", true},
        {"Explosion*.WAV", "EXPLOSION2.wav", true},
        {"Explosion*.WAV", "Boom.wav", false},
        {"?at", "cat", true},
        {"?at", "at", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"English.VZL", "ENGLISH.VZL", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vzPath::FindPatternMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}
