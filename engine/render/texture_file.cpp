/*
 * Turns the bytes of a ".VZT" stream into a CPU-side description with its mip levels, and holds
 * the pixel format arithmetic that reading and uploading share. One table ties engine codes to
 * Direct3D formats and bit counts, and the pitch, row and size functions build on it. The reader
 * walks the stream strictly in order, since a level's position follows from the byte counts before
 * it, and it marks the result valid only at the very end. Levels may be short or carry a wider
 * pitch than needed; the copy functions even that out when the pixels go to a texture. The format
 * choosers are separate from this path and only query the device through vzFormatSupport.
 */
#include "engine/render/texture_file.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "platform/d3dx/d3dx9_surface.h"

namespace {

// One row per engine pixel code. A bit count of 0 means that no pitch or size can be computed for
// the format.
struct FormatRow {
    D3DFORMAT d3d;
    int32_t bits;
};

// The index is the vzPixelFormat code, so the order must follow that enum. For the DXT rows the
// count is bits per texel of width over a whole block row, not per texel: 4 texels at 16 bits give
// DXT1's 8-byte block, and at 32 bits the 16-byte block of DXT3 and DXT5.
constexpr FormatRow kFormats[] = {
    {D3DFMT_A8R8G8B8, 32},     {D3DFMT_X8R8G8B8, 32},     {D3DFMT_R8G8B8, 24}, {D3DFMT_A8, 8},
    {D3DFMT_DXT1, 16},         {D3DFMT_DXT3, 32},         {D3DFMT_DXT5, 32},   {D3DFMT_R32F, 0},
    {D3DFMT_A16B16G16R16F, 0}, {D3DFMT_A32B32G32R32F, 0}, {D3DFMT_D32, 0},     {D3DFMT_D24S8, 0},
    {D3DFMT_D16, 0},
};
constexpr int32_t kFormatCount = static_cast<int32_t>(sizeof(kFormats) / sizeof(kFormats[0]));

bool IsDxt(int32_t code) { return code == kPixelDXT1 || code == kPixelDXT3 || code == kPixelDXT5; }

// The list is in order of preference; the first format the device takes wins, and later ones are
// not asked about.
D3DFORMAT FirstAccepted(vzFormatSupport& device, uint32_t usage, uint32_t type, std::initializer_list<D3DFORMAT> list) {
    for (D3DFORMAT f : list)
        if (device.CheckFormat(usage, type, f)) return f;
    return D3DFMT_UNKNOWN;
}

// The largest level 0 a file may ask for, on either side: beyond what any device makes (the
// driver's own limit is no larger).
constexpr int32_t kMaxTextureExtent = 65536;

// A power of two has a single bit set, so v & (v - 1) clears it to 0: 64 & 63 is 0, while 96 & 95
// is 64. Zero and negative values are ruled out first.
bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Counts halvings of the longer side down to 1, plus level 0 itself: 256x64 gives 9 levels.
int32_t ChainLength(int32_t width, int32_t height) {
    int32_t n = 1;
    for (int32_t m = width > height ? width : height; m > 1; m >>= 1) ++n;
    return n;
}

// The shorter side reaches 1 before the longer one and stays there: a height of 64 at level 7
// shifts to 0 and becomes 1.
int32_t LevelExtent(int32_t size, int32_t level) {
    const int32_t v = size >> level;
    return v > 0 ? v : 1;
}

}  // namespace

D3DFORMAT PixelFormatToD3D(int32_t code) {
    if (code < 0 || code >= kFormatCount) return D3DFMT_UNKNOWN;
    return kFormats[code].d3d;
}

int32_t D3DToPixelFormat(D3DFORMAT format) {
    // The table has no row for D3DFMT_UNKNOWN or for fallback formats such as D3DFMT_R5G6B5, so
    // those come back as kPixelUnknown.
    for (int32_t i = 0; i < kFormatCount; ++i)
        if (kFormats[i].d3d == format) return i;
    return kPixelUnknown;
}

int32_t PixelFormatBits(int32_t code) {
    if (code < 0 || code > kPixelDXT5) return 0;
    return kFormats[code].bits;
}

// Computed in 64 bits so that bits times width cannot overflow for a large width. A DXT1 row 5
// texels wide needs (5 + 3) / 4 = 2 blocks, or 16 bytes; a 24-bit row of 5 pixels needs 15 bytes,
// with no alignment padding.
uint64_t PixelFormatPitch(int32_t code, int32_t width) {
    if (width < 0 || PixelFormatBits(code) == 0) return 0;
    if (IsDxt(code)) {
        const uint64_t blocks = (static_cast<uint64_t>(width) + 3) / 4;
        return (blocks > 0 ? blocks : 1) * (code == kPixelDXT1 ? 8u : 16u);
    }
    return static_cast<uint64_t>(PixelFormatBits(code)) * static_cast<uint64_t>(width) / 8;
}

// Rows times pitch, with DXT heights rounded up to whole block rows: a 10x10 DXT1 level has 3 rows
// of 24 bytes, 72 in total.
uint64_t PixelFormatLevelSize(int32_t code, int32_t width, int32_t height) {
    if (height < 0) return 0;
    uint64_t rows = static_cast<uint64_t>(height);
    if (IsDxt(code)) {
        rows = (rows + 3) / 4;
        if (rows == 0) rows = 1;
    }
    return PixelFormatPitch(code, width) * rows;
}

// Each list begins with the requested format itself, except the one for D3DFMT_A8, which tries
// D3DFMT_L8 first. The result can therefore have another layout than was asked for, and a caller
// must compare before copying bytes straight in.
D3DFORMAT ChooseTextureFormat(vzFormatSupport& device, uint32_t usage, uint32_t type, D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8:
        return FirstAccepted(device, usage, type,
                             {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_R5G6B5});
    case D3DFMT_A8R8G8B8:
        return FirstAccepted(device, usage, type,
                             {D3DFMT_A8R8G8B8, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_A4R4G4B4, D3DFMT_DXT1});
    case D3DFMT_X8R8G8B8:
        return FirstAccepted(device, usage, type,
                             {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_R5G6B5});
    case D3DFMT_A8: return FirstAccepted(device, usage, type, {D3DFMT_L8, D3DFMT_A8});
    case D3DFMT_D32: return FirstAccepted(device, usage, type, {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D16});
    case D3DFMT_D24S8: return FirstAccepted(device, usage, type, {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D16});
    case D3DFMT_D16: return FirstAccepted(device, usage, type, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32});
    case D3DFMT_A16B16G16R16F: return FirstAccepted(device, usage, type, {D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F});
    case D3DFMT_R32F:
        return FirstAccepted(device, usage, type,
                             {D3DFMT_R32F, D3DFMT_R16F, D3DFMT_L16, D3DFMT_L8, D3DFMT_A8, D3DFMT_A8R8G8B8});
    case D3DFMT_A32B32G32R32F: return FirstAccepted(device, usage, type, {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F});
    case D3DFMT_DXT1:
        return FirstAccepted(device, usage, type,
                             {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5});
    case D3DFMT_DXT3:
        return FirstAccepted(device, usage, type, {D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4});
    case D3DFMT_DXT5:
        return FirstAccepted(device, usage, type, {D3DFMT_DXT5, D3DFMT_DXT3, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4});
    default: return D3DFMT_UNKNOWN;
    }
}

// The fallback order is the same as in ChooseTextureFormat, but a candidate must pass two tests:
// being usable as a depth-stencil surface and matching the render target. One that passes only the
// first is skipped and the search goes on.
D3DFORMAT ChooseDepthFormat(vzFormatSupport& device, D3DFORMAT renderTarget, D3DFORMAT depth) {
    static constexpr D3DFORMAT kD32[] = {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D16};
    static constexpr D3DFORMAT kD24S8[] = {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D16};
    static constexpr D3DFORMAT kD16[] = {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32};
    const D3DFORMAT* list = depth == D3DFMT_D32     ? kD32
                            : depth == D3DFMT_D24S8 ? kD24S8
                            : depth == D3DFMT_D16   ? kD16
                                                    : nullptr;
    if (!list) return D3DFMT_UNKNOWN;
    // The bound 3 is the length of each list above; a longer list needs a new bound.
    for (int i = 0; i < 3; ++i)
        if (device.CheckFormat(kUsageDepthStencil, kResourceSurface, list[i]) &&
            device.CheckDepthMatch(renderTarget, list[i]))
            return list[i];
    return D3DFMT_UNKNOWN;
}

// Tests the allocated size, not the image size. Direct3D 9 devices with only conditional support
// for other sizes demand clamp addressing and no mipmapping for them.
bool vzTextureFile::NeedsClamp() const { return !IsPowerOfTwo(width) || !IsPowerOfTwo(height); }

// The inverse of CodeFromFormatByte below; a format added to one must be added to the other.
int32_t TextureFileFormatByte(int32_t code) {
    switch (code) {
    case kPixelA8R8G8B8: return 0;
    case kPixelR8G8B8: return 5;
    case kPixelDXT1: return 8;
    case kPixelDXT3: return 9;
    case kPixelDXT5: return 10;
    default: return -1;
    }
}

namespace {

int32_t CodeFromFormatByte(uint8_t b) {
    switch (b) {
    case 0: return kPixelA8R8G8B8;
    case 5: return kPixelR8G8B8;
    case 8: return kPixelDXT1;
    case 9: return kPixelDXT3;
    case 10: return kPixelDXT5;
    default: return -1;
    }
}

// Returns a fresh description, so nothing read before the failure reaches the caller.
vzTextureFile Invalid(const vzString& name) {
    LogPrint("%s is not a valid texture", name);
    return vzTextureFile();
}

}  // namespace

vzTextureFile ReadTextureFile(vzStream& stream, const vzString& name) {
    // Only a first cut before the magic is read; the full 44-byte header is checked once its
    // fields have been taken.
    if (stream.size < 10) return Invalid(name);
    const uint8_t m0 = stream.ReadByte(), m1 = stream.ReadByte(), m2 = stream.ReadByte();
    if (m0 != 'V' || m1 != 'Z' || m2 != '2') return Invalid(name);
    if (stream.ReadInt() != 2) return Invalid(name);
    if (stream.ReadInt() != 1) {
        LogPrintLevel1("Multiframe texture %s is not supported", name);
        return vzTextureFile();
    }

    vzTextureFile file;
    file.name = name;
    file.lodValue = stream.ReadFloat();
    // The ignored fields still have to be consumed, here and after the image height, or the fields
    // behind them would be read from the wrong offsets.
    stream.Skip(4);
    file.imageWidth = stream.ReadInt();
    file.imageHeight = stream.ReadInt();
    stream.ReadInt();
    const int32_t code = CodeFromFormatByte(stream.ReadByte());
    if (code < 0) return vzTextureFile();  // not a format of these files: nothing, silently
    file.format = code;
    const int32_t levelCount = stream.ReadInt();
    int32_t w = stream.ReadInt();
    int32_t h = stream.ReadInt();
    file.width = w;
    file.height = h;

    // The header must be whole, level 0 must be a texture some device can make, and the level
    // count must fit its mip chain (0 asks for the whole chain).
    if (stream.size < 44 || stream.Tell() != 44) return Invalid(name);
    // Checked before any level is sized. With both sides between 1 and 65536 the chain has at most
    // 17 levels, so the shifts in LevelExtent stay well below 32.
    if (w <= 0 || h <= 0 || w > kMaxTextureExtent || h > kMaxTextureExtent) return Invalid(name);
    // For 256x64 a count of 9 passes and 10 is refused, which also bounds the reserve below.
    if (levelCount < 0 || levelCount > ChainLength(w, h)) return Invalid(name);
    file.levelCount = levelCount;

    file.levels.reserve(static_cast<size_t>(levelCount));
    for (int32_t i = 0; i < levelCount; ++i) {
        const int32_t s = stream.ReadInt();
        if (s < 0) return Invalid(name);
        vzTextureLevel level;
        // A later level can come with a side of 0. It then keeps no size or pixels, but its bytes
        // are still skipped and it keeps its place, because the position in levels is the mip
        // index.
        if (w > 0 && h > 0) {
            level.width = w;
            level.height = h;
        }
        const uint64_t tight = level.width > 0 ? PixelFormatLevelSize(code, level.width, level.height) : 0;
        const uint32_t rows = PixelFormatRows(code, level.height);
        // More bytes than the level needs, in whole rows and all in the file: the rows were
        // dumped at a device's pitch.
        const int64_t remaining = std::max<int64_t>(stream.Remaining(), 0);
        uint64_t pitch = PixelFormatPitch(code, level.width);
        // Example: a 100x50 RGB level needs 50 rows of 300 bytes, 15000 in total. A count of 15200
        // divides evenly into 50 rows, so the pitch becomes 304; 15210 does not, so the pitch
        // stays 300 and the surplus is skipped.
        if (rows > 0 && static_cast<uint64_t>(s) > tight && s % rows == 0 && s <= remaining)
            pitch = static_cast<uint64_t>(s) / rows;
        level.pitch = static_cast<uint32_t>(pitch);
        // The smallest of the three limits the allocation, so a huge byte count in a short file
        // cannot reserve more than the file still holds.
        const int64_t keep = std::min<int64_t>({s, remaining, static_cast<int64_t>(pitch * rows)});
        level.pixels.resize(static_cast<size_t>(keep));
        // The second resize trims the buffer to what was really read; the max turns a negative
        // result into an empty level.
        if (keep > 0)
            level.pixels.resize(
                static_cast<size_t>(std::max(stream.Read(level.pixels.data(), static_cast<int32_t>(keep)), 0)));
        // Steps over bytes that were not kept, so that the next read lands on the following
        // level's size and not inside pixel data.
        stream.Skip(static_cast<int32_t>(std::min<int64_t>(s - keep, std::max<int64_t>(stream.Remaining(), 0))));
        file.levels.push_back(std::move(level));
        // The last level has no size after it, so reading one there would run into whatever
        // follows.
        if (i + 1 < levelCount) {
            // The next level's rectangle, within the level the chain gives it.
            w = std::clamp(stream.ReadInt(), 0, LevelExtent(file.width, i + 1));
            h = std::clamp(stream.ReadInt(), 0, LevelExtent(file.height, i + 1));
        }
    }
    // The early returns above hand back a fresh description, so this line alone makes a result
    // valid.
    file.valid = true;
    return file;
}

vzTextureFile LoadTextureFile(const vzString& resolvedName) {
    vzStreamPtr stream = OpenFile(resolvedName);
    return ReadTextureFile(*stream, resolvedName);
}

// DXT heights round up to whole blocks, so a height of 10 gives 3 rows and heights 1 to 4 give 1.
uint32_t PixelFormatRows(int32_t code, int32_t height) {
    if (height <= 0) return 0;
    return IsDxt(code) ? static_cast<uint32_t>((height + 3) / 4) : static_cast<uint32_t>(height);
}

// Source and destination advance at their own pitches and only the tight row is copied. For a
// 100-wide RGB level stored at pitch 304 and locked at 512, row 7 moves 300 bytes from offset 2128
// to offset 3584.
void CopyTextureLevel(const vzTextureLevel& level, int32_t format, uint8_t* dst, size_t dstPitch) {
    if (dst == nullptr || level.width <= 0 || level.height <= 0) return;
    const size_t row = static_cast<size_t>(PixelFormatPitch(format, level.width));
    const size_t srcPitch = level.pitch != 0 ? level.pitch : row;
    // Capped at the destination pitch so that a row never spills into the next one or past the end
    // of the last.
    const size_t copy = std::min(row, dstPitch);
    const size_t have = level.pixels.size();
    const uint32_t rows = PixelFormatRows(format, level.height);
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* out = dst + static_cast<size_t>(y) * dstPitch;
        const size_t from = static_cast<size_t>(y) * srcPitch;
        // The comparison comes before the subtraction because both are unsigned and would wrap.
        // With 1000 bytes held, pitch 304 and 300-byte rows, row 3 starts at 912, copies 88 bytes
        // and zeroes 212; row 4 starts at 1216 and is all zeros.
        const size_t n = from < have ? std::min(copy, have - from) : 0;
        if (n > 0) std::memcpy(out, level.pixels.data() + from, n);
        if (n < copy) std::memset(out + n, 0, copy - n);
    }
}

std::vector<uint8_t> TightTextureLevel(const vzTextureLevel& level, int32_t format) {
    if (level.width <= 0 || level.height <= 0) return {};
    std::vector<uint8_t> tight(static_cast<size_t>(PixelFormatLevelSize(format, level.width, level.height)));
    CopyTextureLevel(level, format, tight.data(), static_cast<size_t>(PixelFormatPitch(format, level.width)));
    return tight;
}

bool ConvertTextureLevel(const vzTextureLevel& level, int32_t fileFormat, void* dst, D3DFORMAT dstFormat,
                         uint32_t dstPitch) {
    if (level.width <= 0 || level.height <= 0) return false;
    // The conversion is given the tight pitch and reads full rows, so a padded or short level must
    // first be repacked and filled with zeros.
    const std::vector<uint8_t> tight = TightTextureLevel(level, fileFormat);
    return D3DXConvertPixels(dst, dstFormat, dstPitch, tight.data(), PixelFormatToD3D(fileFormat),
                             static_cast<UINT>(PixelFormatPitch(fileFormat, level.width)),
                             static_cast<UINT>(level.width), static_cast<UINT>(level.height)) == D3D_OK;
}
