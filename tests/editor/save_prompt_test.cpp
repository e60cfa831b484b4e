// Closing a changed mission asks whether to save it: each kind of edit made through the view,
// against File > Exit, closing the document's window and the game quitting, with each answer.
// An unchanged mission closes without a question.
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <SDL2/SDL.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "editor/edit_table_node.h"
#include "editor/editor_app.h"
#include "editor/view.h"
#include "engine/core/window.h"
#include "engine/main/engine.h"
#include "game/world/game_mlp.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using editortest::ReadFile;

enum class Close { Exit, Window, GameQuit };

const char* CloseName(Close c) {
    switch (c) {
    case Close::Exit: return "File > Exit";
    case Close::Window: return "closing the window";
    case Close::GameQuit: return "the game quitting";
    }
    return "";
}

const char* AnswerName(vzBoxAnswer a) {
    switch (a) {
    case vzBoxAnswer::Save: return "Save";
    case vzBoxAnswer::Discard: return "Discard";
    case vzBoxAnswer::Cancel: return "Cancel";
    case vzBoxAnswer::Ok: return "Ok";
    }
    return "";
}

class SavePromptTest : public editortest::AppInstanceTest {
protected:
    void SetUp() override {
        AppInstanceTest::SetUp();
        std::filesystem::copy_file(std::string(QZ_DEMO_DATA) + "/Scripts/Autoload.vzScript",
                                   files / "Mission.vzScript");
        path = files / "Mission.vzScript";
        original = ReadFile(path);
    }

    // The editor started alone on the mission, the view at 100 % (a device point is a logical one).
    void Start() {
        ASSERT_TRUE(EditorApp().InitInstance(WideFromNarrow(("-ME " + path).c_str()), 1));
        frame = EditorApp().MainFrame();
        ASSERT_NE(frame, nullptr);
        doc = frame->ActiveDocument();
        view = frame->ActiveView();
        ASSERT_TRUE(doc != nullptr && view != nullptr);
        ASSERT_TRUE(view->SetZoom(100));
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
        ToolPalette().SetCurrentTool(kToolSelect);
    }

    QPoint Centre(vzEditNode* node) {
        const vzEditPoint c = node->Centre();
        return QPoint(c.x, c.y);
    }
    vzEditNode* NodeOf(const vzRegName& name) {
        for (vzEditNode* node : doc->nodes)
            if (GameClassOf(node) == name.id) return node;
        ADD_FAILURE() << "no node of the class";
        return nullptr;
    }
    int32_t ToolOf(const char16_t* label) {
        const std::vector<vzEditPaletteEntry>& table = EditorPalette();
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].label == vzString(label)) return static_cast<int32_t>(i);
        return -1;
    }
    void Click(vzEditNode* node) {
        view->LButtonDown(Centre(node), false);
        view->LButtonUp(Centre(node), false);
    }

    // Closes the mission the given way; true when the editor let it go.
    bool CloseMission(Close how) {
        switch (how) {
        case Close::Exit:
            for (QAction* a : frame->menuBar()->actions())
                if (a->menu() != nullptr && a->text() == "&File")
                    for (QAction* entry : a->menu()->actions())
                        if (entry->text() == "E&xit") entry->trigger();
            return frame->Closed();
        case Close::Window: {
            frame->ChildrenOf(doc)[0]->close();
            return frame->Documents().empty();
        }
        case Close::GameQuit: {
            // A game whose run flag its quit has cleared, with its window.
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            vzEngine& engine = Engine();
            const uint32_t flags = engine.flags;
            engine.Quit();
            std::unique_ptr<vzWindow> window(vzWindow::Create(u"Game", vzIntRect{0, 0, 64, 48}, false));
            window->Show();
            engine.window = window.get();
            {
                vzGameMLP game(true);
                EditorApp().OnIdle();
                // Idle work finds the game still gone: nothing is asked again.
                EditorApp().OnIdle();
            }
            engine.window = nullptr;
            engine.flags = flags;
            // The editor's loop ends with the game: nothing can keep the document.
            return true;
        }
        }
        return false;
    }

    TempFolder files;
    std::string path;
    std::vector<uint8_t> original;
    CMainFrame* frame = nullptr;
    CRelationalEditorDoc* doc = nullptr;
    CRelationalEditorView* view = nullptr;
};

TEST_F(SavePromptTest, AChangedMissionAsksBeforeItCloses) {
    const struct Edit {
        const char* name;
        std::function<void()> make;
    } edits[] = {
        {"add",
         [this] {
             const size_t before = doc->nodes.size();
             ToolPalette().SetCurrentTool(ToolOf(u"Dummy Trigger"));
             view->LButtonDown(QPoint(700, 600), false);
             view->LButtonUp(QPoint(700, 600), false);
             ToolPalette().SetCurrentTool(kToolSelect);
             // Linked from the mission node, so that the file holds it.
             doc->missionNode->AddLink(doc->nodes.back(), 0);
             EXPECT_EQ(doc->nodes.size(), before + 1);
         }},
        {"delete",
         [this] {
             const size_t before = doc->nodes.size();
             Click(NodeOf(names::vzLoadSky));
             view->KeyDown(Qt::Key_Delete);
             EXPECT_EQ(doc->nodes.size(), before - 1);
         }},
        {"move",
         [this] {
             vzEditNode* timer = NodeOf(names::vzTimeTrigger);
             const QPoint from = Centre(timer);
             view->LButtonDown(from, false);
             view->MouseMove(from + QPoint(15, 10), true);
             view->LButtonUp(from + QPoint(15, 10), false);
             EXPECT_EQ(Centre(timer), from + QPoint(15, 10));
         }},
        {"settings OK",
         [this] {
             runDialog = [](QDialog& dialog) {
                 QLineEdit* edit = dialog.findChild<QLineEdit*>();
                 EXPECT_NE(edit, nullptr);
                 if (edit != nullptr) edit->setText(QStringLiteral("42"));
                 dialog.accept();
                 return dialog.result();
             };
             view->LButtonDblClk(Centre(NodeOf(names::vzTimeTrigger)));
             runDialog = nullptr;
             EXPECT_EQ(dialogsRun, 1);
         }},
        {"link",
         [this] {
             vzEditNode* timer = NodeOf(names::vzTimeTrigger);
             vzEditNode* sky = NodeOf(names::vzLoadSky);
             ASSERT_TRUE(timer->IsNewLink(sky, 0));
             ToolPalette().SetCurrentTool(kToolNormalLink);
             view->LButtonDown(Centre(timer), false);
             view->LButtonUp(Centre(sky), false);
             ToolPalette().SetCurrentTool(kToolSelect);
             EXPECT_FALSE(timer->IsNewLink(sky, 0));
         }},
    };
    for (const Edit& edit : edits)
        for (Close how : {Close::Exit, Close::Window, Close::GameQuit})
            for (vzBoxAnswer answer : {vzBoxAnswer::Save, vzBoxAnswer::Discard, vzBoxAnswer::Cancel}) {
                // The game quitting leaves no staying: its question has no Cancel.
                if (how == Close::GameQuit && answer == vzBoxAnswer::Cancel) continue;
                SCOPED_TRACE(std::string(edit.name) + ", " + CloseName(how) + ", " + AnswerName(answer));
                std::filesystem::copy_file(std::string(QZ_DEMO_DATA) + "/Scripts/Autoload.vzScript", path,
                                           std::filesystem::copy_options::overwrite_existing);
                Start();
                ASSERT_FALSE(doc->IsModified());
                dialogsRun = 0;
                edit.make();
                EXPECT_TRUE(doc->IsModified());
                // What saving the edited mission writes.
                ASSERT_TRUE(doc->SaveMission(files.Wide("Expected.vzScript")));
                const std::vector<uint8_t> expected = ReadFile(files / "Expected.vzScript");
                EXPECT_NE(expected, original);
                EXPECT_TRUE(doc->IsModified());

                boxes.clear();
                answers = {answer};
                const bool closed = CloseMission(how);
                ASSERT_GE(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text, "Save changes to Mission.vzScript?");
                EXPECT_EQ(boxes[0].caption, "RelationalEditor");
                EXPECT_EQ(boxes[0].buttons,
                          how == Close::GameQuit ? vzBoxButtons::SaveDiscard : vzBoxButtons::SaveDiscardCancel);
                EXPECT_EQ(CountBoxes(boxes[0].text), 1);
                EXPECT_EQ(ReadFile(path), answer == vzBoxAnswer::Save ? expected : original);
                EXPECT_EQ(CountBoxes("Mission saved"), answer == vzBoxAnswer::Save ? 1 : 0);
                EXPECT_EQ(closed, answer != vzBoxAnswer::Cancel);
                if (answer == vzBoxAnswer::Cancel) {
                    // Nothing closed; the document keeps its edit and asks again next time.
                    ASSERT_EQ(frame->Documents().size(), 1u);
                    EXPECT_TRUE(doc->IsModified());
                    EXPECT_EQ(frame->ChildrenOf(doc).size(), 1u);
                    answers = {vzBoxAnswer::Discard};
                    EXPECT_TRUE(CloseMission(how));
                    EXPECT_EQ(CountBoxes(boxes[0].text), 2);
                    EXPECT_EQ(ReadFile(path), original);
                }
                EditorApp().ExitInstance();
            }
}

// Unchanged missions close at once, whichever way; a save clears the change, the run file does not.
TEST_F(SavePromptTest, AnUnchangedOrSavedMissionClosesWithoutAQuestion) {
    for (Close how : {Close::Exit, Close::Window, Close::GameQuit}) {
        SCOPED_TRACE(CloseName(how));
        Start();
        // Selecting, zooming and rubber bands change nothing.
        Click(NodeOf(names::vzTimeTrigger));
        view->LButtonDown(QPoint(900, 700), false);
        view->MouseMove(QPoint(950, 750), true);
        view->LButtonUp(QPoint(950, 750), false);
        view->Wheel(120);
        EXPECT_FALSE(doc->IsModified());
        boxes.clear();
        EXPECT_TRUE(CloseMission(how));
        EXPECT_TRUE(boxes.empty());
        EditorApp().ExitInstance();
    }
    Start();
    Click(NodeOf(names::vzLoadSky));
    view->KeyDown(Qt::Key_Delete);
    ASSERT_TRUE(doc->IsModified());
    ASSERT_TRUE(frame->SaveDocument(doc, false));
    EXPECT_FALSE(doc->IsModified());
    boxes.clear();
    EXPECT_TRUE(CloseMission(Close::Exit));
    EXPECT_TRUE(boxes.empty());
}

// A save that does not happen keeps the document open where the user may stay, and asks again
// where the game is quitting, until the mission is saved or discarded.
TEST_F(SavePromptTest, ASaveThatFailsKeepsTheDocument) {
    Start();
    Click(NodeOf(names::vzLoadSky));
    view->KeyDown(Qt::Key_Delete);
    // The folder is gone: the file cannot be written.
    doc->pathName = QString::fromStdString(files / "Gone/Mission.vzScript");
    answers = {vzBoxAnswer::Save};
    EXPECT_FALSE(CloseMission(Close::Window));
    EXPECT_EQ(frame->Documents().size(), 1u);
    answers = {vzBoxAnswer::Save};
    EXPECT_FALSE(CloseMission(Close::Exit));
    EXPECT_TRUE(doc->IsModified());
    // A new mission with no name, whose name prompt is cancelled, the game quitting: asked
    // again, then saved under the name given the second time.
    CRelationalEditorDoc* fresh = frame->NewDocument();
    ASSERT_NE(fresh, nullptr);
    doc->SetModifiedFlag(false);
    view = frame->ActiveView();
    ASSERT_TRUE(view->SetZoom(100));
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    ToolPalette().SetCurrentTool(ToolOf(u"Dummy Trigger"));
    view->LButtonDown(QPoint(400, 400), false);
    ToolPalette().SetCurrentTool(kToolSelect);
    // Linked from the mission node: the save writes all there is.
    fresh->missionNode->AddLink(fresh->nodes.back(), 0);
    ASSERT_TRUE(fresh->IsModified());
    int prompts = 0;
    FileNameHook() = [&](QWidget*, bool, const QString&) {
        return ++prompts == 1 ? QString() : QString::fromStdString(files / "Fresh.vzScript");
    };
    const QString question = "Save changes to " + fresh->title + "?";
    boxes.clear();
    answers = {vzBoxAnswer::Save, vzBoxAnswer::Save};
    CloseMission(Close::GameQuit);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(CountBoxes(question), 2);
    EXPECT_TRUE(std::filesystem::exists(files / "Fresh.vzScript"));
    EXPECT_FALSE(fresh->IsModified());
}

// The running game placing a selected node changes the mission too; of a mission's several
// windows only the last one asks.
TEST_F(SavePromptTest, TheGamesPlacementChangesTheMissionAndOnlyTheLastWindowAsks) {
    Start();
    vzEditNode* car = NodeOf(names::vzCreateCar);
    ASSERT_NE(car, nullptr);
    vzTriggerOrientation pose;
    pose.position = vzVec3{10.0f, 2.0f, 30.0f};
    pose.rotation = vzQuat{0.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_EQ(car->GetGameObject()->HandleMessage(msg::vzTriggerSendOrientation.id, &pose, sizeof(pose), 0), 1);
    EXPECT_TRUE(doc->IsModified());

    ASSERT_NE(frame->NewWindow(), nullptr);
    ASSERT_EQ(frame->ChildrenOf(doc).size(), 2u);
    boxes.clear();
    frame->ChildrenOf(doc)[1]->close();
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(frame->Documents().size(), 1u);
    answers = {vzBoxAnswer::Save};
    EXPECT_TRUE(CloseMission(Close::Window));
    EXPECT_EQ(CountBoxes("Save changes to Mission.vzScript?"), 1);
    EXPECT_NE(ReadFile(path), original);
}

// Nodes that a save leaves out are still in the editor: the mission stays changed, and the
// question of every way of closing it says, before the answer, what the file will lack.
TEST_F(SavePromptTest, NodesASaveLeavesOutKeepTheMissionChangedAndTheQuestionSaysSo) {
    const QString question = QStringLiteral(
        "Save changes to Mission.vzScript?\n\n"
        "1 node(s) not linked from the mission node will be left out of the file.");
    for (Close how : {Close::Exit, Close::Window, Close::GameQuit}) {
        SCOPED_TRACE(CloseName(how));
        std::filesystem::copy_file(std::string(QZ_DEMO_DATA) + "/Scripts/Autoload.vzScript", path,
                                   std::filesystem::copy_options::overwrite_existing);
        Start();
        // A node linked from nowhere.
        ToolPalette().SetCurrentTool(ToolOf(u"Dummy Trigger"));
        view->LButtonDown(QPoint(700, 600), false);
        view->LButtonUp(QPoint(700, 600), false);
        ToolPalette().SetCurrentTool(kToolSelect);
        const size_t shown = doc->nodes.size();
        boxes.clear();
        ASSERT_TRUE(frame->SaveDocument(doc, false));
        EXPECT_EQ(CountBoxes("1 node(s) not linked from the mission node were left out of the file."), 1);
        EXPECT_EQ(CountBoxes("Mission saved"), 1);
        EXPECT_EQ(doc->nodes.size(), shown);
        EXPECT_TRUE(doc->IsModified());

        boxes.clear();
        answers = {vzBoxAnswer::Save};
        EXPECT_TRUE(CloseMission(how));
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, question);
        EXPECT_EQ(CountBoxes(question), 1);
        EditorApp().ExitInstance();
    }
    // Linked from the mission node, the node is saved and the save clears the change.
    Start();
    ToolPalette().SetCurrentTool(ToolOf(u"Dummy Trigger"));
    view->LButtonDown(QPoint(700, 600), false);
    view->LButtonUp(QPoint(700, 600), false);
    ToolPalette().SetCurrentTool(kToolSelect);
    doc->missionNode->AddLink(doc->nodes.back(), 0);
    boxes.clear();
    ASSERT_TRUE(frame->SaveDocument(doc, false));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(CountBoxes("Mission saved"), 1);
    EXPECT_EQ(boxes.size(), 1u);
}

// The game quitting from its own menu: its window, on top of everything, steps aside before the
// question is asked, and the editor's main window, minimised behind it, comes back, so the
// question is seen and can be answered.
TEST_F(SavePromptTest, TheGameWindowStepsAsideBeforeTheQuitQuestion) {
    Start();
    Click(NodeOf(names::vzLoadSky));
    view->KeyDown(Qt::Key_Delete);
    ASSERT_TRUE(doc->IsModified());
    frame->showMinimized();
    ASSERT_TRUE(frame->isMinimized());
    struct Seen {
        QString text;
        bool gameWindowShown;
        bool frameMinimised;
        bool frameVisible;
    };
    std::vector<Seen> seen;
    MessageBoxHook() = [&](QWidget*, const QString& text, const QString&, vzBoxIcon, vzBoxButtons buttons) {
        const vzWindow* window = Engine().window;
        const bool shown = window != nullptr && window->handle != nullptr &&
                           (SDL_GetWindowFlags(window->handle->window) & SDL_WINDOW_SHOWN) != 0;
        seen.push_back(Seen{text, shown, frame->isMinimized(), frame->isVisible()});
        return buttons == vzBoxButtons::Ok ? vzBoxAnswer::Ok : vzBoxAnswer::Discard;
    };
    EXPECT_TRUE(CloseMission(Close::GameQuit));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Save changes to Mission.vzScript?");
    EXPECT_FALSE(seen[0].gameWindowShown);
    EXPECT_FALSE(seen[0].frameMinimised);
    EXPECT_TRUE(seen[0].frameVisible);
    EXPECT_EQ(ReadFile(path), original);
}

}  // namespace
