// Device contexts, DIB sections, object selection and deletion, and the small state calls.
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "platform/gdi/gdi_internal.h"

namespace gdi {
namespace {

// Larger sections are refused rather than half-allocated.
constexpr int64_t kMaxSide = 16384;
// Limits the whole section as well as each side: 16384 x 8192 at 4 bytes a pixel is exactly 512
// MiB and passes, while 16384 x 16384 would need 1 GiB and is refused.
constexpr int64_t kMaxSectionBytes = int64_t{512} << 20;

// A handle is the record's own address, so membership in these sets is what makes it valid.
// Lookups compare the pointer value and touch the record only once it has been found here.
struct Handles {
    std::unordered_set<GdiDeviceContext*> contexts;
    std::unordered_set<GdiObject*> objects;
};

Handles& TheHandles() {
    static Handles* handles = new Handles;  // used until the process ends
    return *handles;
}

// The objects a new context starts with: a 1x1 bitmap and a font with no face (text calls fail
// until a real font is selected). Shared by every context and never deleted.
BitmapRecord* StockBitmap() {
    // The lambda runs once, on first use. The pixel is static storage, which is why the destructor
    // must not free the pixels of a stock bitmap.
    static BitmapRecord* bitmap = [] {
        auto* b = new BitmapRecord;
        static uint8_t pixel[4] = {0xFF, 0xFF, 0xFF, 0};
        b->width = 1;
        b->height = 1;
        b->pixels = pixel;
        b->stock = true;
        AddLiveObject(b);
        return b;
    }();
    return bitmap;
}

FontRecord* StockFont() {
    static FontRecord* font = [] {
        auto* f = new FontRecord;
        f->stock = true;
        AddLiveObject(f);
        return f;
    }();
    return font;
}

// The handle leaves the live set before the memory goes, so the set never holds a dangling
// pointer.
void FreeObject(GdiObject* object) {
    TheHandles().objects.erase(object);
    delete object;
}

// Takes an object out of a context's selection, completing a deferred deletion.
void Deselect(BitmapRecord* bitmap) {
    if (!bitmap || bitmap->stock) return;
    bitmap->selectedInto = nullptr;
    if (bitmap->deletePending) FreeObject(bitmap);
}

// A font may sit in several contexts, so its deletion waits for the last one. With two holders,
// the first call brings selections from 2 to 1 and keeps the font; the second reaches 0 and frees
// it if deletion is pending.
void Deselect(FontRecord* font) {
    if (!font || font->stock) return;
    --font->selections;
    if (font->selections == 0 && font->deletePending) FreeObject(font);
}

}  // namespace

// The mutex is not recursive: the exported calls take it and the helpers in this namespace expect
// it to be held already. An exported call that locks must therefore not be called from another
// that holds the lock.
std::mutex& Lock() {
    static std::mutex* lock = new std::mutex;  // used until the process ends
    return *lock;
}

// Initialization is tried once; a failure is remembered as null and is not retried.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

BitmapRecord::~BitmapRecord() {
    if (!stock) std::free(pixels);
}

// The face is closed in the destructor body, before the fileBytes member is released, because
// FreeType reads from that memory for as long as the face is open.
FontRecord::~FontRecord() {
    if (face) FT_Done_Face(face);
}

GdiDeviceContext* LiveContext(HDC dc) {
    if (!dc) return nullptr;
    return TheHandles().contexts.count(dc) ? dc : nullptr;
}

BitmapRecord* LiveBitmap(HGDIOBJ object) {
    if (!object || !TheHandles().objects.count(object)) return nullptr;
    auto* bitmap = dynamic_cast<BitmapRecord*>(object);
    // A record awaiting deletion counts as dead to callers, so it can be neither selected again
    // nor deleted twice, although the context holding it still draws through its own pointer.
    return bitmap && !bitmap->deletePending ? bitmap : nullptr;
}

FontRecord* LiveFont(HGDIOBJ object) {
    if (!object || !TheHandles().objects.count(object)) return nullptr;
    auto* font = dynamic_cast<FontRecord*>(object);
    return font && !font->deletePending ? font : nullptr;
}

void AddLiveObject(GdiObject* object) { TheHandles().objects.insert(object); }

}  // namespace gdi

using namespace gdi;

HDC CreateCompatibleDC(HDC dc) {
    std::lock_guard<std::mutex> hold(Lock());
    // The context passed in is only checked for being live; no state is copied from it. Null is
    // accepted.
    if (dc && !LiveContext(dc)) return nullptr;
    auto* context = new GdiDeviceContext;
    context->bitmap = StockBitmap();
    context->font = StockFont();
    TheHandles().contexts.insert(context);
    return context;
}

BOOL DeleteDC(HDC dc) {
    std::lock_guard<std::mutex> hold(Lock());
    GdiDeviceContext* context = LiveContext(dc);
    if (!context) return FALSE;
    TheHandles().contexts.erase(context);
    // Deselecting may free an object whose deletion was waiting for this context. It has to happen
    // while the context still exists, since the pointers are read from it.
    Deselect(context->bitmap);
    Deselect(context->font);
    delete context;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
    // Cleared before any check, so every refusal leaves the caller with a null pixel pointer.
    if (bits) *bits = nullptr;
    std::lock_guard<std::mutex> hold(Lock());
    if (dc && !LiveContext(dc)) return nullptr;
    if (!info || usage != DIB_RGB_COLORS || section || offset) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // Only uncompressed 32-bit pixels are taken. A row is then exactly width x 4 bytes, already a
    // multiple of four, so no row padding is needed.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 32 ||
        header.biCompression != BI_RGB)
        return nullptr;
    const int64_t width = header.biWidth;
    // A negative height means the rows run top to bottom. Widening before the negation matters
    // because the lowest 32-bit value has no positive counterpart in 32 bits.
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height * 4 > kMaxSectionBytes)
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width * height), 4));
    if (!pixels) return nullptr;
    auto* bitmap = new BitmapRecord;
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->topDown = header.biHeight < 0;
    bitmap->pixels = pixels;
    AddLiveObject(bitmap);
    // The caller gets the record's own buffer, not a copy. It lasts until the bitmap is freed,
    // which for a bitmap deleted while selected is when it is deselected.
    if (bits) *bits = pixels;
    return bitmap;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::mutex> hold(Lock());
    GdiDeviceContext* context = LiveContext(dc);
    if (!context) return nullptr;
    if (BitmapRecord* bitmap = LiveBitmap(object)) {
        BitmapRecord* previous = context->bitmap;
        // Must come before the next check, which would otherwise refuse a bitmap already selected
        // into this very context.
        if (bitmap == previous) return previous;
        // A bitmap belongs to one context at a time, whereas fonts are merely counted. The stock
        // bitmap is exempt because every new context starts with it.
        if (!bitmap->stock && bitmap->selectedInto) return nullptr;
        if (!bitmap->stock) bitmap->selectedInto = context;
        context->bitmap = bitmap;
        Deselect(previous);  // the handle value is returned even when this completed its deletion
        return previous;
    }
    if (FontRecord* font = LiveFont(object)) {
        FontRecord* previous = context->font;
        if (font == previous) return previous;
        if (!font->stock) ++font->selections;
        context->font = font;
        Deselect(previous);
        return previous;
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> hold(Lock());
    if (BitmapRecord* bitmap = LiveBitmap(object)) {
        // Deleting a stock object reports success and leaves it in place, since other contexts may
        // hold it.
        if (bitmap->stock) return TRUE;
        if (bitmap->selectedInto) {
            // Still in use: the record is only marked, and Deselect frees it once the context lets
            // go.
            bitmap->deletePending = true;
            return TRUE;
        }
        FreeObject(bitmap);
        return TRUE;
    }
    if (FontRecord* font = LiveFont(object)) {
        if (font->stock) return TRUE;
        if (font->selections > 0) {
            font->deletePending = true;
            return TRUE;
        }
        FreeObject(font);
        return TRUE;
    }
    return FALSE;
}

int SetMapMode(HDC dc, int mode) {
    std::lock_guard<std::mutex> hold(Lock());
    GdiDeviceContext* context = LiveContext(dc);
    // Zero reports failure; MM_TEXT is the one mode accepted.
    if (!context || mode != MM_TEXT) return 0;
    const int previous = context->mapMode;
    context->mapMode = mode;
    return previous;
}

int GetDeviceCaps(HDC dc, int index) {
    std::lock_guard<std::mutex> hold(Lock());
    if (!LiveContext(dc)) return 0;
    return index == LOGPIXELSY ? 96 : 0;
}

// Computes number x numerator / denominator in 64 bits, rounding halves away from zero; -1 reports
// a zero denominator or a result out of range. It touches no shared state and so takes no lock.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const int64_t product = int64_t{number} * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    // Adding 1 before negating and again afterwards takes the magnitude without overflowing,
    // whatever the negative product.
    const uint64_t magnitude = product < 0 ? uint64_t(-(product + 1)) + 1 : uint64_t(product);
    const uint64_t divisor = denominator < 0 ? uint64_t(-(int64_t{denominator})) : uint64_t(denominator);
    // Half the divisor is added to round to nearest: for -7 x 1 / 2 the magnitude is (7 + 1) / 2 =
    // 4, giving -4.
    const uint64_t quotient = (magnitude + divisor / 2) / divisor;
    if (quotient > uint64_t{INT_MAX}) return -1;
    return negative ? -static_cast<int>(quotient) : static_cast<int>(quotient);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    std::lock_guard<std::mutex> hold(Lock());
    GdiDeviceContext* context = LiveContext(dc);
    if (!context) return CLR_INVALID;
    const COLORREF previous = context->textColor;
    // Keeping only the low 24 bits also means a stored color can never equal CLR_INVALID, so a
    // returned previous color is not mistaken for failure.
    context->textColor = color & 0xFFFFFF;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    std::lock_guard<std::mutex> hold(Lock());
    GdiDeviceContext* context = LiveContext(dc);
    if (!context) return CLR_INVALID;
    const COLORREF previous = context->bkColor;
    context->bkColor = color & 0xFFFFFF;
    return previous;
}

UINT SetTextAlign(HDC dc, UINT align) {
    std::lock_guard<std::mutex> hold(Lock());
    GdiDeviceContext* context = LiveContext(dc);
    // The drawing code places text from the left and top only, so any other alignment is refused
    // and the old one stays.
    if (!context || align != (TA_LEFT | TA_TOP | TA_NOUPDATECP)) return GDI_ERROR;
    const UINT previous = context->align;
    context->align = align;
    return previous;
}
