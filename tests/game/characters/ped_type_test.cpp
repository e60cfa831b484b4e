// Pedestrian types: flags by folder name, lookup by prefix, the passenger list, clothing, attacks
// and sound groups from a folder of files, and the demo figure's type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/render/animation.h"
#include "game/characters/ped_type.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Loads pedestrian types from small temporary folders and compares what they hold with the file
// names that were put there. Load writes the files, points the shared file sources at the folder
// and reads the types, in that order. Both the sources and the list of types are global, so
// TearDown clears them after each test. The files hold a single letter, so the results rest on
// their names; the last test reads the real demo data instead. Strings are narrowed before
// comparison to match plain literals.
std::vector<std::string> Names(const std::vector<vzPedType*>& types) {
    std::vector<std::string> names;
    for (const vzPedType* type : types) names.push_back(NarrowFromWide(type->name));
    return names;
}

std::vector<std::string> Narrow(const std::vector<vzString>& list) {
    std::vector<std::string> out;
    for (const vzString& s : list) out.push_back(NarrowFromWide(s));
    return out;
}

// The trailing underscore keeps the fixture's name apart from the PedTypes() function that the
// tests call.
class PedTypes_ : public ::testing::Test {
protected:
    void TearDown() override {
        FileSources::Instance().Clear();
        ReleasePedTypes();
    }
    // The files must be on disk before the sources are reset and the types read. Parent folders
    // are part of each name.
    void Load(const std::vector<std::string>& files) {
        for (const std::string& file : files) folder.Put(file, "x");
        FileSources::Instance().Reset(folder.Path());
        LoadPedTypes();
    }
    TempFolder folder;
};

TEST_F(PedTypes_, FlagsComeFromTheUpperCasedNamePrefix) {
    struct Case {
        const char* name;
        uint32_t flags;
    };
    const Case cases[] = {
        {"COPCAR", vzPedType::Cop},
        {"cop", vzPedType::Cop},
        {"HOOKERCOP", vzPedType::Hooker | vzPedType::Cop},
        {"Terrorist2", vzPedType::Terrorist},
        {"SpecialAgent", vzPedType::Special},
        {"PedPlain", vzPedType::Ordinary},
    };
    // Case does not matter, as "cop" and "Terrorist2" show, and one name can earn two flags:
    // HOOKERCOP gets both of its words.
    for (const Case& c : cases) EXPECT_EQ(vzPedType::FlagsForName(WideFromNarrow(c.name)), c.flags) << c.name;
}

TEST_F(PedTypes_, FoldersLoadSortedAndLookupTakesTheFirstPrefixMatch) {
    Load({"Pedestrians/TerB/Body.VZSK", "Pedestrians/PedA/Body.VZSK", "Pedestrians/PEDC/Body.VZSK",
          "Pedestrians/TERA/Body.VZSK", "Pedestrians/notes.txt"});
    // Capitals sort before small letters, so PEDC comes before PedA and TERA before TerB, whatever
    // order the files were written in. The loose notes.txt makes no type.
    EXPECT_EQ(Names(PedTypes()), (std::vector<std::string>{"PEDC", "PedA", "TERA", "TerB"}));
    // The passengers' list compares the name as stored.
    EXPECT_EQ(Names(PassengerPedTypes()), (std::vector<std::string>{"PedA"}));
    // Lookup ignores case, so "Ter" fits both TERA and TerB and the earlier in sorted order wins;
    // "ped" gives PEDC for the same reason.
    EXPECT_EQ(NarrowFromWide(FindPedType(u"Ter")->name), "TERA");
    EXPECT_EQ(NarrowFromWide(FindPedType(u"terb")->name), "TerB");
    EXPECT_EQ(NarrowFromWide(FindPedType(u"ped")->name), "PEDC");

    testsupport::LogCapture log;
    // An unknown name yields the first type and a log line rather than null.
    EXPECT_EQ(FindPedType(u"Nobody"), PedTypes().front());
    EXPECT_TRUE(log.Contains(u"Unable to find Ped: Nobody"));

    // A second load keeps the types pedestrians point at.
    vzPedType* first = PedTypes().front();
    LoadPedTypes();
    EXPECT_EQ(PedTypes().front(), first);
}

TEST_F(PedTypes_, NoFoldersGiveNoTypeToFind) {
    FileSources::Instance().Reset(folder.Path());
    LoadPedTypes();
    EXPECT_TRUE(PedTypes().empty());
    // With an empty list there is no first type to fall back on, so a caller can get null here.
    EXPECT_EQ(FindPedType(u"Ped"), nullptr);
}

TEST_F(PedTypes_, ClothingAttacksAndSoundGroupsComeFromTheFolder) {
    // The numbered files are listed in reverse, so the sorted results below cannot come from the
    // order of writing.
    Load({"Pedestrians/PedA/C2.VZT", "Pedestrians/PedA/C1.VZT", "Pedestrians/PedA/AttackH1.VZA",
          "Pedestrians/PedA/AttackL1.VZA", "Pedestrians/PedA/Hit2.WAV", "Pedestrians/PedA/Hit1.WAV",
          "Pedestrians/PedA/gun_fire1.WAV", "Pedestrians/PedB/Body.VZSK"});
    ASSERT_EQ(PedTypes().size(), 2u);
    const vzPedType& a = *PedTypes()[0];
    const vzPedType& b = *PedTypes()[1];
    // A suffix is the texture's name without its extension, after an underscore: C1.VZT gives
    // "_C1".
    EXPECT_EQ(Narrow(a.SkinSuffixes()), (std::vector<std::string>{"_C1", "_C2"}));
    EXPECT_EQ(Narrow(b.SkinSuffixes()), (std::vector<std::string>{""}));
    ASSERT_EQ(a.attackHigh.size(), 1u);
    ASSERT_EQ(a.attackLow.size(), 1u);
    // The joint list holds the same clip pointers, high attacks before low ones.
    EXPECT_EQ(a.attackAnimations, (std::vector<vzAnimation*>{a.attackHigh[0], a.attackLow[0]}));
    // These paths come from the clips' names, AttackH1.VZA giving AttackH1.WAV; the folder holds
    // no such sound file.
    EXPECT_EQ(Narrow(a.attackSounds),
              (std::vector<std::string>{"Pedestrians\\PedA\\AttackH1.WAV", "Pedestrians\\PedA\\AttackL1.WAV"}));
    EXPECT_EQ(Narrow(a.hitSounds),
              (std::vector<std::string>{"Pedestrians\\PedA\\Hit1.WAV", "Pedestrians\\PedA\\Hit2.WAV"}));
    EXPECT_EQ(Narrow(a.gunFireSounds), (std::vector<std::string>{"Pedestrians\\PedA\\gun_fire1.WAV"}));
    EXPECT_TRUE(a.dieSounds.empty());
    EXPECT_TRUE(b.attackAnimations.empty());
    // Missing clips are empty, never null.
    EXPECT_NE(b.walk, nullptr);
    EXPECT_EQ(b.walk->KeyCount(), 0);
    // The folder has no walk or run clip, yet both speeds are set.
    EXPECT_EQ(a.walkSpeed, 20.0f);
    EXPECT_EQ(a.runSpeed, 60.0f);
}

TEST_F(PedTypes_, TheDemoFigureLoadsWithItsBodyBoxAndClips) {
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    LoadPedTypes();
    vzPedType* type = FindPedType(u"PedDemo");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(NarrowFromWide(type->name), "PedDemo");
    EXPECT_EQ(type->flags, vzPedType::Ordinary);
    // The figure stands about 18 high with its feet 10 below the origin.
    EXPECT_GT(type->size.y, 15.0f);
    // With a height of 18 the middle lies at 18 * 0.5 - 10 = -1, just below the origin.
    EXPECT_NEAR(type->boxCentre.y, type->size.y * 0.5f - 10.0f, 1.0f);
    // A missing clip would have 0 keys, so more than one shows that the clip was really read.
    EXPECT_GT(type->walk->KeyCount(), 1);
    EXPECT_GT(type->idle->KeyCount(), 1);
}

}  // namespace
