// Every node kind of the palette: what a new node shows, its dialog (OK writes every field and the
// next opening shows it again, Cancel and a field that does not parse change nothing), and the
// round trip of a node through the mission file.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <map>
#include <set>

#include "editor/edit_logic_nodes.h"
#include "editor/edit_table_node.h"
#include "engine/core/file_sources.h"
#include "game/script/script_loader.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using editortest::Place;
using editortest::Tool;

// One palette kind and what a fresh node of it must show. The label finds the tool in the palette
// and also pairs the kind with its DialogCase, so the texts have to match exactly.
struct Kind {
    const char16_t* label;
    // One text for each display line; an empty text is a line that is there but blank, and it
    // counts in the check of the line count.
    std::vector<const char16_t*> lines;
    bool logic;
    bool freeLink;
};

// What a new node of each kind shows, as the kinds' descriptions give it.
const std::vector<Kind>& Kinds() {
    // Built once, on the first call. The order is also the order in which the file tests place and
    // link the nodes.
    static const std::vector<Kind> kinds = {
        {u"Text Note", {u"Text"}, true, false},
        {u"Dummy Trigger", {u""}, true, false},
        {u"Time Trigger", {u"Time: 0.00"}, true, false},
        {u"Count Trigger", {u"Operation: <", u"Initial Count: 0", u"Max Count: 0"}, true, false},
        {u"Reset Trigger", {u""}, false, true},
        {u"Enable Trigger", {u""}, false, true},
        {u"Disable Trigger", {u""}, false, true},
        {u"Volume Trigger", {u"Radius: 10.00", u"Auto destroy : True"}, true, false},
        {u"Key Trigger", {u"", u""}, true, false},
        {u"Random Trigger", {u"Count = 1"}, true, false},
        {u"Delay Trigger", {u""}, true, false},
        {u"Create Car", {u"Type: "}, false, false},
        {u"Create Human Driver", {u""}, false, false},
        {u"Create AI Driver", {u"Random spawn: False", u"Random respawn: False", u"Follow path: False"}, false, false},
        {u"Destroy AI Driver", {u"Keep Car : False"}, false, false},
        {u"Create Camera", {u"Mode: 13", u"", u""}, false, false},
        {u"Create Sound", {u"", u"Spatial = False", u"Looped = False"}, false, false},
        {u"Destroy Sound", {u""}, false, false},
        {u"Create Text Message", {u"Icon: ", u"Key: 0", u"Absolute: True"}, false, false},
        {u"Destroy Entity", {u""}, false, true},
        {u"Enter Event", {u"Refer target = False"}, false, false},
        {u"Leave Event", {u"Refer target = False"}, false, false},
        {u"Entity Killed Event", {u"Refer killer = False"}, false, false},
        {u"Create Pedestrian", {u"Type: ", u"Mode: Idle"}, false, false},
        {u"Modify Ped", {u"Mode: Idle"}, false, true},
        {u"Screen Image", {u"Image: ", u"Wait: 10000.00"}, false, false},
        {u"Create Trigger Target", {u""}, false, false},
        {u"HUD Link", {u"", u"Map", u"Increment"}, false, false},
        {u"Near Event", {u"Refer target = False"}, false, false},
        {u"Time Scalar", {u"Scalar = 1.00", u"Wait = 10.00"}, false, true},
        {u"Player-Car Trigger", {u""}, false, false},
        {u"Script Clean", {u"CleanWorld = True"}, false, true},
        {u"Script Link", {u""}, false, true},
        {u"Give Item", {u"Nothing"}, false, true},
        {u"Control Item", {u"Weapon", u"Start"}, false, true},
        {u"Show Model", {u"Models\\Arrow.VZM", u"Collision = False"}, false, true},
        {u"Cutscene Bars", {u""}, false, true},
        {u"Hurt Entity", {u"Damage = 0.00"}, false, true},
        {u"Create Character", {u""}, false, true},
        {u"Modify Character", {u""}, false, true},
        {u"Create AI Character", {u""}, false, true},
        {u"End Game", {u"Silent : False", u"Success : False"}, false, false},
        {u"Compare Trigger", {u"Operation: ==", u"", u""}, true, false},
        {u"Spawn Traffic", {u"Count = 64"}, false, false},
        {u"Spawn Pedestrians", {u"Count = 64"}, false, false},
        {u"Load Sky", {u""}, false, false},
        {u"Play Music", {u""}, false, false},
        {u"Spawn Boss", {u"Chopper"}, false, false},
        {u"Script Parameter", {u""}, false, false},
        {u"MP Create Car", {u"RandomLocations = False"}, false, false},
        {u"MP Score Menu", {u""}, false, false},
        {u"Entity Cache", {u"", u""}, false, true},
        {u"MP Action", {u"Add score"}, false, true},
        {u"Checkpoint", {u"Time = 20.00", u"Hidden = False"}, false, true},
        {u"Finish", {u"", u""}, false, true},
        {u"Create Rush player", {u"", u""}, false, true},
        {u"Rush end game", {u"", u""}, false, true},
        {u"Rush start", {u"", u"", u""}, false, false},
        {u"Taxi event", {u"Type = 0"}, false, false},
        {u"Taxi Manager", {u"TargetCash = -1"}, false, false},
        {u"Create Taxi Driver", {u""}, false, false},
        {u"Taxi Character", {u""}, false, false},
        {u"Dropoff", {u"Name = -1"}, false, true},
        {u"Create passenger", {u""}, false, true},
    };
    return kinds;
}

QString Q(const char16_t* text) { return QString::fromUtf16(text); }

QColor NormalBody(vzEditNode& node) { return node.normalBody; }

using NodeKindsTest = editortest::DocTest;

TEST_F(NodeKindsTest, EveryPaletteKindShowsItsLinesAndColours) {
    BuildEditorPalette();
    std::set<std::u16string> seen;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(Q(kind.label).toStdString());
        // The tool's node joins no document here, so the test owns it and frees it.
        std::unique_ptr<vzEditNode> node(Tool(kind.label));
        ASSERT_NE(node, nullptr);
        seen.insert(kind.label);
        EXPECT_EQ(node->caption, vzString(kind.label));
        // Stops here on a wrong count, so the loop below does not ask for a line that is not
        // there.
        ASSERT_EQ(node->lines.Count(), static_cast<int32_t>(kind.lines.size()));
        for (size_t i = 0; i < kind.lines.size(); ++i)
            EXPECT_EQ(Q(node->lines.Line(static_cast<int32_t>(i)).c_str()), Q(kind.lines[i])) << "line " << i;
        EXPECT_EQ(NormalBody(*node).rgb(), kind.logic ? vzEditNode::kLogicNormal : vzEditNode::kActionNormal);
        EXPECT_EQ(node->freeLink, kind.freeLink);
        // The game part answers the palette kind's class id; the class name is the editor's own.
        ASSERT_NE(node->GetGameObject(), nullptr);
        vzString className;
        node->GetGameObject()->GetClassName(className);
        EXPECT_EQ(className, node->EditClassName());
        EXPECT_EQ(Q(className.c_str()).left(6), QStringLiteral("vzEdit"));
    }
    // Every node tool makes its node: the table above covers the whole palette.
    for (int32_t i = kToolAlternateLink + 1; i < kPaletteEntries; ++i) {
        const vzEditPaletteEntry& entry = EditorPalette()[static_cast<size_t>(i)];
        EXPECT_NE(entry.factory, nullptr) << i;
        // The loop above fails on a table kind the palette lacks; this one fails on a palette node
        // tool the table lacks.
        EXPECT_EQ(seen.count(entry.label), 1u) << Q(entry.label.c_str()).toStdString();
    }
}

// -- Dialogs of every kind ------------------------------------------------------------------------

// The controls a test works: object names "c<id>".
std::vector<QWidget*> Controls(QDialog& dialog) {
    // findChildren goes through the whole widget tree, so widgets inside other controls come up
    // too; the name test drops those that were given no id.
    std::vector<QWidget*> out;
    for (QWidget* w : dialog.findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1Char('c'))) out.push_back(w);
    return out;
}

// A value of its own in every control: numbers in the edits, checks flipped, lists at their
// second line (or a typed name where there is no list), track bars at 37.
void FillControls(QDialog& dialog, const std::map<QString, QString>& overrides) {
    // Raised for each control before use, whatever its type, so the first gets 12, the second 13
    // and so on. No two edits share a running number, which lets a value stored in the wrong field
    // show up.
    int n = 11;
    for (QWidget* w : Controls(dialog)) {
        ++n;
        auto it = overrides.find(w->objectName());
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->setText(it != overrides.end() ? it->second : QString::number(n));
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            // Flips whatever the dialog loaded, so a second fill after an OK would bring back the
            // first state; the tests fill once per stored state.
            c->setChecked(!c->isChecked());
        } else if (auto* b = qobject_cast<QComboBox*>(w)) {
            // Only lists that also take typed text are changed; the rest keep the choice they
            // opened with.
            if (!b->isEditable()) continue;
            if (b->count() > 1)
                b->setCurrentIndex(1);
            else
                b->setEditText(QStringLiteral("Typed%1").arg(n));
        } else if (auto* s = qobject_cast<QSlider*>(w)) {
            // QSlider limits the value to its own range, so what the control ends up with is known
            // only from a Snapshot.
            s->setValue(37);
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
            // Two lines, so that a line break has to survive storing as well.
            t->setPlainText(QStringLiteral("note %1\nsecond line").arg(n));
        }
    }
}

// What every control shows.
std::map<QString, QString> Snapshot(QDialog& dialog) {
    // Keyed by object name, so two snapshots compare equal whatever order the children come in.
    // Equality also needs the same set of controls, not only the same texts.
    std::map<QString, QString> out;
    for (QWidget* w : Controls(dialog)) {
        QString v;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            v = e->text();
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            v = c->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else if (auto* b = qobject_cast<QComboBox*>(w))
            v = QStringLiteral("%1|%2").arg(b->currentIndex()).arg(b->currentText());
        else if (auto* s = qobject_cast<QSlider*>(w))
            v = QString::number(s->value());
        else if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            v = t->toPlainText();
        else
            continue;
        out[w->objectName()] = v;
    }
    return out;
}

// How one kind's dialog is to be worked. The dialog tests run through these rows, and the file
// tests look them up by label to give nodes settings; a kind without a row keeps its defaults
// there.
struct DialogCase {
    const char16_t* label;
    // Controls given a text of their own (operator texts).
    std::map<QString, QString> overrides;
    // Controls whose value lives only while the dialog is open (texts to add to a list).
    std::set<QString> transient;
    // Whether a letter typed into every edit is refused.
    bool numeric;
};

const std::vector<DialogCase>& DialogCases() {
    // c1081 takes an operator, for which a running number would not do, so it gets a text of its
    // own. The test that types a letter leaves such controls alone, so numeric speaks only of the
    // remaining edits.
    static const std::vector<DialogCase> cases = {
        {u"Text Note", {}, {}, false},
        {u"Time Trigger", {}, {}, true},
        {u"Count Trigger", {{"c1081", "!="}}, {}, true},
        {u"Volume Trigger", {}, {}, true},
        {u"Key Trigger", {}, {"c1100", "c1088"}, true},
        {u"Random Trigger", {}, {}, true},
        {u"Create Car", {}, {}, true},
        {u"Create AI Driver", {}, {}, true},
        {u"Destroy AI Driver", {}, {}, false},
        {u"Create Camera", {}, {}, true},
        {u"Create Sound", {}, {}, true},
        {u"Create Text Message", {}, {}, true},
        {u"Enter Event", {}, {}, false},
        {u"Leave Event", {}, {}, false},
        {u"Entity Killed Event", {}, {}, false},
        {u"Create Pedestrian", {}, {}, true},
        {u"Modify Ped", {}, {}, true},
        {u"Screen Image", {}, {}, true},
        {u"HUD Link", {}, {}, true},
        {u"Near Event", {}, {}, false},
        {u"Time Scalar", {}, {}, true},
        {u"Script Clean", {}, {}, false},
        {u"Script Link", {}, {}, false},
        {u"Give Item", {}, {}, false},
        {u"Control Item", {}, {}, false},
        {u"Show Model", {}, {}, false},
        {u"Hurt Entity", {}, {}, true},
        {u"Create Character", {}, {}, true},
        {u"End Game", {}, {}, false},
        {u"Compare Trigger", {{"c1081", "!="}}, {}, false},
        {u"Spawn Traffic", {}, {}, true},
        {u"Spawn Pedestrians", {}, {}, true},
        {u"Load Sky", {}, {}, false},
        {u"Play Music", {}, {}, false},
        {u"Spawn Boss", {}, {}, false},
        {u"Script Parameter", {}, {}, false},
        {u"MP Create Car", {}, {}, true},
        {u"MP Action", {}, {}, true},
        {u"Checkpoint", {}, {}, true},
        {u"Finish", {}, {}, true},
        {u"Create Rush player", {}, {}, true},
        {u"Rush end game", {}, {"c1103", "c1104"}, true},
        {u"Taxi event", {}, {}, false},
        {u"Taxi Manager", {}, {}, true},
        {u"Create Taxi Driver", {}, {}, true},
        {u"Taxi Character", {}, {}, false},
        {u"Dropoff", {}, {"c1102"}, true},  // the HUD edit belongs to no field
        {u"Create passenger", {}, {}, true},
    };
    return cases;
}

TEST_F(NodeKindsTest, OkWritesEveryFieldAndTheNextOpeningShowsIt) {
    for (const DialogCase& c : DialogCases()) {
        SCOPED_TRACE(Q(c.label).toStdString());
        vzEditNode* node = Place(doc, c.label, 300, 300);
        ASSERT_NE(node, nullptr);
        std::map<QString, QString> typed;
        const std::vector<uint8_t> before = Dump(node);
        // typed is taken after the fill and inside the dialog, so it holds what the controls
        // accepted, and Edit returning true means that OK went through.
        ASSERT_TRUE(Edit(node, [&](QDialog& d) {
            FillControls(d, c.overrides);
            typed = Snapshot(d);
        }));
        // An empty snapshot would make the comparison after reopening pass without comparing
        // anything.
        EXPECT_FALSE(typed.empty());
        for (const QString& id : c.transient) typed.erase(id);
        // The key list's own edit is only what "Add selected" takes.
        if (!typed.empty()) {
            // With only transient controls there is nothing to store, so a changed record is asked
            // for only when something is left in typed.
            EXPECT_NE(Dump(node), before);
        }

        // Reopened: every control shows what was typed; OK without changes keeps the record.
        const std::vector<uint8_t> stored = Dump(node);
        std::map<QString, QString> shown;
        // OK on an untouched dialog also returns true. The equal dump after it shows that turning
        // the fields into text and back alters nothing.
        ASSERT_TRUE(Edit(node, [&](QDialog& d) { shown = Snapshot(d); }));
        for (const QString& id : c.transient) shown.erase(id);
        EXPECT_EQ(shown, typed);
        EXPECT_EQ(Dump(node), stored);
    }
    // boxes is not cleared in this test, so one check covers the prompts of every kind: no filled
    // value was refused.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NodeKindsTest, CancelAndFieldsThatDoNotParseChangeNothing) {
    for (const DialogCase& c : DialogCases()) {
        SCOPED_TRACE(Q(c.label).toStdString());
        vzEditNode* node = Place(doc, c.label, 300, 300);
        ASSERT_NE(node, nullptr);
        const std::vector<uint8_t> before = Dump(node);
        const std::vector<vzString> linesBefore = {node->lines.Line(0)};
        // The last argument makes Edit cancel, so the controls are filled but nothing may reach
        // the node.
        EXPECT_FALSE(Edit(
            node, [&](QDialog& d) { FillControls(d, c.overrides); }, false));
        EXPECT_EQ(Dump(node), before);
        EXPECT_EQ(node->lines.Line(0), linesBefore[0]);

        // A letter in every edit: a dialog with a number field stays open with the prompt.
        boxes.clear();
        // The cancelled fill left the record alone, so this dialog opens with the same values. The
        // fill comes first, and the letter then replaces the number in each edit without an
        // override.
        const bool changed = Edit(node, [&](QDialog& d) {
            FillControls(d, c.overrides);
            for (QLineEdit* e : d.findChildren<QLineEdit*>())
                if (e->objectName().startsWith(QLatin1Char('c')) && !c.overrides.count(e->objectName()))
                    e->setText(QStringLiteral("x"));
        });
        // A dialog without number fields takes the letter as a value and OK succeeds; one with a
        // number field refuses it and Edit returns false.
        EXPECT_EQ(changed, !c.numeric);
        // One prompt even where several edits hold the letter: checking stops at the first bad
        // field.
        EXPECT_EQ(boxes.size(), c.numeric ? 1u : 0u);
        if (c.numeric) {
            // Only for numeric dialogs, since a text dialog has rightly stored the letter.
            EXPECT_EQ(Dump(node), before);
        }
    }
}

// Kinds without a dialog answer as their descriptions say.
TEST_F(NodeKindsTest, KindsWithoutSettings) {
    // Three ways to answer: a box and no dialog, nothing at all (Rush start), or a dialog accepted
    // untouched. The last reports a change although the record stays the same.
    const struct {
        const char16_t* label;
        bool message;  // the "No settings available" box
        bool changed;
        bool dialog;
    } cases[] = {
        {u"Dummy Trigger", true, false, false},       {u"Reset Trigger", true, false, false},
        {u"Delay Trigger", true, false, false},       {u"Create Trigger Target", true, false, false},
        {u"Destroy Entity", true, false, false},      {u"Destroy Sound", true, false, false},
        {u"Cutscene Bars", true, false, false},       {u"MP Score Menu", true, false, false},
        {u"Create Human Driver", true, false, false}, {u"Rush start", false, false, false},
        {u"Entity Cache", false, true, true},         {u"Modify Character", false, true, true},
        {u"Create AI Character", false, true, true},  {u"Player-Car Trigger", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Q(c.label).toStdString());
        vzEditNode* node = Place(doc, c.label, 300, 300);
        // Both keep counting from one kind to the next unless reset.
        boxes.clear();
        dialogsRun = 0;
        const std::vector<uint8_t> before = Dump(node);
        EXPECT_EQ(Edit(node, nullptr), c.changed);
        EXPECT_EQ(CountBoxes(QStringLiteral("No settings available for this object.")), c.message ? 1 : 0);
        EXPECT_EQ(dialogsRun, c.dialog ? 1 : 0);
        EXPECT_EQ(Dump(node), before);
    }
}

// -- File round trips -----------------------------------------------------------------------------

TEST_F(NodeKindsTest, AMissionWithEveryKindRoundTripsUnchanged) {
    TempFolder folder;
    const vzString first = folder.Wide("Every.vzScript");
    const vzString second = folder.Wide("Again.vzScript");
    // One entry for each node, in the order of doc.nodes, so that index i means the same node in
    // both documents.
    std::vector<std::map<QString, QString>> shown;
    {
        int32_t y = 300;
        for (const Kind& kind : Kinds()) {
            vzEditNode* node = Place(doc, kind.label, 300, y);
            y += 100;
            // Saving starts from the mission node; without this link the node would count as
            // unreachable, and lastUnreachable below must stay 0.
            doc.missionNode->AddLink(node, 0);
            // Settings of their own, where the kind has a dialog.
            for (const DialogCase& c : DialogCases())
                if (vzString(c.label) == vzString(kind.label))
                    Edit(node, [&](QDialog& d) { FillControls(d, c.overrides); });
        }
        ASSERT_TRUE(doc.SaveMission(first));
        EXPECT_EQ(doc.lastUnreachable, 0);
        for (vzEditNode* node : doc.nodes) {
            std::map<QString, QString> s;
            // Cancelled, so looking does not change the node after it was saved. A kind without a
            // dialog leaves s empty, and the empty map is still added to keep the indexes in step.
            Edit(
                node, [&](QDialog& d) { s = Snapshot(d); }, false);
            shown.push_back(s);
        }
    }
    CRelationalEditorDoc read;
    ASSERT_TRUE(read.OnOpenDocument(first));
    // The loop pairs nodes by index, which needs equal counts and a file that keeps the node
    // order.
    ASSERT_EQ(read.nodes.size(), doc.nodes.size());
    for (size_t i = 0; i < read.nodes.size(); ++i) {
        SCOPED_TRACE(Q(read.nodes[i]->caption.c_str()).toStdString());
        EXPECT_EQ(read.nodes[i]->caption, doc.nodes[i]->caption);
        for (int32_t l = 0; l < doc.nodes[i]->lines.Count(); ++l)
            EXPECT_EQ(read.nodes[i]->lines.Line(l), doc.nodes[i]->lines.Line(l));
        std::map<QString, QString> s;
        // Cancelled too, because this document is saved again below and must still be as it came
        // from the file.
        Edit(
            read.nodes[i], [&](QDialog& d) { s = Snapshot(d); }, false);
        // The immediate stop of the music is not saved.
        if (read.nodes[i]->caption == vzString(u"Play Music")) {
            // Taken out of both maps, since a key missing on one side alone would make them
            // differ.
            s.erase(QStringLiteral("c1033"));
            shown[i].erase(QStringLiteral("c1033"));
        }
        EXPECT_EQ(s, shown[i]);
    }
    ASSERT_TRUE(read.SaveMission(second));
    // Compares bytes, so it also covers what no dialog or display line shows, such as the places
    // of the nodes.
    EXPECT_EQ(editortest::ReadFile(folder / "Again.vzScript"), editortest::ReadFile(folder / "Every.vzScript"));
}

// Every kind of the palette but the three the editor alone writes is read by the game with the
// editor's fields: written again from the game's nodes, the file is the editor's byte for byte.
TEST_F(NodeKindsTest, TheGameReadsEveryKindButTheEditorOnlyOnes) {
    // Fills the factory list that gameHasClass searches and the game's reader needs, so it has to
    // come first.
    editortest::InstallGameNodes();
    auto gameHasClass = [](int32_t id) {
        for (const vzNodeFactory* f : NodeFactories())
            if (f != nullptr && f->classId == id) return true;
        return false;
    };
    const std::set<std::u16string> editorOnly = {u"Near Event", u"Player-Car Trigger", u"Create AI Character"};
    TempFolder folder;
    int32_t y = 300;
    std::vector<int32_t> classes;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(Q(kind.label).toStdString());
        vzEditNode* node = Place(doc, kind.label, 300, y += 100);
        const int32_t id = node->GetGameObject()->GetClassId();
        // Checks both ways: an ordinary kind without a game class fails, and so does an
        // editor-only kind that has one.
        EXPECT_EQ(gameHasClass(id), editorOnly.count(kind.label) == 0);
        if (editorOnly.count(kind.label) != 0) {
            // Removed before the save, and before classes gets its id, so classes lists exactly
            // the linked nodes in link order.
            doc.DeleteNode(node);
            continue;
        }
        classes.push_back(id);
        doc.missionNode->AddLink(node, 0);
        for (const DialogCase& c : DialogCases())
            if (vzString(c.label) == vzString(kind.label))
                Edit(node, [&](QDialog& d) { FillControls(d, c.overrides); });
    }
    ASSERT_TRUE(doc.SaveMission(folder.Wide("Game.vzScript")));

    editortest::GameScene scene;
    const std::vector<int32_t> roots = editortest::ReadAsTheGame(scene, folder, u"Game.vzScript");
    // Only the mission node is a root; the other nodes are reached through its links.
    ASSERT_EQ(roots.size(), 1u);
    // The game made its own node of every kind, in the order the mission links them.
    auto* root = dynamic_cast<vzTrigger*>(scene.Find(roots[0]));
    ASSERT_NE(root, nullptr);
    // The loop indexes classes by link, so unequal counts have to stop the test here.
    ASSERT_EQ(root->links.size(), classes.size());
    for (size_t i = 0; i < classes.size(); ++i) {
        vzObject* node = scene.Find(root->links[i]);
        ASSERT_NE(node, nullptr) << i;
        EXPECT_EQ(node->GetClassId(), classes[i]) << i;
        // A vzRecordPart with the right class id would pass the check above, yet show nothing
        // about how the game's own class reads the fields.
        EXPECT_EQ(dynamic_cast<vzRecordPart*>(node), nullptr) << i;
    }
    // Writes the objects the game made, starting from the roots it read. A field that the game
    // skips or reads differently changes the bytes, and so does a changed order of objects.
    vzSerialWriter writer(&scene);
    writer.WriteDump(roots);
    EXPECT_EQ(writer.bytes, editortest::ReadFile(folder / "Game.vzScript"));
}

}  // namespace
