// Move sets of the passenger characters: the joints made from the skeleton, the character set-up
// records of each version, the XML moves with their follow-ups, and damaged or hostile input.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/file_sources.h"
#include "engine/render/skeleton.h"
#include "game/taxi/move_set.h"
#include "tests/support/demo_data.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/character_setup.h"

namespace {

// Feeds vzMoveSet small set-up and moves files and checks the joints and moves that come out. The
// fixture copies the demo data's Pedestrians folder into a temporary one and makes it the root of
// FileSources, so files put there are found by game-style relative paths. LoadSetup starts from
// the skeleton's joints and lays the file's records over them, while ParseSetup is also given
// bytes directly, with no file or skeleton. HipsSetup supplies the record that the set-up tests
// vary, and its unusual mass shows whether that record was applied.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class MoveSets : public ::testing::Test {
protected:
    // Tests add and overwrite files, so they work on a copy and leave the demo data as it was. A
    // failed copy returns before the root is set.
    void SetUp() override {
        ASSERT_TRUE(testsupport::CopyDemoData(folder, QZ_DEMO_DATA, {"Pedestrians"}));
        FileSources::Instance().Reset(folder.Path());
    }
    // FileSources is one instance for the whole process, so the root is dropped here, before the
    // fixture destroys its temporary folder, and the next test does not inherit it.
    void TearDown() override { FileSources::Instance().Clear(); }

    // A set-up whose single record sets the hips' hinge: both limit sets distinct.
    static demodata::CharacterSetup HipsSetup(int32_t version) {
        demodata::CharacterSetup setup;
        setup.version = version;
        demodata::CharacterJointRecord joint;
        // The pair is spelled as the tests look it up on skeleton joints, parent in capitals and
        // child in mixed case. So spelled, it updates the existing joint instead of appending
        // another.
        joint.parent = "HIPS";
        joint.child = "Spine";
        // Differs from the default mass of 10, so 3.5 marks a joint the record reached.
        joint.mass = 3.5f;
        joint.type = 7;
        joint.enable[0] = 1;
        joint.enable[1] = 1;
        joint.limits[0][0] = -20.0f;
        joint.limits[0][1] = 30.0f;
        joint.limits[1][0] = -5.0f;
        joint.limits[1][1] = 6.0f;
        // Within a limit set, index 0 is read back as low, 1 as high and 3 as extra[1].
        joint.limits[1][3] = 0.25f;
        setup.joints.push_back(joint);
        return setup;
    }

    TempFolder folder;
};

TEST_F(MoveSets, SkeletonGivesDefaultJointsInTreeOrder) {
    vzMoveSet set;
    set.LoadSetup(u"Pedestrians\\PedDemo.VZC", u"None");  // no set-up file there: the defaults
    ASSERT_TRUE(set.skeleton && set.skeleton->IsLoaded());
    // The name loses its extension and is put in capitals; the folder argument does not become
    // part of it.
    EXPECT_EQ(set.name, u"PEDESTRIANS\\PEDDEMO");
    ASSERT_EQ(set.boneNames.size(), 9u);
    EXPECT_EQ(set.boneNames[0], u"HIPS");
    EXPECT_EQ(set.boneNames[1], u"SPINE");
    EXPECT_EQ(set.boneNames[2], u"HEAD");
    ASSERT_EQ(set.joints.size(), 8u);  // one per bone but the root
    const vzJointSetup* shin = set.FindJoint(u"LEFTTHIGH", u"LeftShin");
    ASSERT_NE(shin, nullptr);
    // Depth starts at 0 for the first joint, so the shin, which hangs on the thigh and not on the
    // root, has 1.
    EXPECT_EQ(shin->depth, 1);
    EXPECT_EQ(shin->mass, 10.0f);
    EXPECT_EQ(shin->type, 2);
    EXPECT_EQ(shin->limits[0].enable, 0);
    EXPECT_EQ(set.joints[0].depth, 0);
}

// Without a folder the set-up is read from the data's root, as the passenger asks for it; under
// a folder from there; a name that begins with a separator is never a root path of the machine.
TEST_F(MoveSets, SetupIsReadFromTheDataRootOrTheFolder) {
    folder.Put("Pedestrians/PedDemo.VZC", Text(demodata::CharacterSetupBytes(HipsSetup(1))));
    vzMoveSet plain;
    plain.LoadSetup(u"Pedestrians\\PedDemo.VZC");
    ASSERT_NE(plain.FindJoint(u"HIPS", u"Spine"), nullptr);
    EXPECT_EQ(plain.FindJoint(u"HIPS", u"Spine")->mass, 3.5f);

    folder.Put("Sub/Pedestrians/PedDemo.VZC", Text(demodata::CharacterSetupBytes(HipsSetup(1))));
    vzMoveSet inFolder;
    inFolder.LoadSetup(u"Pedestrians\\PedDemo.VZC", u"Sub");
    ASSERT_NE(inFolder.FindJoint(u"HIPS", u"Spine"), nullptr);
    EXPECT_EQ(inFolder.FindJoint(u"HIPS", u"Spine")->mass, 3.5f);
    // Equal counts show that the record changed a joint the skeleton had already made and added
    // none.
    EXPECT_EQ(inFolder.joints.size(), plain.joints.size());

    vzMoveSet rooted;
    rooted.LoadSetup(u"\\Pedestrians\\PedDemo.VZC");
    // The file at the root still holds 3.5 for the hips, so the default 10 on every joint means it
    // was not applied.
    for (const vzJointSetup& j : rooted.joints) EXPECT_EQ(j.mass, 10.0f) << "not read";
}

TEST_F(MoveSets, SetupVersionsGateEnableFlagsAndMovesFiles) {
    folder.Put("Moves/Hips.XML", "<Move Key=\"AK_RUN\"/>");
    struct Case {
        int32_t version;
        int32_t enable;
        size_t moves;
    } const cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}};
    // The set-up has both enable flags at 1 and one moves file in every round. Version 0 comes
    // back with the flags at 0 and no moves, version 1 keeps the flags, and version 2 also loads
    // the moves file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        demodata::CharacterSetup setup = HipsSetup(c.version);
        setup.movesFiles = {"Moves\\Hips.XML"};
        const std::vector<uint8_t> bytes = demodata::CharacterSetupBytes(setup);
        vzMoveSet set;
        ASSERT_TRUE(set.ParseSetup(bytes.data(), bytes.size()));
        // No skeleton was loaded, so the record matches no joint and is appended as the only one.
        ASSERT_EQ(set.joints.size(), 1u);
        const vzJointSetup& j = set.joints[0];
        EXPECT_EQ(j.mass, 3.5f);
        EXPECT_EQ(j.type, 7);
        EXPECT_EQ(j.limits[0].enable, c.enable);
        EXPECT_EQ(j.limits[1].enable, c.enable);
        EXPECT_EQ(j.limits[0].low, -20.0f);
        EXPECT_EQ(j.limits[0].high, 30.0f);
        EXPECT_EQ(j.limits[1].high, 6.0f);
        EXPECT_EQ(j.limits[1].extra[1], 0.25f);
        ASSERT_EQ(set.moves.size(), c.moves);
        if (c.moves) {
            EXPECT_EQ(set.moves[0]->key, AK_RUN);
        }
    }
}

TEST_F(MoveSets, RecordsUpdateKnownPairsAndAppendUnknownOnes) {
    demodata::CharacterSetup setup = HipsSetup(1);
    demodata::CharacterJointRecord tail;
    tail.parent = "HIPS";
    tail.child = "Tail";
    tail.mass = 2.0f;
    setup.joints.push_back(tail);
    const std::vector<uint8_t> bytes = demodata::CharacterSetupBytes(setup);
    vzMoveSet set;
    set.LoadSetup(u"Pedestrians\\PedDemo.VZC");
    // Counted after the skeleton's joints exist: the hips record must update one of them and only
    // the tail may add to the number.
    const size_t before = set.joints.size();
    ASSERT_TRUE(set.ParseSetup(bytes.data(), bytes.size()));
    ASSERT_EQ(set.joints.size(), before + 1);
    EXPECT_EQ(set.FindJoint(u"HIPS", u"Spine")->mass, 3.5f);
    EXPECT_EQ(set.joints.back().childName, u"Tail");
    EXPECT_EQ(set.joints.back().mass, 2.0f);
}

TEST_F(MoveSets, DamagedSetupsAreBounded) {
    vzMoveSet set;
    const std::string shortFile = "VZ2\0\0\0\0\0";
    EXPECT_FALSE(set.ParseSetup(reinterpret_cast<const uint8_t*>(shortFile.data()), shortFile.size()));
    std::vector<uint8_t> foreign = demodata::CharacterSetupBytes(HipsSetup(2));
    foreign[0] = 'X';
    EXPECT_FALSE(set.ParseSetup(foreign.data(), foreign.size()));
    EXPECT_TRUE(set.joints.empty());

    // A joint count of two billion over one record, and a string count past the end.
    std::vector<uint8_t> huge = demodata::CharacterSetupBytes(HipsSetup(2));
    // Bytes 15 to 18 are the joint count, lowest byte first, so this makes 0x7FFFFFFF, or
    // 2147483647. Parsing must end with the data, keep the one real record and still report
    // success.
    huge[15] = 0xFF;
    huge[16] = 0xFF;
    huge[17] = 0xFF;
    huge[18] = 0x7F;
    EXPECT_TRUE(set.ParseSetup(huge.data(), huge.size()));
    EXPECT_EQ(set.joints.size(), 1u);
    std::vector<uint8_t> longName = demodata::CharacterSetupBytes(HipsSetup(2));
    longName[19] = 0xF0;  // parent name count: far more than the file holds
    // A fresh set, because the earlier one now holds a joint. The record with the overlong name is
    // dropped whole, yet the parse still succeeds.
    vzMoveSet other;
    EXPECT_TRUE(other.ParseSetup(longName.data(), longName.size()));
    EXPECT_TRUE(other.joints.empty());
}

TEST_F(MoveSets, MovesReadAttributesAndFollowUps) {
    folder.Put("Moves/Slap.xml",
               "<Move key=\"ak_hipunch\" KeyModifier=\"AK_WALK\" Damage=\"5.5\" FORCE=\"120\" RagdollTime=\"1.5\" "
               "DamageBone=\"spine\" Begin=\"Pedestrians\\PedDemo\\Hit.VZA\">"
               "<Extra KeyModifier=\"AK_JUMP\" DamageBone=\"NoSuchBone\" Combo=\"Moves\\Kick.xml\" Other=\"1\"/>"
               "</Move>");
    // The element's name need not be Move, and Key2 does not alter the key, which stays AK_LOKICK.
    folder.Put("Moves/Kick.xml", "<Kick Key=\"AK_LOKICK\" Combo=\"Moves\\Kick.xml\" Key2=\"AK_RUN\" />");
    vzMoveSet set;
    set.LoadSetup(u"Pedestrians\\PedDemo.VZC", u"None");  // the skeleton only, no moves of a set-up
    set.Load(u"Moves\\Slap.xml", set.moves);
    ASSERT_EQ(set.moves.size(), 1u);
    const vzMove& slap = *set.moves[0];
    EXPECT_EQ(slap.key, AK_HIPUNCH);
    // The nested element adds its modifier to the outer one: 32 | 128 = 160.
    EXPECT_EQ(slap.keyModifier, AK_WALK | AK_JUMP);
    EXPECT_FLOAT_EQ(slap.damage, 5.5f);
    EXPECT_FLOAT_EQ(slap.force, 120.0f);
    EXPECT_FLOAT_EQ(slap.ragdollTime, 1.5f);
    // "spine" is matched without regard to case and stored as an index into boneNames; the unknown
    // bone is left out.
    ASSERT_EQ(slap.damageBones.size(), 1u);
    EXPECT_EQ(set.boneNames[static_cast<size_t>(slap.damageBones[0])], u"SPINE");
    ASSERT_NE(slap.beginAnimation, nullptr);
    EXPECT_EQ(slap.endAnimation, nullptr);
    // The kick names itself as its follow-up: the name map hands back the same move.
    ASSERT_EQ(slap.combo.size(), 1u);
    const vzMove* kick = slap.combo[0];
    EXPECT_EQ(kick->key, AK_LOKICK);
    ASSERT_EQ(kick->combo.size(), 1u);
    EXPECT_EQ(kick->combo[0], kick);
    // Loading a file already reached through a combo appends the existing move, so pointers to it
    // stay equal.
    set.Load(u"Moves\\Kick.xml", set.moves);
    ASSERT_EQ(set.moves.size(), 2u);
    EXPECT_EQ(set.moves[1], kick);
}

TEST_F(MoveSets, BadMovesFilesKeepWhatWasRead) {
    // Sound numbers stay small texts, never lengths of strings.
    folder.Put("Moves/Loud.xml",
               "<M BeginSound=\"2000000000\" HitSound=\"1e30\" EndSound=\"12.9\" Key=\"AK_JUMP\"/><M");
    // Must exist before the loads, or the error message checked at the end would be missed.
    testsupport::LogCapture log;
    vzMoveSet set;
    set.Load(u"Moves\\Missing.xml", set.moves);
    EXPECT_TRUE(set.moves.empty());
    set.Load(u"Moves\\Loud.xml", set.moves);
    ASSERT_EQ(set.moves.size(), 1u);
    EXPECT_EQ(set.moves[0]->key, AK_JUMP);
    // A number that fits an int32_t is kept as text, 1e30 is too large and leaves the sound empty,
    // and 12.9 is cut to 12. The unfinished second element is logged as an error without losing
    // the first move.
    EXPECT_EQ(set.moves[0]->beginSound, u"2000000000");
    EXPECT_TRUE(set.moves[0]->hitSound.empty());
    EXPECT_EQ(set.moves[0]->endSound, u"12");
    EXPECT_TRUE(log.Has(u"Moves\\Loud.xml contains errors"));
}

TEST(ActionKeys, NamesIgnoreCase) {
    // Punches and kicks are consecutive numbers, while walk, run and jump are single bits that can
    // be combined. The whole name must match, so AK_JUMPS gives 0 like the empty name.
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {{"AK_HIPUNCH", 1}, {"ak_lopunch", 2}, {"Ak_HiKick", 3}, {"AK_LOKICK", 4}, {"AK_WALK", 32},
                 {"AK_RUN", 64},    {"AK_JUMP", 128},  {"AK_JUMPS", 0},  {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(ActionKeyCode(c.name), c.code) << c.name;
}

// The demo data's two passenger characters: their set-ups read under a folder name and their
// moves files with the follow-up.
TEST_F(MoveSets, DemoSetupsRead) {
    // Replaces the temporary root with the demo data itself, which is only read here.
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    for (const char16_t* file : {u"PedDemo.VZC", u"HookerDemo.VZC"}) {
        vzMoveSet set;
        set.LoadSetup(file, u"Pedestrians");
        EXPECT_EQ(set.joints.size(), 8u);
        ASSERT_EQ(set.moves.size(), 1u);
        // 0 is the code of an unknown key name, so this shows that the file's key was recognised.
        EXPECT_NE(set.moves[0]->key, 0);
        EXPECT_FALSE(set.moves[0]->combo.empty());
    }
}

}  // namespace
