// The editor's nodes and their game parts: every kind embeds the game class it saves (it answers
// what the game's node answers), a mission with null entries opens and saves them in place (but
// for the null entries of link lists, which no node saves), and
// the player-car trigger and the near event relay and answer as the game's nodes would.
#include "editor/data_exchange.h"
#include "editor/edit_logic_nodes.h"
#include "editor/edit_table_node.h"
#include "game/script/core_nodes.h"
#include "game/script/text_nodes.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using editortest::Bytes;
using editortest::DocTest;
using editortest::Place;
using editortest::ReadFile;

class NodeParts : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        editortest::InstallGameNodes();
    }
};

TEST_F(NodeParts, EveryTableKindEmbedsItsGameClass) {
    // The messages through which the game's nodes draw, answer their place and their entities,
    // and act.
    const int32_t messages[] = {msg::vzTriggerRender.id,    msg::vzOrientation.id,    msg::vzTriggerOrientation.id,
                                msg::vzGetTriggerTarget.id, msg::vzTriggerMessage.id, msg::vzTriggerReset.id,
                                msg::vzTriggerPreCache.id};
    int32_t checked = 0;
    for (const vzNodeRow& row : NodeRows()) {
        const vzNodeFactory* factory = nullptr;
        for (const vzNodeFactory* f : NodeFactories())
            if (f != nullptr && f->classId == row.record.classId) factory = f;
        SCOPED_TRACE(NarrowFromWide(row.editName));
        vzEditTableNode node(row);
        vzObject* part = node.GetGameObject();
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetClassId(), row.record.classId);
        EXPECT_EQ(dynamic_cast<vzRecordPart*>(part), nullptr);
        // A class only the editor makes has no factory in the game to compare with.
        if (factory != nullptr) {
            std::unique_ptr<vzObject> own(factory->Create());
            for (int32_t message : messages)
                if (own->CanHandle(message)) {
                    EXPECT_TRUE(part->CanHandle(message)) << message;
                }
        }
        // A new node's game part saves what its record holds.
        vzSerialWriter fromPart(nullptr);
        fromPart.handlesOnly = true;
        node.game()->SaveFields(fromPart);
        vzSerialWriter fromRecord(nullptr);
        fromRecord.handlesOnly = true;
        node.record()->SaveFields(fromRecord);
        EXPECT_EQ(fromPart.bytes, fromRecord.bytes);
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

// A HUD link file written elsewhere with its element and text mode out of range: the editor
// holds and shows what the game's load makes of them, and saves that.
TEST_F(NodeParts, AHudLinkOutOfRangeIsFoldedAsTheGameFoldsIt) {
    const struct {
        int32_t element, mode;
        int32_t heldElement, heldMode;
        const char* elementName;
        const char* modeName;
    } cases[] = {
        {2, 1, 2, 1, "Map", "Decrement"},
        {11, 5, 1, 2, "Space 2", "Inc/Max"},
        {1000000, 1000001, 0, 2, "Space 1", "Inc/Max"},
        {-1, -4, -1, -1, "", ""},
        {INT32_MIN, INT32_MIN, -3, -2, "", ""},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.element) + " " + std::to_string(c.mode));
        {
            editortest::GameScene scene;
            auto* root = new vzStartTrigger();
            auto* hud = new vzHUDLink();
            scene.Add(root);
            scene.Add(hud);
            root->links.push_back(hud->id);
            hud->imageName = u"Marker.VZT";
            hud->mode = c.element;
            hud->textMode = c.mode;
            vzSerialWriter writer(&scene);
            writer.dataVersion = vzSerialReader::kDataVersion;
            writer.WriteDump({root->id});
            std::ofstream out(folder / "Hud.vzScript", std::ios::binary);
            out.write(reinterpret_cast<const char*>(writer.bytes.data()),
                      static_cast<std::streamsize>(writer.bytes.size()));
        }
        editortest::GameScene game;
        const std::vector<int32_t> roots = editortest::ReadAsTheGame(game, folder, u"Hud.vzScript");
        ASSERT_EQ(roots.size(), 1u);
        const vzHUDLink* read = nullptr;
        for (const auto& [id, object] : game.Objects())
            if (object->GetClassId() == names::vzHUDLink.id) read = static_cast<const vzHUDLink*>(object);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->mode, c.heldElement);
        EXPECT_EQ(read->textMode, c.heldMode);

        CRelationalEditorDoc opened;
        ASSERT_TRUE(opened.OnOpenDocument(folder.Wide("Hud.vzScript")));
        ASSERT_EQ(opened.nodes.size(), 2u);
        auto* node = dynamic_cast<vzEditTableNode*>(opened.nodes[1]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->value(2).i, c.heldElement);
        EXPECT_EQ(node->value(3).i, c.heldMode);
        EXPECT_EQ(node->lines.Line(0), vzString(u"Marker.VZT"));
        EXPECT_EQ(ToQString(node->lines.Line(1)).toStdString(), c.elementName);
        EXPECT_EQ(ToQString(node->lines.Line(2)).toStdString(), c.modeName);
        // Saved again, the file holds the values as held.
        ASSERT_TRUE(opened.SaveMission(folder.Wide("Again.vzScript")));
        CRelationalEditorDoc again;
        ASSERT_TRUE(again.OnOpenDocument(folder.Wide("Again.vzScript")));
        auto* reread = dynamic_cast<vzEditTableNode*>(again.nodes[1]);
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->value(2).i, c.heldElement);
        EXPECT_EQ(reread->value(3).i, c.heldMode);
    }
}

// The mission root's fields as a new mission holds them.
void MissionFields(Bytes& b) {
    b.B(0).B(0).I(0).I(0).I(0).I(0).B(0);
    b.I(0).I(0).I(0).I(0).I(2).B(1);
    for (int i = 0; i < 4; ++i) b.I(0).I(0);
}

Bytes& F(Bytes& b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return b.I(static_cast<int32_t>(bits));
}

TEST_F(NodeParts, AMissionWithNullEntriesSavesThemButForNullLinks) {
    // Root links: [show model, null, near event, volume]. The show model's targets hold a null
    // and a trigger target whose carrier is null; the near event links a null; the volume's enter
    // and subject lists hold nulls. Saved again, every null stays in its place but those of the
    // nodes' link lists (the root's and the near event's): a node saves only links that lead to a
    // node, and the indices after them move up.
    auto mission = [](bool saved) {
        const int32_t gone = saved ? 2 : 0;  // the indices the two null links took
        Bytes b;
        b.Header(1).I(0).I(names::vzStartTrigger.id);
        MissionFields(b);
        b.I(100).I(100).I(220).I(160).I(saved ? 3 : 4);
        b.I(1).I(names::vzShowModel.id).I(3).B('A').B('.').B('B').B(0);
        b.I(2).I(2).I(0);
        b.I(3).I(names::vzTriggerTarget.id);
        F(F(F(b, 1.0f), 2.0f), 3.0f);
        F(F(F(F(b, 0.0f), 0.0f), 0.0f), 1.0f);
        b.I(4).I(0).I(10).I(10).I(20).I(20).I(0);
        F(F(F(b, 0.0f), 0.0f), 0.0f);
        F(F(F(F(b, 0.0f), 0.0f), 0.0f), 1.0f);
        b.I(30).I(30).I(40).I(40).I(0);
        if (!saved) b.I(5).I(0);
        b.I(saved ? 5 : 6).I(names::vzNearEvent.id).I(1).I(50).I(50).I(60).I(60);
        if (saved)
            b.I(0);
        else
            b.I(1).I(7).I(0);
        b.I(8 - gone).I(names::vzVolumeTrigger.id).I(0);
        F(F(F(F(b, 1.0f), 2.0f), 3.0f), 10.0f);
        b.B(1).I(70).I(70).I(80).I(80);
        b.I(2).I(9 - gone).I(0).I(1);  // enter: [null, the show model]
        b.I(0).I(0);  // leave, targets
        b.I(1).I(10 - gone).I(0);  // subjects: [null]
        return b.data;
    };
    TempFolder folder;
    {
        const std::vector<uint8_t> file = mission(false);
        std::ofstream out(folder / "Nulls.vzScript", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    CRelationalEditorDoc read;
    ASSERT_TRUE(read.OnOpenDocument(folder.Wide("Nulls.vzScript")));
    ASSERT_NE(read.missionNode, nullptr);
    ASSERT_TRUE(read.SaveMission(folder.Wide("Again.vzScript")));
    EXPECT_EQ(ReadFile(folder / "Again.vzScript"), mission(true));
}

TEST_F(NodeParts, PlayerCarTriggerAndNearEventRelayAndAnswer) {
    vzEditNode* car = Place(doc, u"Player-Car Trigger", 300, 300);
    vzEditNode* near = Place(doc, u"Near Event", 300, 400);
    vzEditNode* enter = Place(doc, u"Enter Event", 300, 500);
    vzEditNode* leave = Place(doc, u"Leave Event", 300, 600);
    vzEditNode* relay = Place(doc, u"Dummy Trigger", 300, 700);
    ASSERT_TRUE(car && near && enter && leave && relay);
    auto& trigger = *dynamic_cast<vzEditPlayerCarTrigger*>(car)->game();
    car->AddLink(enter, 0);
    car->AddLink(leave, 0);
    trigger.lists[vzPlayerCarTrigger::NearList] = {near->GameHandle(), 0};
    near->AddLink(relay, 0);
    vzObject* part = car->GetGameObject();
    int32_t activator = 0;
    EXPECT_EQ(part->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0), 1);
    auto kept = [](vzEditNode* node) {
        std::vector<int32_t> out;
        node->GetGameObject()->HandleMessage(msg::vzGetTriggerTarget.id, &out, sizeof(void*), 0);
        return out;
    };
    int32_t report[2] = {11, 22};
    part->HandleMessage(msg::vzVolumeEnter.id, report, sizeof(report), 0);
    EXPECT_EQ(kept(enter), std::vector<int32_t>{22});
    EXPECT_TRUE(kept(leave).empty());
    int32_t nearReport[2] = {33, 44};
    part->HandleMessage(msg::vzVolumeNear.id, nearReport, sizeof(nearReport), 0);
    EXPECT_EQ(kept(near), std::vector<int32_t>{44});
    dynamic_cast<vzEditNearEvent*>(near)->game()->mode = 1;
    part->HandleMessage(msg::vzVolumeNear.id, nearReport, sizeof(nearReport), 0);
    EXPECT_EQ(kept(near), std::vector<int32_t>{33});
    int32_t leaveReport[2] = {55, 66};
    part->HandleMessage(msg::vzVolumeLeave.id, leaveReport, sizeof(leaveReport), 0);
    EXPECT_EQ(kept(leave), std::vector<int32_t>{66});
    EXPECT_EQ(kept(enter), std::vector<int32_t>{22});
}

}  // namespace
