// Fonts: the HUD font is Debian's DejaVu Sans, written under the game's own name with its em
// enlarged, so that a font's cell (ascent plus descent) is kHudCellPerEm of the size it is made
// at. The screens place lines of text at fixed offsets that fit such a compact face: the select
// menu's statistics 15 pixels apart in its 15-point font, the race standings 10 apart in its
// 9-point font. Glyph outlines, hinting and metrics all scale with the em: the face only
// renders smaller at a given size.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

constexpr const char* kHudSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr double kHudCellPerEm = 0.72;

uint32_t FontU32(const std::vector<char>& b, size_t at) {
    return (uint32_t{static_cast<uint8_t>(b[at])} << 24) | (uint32_t{static_cast<uint8_t>(b[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(b[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(b[at + 3])};
}
uint16_t FontU16(const std::vector<char>& b, size_t at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}
void PutFontU16(std::vector<char>& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v & 0xFF);
}
void PutFontU32(std::vector<char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
// The TrueType checksum: the sum of the big-endian 32-bit words, the last one padded with zeros.
uint32_t FontChecksum(const std::vector<char>& b, size_t at, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < length ? static_cast<uint8_t>(b[at + i + k]) : 0u);
        sum += word;
    }
    return sum;
}

// Raises the em of a TrueType file (the 'head' table's unitsPerEm) so that the Windows cell
// (OS/2 usWinAscent + usWinDescent) is kHudCellPerEm of it, and brings the checksums up to
// date. False when the file is not such a font.
bool MakeCompactFace(std::vector<char>& font, std::string& error) {
    if (font.size() < 12) return error = "too short", false;
    const size_t tables = FontU16(font, 4);
    if (12 + tables * 16 > font.size()) return error = "bad table directory", false;
    size_t head = 0, headLength = 0, headRecord = 0, os2 = 0, os2Length = 0;
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = 12 + i * 16;
        const uint32_t tag = FontU32(font, record);
        const size_t offset = FontU32(font, record + 8), length = FontU32(font, record + 12);
        if (offset > font.size() || length > font.size() - offset) return error = "table outside the file", false;
        if (tag == 0x68656164u) {  // 'head'
            head = offset;
            headLength = length;
            headRecord = record;
        } else if (tag == 0x4F532F32u) {  // 'OS/2'
            os2 = offset;
            os2Length = length;
        }
    }
    // head: checkSumAdjustment at 8, unitsPerEm at 18; OS/2: usWinAscent at 74, usWinDescent at 76.
    if (headLength < 54 || os2Length < 78) return error = "no head or OS/2 table", false;
    const double cell = FontU16(font, os2 + 74) + FontU16(font, os2 + 76);
    const long em = std::lround(cell / kHudCellPerEm);
    if (cell <= 0 || em < 16 || em > 16384) return error = "unexpected metrics", false;
    PutFontU16(font, head + 18, static_cast<uint16_t>(em));
    PutFontU32(font, head + 8, 0);
    PutFontU32(font, headRecord + 4, FontChecksum(font, head, headLength));
    PutFontU32(font, head + 8, 0xB1B0AFBAu - FontChecksum(font, 0, font.size()));
    return true;
}

}  // namespace

void WriteFonts(Output& out) {
    std::ifstream in(kHudSource, std::ios::binary);
    if (!in) {
        out.errors.push_back(std::string("missing ") + kHudSource + " (package fonts-dejavu-core)");
        return;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!MakeCompactFace(bytes, error)) {
        out.errors.push_back(std::string(kHudSource) + ": " + error);
        return;
    }
    vzFileWriter writer(u"Fonts\\HUD Font.TTF");
    if (!writer.IsOpen()) {
        out.errors.push_back("cannot write Fonts\\HUD Font.TTF");
        return;
    }
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace demodata
