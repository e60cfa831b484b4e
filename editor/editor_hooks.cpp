// The default hooks: Qt's modal loop, message boxes, the application beep and file dialogs.
#include "editor/editor_hooks.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include "editor/window_system.h"

namespace {
int g_modalDepth = 0;

int DefaultRunner(QDialog& dialog) {
    // Closed, the dialog gives the keyboard back to the window that had it (the window it was
    // opened over when none had): a window manager does that, and where none runs nothing else
    // would, and no window would take the keys until the user clicked one.
    QPointer<QWidget> before = QApplication::activeWindow();
    if (before == nullptr && dialog.parentWidget() != nullptr) before = dialog.parentWidget()->window();
    const int result = dialog.exec();
    if (before != nullptr && before != &dialog) GiveKeyboard(before);
    return result;
}

vzBoxAnswer DefaultMessageBox(QWidget* parent, const QString& text, const QString& caption, vzBoxIcon icon,
                              vzBoxButtons buttons) {
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    if (icon == vzBoxIcon::Information) qtIcon = QMessageBox::Information;
    if (icon == vzBoxIcon::Warning) qtIcon = QMessageBox::Warning;
    if (icon == vzBoxIcon::Error) qtIcon = QMessageBox::Critical;
    QMessageBox::StandardButtons offered = QMessageBox::Ok;
    if (buttons == vzBoxButtons::SaveDiscardCancel)
        offered = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    if (buttons == vzBoxButtons::SaveDiscard) offered = QMessageBox::Save | QMessageBox::Discard;
    QMessageBox box(qtIcon, caption, text, offered, parent);
    if (buttons != vzBoxButtons::Ok) box.setDefaultButton(QMessageBox::Save);
    RunModal(box);
    if (buttons == vzBoxButtons::Ok) return vzBoxAnswer::Ok;
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Save: return vzBoxAnswer::Save;
    case QMessageBox::Discard: return vzBoxAnswer::Discard;
    default: return vzBoxAnswer::Cancel;
    }
}

void DefaultBeep() { QApplication::beep(); }

QString DefaultFileName(QWidget* parent, bool save, const QString& suggested) {
    QFileDialog dialog(parent, QString(), suggested, QStringLiteral("Mission files (*.vzScript)"));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("vzScript"));
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}
}  // namespace

vzDialogRunner& DialogRunner() {
    static vzDialogRunner runner = DefaultRunner;
    return runner;
}

vzMessageBoxHook& MessageBoxHook() {
    static vzMessageBoxHook hook = DefaultMessageBox;
    return hook;
}

vzBeepHook& BeepHook() {
    static vzBeepHook hook = DefaultBeep;
    return hook;
}

vzFileNameHook& FileNameHook() {
    static vzFileNameHook hook = DefaultFileName;
    return hook;
}

int RunModal(QDialog& dialog) {
    ++g_modalDepth;
    const int result = DialogRunner() ? DialogRunner()(dialog) : QDialog::Rejected;
    --g_modalDepth;
    return result;
}

void EditorMessageBox(QWidget* parent, const QString& text, const QString& caption, vzBoxIcon icon) {
    if (MessageBoxHook()) MessageBoxHook()(parent, text, caption, icon, vzBoxButtons::Ok);
}

vzBoxAnswer EditorQuestionBox(QWidget* parent, const QString& text, const QString& caption, vzBoxIcon icon,
                              vzBoxButtons buttons) {
    return MessageBoxHook() ? MessageBoxHook()(parent, text, caption, icon, buttons) : vzBoxAnswer::Cancel;
}

void EditorBeep() {
    if (BeepHook()) BeepHook()();
}

bool ModalDialogRunning() { return g_modalDepth > 0 || QApplication::activeModalWidget() != nullptr; }

void ResetEditorHooks() {
    DialogRunner() = DefaultRunner;
    MessageBoxHook() = DefaultMessageBox;
    BeepHook() = DefaultBeep;
    FileNameHook() = DefaultFileName;
}

#include "platform/win32/asan.h"
#if defined(QZ_ASAN)
// The font configuration library keeps caches for the life of the process once Qt has drawn
// text; the leak checker is told not to count them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
#endif
