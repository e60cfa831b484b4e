// The mission document: the minimal mission's bytes, round trips of the demo missions, nodes that
// nothing reaches, files that are not missions, failed writes, the run file and the game's reader.
#include <filesystem>

#include "editor/edit_nodes.h"
#include "engine/core/file_sources.h"
#include "engine/core/path_resolver.h"
#include "game/script/script_loader.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using editortest::Bytes;
using editortest::EditorTest;
using editortest::Place;
using editortest::ReadFile;
using editortest::Tool;

// A new mission as the editor saves it: one vzStartTrigger with its defaults at (100,100,220,160).
std::vector<uint8_t> MinimalMission() {
    Bytes b;
    // Header(1) announces one root and fills in its defaults, format 5 and dv 40, for 19 bytes in
    // all. The tests for refused files patch this result by offset, so the field order and widths
    // here matter to them as well.
    b.Header(1).I(0).I(names::vzStartTrigger.id);
    b.B(0).B(0).I(0).I(0).I(0).I(0).B(0);  // pause, allow, name, description, two empty names, multiplay
    b.I(0).I(0).I(0).I(0).I(2).B(1);  // no teams, respect, money, contacts, AI mode 2, play once
    for (int i = 0; i < 4; ++i) b.I(0).I(0);  // forced cars: empty name, colour 0
    b.I(100).I(100).I(220).I(160).I(0);  // editor box, no links
    return b.data;
}

// GoogleTest builds a new fixture object for each test, so `boxes` starts empty and a test may
// index its own boxes from 0.
class DocumentTest : public EditorTest {};

TEST_F(DocumentTest, NewMissionSavesTheMinimalMission) {
    TempFolder folder;
    CRelationalEditorDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_EQ(doc.nodes.size(), 1u);
    ASSERT_EQ(doc.missionNode, doc.nodes.front());
    EXPECT_EQ(doc.missionNode->GetRect(), (vzEditRect{100, 100, 220, 160}));
    EXPECT_EQ(EditorScene(), doc.scene);

    ASSERT_TRUE(doc.OnSaveDocument(folder.Wide("New.vzScript")));
    const std::vector<uint8_t> saved = ReadFile(folder / "New.vzScript");
    // The sum of the fields in MinimalMission: 19 for the header, 8 for the root's two words, 19
    // and 21 for the settings, 32 for the cars, 20 for the box and link count. Checked apart from
    // the bytes, so that a missing or extra field shows up as a length.
    EXPECT_EQ(saved.size(), 119u);
    EXPECT_EQ(saved, MinimalMission());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Mission saved");
    EXPECT_EQ(boxes[0].caption, "Orvandel");
}

TEST_F(DocumentTest, DemoMissionsRoundTripByteForByte) {
    TempFolder folder;
    for (const char* name : {"Autoload", "VolumeDemo"}) {
        SCOPED_TRACE(name);
        const std::string source = std::string(QZ_DEMO_DATA) + "/Scripts/" + name + ".vzScript";
        const std::vector<uint8_t> original = ReadFile(source);
        // ReadFile gives an empty vector for a file it cannot open, so a wrong data path stops
        // here rather than as a puzzling open failure.
        ASSERT_FALSE(original.empty());
        CRelationalEditorDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(WideFromNarrow(source.c_str())));
        ASSERT_NE(doc.missionNode, nullptr);
        EXPECT_EQ(doc.missionNode->caption, vzString(u"Mission"));
        ASSERT_TRUE(doc.OnSaveDocument(folder.Wide(std::string(name) + ".vzScript")));
        EXPECT_EQ(ReadFile(folder / (std::string(name) + ".vzScript")), original);
        // Zero means the links lead from the root to all the nodes of the demo mission, so the
        // save had nothing to leave out.
        EXPECT_EQ(doc.lastUnreachable, 0);
    }
}

TEST_F(DocumentTest, OpenGivesPaletteCaptionsAndKeepsBoxes) {
    TempFolder folder;
    // Declared outside the block because both documents use it. The writing document ends with the
    // block, and the one opened afterwards has to build its nodes from the file.
    vzString path = folder.Wide("Boxes.vzScript");
    {
        CRelationalEditorDoc doc;
        doc.OnNewDocument();
        vzEditNode* timer = Place(doc, u"Time Trigger", 300, 40);
        vzEditNode* volume = Place(doc, u"Volume Trigger", 500, 240);
        vzEditNode* enter = Place(doc, u"Enter Event", 700, 40);
        ASSERT_TRUE(timer && volume && enter);
        // The links form one chain, mission to timer to volume to enter. That makes each node
        // reachable for the save and fixes the order in which the reader meets them.
        doc.missionNode->AddLink(timer, 0);
        timer->AddLink(volume, 0);
        volume->AddLink(enter, 0);
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    CRelationalEditorDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(doc.nodes.size(), 4u);
    // Reader order: the root first, then as references are met.
    EXPECT_EQ(doc.nodes[0], doc.missionNode);
    EXPECT_EQ(doc.nodes[1]->caption, vzString(u"Time Trigger"));
    // Place puts the top left corner at (300, 40) and adds GetMinSize, so the expected corner
    // means a box of 150 by 37. The volume's two-line caption makes its box 53 high: 240 + 53 =
    // 293.
    EXPECT_EQ(doc.nodes[1]->GetRect(), (vzEditRect{300, 40, 450, 77}));
    EXPECT_EQ(doc.nodes[2]->caption, vzString(u"Volume Trigger"));  // two lines
    EXPECT_EQ(doc.nodes[2]->GetRect(), (vzEditRect{500, 240, 650, 293}));
    EXPECT_EQ(doc.nodes[3]->caption, vzString(u"Enter Event"));
    // The volume's normal link to an Enter Event lives in its enter list.
    auto* read = dynamic_cast<vzEditVolumeTrigger*>(doc.nodes[2]);
    ASSERT_NE(read, nullptr);
    // The list holds handles of game objects, so it is compared with the handle the Enter Event
    // has in this newly opened document.
    EXPECT_EQ(read->game()->enterLinks, std::vector<int32_t>{doc.nodes[3]->GameHandle()});
}

TEST_F(DocumentTest, UnreachableNodesAreLeftOutWithAWarning) {
    TempFolder folder;
    const vzString path = folder.Wide("Loose.vzScript");
    {
        CRelationalEditorDoc doc;
        doc.OnNewDocument();
        // The only node that gets a link from the mission; the note and the count trigger placed
        // next stay loose.
        vzEditNode* linked = Place(doc, u"Dummy Trigger", 300, 100);
        Place(doc, u"Text Note", 300, 300);
        Place(doc, u"Count Trigger", 500, 300);
        doc.missionNode->AddLink(linked, 0);
        // Leaving nodes out is no failure: the save still returns true, and the warning box comes
        // before the "Mission saved" box.
        ASSERT_TRUE(doc.OnSaveDocument(path));
        EXPECT_EQ(doc.lastUnreachable, 2);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].icon, vzBoxIcon::Warning);
        EXPECT_TRUE(boxes[0].text.startsWith("2 node(s)"));
        EXPECT_EQ(boxes[1].text, "Mission saved");
        // The two nodes are still shown: the mission keeps what the file lacks.
        EXPECT_EQ(doc.nodes.size(), 4u);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.CountLeftOut(), 2);
    }
    CRelationalEditorDoc doc;
    doc.OnOpenDocument(path);
    ASSERT_EQ(doc.nodes.size(), 2u);
    EXPECT_EQ(doc.nodes[1]->caption, vzString(u"Dummy Trigger"));
}

TEST_F(DocumentTest, FilesThatAreNotMissionsAreRefusedAndNeverSaved) {
    TempFolder folder;
    std::vector<uint8_t> badMagic = MinimalMission();
    // Turns the leading "VZ2" into "VZ3" and leaves the rest a valid mission.
    badMagic[2] = '3';
    std::vector<uint8_t> version4 = MinimalMission();
    // Offset 7 is the low byte of the little-endian format number, after three letters and one
    // 4-byte word. Format 5 becomes 4.
    version4[7] = 4;
    // A dump whose first root is another class than the mission's.
    Bytes other;
    other.Header(1).I(0).I(names::vzDummyTrigger.id).I(0).I(0).I(0).I(0).I(0);
    Bytes nullRoot;
    // Still announces one root, but the word that holds the class id in MinimalMission is 0 here.
    nullRoot.Header(1).I(0).I(0);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {{"magic", badMagic},
                                                                  {"version4", version4},
                                                                  {"otherRoot", other.data},
                                                                  {"nullRoot", nullRoot.data},
                                                                  {"empty", {}}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        folder.Put(name, std::string(bytes.begin(), bytes.end()));
        // A new document for each case, so that nothing from one refused file carries over to the
        // next.
        CRelationalEditorDoc doc;
        // Refused, with the reason for the user.
        EXPECT_FALSE(doc.OnOpenDocument(folder.Wide(name)));
        EXPECT_TRUE(doc.openError.contains("not a mission")) << doc.openError.toStdString();
        EXPECT_EQ(doc.missionNode, nullptr);
        // Drops whatever the open may have shown, so the count below covers the refused save
        // alone.
        boxes.clear();
        EXPECT_FALSE(doc.OnSaveDocument(folder.Wide(std::string(name) + ".out")));
        // The target has a name of its own, so its absence shows that the refusal came before any
        // file was left on disk.
        EXPECT_FALSE(std::filesystem::exists(folder / (std::string(name) + ".out")));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, vzBoxIcon::Error);
        EXPECT_EQ(CountBoxes("Mission saved"), 0);
    }
}

TEST_F(DocumentTest, AFailedWriteIsReportedNotClaimedSaved) {
    TempFolder folder;
    CRelationalEditorDoc doc;
    // A new mission holds just its root, so no warning about left-out nodes can add to the box
    // count below.
    doc.OnNewDocument();
    // A folder of that name stands where the file should go.
    folder.MakeFolder("Taken.vzScript");
    EXPECT_FALSE(doc.OnSaveDocument(folder.Wide("Taken.vzScript")));
    // The other way to fail: the folders on the way to the file do not exist.
    EXPECT_FALSE(doc.OnSaveDocument(folder.Wide("Missing/Folder/x.vzScript")));
    EXPECT_EQ(CountBoxes("Mission saved"), 0);
    // One box for each of the two failed saves.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].icon, vzBoxIcon::Error);
}

TEST_F(DocumentTest, TheGameReadsWhatTheEditorSavesIncludingEditorOnlyNodes) {
    TempFolder folder;
    const vzString path = folder.Wide("Game.vzScript");
    {
        CRelationalEditorDoc doc;
        doc.OnNewDocument();
        vzEditNode* near = Place(doc, u"Near Event", 300, 100);
        vzEditNode* ai = Place(doc, u"Create AI Character", 300, 200);
        vzEditNode* playerCar = Place(doc, u"Player-Car Trigger", 300, 300);
        vzEditNode* timer = Place(doc, u"Time Trigger", 500, 100);
        vzEditNode* relay = Place(doc, u"Dummy Trigger", 700, 100);
        // Editor-only records first, so the game must read past them to reach the timer.
        doc.missionNode->AddLink(near, 0);
        doc.missionNode->AddLink(ai, 0);
        doc.missionNode->AddLink(playerCar, 0);
        doc.missionNode->AddLink(timer, 0);
        // The relay hangs on both the Near Event and the timer. The game drops the first of these,
        // so the last check of this test shows that the timer's link still finds the relay.
        near->AddLink(relay, 0);
        // 12.5 has an exact binary form, so the value read back can be compared with plain
        // equality.
        dynamic_cast<vzEditNodeOf<vzTimeTrigger>*>(timer)->game()->duration = 12.5f;
        timer->AddLink(relay, 0);
        ASSERT_TRUE(doc.SaveMission(path));
    }
    editortest::GameScene scene;
    const std::vector<int32_t> roots = editortest::ReadAsTheGame(scene, folder, u"Game.vzScript");
    ASSERT_EQ(roots.size(), 1u);
    // The reader returns handles, which the scene turns into objects; the cast also checks the
    // class the game built.
    auto* root = dynamic_cast<vzStartTrigger*>(scene.Find(roots[0]));
    ASSERT_NE(root, nullptr);
    // The three editor-only links name no node in the game (null links in their places); the
    // timer and its relay are real.
    ASSERT_EQ(root->links.size(), 4u);
    EXPECT_EQ(root->links[0], 0);
    EXPECT_EQ(root->links[1], 0);
    EXPECT_EQ(root->links[2], 0);
    // The links keep the order of the AddLink calls, so the timer, linked fourth, is at index 3
    // behind the three null ones.
    auto* timer = dynamic_cast<vzTimeTrigger*>(scene.Find(root->links[3]));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->duration, 12.5f);
    ASSERT_EQ(timer->links.size(), 1u);
    EXPECT_NE(dynamic_cast<vzDummyTrigger*>(scene.Find(timer->links[0])), nullptr);
}

TEST_F(DocumentTest, RunCommandsDoNothingWithoutAGame) {
    TempFolder folder;
    // Kept to show that a refused run leaves the process in the folder it started from.
    const std::string before = vzPath::CurrentDirectory();
    CRelationalEditorDoc doc;
    doc.OnNewDocument();
    EXPECT_FALSE(doc.RunMission());
    EXPECT_FALSE(doc.RunRoots({doc.missionNode->GameHandle()}));
    // A relative name, so this looks in the current directory; a file of that name already there
    // would fail the test.
    EXPECT_FALSE(std::filesystem::exists("Temp.vzScript"));
    EXPECT_EQ(vzPath::CurrentDirectory(), before);
}

TEST_F(DocumentTest, TheMissionRootCannotBeDeleted) {
    CRelationalEditorDoc doc;
    doc.OnNewDocument();
    vzEditNode* relay = Place(doc, u"Dummy Trigger", 300, 100);
    // Taken before the delete, since the node must not be used afterwards.
    const int32_t handle = relay->GameHandle();
    EXPECT_FALSE(doc.DeleteNode(doc.missionNode));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Root mission node cannot be deleted");
    EXPECT_EQ(boxes[0].caption, "Error: There must always be a mission node");
    EXPECT_TRUE(doc.DeleteNode(relay));
    EXPECT_EQ(doc.nodes.size(), 1u);
    // Place put the relay in both the node list and the scene, so a complete delete has to remove
    // it from both.
    EXPECT_EQ(doc.scene->Find(handle), nullptr);
}

}  // namespace
