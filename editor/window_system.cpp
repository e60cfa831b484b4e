// The window system's answers for the editor: a window manager or none, and the X input focus.
// Built apart from the other editor sources: the X headers define names (None, Bool, Status)
// that clash with other code.
#include "editor/window_system.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <string>

#if defined(QZ_EDITOR_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace {

#if defined(QZ_EDITOR_X11)
Display* EditorDisplay() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->display() : nullptr;
}

// A request about a window that is gone fails; that failure is the answer, not the end.
bool g_requestFailed = false;
int NoteFailure(Display*, XErrorEvent*) {
    g_requestFailed = true;
    return 0;
}

// The window the property names (0 when it names none, or the window is gone).
Window WindowProperty(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    g_requestFailed = false;
    XErrorHandler previous = XSetErrorHandler(&NoteFailure);
    const int status = XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                          &after, &data);
    XSync(display, False);
    XSetErrorHandler(previous);
    Window named = 0;
    if (status == Success && !g_requestFailed && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
        named = *reinterpret_cast<const unsigned long*>(data);
    if (data != nullptr) XFree(data);
    return named;
}
#endif

}  // namespace

bool NoWindowManager() {
#if defined(QZ_EDITOR_X11)
    Display* display = EditorDisplay();
    if (display == nullptr) return false;
    const int screen = DefaultScreen(display);
    // An ICCCM window manager owns the screen's manager selection.
    const std::string selection = "WM_S" + std::to_string(screen);
    if (XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != 0) return false;
    // An EWMH window manager names a window of its own on the root window, and the window names
    // itself (a name left behind by a manager that has gone names nothing that answers).
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return true;
    const Window named = WindowProperty(display, RootWindow(display, screen), check);
    return named == 0 || WindowProperty(display, named, check) != named;
#else
    return false;
#endif
}

void GiveKeyboard(QWidget* window) {
    if (window == nullptr || !window->isVisible()) return;
    window->activateWindow();
#if defined(QZ_EDITOR_X11)
    if (!NoWindowManager()) return;
    Display* display = EditorDisplay();
    if (display == nullptr) return;
    XSetInputFocus(display, static_cast<Window>(window->winId()), RevertToParent, CurrentTime);
    XFlush(display);
#endif
}
