// The lock keys' lights as the X server keeps them. Built apart from the other editor sources:
// the X headers define names (None, Bool, Status) that clash with other code.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdint>

#if defined(QZ_EDITOR_X11)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

uint32_t QueryLockKeys() {
#if defined(QZ_EDITOR_X11)
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) return 0;
    // Caps Lock, Num Lock, Scroll Lock: bits 0, 1, 2.
    static const char* const kNames[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    uint32_t state = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const Atom name = XInternAtom(display, kNames[i], True);
        Bool on = False;
        if (name != None && XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr) && on) state |= 1u << i;
    }
    return state;
#else
    return 0;
#endif
}
