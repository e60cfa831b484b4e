// The settings and player-profile file: round trip, old version, joystick folding, damaged and
// short files, atomic saves, the save countdown, defaults and the new-game reset.
#include "settings/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// A profile whose file lives in a temporary folder.
struct ProfileFixture : ::testing::Test {
    // Open builds its path from XDG_DATA_HOME, so this must be set before any profile is opened.
    // It leads Open(u"Kelvo") to qz9n/Kelvo.MCS inside the temporary folder.
    ProfileFixture() {
        setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
        folder.MakeFolder("qz9n");
    }
    ~ProfileFixture() override { unsetenv("XDG_DATA_HOME"); }
    // The same path that Open arrives at. Tests that save without opening set settingsPath to it
    // by hand, and Reopened then finds their file.
    std::string FilePath() const { return folder / "qz9n/Kelvo.MCS"; }

    TempFolder folder;
};

// Gives many fields a value away from its default, such as brightness 77 against 10 and browseMode
// 0 against 1. A field lost on the way through the file then shows up as a default.
vzProfile Filled() {
    vzProfile p;
    // The list comes first because the displayMode option is an index into it; the 2 set below
    // means 1024*768@32.
    p.displayModes = {u"640*480@32", u"800*600@32", u"1024*768@32"};
    p.SetDefaults();
    p.SetOptionValue(p.options.displayMode, 2);
    p.SetOptionValue(p.options.textureDetail, 1);
    p.SetOptionValue(p.options.shaderDetail, 0);
    p.SetOptionValue(p.options.motionBlur, 0);
    p.SetOptionValue(p.options.waterReflection, 0);
    p.SetOptionValue(p.options.carLights, 2);
    p.SetOptionValue(p.options.brightness, 77);
    p.SetOptionValue(p.options.contrast, 3);
    p.SetOptionValue(p.options.effectsVolume, 0.25f);
    p.SetOptionValue(p.options.musicVolume, 0.75f);
    vzControlProfile pad;
    pad.deviceKey = 0x334D7D82;
    pad.bindings.assign(kControlActions, {-1, -1});
    // Both codes already lie in the first joystick's range, which starts at 269, so saving leaves
    // them as they are.
    pad.bindings[0] = {270, 271};
    pad.optionFlag = 1;
    pad.strength = 0.5f;
    // SetDefaults has put the keyboard profile at index 0, so the pad lands at index 1, the one
    // selected next.
    p.controlProfiles.push_back(pad);
    p.selectedControlProfile = 1;
    p.prologueDone = 1;
    // Holds a character above 255, so this name needs more than one byte per character in the
    // file. Car names are kept as single bytes, which another test below shows.
    p.playerName = u"Dr\u00e9 \u4e2d";
    p.characterName = u"Mika";
    p.cash = 1234.5f;
    p.ownedCars = {{u"HAWK", 0.5f, 20.0f}, {u"BULL", 1.0f, 3.0f}};
    // The empty second text checks that an entry without characters still keeps its place in the
    // list.
    p.storedTexts = {u"one", u""};
    p.carName = u"HAWK";
    p.carVariant = 2;
    p.progress = 5;
    p.carOption = 0;
    p.missionResults = {{u"Prologue", 1}, {u"Harbour", 0}};
    p.lobbyText = u"Lobby";
    p.profileValue = 9;
    p.browseMode = 0;
    return p;
}

// Compares the fields that travel through the file, not run-time ones such as the path or the
// callbacks. A newly saved field belongs both here and in Filled, or its loss goes unnoticed. The
// size checks are ASSERTs because the loops index both lists.
void ExpectSameProfile(const vzProfile& a, const vzProfile& b) {
    EXPECT_EQ(a.options.displayMode.value, b.options.displayMode.value);
    EXPECT_EQ(a.options.textureDetail.value, b.options.textureDetail.value);
    EXPECT_EQ(a.options.shaderDetail.value, b.options.shaderDetail.value);
    EXPECT_EQ(a.options.motionBlur.value, b.options.motionBlur.value);
    EXPECT_EQ(a.options.waterReflection.value, b.options.waterReflection.value);
    EXPECT_EQ(a.options.carLights.value, b.options.carLights.value);
    EXPECT_EQ(a.options.brightness.value, b.options.brightness.value);
    EXPECT_EQ(a.options.contrast.value, b.options.contrast.value);
    // Volumes are compared exactly, since storing a float and reading it back must not change it.
    EXPECT_EQ(a.options.effectsVolume.value, b.options.effectsVolume.value);
    EXPECT_EQ(a.options.musicVolume.value, b.options.musicVolume.value);
    ASSERT_EQ(a.controlProfiles.size(), b.controlProfiles.size());
    for (size_t i = 0; i < a.controlProfiles.size(); ++i) {
        EXPECT_EQ(a.controlProfiles[i].deviceKey, b.controlProfiles[i].deviceKey);
        EXPECT_EQ(a.controlProfiles[i].bindings, b.controlProfiles[i].bindings);
        EXPECT_EQ(a.controlProfiles[i].optionFlag, b.controlProfiles[i].optionFlag);
        EXPECT_EQ(a.controlProfiles[i].strength, b.controlProfiles[i].strength);
    }
    EXPECT_EQ(a.selectedControlProfile, b.selectedControlProfile);
    EXPECT_EQ(a.prologueDone, b.prologueDone);
    EXPECT_EQ(a.playerName, b.playerName);
    EXPECT_EQ(a.characterName, b.characterName);
    EXPECT_EQ(a.cash, b.cash);
    ASSERT_EQ(a.ownedCars.size(), b.ownedCars.size());
    for (size_t i = 0; i < a.ownedCars.size(); ++i) {
        EXPECT_EQ(a.ownedCars[i].name, b.ownedCars[i].name);
        EXPECT_EQ(a.ownedCars[i].condition, b.ownedCars[i].condition);
        EXPECT_EQ(a.ownedCars[i].fuel, b.ownedCars[i].fuel);
    }
    EXPECT_EQ(a.storedTexts, b.storedTexts);
    EXPECT_EQ(a.carName, b.carName);
    EXPECT_EQ(a.carVariant, b.carVariant);
    EXPECT_EQ(a.progress, b.progress);
    EXPECT_EQ(a.carOption, b.carOption);
    ASSERT_EQ(a.missionResults.size(), b.missionResults.size());
    for (size_t i = 0; i < a.missionResults.size(); ++i) {
        EXPECT_EQ(a.missionResults[i].name, b.missionResults[i].name);
        EXPECT_EQ(a.missionResults[i].result, b.missionResults[i].result);
    }
    EXPECT_EQ(a.lobbyText, b.lobbyText);
    EXPECT_EQ(a.profileValue, b.profileValue);
    EXPECT_EQ(a.browseMode, b.browseMode);
}

// Starts from a new object, so what the tests see comes from the file or the defaults. The modes
// must be in place before Open, which looks up the stored display mode in the list.
vzProfile Reopened(const std::vector<std::string>& modes = {"640*480@32", "800*600@32", "1024*768@32"}) {
    vzProfile p;
    for (const std::string& m : modes) p.displayModes.push_back(WideFromNarrow(m.c_str()));
    p.Open(u"Kelvo");
    return p;
}

// Copies by range, so zero bytes inside the file are kept.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

TEST_F(ProfileFixture, EveryFieldSurvivesSaveAndOpen) {
    vzProfile saved = Filled();
    saved.Open(u"Kelvo");  // a fresh machine: defaults, then the filled fields again
    saved = Filled();
    saved.settingsPath = FilePath();
    ASSERT_TRUE(saved.Save());
    const std::string bytes = folder.Get("qz9n/Kelvo.MCS");
    ASSERT_GE(bytes.size(), 7u);
    EXPECT_EQ(bytes.substr(0, 3), "VZ2");
    // The version 0x10000002 is stored lowest byte first. The explicit length 4 is needed because
    // the literal contains zero bytes, at which the string would otherwise end.
    EXPECT_EQ(bytes.substr(3, 4), std::string("\x02\x00\x00\x10", 4));

    vzProfile loaded = Reopened();
    ExpectSameProfile(saved, loaded);
    // Saving goes through a .tmp file next to the real one, and none may be left after success.
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));
}

TEST_F(ProfileFixture, NarrowBytesAbove127ReadBackSignExtended) {
    vzProfile p = Filled();
    p.settingsPath = FilePath();
    // Each character is written as its low byte only, so these three become the bytes 80, E9 and
    // FF.
    p.carName = vzString(u"A") + char16_t(0x80) + char16_t(0xE9) + char16_t(0xFF);
    p.ownedCars = {{p.carName, 1.0f, 0.0f}};
    ASSERT_TRUE(p.Save());
    vzProfile loaded = Reopened();
    // Reading treats each byte as signed: 0xE9 is -23, which widened to 16 bits is 0xFFE9. Bytes
    // below 0x80, like the A, come back unchanged.
    const vzString expected = vzString(u"A") + char16_t(0xFF80) + char16_t(0xFFE9) + char16_t(0xFFFF);
    EXPECT_EQ(loaded.carName, expected);
    ASSERT_EQ(loaded.ownedCars.size(), 1u);
    EXPECT_EQ(loaded.ownedCars[0].name, expected);
    // Stable from then on: the sign-extended characters keep their low byte.
    loaded.Save();
    EXPECT_EQ(Reopened().carName, expected);
}

TEST_F(ProfileFixture, OldVersionReadsAlikeAndSavesAsNew) {
    vzProfile p = Filled();
    p.settingsPath = FilePath();
    std::vector<uint8_t> bytes = p.Serialise();
    // Byte 3 is the lowest byte of the version, right after the three magic bytes. The rest of the
    // file is left alone, so both versions must be read with the same layout.
    bytes[3] = 0x01;  // version 0x10000001
    folder.Put("qz9n/Kelvo.MCS", Bytes(bytes));
    vzProfile loaded = Reopened();
    ExpectSameProfile(p, loaded);
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(folder.Get("qz9n/Kelvo.MCS")[3], '\x02');
}

TEST_F(ProfileFixture, LaterJoysticksStoreTheFirstJoysticksCodes) {
    vzProfile p = Filled();
    p.settingsPath = FilePath();
    p.controlProfiles[0].bindings[6] = {269 + 138 + 5, 30};  // the first profile keeps its codes
    // Joystick codes start at 269 with 138 for each joystick. 269 + 138 + 5 is code 5 of the
    // second and folds to 269 + 5 = 274; 269 + 2 * 138 is code 0 of the third and folds to 269.
    p.controlProfiles[1].bindings[0] = {269 + 138 + 5, 269 + 2 * 138};
    // Neither code may change: 268 lies just below the joystick range, and 276 already belongs to
    // the first joystick.
    p.controlProfiles[1].bindings[1] = {268, 269 + 7};
    ASSERT_TRUE(p.Save());
    vzProfile loaded = Reopened();
    EXPECT_EQ(loaded.controlProfiles[0].bindings[6], std::make_pair(269 + 138 + 5, 30));
    EXPECT_EQ(loaded.controlProfiles[1].bindings[0], std::make_pair(274, 269));
    EXPECT_EQ(loaded.controlProfiles[1].bindings[1], std::make_pair(268, 276));
}

TEST_F(ProfileFixture, RejectedFilesGiveTheDefaultsAndAreKeptAside) {
    // A header takes seven bytes, three of magic and four of version, so the first case is one
    // byte short. The lengths are given because the literals contain zero bytes.
    const std::vector<std::string> cases = {std::string("VZ2\x02\x00\x00", 6),  // short
                                            std::string("VZ3\x02\x00\x00\x10\0\0\0\0", 11),  // magic
                                            std::string("VZ2\x03\x00\x00\x10\0\0\0\0", 11)};  // version
    for (const std::string& bytes : cases) {
        folder.Put("qz9n/Kelvo.MCS", bytes);
        // The capture has to exist before the file is opened, as the message is logged during
        // Open.
        testsupport::LogCapture log;
        vzProfile p = Reopened();
        EXPECT_TRUE(log.Contains(u"is not a settings file"));
        ASSERT_EQ(p.controlProfiles.size(), 1u);
        EXPECT_EQ(p.controlProfiles[0].bindings, DefaultKeyboardProfile().bindings);
        EXPECT_EQ(p.options.textureDetail.value, 2);
        EXPECT_EQ(p.options.effectsVolume.value, 0.6f);
        // Index 1 is 800*600@32 in the list that Reopened supplies by default.
        EXPECT_EQ(p.options.displayMode.value, 1);
        // The rejected content must be kept byte for byte under the .bad name, so that a later
        // save of the defaults does not lose it.
        EXPECT_EQ(folder.Get("qz9n/Kelvo.MCS.bad"), bytes);
    }
}

TEST_F(ProfileFixture, ShortFileKeepsWhatItHeldAndDefaultsTheRest) {
    vzProfile p = Filled();
    p.settingsPath = FilePath();
    const std::vector<uint8_t> whole = p.Serialise();
    // Cut inside the second owned car: options, profiles, name and cash and the first car stay.
    const std::string cut = Bytes(whole).substr(0, Bytes(whole).find("BULL") + 2);
    // The cut falls after the letters BU. Searching for BULL in the raw bytes works because car
    // names take one byte per character.
    folder.Put("qz9n/Kelvo.MCS", cut);
    testsupport::LogCapture log;
    vzProfile loaded = Reopened();
    EXPECT_TRUE(log.Contains(u"ends early"));
    EXPECT_EQ(loaded.options.brightness.value, 77);
    EXPECT_EQ(loaded.controlProfiles.size(), 2u);
    EXPECT_EQ(loaded.selectedControlProfile, 1);
    EXPECT_EQ(loaded.playerName, p.playerName);
    EXPECT_EQ(loaded.cash, 1234.5f);
    // The car whose name was cut is dropped whole; the list must not gain a half-read entry.
    ASSERT_EQ(loaded.ownedCars.size(), 1u);
    EXPECT_EQ(loaded.ownedCars[0].name, u"HAWK");
    EXPECT_EQ(loaded.progress, 0);
    EXPECT_TRUE(loaded.missionResults.empty());
    // Filled stored 9 here and 0 for browseMode, so 4 and 1 are the defaults for what lay behind
    // the cut.
    EXPECT_EQ(loaded.profileValue, 4);
    EXPECT_EQ(loaded.browseMode, 1);

    // Every cut of the file loads without reading past its end, and never loses a field it held.
    for (size_t n = 10; n < whole.size(); ++n) {
        folder.Put("qz9n/Kelvo.MCS", Bytes(whole).substr(0, n));
        vzProfile q = Reopened();
        // Holds for cuts before the control profiles too: the keyboard profile is then supplied,
        // so the selected index has an entry to point at.
        ASSERT_FALSE(q.controlProfiles.empty());
        EXPECT_LT(q.selectedControlProfile, static_cast<int32_t>(q.controlProfiles.size()));
        // lobbyText ends at least eight bytes before the end of the file, so a cut that takes no
        // more than those eight must leave it whole.
        if (n >= whole.size() - 8) {
            EXPECT_EQ(q.lobbyText, p.lobbyText) << n;
        }
    }
}

TEST_F(ProfileFixture, HugeCountsAndBadIndicesAreBoundedByTheFile) {
    vzProfile p = Filled();
    p.settingsPath = FilePath();
    std::vector<uint8_t> bytes = p.Serialise();
    // The display mode count (offset 7) claims far more than the file holds.
    std::vector<uint8_t> hugeString = bytes;
    // Lowest byte first, this reads 0x7FFFFFFF, the largest positive 32-bit value. A test for
    // negative counts alone would let it through; it has to be compared with the bytes that
    // remain.
    hugeString[7] = 0xFF, hugeString[8] = 0xFF, hugeString[9] = 0xFF, hugeString[10] = 0x7F;
    folder.Put("qz9n/Kelvo.MCS", Bytes(hugeString));
    vzProfile a = Reopened();
    EXPECT_EQ(a.options.displayMode.value, 1);  // the default mode
    // Nothing behind the bad count can be found any more, so the pad profile is gone and only the
    // default keyboard profile is left.
    EXPECT_EQ(a.controlProfiles.size(), 1u);

    // Selected profile out of range (the int after the profiles) selects the keyboard profile.
    p.selectedControlProfile = 40;
    // The file holds two profiles, so both 40 and the -3 below lie outside 0 to 1.
    folder.Put("qz9n/Kelvo.MCS", Bytes(p.Serialise()));
    EXPECT_EQ(Reopened().selectedControlProfile, 0);
    p.selectedControlProfile = -3;
    folder.Put("qz9n/Kelvo.MCS", Bytes(p.Serialise()));
    EXPECT_EQ(Reopened().selectedControlProfile, 0);

    // No control profiles at all: the keyboard profile is there.
    p.controlProfiles.clear();
    p.selectedControlProfile = 0;
    folder.Put("qz9n/Kelvo.MCS", Bytes(p.Serialise()));
    vzProfile b = Reopened();
    ASSERT_EQ(b.controlProfiles.size(), 1u);
    // The key -1 marks the keyboard profile, as opposed to the pad's stored device key.
    EXPECT_EQ(b.controlProfiles[0].deviceKey, -1);
}

TEST_F(ProfileFixture, AFailedSaveKeepsTheOldFile) {
    vzProfile p = Filled();
    p.settingsPath = FilePath();
    ASSERT_TRUE(p.Save());
    const std::string before = folder.Get("qz9n/Kelvo.MCS");
    // A folder already holding the temporary file's name makes opening that file for writing fail.
    folder.MakeFolder("qz9n/Kelvo.MCS.tmp");  // the temporary file cannot be made
    // Changes the content, so a save that touched the real file would differ from the bytes kept
    // in before.
    p.cash = 1.0f;
    testsupport::LogCapture log;
    EXPECT_FALSE(p.Save());
    EXPECT_TRUE(log.Contains(u"cannot write"));
    EXPECT_EQ(folder.Get("qz9n/Kelvo.MCS"), before);
}

TEST_F(ProfileFixture, FreshMachineMakesTheFolderAndSavesOncePerBurst) {
    // Removes the folder the fixture made; remove only works on an empty one, so this must happen
    // before anything is saved.
    std::filesystem::remove(folder / "qz9n");
    vzProfile p;
    p.displayModes = {u"800*600@32"};
    // Starts at -1 so that a callback that never ran can be told from one that passed false, which
    // stores 0.
    int selectEntry = -1;
    p.setSelectEntryEnabled = [&](bool on) { selectEntry = on; };
    int applied = 0;
    // Must be set before Open, because applying the defaults there is what calls it.
    p.options.brightness.changed = [&](int32_t v) {
        ++applied;
        EXPECT_EQ(v, 10);
    };
    p.Open(u"Kelvo");
    EXPECT_EQ(applied, 1);  // the change operation applied the default
    EXPECT_EQ(selectEntry, 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "qz9n"));
    // Open makes the folder but writes no file; the first one comes from the countdown.
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    EXPECT_EQ(p.settingsSaveCountdown, kSettingsSaveDelay);  // start-up arms the countdown

    int saves = 0;
    // Thirty ticks of 0.016 add up to 0.48, more than the delay. The count of 1 also shows that
    // the countdown stays off once it has fired.
    for (int frame = 0; frame < 30; ++frame) saves += p.TickSettingsCountdown(0.016f);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(std::filesystem::exists(FilePath()));
    // A burst of changes: one save after the last one.
    for (int i = 0; i < 5; ++i) {
        p.SetOptionValue(p.options.contrast, 30 + i);
        // Each change starts the delay again, and a single tick of 0.03 is too short to end it, so
        // no save happens inside the burst.
        saves += p.TickSettingsCountdown(0.03f);
    }
    for (int frame = 0; frame < 30; ++frame) saves += p.TickSettingsCountdown(0.016f);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(p.saveCount, 2);
    // The last of the five changes, 30 + 4, is the one that reaches the file.
    EXPECT_EQ(Reopened({"800*600@32"}).options.contrast.value, 34);
}

TEST_F(ProfileFixture, DefaultsAndNewGameReset) {
    vzProfile p = Filled();
    p.settingsPath = FilePath();
    bool selectEntry = true;
    p.setSelectEntryEnabled = [&](bool on) { selectEntry = on; };
    // Clears the game's progress but keeps what belongs to the player: the name, the control
    // profiles and the options.
    p.ResetForNewGame();
    EXPECT_FALSE(selectEntry);
    EXPECT_EQ(p.playerName, u"Dr\u00e9 \u4e2d");
    EXPECT_EQ(p.controlProfiles.size(), 2u);
    EXPECT_EQ(p.cash, 0.0f);
    EXPECT_TRUE(p.ownedCars.empty());
    EXPECT_TRUE(p.missionResults.empty());
    EXPECT_TRUE(p.storedTexts.empty());
    EXPECT_EQ(p.progress, 0);
    EXPECT_EQ(p.carOption, 1);
    EXPECT_EQ(p.options.brightness.value, 77);

    // "CAR": no cars in memory or in the file.
    vzProfile q = Filled();
    // Needed before the next call, since ClearOwnedCars writes the file itself and no Save is
    // called here.
    q.settingsPath = FilePath();
    q.ClearOwnedCars();
    EXPECT_TRUE(q.ownedCars.empty());
    EXPECT_TRUE(Reopened().ownedCars.empty());
    // Only the cars go; the rest of the filled profile is still in the file.
    EXPECT_EQ(Reopened().cash, 1234.5f);

    // A display mode missing from the list selects the first entry; an empty list still saves.
    EXPECT_EQ(Reopened({"320*200@16", "1280*1024@32"}).options.displayMode.value, 0);
    // The explicit braces pass an empty list; they do not bring in the default argument with its
    // three modes.
    vzProfile none = Reopened({});
    EXPECT_EQ(none.DisplayModeText(), u"1024*768@32");  // the file's mode is kept without a list
}

TEST_F(ProfileFixture, TheDemoSettingsFileLoads) {
    const std::string demo = std::string(QZ_DEMO_DATA) + "/Misc/Config.MCS";
    ASSERT_TRUE(std::filesystem::exists(demo));
    std::filesystem::create_directories(folder / "qz9n");
    // Works on a copy under the name Open looks for, so saving could not alter the supplied file.
    std::filesystem::copy_file(demo, FilePath());
    testsupport::LogCapture log;
    vzProfile p = Reopened({"800*600@32"});
    // The two log checks rule out both fallbacks, the early end and the rejection. Without them,
    // the values below could be defaults instead of data read from the file.
    EXPECT_FALSE(log.Contains(u"ends early"));
    EXPECT_FALSE(log.Contains(u"not a settings file"));
    ASSERT_EQ(p.controlProfiles.size(), 1u);
    EXPECT_EQ(p.controlProfiles[0].bindings, DefaultKeyboardProfile().bindings);
    EXPECT_EQ(p.options.carLights.value, 3);
    EXPECT_EQ(p.playerName, u"Player");
}
