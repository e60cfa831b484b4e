// Texture files and pixel formats.
//
// A ".VZT" file holds one 2D image with all its mip levels, already in the device layout of its
// format. Little-endian:
//
//   0   "VZ2"
//   3   int32 kind, 2 (texture)
//   7   int32 frame count, 1
//   11  float32 LOD value (the texture's mip LOD bias becomes value - 1.5)
//   15  4 bytes, ignored
//   19  int32 image width, int32 image height (the size the image was made for)
//   27  int32, ignored
//   31  byte pixel format: 0 ARGB (code 0), 5 RGB (code 2), 8 DXT1 (4), 9 DXT3 (5), 10 DXT5 (6)
//   32  int32 mip level count n
//   36  int32 width, int32 height of level 0 (as allocated)
//   44  n levels: int32 byte count s, s bytes (rows top to bottom; ARGB as B,G,R,A, RGB as
//       B,G,R, DXT as rows of 4x4 blocks); every level but the last is followed by the int32
//       width and height of the next level.
//
// The reader trusts the counts of a file as far as the bytes in it go, and never reads past
// them: a level's byte count may differ from the tight size of the level (the level keeps at
// most what the file holds and the rest of the level is zero; a count that is a whole multiple
// of the level's rows is a level dumped at a device's row pitch and is read at that pitch), the
// next level's width and height are clamped to the mip chain of level 0, and a level count of 0
// makes a texture with the full chain and reads no levels. What is refused: a short file, a
// wrong magic or kind, a level 0 without pixels or beyond the largest texture any device makes,
// a level count below 0 or beyond the chain, and a negative byte count.
//
// Hand-off to the device: the video driver creates a 2D texture from the description (code,
// image size, level-0 size, level count), gives it the LOD value (SetLODBias) and, when
// NeedsClamp, clamp addressing on U and V and no mip filter; then per level it copies the bytes
// straight into the locked level when the texture's format is the file's (CopyTextureLevel), or
// converts them into the format ChooseTextureFormat picked (TightTextureLevel, then the
// texture's UpdateFromMemory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/string.h"
#include "platform/d3dx/d3d9_types.h"

// Pixel format codes of the engine (vzTextureDesc::format).
enum vzPixelFormat : int32_t {
    kPixelA8R8G8B8 = 0,
    kPixelX8R8G8B8 = 1,
    kPixelR8G8B8 = 2,
    kPixelA8 = 3,
    kPixelDXT1 = 4,
    kPixelDXT3 = 5,
    kPixelDXT5 = 6,
    kPixelR32F = 7,
    kPixelA16B16G16R16F = 8,
    kPixelA32B32G32R32F = 9,
    kPixelD32 = 10,
    kPixelD24S8 = 11,
    kPixelD16 = 12,
    kPixelUnknown = 13,  // a Direct3D format without a code
};

// The Direct3D format of a code (D3DFMT_UNKNOWN for any other code) and back (13 for a format
// without a code).
D3DFORMAT PixelFormatToD3D(int32_t code);
int32_t D3DToPixelFormat(D3DFORMAT format);
// Bits per pixel for row pitches: 32, 32, 24, 8, 16, 32, 32 for codes 0..6; 0 for the others.
int32_t PixelFormatBits(int32_t code);
// Bytes of one row of pixels, or of one row of 4x4 blocks for the DXT codes. A DXT row always
// holds at least one block ((width + 3) / 4 blocks), so levels narrower than 4 texels get the
// full 8 or 16 bytes. 0 for codes without bits or a negative width.
uint64_t PixelFormatPitch(int32_t code, int32_t width);
// Bytes of a width x height level (DXT: whole blocks); 0 for codes without bits.
uint64_t PixelFormatLevelSize(int32_t code, int32_t width, int32_t height);

// What the device accepts; the video driver implements it.
class vzFormatSupport {
public:
    virtual ~vzFormatSupport() = default;
    // usage: D3DUSAGE bits; resourceType: D3DRESOURCETYPE (1 surface, 3 texture, ...).
    virtual bool CheckFormat(uint32_t usage, uint32_t resourceType, D3DFORMAT format) = 0;
    virtual bool CheckDepthMatch(D3DFORMAT renderTarget, D3DFORMAT depth) = 0;
};

constexpr uint32_t kUsageDepthStencil = 0x2;  // D3DUSAGE_DEPTHSTENCIL
constexpr uint32_t kResourceSurface = 1;  // D3DRTYPE_SURFACE

// The first format of the format's replacement list that the device accepts for that usage and
// resource type; D3DFMT_UNKNOWN when none is (or the format has no list).
D3DFORMAT ChooseTextureFormat(vzFormatSupport& device, uint32_t usage, uint32_t resourceType, D3DFORMAT format);
// The first depth format of its list that the device accepts as a depth-stencil surface and
// that matches the render-target format; D3DFMT_UNKNOWN when none does.
D3DFORMAT ChooseDepthFormat(vzFormatSupport& device, D3DFORMAT renderTarget, D3DFORMAT depth);

struct vzTextureLevel {
    int32_t width = 0;  // of the rectangle the level fills; 0 when it fills nothing
    int32_t height = 0;
    // The bytes the file held for the level, rows top to bottom; fewer than the level needs when
    // the file held fewer (the rest is zero).
    std::vector<uint8_t> pixels;
    // Bytes from one row (of pixels, or of 4x4 blocks) to the next in pixels; 0: the tight pitch.
    uint32_t pitch = 0;
};

// The CPU-side content of a ".VZT" file. Empty (no levels) when the file could not be read.
struct vzTextureFile {
    vzString name;
    int32_t format = kPixelUnknown;  // pixel format code
    float lodValue = 0.0f;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t width = 0;  // level 0 as allocated
    int32_t height = 0;
    // Mip levels of the texture; 0 makes the full chain. The file's levels fill the first ones.
    int32_t levelCount = 0;
    std::vector<vzTextureLevel> levels;
    bool valid = false;

    bool IsValid() const { return valid; }
    // Level 0 is not a power of two on either side (0 counts as not): clamp U and V, no mips.
    bool NeedsClamp() const;
};

// The ".VZT" byte of a pixel format code; -1 for codes the files cannot hold.
int32_t TextureFileFormatByte(int32_t code);

// Reads a ".VZT" file from the stream. Failures log (with the name) and give an empty result:
// "%s is not a valid texture" (level 0) for a short file, a wrong magic or kind, or the counts
// and sizes refused above; "Multiframe texture %s is not supported" (level 1) for a frame count
// other than 1; an unknown format byte gives nothing, silently.
vzTextureFile ReadTextureFile(vzStream& stream, const vzString& name);
// Opens the resolved name through the file sources and reads it.
vzTextureFile LoadTextureFile(const vzString& resolvedName);

// Rows (of pixels, or of 4x4 blocks) of a width x height level of the format; 0 for an empty one.
uint32_t PixelFormatRows(int32_t code, int32_t height);

// The level's rows into dst, which holds PixelFormatRows rows of dstPitch bytes (at least the
// tight row): each row takes the tight row's bytes from the level, zero where the level's bytes
// ran out. Bytes past the tight row are left as they are.
void CopyTextureLevel(const vzTextureLevel& level, int32_t format, uint8_t* dst, size_t dstPitch);
// The level at the tight pitch (PixelFormatLevelSize bytes), zero where its bytes ran out.
std::vector<uint8_t> TightTextureLevel(const vzTextureLevel& level, int32_t format);

// The conversion path of the upload: the level's pixels (in the file's format) converted into
// dst (dstFormat, dstPitch bytes per row or block row). False when the pair cannot be converted.
bool ConvertTextureLevel(const vzTextureLevel& level, int32_t fileFormat, void* dst, D3DFORMAT dstFormat,
                         uint32_t dstPitch);
