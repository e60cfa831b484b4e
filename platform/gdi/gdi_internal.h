// Records behind the GDI handles and the state the calls share. Everything here is used with
// the layer's lock held.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi {

// The one lock of the layer: objects, contexts, registered fonts and FreeType.
std::mutex& Lock();

// The FreeType library, made on first use; null when FreeType cannot start.
FT_Library Library();

struct BitmapRecord final : GdiBitmap {
    int width = 0;
    int height = 0;  // rows
    bool topDown = true;
    uint8_t* pixels = nullptr;  // width x height x 4 bytes
    HDC selectedInto = nullptr;
    bool stock = false;
    bool deletePending = false;
    ~BitmapRecord() override;

    uint8_t* Row(int y) const {
        const int row = topDown ? y : height - 1 - y;
        return pixels + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
    }
};

struct FontRecord final : GdiFont {
    std::shared_ptr<const std::vector<uint8_t>> fileBytes;  // keeps the face's memory alive
    FT_Face face = nullptr;  // null for the stock font
    bool emboldened = false;  // bold asked for and only a regular face registered
    int ascent = 0;  // pixels above the baseline in a cell
    int descent = 0;  // pixels below it
    int selections = 0;  // contexts holding it
    bool stock = false;
    bool deletePending = false;
    ~FontRecord() override;

    int CellHeight() const { return ascent + descent; }
};

}  // namespace gdi

struct GdiDeviceContext {
    gdi::BitmapRecord* bitmap = nullptr;
    gdi::FontRecord* font = nullptr;
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    UINT align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    int mapMode = MM_TEXT;
};

namespace gdi {

// The record behind a handle when it is live and of that kind, else null.
GdiDeviceContext* LiveContext(HDC dc);
BitmapRecord* LiveBitmap(HGDIOBJ object);
FontRecord* LiveFont(HGDIOBJ object);
// Makes a new object's handle live.
void AddLiveObject(GdiObject* object);

// A face of a registered file, as CreateFontW needs it.
struct FaceChoice {
    std::shared_ptr<const std::vector<uint8_t>> fileBytes;
    long index = 0;
    bool bold = false;
};

// The registered face for a face name (see gdi.h); false when no font is registered.
bool ChooseFace(const char16_t* faceName, bool bold, bool italic, FaceChoice* out);

// The real path of a file named the Windows way, resolved from the working directory with each
// component matched without regard to ASCII letter case; false when there is none.
bool ResolveFontPath(const char16_t* name, std::string* real);

// Family names are compared with ASCII and Latin-1 letters folded to lower case.
std::u16string FoldCase(std::u16string_view text);

}  // namespace gdi
