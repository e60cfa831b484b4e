// The editor's windows and the window system. Where a window manager runs, it places, stacks and
// focuses the windows, and the editor leaves that to it. On an X display without one (a bare X
// server, a kiosk, some remote sessions) nothing does it but the editor: a window is only as big
// and where the editor puts it, and only the editor's own requests give it the keyboard.
#pragma once

class QWidget;

// True on an X display where no window manager runs: no client owns the screen's "WM_S<n>"
// selection and the root window names no live "_NET_SUPPORTING_WM_CHECK" window. False elsewhere
// (a window manager, or a platform that is not X, which places windows itself).
bool NoWindowManager();

// Gives the top-level window the keyboard: Qt's activation (what a window manager carries out)
// and, without a window manager, the X input focus set directly. The direct request carries the
// server's current time, not the time of the last event the editor saw: the game's window takes
// the focus that way (at Run), and an older time would lose to it.
void GiveKeyboard(QWidget* window);
