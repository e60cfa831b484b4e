// The Win32 window calls the application window uses, built on SDL2 and the window records of
// window.h: window classes, windows with their styles, showing, client and window rectangles,
// the cursor count, the message queue (peek, translate, dispatch, post) and the default window
// procedure, the desktop window and the foreground test.
//
// Frames: SDL gives the client area. An overlapped window (caption or thick frame) has a frame
// of 4 pixels left and right and 17 pixels at the top and the bottom around it; a pop-up window
// has none. CreateWindowExW takes the outer rectangle as Win32 does and places the SDL window at
// its client area.
//
// Messages: while a window exists, an SDL event watch records the window, text-input, key-down,
// quit and posted events in the order SDL queues them. PeekMessageW translates what the watch
// recorded and takes from SDL's queue only the window, text-input, quit and posted events (plus
// a few event types that nobody in the process reads, which would otherwise fill SDL's queue);
// keyboard, mouse and joystick events stay for the input layer (platform/dinput), and both
// layers see every key whichever of them pumps first. Translations:
//   window size changed -> WM_SIZE (client size), moved -> WM_MOVE (client position, signed
//   words), close -> WM_CLOSE; SDL_QUIT -> WM_CLOSE to every window that got none in the batch;
//   text input -> one WM_CHAR per UTF-16 unit, with the lParam of the key-down that came just
//   before it (the key that typed it: a typematic repeat's character carries the previous-state
//   bit 30), else 1; key down -> WM_KEYDOWN with the virtual key (keys without a virtual key here
//   are not reported); a posted message travels as an SDL user event.
// TranslateMessage turns the key-downs of Backspace, Tab, Enter and Escape (repeats included)
// into WM_CHAR 8, 9, 13 and 27, which SDL's text input does not deliver.
//
// A window that never lost the input focus counts as the foreground window when no window has
// the focus (as with the headless "offscreen" video driver), the same rule the input layer uses.
//
// Windows of the process that this layer does not make (the mission editor's, in the game's
// process) say whether one of them is the active window (SetOutsideWindowActive). While one is,
// no window of this layer is the foreground window, and the activation listeners (the input
// devices of platform/dinput) are told at once, so that they let go of the pointer grab, relative
// mouse mode and the keyboard even while no frame polls them. A window of this layer becomes
// active again through SetForegroundWindow, or when the user clicks it: with no window manager
// nothing else would give it the input focus, so a click on a window without the focus asks for
// it (the click itself stays for the input layer).
//
// Messages are pumped on the main thread; PostMessageW may be called from any thread.
#pragma once

#include <cstdint>

#include "platform/win32/com.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;

struct POINT {
    LONG x;
    LONG y;
};

struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;

// Frame of an overlapped window around its client area.
constexpr LONG kFrameLeft = 4;
constexpr LONG kFrameTop = 17;
constexpr LONG kFrameRight = 4;
constexpr LONG kFrameBottom = 17;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// PeekMessageW.
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM SC_KEYMENU = 0xF100;

// Virtual keys.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_F1 = 0x70;

// Standard resources (MAKEINTRESOURCE numbers) and stock objects.
constexpr uintptr_t IDI_APPLICATION = 32512;
constexpr uintptr_t IDC_ARROW = 32512;
constexpr int NULL_BRUSH = 5;

constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
constexpr int16_t GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF)); }
constexpr int16_t GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF)); }

// Icons, cursors and brushes are not drawn by SDL; these give non-null handles for the class.
HICON LoadIconW(HINSTANCE instance, uintptr_t resource);
HCURSOR LoadCursorW(HINSTANCE instance, uintptr_t resource);
HBRUSH GetStockObject(int object);

// A class name may be registered once; 0 on a second registration or a missing name/procedure.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
// FALSE when the class is unknown or a window of it still exists.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// Creates a hidden window able to carry the device's OpenGL context (CreateGLWindow), sends it
// WM_CREATE (-1 refuses the creation), then WM_SIZE and WM_MOVE; shows it with WS_VISIBLE.
// Full-screen style (WS_POPUP) gives a borderless window, WS_EX_TOPMOST keeps it on top,
// WS_THICKFRAME makes it resizable. Null on failure (unknown class, empty client area).
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, void* parameter);
// Sends WM_DESTROY, drops the window's queued messages and destroys it. FALSE for a handle that
// is not a live window (also a second call).
BOOL DestroyWindow(HWND window);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);

// (0, 0, client width, client height); the desktop window gives the desktop size.
BOOL GetClientRect(HWND window, RECT* rect);
// The outer rectangle in screen coordinates; the desktop window gives (0, 0, desktop size),
// read with SDL_GetDesktopDisplayMode of display 0.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
// A pseudo handle for the desktop (only the two rectangle calls accept it).
HWND GetDesktopWindow();
// Null while an outside window is active; otherwise the window with the input focus, else the
// first window that never lost it, else null.
HWND GetForegroundWindow();
// Brings the window to the front and asks for the input focus: a minimised window is restored,
// the window raised and activated (through the window manager, and directly for a display without
// one); an outside window is no longer active. A window that ShowWindow has not shown, or has
// hidden, stays as it is: FALSE, as for a handle that is no live window.
BOOL SetForegroundWindow(HWND window);

// Whether a window that this layer does not make is the active window (see the top of this file).
// Listeners are called on the caller's thread, after the state changed, only when it changes.
void SetOutsideWindowActive(bool active);
bool IsOutsideWindowActive();
using ActivationListener = void (*)(bool outsideActive);
void AddActivationListener(ActivationListener listener);
void RemoveActivationListener(ActivationListener listener);
// What SetForegroundWindow asks of the window system for the window (restore, raise, focus);
// tests put a recorder in its place. Null puts the SDL calls back.
using WindowActivator = void (*)(SDL_Window* window);
void SetWindowActivator(WindowActivator activator);

// Display counter: the cursor shows while it is 0 or more. Returns the new count.
int ShowCursor(BOOL show);

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
// WM_CLOSE destroys the window; everything else answers 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the window (any thread). FALSE for a handle that is no live window.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
