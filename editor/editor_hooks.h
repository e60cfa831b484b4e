// The editor's calls that would wait on the user or the speaker: modal dialogs, message boxes,
// warning beeps and the file-name prompts. Each goes through a replaceable hook, so a test
// answers them without a modal loop; the defaults show the real Qt dialogs, and a dialog that
// closes gives the keyboard back to the window that had it (also where no window manager does).
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Message box icons, as the message boxes name them.
enum class vzBoxIcon { None, Information, Warning, Error };
// The buttons a message box offers, and the one the user pressed (Ok for a box with only OK; Cancel
// also when a question box was closed without an answer).
enum class vzBoxButtons { Ok, SaveDiscardCancel, SaveDiscard };
enum class vzBoxAnswer { Ok, Save, Discard, Cancel };

// Result codes of a dialog run: QDialog::Accepted (1) or Rejected (0).
using vzDialogRunner = std::function<int(QDialog& dialog)>;
using vzMessageBoxHook = std::function<vzBoxAnswer(QWidget* parent, const QString& text, const QString& caption,
                                                   vzBoxIcon icon, vzBoxButtons buttons)>;
using vzBeepHook = std::function<void()>;
// Asks for a file name to open (save = false) or to save under; empty when cancelled.
using vzFileNameHook = std::function<QString(QWidget* parent, bool save, const QString& suggested)>;

vzDialogRunner& DialogRunner();
vzMessageBoxHook& MessageBoxHook();
vzBeepHook& BeepHook();
vzFileNameHook& FileNameHook();

// Runs a modal dialog through the runner, with the editor's idle work paused meanwhile.
int RunModal(QDialog& dialog);
void EditorMessageBox(QWidget* parent, const QString& text, const QString& caption, vzBoxIcon icon);
// A question with the given buttons; Cancel when no hook answers.
vzBoxAnswer EditorQuestionBox(QWidget* parent, const QString& text, const QString& caption, vzBoxIcon icon,
                              vzBoxButtons buttons);
void EditorBeep();

// True while a modal dialog runs through RunModal (idle work waits).
bool ModalDialogRunning();

// Restores the default hooks.
void ResetEditorHooks();
