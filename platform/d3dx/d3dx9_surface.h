// Pixel copy and format conversion over plain memory: the work behind D3DXLoadSurfaceFromMemory
// (the device's surface wrapper locks the destination and calls this).
//
// Formats: A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5, A4R4G4B4, A8, L8, L16, R16F, R32F,
// A16B16G16R16F, A32B32G32R32F, DXT1, DXT3, DXT5. Channels convert as Direct3D reads them:
// A8 is (0, 0, 0, a), L8/L16 (l, l, l, 1), R16F/R32F (r, 1, 1, 1), X8R8G8B8 has alpha 1 (written
// as 0xFF); luminance is written as 0.2125 r + 0.7154 g + 0.0721 b; unsigned-normalised targets
// clamp to 0..1 and round to nearest. DXT sources copy to the same DXT format or decode to any
// other format. DXT targets are encoded block by block: the colours along their main axis, DXT1
// with transparent texels (alpha below one half) in its three-colour mode, DXT3 alpha in four
// bits, DXT5 alpha on an eight-step ramp between the block's extremes. From another DXT format a
// block keeps its colour half bit for bit wherever the target reads it the same way (and DXT5
// its alpha half), so DXT1 into DXT3 or DXT5 loses nothing for four-colour blocks.
//
// Pitches are bytes per row of pixels, or per row of 4x4 blocks for DXT (their rectangles cover
// (width + 3) / 4 x (height + 3) / 4 blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/d3d9_types.h"

// Bytes per pixel of an uncompressed format, bytes per 4x4 block of a DXT format (8 or 16),
// 0 for formats this layer cannot convert.
UINT D3DXFormatUnitBytes(D3DFORMAT format);
bool D3DXFormatIsCompressed(D3DFORMAT format);

// Converts a width x height rectangle from src to dst. D3D_OK, or D3DERR_INVALIDCALL for null
// memory, an unsupported format or pair, or a pitch too small for the width.
HRESULT D3DXConvertPixels(void* dst, D3DFORMAT dstFormat, UINT dstPitch, const void* src, D3DFORMAT srcFormat,
                          UINT srcPitch, UINT width, UINT height);

// Saving surfaces as image files (d3dx9_save.cpp). Only BMP is written: formats with alpha
// (A8R8G8B8, A4R4G4B4, A8, the float RGBA formats, DXT) as 32-bit B,G,R,A rows, the others as
// 24-bit B,G,R rows; rows bottom-up, each padded to 4 bytes, no compression.
enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
};

class IDirect3DSurface9;
struct PALETTEENTRY;  // palette formats are not supported: callers pass null
struct RECT;

// The pixels of a width x height rectangle (any format D3DXConvertPixels reads, srcPitch bytes per
// row or block row) as a BMP file in memory. D3DERR_INVALIDCALL for an empty rectangle or a
// format it cannot read.
HRESULT D3DXEncodeBmp(const void* src, D3DFORMAT srcFormat, UINT srcPitch, UINT width, UINT height,
                      std::vector<uint8_t>* out);
// The rectangle (null: all) of the surface, locked read-only, written to the file at destFile (a
// real path). D3DERR_INVALIDCALL for a null surface, a palette, a rectangle outside the surface,
// a surface that cannot be locked, another file format or a file that cannot be written.
HRESULT D3DXSaveSurfaceToFileA(const char* destFile, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* srcRect);
