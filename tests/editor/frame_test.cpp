// The main window as the user meets it: files that cannot be opened whole, the menus and their
// commands, the toolbar, the status bar's lock keys, the window list, arranging minimised
// windows, the palette going with the editor, and File > Exit ending the editor with code 0.
#include <QAbstractButton>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <vector>

#include "editor/editor_app.h"
#include "editor/view.h"
#include "engine/core/file_sources.h"
#include "game/world/game_mlp.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

class FrameTest : public editortest::AppInstanceTest {
protected:
    void TearDown() override {
        AppInstanceTest::TearDown();
        LockKeySource() = QueryLockKeys;
    }
    CMainFrame* Start() {
        EXPECT_TRUE(EditorApp().InitInstance(vzString(), 1));
        return EditorApp().MainFrame();
    }
    // The top menu with this title (its entries as the user sees them).
    QMenu* Menu(CMainFrame* frame, const QString& title) {
        for (QAction* a : frame->menuBar()->actions())
            if (a->menu() != nullptr && a->text() == title) {
                emit a->menu()->aboutToShow();
                return a->menu();
            }
        return nullptr;
    }
    QAction* Entry(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    QStringList Texts(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    std::string Demo(const char* name) { return std::string(QZ_DEMO_DATA) + "/Scripts/" + name; }

    TempFolder files;
};

// Where a document window's title buttons stand on the screen, as its style lays them out (and
// takes clicks on them) over its title bar, the strip above the document.
std::vector<QRect> TitleButtons(QMdiSubWindow* window) {
    QStyleOptionTitleBar option;
    option.initFrom(window);
    option.rect = QRect(0, 0, window->width(), window->widget()->mapTo(window, QPoint(0, 0)).y());
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = window->windowFlags();
    option.titleBarState = window->windowState();
    std::vector<QRect> buttons;
    for (const QStyle::SubControl button :
         {QStyle::SC_TitleBarMinButton, QStyle::SC_TitleBarNormalButton, QStyle::SC_TitleBarCloseButton}) {
        const QRect r = window->style()->subControlRect(QStyle::CC_TitleBar, &option, button, window);
        if (r.isValid()) buttons.emplace_back(window->mapToGlobal(r.topLeft()), r.size());
    }
    return buttons;
}

// Files that cannot be read whole are told, naming the file and the fault, and open nothing.
TEST_F(FrameTest, DamagedAndForeignFilesAreToldAndNotOpened) {
    const std::vector<uint8_t> mission = editortest::ReadFile(Demo("Mission01.vzScript"));
    ASSERT_GT(mission.size(), 100u);
    std::vector<uint8_t> half(mission.begin(), mission.begin() + static_cast<std::ptrdiff_t>(mission.size() / 2));
    editortest::Bytes unknown;
    unknown.Header(1).I(1).I(0x7A7A7A7A);
    editortest::Bytes badCount;
    badCount.Header(1000);
    // A dump of one timer: a valid file, but no mission at its root.
    CRelationalEditorDoc source;
    source.OnNewDocument();
    vzEditNode* timer = editortest::Place(source, u"Time Trigger", 300, 100);
    ASSERT_NE(timer, nullptr);
    vzSerialWriter writer(source.scene);
    writer.WriteDump({timer->GameHandle()});
    const std::string text = "This is a shopping list, not a mission.\n";
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        QString fault;
    } cases[] = {
        {"cut short.vzScript", half, "The file is cut short"},
        {"unknown.vzScript", unknown.data, "unknown class (id 2054847098)"},
        {"count.vzScript", badCount.data, "a count at byte 15 is larger"},
        {"notes.vzScript", std::vector<uint8_t>(text.begin(), text.end()), "not a mission file"},
        {"timer.vzScript", writer.bytes, "holds no mission node"},
        {"missing.vzScript", {}, "does not exist"},
    };
    CMainFrame* frame = Start();
    CRelationalEditorDoc* before = frame->ActiveDocument();
    vzScene* shown = EditorScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = files / c.file;
        if (!c.bytes.empty()) files.Put(c.file, std::string(c.bytes.begin(), c.bytes.end()));
        boxes.clear();
        nextFileName = QString::fromStdString(path);
        Entry(Menu(frame, "&File"), "&Open...")->trigger();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(path))) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(c.fault)) << boxes[0].text.toStdString();
        EXPECT_EQ(boxes[0].icon, vzBoxIcon::Error);
        // Nothing opened: the one new document stays the only one, and the game's view too.
        EXPECT_EQ(frame->Documents().size(), 1u);
        EXPECT_EQ(frame->ActiveDocument(), before);
        EXPECT_EQ(EditorScene(), shown);
        EXPECT_TRUE(frame->RecentFiles().isEmpty());
        // The file is as it was.
        if (!c.bytes.empty()) {
            EXPECT_EQ(editortest::ReadFile(path), c.bytes);
        }
    }
    // The whole file opens.
    boxes.clear();
    nextFileName = QString::fromStdString(Demo("Mission01.vzScript"));
    Entry(Menu(frame, "&File"), "&Open...")->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(frame->Documents().size(), 2u);
}

// Inside a game, a damaged "Scripts\AutoLoad.vzScript" is told and the editor starts without it.
TEST_F(FrameTest, ADamagedAutoLoadIsToldAndTheEditorStartsEmpty) {
    const std::vector<uint8_t> whole = editortest::ReadFile(Demo("Autoload.vzScript"));
    files.Put("Scripts/AutoLoad.vzScript", std::string(whole.begin(), whole.end() - 8));
    FileSources::Instance().Reset(files.Path());
    vzGameMLP game(true);
    ASSERT_TRUE(EditorApp().InitInstance(vzString(), 1));
    CMainFrame* frame = EditorApp().MainFrame();
    EXPECT_TRUE(frame->Documents().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("Scripts\\AutoLoad.vzScript"));
    EXPECT_TRUE(boxes[0].text.contains("cut short"));
    EXPECT_EQ(whole.size() - 8, editortest::ReadFile(files / "Scripts/AutoLoad.vzScript").size());
    EditorApp().ExitInstance();
}

TEST_F(FrameTest, ARecentFileThatNoLongerOpensLeavesTheList) {
    files.Put("a.vzScript", std::string(editortest::ReadFile(Demo("Autoload.vzScript")).size(), 'x'));
    std::filesystem::copy_file(Demo("Autoload.vzScript"), files / "b.vzScript");
    CMainFrame* frame = Start();
    ASSERT_NE(frame->OpenDocument(QString::fromStdString(files / "b.vzScript")), nullptr);
    std::filesystem::copy_file(Demo("Autoload.vzScript"), files / "a2.vzScript");
    ASSERT_NE(frame->OpenDocument(QString::fromStdString(files / "a2.vzScript")), nullptr);
    // a2 turns into a file that is not a mission.
    std::filesystem::copy_file(files / "a.vzScript", files / "a2.vzScript",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(frame->RecentFiles().size(), 2);
    QAction* first = Entry(Menu(frame, "&File"), "&1 " + QString::fromStdString(files / "a2.vzScript"));
    ASSERT_NE(first, nullptr);
    first->trigger();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(frame->RecentFiles(), QStringList{QString::fromStdString(files / "b.vzScript")});
}

TEST_F(FrameTest, MenusToolbarAndStatusBar) {
    CMainFrame* frame = Start();
    QStringList tops;
    for (QAction* a : frame->menuBar()->actions()) tops << a->text();
    EXPECT_EQ(tops, (QStringList{"&File", "&Edit", "&View", "Misc", "&Window", "&Help"}));
    const QStringList file = Texts(Menu(frame, "&File"));
    EXPECT_EQ(file.mid(0, 9), (QStringList{"&New", "&Open...", "&Save", "Save &As...", "-", "&Print...",
                                           "Print Pre&view", "P&rint Setup...", "-"}));
    EXPECT_EQ(file.last(), "E&xit");
    EXPECT_EQ(Entry(Menu(frame, "&File"), "&Print...")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(Texts(Menu(frame, "&Edit")), (QStringList{"&Undo", "-", "Cu&t", "&Copy", "&Paste"}));
    for (QAction* a : Menu(frame, "&Edit")->actions()) EXPECT_TRUE(a->isSeparator() || !a->isEnabled());

    // The toolbar: its buttons in order; Cut, Copy and Paste do nothing and are disabled.
    QStringList buttons;
    for (QAction* a : frame->ToolBar()->actions()) buttons << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(buttons, (QStringList{"New", "Open", "Save", "-", "Cut", "Copy", "Paste", "-", "Run", "-",
                                    "Run Selection", "About"}));
    for (QAction* a : frame->ToolBar()->actions())
        EXPECT_EQ(a->isEnabled(), a->text() != "Cut" && a->text() != "Copy" && a->text() != "Paste")
            << a->text().toStdString();

    // Ctrl+R runs the mission: one key of the window, however often the menus were rebuilt.
    ASSERT_NE(frame->OpenDocument(QString::fromStdString(Demo("Autoload.vzScript"))), nullptr);
    int runKeys = 0;
    for (QAction* a : frame->actions()) runKeys += a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_R) ? 1 : 0;
    EXPECT_EQ(runKeys, 1);

    // View: the two toggles are checkable, checked while shown, and hide and show their bars.
    QMenu* view = Menu(frame, "&View");
    EXPECT_EQ(Texts(view), (QStringList{"&Toolbar", "&Status Bar"}));
    for (QAction* toggle : {frame->ToolbarToggle(), frame->StatusBarToggle()}) {
        QWidget* bar = toggle == frame->ToolbarToggle() ? static_cast<QWidget*>(frame->ToolBar()) : frame->statusBar();
        SCOPED_TRACE(toggle->text().toStdString());
        EXPECT_TRUE(toggle->isCheckable());
        EXPECT_TRUE(toggle->isChecked());
        toggle->trigger();
        EXPECT_TRUE(bar->isHidden());
        emit view->aboutToShow();
        EXPECT_FALSE(toggle->isChecked());
        toggle->trigger();
        EXPECT_FALSE(bar->isHidden());
        EXPECT_TRUE(toggle->isChecked());
    }
    // Hidden another way (the toolbar's own menu), the toggle follows.
    frame->ToolBar()->hide();
    emit Menu(frame, "&View")->aboutToShow();
    EXPECT_FALSE(frame->ToolbarToggle()->isChecked());
    frame->ToolBar()->show();

    // The status bar: "Ready", then CAP, NUM, SCRL, each shown only while its key is on.
    QStringList panes;
    for (QLabel* label : frame->statusBar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        panes << label->objectName();
    EXPECT_TRUE(panes.contains("CAP") && panes.contains("NUM") && panes.contains("SCRL"));
    EXPECT_NE(frame->statusBar()->findChild<QLabel*>(), nullptr);
    uint32_t keys = 0;
    LockKeySource() = [&] { return keys; };
    struct Lights {
        uint32_t keys;
        const char* cap;
        const char* num;
        const char* scrl;
    } lights[] = {{0, "", "", ""},
                  {kLockCaps, "CAP", "", ""},
                  {kLockNum | kLockScroll, "", "NUM", "SCRL"},
                  {7, "CAP", "NUM", "SCRL"}};
    for (const Lights& l : lights) {
        keys = l.keys;
        frame->UpdateIndicators();
        EXPECT_EQ(frame->Indicator(0)->text(), l.cap);
        EXPECT_EQ(frame->Indicator(1)->text(), l.num);
        EXPECT_EQ(frame->Indicator(2)->text(), l.scrl);
    }
    // The panes keep their width while blank.
    EXPECT_GE(frame->Indicator(0)->minimumWidth(), frame->Indicator(0)->fontMetrics().horizontalAdvance("SCRL"));

    // With the last window closed, the commands that need a document are disabled.
    for (QMdiSubWindow* w : frame->Area()->subWindowList()) w->close();
    QApplication::processEvents();
    for (QAction* a : frame->actions()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : frame->ToolBar()->actions())
        if (a->text() == "Save" || a->text() == "Run" || a->text() == "Run Selection") {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    EXPECT_EQ(Texts(Menu(frame, "&File")).mid(0, 4), (QStringList{"&New", "&Open...", "-", "P&rint Setup..."}));
    EXPECT_FALSE(Entry(Menu(frame, "&File"), "P&rint Setup...")->isEnabled());
}

TEST_F(FrameTest, WindowMenuListsTheWindowsAndActivatesTheChosenOne) {
    CMainFrame* frame = Start();
    CRelationalEditorDoc* first = frame->ActiveDocument();
    ASSERT_NE(frame->OpenDocument(QString::fromStdString(Demo("Autoload.vzScript"))), nullptr);
    frame->NewWindow();
    // Maximised windows: only the menu reaches the others.
    for (QMdiSubWindow* w : frame->Area()->subWindowList()) w->showMaximized();
    QMenu* window = Menu(frame, "&Window");
    const QStringList texts = Texts(window);
    ASSERT_EQ(texts.size(), 8);
    EXPECT_EQ(texts.mid(0, 5), (QStringList{"&New Window", "&Cascade", "&Tile", "&Arrange Icons", "-"}));
    EXPECT_EQ(texts.mid(5), (QStringList{"&1 " + first->title, "&2 Autoload.vzScript:1", "&3 Autoload.vzScript:2"}));
    EXPECT_TRUE(window->actions()[7]->isChecked());
    EXPECT_FALSE(window->actions()[5]->isChecked());
    window->actions()[5]->trigger();
    EXPECT_EQ(frame->ActiveDocument(), first);
    // Shown again, the list is rebuilt (not appended to) and marks the new active window.
    window = Menu(frame, "&Window");
    ASSERT_EQ(window->actions().size(), 8);
    EXPECT_TRUE(window->actions()[5]->isChecked());
    // A minimised window chosen from the list comes back.
    QMdiSubWindow* second = frame->Area()->subWindowList(QMdiArea::CreationOrder)[1];
    second->showMinimized();
    Menu(frame, "&Window")->actions()[6]->trigger();
    EXPECT_EQ(frame->Area()->activeSubWindow(), second);
    EXPECT_FALSE(second->isMinimized());
}

// What the toolkit warns of while the object lives; the messages still go on to the handler
// before it.
class ToolkitWarnings {
public:
    ToolkitWarnings() : previous_(qInstallMessageHandler(Record)) { Current() = this; }
    ~ToolkitWarnings() {
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    QStringList texts;

private:
    static ToolkitWarnings*& Current() {
        static ToolkitWarnings* current = nullptr;
        return current;
    }
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        ToolkitWarnings* self = Current();
        if (self == nullptr) return;
        if (type != QtDebugMsg && type != QtInfoMsg) self->texts << text;
        if (self->previous_ != nullptr) self->previous_(type, context, text);
    }
    QtMessageHandler previous_;
};

// A document window fills the main window's client area as it opens: the first one, made before
// the main window is shown, after the main window changed its size (as a window manager maximises
// it once shown), and another one opened later. Each is put in the client area once: the toolkit
// warns of none added twice.
TEST_F(FrameTest, ADocumentWindowFillsTheClientArea) {
    ToolkitWarnings warnings;
    CMainFrame* frame = Start();
    QApplication::processEvents();
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1 x %2 at (%3, %4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
    };
    const auto check = [&](const char* when) {
        QMdiSubWindow* window = frame->Area()->activeSubWindow();
        ASSERT_NE(window, nullptr) << when;
        EXPECT_TRUE(window->isMaximized()) << when;
        EXPECT_EQ(text(window->geometry()), text(QRect(QPoint(0, 0), frame->Area()->viewport()->size())))
            << when << ": " << window->windowTitle().toStdString();
    };
    ASSERT_EQ(frame->Area()->subWindowList().size(), 1);
    check("at the start");
    frame->showNormal();
    frame->setGeometry(20, 30, 700, 500);
    QApplication::processEvents();
    check("the main window resized");
    ASSERT_NE(frame->OpenDocument(QString::fromStdString(Demo("Autoload.vzScript"))), nullptr);
    QApplication::processEvents();
    check("a file opened");
    frame->NewWindow();
    QApplication::processEvents();
    check("another window");
    EXPECT_EQ(frame->Area()->subWindowList().size(), 3);
    const QStringList twice = warnings.texts.filter(QStringLiteral("already added"));
    EXPECT_TRUE(twice.isEmpty()) << twice.join(u'\n').toStdString();
}

TEST_F(FrameTest, ArrangeIconsLinesUpTheMinimisedWindowsOnly) {
    CMainFrame* frame = Start();
    frame->showNormal();
    frame->resize(1000, 700);
    ASSERT_NE(frame->OpenDocument(QString::fromStdString(Demo("Autoload.vzScript"))), nullptr);
    frame->NewWindow();
    QApplication::processEvents();
    const QList<QMdiSubWindow*> windows = frame->Area()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 3);
    // They open maximised: restored first, as the user would before arranging them.
    for (QMdiSubWindow* window : windows) window->showNormal();
    windows[0]->setGeometry(30, 40, 300, 200);
    windows[1]->showMinimized();
    windows[2]->showMinimized();
    QApplication::processEvents();
    windows[1]->move(200, 100);
    windows[2]->move(50, 20);
    Entry(Menu(frame, "&Window"), "&Arrange Icons")->trigger();
    const int bottom = frame->Area()->viewport()->height();
    EXPECT_EQ(windows[0]->geometry(), QRect(30, 40, 300, 200));  // not tiled
    EXPECT_EQ(windows[1]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(windows[1]->x(), 0);
    EXPECT_EQ(windows[2]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(windows[2]->x(), windows[1]->width());
}

TEST_F(FrameTest, ThePaletteGoesWithTheEditor) {
    CMainFrame* frame = Start();
    QWidget* palette = ToolPalette().Window();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->parentWidget(), frame);
    EXPECT_TRUE(palette->isWindow());
    QPointer<QWidget> alive(palette);
    EditorApp().ExitInstance();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(ToolPalette().Window(), nullptr);
    for (const vzEditPaletteEntry& entry : EditorPalette()) EXPECT_EQ(entry.button, nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->windowTitle(), "Mission editor");
    // A later start makes it again.
    frame = Start();
    ASSERT_NE(ToolPalette().Window(), nullptr);
    EXPECT_EQ(ToolPalette().Window()->parentWidget(), frame);
}

// The palette window belongs to the main window (a window manager keeps it above), stands whole
// on its screen away from the nodes of a new document, and is shown only once its owner is.
TEST_F(FrameTest, ThePaletteIsAToolWindowOfTheMainWindowWholeOnItsScreen) {
    CMainFrame* frame = Start();
    QApplication::processEvents();
    QWidget* palette = ToolPalette().Window();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_EQ(palette->windowType(), Qt::Tool);
    EXPECT_EQ(palette->parentWidget(), frame);
    ASSERT_NE(palette->windowHandle(), nullptr);
    EXPECT_EQ(palette->windowHandle()->transientParent(), frame->windowHandle());
    // Whole on its screen, at the place PaletteFrameRect gives for the frame it has; its page
    // scrolls only when the screen is too short for it.
    const QRect available = palette->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(palette->frameGeometry()));
    auto* scroll = palette->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const QSize page = scroll->widget()->size();
    const QMargins frameMargins = palette->windowHandle()->frameMargins();
    EXPECT_EQ(palette->frameGeometry(),
              PaletteFrameRect(available, page, frameMargins, palette->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                               MaximisedTitleButtons(frame)));
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), page.height() > palette->height());
    // The new document, maximised in the maximised main window: the palette covers none of it.
    CChildFrame* child = frame->ActiveChild();
    ASSERT_NE(child, nullptr);
    child->showMaximized();
    QApplication::processEvents();
    CRelationalEditorView* view = child->View();
    ASSERT_EQ(frame->ActiveDocument()->nodes.size(), 1u);
    for (vzEditNode* node : frame->ActiveDocument()->nodes) {
        const vzEditRect r = node->GetRect();
        const int z = view->Zoom();
        const QRect device(QPoint(r.left * z / 100, r.top * z / 100), QPoint(r.right * z / 100, r.bottom * z / 100));
        const QRect onScreen(view->viewport()->mapToGlobal(device.topLeft()), device.size());
        EXPECT_TRUE(available.contains(onScreen));
        EXPECT_FALSE(palette->frameGeometry().intersects(onScreen));
    }
}

// The palette covers none of the maximised document window's title buttons: where the editor
// starts, and again after the main window moved and changed size under it (as a window manager
// frames and maximises the main window only after the palette first stands). Once the user has
// moved the palette, it stays where it was put.
TEST_F(FrameTest, ThePaletteLeavesTheDocumentWindowsTitleButtonsUncovered) {
    CMainFrame* frame = Start();
    QApplication::processEvents();
    QWidget* palette = ToolPalette().Window();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(palette->isVisible());
    CChildFrame* child = frame->ActiveChild();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->isMaximized());
    const QRect available = palette->screen()->availableGeometry();
    const auto uncovered = [&](const char* when) {
        const std::vector<QRect> buttons = TitleButtons(child);
        EXPECT_EQ(buttons.size(), 3u) << when << ": minimise, restore and close";
        for (const QRect& button : buttons) {
            EXPECT_TRUE(available.contains(button)) << when;
            EXPECT_FALSE(palette->frameGeometry().intersects(button)) << when;
        }
        EXPECT_TRUE(available.contains(palette->frameGeometry())) << when;
        return buttons;
    };
    uncovered("at the start");

    // The main window lower (below a window manager's title bar and a panel) and narrower: its
    // document window's buttons now stand under the palette's first place.
    const QRect first = palette->frameGeometry();
    frame->showNormal();
    frame->setGeometry(QRect(available.topLeft() + QPoint(0, 40),
                             QSize(first.center().x() - available.left(), available.height() - 40)));
    QApplication::processEvents();
    const std::vector<QRect> moved = uncovered("after the main window moved");
    ASSERT_FALSE(moved.empty());
    EXPECT_TRUE(first.intersects(moved.back())) << "the buttons did not come under the palette's first place";

    // Moved by the user (a window manager moves it by its title bar without telling the editor
    // more), it stays when the main window moves again.
    const QPoint put = palette->pos() + QPoint(-40, 30);
    palette->move(put);
    QApplication::processEvents();
    frame->setGeometry(QRect(available.topLeft(), available.size() - QSize(100, 100)));
    QApplication::processEvents();
    EXPECT_EQ(palette->pos(), put);
}

TEST_F(FrameTest, ThePaletteShowsWithItsOwnerAndIsDraggedByItsBackground) {
    auto frame = std::make_unique<CMainFrame>();
    ToolPalette().SetOwner(frame.get());
    frame->NewDocument();
    QWidget* palette = ToolPalette().Window();
    ASSERT_NE(palette, nullptr);
    EXPECT_FALSE(palette->isVisible()) << "not before its owner";
    frame->show();
    QApplication::processEvents();
    EXPECT_TRUE(palette->isVisible());
    ASSERT_NE(palette->windowHandle(), nullptr);
    EXPECT_EQ(palette->windowHandle()->transientParent(), frame->windowHandle());

    // No window manager moves it here: a drag on its background does, and one on a tool does not.
    const QPoint background(110, 60);
    QWidget* under = palette->childAt(background);
    ASSERT_NE(under, nullptr);
    ASSERT_EQ(qobject_cast<QAbstractButton*>(under), nullptr);
    QWidget* tool = EditorPalette()[kToolSelect].button;
    ASSERT_NE(tool, nullptr);
    const auto drag = [&](QWidget* target, QPoint local, QPoint by) {
        const QPoint global = target->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(local + by), QPointF(global + by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local + by), QPointF(global + by), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    };
    const QPoint before = palette->pos();
    drag(under, under->mapFrom(palette, background), QPoint(-120, 40));
    EXPECT_EQ(palette->pos(), before + QPoint(-120, 40));
    drag(tool, QPoint(3, 3), QPoint(50, 50));
    EXPECT_EQ(palette->pos(), before + QPoint(-120, 40));
    ToolPalette().DestroyWindow();
}

TEST(PalettePlace, WholeOnTheScreenAtItsRightEdge) {
    const QSize page(237, 703);  // the dialog's 158 x 433 units
    const QMargins frame(4, 28, 4, 4);
    const struct {
        QRect available;
        QMargins frame;
        QRect want;
    } cases[] = {
        {{0, 0, 1024, 768}, frame, {764, 33, 245, 735}},  // raised to stay whole
        {{0, 0, 1024, 768}, {}, {772, 65, 237, 703}},  // no window manager, no frame
        {{0, 30, 1024, 738}, frame, {764, 33, 245, 735}},  // below a panel
        {{0, 0, 1280, 1024}, frame, {1020, 97, 245, 735}},  // level with a maximised document
        {{1280, 0, 1920, 1080}, frame, {2940, 97, 245, 735}},  // a second screen
        {{0, 0, 800, 600}, frame, {525, 0, 260, 600}},  // cut to the screen, a scroll bar beside
    };
    for (const auto& c : cases) {
        const QRect got = PaletteFrameRect(c.available, page, c.frame, 15, QRect());
        EXPECT_EQ(got, c.want) << c.available.width() << "x" << c.available.height();
        EXPECT_TRUE(c.available.contains(got));
    }
}

// The title buttons of the maximised document window stay uncovered, whatever frame the window
// manager puts around the palette and however far down its frame around the main window puts the
// buttons. The buttons here stand where the editor's main window has them on a screen of that
// size: without a window manager, and under one whose frames have a title bar of 20 pixels and
// borders of 1 (the main window's client area, and so its buttons, 19 pixels lower).
TEST(PalettePlace, LeavesTheTitleButtonsUncovered) {
    const QSize page(237, 703);
    const QMargins managed(1, 20, 1, 1);
    const struct {
        const char* what;
        QRect available;
        QMargins frame;
        QRect buttons;
        QRect want;
    } cases[] = {
        {"no window manager: beside them", {0, 0, 1024, 768}, {}, {960, 48, 64, 24}, {708, 65, 237, 703}},
        {"a window manager: beside them", {0, 0, 1024, 768}, managed, {960, 67, 64, 24}, {706, 44, 239, 724}},
        {"a tall screen: below them, whole", {0, 0, 1280, 1024}, managed, {1216, 90, 64, 24}, {1026, 114, 239, 724}},
        {"no room beside: below them, cut", {0, 0, 300, 600}, {}, {236, 48, 64, 24}, {33, 72, 252, 528}},
        {"buttons elsewhere: where it stands", {0, 0, 1280, 1024}, managed, {1216, 67, 64, 24}, {1026, 97, 239, 724}},
    };
    for (const auto& c : cases) {
        const QRect got = PaletteFrameRect(c.available, page, c.frame, 15, c.buttons);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_FALSE(got.intersects(c.buttons)) << c.what;
        EXPECT_TRUE(c.available.contains(got)) << c.what;
    }
}

// File > Exit ends the editor's loop with exit code 0 (the program's exit code).
TEST_F(FrameTest, FileExitEndsWithCodeZero) {
    int steps = 0;
    QTimer::singleShot(0, [&] {
        ++steps;
        CMainFrame* frame = EditorApp().MainFrame();
        ASSERT_NE(frame, nullptr);
        Entry(Menu(frame, "&File"), "E&xit")->trigger();
        // Idle work may run once more before the loop ends: it must not end the process.
        EditorApp().OnIdle();
    });
    const std::string file = Demo("Autoload.vzScript");
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, WideFromNarrow(("-ME " + file).c_str()).c_str(), 1), 0);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(EditorApp().MainFrame(), nullptr);
}

}  // namespace
