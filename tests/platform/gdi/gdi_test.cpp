/*
 * Checks a GDI-style text layer by registering font files, creating fonts and drawing into 32-bit
 * DIB sections whose pixels are read back directly. The fixture supplies a temporary Fonts folder
 * and keeps lists of registered names and created fonts for TearDown to undo. Canvas bundles a
 * memory context with its bitmap and remembers what was selected before, so that it can be taken
 * apart in the right order. A typical test installs a file, registers it, creates a font, selects
 * it into a Canvas, then measures or draws. Registrations outlive a Canvas, so tests that change
 * them midway must keep the fixture's list in step.
 */
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Tests copy or read the DejaVu files from this system folder, so those fonts must be installed
// there; copy_file throws when its source is missing.
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// Widens byte by byte, which is right for ASCII text only; a UTF-8 sequence would not be decoded.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A temporary folder of font files; every file registered through it is unregistered at the end,
// so each test starts with no font registered.
class GdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        fs::create_directory(folder_ / "Fonts");
    }
    void TearDown() override {
        // Each name still listed must be removable. A test that unregisters a name itself has to
        // take it off the list, or the second removal fails here.
        for (const std::u16string& name : registered_) EXPECT_TRUE(RemoveFontResourceW(name.c_str()));
        for (HFONT font : fonts_) DeleteObject(font);
    }

    // Copies a DejaVu file into Fonts/ under another name.
    fs::path Install(const char* source, const char* name) {
        // copy_file refuses to overwrite, so each name can be installed once per test.
        fs::copy_file(kDejaVu / source, folder_ / "Fonts" / name);
        return folder_ / "Fonts" / name;
    }
    // Registers a file by a Windows-style name of its own; returns the face count.
    int Register(const std::u16string& name) {
        const int faces = AddFontResourceW(name.c_str());
        // Failed registrations are left out, so TearDown does not try to remove them.
        if (faces > 0) registered_.push_back(name);
        return faces;
    }
    // The folder keeps its forward slashes while the rest uses backslashes, so the lookup must
    // accept both separators in one name.
    std::u16string WindowsName(const char* relative) { return Wide(folder_.string()) + u"\\" + Wide(relative); }

    HFONT Font(int pixels, bool bold, const char16_t* face) {
        // A negative height asks for the em height in pixels; a positive one would mean the whole
        // cell, including the room above and below.
        HFONT font = CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, face);
        if (font) fonts_.push_back(font);
        return font;
    }

    TempFolder temp_;
    // Initialised from temp_, so it must stay declared after it.
    fs::path folder_ = temp_.Path();
    std::vector<std::u16string> registered_;
    std::vector<HFONT> fonts_;
};

// A memory context with a selected DIB section, set up the way the glyph rasteriser does it.
struct Canvas {
    Canvas(int width, int height, bool topDown = true) : width(width), height(height) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes memory row 0 the top of the picture; a positive one makes it the
        // bottom.
        info.bmiHeader.biHeight = topDown ? -height : height;
        info.bmiHeader.biPlanes = 1;
        // At 4 bytes per pixel a row is exactly width * 4 bytes with no padding, which At relies
        // on.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<uint8_t*>(bits);
        previous = SelectObject(dc, bitmap);
        SetMapMode(dc, MM_TEXT);
        // White on black makes each colour byte equal to the glyph's coverage, so Ink can add
        // bytes up directly.
        SetTextColor(dc, 0xFFFFFF);
        SetBkColor(dc, 0);
        SetTextAlign(dc, 0);
    }
    ~Canvas() {
        // The font and the bitmap are deselected first, because an object still selected into a
        // context cannot simply be deleted; the context itself goes last.
        DropFont();
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Use(HFONT font) {
        HGDIOBJ old = SelectObject(dc, font);
        // Only the first replaced font is kept. Later calls get back a test's own font, which must
        // not take the place of the stock one.
        if (!stockFont) stockFont = old;
    }
    void DropFont() {
        // stockFont stays set, so a test may call this early and the destructor may repeat it.
        if (stockFont) SelectObject(dc, stockFont);
    }
    // memoryRow counts rows as stored, so in a bottom-up section row 0 is the bottom line of the
    // picture.
    const uint8_t* At(int x, int memoryRow) const { return pixels + (size_t(memoryRow) * width + x) * 4; }
    SIZE Extent(const std::u16string& text) const {
        // Starts at -1, so a call that stores nothing cannot pass for a real measurement.
        SIZE size{-1, -1};
        EXPECT_TRUE(GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size));
        return size;
    }
    bool Draw(int x, int y, const std::u16string& text) const {
        return ExtTextOutW(dc, x, y, ETO_OPAQUE, nullptr, text.c_str(), UINT(text.size()), nullptr);
    }
    // The sum of the blue bytes in a box of memory rows.
    long Ink(int x0, int row0, int x1, int row1) const {
        long sum = 0;
        for (int r = row0; r < row1; ++r)
            for (int x = x0; x < x1; ++x) sum += At(x, r)[0];
        return sum;
    }

    int width, height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    HGDIOBJ stockFont = nullptr;
    uint8_t* pixels = nullptr;
};

// Halves round away from zero: 1 * 1 / 2 gives 1 and 3 * 1 / -2 gives -2. INT_MAX * 2 / 2 needs a
// product wider than 32 bits to come back as INT_MAX. A result that does not fit, or a zero
// divisor, gives -1.
TEST(GdiMulDivTest, RoundsToNearestWithWideProduct) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {12, 96, 72, 16}, {10, 96, 72, 13}, {-12, 96, 72, -16},       {1, 1, 2, 1},        {-1, 1, 2, -1},
        {3, 1, -2, -2},   {5, 1, 3, 2},     {INT_MAX, 2, 2, INT_MAX}, {INT_MAX, 2, 1, -1}, {7, 8, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST_F(GdiTest, RegistersFilesByWindowsNamesIgnoringCase) {
    Install("DejaVuSans.ttf", "HUD Font.TTF");
    EXPECT_EQ(AddFontResourceW(WindowsName("Fonts\\Missing.TTF").c_str()), 0);
    EXPECT_EQ(Register(WindowsName("fonts\\hud FONT.ttf")), 1);

    // Relative names start at the working directory; a second registration counts up.
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is put back before the test goes
    // on.
    fs::current_path(folder_);
    // Called directly rather than through Register, because the next line removes this second
    // registration. The first one stays for the font below and for TearDown.
    EXPECT_EQ(AddFontResourceW(u"FONTS\\Hud Font.ttf"), 1);
    EXPECT_TRUE(RemoveFontResourceW(u".\\fonts\\HUD FONT.TTF"));
    EXPECT_FALSE(RemoveFontResourceW(u"Fonts\\Missing.ttf"));
    fs::current_path(before);

    ASSERT_NE(Font(16, false, u"DejaVu Sans"), nullptr);
}

TEST_F(GdiTest, FontCreationFailsWithNothingRegistered) {
    EXPECT_EQ(Font(16, false, u"DejaVu Sans"), nullptr);
    Install("DejaVuSans.ttf", "a.ttf");
    ASSERT_EQ(Register(WindowsName("Fonts\\a.ttf")), 1);
    EXPECT_NE(Font(16, false, u"DejaVu Sans"), nullptr);
    ASSERT_TRUE(RemoveFontResourceW(registered_.back().c_str()));
    // The name is already unregistered; leaving it listed would make TearDown fail.
    registered_.clear();
    EXPECT_EQ(Font(16, false, u"DejaVu Sans"), nullptr);
}

// The family named is chosen whatever was registered first; an unknown name takes the first
// registered file. A monospaced face gives "W" and "i" the same advance.
TEST_F(GdiTest, ChoosesFaceByFamilyNameWithFirstRegisteredAsFallback) {
    Install("DejaVuSansMono.ttf", "Mono.ttf");
    Install("DejaVuSans.ttf", "Sans.ttf");
    struct Case {
        const char* first;
        const char16_t* face;
        bool monospaced;
    } cases[] = {
        {"Mono.ttf", u"dejavu SANS", false},     {"Mono.ttf", u"No Such Face", true},  {"Mono.ttf", nullptr, true},
        {"Sans.ttf", u"DEJAVU sans mono", true}, {"Sans.ttf", u"No Such Face", false},
    };
    for (const Case& c : cases) {
        // Both files are registered in each case and only their order changes, so a difference in
        // the result comes from the requested name or from the fallback.
        const std::string second = std::string(c.first) == "Mono.ttf" ? "Sans.ttf" : "Mono.ttf";
        ASSERT_EQ(Register(WindowsName((std::string("Fonts\\") + c.first).c_str())), 1);
        ASSERT_EQ(Register(WindowsName(("Fonts\\" + second).c_str())), 1);
        Canvas canvas(64, 64);
        HFONT font = Font(16, false, c.face);
        ASSERT_NE(font, nullptr);
        canvas.Use(font);
        // With Mono.ttf first, "No Such Face" must give equal advances, while "dejavu SANS" must
        // still find the proportional face.
        EXPECT_EQ(canvas.Extent(u"W").cx == canvas.Extent(u"i").cx, c.monospaced) << c.first;
        canvas.DropFont();
        // Clears the registrations so that the next case decides anew which file comes first.
        for (const std::u16string& name : registered_) EXPECT_TRUE(RemoveFontResourceW(name.c_str()));
        registered_.clear();
    }
}

TEST_F(GdiTest, ExtentsGiveAdvanceAndCellHeight) {
    Install("DejaVuSans.ttf", "Sans.ttf");
    ASSERT_EQ(Register(WindowsName("Fonts\\Sans.ttf")), 1);
    Canvas canvas(64, 64);
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels.
    const int height = MulDiv(12, GetDeviceCaps(canvas.dc, LOGPIXELSY), 72);
    ASSERT_EQ(height, 16);
    canvas.Use(Font(height, false, u"DejaVu Sans"));
    const SIZE w = canvas.Extent(u"W"), i = canvas.Extent(u"i"), wi = canvas.Extent(u"Wi");
    EXPECT_GT(w.cx, i.cx);
    EXPECT_GT(i.cx, 0);
    // Advances are whole pixels that add up, with no kerning between the two letters.
    EXPECT_EQ(wi.cx, w.cx + i.cx);
    EXPECT_EQ(w.cy, i.cy);
    // The cell holds the em height plus the face's room above and below it.
    EXPECT_GE(w.cy, height);
    EXPECT_LT(w.cy, 2 * height);

    canvas.Use(Font(2 * height, false, u"DejaVu Sans"));
    // Ascent and descent are rounded to pixels at each size, so double the height may be off by
    // one.
    EXPECT_NEAR(canvas.Extent(u"W").cy, 2 * w.cy, 1);
}

// White on black: the cell is painted black, the glyph's coverage lands in the blue, green and
// red bytes inside the cell only, its cell's top at y in a top-down section (the bottom-up
// section holds the same picture upside down).
TEST_F(GdiTest, ExtTextOutPaintsTheCellAtItsPlace) {
    Install("DejaVuSans.ttf", "Sans.ttf");
    ASSERT_EQ(Register(WindowsName("Fonts\\Sans.ttf")), 1);
    HFONT font = Font(16, false, u"DejaVu Sans");
    ASSERT_NE(font, nullptr);
    for (const bool topDown : {true, false}) {
        Canvas canvas(2048, 256, topDown);
        ASSERT_NE(canvas.pixels, nullptr);
        // 0x40 is neither the background's black nor the text's white, so a write outside the cell
        // shows up, in the fourth byte too.
        std::memset(canvas.pixels, 0x40, size_t(2048) * 256 * 4);
        canvas.Use(font);
        const SIZE cell = canvas.Extent(u"W");
        const int x = 100, y = 50;
        ASSERT_TRUE(canvas.Draw(x, y, u"W"));

        int inkTop = INT_MAX, inkBottom = -1, full = 0, zero = 0;
        for (int py = 0; py < 256; ++py) {
            const int row = topDown ? py : 255 - py;
            for (int px = 0; px < 2048; ++px) {
                const uint8_t* p = canvas.At(px, row);
                const bool inside = px >= x && px < x + cell.cx && py >= y && py < y + cell.cy;
                if (!inside) {
                    ASSERT_TRUE(p[0] == 0x40 && p[1] == 0x40 && p[2] == 0x40 && p[3] == 0x40) << px << "," << py;
                    continue;
                }
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << px << "," << py;
                // Counts nearly solid pixels, while the next line counts pure background; both
                // must occur for the cell to hold a real glyph on black.
                full += p[0] >= 250;
                zero += p[0] == 0;
                if (p[0]) {
                    inkTop = std::min(inkTop, py);
                    inkBottom = std::max(inkBottom, py);
                }
            }
        }
        EXPECT_GT(full, 10);
        EXPECT_GT(zero, 10);
        // A capital sits on the baseline, in the upper part of the cell, the descent below it.
        EXPECT_LT(inkTop, y + cell.cy / 3);
        EXPECT_GT(inkBottom, y + cell.cy / 2);
        EXPECT_LT(inkBottom, y + cell.cy - 1);
        // The next pass selects the same font into a new canvas, so it is released from this one
        // first.
        canvas.DropFont();
    }
}

TEST_F(GdiTest, ExtTextOutUsesTextAndBackgroundColours) {
    Install("DejaVuSans.ttf", "Sans.ttf");
    ASSERT_EQ(Register(WindowsName("Fonts\\Sans.ttf")), 1);
    Canvas canvas(128, 64);
    canvas.Use(Font(32, false, u"DejaVu Sans"));
    // Colour values keep red in the lowest byte, while the section stores blue, green, red;
    // 0x0000FF therefore appears in p[2]. Each setter returns the colour it replaces, here the
    // ones the Canvas constructor set.
    EXPECT_EQ(SetTextColor(canvas.dc, 0x0000FF), 0xFFFFFFu);  // red
    EXPECT_EQ(SetBkColor(canvas.dc, 0x00FF00), 0u);  // green
    ASSERT_TRUE(canvas.Draw(0, 0, u"I"));
    const SIZE cell = canvas.Extent(u"I");
    int red = 0, green = 0;
    for (int y = 0; y < cell.cy; ++y) {
        for (int x = 0; x < cell.cx; ++x) {
            const uint8_t* p = canvas.At(x, y);
            EXPECT_EQ(p[0], 0);
            // Red text over green gives red = coverage and green = 255 - coverage, so coverage 100
            // leaves 100 and 155. The blend must round so that the sum stays exact.
            EXPECT_EQ(p[1] + p[2], 255);  // the blend of the two colours
            red += p[2] == 255;
            green += p[1] == 255;
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(green, 0);
}

// Bold from a registered bold face and bold made up from the regular one are both heavier.
TEST_F(GdiTest, BoldIsHeavier) {
    Install("DejaVuSans.ttf", "Sans.ttf");
    Install("DejaVuSans-Bold.ttf", "Sans-Bold.ttf");
    // Both files are on disk in both passes; only the registration decides whether a real bold
    // face is available.
    for (const bool boldFaceRegistered : {true, false}) {
        ASSERT_EQ(Register(WindowsName("Fonts\\Sans.ttf")), 1);
        if (boldFaceRegistered) {
            ASSERT_EQ(Register(WindowsName("Fonts\\Sans-Bold.ttf")), 1);
        }
        Canvas canvas(256, 64);
        long ink[2];
        LONG advance[2];
        // The bool also serves as the array index: 0 holds the regular result, 1 the bold one.
        for (const bool bold : {false, true}) {
            HFONT font = Font(24, bold, u"DejaVu Sans");
            ASSERT_NE(font, nullptr);
            canvas.Use(font);
            advance[bold] = canvas.Extent(u"l").cx;
            ASSERT_TRUE(canvas.Draw(0, 0, u"llll"));
            ink[bold] = canvas.Ink(0, 0, 256, 64);
            canvas.DropFont();
        }
        EXPECT_GE(advance[1], advance[0]) << boldFaceRegistered;
        // Bold must lay down over a quarter more ink: if regular sums to 20000, bold has to exceed
        // 25000.
        EXPECT_GT(ink[1], ink[0] * 5 / 4) << boldFaceRegistered;
        for (const std::u16string& name : registered_) EXPECT_TRUE(RemoveFontResourceW(name.c_str()));
        registered_.clear();
    }
}

// Characters the face lacks draw its missing-glyph box and still advance.
TEST_F(GdiTest, MissingCharacterDrawsTheMissingGlyph) {
    Install("DejaVuSans.ttf", "Sans.ttf");
    ASSERT_EQ(Register(WindowsName("Fonts\\Sans.ttf")), 1);
    Canvas a(64, 64), b(64, 64);
    HFONT font = Font(16, false, u"DejaVu Sans");
    a.Use(font);
    b.Use(font);
    const SIZE cell = a.Extent(u"\u4E2D");
    EXPECT_GT(cell.cx, 0);
    EXPECT_EQ(cell.cy, a.Extent(u"W").cy);
    ASSERT_TRUE(a.Draw(4, 4, u"\u4E2D"));
    ASSERT_TRUE(b.Draw(4, 4, u"\u4E01"));
    // More ink than ten solid pixels would give, so the box is really drawn; the next check shows
    // that none of it falls outside the cell.
    EXPECT_GT(a.Ink(4, 4, 4 + cell.cx, 4 + cell.cy), 255 * 10);
    EXPECT_EQ(a.Ink(0, 0, 64, 64), a.Ink(4, 4, 4 + cell.cx, 4 + cell.cy));
    // Two different missing characters must give identical pictures, since both fall back to the
    // same glyph.
    EXPECT_EQ(std::memcmp(a.pixels, b.pixels, 64 * 64 * 4), 0);
    a.DropFont();
    b.DropFont();
}

// Deleting a selected font waits for its deselection; handles that are gone are refused.
TEST_F(GdiTest, ObjectsAndHandlesFollowTheirLifetime) {
    Install("DejaVuSans.ttf", "Sans.ttf");
    ASSERT_EQ(Register(WindowsName("Fonts\\Sans.ttf")), 1);
    Canvas canvas(64, 64);
    // Created without the Font helper, because the test deletes it and TearDown must not be handed
    // a dead handle.
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, VARIABLE_PITCH, u"DejaVu Sans");
    ASSERT_NE(font, nullptr);
    canvas.Use(font);
    // Reports success at once, though the font lives on until DropFont deselects it. After that
    // the handle is dead, so a second delete and a new selection both fail.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(canvas.Draw(0, 0, u"A"));  // still selected, still usable
    canvas.DropFont();
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(SelectObject(canvas.dc, font), nullptr);

    // The stock font draws nothing; a second context cannot take a bitmap already selected.
    SIZE size{};
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc, u"A", 1, &size));
    HDC other = CreateCompatibleDC(canvas.dc);
    // The bitmap is still selected into the canvas's context, and it can be in one context at a
    // time.
    EXPECT_EQ(SelectObject(other, canvas.bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(other));
    EXPECT_EQ(SetTextColor(other, 0), CLR_INVALID);

    // Only 32-bit BI_RGB sections of sane sizes are made.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Preset to a non-null address, so the check below proves that a failed call stores null.
    void* bits = &info;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    info.bmiHeader.biBitCount = 32;
    // INT_MIN has no positive counterpart in an int, so the row count cannot be found by negating
    // it. The width and bit depth are valid here, leaving the height as the reason for refusal.
    info.bmiHeader.biHeight = INT_MIN;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // The height becomes valid again below, so the zero width alone must cause the failure.
    info.bmiHeader.biWidth = 0;
    info.bmiHeader.biHeight = -16;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// Several threads drawing at once get the same pixels as one thread alone.
TEST_F(GdiTest, DrawsFromSeveralThreads) {
    Install("DejaVuSans.ttf", "Sans.ttf");
    ASSERT_EQ(Register(WindowsName("Fonts\\Sans.ttf")), 1);
    const std::u16string text = u"The quick brown fox 0123";
    // Each run makes its own context, bitmap and font, so threads share just the registered file
    // and whatever the library keeps behind it. The font is not made with Font, whose list has no
    // lock.
    auto render = [&](std::vector<uint8_t>* out) {
        Canvas canvas(512, 64);
        HFONT font = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, u"DejaVu Sans");
        canvas.Use(font);
        // Each draw repaints the same cells opaquely, so twenty rounds leave the picture of one
        // while giving the threads more chance to overlap.
        for (int i = 0; i < 20; ++i) canvas.Draw(2, 2, text);
        // Copies the pixels out while the bitmap that owns them still exists.
        out->assign(canvas.pixels, canvas.pixels + 512 * 64 * 4);
        canvas.DropFont();
        DeleteObject(font);
    };
    std::vector<uint8_t> reference;
    render(&reference);
    // Sized before the threads start and not resized afterwards, so the pointers handed to them
    // stay valid.
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) threads.emplace_back(render, &result);
    for (std::thread& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, reference);
}

// Files that are not fonts, and damaged fonts, are refused or drawn without harm.
TEST_F(GdiTest, DamagedFontFilesFailCleanly) {
    std::ifstream in(kDejaVu / "DejaVuSans.ttf", std::ios::binary);
    const std::vector<char> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The damage loop below indexes into the first 4096 bytes, so the file must be longer than
    // that.
    ASSERT_GT(font.size(), 4096u);
    auto write = [&](const std::vector<char>& bytes) {
        std::ofstream out(folder_ / "Fonts" / "Bad.ttf", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    };
    // From no bytes at all, through plain text and an 8-byte header announcing 16 tables that
    // never follow, to the real font cut after 12 and 400 bytes.
    const std::vector<std::vector<char>> refused = {
        {},
        std::vector<char>(1000, 'x'),
        {0, 1, 0, 0, 0, 0x10, 0, 0},
        std::vector<char>(font.begin(), font.begin() + 12),
        std::vector<char>(font.begin(), font.begin() + 400),
    };
    for (const auto& bytes : refused) {
        write(bytes);
        EXPECT_EQ(AddFontResourceW(WindowsName("Fonts\\Bad.ttf").c_str()), 0) << bytes.size();
    }
    EXPECT_EQ(AddFontResourceW(WindowsName("Fonts").c_str()), 0);  // a folder

    // The fixed seed makes the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    Canvas canvas(256, 64);
    int drawn = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<char> bytes = font;
        const size_t span = round % 2 ? bytes.size() : 4096;  // the table directory and early tables
        for (int k = 0; k < 16; ++k) bytes[random() % span] = char(random());
        // Rounds 0, 3, 6 and so on also lose the second half of the file, so tables may point past
        // its end.
        if (round % 3 == 0) bytes.resize(bytes.size() / 2);
        write(bytes);
        // A refusal is a valid outcome here, as is a null font below; what matters is that neither
        // path crashes.
        if (Register(WindowsName("Fonts\\Bad.ttf")) == 0) continue;
        // Sizes run from 8 to 31 pixels, and odd rounds ask for bold. If the damage changed the
        // family name, the fallback still picks this file, the only one registered.
        if (HFONT f = Font(8 + round % 24, round % 2, u"DejaVu Sans")) {
            canvas.Use(f);
            SIZE size{};
            // The results are ignored because damaged data may fail to measure or draw; the calls
            // just have to return.
            GetTextExtentPoint32W(canvas.dc, u"AWgj\u00E9\u4E2D", 6, &size);
            canvas.Draw(0, 0, u"AWgj\u00E9\u4E2D");
            canvas.DropFont();
            ++drawn;
        }
        // Unregistered before the next round writes new contents under the same name, and popped
        // so that TearDown does not remove it again.
        EXPECT_TRUE(RemoveFontResourceW(registered_.back().c_str()));
        registered_.pop_back();
    }
    EXPECT_GT(drawn, 0);  // some damaged files still load and are drawn from
}

}  // namespace
