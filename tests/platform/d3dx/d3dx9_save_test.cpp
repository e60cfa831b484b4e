// Surfaces saved as BMP files: the headers, bottom-up padded rows and channels read back from the
// file, by hand and through SDL's BMP reader, and the calls that are refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9_surface.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A surface over memory, in any format, lockable when the test says so.
class MemorySurface : public IDirect3DSurface9 {
public:
    // The test supplies `bits` already laid out at `pitch` bytes per row, or per row of 4 x 4
    // blocks for DXT1. Nothing here checks that the vector is long enough for the size given.
    MemorySurface(D3DFORMAT format, UINT width, UINT height, UINT pitch, Bytes bits)
        : format_(format), width_(width), height_(height), pitch_(pitch), bits_(std::move(bits)) {}
    // Reference counts are ignored because the tests keep these surfaces on the stack; a Release
    // must not delete them.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    void PreLoad() override {}
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        *desc = D3DSURFACE_DESC{};
        desc->Format = format_;
        desc->Width = width_;
        desc->Height = height_;
        return D3D_OK;
    }
    // Only a lock of the whole surface succeeds, so code saving a rectangle has to lock everything
    // and step to its corner by the pitch. The flags are recorded before the refusal, so they show
    // the last attempt even if it failed.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        lockFlags = flags;
        if (!lockable || rect != nullptr) return D3DERR_INVALIDCALL;
        ++locks;
        locked->Pitch = static_cast<INT>(pitch_);
        locked->pBits = bits_.data();
        return D3D_OK;
    }
    HRESULT UnlockRect() override {
        --locks;
        return D3D_OK;
    }
    bool lockable = true;
    // Successful locks not yet matched by UnlockRect; a refused lock is not counted, so 0 after a
    // call means that it released what it locked.
    int locks = 0;
    DWORD lockFlags = 0;

private:
    D3DFORMAT format_;
    UINT width_, height_, pitch_;
    Bytes bits_;
};

// The header fields and pixels of a parsed file. Whatever Parse does not reach stays zero or
// empty, so the comparisons in the test fail rather than read stray values.
struct Bmp {
    uint32_t fileSize = 0, offset = 0, headerSize = 0, compression = 0, imageSize = 0;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::vector<uint32_t> pixels;  // top-down 0xAARRGGBB (0xFF alpha for 24-bit files)
};

// Reads a little-endian value byte by byte, whatever the alignment of `at`. The caller must make
// sure that at + 3 is inside the vector.
uint32_t U32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

Bmp Parse(const Bytes& b) {
    Bmp bmp;
    // 54 bytes are the 14-byte file header plus the 40-byte info header. EXPECT only records the
    // failure, so the test below it must return before the fixed offsets are read.
    EXPECT_GE(b.size(), 54u);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return bmp;
    bmp.fileSize = U32(b, 2);
    bmp.offset = U32(b, 10);
    bmp.headerSize = U32(b, 14);
    bmp.width = static_cast<int32_t>(U32(b, 18));
    bmp.height = static_cast<int32_t>(U32(b, 22));
    bmp.bits = static_cast<uint16_t>(b[28] | b[29] << 8);
    bmp.compression = U32(b, 30);
    bmp.imageSize = U32(b, 34);
    const size_t bytes = bmp.bits / 8;
    // Rows are rounded up to a multiple of 4 bytes: 3 pixels of 3 bytes give (9 + 3) / 4 * 4 = 12,
    // while 2 pixels of 4 bytes stay at 8.
    const size_t stride = (bmp.width * bytes + 3) / 4 * 4;
    EXPECT_EQ(b.size(), bmp.offset + stride * bmp.height);
    // The pixel loop indexes without checks and relies on this exact match of size and headers.
    if (b.size() != bmp.offset + stride * bmp.height) return bmp;
    for (int32_t y = 0; y < bmp.height; ++y)
        for (int32_t x = 0; x < bmp.width; ++x) {
            // The file's last row is the top of the image. With 2 rows of 12 bytes, y = 0 starts
            // at 54 + 12 = 66 and y = 1 at 54.
            const uint8_t* p = b.data() + bmp.offset + (bmp.height - 1 - y) * stride + x * bytes;
            bmp.pixels.push_back(p[0] | p[1] << 8 | p[2] << 16 | (bytes == 4 ? p[3] : 0xFFu) << 24);
        }
    return bmp;
}

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, hence the writable string; `folder` takes the name
        // only once the directory exists.
        std::string pattern = (std::filesystem::temp_directory_path() / "qz_bmp_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Saves, then returns the whole file as bytes. Each call writes the same out.bmp, so a later
    // save replaces the earlier one.
    Bytes Saved(IDirect3DSurface9* surface, const RECT* rect) {
        const std::string path = folder + "/out.bmp";
        EXPECT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, surface, nullptr, rect), D3D_OK);
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string folder;
};

TEST_F(SaveTest, SurfacesBecomeBmpFilesWithTheirPixels) {
    // 3 x 2 A8R8G8B8 at a pitch of 16 (one padding texel per row): a 32-bit file.
    const std::vector<uint32_t> argb = {0x80112233, 0xFF445566, 0x00778899, 0xDEAD0000,
                                        0x01AABBCC, 0x7FDDEEFF, 0x12345678, 0xDEAD0000};
    // The fourth texel of each row, 0xDEAD0000, is padding, so it would show up in the pixels if
    // the pitch were mistaken for the width.
    Bytes bits(argb.size() * 4);
    std::memcpy(bits.data(), argb.data(), bits.size());
    MemorySurface surface(D3DFMT_A8R8G8B8, 3, 2, 16, bits);
    Bmp bmp = Parse(Saved(&surface, nullptr));
    EXPECT_EQ(surface.lockFlags, D3DLOCK_READONLY);
    EXPECT_EQ(surface.locks, 0);
    EXPECT_EQ(bmp.offset, 54u);
    EXPECT_EQ(bmp.headerSize, 40u);
    EXPECT_EQ(bmp.bits, 32);
    EXPECT_EQ(bmp.compression, 0u);
    EXPECT_EQ(bmp.fileSize, 54u + 24u);
    EXPECT_EQ(bmp.imageSize, 24u);
    EXPECT_EQ(bmp.width, 3);
    EXPECT_EQ(bmp.height, 2);
    EXPECT_EQ(bmp.pixels,
              (std::vector<uint32_t>{0x80112233, 0xFF445566, 0x00778899, 0x01AABBCC, 0x7FDDEEFF, 0x12345678}));

    // A rectangle of it.
    const RECT right{1, 1, 3, 2};
    // Right and bottom are exclusive: columns 1 and 2 of row 1, two pixels.
    bmp = Parse(Saved(&surface, &right));
    EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{0x7FDDEEFF, 0x12345678}));

    // X8R8G8B8 without alpha: 24-bit rows padded to 4 bytes (3 x 3 = 9 -> 12), read by SDL too.
    Bytes one(bits.begin(), bits.begin() + 12);
    // Bytes 12 to 15, the padding texel, are left out so that the rows are tight at a pitch of 12.
    // The alpha bytes stay in memory, yet the expected pixels are all opaque.
    one.insert(one.end(), bits.begin() + 16, bits.begin() + 28);
    MemorySurface xrgb(D3DFMT_X8R8G8B8, 3, 2, 12, one);
    const Bytes file = Saved(&xrgb, nullptr);
    bmp = Parse(file);
    EXPECT_EQ(bmp.bits, 24);
    // 2 rows of 12 bytes, the same total as the 32-bit file above; the bit count is what tells the
    // two apart.
    EXPECT_EQ(bmp.imageSize, 24u);
    EXPECT_EQ(bmp.pixels,
              (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF345678}));
    // This reads the file left by the last Saved call, so no other save may come between them.
    SDL_Surface* loaded = SDL_LoadBMP((folder + "/out.bmp").c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    // ARGB8888 packs each pixel as Parse does, which lets the two vectors be compared directly.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_NE(rgba, nullptr);
    std::vector<uint32_t> sdlPixels;
    for (int y = 0; y < rgba->h; ++y)
        for (int x = 0; x < rgba->w; ++x)
            sdlPixels.push_back(static_cast<const uint32_t*>(rgba->pixels)[y * rgba->pitch / 4 + x]);
    EXPECT_EQ(sdlPixels, bmp.pixels);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(loaded);

    // DXT1 decodes: one block, red and blue in alternate columns, 2 x 2 saved.
    MemorySurface dxt(D3DFMT_DXT1, 4, 4, 8, Bytes{0x00, 0xF8, 0x1F, 0x00, 0x44, 0x44, 0x44, 0x44});
    const RECT corner{0, 0, 2, 2};
    // The rectangle is smaller than a block, so the block has to be decoded first and then
    // cropped.
    bmp = Parse(Saved(&dxt, &corner));
    EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF}));
}

TEST_F(SaveTest, RefusedCalls) {
    MemorySurface surface(D3DFMT_A8R8G8B8, 2, 2, 8, Bytes(16, 0x40));
    const std::string path = folder + "/refused.bmp";
    // Right is 3 on a surface 2 wide; `empty` below lies inside the surface but has no width.
    const RECT outside{0, 0, 3, 2};
    const RECT empty{1, 1, 1, 2};
    // Any non-null pointer will do, since the call is expected to be refused because a palette is
    // given at all.
    struct PALETTEENTRY* palette = reinterpret_cast<struct PALETTEENTRY*>(&surface);
    EXPECT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, &surface, nullptr, &outside), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, &surface, nullptr, &empty), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, &surface, palette, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), static_cast<D3DXIMAGE_FILEFORMAT>(1), &surface, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // The arguments are good here and only the folder is absent, so it is opening the file that
    // fails.
    EXPECT_EQ(D3DXSaveSurfaceToFileA((folder + "/missing/x.bmp").c_str(), D3DXIFF_BMP, &surface, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    // Covers all the refusals so far: none may leave the surface locked.
    EXPECT_EQ(surface.locks, 0);
    // Comes last because an unlockable surface would be refused whatever the other arguments were.
    surface.lockable = false;
    EXPECT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, &surface, nullptr, nullptr), D3DERR_INVALIDCALL);
    // Every refused call given `path` must leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
