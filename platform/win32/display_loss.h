// The program's end when its X display goes away (the X server stops or the connection breaks).
//
// The X client library's own answer to a lost connection is exit(), which runs the static
// destructors of a program still in the middle of a frame: they reach objects that are already
// gone and the program dies of a memory fault. WatchDisplayLoss installs an X I/O error handler
// that instead calls the program's callback (which may write its log, nothing more) and ends the
// process at once with _exit(kDisplayLostExitCode): no destructor and no atexit handler runs.
//
// It applies only while SDL's video runs on X11 and the X client library is loaded (it is looked
// up at run time; nothing here links it); other video drivers have no X connection to lose.
#pragma once

// The exit code of a program that lost its display.
constexpr int kDisplayLostExitCode = 3;

// Called once, on the thread that found the connection broken, with the display's name (never
// null). It must not return to X calls; the process ends when it returns.
using DisplayLostCallback = void (*)(const char* displayName);

// Installs the handler (a later call replaces the callback). Call it once SDL's video is up (a
// window exists). True when the handler is in place: SDL's video driver is "x11".
bool WatchDisplayLoss(DisplayLostCallback callback);
