// The mission node's dialog: defaults, colours counted from 1, teams, vehicle lists, a field that
// does not parse, and the exchange helper's number rules.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "editor/data_exchange.h"
#include "editor/edit_mission.h"
#include "engine/core/file_sources.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using editortest::EditorTest;

// Gives each test a mission node and a folder of three vehicle files. Their names fill the team
// lists as rows 0 Alpha, 1 Bravo and 2 Charlie, and the tests pick rows by index, so adding or
// renaming a file shifts what they check.
class MissionDialogTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        folder.Put("Vehicles/Alpha.VZC", "x");
        folder.Put("Vehicles/Bravo.VZC", "x");
        folder.Put("Vehicles/Charlie.VZC", "x");
        FileSources::Instance().Reset(folder.Path());
    }
    void TearDown() override {
        // FileSources is one shared instance, while the folder goes with the fixture; clearing it
        // here keeps the next test from looking into this one's folder.
        FileSources::Instance().Clear();
        EditorTest::TearDown();
    }
    // Runs the dialog: `edit` changes the controls, then OK is pressed.
    bool Edit(const std::function<void(vzMissionDialog&)>& edit) {
        // Takes the place of the dialog's own loop. result() tells whether accept() closed the
        // dialog: a field that does not parse leaves it open, the result stays Rejected, and
        // EditSettings returns false.
        runDialog = [&](QDialog& dialog) {
            auto& d = static_cast<vzMissionDialog&>(dialog);
            if (edit) edit(d);
            d.accept();
            return d.result();
        };
        return mission.EditSettings(nullptr);
    }
    TempFolder folder;
    vzEditMission mission;
};

TEST_F(MissionDialogTest, NewNodeShowsItsDefaults) {
    // The checks sit in the callback and would silently not run if no dialog opened, hence the
    // flag.
    bool seen = false;
    Edit([&](vzMissionDialog& d) {
        seen = true;
        EXPECT_EQ(d.aiModeBox->currentText(), "Equal Class");
        EXPECT_TRUE(d.playOnceBox->isChecked());
        EXPECT_FALSE(d.allowStartBox->isChecked());
        EXPECT_EQ(d.forcedColourEdits[0]->text(), "1");  // colours are shown from 1
        ASSERT_EQ(d.teamLists[0]->count(), 3);
        EXPECT_EQ(d.teamLists[0]->item(1)->text(), "Bravo");
    });
    EXPECT_TRUE(seen);
}

TEST_F(MissionDialogTest, ColoursCountFromOneAndTeamsFollowTheirChecks) {
    vzStartTrigger& start = *mission.game();
    start.forcedColour[1] = -1;
    // Slot 1 names a vehicle without a file, slot 7 is not kept by OK, and slot 2 is unchecked in
    // the edit. With slot 0 newly checked that leaves two entries, in slot order.
    start.teams = {{1, 77, {u"Bravo", u"Gone"}}, {7, 5, {u"Alpha"}}, {2, 3, {}}};
    const bool changed = Edit([](vzMissionDialog& d) {
        EXPECT_EQ(d.forcedColourEdits[1]->text(), "0");
        EXPECT_TRUE(d.teamBoxes[1]->isChecked());
        EXPECT_EQ(d.teamValues[1]->text(), "77");
        EXPECT_TRUE(d.teamLists[1]->item(1)->isSelected());
        EXPECT_FALSE(d.teamLists[1]->item(0)->isSelected());
        EXPECT_TRUE(d.teamBoxes[2]->isChecked());
        EXPECT_FALSE(d.teamBoxes[0]->isChecked());
        // Colour 0 in the dialog, team 2 unchecked, team 0 checked with Charlie.
        d.forcedColourEdits[0]->setText("0");
        d.teamBoxes[2]->setChecked(false);
        d.teamBoxes[0]->setChecked(true);
        d.teamLists[0]->item(2)->setSelected(true);
        d.aiModeBox->setCurrentIndex(4);
    });
    EXPECT_TRUE(changed);
    // The dialog shows the stored value plus one, so the typed 0 is stored as 0 - 1 = -1.
    EXPECT_EQ(start.forcedColour[0], -1);
    EXPECT_EQ(start.forcedColour[1], -1);
    EXPECT_EQ(start.aiMode, 4);
    ASSERT_EQ(start.teams.size(), 2u);
    EXPECT_EQ(start.teams[0].slot, 0);
    EXPECT_EQ(start.teams[0].vehicles, std::vector<vzString>{u"Charlie"});
    EXPECT_EQ(start.teams[1].slot, 1);
    EXPECT_EQ(start.teams[1].nameKey, 77);
    // A name no longer among the vehicle files is lost.
    EXPECT_EQ(start.teams[1].vehicles, std::vector<vzString>{u"Bravo"});
}

TEST_F(MissionDialogTest, AFieldThatDoesNotParseKeepsTheDialogOpen) {
    vzStartTrigger& start = *mission.game();
    start.respect = 5;
    const bool changed = Edit([](vzMissionDialog& d) {
        // The name is a valid number beside a bad one, so nameKey staying 0 shows that one bad
        // field holds back the good ones too.
        d.nameEdit->setText("12");
        d.respectEdit->setText("lots");
    });
    EXPECT_FALSE(changed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter an integer.");
    EXPECT_EQ(start.respect, 5);
    EXPECT_EQ(start.nameKey, 0);
}

TEST_F(MissionDialogTest, CancelChangesNothing) {
    runDialog = [](QDialog& d) {
        static_cast<vzMissionDialog&>(d).nameEdit->setText("99");
        return static_cast<int>(QDialog::Rejected);
    };
    EXPECT_FALSE(mission.EditSettings(nullptr));
    EXPECT_EQ(mission.game()->nameKey, 0);
}

TEST(DataExchange, NumberRules) {
    EXPECT_EQ(ParseDialogInt(" 42 "), 42);
    EXPECT_EQ(ParseDialogInt("-7"), -7);
    EXPECT_FALSE(ParseDialogInt("4x"));
    EXPECT_FALSE(ParseDialogInt(""));
    // Above 2147483647, the largest 32-bit int: refused, not wrapped or cut to the limit.
    EXPECT_FALSE(ParseDialogInt("99999999999"));
    EXPECT_EQ(ParseDialogFloat("1.5"), 1.5f);
    EXPECT_EQ(ParseDialogFloat("1e3"), 1000.0f);
    EXPECT_FALSE(ParseDialogFloat("1,5"));
    EXPECT_FALSE(ParseDialogFloat("abc"));
    // Six significant digits at most, as %g prints: 1000000 needs seven and so turns to the
    // exponent form, and digits past the sixth are lost in the text.
    EXPECT_EQ(FormatDialogFloat(3.14159265f), "3.14159");
    EXPECT_EQ(FormatDialogFloat(1000000.0f), "1e+06");
    EXPECT_EQ(FormatDialogFloat(0.5f), "0.5");
}

}  // namespace
