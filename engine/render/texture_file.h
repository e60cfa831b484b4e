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
// The reader checks everything against the file before it keeps it: the level count must fit
// the mip chain of level 0, each level must have the chain's size (max(1, w >> i) by
// max(1, h >> i)) and exactly the byte count of that size, and the bytes must be in the file.
// Anything else rejects the file, so the texture manager shows its placeholder.
//
// Hand-off to the device: the video driver creates a 2D texture from the description (code,
// image size, level-0 size, level count), gives it the LOD value (SetLODBias) and, when
// NeedsClamp, clamp addressing on U and V and no mip filter; then per level it copies the bytes
// straight into the locked level when the texture's format is the file's, or converts them with
// ConvertTextureLevel into the format ChooseTextureFormat picked.
#pragma once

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
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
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
    std::vector<vzTextureLevel> levels;

    bool IsValid() const { return !levels.empty(); }
    // Level 0 is not a power of two on either side (0 counts as not): clamp U and V, no mips.
    bool NeedsClamp() const;
};

// The ".VZT" byte of a pixel format code; -1 for codes the files cannot hold.
int32_t TextureFileFormatByte(int32_t code);

// Reads a ".VZT" file from the stream. Failures log (with the name) and give an empty result:
// "%s is not a valid texture" (level 0) for a short file, a wrong magic or kind, or counts,
// sizes and byte counts that do not fit the file; "Multiframe texture %s is not supported"
// (level 1) for a frame count other than 1; an unknown format byte gives nothing, silently.
vzTextureFile ReadTextureFile(vzStream& stream, const vzString& name);
// Opens the resolved name through the file sources and reads it.
vzTextureFile LoadTextureFile(const vzString& resolvedName);

// The conversion path of the upload: the level's pixels (in the file's format) converted into
// dst (dstFormat, dstPitch bytes per row or block row). False when the pair cannot be converted.
bool ConvertTextureLevel(const vzTextureLevel& level, int32_t fileFormat, void* dst, D3DFORMAT dstFormat,
                         uint32_t dstPitch);
