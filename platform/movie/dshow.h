// The DirectShow movie playback the intro player uses, built on FFmpeg (platform/movie/
// movie_decoder.h) and SDL2 audio. Only what the caller uses is declared, with DirectShow's
// documented numbers.
//
// CoCreateInstance(CLSID_FilterGraph, ..., IID_IGraphBuilder) gives a filter graph; RenderFile
// opens the movie (the name is a real path: '\' counts as '/', and the caller resolves the
// letter case); the graph answers QueryInterface for the control, event, seeking, video-window,
// basic-video and basic-audio interfaces, all one object with one reference count.
//
// Playback: Run starts a decoding thread that hands out each picture when its time has come
// (the clock is the wall clock from Run, stopped by Pause and Stop) and queues the sound, ahead
// of its time, on an SDL audio device of its own; without an audio device the sound is dropped.
// Each picture handed out posts EC_REPAINT (at most one waits in the queue), so a caller waiting
// for events wakes to draw every picture at the movie's rate.
// When the movie has played out, EC_COMPLETE is posted to the event queue; it is also posted
// when the movie ends early on a damaged or truncated file, so a caller waiting for it never
// hangs. A gap of more than a few seconds between time stamps is closed. Pause and Stop halt the
// thread (Run goes on from there); Release of the last reference stops and joins it.
//
// Presentation: the engine's window carries the OpenGL context of the Direct3D 9 device, so the
// graph draws nothing itself. It keeps the newest picture for the video window's owner, and the
// window layer takes it with GetMovieFrame(owner, ...) and draws it, scaled to the rectangle of
// SetWindowPosition, through the device.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/com.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"

using LONG_PTR = intptr_t;
using OAHWND = LONG_PTR;
using REFCLSID = const GUID&;

constexpr GUID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IMediaEvent = {0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IMediaEventEx = {0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
constexpr GUID IID_IVideoWindow = {0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IBasicVideo = {0x56A868B5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT HRESULT_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);  // from ERROR_FILE_NOT_FOUND
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x8004025Fu);

// Event codes.
constexpr LONG EC_COMPLETE = 0x01;
// A new picture waits for the owner window to draw it (GetMovieFrame). At most one is queued.
constexpr LONG EC_REPAINT = 0x05;

// A timeout of -1 (INFINITE) waits without end.

// IUnknown with QueryInterface (the reference count alone is in com.h).
struct IComUnknown : IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
};

struct IGraphBuilder : IComUnknown {
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

struct IMediaControl : IComUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
};

struct IMediaEvent : IComUnknown {
    // Takes the oldest event, waiting up to timeout ms; E_ABORT when none came.
    virtual HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG timeout) = 0;
    // Waits up to timeout ms for the end of playback; E_ABORT (and code 0) when it has not come.
    virtual HRESULT WaitForCompletion(LONG timeout, LONG* eventCode) = 0;
    virtual HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaEventEx : IMediaEvent {};

struct IMediaSeeking : IComUnknown {};

struct IVideoWindow : IComUnknown {
    // The window the movie shows in (an HWND cast to OAHWND); 0 detaches it.
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    // The rectangle in the owner's client area that the picture is scaled to.
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
};

struct IBasicVideo : IComUnknown {};

struct IBasicAudio : IComUnknown {
    // Hundredths of a decibel, -10000 (silent) to 0 (full).
    virtual HRESULT put_Volume(LONG volume) = 0;
};

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);

// The newest picture of the movie that shows in a window.
struct MovieFrame {
    uint64_t serial = 0;  // grows with every picture presented in any window (0: none yet)
    uint64_t count = 0;  // pictures this movie has presented so far
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, R G B A, top row first
    // Where to draw it in the owner's client area (SetWindowPosition).
    LONG left = 0;
    LONG top = 0;
    LONG destWidth = 0;
    LONG destHeight = 0;
    LONG style = 0;  // put_WindowStyle
};

// For the window layer: when a movie shows in owner, fills in the placement and, when its newest
// picture is not the one frame holds (by serial), the picture; true in that case. False (the
// picture left as it was) when no movie shows there or nothing new came.
bool GetMovieFrame(HWND owner, MovieFrame* frame);
