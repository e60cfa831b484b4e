// The editor application: main window, document windows and manager, menus, recent files,
// start-up, idle work, the console command.
#include "editor/editor_app.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "editor/data_exchange.h"
#include "editor/editor_hooks.h"
#include "editor/palette.h"
#include "editor/view.h"
#include "editor/window_system.h"
#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/path_resolver.h"
#include "engine/core/window.h"
#include "engine/main/engine.h"
#include "game/world/game_mlp.h"
#include "platform/win32/window_messages.h"

vzIdleStep DecideIdle(bool engineWindow, bool mainWindowAlive, bool engineRunning, bool foreground) {
    if (!engineWindow) return mainWindowAlive ? vzIdleStep::Nothing : vzIdleStep::ExitProcess;
    if (engineRunning) return foreground ? vzIdleStep::RunFrame : vzIdleStep::Background;
    return vzIdleStep::Quit;
}

std::vector<vzString>& EditorPedestrianTypes() {
    static std::vector<vzString> types;
    return types;
}

namespace {

QSettings Profile() { return QSettings(QStringLiteral("Orvandel"), QStringLiteral("RelationalEditor")); }

constexpr int kRecentFiles = 4;

// The file name without its folders ('/' or '\\').
QString TitleOf(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// The document windows' style: a maximised one fills the client area and keeps its own title bar
// (with its restore and close buttons) rather than lending them to the menu bar, which would
// also rewrite the main window's title.
class DocumentWindowStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_Workspace_FillSpaceOnMaximize) return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("About Orvandel Editor"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Orvandel Mission Editor.\nBuilds mission scripts as graphs of "
                                                    "trigger and action nodes."),
                                     this));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    }
};

}  // namespace

QString CommandLineFile(const vzString& commandLine) {
    const QString line = ToQString(commandLine);
    qsizetype at = 0;
    // The game's own switches come first.
    for (;;) {
        while (at < line.size() && line[at] == u' ') ++at;
        if (at >= line.size() || line[at] != u'-') break;
        while (at < line.size() && line[at] != u' ') ++at;
    }
    QString name = line.mid(at).trimmed();
    if (name.startsWith(u'"')) {
        const qsizetype close = name.indexOf(u'"', 1);
        name = close < 0 ? name.mid(1) : name.mid(1, close - 1);
    }
    return name;
}

std::function<uint32_t()>& LockKeySource() {
    static std::function<uint32_t()> source = QueryLockKeys;
    return source;
}

// -- CChildFrame ----------------------------------------------------------------------------------

CChildFrame::CChildFrame(CRelationalEditorDoc* document, QWidget* parent) : QMdiSubWindow(parent) {
    view_ = new CRelationalEditorView(document, this);
    setWidget(view_);
    setAttribute(Qt::WA_DeleteOnClose);
}

CRelationalEditorDoc* CChildFrame::Document() const { return view_ != nullptr ? view_->Document() : nullptr; }

void CChildFrame::ReleaseView() {
    delete view_;
    view_ = nullptr;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* frame = dynamic_cast<CMainFrame*>(w)) {
            // The last window of a changed document asks first; Cancel keeps it open.
            if (!frame->ChildMayClose(this)) {
                event->ignore();
                return;
            }
            frame->ChildClosing(this);
            break;
        }
    QMdiSubWindow::closeEvent(event);
}

// -- CMainFrame -----------------------------------------------------------------------------------

CMainFrame::CMainFrame() {
    area_ = new QMdiArea(this);
    childStyle_ = new DocumentWindowStyle();
    childStyle_->setParent(this);
    setCentralWidget(area_);
    toolbar_ = addToolBar(QStringLiteral("Toolbar"));
    toolbar_->setObjectName(QStringLiteral("59392"));
    auto button = [&](const char* text, const char* prompt, const char* tip, std::function<void()> run) {
        QAction* a = toolbar_->addAction(QString::fromLatin1(text));
        a->setStatusTip(QString::fromLatin1(prompt));
        if (tip != nullptr) a->setToolTip(QString::fromLatin1(tip));
        if (run)
            connect(a, &QAction::triggered, this, std::move(run));
        else
            a->setEnabled(false);  // no command behind it
        return a;
    };
    button("New", "Create a new document", "New", [this] { NewDocument(); });
    button("Open", "Open an existing document", "Open", [this] { OnFileOpen(); });
    documentButtons_.push_back(
        button("Save", "Save the active document", "Save", [this] { SaveDocument(ActiveDocument(), false); }));
    toolbar_->addSeparator();
    button("Cut", "Cut the selection and put it on the Clipboard", "Cut", nullptr);
    button("Copy", "Copy the selection and put it on the Clipboard", "Copy", nullptr);
    button("Paste", "Insert Clipboard contents", "Paste", nullptr);
    toolbar_->addSeparator();
    documentButtons_.push_back(button("Run", "Run the active script", nullptr, [this] {
        if (CRelationalEditorView* v = ActiveView()) v->OnRunScript();
    }));
    toolbar_->addSeparator();
    documentButtons_.push_back(button("Run Selection", "", nullptr, [this] {
        if (CRelationalEditorView* v = ActiveView()) v->OnRunSelection();
    }));
    button("About", "", nullptr, [this] {
        AboutDialog about(this);
        RunModal(about);
    });

    // The message pane shows "Ready" whenever no prompt is shown; the lock keys follow.
    statusBar()->setObjectName(QStringLiteral("59393"));
    statusBar()->addWidget(new QLabel(QStringLiteral("Ready"), statusBar()), 1);
    const char* const kIndicators[] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* pane = new QLabel(statusBar());
        pane->setObjectName(QString::fromLatin1(kIndicators[i]));
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 10);
        statusBar()->addPermanentWidget(pane);
        indicators_[i] = pane;
    }
    indicatorTimer_ = new QTimer(this);
    indicatorTimer_->setInterval(250);
    connect(indicatorTimer_, &QTimer::timeout, this, [this] { UpdateIndicators(); });
    indicatorTimer_->start();
    UpdateIndicators();

    toolbarToggle_ = new QAction(QStringLiteral("&Toolbar"), this);
    toolbarToggle_->setCheckable(true);
    toolbarToggle_->setChecked(true);
    toolbarToggle_->setStatusTip(QStringLiteral("Show or hide the toolbar"));
    connect(toolbarToggle_, &QAction::triggered, this, [this](bool on) { toolbar_->setVisible(on); });
    connect(toolbar_, &QToolBar::visibilityChanged, this,
            [this](bool) { toolbarToggle_->setChecked(!toolbar_->isHidden()); });
    statusBarToggle_ = new QAction(QStringLiteral("&Status Bar"), this);
    statusBarToggle_->setCheckable(true);
    statusBarToggle_->setChecked(true);
    statusBarToggle_->setStatusTip(QStringLiteral("Show or hide the status bar"));
    connect(statusBarToggle_, &QAction::triggered, this, [this](bool on) { statusBar()->setVisible(on); });
    // Ctrl+R runs the mission: a key of the window, with no menu entry of its own.
    QAction* run = new QAction(QStringLiteral("Run"), this);
    run->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(run, &QAction::triggered, this, [this] {
        if (CRelationalEditorView* v = ActiveView()) v->OnRunScript();
    });
    addAction(run);
    documentButtons_.push_back(run);

    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (auto* child = dynamic_cast<CChildFrame*>(window)) child->View()->OnActivateView();
        UpdateTitles();
    });
    BuildMenus(false);
    UpdateTitles();
}

void CMainFrame::UpdateIndicators() {
    const uint32_t state = LockKeySource() ? LockKeySource()() : 0;
    const char* const kTexts[] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        const QString text = (state & (1u << i)) != 0 ? QString::fromLatin1(kTexts[i]) : QString();
        if (indicators_[i]->text() != text) indicators_[i]->setText(text);
    }
}

void CMainFrame::UpdateCommandStates() {
    const bool open = !area_->subWindowList().isEmpty();
    for (QAction* a : documentButtons_) a->setEnabled(open);
}

void CMainFrame::FillWindowList(QMenu* menu) {
    for (QAction* a : windowList_) {
        menu->removeAction(a);
        delete a;
    }
    windowList_.clear();
    const QList<QMdiSubWindow*> windows = area_->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    windowList_.push_back(menu->addSeparator());
    QMdiSubWindow* active = area_->activeSubWindow();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(window->windowTitle()));
        a->setCheckable(true);
        a->setChecked(window == active);
        a->setStatusTip(QStringLiteral("Activate this window"));
        QPointer<QMdiSubWindow> target(window);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target == nullptr) return;
            if (target->isMinimized()) target->showNormal();
            area_->setActiveSubWindow(target);
        });
        windowList_.push_back(a);
    }
}

void CMainFrame::ArrangeIcons() {
    // Left to right along the bottom edge, a new row above when a row is full.
    const QSize room = area_->viewport()->size();
    int x = 0;
    int bottom = room.height();
    int rowHeight = 0;
    for (QMdiSubWindow* window : area_->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized()) continue;
        const QSize size = window->size();
        if (x > 0 && x + size.width() > room.width()) {
            x = 0;
            bottom -= rowHeight;
            rowHeight = 0;
        }
        window->move(x, bottom - size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}

CMainFrame::~CMainFrame() {
    // The windows (and their views) go before the documents they show, and tell this frame
    // nothing more.
    area_->disconnect(this);
    const QList<QMdiSubWindow*> windows = area_->findChildren<QMdiSubWindow*>();
    for (QMdiSubWindow* window : windows) window->disconnect(this);
    for (QMdiSubWindow* window : windows) delete window;
    documents_.clear();
}

CChildFrame* CMainFrame::AddChild(CRelationalEditorDoc* document) {
    // Made outside the area and added to it once: a document window made inside the area joins it
    // as soon as it is polished (setting its style does that), and the add that follows would
    // find it there already.
    auto* child = new CChildFrame(document, nullptr);
    child->setStyle(childStyle_);
    area_->addSubWindow(child);
    // Queued: while the window is destroyed its frame part is already gone, so the titles are
    // brought up to date once it has left the area.
    connect(
        child, &QObject::destroyed, this, [this] { UpdateTitles(); }, Qt::QueuedConnection);
    // Maximised: the document fills the client area, whatever size the main window has now (a
    // document opened at the start comes before the main window is shown and maximised) or later.
    child->showMaximized();
    area_->setActiveSubWindow(child);
    child->View()->OnActivateView();
    BuildMenus(true);
    UpdateTitles();
    return child;
}

CRelationalEditorDoc* CMainFrame::NewDocument() {
    auto document = std::make_unique<CRelationalEditorDoc>();
    if (!document->OnNewDocument()) return nullptr;
    document->title = QStringLiteral("Mission%1").arg(++untitledCount_);
    CRelationalEditorDoc* raw = document.get();
    documents_.push_back(std::move(document));
    AddChild(raw);
    return raw;
}

CRelationalEditorDoc* CMainFrame::OpenDocument(const QString& path, QString* error) {
    vzScene* shown = EditorScene();
    auto document = std::make_unique<CRelationalEditorDoc>();
    if (!document->OnOpenDocument(FromQString(path))) {
        // Nothing of the file is kept: the game goes on showing what it showed.
        const QString fault = document->openError;
        document.reset();
        EditorScene() = shown;
        if (error != nullptr)
            *error = fault;
        else
            EditorMessageBox(this, QStringLiteral("Cannot open %1\n\n%2").arg(path, fault),
                             QString::fromLatin1(CRelationalEditorApp::kAppName), vzBoxIcon::Error);
        return nullptr;
    }
    document->pathName = path;
    document->title = TitleOf(path);
    CRelationalEditorDoc* raw = document.get();
    documents_.push_back(std::move(document));
    AddChild(raw);
    AddRecentFile(path);
    return raw;
}

void CMainFrame::OnFileOpen() {
    const QString path = FileNameHook() ? FileNameHook()(this, false, QString()) : QString();
    if (!path.isEmpty()) OpenDocument(path);
}

bool CMainFrame::SaveDocument(CRelationalEditorDoc* document, bool askName) {
    if (document == nullptr) return false;
    QString path = document->pathName;
    if (askName || path.isEmpty()) {
        path = FileNameHook() ? FileNameHook()(this, true, document->title) : QString();
        if (path.isEmpty()) return false;
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".vzScript");
    }
    if (!document->OnSaveDocument(FromQString(path))) return false;
    document->pathName = path;
    document->title = TitleOf(path);
    AddRecentFile(path);
    UpdateTitles();
    return true;
}

CChildFrame* CMainFrame::NewWindow() {
    CRelationalEditorDoc* document = ActiveDocument();
    return document != nullptr ? AddChild(document) : nullptr;
}

CChildFrame* CMainFrame::ActiveChild() const {
    QMdiSubWindow* window = area_->activeSubWindow();
    if (window == nullptr && !area_->subWindowList().isEmpty()) window = area_->subWindowList().last();
    return dynamic_cast<CChildFrame*>(window);
}

CRelationalEditorView* CMainFrame::ActiveView() const {
    CChildFrame* child = ActiveChild();
    return child != nullptr ? child->View() : nullptr;
}

CRelationalEditorDoc* CMainFrame::ActiveDocument() const {
    CChildFrame* child = ActiveChild();
    return child != nullptr ? child->Document() : nullptr;
}

std::vector<CChildFrame*> CMainFrame::ChildrenOf(const CRelationalEditorDoc* document) const {
    std::vector<CChildFrame*> out;
    for (QMdiSubWindow* window : area_->subWindowList(QMdiArea::CreationOrder))
        if (auto* child = dynamic_cast<CChildFrame*>(window); child != nullptr && child->Document() == document)
            out.push_back(child);
    return out;
}

bool CMainFrame::SaveModified(CRelationalEditorDoc* document, bool mayCancel) {
    if (document == nullptr || !document->IsModified()) return true;
    // The document's window in front, so the question names what the user sees.
    const std::vector<CChildFrame*> children = ChildrenOf(document);
    if (!children.empty() && area_->activeSubWindow() != children.front()) area_->setActiveSubWindow(children.front());
    QString question = QStringLiteral("Save changes to %1?").arg(document->title);
    // What a save would not write is said before the answer: after it the editor may be gone.
    if (const int32_t leftOut = document->CountLeftOut(); leftOut > 0)
        question += QStringLiteral("\n\n%1 node(s) not linked from the mission node will be left out of the file.")
                        .arg(leftOut);
    const QString caption = QString::fromLatin1(CRelationalEditorApp::kAppName);
    for (;;) {
        const vzBoxAnswer answer =
            EditorQuestionBox(this, question, caption, vzBoxIcon::Warning,
                              mayCancel ? vzBoxButtons::SaveDiscardCancel : vzBoxButtons::SaveDiscard);
        if (answer == vzBoxAnswer::Save) {
            if (SaveDocument(document, false)) return true;
            // Not saved (no name given, or the file could not be written): asked again.
            if (mayCancel) return false;
            continue;
        }
        if (answer == vzBoxAnswer::Discard) return true;
        // Cancel; a box that offers none was closed without an answer and keeps nothing.
        return !mayCancel;
    }
}

bool CMainFrame::ChildMayClose(CChildFrame* child) {
    CRelationalEditorDoc* document = child != nullptr ? child->Document() : nullptr;
    if (document == nullptr || ChildrenOf(document).size() > 1) return true;
    return SaveModified(document, true);
}

bool CMainFrame::AnyModified() const {
    for (const std::unique_ptr<CRelationalEditorDoc>& document : documents_)
        if (document->IsModified()) return true;
    return false;
}

void CMainFrame::BringToFront() {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    // The palette above it at once: where no window manager keeps it there, the main window
    // raised would cover it until the activation arrives.
    ToolPalette().Raise();
    GiveKeyboard(this);
}

void CMainFrame::changeEvent(QEvent* event) {
    // Made active, it comes up with its palette above it: where no window manager raises a window
    // that is clicked, it would stay under a game window brought to the front by a run.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        raise();
        ToolPalette().Raise();
    }
    QMainWindow::changeEvent(event);
}

void CMainFrame::SaveModifiedOnQuit() {
    std::vector<CRelationalEditorDoc*> open;
    for (const std::unique_ptr<CRelationalEditorDoc>& document : documents_) open.push_back(document.get());
    for (CRelationalEditorDoc* document : open) SaveModified(document, false);
}

void CMainFrame::ChildClosing(CChildFrame* child) {
    CRelationalEditorDoc* document = child->Document();
    if (document == nullptr) return;
    const std::vector<CChildFrame*> children = ChildrenOf(document);
    // The view goes first; the document follows its last window.
    child->ReleaseView();
    if (children.size() <= 1)
        documents_.erase(
            std::remove_if(documents_.begin(), documents_.end(),
                           [&](const std::unique_ptr<CRelationalEditorDoc>& d) { return d.get() == document; }),
            documents_.end());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Every changed document asks first; Cancel (or a save that did not happen) keeps the editor.
    std::vector<CRelationalEditorDoc*> open;
    for (const std::unique_ptr<CRelationalEditorDoc>& document : documents_) open.push_back(document.get());
    for (CRelationalEditorDoc* document : open)
        if (!SaveModified(document, true)) {
            event->ignore();
            return;
        }
    for (QMdiSubWindow* window : area_->subWindowList()) {
        if (auto* child = dynamic_cast<CChildFrame*>(window)) ChildClosing(child);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    }
    documents_.clear();
    event->accept();
    // The editor's loop ends here, with exit code 0.
    closed_ = true;
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void CMainFrame::UpdateTitles() {
    const QList<QMdiSubWindow*> windows = area_->subWindowList(QMdiArea::CreationOrder);
    for (const std::unique_ptr<CRelationalEditorDoc>& document : documents_) {
        const std::vector<CChildFrame*> children = ChildrenOf(document.get());
        for (size_t i = 0; i < children.size(); ++i)
            children[i]->setWindowTitle(children.size() == 1 ? document->title
                                                             : QStringLiteral("%1:%2").arg(document->title).arg(i + 1));
    }
    CRelationalEditorDoc* active = ActiveDocument();
    setWindowTitle(active != nullptr ? QStringLiteral("%1 - %2").arg(
                                           QString::fromLatin1(CRelationalEditorApp::kAppName), active->title)
                                     : QString::fromLatin1(CRelationalEditorApp::kAppName));
    const bool open = !windows.isEmpty();
    if (open != documentMenu_ || !menusBuilt_) BuildMenus(open);
    UpdateCommandStates();
}

void CMainFrame::BuildMenus(bool documentOpen) {
    documentMenu_ = documentOpen;
    menusBuilt_ = true;
    windowList_.clear();  // their menu goes with the bar's
    QMenuBar* bar = menuBar();
    // The old menus go once the command that rebuilds them (maybe one of theirs) has returned.
    for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    bar->clear();
    auto item = [](QMenu* menu, const char* text, const char* prompt) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setStatusTip(QString::fromLatin1(prompt));
        return a;
    };
    auto command = [&](QMenu* menu, const char* text, const char* prompt, std::function<void()> run) {
        QAction* a = item(menu, text, prompt);
        connect(a, &QAction::triggered, this, std::move(run));
        return a;
    };
    auto view = [this](void (CRelationalEditorView::*run)()) {
        return [this, run] {
            if (CRelationalEditorView* v = ActiveView()) (v->*run)();
        };
    };

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    command(file, "&New", "Create a new document", [this] {
        NewDocument();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    command(file, "&Open...", "Open an existing document", [this] {
        OnFileOpen();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    if (documentOpen) {
        command(file, "&Save", "Save the active document", [this] {
            SaveDocument(ActiveDocument(), false);
        })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        command(file, "Save &As...", "Save the active document with a new name",
                [this] { SaveDocument(ActiveDocument(), true); });
    }
    file->addSeparator();
    if (documentOpen) {
        command(file, "&Print...", "Print the active document", view(&CRelationalEditorView::OnFilePrint))
            ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
        command(file, "Print Pre&view", "Display full pages", view(&CRelationalEditorView::OnFilePrintPreview));
    }
    // No command handles Print Setup: shown, never enabled.
    item(file, "P&rint Setup...", "Change the printer and printing options")->setEnabled(false);
    file->addSeparator();
    const QStringList recent = RecentFiles();
    if (recent.isEmpty()) file->addAction(QStringLiteral("Recent File"))->setEnabled(false);
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent[i];
        command(file, "", "Open this document", [this, path] {
            OpenRecentFile(path);
        })->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
    }
    file->addSeparator();
    command(file, "E&xit", "Quit the application; prompts to save documents", [this] { close(); });

    if (documentOpen) {
        // Nothing handles these: they stay disabled.
        QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
        item(edit, "&Undo", "Undo the last action")->setEnabled(false);
        edit->addSeparator();
        item(edit, "Cu&t", "Cut the selection and put it on the Clipboard")->setEnabled(false);
        item(edit, "&Copy", "Copy the selection and put it on the Clipboard")->setEnabled(false);
        item(edit, "&Paste", "Insert Clipboard contents")->setEnabled(false);
    }
    QMenu* viewMenu = bar->addMenu(QStringLiteral("&View"));
    viewMenu->addAction(toolbarToggle_);
    viewMenu->addAction(statusBarToggle_);
    connect(viewMenu, &QMenu::aboutToShow, this, [this] {
        toolbarToggle_->setChecked(!toolbar_->isHidden());
        statusBarToggle_->setChecked(!statusBar()->isHidden());
    });
    if (documentOpen) {
        QMenu* misc = bar->addMenu(QStringLiteral("Misc"));
        command(misc, "Car Settings", "", view(&CRelationalEditorView::OnCarSettings));
        QMenu* window = bar->addMenu(QStringLiteral("&Window"));
        command(window, "&New Window", "Open another window for the active document", [this] { NewWindow(); });
        command(window, "&Cascade", "Arrange windows so they overlap", [this] { area_->cascadeSubWindows(); });
        command(window, "&Tile", "Arrange windows as non-overlapping tiles", [this] { area_->tileSubWindows(); });
        command(window, "&Arrange Icons", "Arrange icons at the bottom of the window", [this] { ArrangeIcons(); });
        connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowList(window); });
    }
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    command(help, "&About RelationalEditor...", "", [this] {
        AboutDialog about(this);
        RunModal(about);
    });
}

void CMainFrame::OpenRecentFile(const QString& path) {
    if (OpenDocument(path) != nullptr) return;
    // A file that can no longer be opened leaves the list.
    QStringList list = RecentFiles();
    list.removeAll(path);
    QSettings settings = Profile();
    settings.setValue(QStringLiteral("Recent File List"), list);
    BuildMenus(documentMenu_);
}

QStringList CMainFrame::RecentFiles() const {
    return Profile().value(QStringLiteral("Recent File List")).toStringList();
}

void CMainFrame::AddRecentFile(const QString& path) {
    QStringList list = RecentFiles();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kRecentFiles) list.removeLast();
    QSettings settings = Profile();
    settings.setValue(QStringLiteral("Recent File List"), list);
    BuildMenus(documentMenu_);
}

// -- CRelationalEditorApp -------------------------------------------------------------------------

CRelationalEditorApp& EditorApp() {
    static CRelationalEditorApp app;
    return app;
}

bool CRelationalEditorApp::InitInstance(const vzString& commandLine, int showCommand) {
    quitting_ = false;
    // Started alone: names resolve under the program's folder.
    if (FileSources::Instance().Count() == 0)
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(vzPath::CurrentDirectory()));
    EditorPedestrianTypes().clear();
    CollectFiles(EditorPedestrianTypes(), u"Pedestrians\\*", false, false);
    BuildEditorPalette();
    mainFrame_ = new CMainFrame();
    // The palette the first view makes belongs to the main window.
    ToolPalette().SetOwner(mainFrame_);
    if (GameModule() != nullptr) {
        // A file that cannot be opened is told in a message box; the editor starts without it.
        if (FileExists(u"Scripts\\AutoLoad.vzScript"))
            mainFrame_->OpenDocument(QStringLiteral("Scripts\\AutoLoad.vzScript"));
    } else {
        const QString file = CommandLineFile(commandLine);
        QString fault;
        if (file.isEmpty()) {
            mainFrame_->NewDocument();
        } else if (mainFrame_->OpenDocument(file, &fault) == nullptr) {
            const QByteArray line = QStringLiteral("%1: cannot open %2: %3\n")
                                        .arg(QString::fromLatin1(kAppName), file, fault)
                                        .toLocal8Bit();
            std::fputs(line.constData(), stderr);
            std::fflush(stderr);
            return false;
        }
    }
    // The usual show command (1) or'd with 3: maximised. Maximising is a window manager's work:
    // where none runs, the window is put over the screen's free area itself.
    if ((showCommand | 3) == 3) {
        mainFrame_->showMaximized();
        if (NoWindowManager())
            if (const QScreen* screen = mainFrame_->screen()) mainFrame_->setGeometry(screen->availableGeometry());
    } else {
        mainFrame_->show();
    }
    // Shown, the editor is the active application, as a new main window is: the game behind it
    // lets go of the pointer and the keyboard at once (a grabbed pointer would keep every click
    // from the editor, so it could never be made active by the user). From then on the editor is
    // active while one of its windows has the focus.
    SetOutsideWindowActive(true);
    mainFrame_->BringToFront();
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, mainFrame_,
                     [](QWindow* window) { SetOutsideWindowActive(window != nullptr); });
    idleTimer_ = new QTimer(mainFrame_);
    // A short wait between passes: the game's own frame pacing does the rest.
    idleTimer_->setInterval(GameModule() != nullptr ? 1 : 50);
    QObject::connect(idleTimer_, &QTimer::timeout, mainFrame_, [this] { OnIdle(); });
    idleTimer_->start();
    return true;
}

void CRelationalEditorApp::OnIdle() {
    // Modal dialogs pause the game, as they pause idle work. A closed main window has ended the
    // loop already (exit code 0).
    if (ModalDialogRunning() || quitting_ || (mainFrame_ != nullptr && mainFrame_->Closed())) return;
    vzEngine& engine = Engine();
    const bool engineWindow = engine.window != nullptr && GameModule() != nullptr;
    const bool foreground = engineWindow && GetForegroundWindow() == engine.window->handle;
    switch (DecideIdle(engineWindow, mainFrame_ != nullptr && mainFrame_->isVisible(), engine.Running(), foreground)) {
    case vzIdleStep::Nothing: break;
    case vzIdleStep::ExitProcess: std::exit(-1);
    case vzIdleStep::RunFrame:
        // The sound device has no audible switch of its own: the master volume is that switch.
        if (engine.audio != nullptr) engine.audio->SetMasterVolume(1.0f);
        engine.Frame();
        engine.window->PumpMessages();
        break;
    case vzIdleStep::Background:
        if (engine.audio != nullptr) engine.audio->SetMasterVolume(0.0f);
        engine.timer.Restart();
        engine.window->PumpMessages();
        break;
    case vzIdleStep::Quit:
        // The game is going: a changed document is saved or discarded (there is no staying).
        quitting_ = true;
        if (mainFrame_ != nullptr) {
            if (mainFrame_->AnyModified()) {
                // The game window, full screen and on top, would hide the question and no longer
                // draws: it steps aside first (hidden, which also leaves full screen), and the main
                // window comes to the front, so the question stands above both and takes the keys.
                ShowWindow(engine.window->handle, SW_HIDE);
                mainFrame_->BringToFront();
            }
            mainFrame_->SaveModifiedOnQuit();
        }
        QApplication::exit(0);
        break;
    }
}

int CRelationalEditorApp::Run() { return QApplication::exec(); }

void CRelationalEditorApp::ExitInstance() {
    ToolPalette().DestroyWindow();
    delete mainFrame_;
    mainFrame_ = nullptr;
    idleTimer_ = nullptr;
    // No window of the editor is left to be active.
    SetOutsideWindowActive(false);
}

namespace {
struct StartArguments {
    HINSTANCE instance = nullptr;
    HINSTANCE previous = nullptr;
    vzString commandLine;
    int showCommand = 1;
};
StartArguments& Arguments() {
    static StartArguments arguments;
    return arguments;
}
}  // namespace

void SetEditorStartArguments(HINSTANCE instance, HINSTANCE previousInstance, const vzString& commandLine,
                             int showCommand) {
    Arguments() = StartArguments{instance, previousInstance, commandLine, showCommand};
}

int AfxWinMain(HINSTANCE, HINSTANCE, const char16_t* commandLine, int showCommand) {
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "qz9n";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    QApplication::setApplicationName(QString::fromLatin1(CRelationalEditorApp::kAppName));
    CRelationalEditorApp& app = EditorApp();
    if (!app.InitInstance(commandLine != nullptr ? vzString(commandLine) : vzString(), showCommand)) {
        app.ExitInstance();
        return 1;
    }
    const int result = app.Run();
    app.ExitInstance();
    return result;
}

// -- MissionEditorCommand -------------------------------------------------------------------------

bool& MissionEditorCommand::Entered() {
    static bool entered = false;
    return entered;
}

void MissionEditorCommand::Execute(const vzString&) {
    EditorViewFlag() = EditorViewFlag() ? 0 : 1;
    if (Entered()) {
        // The editor is not started again; while it is open (the command typed in the game that it
        // runs, after a Run brought the game to the front) it comes back above the game with the
        // keyboard, which the game lets go of at once, as at the editor's start.
        CMainFrame* frame = EditorApp().MainFrame();
        if (frame != nullptr && !frame->Closed()) {
            SetOutsideWindowActive(true);
            frame->BringToFront();
        }
        return;
    }
    Entered() = true;
    ShowCursor(TRUE);
    vzWindow* window = Engine().window;
    if (window != nullptr) window->Lock();
    if (start) {
        start();
    } else {
        const StartArguments& a = Arguments();
        AfxWinMain(a.instance, a.previous, a.commandLine.c_str(), a.showCommand);
    }
    if (window != nullptr) window->Unlock();
    // The editor is gone: the game's window is the active one again.
    if (window != nullptr) SetForegroundWindow(window->handle);
}

MissionEditorCommand& TheMissionEditorCommand() {
    static MissionEditorCommand command;
    return command;
}
