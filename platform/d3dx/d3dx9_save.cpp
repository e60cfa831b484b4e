// Surfaces saved as BMP files: the D3DXSaveSurfaceToFile side of the D3DX layer.
#include <cstdio>
#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9_surface.h"

namespace {

// Decides between a 32-bit and a 24-bit file. DXT1 counts as having alpha because its blocks can
// hold transparent texels; formats not listed here, such as X8R8G8B8 or L8, do not.
bool HasAlpha(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_A32B32G32R32F:
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5: return true;
    default: return false;
    }
}

// Writes the low byte first whatever the host's byte order. The vector must already reach past the
// last byte written.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The BMP headers: 14 bytes of file header, 40 of BITMAPINFOHEADER.
constexpr uint32_t kHeaderBytes = 14 + 40;
// 2835 pixels per metre: 72 dots per inch.
constexpr uint32_t kPixelsPerMetre = 2835;

}  // namespace

HRESULT D3DXEncodeBmp(const void* src, D3DFORMAT srcFormat, UINT srcPitch, UINT width, UINT height,
                      std::vector<uint8_t>* out) {
    // The header stores width and height as signed 32-bit values, hence the limits. They also keep
    // stride * height below within 64 bits.
    if (src == nullptr || out == nullptr || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
        D3DXFormatUnitBytes(srcFormat) == 0)
        return D3DERR_INVALIDCALL;
    const bool alpha = HasAlpha(srcFormat);
    const D3DFORMAT bmpFormat = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
    const uint64_t row = uint64_t{width} * (alpha ? 4 : 3);
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes, stored as
    // 16. Rows of 32-bit pixels need no padding.
    const uint64_t stride = (row + 3) / 4 * 4;
    const uint64_t imageBytes = stride * height;
    // The size fields hold 32 bits. As row is no larger than imageBytes, this test also makes the
    // cast of row to UINT lossless.
    if (imageBytes > 0xFFFFFFFFull - kHeaderBytes) return D3DERR_INVALIDCALL;
    // Top-down rows first, then turned over into the file's bottom-up order.
    std::vector<uint8_t> pixels(static_cast<size_t>(row) * height);
    const HRESULT hr =
        D3DXConvertPixels(pixels.data(), bmpFormat, static_cast<UINT>(row), src, srcFormat, srcPitch, width, height);
    if (hr != D3D_OK) return hr;
    std::vector<uint8_t>& bmp = *out;
    // Done after the conversion has worked, so a failed call leaves *out as it was. The zero fill
    // supplies the header fields not set below and the padding at the end of rows.
    bmp.assign(kHeaderBytes + static_cast<size_t>(imageBytes), 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    Put32(bmp, 10, kHeaderBytes);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, width);
    Put32(bmp, 22, height);  // positive: bottom-up
    Put16(bmp, 26, 1);  // planes
    Put16(bmp, 28, alpha ? 32 : 24);
    Put32(bmp, 30, 0);  // BI_RGB
    Put32(bmp, 34, static_cast<uint32_t>(imageBytes));
    Put32(bmp, 38, kPixelsPerMetre);
    Put32(bmp, 42, kPixelsPerMetre);
    // With a height of 3, source row 0 is copied to file row 2. Only row bytes are copied, not the
    // whole stride.
    for (UINT y = 0; y < height; ++y)
        std::memcpy(bmp.data() + kHeaderBytes + size_t{height - 1 - y} * stride, pixels.data() + size_t{y} * row,
                    static_cast<size_t>(row));
    return D3D_OK;
}

HRESULT D3DXSaveSurfaceToFileA(const char* destFile, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* srcRect) {
    if (destFile == nullptr || surface == nullptr || palette != nullptr || format != D3DXIFF_BMP)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    if (FAILED(surface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    RECT area{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    if (srcRect != nullptr) {
        // right and bottom are exclusive, and an empty rectangle is refused. The sign tests come
        // first, so right and bottom are positive by the time they are cast to UINT.
        if (srcRect->left < 0 || srcRect->top < 0 || srcRect->left >= srcRect->right ||
            srcRect->top >= srcRect->bottom || static_cast<UINT>(srcRect->right) > desc.Width ||
            static_cast<UINT>(srcRect->bottom) > desc.Height)
            return D3DERR_INVALIDCALL;
        area = *srcRect;
    }
    // The whole surface is locked (DXT rectangles must start on a block), then cut to the area.
    D3DLOCKED_RECT locked{};
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)) || locked.pBits == nullptr || locked.Pitch <= 0)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> argb(size_t{desc.Width} * desc.Height * 4);
    HRESULT hr = D3DXConvertPixels(argb.data(), D3DFMT_A8R8G8B8, desc.Width * 4, locked.pBits, desc.Format,
                                   static_cast<UINT>(locked.Pitch), desc.Width, desc.Height);
    // Unlocks before hr is looked at, so a failed conversion does not leave the surface locked.
    surface->UnlockRect();
    if (hr != D3D_OK) return hr;
    // Formats without alpha stay 24-bit in the file: hand the converter the area as X8R8G8B8.
    const D3DFORMAT areaFormat = HasAlpha(desc.Format) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    std::vector<uint8_t> bmp;
    // Starts at the area's first pixel but keeps the pitch of the whole surface. With a width of
    // 256, top = 2 and left = 10 the offset is (512 + 10) * 4 = 2088 bytes.
    hr = D3DXEncodeBmp(
        argb.data() + (size_t{static_cast<UINT>(area.top)} * desc.Width + static_cast<UINT>(area.left)) * 4, areaFormat,
        desc.Width * 4, static_cast<UINT>(area.right - area.left), static_cast<UINT>(area.bottom - area.top), &bmp);
    if (hr != D3D_OK) return hr;
    FILE* file = std::fopen(destFile, "wb");
    if (file == nullptr) return D3DERR_INVALIDCALL;
    const bool written = std::fwrite(bmp.data(), 1, bmp.size(), file) == bmp.size();
    // fclose comes first in the condition, so the file is closed after a short write too, and an
    // error while flushing counts as a failure.
    return std::fclose(file) == 0 && written ? D3D_OK : D3DERR_INVALIDCALL;
}
