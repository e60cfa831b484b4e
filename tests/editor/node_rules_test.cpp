// The node kinds' own rules: value conversions of their dialogs, the list dialogs, link acceptance
// and single-link slots, placement from the running game, indices out of their lists, the record
// layout the game reads, and the core kinds read and run by the game.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <cmath>
#include <cstring>

#include "editor/edit_logic_nodes.h"
#include "editor/edit_table_node.h"
#include "editor/editor_app.h"
#include "editor/view.h"
#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "game/script/script_loader.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using editortest::Bytes;
using editortest::DocTest;
using editortest::Place;

// Returns the text the node's box holds at this moment, without asking the node to describe itself
// again. A test that writes a field directly therefore still reads the old line until Describe
// runs or a dialog is accepted. The length is passed on, so the text need not end in a null.
QString Line(vzEditNode* node, int32_t index) {
    const vzString& text = node->lines.Line(index);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Casts to a reference, so a node that is no table node throws std::bad_cast instead of giving a
// null pointer. Kinds with a class of their own, such as the count trigger or the volume trigger,
// are reached through their game() in these tests. The result refers into the node: assigning to
// it changes the node, but not its box text.
vzRecordValue& Value(vzEditNode* node, int32_t field) { return dynamic_cast<vzEditTableNode&>(*node).value(field); }

// Finds a dialog's control by its number: the widget for 1106 has the object name "c1106". The
// search matches the type as well as the name, so a control that exists as another widget class is
// reported as not found, with its number in the message.
template <class W>
W* Get(QDialog& d, int32_t control) {
    W* w = d.findChild<W*>(QStringLiteral("c%1").arg(control));
    EXPECT_NE(w, nullptr) << control;
    return w;
}
QLineEdit* EditOf(QDialog& d, int32_t control) { return Get<QLineEdit>(d, control); }

class NodeRulesTest : public DocTest {};

// -- Conversions ----------------------------------------------------------------------------------

TEST_F(NodeRulesTest, CameraFieldOfViewInDegrees) {
    // In the camera's record, fields 2 to 4 are the start position, rotation and field of view,
    // and fields 5 to 7 the same for the end. Controls 1106 and 1108 show fields 4 and 7, which
    // are stored in radians.
    vzEditNode* camera = Place(doc, u"Create Camera", 300, 100);
    ASSERT_TRUE(Edit(camera, [](QDialog& d) {
        // 1.309 radians, shown with six digits.
        EXPECT_EQ(EditOf(d, 1106)->text(), "75.0002");
        EXPECT_EQ(EditOf(d, 1108)->text(), "75.0002");
        EditOf(d, 1106)->setText("90");
    }));
    // 90 degrees is pi / 2, the radians that are stored.
    EXPECT_FLOAT_EQ(Value(camera, 4).f[0], 1.5707964f);
    // Converting the displayed 75.0002 back would give about 1.3090004, so the exact comparison
    // fails if the dialog writes back a control nobody edited.
    EXPECT_EQ(Value(camera, 7).f[0], 1.309f);  // not edited: not rounded to what was shown
}

TEST_F(NodeRulesTest, CreateCarColourFromOneAndVelocityAlongItsAxis) {
    // The dialog counts colours from one: the stored 0 shows as 1, and a typed 0 is stored as -1.
    // Of the velocity it offers only the third component, so accepting it turns (1, 2, 3) into (0,
    // 0, 3).
    vzEditNode* car = Place(doc, u"Create Car", 300, 100);
    // Points into the node's own value, so the checks after the dialog read what the dialog wrote
    // there.
    float* velocity = Value(car, 3).f;
    velocity[0] = 1.0f;
    velocity[1] = 2.0f;
    velocity[2] = 3.0f;
    ASSERT_TRUE(Edit(car, [](QDialog& d) {
        EXPECT_EQ(EditOf(d, 1137)->text(), "1");
        EXPECT_EQ(EditOf(d, 1100)->text(), "1000");
        EXPECT_EQ(EditOf(d, 1102)->text(), "1000");
        EXPECT_EQ(EditOf(d, 1097)->text(), "3");
        EditOf(d, 1137)->setText("0");
    }));
    EXPECT_EQ(Value(car, 10).i, -1);
    EXPECT_EQ(velocity[0], 0.0f);
    EXPECT_EQ(velocity[1], 0.0f);
    EXPECT_EQ(velocity[2], 3.0f);

    // The multiplayer car keeps its velocity in field 0 and follows the same rule: the typed 12
    // becomes the third component, and the 5 set in the first is cleared.
    vzEditNode* mp = Place(doc, u"MP Create Car", 300, 300);
    Value(mp, 0).f[0] = 5.0f;
    ASSERT_TRUE(Edit(mp, [](QDialog& d) {
        EditOf(d, 1097)->setText("12");
        Get<QCheckBox>(d, 1039)->setChecked(true);
    }));
    EXPECT_EQ(Value(mp, 0).f[0], 0.0f);
    EXPECT_EQ(Value(mp, 0).f[2], 12.0f);
    EXPECT_EQ(Line(mp, 0), "RandomLocations = True");
}

TEST_F(NodeRulesTest, ColoursShowFrom0To255AndTheVolumeInPercent) {
    const struct {
        const char16_t* label;
        int32_t field;
    } colours[] = {{u"Screen Image", 3}, {u"HUD Link", 1}};
    // Both kinds store a colour as four floats from 0 to 1 and show them multiplied by 255. The
    // field index differs between the kinds, while the controls are the same.
    for (const auto& c : colours) {
        SCOPED_TRACE(QString::fromUtf16(c.label).toStdString());
        vzEditNode* node = Place(doc, c.label, 300, 100);
        ASSERT_TRUE(Edit(node, [](QDialog& d) {
            EXPECT_EQ(EditOf(d, 1103)->text(), "255");
            EXPECT_EQ(EditOf(d, 1106)->text(), "255");
            EditOf(d, 1103)->setText("128");
        }));
        // 128 / 255 is about 0.50196. The fourth component was not typed over and has to stay
        // exactly 1.
        EXPECT_NEAR(Value(node, c.field).f[0], 0.50196f, 1e-5f);
        EXPECT_EQ(Value(node, c.field).f[3], 1.0f);
        // Opened once more to check the way back: the stored fraction must show as 128 again, not
        // as 127 through truncation. The last argument, false, leaves the dialog without accepting
        // it.
        Edit(
            node, [](QDialog& d) { EXPECT_EQ(EditOf(d, 1103)->text(), "128"); }, false);
    }

    // The slider holds whole percents and cuts off the rest: 0.999 shows as 99. Accepting stores
    // the slider's position, so the volume becomes 0.99 although nobody moved it, unlike the
    // camera's untouched angle above.
    vzEditNode* music = Place(doc, u"Play Music", 300, 300);
    Value(music, 1).f[0] = 0.999f;
    ASSERT_TRUE(Edit(music, [](QDialog& d) { EXPECT_EQ(Get<QSlider>(d, 1113)->value(), 99); }));
    EXPECT_FLOAT_EQ(Value(music, 1).f[0], 0.99f);
}

TEST_F(NodeRulesTest, OperatorTexts) {
    // A new count trigger shows "<". The typed "=<" is no operator, and unknown text falls back to
    // mode 0, which is "==".
    vzEditNode* count = Place(doc, u"Count Trigger", 300, 100);
    ASSERT_TRUE(Edit(count, [](QDialog& d) {
        EXPECT_EQ(EditOf(d, 1081)->text(), "<");
        EditOf(d, 1081)->setText("=<");
    }));
    EXPECT_EQ(dynamic_cast<vzEditCountTrigger*>(count)->game()->mode, 0);
    EXPECT_EQ(Line(count, 0), "Operation: ==");
    // A mode outside the table is described as "==" too. Setting the mode directly leaves the box
    // text alone, so Describe has to run before the line is read.
    dynamic_cast<vzEditCountTrigger*>(count)->game()->mode = 99;
    count->Describe();
    EXPECT_EQ(Line(count, 0), "Operation: ==");

    // The mode numbers are what a mission stores, so the table fixes both directions: number to
    // text and text to number.
    const struct {
        int32_t mode;
        const char* text;
    } modes[] = {{0, "=="}, {1, "!="}, {2, "<"}, {3, ">"}, {4, "<="}, {5, ">="}, {6, "%"}};
    for (const auto& m : modes) {
        EXPECT_EQ(CountModeToText(m.mode), vzString(WideFromNarrow(m.text)));
        EXPECT_EQ(CountModeFromText(WideFromNarrow(m.text)), m.mode);
    }
    // The space makes this an unknown text. The answer is 0, the same number that stands for "==".
    EXPECT_EQ(CountModeFromText(u"= ="), 0);

    // Mode 3 means ">" to the count trigger, but the compare trigger shows it as "==". Accepting
    // the dialog untouched parses that text back, so the stored 3 becomes 0: opening and
    // confirming is enough to normalise the field.
    vzEditNode* compare = Place(doc, u"Compare Trigger", 300, 300);
    dynamic_cast<vzEditCompareTrigger*>(compare)->game()->mode = 3;
    compare->Describe();
    EXPECT_EQ(Line(compare, 0), "Operation: ==");
    ASSERT_TRUE(Edit(compare, nullptr));
    EXPECT_EQ(dynamic_cast<vzEditCompareTrigger*>(compare)->game()->mode, 0);
    ASSERT_TRUE(Edit(compare, [](QDialog& d) { EditOf(d, 1081)->setText("!="); }));
    EXPECT_EQ(Line(compare, 0), "Operation: !=");
}

TEST_F(NodeRulesTest, LinesFollowTheDialog) {
    // Each row types one text into one control, accepts, and names the box line that must follow.
    // Numbers with a fraction are shown with two decimals, so "2.5" becomes "2.50", while counts
    // and names appear as typed.
    const struct {
        const char16_t* label;
        int32_t control;
        const char* typed;
        int32_t line;
        const char* shown;
    } cases[] = {
        {u"Time Trigger", 1011, "2.5", 0, "Time: 2.50"},
        {u"Checkpoint", 1120, "7.5", 0, "Time = 7.50"},
        {u"Spawn Pedestrians", 1103, "10", 0, "Count = 10"},
        {u"Spawn Traffic", 1103, "10", 0, "Count = 10"},
        {u"Random Trigger", 1006, "3", 0, "Count = 3"},
        {u"Script Link", 1100, "Outro", 0, "Outro"},
        {u"Script Parameter", 1097, "Player 2", 0, "Player 2"},
        {u"Taxi Character", 1097, "Rita", 0, "Rita"},
        {u"Taxi Manager", 1143, "500", 0, "TargetCash = 500"},
        {u"Hurt Entity", 1100, "12.25", 0, "Damage = 12.25"},
        {u"Volume Trigger", 1107, "3", 0, "Radius: 3.00"},
        {u"Create Text Message", 1101, "77", 1, "Key: 77"},
        {u"Spawn Boss", 1097, "Tank", 0, "Tank"},
        {u"Load Sky", 1097, "Dusk", 0, "Dusk"},
        {u"Show Model", 1100, "Models\\Cone.VZM", 0, "Models\\Cone.VZM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.label).toStdString());
        vzEditNode* node = Place(doc, c.label, 300, 100);
        // The accepted dialog has to refresh the box by itself: no Describe is called here, so a
        // stale line shows up as a failure.
        ASSERT_TRUE(Edit(node, [&](QDialog& d) { EditOf(d, c.control)->setText(QString::fromLatin1(c.typed)); }));
        EXPECT_EQ(Line(node, c.line), QString::fromLatin1(c.shown));
    }
    // Flags: the box line flips with the check box.
    const struct {
        const char16_t* label;
        int32_t control;
        int32_t line;
        const char* on;
    } flags[] = {
        {u"Destroy AI Driver", 1033, 0, "Keep Car : True"}, {u"End Game", 1033, 0, "Silent : True"},
        {u"End Game", 1034, 1, "Success : True"},           {u"Enter Event", 1101, 0, "Refer target = True"},
        {u"Near Event", 1101, 0, "Refer target = True"},    {u"Entity Killed Event", 1110, 0, "Refer killer = True"},
        {u"Create Sound", 1043, 2, "Looped = True"},        {u"Checkpoint", 1034, 1, "Hidden = True"},
        {u"Script Clean", 1042, 0, "CleanWorld = False"},   {u"Create AI Driver", 1035, 2, "Follow path: True"},
    };
    // A fresh node is placed for each row, so the two rows of End Game do not see each other's
    // flips.
    for (const auto& f : flags) {
        SCOPED_TRACE(QString::fromUtf16(f.label).toStdString());
        vzEditNode* node = Place(doc, f.label, 300, 100);
        // The box is toggled rather than checked because the kinds start from different defaults.
        // Script Clean starts with its flag set and ends at "CleanWorld = False"; the other rows
        // start unset and end at True.
        ASSERT_TRUE(Edit(node, [&](QDialog& d) { Get<QCheckBox>(d, f.control)->toggle(); }));
        EXPECT_EQ(Line(node, f.line), QString::fromLatin1(f.on));
    }
}

TEST_F(NodeRulesTest, NameListsAndTheirDefaults) {
    // For each list control: how many names it offers and which one a new node has selected. The
    // position in the list is the number stored in the field, so adding or moving a name changes
    // the meaning of saved missions.
    const struct {
        const char16_t* label;
        int32_t control;
        int items;
        const char* current;
    } cases[] = {
        {u"Give Item", 1083, 11, "Nothing"},
        {u"Control Item", 1083, 4, "Weapon"},
        {u"Control Item", 1084, 2, "Start"},
        {u"MP Action", 1033, 7, "Add score"},
        {u"Hurt Entity", 1033, 4, "Hit"},
        {u"Create Character", 1111, 3, "None"},
        {u"HUD Link", 1033, 5, "Map"},
        {u"HUD Link", 1101, 3, "Increment"},
        {u"Create Pedestrian", 1101, 11, "Idle"},
        {u"Modify Ped", 1101, 11, "Idle"},
        {u"Taxi event", 1033, 12, "Start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.label).toStdString());
        // Several nodes of a kind never repeat the names.
        Place(doc, c.label, 300, 300);
        vzEditNode* node = Place(doc, c.label, 300, 100);
        // The dialog is left without accepting, because only its initial state matters here.
        Edit(
            node,
            [&](QDialog& d) {
                QComboBox* box = Get<QComboBox>(d, c.control);
                EXPECT_EQ(box->count(), c.items);
                EXPECT_EQ(box->currentText(), QString::fromLatin1(c.current));
            },
            false);
    }
    vzEditNode* character = Place(doc, u"Create Character", 300, 100);
    Edit(
        character,
        [](QDialog& d) {
            EXPECT_EQ(EditOf(d, 1100)->text(), "150");
            EXPECT_EQ(EditOf(d, 1102)->text(), "150");
        },
        false);
    // A text typed over a list selects nothing: -1, which names nothing.
    vzEditNode* give = Place(doc, u"Give Item", 300, 500);
    ASSERT_TRUE(Edit(give, [](QDialog& d) { Get<QComboBox>(d, 1083)->setEditText("Banana"); }));
    EXPECT_EQ(Value(give, 1).i, -1);
    EXPECT_EQ(Line(give, 0), "");
}

TEST_F(NodeRulesTest, IndicesOutsideTheirListsShowNoName) {
    // The field is the position in the record, the line is where the box shows the name, and the
    // control is the list in the dialog. A line of -1 marks a kind whose box does not show the
    // field, so only its dialog and its value are checked.
    const struct {
        const char16_t* label;
        int32_t field;
        int32_t line;
        const char* shown;
        int32_t control;
    } cases[] = {
        {u"Create Pedestrian", 4, 1, "Mode: ", 1101},
        {u"Modify Ped", 1, 0, "Mode: ", 1101},
        {u"Give Item", 1, 0, "", 1083},
        {u"Control Item", 1, 0, "", 1083},
        {u"Control Item", 2, 1, "", 1084},
        {u"MP Action", 2, 0, "", 1033},
        {u"Hurt Entity", 2, -1, "", 1033},
        {u"Taxi event", 0, -1, "", 1033},
    };
    TempFolder folder;
    // The values lie just below the lists, at 11, far above them, and at the lowest 32-bit number.
    // 11 is the first index past the eleven pedestrian modes, but the last valid one of the twelve
    // taxi events, which is why the check below compares with the list's own count.
    for (const int32_t bad : {-1, 11, 1000000, INT32_MIN}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.label).toStdString() + " " + std::to_string(bad));
            // Written to a file and read back, as a file from elsewhere would hold it.
            CRelationalEditorDoc source;
            source.OnNewDocument();
            vzEditNode* node = Place(source, c.label, 300, 100);
            // The link from the mission root makes the node part of the saved mission. On reading,
            // the root comes first and this node second, hence nodes[1] below.
            source.missionNode->AddLink(node, 0);
            // Set directly in the record, past the dialog, since the dialog's list could not
            // produce such a number.
            dynamic_cast<vzEditTableNode&>(*node).value(c.field).i = bad;
            ASSERT_TRUE(source.SaveMission(folder.Wide("Bad.vzScript")));
            CRelationalEditorDoc read;
            ASSERT_TRUE(read.OnOpenDocument(folder.Wide("Bad.vzScript")));
            ASSERT_EQ(read.nodes.size(), 2u);
            vzEditNode* loaded = read.nodes[1];
            if (c.line >= 0) {
                EXPECT_EQ(Line(loaded, c.line), QString::fromLatin1(c.shown));
            }
            // Only opened and cancelled. As the Give Item case above shows, accepting with nothing
            // selected stores -1, which would hide whether the value read from the file had
            // survived.
            Edit(
                loaded,
                [&](QDialog& d) {
                    QComboBox* box = Get<QComboBox>(d, c.control);
                    // An index the list does not have must leave it with no selection, rather than
                    // falling back to its first name. The condition skips 11 for the taxi event,
                    // where it is a real entry.
                    if (bad < 0 || bad >= box->count()) {
                        EXPECT_EQ(box->currentIndex(), -1);
                    }
                },
                false);
            // The number itself is kept as the file held it; neither reading nor showing it folds
            // it into the list's range.
            EXPECT_EQ(Value(loaded, c.field).i, bad);
        }
    }
}

// -- File pickers ---------------------------------------------------------------------------------

TEST_F(NodeRulesTest, VehicleAndPedestrianTypesSelectByTheirBeginning) {
    TempFolder folder;
    for (const char* file : {"Vehicles/Bravo.VZC", "Vehicles/alpha.VZC", "Vehicles/Charlie.VZC"}) folder.Put(file, "x");
    // The vehicle list is filled from the files the program-wide sources can see, so they are
    // pointed at the temporary folder before the dialog opens.
    FileSources::Instance().Reset(folder.Path());
    EditorPedestrianTypes() = {u"Granny", u"Cop", u"Biker"};
    vzEditNode* car = Place(doc, u"Create Car", 300, 100);
    // A stored name selects the entry that begins with it, whatever the case: "br" finds "Bravo".
    // Accepting then stores the entry's full name.
    Value(car, 0).s = u"br";
    ASSERT_TRUE(Edit(car, [](QDialog& d) {
        QComboBox* types = Get<QComboBox>(d, 1099);
        ASSERT_EQ(types->count(), 3);
        // The names are sorted without regard to case. Plain character order would put "Bravo"
        // before the lower-case "alpha".
        EXPECT_EQ(types->itemText(0), "alpha");
        EXPECT_EQ(types->itemText(2), "Charlie");
        EXPECT_EQ(types->currentText(), "Bravo");
    }));
    EXPECT_EQ(Value(car, 0).s, vzString(u"Bravo"));
    EXPECT_EQ(Line(car, 0), "Type: Bravo");
    // A name no file begins with stays as typed.
    Value(car, 0).s = u"Zeppelin";
    // Here nothing is selected, yet the accepted dialog keeps the old string. A file list differs
    // in this from the fixed name lists, where no selection overwrites the index with -1.
    ASSERT_TRUE(Edit(car, [](QDialog& d) { EXPECT_EQ(Get<QComboBox>(d, 1099)->currentIndex(), -1); }));
    EXPECT_EQ(Value(car, 0).s, vzString(u"Zeppelin"));

    vzEditNode* ped = Place(doc, u"Create Pedestrian", 300, 300);
    // The pedestrian types come from the editor's shared list instead of from files, but are
    // sorted and matched in the same way: "COP" selects and stores "Cop", and "Biker" moves to the
    // front although it was given last.
    Value(ped, 0).s = u"COP";
    ASSERT_TRUE(Edit(ped, [](QDialog& d) {
        QComboBox* types = Get<QComboBox>(d, 1033);
        EXPECT_EQ(types->itemText(0), "Biker");
        EXPECT_EQ(types->currentText(), "Cop");
        Get<QComboBox>(d, 1101)->setCurrentIndex(9);
    }));
    EXPECT_EQ(Line(ped, 0), "Type: Cop");
    EXPECT_EQ(Line(ped, 1), "Mode: Pray");
    // The file sources and the type list are shared by the whole program, so both are emptied
    // again; otherwise later tests would find this test's names in their dialogs.
    FileSources::Instance().Clear();
    EditorPedestrianTypes().clear();
}

// -- List dialogs ---------------------------------------------------------------------------------

TEST_F(NodeRulesTest, KeyListIsEditedOnACopy) {
    vzEditNode* node = Place(doc, u"Key Trigger", 300, 100);
    vzKeyTrigger& key = *dynamic_cast<vzEditKeyTrigger*>(node)->game();
    key.keys = {30};
    auto press = [](QDialog& d, int32_t control) { Get<QPushButton>(d, control)->click(); };
    // Cancel after adding keeps the node's list.
    EXPECT_FALSE(Edit(
        node,
        [&](QDialog& d) {
            EditOf(d, 1100)->setText("44");
            press(d, 1081);
        },
        false));
    EXPECT_EQ(key.keys, std::vector<int32_t>{30});

    // The list starts at [30] again. Adding 44 twice gives [30, 44, 44], since duplicates are
    // allowed; removing with nothing selected and adding "four" change nothing; removing index 0
    // leaves [44, 44].
    ASSERT_TRUE(Edit(node, [&](QDialog& d) {
        QComboBox* list = Get<QComboBox>(d, 1088);
        EXPECT_EQ(list->count(), 1);
        EditOf(d, 1100)->setText("44");
        press(d, 1081);
        press(d, 1081);  // the same code twice
        press(d, 1080);  // nothing selected: nothing happens
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(2), "44");
        EditOf(d, 1100)->setText("four");
        press(d, 1081);  // refused with the prompt
        EXPECT_EQ(list->count(), 3);
        list->setCurrentIndex(0);
        press(d, 1080);
        // Typed but never added, so 5 must not turn up in the saved keys: accepting takes the
        // list, not the contents of the edit.
        EditOf(d, 1100)->setText("5");
    }));
    EXPECT_EQ(key.keys, (std::vector<int32_t>{44, 44}));
    // One prompt in all: only the attempt to add "four" raises it.
    EXPECT_EQ(CountBoxes(QStringLiteral("Please enter an integer.")), 1);
    EXPECT_EQ(Line(node, 0), "");
}

TEST_F(NodeRulesTest, RushEndGameCarListsAreEditedOnCopies) {
    vzEditNode* node = Place(doc, u"Rush end game", 300, 100);
    // Both references lead into the node's record, so they show what the node holds after each
    // dialog, not the copies being edited inside it.
    std::vector<vzString>& won = Value(node, 3).strings;
    std::vector<vzString>& lost = Value(node, 4).strings;
    won = {u"Alpha"};
    auto press = [](QDialog& d, int32_t control) { Get<QPushButton>(d, control)->click(); };
    EXPECT_FALSE(Edit(
        node,
        [&](QDialog& d) {
            EditOf(d, 1103)->setText("Bravo");
            press(d, 1145);
        },
        false));
    EXPECT_EQ(won, std::vector<vzString>{u"Alpha"});

    ASSERT_TRUE(Edit(node, [&](QDialog& d) {
        // One entry only: the "Bravo" from the cancelled dialog has not leaked into the new copy.
        EXPECT_EQ(Get<QComboBox>(d, 1144)->count(), 1);
        EditOf(d, 1103)->setText("Bravo");
        press(d, 1145);
        EditOf(d, 1104)->setText("");
        press(d, 1148);  // even an empty name is added
        // The second list now becomes ["", "Delta"]. The first press of the remove button finds
        // nothing selected and does nothing; the second removes index 0, the empty name, and
        // leaves ["Delta"].
        EditOf(d, 1104)->setText("Delta");
        press(d, 1148);
        press(d, 1147);  // nothing selected
        QComboBox* lostList = Get<QComboBox>(d, 1149);
        lostList->setCurrentIndex(0);
        press(d, 1147);
        EditOf(d, 1100)->setText("250");
    }));
    EXPECT_EQ(won, (std::vector<vzString>{u"Alpha", u"Bravo"}));
    EXPECT_EQ(lost, std::vector<vzString>{u"Delta"});
    EXPECT_EQ(Value(node, 0).i, 250);
    EXPECT_EQ(Line(node, 0), "");
}

// -- Links ----------------------------------------------------------------------------------------

class LinkTest : public DocTest {
protected:
    // A link made in the view: the source selected, the link tool released over the target.
    bool Link(vzEditNode* source, vzEditNode* target, int32_t type) {
        CEditSelection selection;
        selection.document = &doc;
        selection.Select(source, true);
        // The source's links are noted beforehand because success is judged by whether this list
        // changes. A link that replaces another counts as made, although the number of links stays
        // the same.
        const std::vector<int32_t> handles = source->LinkHandles(type);
        const vzEditPoint c = target->Centre();
        // The view is given only a point, so the target is whatever node lies there. The centre of
        // its box is used to hit it.
        selection.MakeLink(c.x, c.y, type);
        return source->LinkHandles(type) != handles;
    }
    vzEditNode* At(const char16_t* label) {
        // Moves down before placing, so the first node lands at 200 and the following ones 100
        // lower each time. The spacing keeps the boxes apart, so the point passed to MakeLink
        // picks the intended node.
        y_ += 100;
        return Place(doc, label, 300, y_);
    }
    int32_t y_ = 100;
};

TEST_F(LinkTest, AcceptanceByKindAndType) {
    // Type 0 is the normal link, 1 the subject link and 3 the alternate link. A row fails to link
    // for one of two reasons: the target does not accept this source, or the source has no place
    // for this type.
    const struct {
        const char16_t* source;
        const char16_t* target;
        int32_t type;
        bool accepted;
    } cases[] = {
        {u"Time Trigger", u"Enter Event", 0, false},  // events take normal links from volumes only
        {u"Reset Trigger", u"Enter Event", 0, true},  // ... or from free-link nodes
        {u"Volume Trigger", u"Enter Event", 0, true},
        {u"Volume Trigger", u"Leave Event", 0, true},
        {u"Volume Trigger", u"Dummy Trigger", 0, false},
        {u"Volume Trigger", u"Dummy Trigger", 1, true},
        {u"Volume Trigger", u"Dummy Trigger", 3, false},  // no alternate slot
        {u"Create AI Driver", u"Enter Event", 1, true},  // other types are not the events' concern
        {u"Time Trigger", u"Near Event", 0, false},
        {u"Give Item", u"Near Event", 0, true},
        {u"Time Trigger", u"Taxi event", 0, false},  // taxi events take subject links from passengers only
        {u"Create AI Driver", u"Taxi event", 1, false},
        {u"Give Item", u"Taxi event", 0, true},  // free-link sources ask nobody
        {u"Dummy Trigger", u"Taxi Manager", 0, true},
        {u"Taxi Manager", u"Dummy Trigger", 3, true},
        {u"Create Taxi Driver", u"Dummy Trigger", 2, true},
        {u"Create Sound", u"Dummy Trigger", 2, false},
        {u"Create Trigger Target", u"Dummy Trigger", 2, false},
        {u"Give Item", u"Dummy Trigger", 2, false},
        {u"Finish", u"Dummy Trigger", 3, true},
        {u"Dropoff", u"Dummy Trigger", 3, true},
        {u"Dropoff", u"Dummy Trigger", 2, false},
        {u"Checkpoint", u"Dummy Trigger", 3, true},
        {u"Checkpoint", u"Dummy Trigger", 1, false},
        {u"Rush start", u"Dummy Trigger", 2, true},
        {u"Rush start", u"Dummy Trigger", 1, false},
        {u"Compare Trigger", u"Dummy Trigger", 3, true},
        {u"MP Score Menu", u"MP Create Car", 1, true},
        {u"Create Human Driver", u"Dummy Trigger", 1, true},
        {u"Player-Car Trigger", u"Dummy Trigger", 0, false},
        {u"Create passenger", u"Taxi event", 1, true},
        {u"Create passenger", u"Dummy Trigger", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.source).toStdString() + " -> " + QString::fromUtf16(c.target).toStdString() +
                     " " + std::to_string(c.type));
        // New nodes for each row keep a slot filled by one row from influencing the next.
        vzEditNode* source = At(c.source);
        vzEditNode* target = At(c.target);
        EXPECT_EQ(Link(source, target, c.type), c.accepted);
    }
    // A near event takes a volume's normal link, but the volume keeps normal links only to enter
    // and leave events (it has no list for others), so the view refuses it at the volume.
    vzEditNode* volume = At(u"Volume Trigger");
    vzEditNode* nearEvent = At(u"Near Event");
    // Asks the target alone, without the view, to tell the two refusals apart: the near event
    // agrees here, and the volume is the one that cannot hold the link.
    EXPECT_TRUE(nearEvent->AcceptsLinkFrom(volume, 0));
    EXPECT_FALSE(Link(volume, nearEvent, 0));
    // The passenger creator's subject link is the one a taxi event takes.
    vzEditNode* event = At(u"Taxi event");
    vzEditNode* passenger = At(u"Create passenger");
    // The same pair with two types: only the subject link is accepted, so the rule depends on the
    // type as well as on the class of the source.
    EXPECT_TRUE(event->AcceptsLinkFrom(passenger, 1));
    EXPECT_FALSE(event->AcceptsLinkFrom(passenger, 0));
}

TEST_F(LinkTest, SingleLinksAreRefusedOrReplaced) {
    const struct {
        const char16_t* source;
        int32_t type;
        // When this is set, a second link pushes the first out; the slot holds one handle in
        // either case.
        bool replaces;  // otherwise the second link is refused until the first goes
    } cases[] = {
        {u"Create Camera", 1, false},     {u"Create Sound", 1, false}, {u"Create Trigger Target", 1, false},
        {u"Create Pedestrian", 2, false}, {u"Control Item", 2, false}, {u"MP Action", 2, false},
        {u"Modify Ped", 2, true},         {u"Spawn Boss", 1, true},    {u"Hurt Entity", 1, true},
        {u"Create passenger", 0, true},  // the destination source
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.source).toStdString());
        vzEditNode* source = At(c.source);
        vzEditNode* first = At(u"Dummy Trigger");
        vzEditNode* second = At(u"Dummy Trigger");
        EXPECT_TRUE(Link(source, first, c.type));
        // For a refusing slot the list stays as it was, so Link returns false. For a replacing
        // slot the handle changes and Link returns true.
        EXPECT_EQ(Link(source, second, c.type), c.replaces);
        EXPECT_EQ(source->LinkHandles(c.type), std::vector<int32_t>{(c.replaces ? second : first)->GameHandle()});
        // Whichever node holds the slot is removed, after which the second must fit. In the
        // refusing case this shows that clearing really frees the slot.
        source->ClearLink(c.replaces ? second : first, c.type);
        EXPECT_TRUE(Link(source, second, c.type));
    }
    // Lists take any number.
    for (const auto& [label, type] : std::vector<std::pair<const char16_t*, int32_t>>{{u"Create AI Driver", 1},
                                                                                      {u"Create AI Driver", 2},
                                                                                      {u"MP Action", 1},
                                                                                      {u"Hurt Entity", 2},
                                                                                      {u"Create passenger", 1}}) {
        vzEditNode* source = At(label);
        EXPECT_TRUE(Link(source, At(u"Dummy Trigger"), type));
        EXPECT_TRUE(Link(source, At(u"Dummy Trigger"), type));
        EXPECT_EQ(source->LinkHandles(type).size(), 2u);
    }
    // The AI driver offers an alternate link and keeps it nowhere.
    vzEditNode* ai = At(u"Create AI Driver");
    EXPECT_TRUE(ai->HasLinkSlot(3));
    // The saved bytes are compared because the link would otherwise have to be looked for in each
    // list: an unchanged dump means that nothing which gets saved has taken it.
    const std::vector<uint8_t> before = Dump(ai);
    ai->AddLink(At(u"Dummy Trigger"), 3);
    EXPECT_EQ(Dump(ai), before);
}

TEST_F(LinkTest, VolumeListsAndThePlayerCarTrigger) {
    vzEditNode* volume = At(u"Volume Trigger");
    vzEditNode* enterA = At(u"Enter Event");
    vzEditNode* enterB = At(u"Enter Event");
    vzEditNode* leave = At(u"Leave Event");
    // The enter and leave events are linked alternately. The volume sorts them by class into two
    // lists, and each list keeps the order in which its links were made.
    EXPECT_TRUE(Link(volume, enterA, 0));
    EXPECT_TRUE(Link(volume, leave, 0));
    EXPECT_TRUE(Link(volume, enterB, 0));
    vzVolumeTrigger& game = *dynamic_cast<vzEditVolumeTrigger*>(volume)->game();
    EXPECT_EQ(game.enterLinks, (std::vector<int32_t>{enterA->GameHandle(), enterB->GameHandle()}));
    EXPECT_EQ(game.leaveLinks, std::vector<int32_t>{leave->GameHandle()});
    // Clearing a normal link must touch only the list that holds the event; both enter links stay.
    volume->ClearLink(leave, 0);
    EXPECT_TRUE(game.leaveLinks.empty());
    EXPECT_EQ(game.enterLinks.size(), 2u);

    vzEditNode* car = At(u"Player-Car Trigger");
    vzPlayerCarTrigger& trigger = *dynamic_cast<vzEditPlayerCarTrigger*>(car)->game();
    vzEditNode* any = At(u"Dummy Trigger");
    EXPECT_TRUE(car->HasLinkSlot(1));
    EXPECT_FALSE(car->HasLinkSlot(2));
    // The subject links of this kind go to list 3, apart from the lists for enter events (0) and
    // leave events (1).
    Link(car, any, 1);
    EXPECT_EQ(trigger.lists[3], std::vector<int32_t>{any->GameHandle()});
    // Its normal links are refused by the events (it is no volume and has no free-link flag).
    Link(car, enterA, 0);
    EXPECT_TRUE(trigger.lists[0].empty());
    // Made directly, they land by the event's class.
    car->AddLink(enterA, 0);
    car->AddLink(leave, 0);
    car->AddLink(any, 0);
    EXPECT_EQ(trigger.lists[0], std::vector<int32_t>{enterA->GameHandle()});
    EXPECT_EQ(trigger.lists[1], std::vector<int32_t>{leave->GameHandle()});
    EXPECT_TRUE(trigger.lists[2].empty());
    car->ClearLink(any, 1);
    EXPECT_TRUE(trigger.lists[3].empty());
}

// -- Placement from the running game --------------------------------------------------------------

struct Pose {
    // The struct is sent as raw bytes, so the order is part of the message: three floats of
    // position, four of rotation with w last, then the flag word, 32 bytes together. A field
    // inserted here would shift what the receiving node reads.
    float p[3];
    float q[4];
    int32_t flag;
};

// Delivers a pose the way the running game does, through the message handler of the node's game
// part. The handler gets a copy, so the same constant pose can be sent to many nodes. The result
// is the handler's own answer: 1 where a kind takes the pose.
int32_t Send(vzEditNode* node, const Pose& pose) {
    Pose copy = pose;
    return node->GetGameObject()->HandleMessage(msg::vzTriggerSendOrientation.id, &copy, sizeof(copy), 0);
}

TEST_F(NodeRulesTest, PlacementTakesWhatEachKindKeeps) {
    const Pose pose{{1.0f, 2.0f, 3.0f}, {0.1f, 0.2f, 0.3f, 0.9f}, 0};
    // Only the low byte of the flag counts: 0x100 is the start pose.

    vzEditNode* camera = Place(doc, u"Create Camera", 300, 100);
    Pose end = pose;
    // A flag of 1 addresses the camera's end pose, fields 5 and 6; the start pose in fields 2 and
    // 3 must keep its defaults.
    end.flag = 1;
    EXPECT_EQ(Send(camera, end), 1);
    EXPECT_EQ(Value(camera, 5).f[0], 1.0f);  // end position
    // The conjugate negates x, y and z and keeps w: (0.1, 0.2, 0.3, 0.9) is stored as (-0.1, -0.2,
    // -0.3, 0.9).
    EXPECT_EQ(Value(camera, 6).f[0], -0.1f);  // end rotation, conjugated
    EXPECT_EQ(Value(camera, 6).f[2], -0.3f);
    EXPECT_EQ(Value(camera, 6).f[3], 0.9f);
    EXPECT_EQ(Value(camera, 2).f[0], 0.0f);  // start pose untouched
    EXPECT_EQ(Value(camera, 3).f[3], 1.0f);
    Pose low = pose;
    // The low byte of 0x100 is 0, so this goes to the start pose. Testing the whole word against
    // zero would send it to the end pose.
    low.flag = 0x100;
    Send(camera, low);
    EXPECT_EQ(Value(camera, 2).f[1], 2.0f);

    vzEditNode* ped = Place(doc, u"Create Pedestrian", 300, 300);
    // No rotation at all goes in, so what is stored shows exactly the turn the pedestrian adds:
    // (0, 1, 0, 0). Its sign does not matter, because a quaternion and its negative are the same
    // rotation, hence the absolute value.
    Pose straight{{4.0f, 5.0f, 6.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0};
    Send(ped, straight);
    EXPECT_EQ(Value(ped, 2).f[2], 6.0f);
    // Half a turn about the up axis.
    EXPECT_NEAR(std::fabs(Value(ped, 3).f[1]), 1.0f, 1e-6f);
    EXPECT_NEAR(Value(ped, 3).f[3], 0.0f, 1e-6f);

    vzEditNode* volume = Place(doc, u"Volume Trigger", 300, 500);
    vzVolumeTrigger& v = *dynamic_cast<vzEditVolumeTrigger*>(volume)->game();
    // Written behind the box's back: the line keeps the default radius of 10.00, so the check
    // below can tell whether a placement describes the node again.
    v.radius = 4.0f;
    Send(volume, pose);
    EXPECT_EQ(v.position.z, 3.0f);
    EXPECT_EQ(v.radius, 4.0f);
    EXPECT_EQ(Line(volume, 0), "Radius: 10.00");  // the box is not described again

    vzEditNode* sound = Place(doc, u"Create Sound", 300, 700);
    Send(sound, pose);
    EXPECT_EQ(Value(sound, 3).f[1], 2.0f);

    vzEditNode* car = Place(doc, u"Create Car", 300, 900);
    Send(car, pose);
    // The answer is seven floats, position first and then rotation, so index 2 is z and index 6 is
    // w. The car reports the place it has just been given.
    float answer[7] = {};
    EXPECT_EQ(car->GetGameObject()->HandleMessage(msg::vzOrientation.id, answer, sizeof(answer), 0), 1);
    EXPECT_EQ(answer[2], 3.0f);
    EXPECT_EQ(answer[6], 0.9f);

    for (const char16_t* label : {u"Checkpoint", u"Spawn Boss", u"Show Model", u"Create Character",
                                  u"Create Trigger Target", u"Create passenger", u"Dropoff"}) {
        SCOPED_TRACE(QString::fromUtf16(label).toStdString());
        vzEditNode* node = Place(doc, label, 600, 100);
        const QString line = Line(node, 0);
        const std::vector<uint8_t> before = Dump(node);
        EXPECT_EQ(Send(node, pose), 1);
        // The dump shows that the pose has been stored, while the unchanged line shows that the
        // box text was left alone.
        EXPECT_NE(Dump(node), before);
        EXPECT_EQ(Line(node, 0), line);
    }
    // Kinds without a place ignore it; the HUD link takes it and keeps nothing.
    for (const char16_t* label : {u"HUD Link", u"Dummy Trigger", u"Modify Ped", u"Time Scalar"}) {
        vzEditNode* node = Place(doc, label, 900, 100);
        const std::vector<uint8_t> before = Dump(node);
        // The answer is not checked here, because these kinds differ in whether they claim the
        // message; what they share is that nothing saved changes.
        Send(node, pose);
        EXPECT_EQ(Dump(node), before);
    }
    // A short payload is not read.
    vzEditNode* target = Place(doc, u"Create Trigger Target", 900, 300);
    const std::vector<uint8_t> before = Dump(target);
    // Twelve bytes cover just the position. The handler has to compare the size before reading: it
    // answers 0 and does not store even the part that did arrive.
    EXPECT_EQ(target->GetGameObject()->HandleMessage(msg::vzTriggerSendOrientation.id, &low, 12, 0), 0);
    EXPECT_EQ(Dump(target), before);
}

// "Calculate destination / normal times": the route to the destination source (here the straight
// line: the editor has no path graph) gives the times; the time edits are read first, every other
// control goes back to what the dialog opened with.
TEST_F(NodeRulesTest, PassengerTimesFromTheDestinationSource) {
    vzEditNode* node = Place(doc, u"Create passenger", 300, 100);
    vzEditNode* far = Place(doc, u"Create Car", 600, 100);
    // The passenger stands at the origin, so moving the car to z = 2000 makes the straight route
    // 2000 units long.
    Send(far, Pose{{0.0f, 0.0f, 2000.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0});
    auto calculate = [](QDialog& d) { Get<QPushButton>(d, 1080)->click(); };

    // Without a source the typed times stay; the rest is what the dialog opened with.
    ASSERT_TRUE(Edit(node, [&](QDialog& d) {
        EditOf(d, 1141)->setText("7");
        EditOf(d, 1142)->setText("8.5");
        EditOf(d, 1154)->setText("3.5");
        EditOf(d, 1157)->setText("Start.WAV");
        calculate(d);
        EXPECT_EQ(EditOf(d, 1141)->text(), "7");
        EXPECT_EQ(EditOf(d, 1142)->text(), "8.5");
        EXPECT_EQ(EditOf(d, 1154)->text(), "2");
        EXPECT_EQ(EditOf(d, 1157)->text(), "Passenger_Start*.WAV");
    }));
    EXPECT_EQ(Value(node, 5).f[0], 7.0f);
    EXPECT_EQ(Value(node, 6).f[0], 8.5f);
    EXPECT_EQ(Value(node, 33).f[0], 2.0f);
    EXPECT_EQ(Value(node, 10).s, vzString(u"Passenger_Start*.WAV"));

    // With one: 2000 units x 0.36 = 720, so 720 / 70 and 720 / 40 in whole numbers. Cancel keeps
    // the old times.
    node->AddLink(far, 0);
    // The passenger's normal link is its destination source and is stored as a single handle in
    // field 35.
    EXPECT_EQ(Value(node, 35).i, far->GameHandle());
    // Calculation changes only the open dialog. Without accepting, the node keeps the 7 stored
    // before.
    EXPECT_FALSE(Edit(node, calculate, false));
    EXPECT_EQ(Value(node, 5).f[0], 7.0f);
    ASSERT_TRUE(Edit(node, [&](QDialog& d) {
        calculate(d);
        // 720 / 70 is 10.28, cut to 10, and 720 / 40 is exactly 18.
        EXPECT_EQ(EditOf(d, 1141)->text(), "10");
        EXPECT_EQ(EditOf(d, 1142)->text(), "18");
    }));
    EXPECT_EQ(Value(node, 5).f[0], 10.0f);
    EXPECT_EQ(Value(node, 6).f[0], 18.0f);

    // A time that does not parse: the prompt, and nothing is calculated.
    boxes.clear();
    EXPECT_FALSE(Edit(
        node,
        [&](QDialog& d) {
            EditOf(d, 1141)->setText("soon");
            calculate(d);
            // The first time fails to parse before anything is computed, so the second edit still
            // shows the 18 of the last accepted dialog.
            EXPECT_EQ(EditOf(d, 1142)->text(), "18");
        },
        false));
    // Exactly one message for one bad edit, and the node's time of 10 is untouched.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Value(node, 5).f[0], 10.0f);
}

// -- The records the game reads -------------------------------------------------------------------

Bytes& F(Bytes& b, float v) {
    // A float is written as the 32-bit integer with the same bits, copied with memcpy because
    // reading it through a cast pointer would be undefined. The stream is returned so calls can be
    // nested: F(F(b, 1.0f), 2.0f) writes 1 first and then 2.
    int32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return b.I(bits);
}
// A string is its length as a 32-bit integer followed by the characters, without a final null. The
// empty string is just the four bytes of a zero length.
Bytes& S(Bytes& b, const char* text) {
    b.I(static_cast<int32_t>(std::strlen(text)));
    for (const char* p = text; *p != '\0'; ++p) b.B(static_cast<uint8_t>(*p));
    return b;
}

TEST_F(NodeRulesTest, RecordsAreWrittenInTheGamesOrder) {
    vzEditNode* car = Place(doc, u"Create Car", 10, 20);
    // The box is part of the record, so it is set to known numbers that can be told apart in the
    // expected bytes.
    car->SetRect(10, 20, 30, 40);
    Value(car, 0).s = u"Van";
    Value(car, 10).i = 4;
    Bytes b;
    // After the header, an object is written as its index and its class id, followed by its
    // fields. The root of the dump has index 0.
    b.Header(1).I(0).I(names::vzCreateCar.id);
    S(b, "Van");
    // Twelve floats in one run: position (3), rotation (4, with w = 1), velocity (3), and the two
    // values of 1000 that the dialog shows in 1100 and 1102. The order is what matters, as nothing
    // in the file names a field.
    for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1000.0f, 1000.0f}) F(b, v);
    b.B(0).B(0);  // horn, lights
    S(b, "");  // driver
    F(b, 0.5f).I(4).B(0);  // priority, colour, spot
    F(b, 1.0f);  // boost
    b.I(10).I(20).I(30).I(40).I(0);  // box, no links
    // The whole dump is compared, header included, so an extra, missing or moved field fails even
    // where its value is zero.
    EXPECT_EQ(Dump(car), b.data);

    vzEditNode* end = Place(doc, u"Rush end game", 10, 20);
    end->SetRect(1, 2, 3, 4);
    // A list of strings is saved as its count and then each string, so these two become 2, "A",
    // "BC"; the empty second list is a lone zero.
    Value(end, 3).strings = {u"A", u"BC"};
    Bytes e;
    e.Header(1).I(0).I(names::vzRushEndGame.id).I(0).I(0).I(0).I(2);
    S(S(e, "A"), "BC").I(0).B(1).B(0);  // no lost cars, high scores shown, story goes on
    e.I(1).I(2).I(3).I(4).I(0);
    EXPECT_EQ(Dump(end), e.data);
}

TEST_F(NodeRulesTest, OlderFilesKeepTheDefaultsOfFieldsTheyLack) {
    TempFolder folder;
    // A mission root linking one camera node, written at data version 34 (ease-in words only).
    Bytes b;
    // The third argument is the data version stated in the header. The reader uses it to decide
    // which fields to expect, so the bytes below must match version 34 exactly.
    b.Header(1, 5, 34).I(0).I(names::vzStartTrigger.id);
    b.B(0).B(0).I(0).I(0).I(0).I(0).B(0).I(0).I(0).I(0).I(0).I(2).B(1);
    for (int i = 0; i < 4; ++i) b.I(0).I(0);
    b.I(100).I(100).I(220).I(160).I(1);  // box, one link:
    b.I(1).I(names::vzCreateCamera.id).I(2).I(0).I(0);  // the camera: target (a null reference), mode 0
    // Start and end pose: position, rotation and field of view each, which fill fields 2 to 7.
    for (int pose = 0; pose < 2; ++pose) {
        for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) F(b, v);
        F(b, 1.0f);  // FOV
    }
    F(F(F(b, 1.0f), 2.0f), 3.0f);
    // Fields 11 to 13. The three ease-out words, fields 14 to 16, are not in a file of this
    // version; 1, 0, 1 is chosen so that a copy differs from all zeros and from all ones.
    b.I(1).I(0).I(1);  // ease-in words
    b.I(300).I(300).I(450).I(353).I(0);
    const std::string path = folder / "Old.vzScript";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data.data()), static_cast<std::streamsize>(b.data.size()));
    }
    CRelationalEditorDoc read;
    ASSERT_TRUE(read.OnOpenDocument(folder.Wide("Old.vzScript")));
    ASSERT_EQ(read.nodes.size(), 2u);
    vzEditNode* camera = read.nodes[1];
    EXPECT_EQ(Line(camera, 0), "Mode: 0");
    // The last float before the ease words: a 3 here shows that the fields ahead of it were read
    // at the right offsets.
    EXPECT_EQ(Value(camera, 10).f[0], 3.0f);
    // The ease-out words take the ease-in values.
    EXPECT_EQ(Value(camera, 14).i, 1);
    EXPECT_EQ(Value(camera, 15).i, 0);
    EXPECT_EQ(Value(camera, 16).i, 1);
    // The box follows the fields in the file. Had the reader looked for the ease-out words, it
    // would have consumed the box as settings.
    EXPECT_EQ(camera->GetRect(), (vzEditRect{300, 300, 450, 353}));
}

// A scene of the game's own nodes.
// The passenger creator's record grew twice: the start event's pair (data version 36) and the
// skin (39). The editor reads each version as the game does and writes what the game writes; an
// older file's start pair is the one a new node draws (both sides draw from the same seed).
TEST_F(NodeRulesTest, OlderPassengerRecordsReadAsTheGameReadsThem) {
    // Registers the game's node classes, so the same file can also be loaded by the game's side
    // further down.
    editortest::InstallGameNodes();
    // 35 has neither addition, 38 has the start pair but no skin, and 40 has both, so each side of
    // both boundaries is covered.
    for (int32_t version : {35, 38, 40}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        Bytes b;
        b.Header(1, 5, version).I(0).I(names::vzStartTrigger.id);
        b.B(0).B(0).I(0).I(0).I(0).I(0).B(0).I(0).I(0).I(0).I(0).I(2).B(1);
        for (int i = 0; i < 4; ++i) b.I(0).I(0);
        b.I(100).I(100).I(220).I(160).I(1);  // box, one link:
        b.I(1).I(names::vzCreatePassenger.id);
        for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f}) F(b, v);
        S(b, "PedDemo");
        if (version >= 39) b.I(4);  // skin
        b.B(1);  // auto calculate
        for (float v : {10.0f, 20.0f, 30.0f, 40.0f}) F(b, v);
        // Twelve pairs of a number and a sound name fill fields 9 to 32. Before version 36 the
        // loop starts at pair 1, leaving out the start event; the number 100 + e keeps the pairs
        // apart, so a shift by one shows up.
        for (int32_t e = version >= 36 ? 0 : 1; e < 12; ++e) S(b.I(100 + e), "Sound.WAV");
        F(F(b, 5.0f), 6.0f);
        b.I(2).I(0);  // no destination source (a null reference)
        b.I(300).I(300).I(450).I(353).I(0);
        {
            std::ofstream out(folder / "Old.vzScript", std::ios::binary);
            out.write(reinterpret_cast<const char*>(b.data.data()), static_cast<std::streamsize>(b.data.size()));
        }
        CRelationalEditorDoc read;
        // The start pair missing from version 35 is drawn at random while reading. The seed is set
        // right before the open, and set again to the same number before the game reads the file,
        // so both sides draw alike.
        vzSrand(7);
        ASSERT_TRUE(read.OnOpenDocument(folder.Wide("Old.vzScript")));
        ASSERT_EQ(read.nodes.size(), 2u);
        vzEditNode* passenger = read.nodes[1];
        EXPECT_EQ(Line(passenger, 0), "PedDemo");
        // A file older than the skin leaves it at 0.
        EXPECT_EQ(Value(passenger, 3).i, version >= 39 ? 4 : 0);
        if (version >= 36) {
            EXPECT_EQ(Value(passenger, 9).i, 100);
        } else {
            // The drawn number is one of ten, 90000 to 90009, and the sound is the default for the
            // start event.
            EXPECT_GE(Value(passenger, 9).i, 90000);
            EXPECT_LT(Value(passenger, 9).i, 90010);
            EXPECT_EQ(Value(passenger, 10).s, vzString(u"Passenger_Start*.WAV"));
        }
        // Pair 1 must land in field 11 for all versions. Without room left for the missing pair 0,
        // older files would put it in field 9.
        EXPECT_EQ(Value(passenger, 11).i, 101);
        EXPECT_EQ(Value(passenger, 33).f[0], 5.0f);
        ASSERT_TRUE(read.SaveMission(folder.Wide("Editor.vzScript")));

        editortest::GameScene scene;
        // The same seed as before the editor's read. With another one, version 35 could give
        // different start numbers, and the byte comparison below would fail for that alone.
        vzSrand(7);
        const std::vector<int32_t> roots = editortest::ReadAsTheGame(scene, folder, u"Old.vzScript");
        ASSERT_EQ(roots.size(), 1u);
        vzSerialWriter writer(&scene);
        writer.WriteDump(roots);
        // The editor's save of the old file must equal what the game writes after reading it, so
        // drawn and defaulted fields have to agree on both sides.
        EXPECT_EQ(writer.bytes, editortest::ReadFile(folder / "Editor.vzScript"));
    }
}

// Lists that older files hold as one reference (or a pair), read into the node's list.
TEST_F(NodeRulesTest, OlderFilesHoldSomeListsAsSingleReferences) {
    // A whole dummy trigger written in place: index, class id, four box coordinates and a link
    // count of zero. An object is written out where it is first referred to, which is why the
    // cases can put it in the middle of a record.
    auto dummy = [](Bytes& b, int32_t index) { b.I(index).I(names::vzDummyTrigger.id).I(0).I(0).I(0).I(0).I(0); };
    auto pose = [](Bytes& b) {
        for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) F(b, v);
    };
    const struct {
        const char* what;
        int32_t dataVersion;
        // Writes only the fields between the class id and the box; the loop below adds the header,
        // the class id and the box around them.
        std::function<void(Bytes&)> record;  // the node's own fields
        int32_t type;
        // The expected list, entry by entry. It separates a null that is dropped, where the list
        // is empty, from a null that keeps its place, where the entry is false.
        std::vector<bool> named;  // each handle of the list: a node (true) or null
    } cases[] = {
        {"show model, one target",
         15,
         [&](Bytes& b) {
             S(b, "M").B(1);
             dummy(b, 1);
             pose(b);
         },
         1,
         {true}},
        {"show model, a null target",
         15,
         [&](Bytes& b) {
             // Index 1 with class 0 is a null reference. For the show model it gives an empty
             // list, while the human driver's pair further down keeps its null as the first entry.
             S(b, "M").B(1).I(1).I(0);
             pose(b);
         },
         1,
         {}},
        {"human driver, a pair",
         5,
         [&](Bytes& b) {
             b.I(1).I(0);  // the first, null, is kept
             dummy(b, 2);
         },
         1,
         {false, true}},
        {"human driver, data version 1", 1, [&](Bytes& b) { dummy(b, 1); }, 1, {true}},
        {"MP action",
         18,
         [&](Bytes& b) {
             dummy(b, 1);
             b.I(2).I(0).I(3).I(5);  // no source, "Del death", amount 5
         },
         1,
         {true}},
        {"spawn boss",
         28,
         [&](Bytes& b) {
             S(b, "Tank");
             pose(b);
             // The reserved reference comes before the real target. It has to be read past without
             // entering the list, or the list would hold two handles instead of one.
             b.I(1).I(0);  // reserved reference
             dummy(b, 2);
         },
         2,
         {true}},
    };
    // Runs parallel to the cases: entry k is the class of case k, so a case added or moved above
    // needs the same change here.
    const int32_t ids[] = {names::vzShowModel.id,         names::vzShowModel.id, names::vzCreateHumanDriver.id,
                           names::vzCreateHumanDriver.id, names::vzMPAction.id,  names::vzSpawnBoss.id};
    TempFolder folder;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.what);
        Bytes b;
        b.Header(1, 5, c.dataVersion).I(0).I(ids[k]);
        c.record(b);
        b.I(300).I(300).I(450).I(340).I(0);  // the node's box, no links
        {
            std::ofstream out(folder / "Old.vzScript", std::ios::binary);
            out.write(reinterpret_cast<const char*>(b.data.data()), static_cast<std::streamsize>(b.data.size()));
        }
        CRelationalEditorDoc read;
        // A lone node is no mission: the open is refused, but only for that.
        read.OnOpenDocument(folder.Wide("Old.vzScript"));
        EXPECT_TRUE(read.openError.contains("no mission node")) << read.openError.toStdString();
        // The nodes read so far stay in the document although the open was refused, and the checks
        // below depend on that.
        ASSERT_FALSE(read.nodes.empty());
        vzEditNode* node = nullptr;
        for (vzEditNode* n : read.nodes)
            if (n->GameHandle() != 0 && n->GetGameObject()->GetClassId() == ids[k]) node = n;
        ASSERT_NE(node, nullptr);
        // The box comes right after the node's fields, so the right numbers here prove that the
        // old form was read with exactly the right length.
        EXPECT_EQ(node->GetRect(), (vzEditRect{300, 300, 450, 340}));
        const std::vector<int32_t> list = node->LinkHandles(c.type);
        ASSERT_EQ(list.size(), c.named.size());
        // A handle counts as named if the scene finds an editor node for it; a null entry does
        // not.
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(FindEditNode(read.scene, list[i]) != nullptr, c.named[i]);
        if (ids[k] == names::vzMPAction.id) {
            EXPECT_EQ(Line(node, 0), "Del death");
        }
        if (ids[k] == names::vzSpawnBoss.id) {
            EXPECT_EQ(Line(node, 0), "Tank");
        }
    }
}

// -- The game reads and runs what the editor saves ------------------------------------------------

TEST_F(NodeRulesTest, TheGameReadsTheCoreKindsWithTheirSettings) {
    TempFolder folder;
    // The order counts: nodes are linked to the root in this order, and the game's side below
    // picks the time trigger and the count trigger by their positions, 1 and 2.
    const char16_t* core[] = {u"Dummy Trigger",   u"Time Trigger",     u"Count Trigger",  u"Reset Trigger",
                              u"Enable Trigger",  u"Disable Trigger",  u"Volume Trigger", u"Key Trigger",
                              u"Random Trigger",  u"Delay Trigger",    u"Enter Event",    u"Leave Event",
                              u"Compare Trigger", u"Script Parameter", u"Entity Cache"};
    vzEditNode* timer = nullptr;
    vzEditNode* count = nullptr;
    int32_t y = 100;
    for (const char16_t* label : core) {
        vzEditNode* node = Place(doc, label, 300, y += 100);
        doc.missionNode->AddLink(node, 0);
        // Compared as strings, because comparing the two literals directly would compare
        // addresses.
        if (vzString(label) == vzString(u"Time Trigger")) timer = node;
        if (vzString(label) == vzString(u"Count Trigger")) count = node;
    }
    ASSERT_TRUE(Edit(timer, [](QDialog& d) { EditOf(d, 1011)->setText("0.5"); }));
    ASSERT_TRUE(Edit(count, [](QDialog& d) {
        // Settings that differ from the defaults, so that the checks on the game's side cannot
        // pass on a freshly made node.
        EditOf(d, 1081)->setText(">=");
        EditOf(d, 1012)->setText("2");
        EditOf(d, 1013)->setText("3");
    }));
    vzEditNode* relay = Place(doc, u"Dummy Trigger", 600, 100);
    // The relay hangs only on the timer. It is saved because the timer leads to it, but it does
    // not count among the root's links below.
    timer->AddLink(relay, 0);
    ASSERT_TRUE(doc.SaveMission(folder.Wide("Core.vzScript")));

    editortest::GameScene scene;
    const std::vector<int32_t> roots = editortest::ReadAsTheGame(scene, folder, u"Core.vzScript");
    ASSERT_EQ(roots.size(), 1u);
    // Written again from the game's nodes, the file is the editor's byte for byte.
    vzSerialWriter writer(&scene);
    writer.WriteDump(roots);
    // Equal bytes show both that the game understood all the fields and that it kept the order of
    // nodes and links.
    EXPECT_EQ(writer.bytes, editortest::ReadFile(folder / "Core.vzScript"));

    auto* root = dynamic_cast<vzStartTrigger*>(scene.Find(roots[0]));
    ASSERT_NE(root, nullptr);
    // One link for each label: the relay is absent, and none of the core kinds was lost or
    // refused.
    ASSERT_EQ(root->links.size(), std::size(core));
    auto* gameCount = dynamic_cast<vzCountTrigger*>(scene.Find(root->links[2]));
    ASSERT_NE(gameCount, nullptr);
    EXPECT_EQ(gameCount->mode, vzCountTrigger::GreaterEqual);
    EXPECT_EQ(gameCount->count, 2);
    // Triggered in the game: the timer counts its half second down and fires its relay.
    auto* gameTimer = dynamic_cast<vzTimeTrigger*>(scene.Find(root->links[1]));
    ASSERT_NE(gameTimer, nullptr);
    int32_t activator = 0;
    // The trigger message starts the countdown from the saved time, so the full half second is
    // left before the first update.
    gameTimer->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    EXPECT_EQ(gameTimer->remaining, 0.5f);
    float dt = 0.5f;
    gameTimer->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    // 0.5 - 0.5 alone would leave exactly 0. A value below zero shows that the timer did more in
    // that update than count down.
    EXPECT_LT(gameTimer->remaining, 0.0f);
}

}  // namespace
