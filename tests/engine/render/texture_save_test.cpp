// Textures of the real device saved as BMP files and read back: the image area of level 0 with
// its texels, for managed, dynamic and compressed textures; kinds that cannot save write nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <SDL2/SDL.h>

#include "engine/core/file_sources.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/d3d9/video_factory.h"
#include "engine/render/texture_manager.h"
#include "engine/render/texture_writer.h"
#include "platform/win32/window.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"

namespace {

// A BMP file's pixels, top-down as 0xAARRGGBB (alpha 0xFF for 24-bit files); empty when the file
// is not an uncompressed 24- or 32-bit BMP of the size its headers give.
struct Bmp {
    int32_t width = 0, height = 0, bits = 0;
    std::vector<uint32_t> pixels;
};

Bmp ReadBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Bmp bmp;
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || u32(30) != 0) return bmp;
    bmp.width = static_cast<int32_t>(u32(18));
    bmp.height = static_cast<int32_t>(u32(22));
    bmp.bits = b[28];
    const size_t bytes = static_cast<size_t>(bmp.bits) / 8;
    const size_t stride = (static_cast<size_t>(bmp.width) * bytes + 3) / 4 * 4;
    if ((bytes != 3 && bytes != 4) || b.size() != u32(10) + stride * static_cast<size_t>(bmp.height)) return bmp;
    for (int32_t y = 0; y < bmp.height; ++y)
        for (int32_t x = 0; x < bmp.width; ++x) {
            const uint8_t* p = b.data() + u32(10) + static_cast<size_t>(bmp.height - 1 - y) * stride + x * bytes;
            bmp.pixels.push_back(p[0] | p[1] << 8 | p[2] << 16 | (bytes == 4 ? p[3] : 0xFFu) << 24);
        }
    return bmp;
}

std::vector<uint8_t> AsBytes(const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> out(argb.size() * 4);
    std::memcpy(out.data(), argb.data(), out.size());
    return out;
}

class TextureSaveTest : public testsupport::HeadlessWindowTest<32, 24> {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(folder.Path());
        video = dynamic_cast<D3D9Video*>(CreateVideo());
        ASSERT_NE(video, nullptr);
        std::vector<vzTexture*> none;
        video->InitWithHandle(window_, false, 64, 64, none);
        ASSERT_NE(D3D9VideoTesting::Device(*video), nullptr);
    }
    void TearDown() override {
        delete video;
        FileSources::Instance().Clear();
    }
    vzTexture* Make(int32_t format, int32_t imageW, int32_t imageH, int32_t allocW, int32_t allocH, bool dynamic) {
        vzTextureDesc desc;
        desc.format = format;
        desc.width = imageW;
        desc.height = imageH;
        desc.allocWidth = allocW;
        desc.allocHeight = allocH;
        desc.mipLevels = 1;
        desc.dynamic = dynamic ? 1 : 0;
        return video->CreateTexture(desc);
    }

    TempFolder folder;
    D3D9Video* video = nullptr;
};

TEST_F(TextureSaveTest, LevelZeroImageAreaReadsBackFromTheFile) {
    // 4 x 2 allocated, 3 x 2 image, every texel different: a 32-bit file of the image area.
    const std::vector<uint32_t> texels = {0x80102030, 0xFF405060, 0x00708090, 0x11111111,
                                          0x7FA0B0C0, 0x01D0E0F0, 0xFF010203, 0x22222222};
    vzTexture* argb = Make(kPixelA8R8G8B8, 3, 2, 4, 2, false);
    ASSERT_NE(argb, nullptr);
    ASSERT_TRUE(argb->UpdateFromMemory(vzIntRect{0, 0, 4, 2}, 0, AsBytes(texels).data(), 16, kPixelA8R8G8B8));
    ASSERT_TRUE(argb->SaveToFile(folder.Wide("Shot.bmp")));
    Bmp bmp = ReadBmp(folder / "Shot.bmp");
    EXPECT_EQ(bmp.bits, 32);
    EXPECT_EQ(bmp.width, 3);
    EXPECT_EQ(bmp.height, 2);
    EXPECT_EQ(bmp.pixels,
              (std::vector<uint32_t>{0x80102030, 0xFF405060, 0x00708090, 0x7FA0B0C0, 0x01D0E0F0, 0xFF010203}));
    delete argb;

    // A dynamic 24-bit texture (the DF textures' kind) reads its texels back from the device;
    // the file goes into an existing folder found in any letter case.
    std::filesystem::create_directory(folder / "Shots");
    vzTexture* rgb = Make(kPixelR8G8B8, 2, 2, 2, 2, true);
    ASSERT_NE(rgb, nullptr);
    const uint8_t rgbTexels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(rgb->UpdateFromMemory(vzIntRect{0, 0, 2, 2}, 0, rgbTexels, 6, kPixelR8G8B8));
    ASSERT_TRUE(rgb->SaveToFile(folder.Wide("SHOTS\\Rgb.bmp")));
    bmp = ReadBmp(folder / "Shots/Rgb.bmp");
    EXPECT_EQ(bmp.bits, 24);
    EXPECT_EQ(bmp.pixels, (std::vector<uint32_t>{0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}));
    // A folder that is not there: nothing written, false.
    EXPECT_FALSE(rgb->SaveToFile(folder.Wide("Missing\\Rgb.bmp")));
    delete rgb;

    // A DXT1 file's texture: level 0 decoded (red and blue columns), image size from the file.
    vzTextureFile file = MakeTextureFile(kPixelDXT1, 4, 4, {0x00, 0xF8, 0x1F, 0x00, 0x44, 0x44, 0x44, 0x44});
    file.imageWidth = 2;
    file.imageHeight = 9;  // taller than level 0: the saved area stops at the level
    vzTexture* dxt = CreateTextureFromFile(*video, file);
    ASSERT_NE(dxt, nullptr);
    ASSERT_TRUE(dxt->SaveToFile(folder.Wide("Dxt.bmp")));
    bmp = ReadBmp(folder / "Dxt.bmp");
    EXPECT_EQ(bmp.width, 2);
    EXPECT_EQ(bmp.height, 4);
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(bmp.pixels[y * 2] & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(bmp.pixels[y * 2 + 1] & 0xFFFFFF, 0x0000FFu);
    }
    delete dxt;

    // Render targets cannot be read this way, and other kinds do not save.
    vzTextureDesc desc;
    desc.format = kPixelA8R8G8B8;
    desc.width = desc.height = desc.allocWidth = desc.allocHeight = 4;
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    vzTexture* target = video->CreateTexture(desc);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->SaveToFile(folder.Wide("Target.bmp")));
    delete target;
    desc.renderTarget = 0;
    desc.kind = kTextureCube;
    vzTexture* cube = video->CreateTexture(desc);
    ASSERT_NE(cube, nullptr);
    EXPECT_FALSE(cube->SaveToFile(folder.Wide("Cube.bmp")));
    delete cube;
    EXPECT_FALSE(std::filesystem::exists(folder / "Target.bmp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Cube.bmp"));
}

// Files the reader trusts, on the device: rows dumped at a wider pitch land as their texels, and
// a level count of 0 makes the whole chain.
TEST_F(TextureSaveTest, TrustedFilesLoadOnTheDevice) {
    // 3 x 2 ARGB at a row pitch of 16 bytes (a padding texel 0xDEADBEEF per row).
    const std::vector<uint32_t> rows = {0xFF102030, 0xFF405060, 0xFF708090, 0xDEADBEEF,
                                        0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203, 0xDEADBEEF};
    vzTextureFile file = MakeTextureFile(kPixelA8R8G8B8, 3, 2, AsBytes(rows));
    ASSERT_TRUE(SaveTextureFile(folder.Wide("Padded.VZT"), file));
    file = LoadTextureFile(u"Padded.VZT");
    vzTexture* padded = CreateTextureFromFile(*video, file);
    ASSERT_NE(padded, nullptr);
    ASSERT_TRUE(padded->SaveToFile(folder.Wide("Padded.bmp")));
    EXPECT_EQ(ReadBmp(folder / "Padded.bmp").pixels,
              (std::vector<uint32_t>{0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203}));
    delete padded;

    file.levelCount = 0;
    file.levels.clear();
    vzTexture* chain = CreateTextureFromFile(*video, file);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetLevelCount(), 2);  // 3 x 2, then 1 x 1
    delete chain;
}

}  // namespace
