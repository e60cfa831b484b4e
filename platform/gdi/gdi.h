// The GDI calls the engine's glyph rasteriser makes, built on FreeType: memory device contexts,
// 32-bit DIB sections, TrueType fonts chosen by face name among the font files registered for
// this process, text extents and anti-aliased text output. Only what the callers use is
// declared, with GDI's documented numeric values.
//
// Fonts: AddFontResourceW registers a font file (a path written the Windows way, '\' as
// separator, every component matched without regard to ASCII letter case, relative paths from the
// working directory). CreateFontW picks the registered face whose family name equals the face
// name (ignoring case), preferring the bold or regular face as the weight asks; without a match it
// takes the family of the first registered file. A bold request with only a regular face
// registered is emboldened synthetically. With nothing registered CreateFontW returns null.
//
// Text output: the cell of each character is ascent + descent pixels high (the font's Windows
// ascent and descent scaled to its size); ExtTextOutW fills the cells in the background colour
// and blends the glyph's grey coverage in the text colour, with the first cell's top-left at
// (x, y) and the baseline at y + ascent. White on black writes the coverage into the blue, green
// and red bytes. A character the face lacks draws the face's missing-glyph shape.
//
// Handles are checked: a call with a handle that was never made or is already gone fails.
// Deleting an object still selected into a device context is deferred until it is deselected.
// Every call takes one process-wide lock, so the layer may be used from any thread.
#pragma once

#include <cstdint>

#include "platform/win32/com.h"
#include "platform/win32/win32.h"

using COLORREF = DWORD;  // 0x00BBGGRR

// Handles. Bitmap and font records derive from the common object record, so that both convert
// to HGDIOBJ as the calls expect; their contents are private to the layer.
struct GdiDeviceContext;
using HDC = GdiDeviceContext*;

struct GdiObject {
    GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject() = default;
};
struct GdiBitmap : GdiObject {};
struct GdiFont : GdiObject {};
using HGDIOBJ = GdiObject*;
using HBITMAP = GdiBitmap*;
using HFONT = GdiFont*;

struct SIZE {
    LONG cx;
    LONG cy;
};

// The rectangle of ExtTextOutW; only a null rectangle is supported here.
struct RECT;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: rows from the top down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

constexpr int MM_TEXT = 1;
constexpr int LOGPIXELSY = 90;

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD VARIABLE_PITCH = 2;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_NOUPDATECP = 0;

constexpr UINT ETO_OPAQUE = 0x0002;

constexpr UINT GDI_ERROR = 0xFFFFFFFFu;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// A memory device context. `dc` may be null or an existing context (it only stands for the
// display here). A new context has a 1x1 stock bitmap and an unusable stock font selected, text
// colour black, background colour white, alignment 0 and MM_TEXT.
HDC CreateCompatibleDC(HDC dc);
// Deselects what the context holds (freeing objects whose deletion was deferred) and frees it.
BOOL DeleteDC(HDC dc);

// A DIB section: 32 bits per pixel, BI_RGB, DIB_RGB_COLORS, no file mapping (`section` null).
// The pixels start zeroed; `*bits` receives them (4 bytes a pixel, blue, green, red, unused;
// rows from the top when the height is negative, from the bottom otherwise). Null on failure.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// Selects a bitmap or a font; returns the object of that kind selected before, null on failure
// (a bitmap can be selected into one context at a time).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);

int SetMapMode(HDC dc, int mode);  // only MM_TEXT; returns the previous mode, 0 on failure
int GetDeviceCaps(HDC dc, int index);  // LOGPIXELSY: 96; 0 for anything else

// number x numerator / denominator with a 64-bit product, rounded to the nearest integer (halves
// away from zero); -1 when the denominator is 0 or the result does not fit in 32 bits.
int MulDiv(int number, int numerator, int denominator);

// height < 0: the character (em) height in pixels; > 0: the cell height; 0: a 16-pixel em.
// Weights from 600 up ask for bold. Width, escapement, orientation, underline, strike-out,
// character set, precision, quality and pitch are taken as the engine gives them (anti-aliased,
// upright, natural width).
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName);

COLORREF SetTextColor(HDC dc, COLORREF color);  // previous colour, CLR_INVALID on failure
COLORREF SetBkColor(HDC dc, COLORREF color);
UINT SetTextAlign(HDC dc, UINT align);  // only TA_LEFT | TA_TOP | TA_NOUPDATECP; GDI_ERROR otherwise

// cx: the sum of the characters' advances in pixels; cy: the cell height.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);

// Options: 0 or ETO_OPAQUE; `rect` must be null. The cells are filled in the background colour
// either way (the context's background mode is always opaque). `dx`, when given, holds the
// advance after each character in place of the font's own.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx);

// Registers the faces of a TrueType or OpenType file (or collection) for this process; returns
// the number of faces added, 0 when the file is missing or holds no usable face. Registering the
// same file again counts up; each RemoveFontResourceW counts down, the faces leave at 0.
int AddFontResourceW(LPCWSTR fileName);
BOOL RemoveFontResourceW(LPCWSTR fileName);
