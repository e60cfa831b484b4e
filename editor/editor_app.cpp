// The editor application: main window, document windows and manager, menus, recent files,
// start-up, idle work, the console command.
#include "editor/editor_app.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdlib>
#include <unistd.h>

#include "editor/data_exchange.h"
#include "editor/editor_hooks.h"
#include "editor/palette.h"
#include "editor/view.h"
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

// The file named on the command line after the game's own switches, if any.
QString CommandLineFile(const vzString& commandLine) {
    const QStringList words = ToQString(commandLine).split(u' ', Qt::SkipEmptyParts);
    for (const QString& word : words)
        if (!word.startsWith(u'-')) return word;
    return QString();
}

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
            frame->ChildClosing(this);
            break;
        }
    QMdiSubWindow::closeEvent(event);
}

// -- CMainFrame -----------------------------------------------------------------------------------

CMainFrame::CMainFrame() {
    area_ = new QMdiArea(this);
    setCentralWidget(area_);
    auto* toolbar = addToolBar(QStringLiteral("Toolbar"));
    toolbar->setObjectName(QStringLiteral("59392"));
    auto act = [&](const char* text, const char* tip, std::function<void()> run) {
        QAction* a = toolbar->addAction(QString::fromLatin1(text));
        a->setStatusTip(QString::fromLatin1(tip));
        connect(a, &QAction::triggered, this, std::move(run));
    };
    act("New", "Create a new document", [this] { NewDocument(); });
    act("Open", "Open an existing document", [this] { OnFileOpen(); });
    act("Save", "Save the active document", [this] { SaveDocument(ActiveDocument(), false); });
    toolbar->addSeparator();
    act("Run", "Run the active script", [this] {
        if (CRelationalEditorView* v = ActiveView()) v->OnRunScript();
    });
    toolbar->addSeparator();
    act("Run Selection", "", [this] {
        if (CRelationalEditorView* v = ActiveView()) v->OnRunSelection();
    });
    act("About", "", [this] {
        AboutDialog about(this);
        RunModal(about);
    });
    statusBar()->showMessage(QStringLiteral("Ready"));
    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (auto* child = dynamic_cast<CChildFrame*>(window)) child->View()->OnActivateView();
        UpdateTitles();
    });
    BuildMenus(false);
    UpdateTitles();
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
    auto* child = new CChildFrame(document, area_);
    area_->addSubWindow(child);
    connect(child, &QObject::destroyed, this, [this] { UpdateTitles(); });
    child->show();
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

CRelationalEditorDoc* CMainFrame::OpenDocument(const QString& path) {
    auto document = std::make_unique<CRelationalEditorDoc>();
    if (!document->OnOpenDocument(FromQString(path))) return nullptr;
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
    // No document asks to be saved.
    for (QMdiSubWindow* window : area_->subWindowList()) {
        if (auto* child = dynamic_cast<CChildFrame*>(window)) ChildClosing(child);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    }
    documents_.clear();
    event->accept();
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
}

void CMainFrame::BuildMenus(bool documentOpen) {
    documentMenu_ = documentOpen;
    menusBuilt_ = true;
    QMenuBar* bar = menuBar();
    bar->clear();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), this, [this] { NewDocument(); });
    file->addAction(QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), this, [this] { OnFileOpen(); });
    if (documentOpen) {
        file->addAction(QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this,
                        [this] { SaveDocument(ActiveDocument(), false); });
        file->addAction(QStringLiteral("Save &As..."), this, [this] { SaveDocument(ActiveDocument(), true); });
    }
    file->addSeparator();
    file->addAction(QStringLiteral("P&rint Setup..."))->setEnabled(false);
    file->addSeparator();
    const QStringList recent = RecentFiles();
    if (recent.isEmpty()) file->addAction(QStringLiteral("Recent File"))->setEnabled(false);
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent[i];
        file->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path), this, [this, path] { OpenDocument(path); });
    }
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), this, [this] { close(); });
    if (documentOpen) {
        QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
        for (const char* text : {"&Undo", "Cu&t", "&Copy", "&Paste"})
            edit->addAction(QString::fromLatin1(text))->setEnabled(false);
    }
    QMenu* viewMenu = bar->addMenu(QStringLiteral("&View"));
    viewMenu->addAction(QStringLiteral("&Status Bar"), this,
                        [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
    if (documentOpen) {
        QMenu* misc = bar->addMenu(QStringLiteral("Misc"));
        misc->addAction(QStringLiteral("Car Settings"), this, [this] {
            if (CRelationalEditorView* v = ActiveView()) v->OnCarSettings();
        });
        QAction* run = new QAction(QStringLiteral("Run"), this);
        run->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        connect(run, &QAction::triggered, this, [this] {
            if (CRelationalEditorView* v = ActiveView()) v->OnRunScript();
        });
        misc->addAction(run);
        QMenu* window = bar->addMenu(QStringLiteral("&Window"));
        window->addAction(QStringLiteral("&New Window"), this, [this] { NewWindow(); });
        window->addAction(QStringLiteral("&Cascade"), area_, &QMdiArea::cascadeSubWindows);
        window->addAction(QStringLiteral("&Tile"), area_, &QMdiArea::tileSubWindows);
        window->addAction(QStringLiteral("&Arrange Icons"), area_, &QMdiArea::tileSubWindows);
    }
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&About RelationalEditor..."), this, [this] {
        AboutDialog about(this);
        RunModal(about);
    });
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
    // Started alone: names resolve under the program's folder.
    if (FileSources::Instance().Count() == 0)
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(vzPath::CurrentDirectory()));
    EditorPedestrianTypes().clear();
    CollectFiles(EditorPedestrianTypes(), u"Pedestrians\\*", false, false);
    BuildEditorPalette();
    mainFrame_ = new CMainFrame();
    if (GameModule() != nullptr) {
        if (FileExists(u"Scripts\\AutoLoad.vzScript"))
            mainFrame_->OpenDocument(QStringLiteral("Scripts\\AutoLoad.vzScript"));
    } else {
        const QString file = CommandLineFile(commandLine);
        if (file.isEmpty())
            mainFrame_->NewDocument();
        else if (mainFrame_->OpenDocument(file) == nullptr)
            return false;
    }
    // The usual show command (1) or'd with 3: maximised.
    if ((showCommand | 3) == 3)
        mainFrame_->showMaximized();
    else
        mainFrame_->show();
    idleTimer_ = new QTimer(mainFrame_);
    // A short wait between passes: the game's own frame pacing does the rest.
    idleTimer_->setInterval(GameModule() != nullptr ? 1 : 50);
    QObject::connect(idleTimer_, &QTimer::timeout, mainFrame_, [this] { OnIdle(); });
    idleTimer_->start();
    return true;
}

void CRelationalEditorApp::OnIdle() {
    // Modal dialogs pause the game, as they pause idle work.
    if (ModalDialogRunning()) return;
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
    case vzIdleStep::Quit: QApplication::exit(0); break;
    }
}

int CRelationalEditorApp::Run() { return QApplication::exec(); }

void CRelationalEditorApp::ExitInstance() {
    delete mainFrame_;
    mainFrame_ = nullptr;
    idleTimer_ = nullptr;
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
        return 0;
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
    if (Entered()) return;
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
}

MissionEditorCommand& TheMissionEditorCommand() {
    static MissionEditorCommand command;
    return command;
}
