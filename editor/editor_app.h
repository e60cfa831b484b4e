// The editor application: the main window with its tool bar, status bar and document windows,
// the document manager (several windows per document, titles "Mission1", "Mission1:2", the main
// title "RelationalEditor - Mission1"), the menus that change with whether a document is open,
// the four recent files kept under "Orvandel", and the start-up in either of two ways:
//
// - alone ("-ME"): no engine, no game; the command line may name a file to open;
// - inside a "-TEST" game (console "MISSIONEDITOR"): "Scripts\AutoLoad.vzScript" is opened when
//   it exists, and the editor's idle work runs the game's frames: while the game window is in
//   front one frame per pass with sound, otherwise silent with its clock held. Idle work waits
//   while a modal dialog runs and never spins: the timer fires every few milliseconds. When the
//   game quits, each changed document asks whether to save it (Save or Discard) before the
//   editor ends; the game window is hidden first and the main window brought to the front, so
//   the question is seen and answered above everything.
//
// The editor can be entered once per process; later "MISSIONEDITOR" commands switch the game's
// node display and, while the editor is open, bring it back above the game with the keyboard. The
// main window starts maximised, or over the whole free area of the screen where no window manager
// maximises it; a document window opens maximised in it, filling its client area with its own
// title bar. The tool palette belongs to the main window and goes with it.
//
// A file that cannot be opened whole is told to the user (a message box naming the file and the
// fault, or a line on the terminal for the file named on the command line) and no window opens.
#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "editor/document.h"
#include "engine/core/module.h"
#include "platform/win32/com.h"

class QMdiArea;
class QAction;
class QLabel;
class QMenu;
class QStyle;
class QTimer;
class QToolBar;
class CRelationalEditorView;

// What idle work does with the engine, from what it finds.
enum class vzIdleStep {
    Nothing,  // editor alone, main window still there
    ExitProcess,  // editor alone and its main window gone
    RunFrame,  // game running, its window in front: sound on, one frame
    Background,  // game running behind: sound off, clock restarted
    Quit,  // the game has quit: the editor's loop ends
};
vzIdleStep DecideIdle(bool engineWindow, bool mainWindowAlive, bool engineRunning, bool foreground);

// The lock keys the status bar shows: bit 0 Caps Lock, bit 1 Num Lock, bit 2 Scroll Lock. The
// default source asks the X server; elsewhere (no X display) it answers 0.
enum : uint32_t { kLockCaps = 1, kLockNum = 2, kLockScroll = 4 };
std::function<uint32_t()>& LockKeySource();
// The lock keys as the X server has them (0 without an X display).
uint32_t QueryLockKeys();

// The file the editor started alone opens: the command line after the leading switches, whole
// (blanks included); surrounding double quotes are dropped. Empty when none is named.
QString CommandLineFile(const vzString& commandLine);

// The pedestrian type folders ("Pedestrians\*") the node dialogs offer.
std::vector<vzString>& EditorPedestrianTypes();

class CMainFrame;

// One document window: the child frame around one view.
class CChildFrame : public QMdiSubWindow {
public:
    CChildFrame(CRelationalEditorDoc* document, QWidget* parent);
    CRelationalEditorView* View() const { return view_; }
    CRelationalEditorDoc* Document() const;
    // Deletes the view (before its document may go).
    void ReleaseView();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CRelationalEditorView* view_;
};

class CMainFrame : public QMainWindow {
public:
    CMainFrame();
    ~CMainFrame() override;

    // File commands. A file that cannot be opened is told in a message box naming it and the
    // fault, or, when `error` is given, described there instead.
    CRelationalEditorDoc* NewDocument();
    CRelationalEditorDoc* OpenDocument(const QString& path, QString* error = nullptr);
    bool SaveDocument(CRelationalEditorDoc* document, bool askName);
    // Another window onto the active document.
    CChildFrame* NewWindow();
    void OnFileOpen();

    CChildFrame* ActiveChild() const;
    CRelationalEditorView* ActiveView() const;
    CRelationalEditorDoc* ActiveDocument() const;
    const std::vector<std::unique_ptr<CRelationalEditorDoc>>& Documents() const { return documents_; }
    std::vector<CChildFrame*> ChildrenOf(const CRelationalEditorDoc* document) const;
    QMdiArea* Area() const { return area_; }
    // True while the document menu (a window is open) is shown.
    bool DocumentMenuShown() const { return documentMenu_; }
    QStringList RecentFiles() const;

    QToolBar* ToolBar() const { return toolbar_; }
    // The View menu's checkable toggles.
    QAction* ToolbarToggle() const { return toolbarToggle_; }
    QAction* StatusBarToggle() const { return statusBarToggle_; }
    // The status bar's lock-key panes: "CAP", "NUM", "SCRL" (blank while the key is off).
    QLabel* Indicator(int index) const { return indicators_[index]; }
    void UpdateIndicators();
    // Fills the Window menu's list of windows ("&1 Mission1", ...; the active one checked).
    void FillWindowList(QMenu* menu);
    // Lines the minimised windows up along the bottom of the client area.
    void ArrangeIcons();
    // True once the main window was closed (File > Exit or its close box; each changed document
    // asked first, and a Cancel leaves the editor open).
    bool Closed() const { return closed_; }

    // Called by a child frame that is closing; the document goes with its last window.
    void ChildClosing(CChildFrame* child);
    // Whether a window may close: the last window of a changed document asks "Save changes to
    // <title>?" (Save, Discard, Cancel) and closes unless the user cancels or the save fails.
    bool ChildMayClose(CChildFrame* child);
    // Asks the question for a changed document (an unchanged one answers true at once); it names
    // how many nodes a save would leave out (linked from nowhere the mission node reaches). Save
    // saves it under its name (asking for one when it has none); true when it was saved or
    // discarded. With mayCancel, Cancel or a save that did not happen answer false: nothing is
    // to close. Without (the game is quitting) only Save and Discard are offered, and a save that
    // did not happen asks again.
    bool SaveModified(CRelationalEditorDoc* document, bool mayCancel);
    // The game has quit: every changed document is saved or discarded, as the user answers.
    void SaveModifiedOnQuit();
    // Whether any open document was changed.
    bool AnyModified() const;
    // Shows the main window (restored when minimised), raised with its palette above it, and
    // gives it the keyboard (directly where no window manager does).
    void BringToFront();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CChildFrame* AddChild(CRelationalEditorDoc* document);
    void UpdateTitles();
    void BuildMenus(bool documentOpen);
    void AddRecentFile(const QString& path);
    // Opens a recent file; one that can no longer be opened leaves the list.
    void OpenRecentFile(const QString& path);
    void UpdateCommandStates();

    QMdiArea* area_;
    // The document windows' style (see AddChild).
    QStyle* childStyle_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QAction* toolbarToggle_ = nullptr;
    QAction* statusBarToggle_ = nullptr;
    // Toolbar buttons and keys that need an open document.
    std::vector<QAction*> documentButtons_;
    QLabel* indicators_[3] = {};
    QTimer* indicatorTimer_ = nullptr;
    std::vector<QAction*> windowList_;
    bool closed_ = false;
    std::vector<std::unique_ptr<CRelationalEditorDoc>> documents_;
    int32_t untitledCount_ = 0;
    bool documentMenu_ = false;
    bool menusBuilt_ = false;
};

class CRelationalEditorApp {
public:
    // The application's name: the main window's title.
    static constexpr const char* kAppName = "RelationalEditor";

    // Makes the main window and the first document; false when the editor cannot start (alone:
    // the file named on the command line cannot be opened; the fault is written to stderr).
    bool InitInstance(const vzString& commandLine, int showCommand);
    // One pass of idle work.
    void OnIdle();
    // Runs the message loop until the main window closes or the game quits.
    int Run();
    // Deletes the tool palette, the main window and the documents.
    void ExitInstance();

    CMainFrame* MainFrame() const { return mainFrame_; }

private:
    CMainFrame* mainFrame_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    // Set once idle work found the game gone (the documents are being asked about).
    bool quitting_ = false;
};

CRelationalEditorApp& EditorApp();

// The application's entry: runs the editor until it ends and answers the exit code (0 when the
// main window was closed; 1 when the editor could not start).
int AfxWinMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showCommand);

// "MISSIONEDITOR": switches the game's node display; the first time it also runs the editor
// (through `start`, by default AfxWinMain with the program's start-up arguments), later while the
// editor is open it brings the editor's main window and palette to the front with the keyboard.
class MissionEditorCommand : public vzConsoleCommand {
public:
    MissionEditorCommand() : vzConsoleCommand(u"MISSIONEDITOR") {}
    void Execute(const vzString& arguments) override;
    // Whether the editor was entered in this process (never cleared).
    static bool& Entered();
    std::function<int()> start;
};

MissionEditorCommand& TheMissionEditorCommand();
// The program's start-up arguments, for the editor started from the game.
void SetEditorStartArguments(HINSTANCE instance, HINSTANCE previousInstance, const vzString& commandLine,
                             int showCommand);
