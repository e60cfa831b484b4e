// Links a node holds in lists or fields of its game node besides its own links (subject, target
// and alternate links, the volume's event lists): a mission read from a file shows them, and no
// change to the node (a settings dialog's OK, a placement from the running game, a new link) loses
// them from the next save. Every palette kind is tried with every link type it holds.
#include <QLineEdit>
#include <map>
#include <string>

#include "editor/edit_table_node.h"
#include "game/modes/checkpoint.h"
#include "game/world/game_mlp.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using editortest::Place;

QString Q(const vzString& text) { return QString::fromStdU16String(std::u16string(text.begin(), text.end())); }

// The node of the document whose box starts at (x, y).
vzEditNode* At(CRelationalEditorDoc& doc, int32_t x, int32_t y) {
    for (vzEditNode* node : doc.nodes) {
        const vzEditRect r = node->GetRect();
        if (r.left == x && r.top == y) return node;
    }
    return nullptr;
}

// Whether a second link of the type keeps the first (a list), rather than replacing it.
bool KeepsEarlierLinks(vzEditNode* node, int32_t type) {
    auto* table = dynamic_cast<vzEditTableNode*>(node);
    if (table == nullptr) return true;
    for (const vzSlotRow& slot : table->row().linkSlots)
        if (slot.type == type) return slot.kind == vzSlotKind::List;
    return true;
}

enum class Change { SettingsOk, Placement, NewLink };

const char* ChangeName(Change c) {
    switch (c) {
    case Change::SettingsOk: return "settings OK";
    case Change::Placement: return "placement from the game";
    case Change::NewLink: return "a new link";
    }
    return "";
}

class LinkSlotsTest : public editortest::EditorTest {
protected:
    // Where the node under test and the targets of its links stand; the boxes are saved, so they
    // find the nodes again in a document read from the file.
    static constexpr int32_t kNodeX = 300, kNodeY = 300;
    static constexpr int32_t TargetX(int32_t type) { return 600 + 200 * type; }
    static constexpr int32_t kFirstY = 100, kSecondY = 500;

    // A mission holding one node of the palette kind, linked from the mission node, with one link
    // of every type it holds to a node of its own; `held` gets the types. False when the palette
    // makes no node with a game part.
    bool WriteMission(const char16_t* label, const vzString& path, std::vector<int32_t>& held) {
        CRelationalEditorDoc doc;
        doc.OnNewDocument();
        vzEditNode* node = Place(doc, label, kNodeX, kNodeY);
        if (node == nullptr || node->GetGameObject() == nullptr) return false;
        doc.missionNode->AddLink(node, 0);
        for (int32_t type = 0; type < 4; ++type) {
            if (!node->HasLinkSlot(type)) continue;
            // An enter event: the one kind of target every slot takes (the volume keeps its type-0
            // links to enter events in a list of its own).
            vzEditNode* target = Place(doc, u"Enter Event", TargetX(type), kFirstY);
            node->AddLink(target, type);
            if (node->IsNewLink(target, type)) {
                // Stored nowhere: not wanted in the mission.
                doc.DeleteNode(target);
                continue;
            }
            held.push_back(type);
        }
        EXPECT_TRUE(doc.SaveMission(path));
        EXPECT_EQ(doc.lastUnreachable, 0);
        return true;
    }
};

TEST_F(LinkSlotsTest, LinksOfEveryKindSurviveOpeningEditingAndSaving) {
    TempFolder folder;
    BuildEditorPalette();
    std::map<std::u16string, std::vector<int32_t>> tried;
    for (const vzEditPaletteEntry& entry : EditorPalette()) {
        if (entry.factory == nullptr) continue;
        SCOPED_TRACE(Q(entry.label).toStdString());
        const vzString original = folder.Wide("Original.vzScript");
        std::vector<int32_t> held;
        if (!WriteMission(entry.label.c_str(), original, held)) continue;
        tried[std::u16string(entry.label.begin(), entry.label.end())] = held;
        for (Change change : {Change::SettingsOk, Change::Placement, Change::NewLink}) {
            SCOPED_TRACE(ChangeName(change));
            CRelationalEditorDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(original));
            vzEditNode* node = At(doc, kNodeX, kNodeY);
            ASSERT_NE(node, nullptr);
            // Read from the file, the node shows every link it holds.
            for (int32_t type : held) {
                vzEditNode* target = At(doc, TargetX(type), kFirstY);
                ASSERT_NE(target, nullptr) << "type " << type;
                EXPECT_FALSE(node->IsNewLink(target, type)) << "type " << type;
            }
            // Which targets the saved file must link: the first ones, and those of a new link.
            std::map<int32_t, std::vector<int32_t>> expected;
            for (int32_t type : held) expected[type].push_back(kFirstY);
            switch (change) {
            case Change::SettingsOk:
                runDialog = [](QDialog& dialog) {
                    if (QLineEdit* edit = dialog.findChild<QLineEdit*>()) edit->setText(QStringLiteral("7"));
                    dialog.accept();
                    return dialog.result();
                };
                node->EditSettings(nullptr);
                runDialog = nullptr;
                break;
            case Change::Placement: {
                vzTriggerOrientation pose;
                pose.position = vzVec3{12.0f, 3.0f, 45.0f};
                pose.rotation = vzQuat{0.0f, 0.0f, 0.0f, 1.0f};
                node->GetGameObject()->HandleMessage(msg::vzTriggerSendOrientation.id, &pose, sizeof(pose), 0);
                break;
            }
            case Change::NewLink:
                for (int32_t type : held) {
                    if (!node->HasLinkSlot(type)) continue;
                    vzEditNode* second = Place(doc, u"Enter Event", TargetX(type), kSecondY);
                    node->AddLink(second, type);
                    if (!KeepsEarlierLinks(node, type)) expected[type].clear();
                    expected[type].push_back(kSecondY);
                }
                break;
            }
            ASSERT_TRUE(doc.SaveMission(folder.Wide("Changed.vzScript")));
            CRelationalEditorDoc saved;
            ASSERT_TRUE(saved.OnOpenDocument(folder.Wide("Changed.vzScript")));
            vzEditNode* again = At(saved, kNodeX, kNodeY);
            ASSERT_NE(again, nullptr);
            for (const auto& [type, rows] : expected)
                for (int32_t y : rows) {
                    vzEditNode* target = At(saved, TargetX(type), y);
                    ASSERT_NE(target, nullptr) << "type " << type << " at " << y;
                    EXPECT_FALSE(again->IsNewLink(target, type)) << "type " << type << " at " << y;
                }
        }
    }
    // Among them the kinds whose lists are copies the editor keeps, and the volume's event list.
    EXPECT_EQ(tried[u"Checkpoint"], (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(tried[u"Finish"], (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(tried[u"Volume Trigger"], (std::vector<int32_t>{0, 1, 2}));
}

// The checkpoint's alternate links as the game reads them: opened in the editor, changed in its
// dialog and saved, the file still holds both, in their order, and a link to a node that is gone
// keeps its place as a null entry.
TEST_F(LinkSlotsTest, TheGameReadsACheckpointsAlternateLinksAfterTheEditorSavedIt) {
    editortest::InstallGameNodes();
    TempFolder folder;
    {
        CRelationalEditorDoc doc;
        doc.OnNewDocument();
        vzEditNode* checkpoint = Place(doc, u"Checkpoint", kNodeX, kNodeY);
        ASSERT_NE(checkpoint, nullptr);
        doc.missionNode->AddLink(checkpoint, 0);
        checkpoint->AddLink(Place(doc, u"Dummy Trigger", 600, 100), 3);
        checkpoint->AddLink(Place(doc, u"Count Trigger", 600, 300), 3);
        ASSERT_TRUE(doc.SaveMission(folder.Wide("Race.vzScript")));
    }
    CRelationalEditorDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(folder.Wide("Race.vzScript")));
    vzEditNode* checkpoint = At(doc, kNodeX, kNodeY);
    ASSERT_NE(checkpoint, nullptr);
    // The arrow of an alternate link is there to be hit.
    const vzEditPoint from = checkpoint->Centre();
    const vzEditPoint to = At(doc, 600, 300)->Centre();
    int32_t handle = 0;
    int32_t type = -1;
    ASSERT_TRUE(checkpoint->LinkHitTest(doc.scene, (from.x + to.x) / 2, (from.y + to.y) / 2, handle, type));
    EXPECT_EQ(type, 3);
    EXPECT_EQ(handle, At(doc, 600, 300)->GameHandle());
    // The time changed in the dialog.
    runDialog = [](QDialog& dialog) {
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            if (edit->objectName() == QStringLiteral("c1120")) edit->setText(QStringLiteral("7.5"));
        dialog.accept();
        return dialog.result();
    };
    ASSERT_TRUE(checkpoint->EditSettings(nullptr));
    ASSERT_TRUE(doc.SaveMission(folder.Wide("Race.vzScript")));
    {
        editortest::GameScene scene;
        const std::vector<int32_t> roots = editortest::ReadAsTheGame(scene, folder, u"Race.vzScript");
        vzCheckpoint* read = nullptr;
        for (const auto& [id, object] : scene.Objects())
            if (auto* c = dynamic_cast<vzCheckpoint*>(object)) read = c;
        ASSERT_NE(read, nullptr);
        EXPECT_FLOAT_EQ(read->time, 7.5f);
        ASSERT_EQ(read->alternateLinks.size(), 2u);
        EXPECT_EQ(scene.Find(read->alternateLinks[0])->GetClassId(), names::vzDummyTrigger.id);
        EXPECT_EQ(scene.Find(read->alternateLinks[1])->GetClassId(), names::vzCountTrigger.id);
    }
    // The first alternate target deleted: the list keeps two places, the first a null entry.
    ASSERT_TRUE(doc.DeleteNode(At(doc, 600, 100)));
    ASSERT_TRUE(doc.SaveMission(folder.Wide("Race.vzScript")));
    editortest::GameScene scene;
    editortest::ReadAsTheGame(scene, folder, u"Race.vzScript");
    vzCheckpoint* read = nullptr;
    for (const auto& [id, object] : scene.Objects())
        if (auto* c = dynamic_cast<vzCheckpoint*>(object)) read = c;
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->alternateLinks.size(), 2u);
    EXPECT_EQ(read->alternateLinks[0], 0);
    EXPECT_EQ(scene.Find(read->alternateLinks[1])->GetClassId(), names::vzCountTrigger.id);
}

}  // namespace
