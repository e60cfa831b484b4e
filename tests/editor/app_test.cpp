// The application: idle decisions, the console command, start-up alone and inside a game, the
// document windows and titles, saving under a name, recent files, running a mission in the game,
// and screenshots of the main window checked for the boxes' colours.
#include <QImage>
#include <QMdiArea>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "editor/editor_app.h"
#include "editor/view.h"
#include "engine/core/file_sources.h"
#include "engine/core/window.h"
#include "engine/main/engine.h"
#include "engine/main/gui_console.h"
#include "game/links/install.h"
#include "game/script/script_loader.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "platform/win32/window.h"
#include "platform/win32/window_messages.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(EditorIdle, DecisionTable) {
    struct Case {
        bool engineWindow, mainAlive, running, foreground;
        vzIdleStep step;
    } cases[] = {
        {false, true, false, false, vzIdleStep::Nothing}, {false, false, false, false, vzIdleStep::ExitProcess},
        {true, true, true, true, vzIdleStep::RunFrame},   {true, true, true, false, vzIdleStep::Background},
        {true, true, false, true, vzIdleStep::Quit},      {true, false, false, false, vzIdleStep::Quit},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideIdle(c.engineWindow, c.mainAlive, c.running, c.foreground), c.step)
            << c.engineWindow << c.mainAlive << c.running << c.foreground;
}

TEST(EditorCommand, SecondCommandOnlyTogglesTheNodeDisplay) {
    MissionEditorCommand command;
    int starts = 0;
    command.start = [&] { return ++starts; };
    const uint8_t before = EditorViewFlag();
    command.Execute(vzString());
    EXPECT_EQ(starts, 1);
    EXPECT_NE(EditorViewFlag(), before);
    command.Execute(vzString());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(EditorViewFlag(), before);
    EXPECT_TRUE(MissionEditorCommand::Entered());
}

std::vector<SDL_Window*> g_activated;
void Activated(SDL_Window* window) { g_activated.push_back(window); }

// The game's window as the editor finds it inside a "-TEST" game; what is asked of the window
// system to bring it to the front is recorded.
class GameWindow {
public:
    GameWindow() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window_.reset(vzWindow::Create(u"Game", vzIntRect{0, 0, 64, 48}, false));
        window_->Show();
        Engine().window = window_.get();
        g_activated.clear();
        SetWindowActivator(&Activated);
    }
    ~GameWindow() {
        SetWindowActivator(nullptr);
        SetOutsideWindowActive(false);
        Engine().window = nullptr;
    }
    SDL_Window* Sdl() const { return window_->handle->window; }

private:
    std::unique_ptr<vzWindow> window_;
};

// The editor ended, the game's window is the active one again.
TEST(EditorCommand, TheGameWindowIsActiveAgainWhenTheEditorEnds) {
    GameWindow game;
    MissionEditorCommand command;
    MissionEditorCommand::Entered() = false;
    command.start = [] {
        SetOutsideWindowActive(true);
        return 0;
    };
    command.Execute(vzString());
    EXPECT_EQ(g_activated, std::vector<SDL_Window*>{game.Sdl()});
    EXPECT_FALSE(IsOutsideWindowActive());
    EXPECT_EQ(GetForegroundWindow(), Engine().window->handle);
}

class AppTest : public editortest::AppInstanceTest {
protected:
    TempFolder data;
};

// Shown, the editor is the active application (the game lets go of the pointer and the keyboard);
// it stays so while one of its windows has the focus, and stops when it ends.
TEST_F(AppTest, TheEditorIsActiveFromItsStartToItsEnd) {
    ASSERT_FALSE(IsOutsideWindowActive());
    ASSERT_TRUE(EditorApp().InitInstance(vzString(), 1));
    EXPECT_TRUE(IsOutsideWindowActive());
    QApplication::processEvents();
    EXPECT_NE(QGuiApplication::focusWindow(), nullptr);
    EXPECT_TRUE(IsOutsideWindowActive());
    EditorApp().ExitInstance();
    EXPECT_FALSE(IsOutsideWindowActive());
}

// After a Run put the game in front, the command typed in the game brings the open editor back:
// its main window takes the keyboard and the game lets go of it at once.
TEST_F(AppTest, TheCommandAgainBringsTheOpenEditorBack) {
    ASSERT_TRUE(EditorApp().InitInstance(vzString(), 1));
    CMainFrame* frame = EditorApp().MainFrame();
    QApplication::processEvents();
    GameWindow game;
    // Another window has the keyboard, and the game's window is the foreground window.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QGuiApplication::focusWindow(), other.windowHandle());
    SetForegroundWindow(Engine().window->handle);
    ASSERT_FALSE(IsOutsideWindowActive());

    MissionEditorCommand command;
    const bool entered = MissionEditorCommand::Entered();
    MissionEditorCommand::Entered() = true;
    int starts = 0;
    command.start = [&] { return ++starts; };
    command.Execute(vzString());
    MissionEditorCommand::Entered() = entered;
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(IsOutsideWindowActive());
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), frame->windowHandle());
}

TEST_F(AppTest, AloneStartsWithANewMissionOrTheNamedFile) {
    ASSERT_TRUE(EditorApp().InitInstance(u"-ME", 1));
    CMainFrame* frame = EditorApp().MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->Documents().size(), 1u);
    EXPECT_EQ(frame->Documents()[0]->nodes.size(), 1u);
    EXPECT_TRUE(frame->windowTitle().startsWith("RelationalEditor - Mission"));
    EditorApp().ExitInstance();

    const std::string file = std::string(QZ_DEMO_DATA) + "/Scripts/VolumeDemo.vzScript";
    ASSERT_TRUE(EditorApp().InitInstance(WideFromNarrow(("-W2 -ME " + file).c_str()), 1));
    frame = EditorApp().MainFrame();
    ASSERT_EQ(frame->Documents().size(), 1u);
    EXPECT_EQ(frame->Documents()[0]->nodes.size(), 8u);
    EXPECT_EQ(frame->windowTitle(), "RelationalEditor - VolumeDemo.vzScript");
    EXPECT_EQ(frame->RecentFiles(), QStringList{QString::fromStdString(file)});
    EditorApp().ExitInstance();

    // A named file that cannot be read stops the start.
    EXPECT_FALSE(EditorApp().InitInstance(u"-ME /nonexistent/Mission.vzScript", 1));
}

TEST_F(AppTest, InsideAGameAutoLoadOpensAndTheCommandLineIsIgnored) {
    data.Put("Scripts/AutoLoad.vzScript", "");
    std::filesystem::copy_file(std::string(QZ_DEMO_DATA) + "/Scripts/Autoload.vzScript",
                               data / "Scripts/AutoLoad.vzScript", std::filesystem::copy_options::overwrite_existing);
    FileSources::Instance().Reset(data.Path());
    vzGameMLP game(true);
    const std::string other = std::string(QZ_DEMO_DATA) + "/Scripts/VolumeDemo.vzScript";
    ASSERT_TRUE(EditorApp().InitInstance(WideFromNarrow(other.c_str()), 1));
    CMainFrame* frame = EditorApp().MainFrame();
    ASSERT_EQ(frame->Documents().size(), 1u);
    EXPECT_EQ(frame->Documents()[0]->title, "AutoLoad.vzScript");
    EXPECT_EQ(frame->Documents()[0]->nodes.size(), 6u);  // root, car, driver, timer, goal, sky
    EditorApp().ExitInstance();

    // Without the file the editor starts with no document and the short menu.
    std::filesystem::remove(data / "Scripts/AutoLoad.vzScript");
    ASSERT_TRUE(EditorApp().InitInstance(vzString(), 1));
    frame = EditorApp().MainFrame();
    EXPECT_TRUE(frame->Documents().empty());
    EXPECT_FALSE(frame->DocumentMenuShown());
}

TEST_F(AppTest, WindowsTitlesAndMenus) {
    ASSERT_TRUE(EditorApp().InitInstance(vzString(), 1));
    CMainFrame* frame = EditorApp().MainFrame();
    CRelationalEditorDoc* doc = frame->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    const QString title = doc->title;
    EXPECT_TRUE(frame->DocumentMenuShown());
    CChildFrame* second = frame->NewWindow();
    ASSERT_NE(second, nullptr);
    const std::vector<CChildFrame*> children = frame->ChildrenOf(doc);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->windowTitle(), title + ":1");
    EXPECT_EQ(children[1]->windowTitle(), title + ":2");
    EXPECT_EQ(frame->windowTitle(), "RelationalEditor - " + title);
    // Closing one window keeps the document; closing the last one ends it and the menu shrinks.
    second->close();
    QApplication::processEvents();
    EXPECT_EQ(frame->Documents().size(), 1u);
    ASSERT_EQ(frame->ChildrenOf(doc).size(), 1u);
    EXPECT_EQ(frame->ChildrenOf(doc)[0]->windowTitle(), title);
    frame->ChildrenOf(doc)[0]->close();
    QApplication::processEvents();
    EXPECT_TRUE(frame->Documents().empty());
    EXPECT_FALSE(frame->DocumentMenuShown());
    EXPECT_EQ(frame->windowTitle(), "RelationalEditor");
}

TEST_F(AppTest, SavingAnUntitledMissionAsksForANameAndRecentFilesKeepFour) {
    TempFolder out;
    ASSERT_TRUE(EditorApp().InitInstance(vzString(), 1));
    CMainFrame* frame = EditorApp().MainFrame();
    CRelationalEditorDoc* doc = frame->ActiveDocument();
    nextFileName.clear();
    EXPECT_FALSE(frame->SaveDocument(doc, false));  // the prompt was cancelled
    EXPECT_EQ(CountBoxes("Mission saved"), 0);
    for (int i = 1; i <= 5; ++i) {
        nextFileName = QString::fromStdString(out / ("m" + std::to_string(i)));
        ASSERT_TRUE(frame->SaveDocument(doc, true));
    }
    EXPECT_EQ(doc->pathName, QString::fromStdString(out / "m5.vzScript"));
    EXPECT_EQ(editortest::ReadFile(out / "m5.vzScript").size(), 119u);
    const QStringList recent = frame->RecentFiles();
    ASSERT_EQ(recent.size(), 4);
    EXPECT_EQ(recent[0], QString::fromStdString(out / "m5.vzScript"));
    EXPECT_EQ(recent[3], QString::fromStdString(out / "m2.vzScript"));
    // Saving a titled document again does not ask.
    nextFileName = "/nonexistent/never";
    EXPECT_TRUE(frame->SaveDocument(doc, false));
}

TEST_F(AppTest, AMissionBuiltInTheEditorRunsInTheGame) {
    TempFolder work;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());
    FileSources::Instance().Reset(work.Path());
    RegisterNodeFactories();
    InstallGameLinks(kScriptLinks);  // the game entity reads the script
    {
        vzGameMLP game(true);
        game.scriptGame = new vzScriptGame(u"Scripts\\Autoload.vzScript");
        game.container->Add(game.scriptGame);
        CRelationalEditorDoc doc;
        doc.OnNewDocument();
        CRelationalEditorView view(&doc);
        auto* timer = EditorPalette()[8].factory->CreateDetached();
        view.PlaceNode(timer, {300, 100});
        static_cast<vzEditNodeOf<vzTimeTrigger>*>(timer)->game()->duration = 7.0f;
        doc.missionNode->AddLink(timer, 0);
        // Run from the active editor: the mission is played in the game's window, brought to the
        // front with the pointer and the keyboard, and the game's console, where "MISSIONEDITOR"
        // was typed, closes: the game's keys drive the car again.
        GameWindow window;
        vzGUIConsole console(&Engine());
        Engine().console = &console;
        console.Activate();
        SetOutsideWindowActive(true);
        view.OnRunScript();
        EXPECT_EQ(g_activated, std::vector<SDL_Window*>{window.Sdl()});
        EXPECT_FALSE(IsOutsideWindowActive());
        EXPECT_FALSE(console.IsOpen());
        EXPECT_TRUE(std::filesystem::exists(work / "Temp.vzScript"));
        int running = 0;
        for (const auto& [id, object] : game.container->Objects())
            if (auto* t = dynamic_cast<vzTimeTrigger*>(object)) running += t->remaining == 7.0f ? 1 : 0;
        EXPECT_EQ(running, 1);
        Engine().console = nullptr;
    }
    std::filesystem::current_path(before);
}

TEST_F(AppTest, ScreenshotsShowTheBoxColoursAtBothZooms) {
    ASSERT_TRUE(EditorApp().InitInstance(vzString(), 1));
    CMainFrame* frame = EditorApp().MainFrame();
    frame->showNormal();
    frame->resize(1100, 800);
    frame->ChildrenOf(frame->ActiveDocument())[0]->close();
    ASSERT_NE(frame->OpenDocument(QString::fromLatin1(QZ_DEMO_DATA) + "/Scripts/Autoload.vzScript"), nullptr);
    CChildFrame* child = frame->ActiveChild();
    child->showMaximized();
    CRelationalEditorView* view = child->View();
    QApplication::processEvents();
    struct Probe {
        int x, y;  // logical
        QColor colour;
    } probes[] = {
        {160, 140, QColor(128, 0, 0)},  // mission body
        {435, 130, QColor(255, 155, 155)},  // Time Trigger body (logic colours), right of its line
        {446, 104, QColor(0, 0, 100)},  // its title bar, right of the caption
        {575, 130, QColor(255, 155, 155)},  // Dummy Trigger body
        {250, 250, QColor(255, 255, 255)},  // background
    };
    for (int zoom : {100, 50}) {
        SCOPED_TRACE(zoom);
        ASSERT_TRUE(view->SetZoom(zoom));
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        const QImage shot = frame->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // Kept for a look when a probe fails, out of the working folder.
        EXPECT_TRUE(
            shot.save(QString::fromStdString(testing::TempDir()) + QStringLiteral("editor_main_%1.png").arg(zoom)));
        for (const Probe& p : probes) {
            const QPoint at = view->viewport()->mapTo(frame, QPoint(p.x * zoom / 100, p.y * zoom / 100));
            EXPECT_EQ(shot.pixelColor(at).rgb(), p.colour.rgb()) << p.x << "," << p.y;
        }
    }
}

}  // namespace
