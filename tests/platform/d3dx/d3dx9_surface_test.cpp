#include "platform/d3dx/d3dx9_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Convert(D3DFORMAT from, const Bytes& src, D3DFORMAT to, UINT width, UINT height = 1) {
    const UINT rows = D3DXFormatIsCompressed(from) ? (height + 3) / 4 : height;
    const UINT srcPitch = static_cast<UINT>(src.size()) / rows;
    const UINT dstPitch = width * D3DXFormatUnitBytes(to);
    Bytes dst(size_t{dstPitch} * height, 0xCD);
    EXPECT_EQ(D3DXConvertPixels(dst.data(), to, dstPitch, src.data(), from, srcPitch, width, height), D3D_OK);
    return dst;
}

Bytes FloatBytes(std::initializer_list<float> values) {
    Bytes out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

TEST(D3DXConvertPixels, UncompressedPixelTable) {
    struct Case {
        const char* what;
        D3DFORMAT from;
        Bytes src;
        D3DFORMAT to;
        Bytes expected;
    } cases[] = {
        // A8R8G8B8 memory is B, G, R, A.
        {"argb to xrgb forces alpha",
         D3DFMT_A8R8G8B8,
         {0x10, 0x20, 0x30, 0x40},
         D3DFMT_X8R8G8B8,
         {0x10, 0x20, 0x30, 0xFF}},
        {"rgb24 to argb",
         D3DFMT_R8G8B8,
         {0x10, 0x20, 0x30, 0x01, 0x02, 0x03},
         D3DFMT_A8R8G8B8,
         {0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0xFF}},
        {"argb to rgb24", D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, D3DFMT_R8G8B8, {0x10, 0x20, 0x30}},
        // Red 0xFF, green 0x80, blue 0 -> 565: r 31, g round(0x80/255*63) = 32, b 0.
        {"argb to 565", D3DFMT_A8R8G8B8, {0x00, 0x80, 0xFF, 0xFF}, D3DFMT_R5G6B5, {0x00, 0xFC}},
        {"565 to argb", D3DFMT_R5G6B5, {0x1F, 0xF8}, D3DFMT_A8R8G8B8, {0xFF, 0x00, 0xFF, 0xFF}},
        {"argb to 4444", D3DFMT_A8R8G8B8, {0xFF, 0x00, 0x88, 0x80}, D3DFMT_A4R4G4B4, {0x0F, 0x88}},
        {"a8 to argb", D3DFMT_A8, {0x7F}, D3DFMT_A8R8G8B8, {0, 0, 0, 0x7F}},
        {"l8 to argb", D3DFMT_L8, {0x7F}, D3DFMT_A8R8G8B8, {0x7F, 0x7F, 0x7F, 0xFF}},
        {"argb to a8", D3DFMT_A8R8G8B8, {1, 2, 3, 0x42}, D3DFMT_A8, {0x42}},
        {"white to l8", D3DFMT_A8R8G8B8, {0xFF, 0xFF, 0xFF, 0}, D3DFMT_L8, {0xFF}},
        {"l16 to l8", D3DFMT_L16, {0xFF, 0xFF}, D3DFMT_L8, {0xFF}},
        {"r32f to r16f", D3DFMT_R32F, FloatBytes({1.5f}), D3DFMT_R16F, {0x00, 0x3E}},
        {"r32f to argb clamps", D3DFMT_R32F, FloatBytes({2.0f}), D3DFMT_A8R8G8B8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"r32f reads alpha 1", D3DFMT_R32F, FloatBytes({0.5f}), D3DFMT_A8, {0xFF}},
        {"rgba32f to rgba16f",
         D3DFMT_A32B32G32R32F,
         FloatBytes({1.0f, -2.0f, 0.5f, 65504.0f}),
         D3DFMT_A16B16G16R16F,
         {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38, 0xFF, 0x7B}},
        {"rgba32f to argb",
         D3DFMT_A32B32G32R32F,
         FloatBytes({1.0f, 0.0f, -1.0f, 0.5f}),
         D3DFMT_A8R8G8B8,
         {0x00, 0x00, 0xFF, 0x80}},
        {"rgba16f to rgba32f",
         D3DFMT_A16B16G16R16F,
         {0x00, 0x3C, 0x01, 0x00, 0x00, 0x7C, 0x00, 0x80},
         D3DFMT_A32B32G32R32F,
         FloatBytes({1.0f, 5.9604645e-8f, INFINITY, -0.0f})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UINT width = static_cast<UINT>(c.src.size() / D3DXFormatUnitBytes(c.from));
        EXPECT_EQ(Convert(c.from, c.src, c.to, width), c.expected);
    }
}

TEST(D3DXConvertPixels, PitchesAndCopies) {
    // Padded rows on both sides: the padding of the destination is kept.
    const Bytes src = {1, 2, 3, 9, 4, 5, 6, 9};  // 1 x 2 R8G8B8, rows of 3 bytes + 1 padding
    Bytes dst(2 * 8, 0xEE);
    ASSERT_EQ(D3DXConvertPixels(dst.data(), D3DFMT_A8R8G8B8, 8, src.data(), D3DFMT_R8G8B8, 4, 1, 2), D3D_OK);
    EXPECT_EQ(dst, (Bytes{1, 2, 3, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 4, 5, 6, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE}));

    // Same format: bit-exact copy (NaN payloads included).
    const Bytes nan = {0x01, 0x00, 0xC0, 0x7F};
    EXPECT_EQ(Convert(D3DFMT_R32F, nan, D3DFMT_R32F, 1), nan);

    // Bad calls.
    EXPECT_EQ(D3DXConvertPixels(dst.data(), D3DFMT_A8R8G8B8, 3, src.data(), D3DFMT_R8G8B8, 4, 1, 2),
              D3DERR_INVALIDCALL);  // destination pitch below one row
    EXPECT_EQ(D3DXConvertPixels(dst.data(), D3DFMT_A8R8G8B8, 8, nullptr, D3DFMT_R8G8B8, 4, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXConvertPixels(dst.data(), D3DFMT_D24S8, 8, src.data(), D3DFMT_R8G8B8, 4, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXConvertPixels(dst.data(), D3DFMT_DXT1, 4, src.data(), D3DFMT_A8R8G8B8, 8, 1, 1),
              D3DERR_INVALIDCALL);  // destination pitch below one block
}

TEST(D3DXConvertPixels, DxtBlocks) {
    // DXT1: colour 0 = pure red (0xF800), colour 1 = pure blue (0x001F); c0 > c1: four colours.
    // Indices row by row: 0,1,2,3 in every row.
    const Bytes dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    Bytes out = Convert(D3DFMT_DXT1, dxt1, D3DFMT_A8R8G8B8, 4, 4);
    // Pixel (0,0) red, (1,0) blue, (2,0) 2/3 red + 1/3 blue, (3,0) 1/3 red + 2/3 blue.
    const Bytes row0 = {0, 0, 255, 255, 255, 0, 0, 255, 85, 0, 170, 255, 170, 0, 85, 255};
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), row0);
    EXPECT_EQ(Bytes(out.begin() + 48, out.begin() + 64), row0);

    // c0 <= c1: three colours, index 3 transparent black (1-bit alpha).
    const Bytes dxt1a = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0x00, 0x00, 0x00};
    out = Convert(D3DFMT_DXT1, dxt1a, D3DFMT_A8R8G8B8, 2, 2);  // a 2 x 2 image inside the block
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255}));

    // DXT3: explicit 4-bit alpha, pixel 0 alpha 0xF, pixel 1 alpha 0x1.
    Bytes dxt3(16, 0);
    dxt3[0] = 0x1F;
    dxt3[8] = 0xFF;  // colour 0 white
    dxt3[9] = 0xFF;
    out = Convert(D3DFMT_DXT3, dxt3, D3DFMT_A8R8G8B8, 2, 1);
    EXPECT_EQ(out, (Bytes{255, 255, 255, 255, 255, 255, 255, 0x11}));

    // DXT5: alpha end points 200 and 100 (eight-value mode), pixel 0 index 0, pixel 1 index 2
    // ((6 * 200 + 100 + 3) / 7 = 186), pixel 2 index 1 (100).
    Bytes dxt5(16, 0);
    dxt5[0] = 200;
    dxt5[1] = 100;
    dxt5[2] = 0x50;  // bits: p0 = 000, p1 = 010, p2 = 001 -> 0b001'010'000
    out = Convert(D3DFMT_DXT5, dxt5, D3DFMT_A8, 3, 1);
    EXPECT_EQ(out, (Bytes{200, 186, 100}));

    // DXT copies keep the blocks; a 5 x 5 image is 2 x 2 blocks.
    Bytes blocks(2 * 2 * 16);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i);
    Bytes copy(blocks.size());
    ASSERT_EQ(D3DXConvertPixels(copy.data(), D3DFMT_DXT5, 32, blocks.data(), D3DFMT_DXT5, 32, 5, 5), D3D_OK);
    EXPECT_EQ(copy, blocks);
}

// Encoding into DXT: from pixels, and from other DXT formats (colour halves kept where the target
// reads them alike). Every result is checked by decoding it again.
TEST(D3DXConvertPixels, DxtEncoding) {
    auto decode = [](D3DFORMAT format, const Bytes& blocks, UINT w, UINT h) {
        return Convert(format, blocks, D3DFMT_A8R8G8B8, w, h);
    };
    auto encode = [](D3DFORMAT from, const Bytes& src, UINT srcPitch, D3DFORMAT to, UINT w, UINT h) {
        const UINT pitch = (w + 3) / 4 * D3DXFormatUnitBytes(to);
        Bytes out(size_t{pitch} * ((h + 3) / 4), 0xCD);
        EXPECT_EQ(D3DXConvertPixels(out.data(), to, pitch, src.data(), from, srcPitch, w, h), D3D_OK);
        return out;
    };

    // Four-colour DXT1 into DXT3 and DXT5: the colour half bit for bit, alpha opaque.
    const Bytes dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1};
    for (D3DFORMAT to : {D3DFMT_DXT3, D3DFMT_DXT5}) {
        const Bytes out = encode(D3DFMT_DXT1, dxt1, 8, to, 4, 4);
        EXPECT_EQ(Bytes(out.begin() + 8, out.end()), dxt1) << to;
        EXPECT_EQ(decode(to, out, 4, 4), decode(D3DFMT_DXT1, dxt1, 4, 4)) << to;
    }
    // Three-colour mode (c0 <= c1) with transparent texels: encoded again; transparent texels
    // keep alpha 0, and the red and blue texels come back as they were.
    const Bytes dxt1a = {0x1F, 0x00, 0x00, 0xF8, 0x34, 0xC1, 0x34, 0x0D};
    const Bytes argb = decode(D3DFMT_DXT1, dxt1a, 4, 4);
    for (D3DFORMAT to : {D3DFMT_DXT3, D3DFMT_DXT5}) {
        const Bytes back = decode(to, encode(D3DFMT_DXT1, dxt1a, 8, to, 4, 4), 4, 4);
        ASSERT_EQ(back.size(), argb.size());
        for (size_t i = 0; i < argb.size(); i += 4) {
            EXPECT_EQ(back[i + 3], argb[i + 3]) << to << " texel " << i / 4;
            if (argb[i + 3] != 0) {
                for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(back[i + k], argb[i + k], 2) << to << " texel " << i / 4;
            }
        }
    }
    // DXT3 with c0 < c1 into DXT1: the end points swap and the indices follow.
    Bytes dxt3(16, 0xFF);  // opaque
    const Bytes colours = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x1B, 0x4E, 0xB1};
    std::copy(colours.begin(), colours.end(), dxt3.begin() + 8);
    const Bytes asDxt1 = encode(D3DFMT_DXT3, dxt3, 16, D3DFMT_DXT1, 4, 4);
    EXPECT_GT(asDxt1[0] | asDxt1[1] << 8, asDxt1[2] | asDxt1[3] << 8);
    EXPECT_EQ(decode(D3DFMT_DXT1, asDxt1, 4, 4), decode(D3DFMT_DXT3, dxt3, 4, 4));
    // DXT5 into DXT3: colours kept, alpha to four bits (0x77 -> 7 -> 0x77).
    Bytes dxt5(16, 0);
    dxt5[0] = dxt5[1] = 0x77;
    std::copy(colours.begin(), colours.end(), dxt5.begin() + 8);
    const Bytes back3 = decode(D3DFMT_DXT3, encode(D3DFMT_DXT5, dxt5, 16, D3DFMT_DXT3, 4, 4), 4, 4);
    EXPECT_EQ(back3, decode(D3DFMT_DXT5, dxt5, 4, 4));

    // From pixels: a 6 x 5 image of two colours and their thirds (every one on the 565 grid
    // with the thirds exact), one texel half transparent in DXT3 and DXT5 (a DXT1 block with a
    // transparent texel has three colours only). It takes 2 x 2 blocks; texels outside the image
    // do not move the end points.
    const uint8_t ramp[4][4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}};
    Bytes image;
    for (UINT y = 0; y < 5; ++y)
        for (UINT x = 0; x < 6; ++x) {
            const uint8_t* c = ramp[(x + y) % 4];
            image.insert(image.end(), c, c + 4);
        }
    for (D3DFORMAT to : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        SCOPED_TRACE(to);
        image[3] = to == D3DFMT_DXT1 ? 0xFF : 0x60;  // texel (0, 0)
        const Bytes back = decode(to, encode(D3DFMT_A8R8G8B8, image, 24, to, 6, 5), 6, 5);
        ASSERT_EQ(back.size(), image.size());
        for (size_t i = 0; i < image.size(); i += 4) {
            const int alpha = i != 0 || to == D3DFMT_DXT1 ? 255 : to == D3DFMT_DXT3 ? 0x66 : 0x60;
            EXPECT_EQ(back[i + 3], alpha) << "texel " << i / 4;
            for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(back[i + k], image[i + k], 1) << "texel " << i / 4;
        }
    }
    // DXT1 from pixels: texels below half alpha become transparent black.
    const Bytes cut = {0, 0, 255, 0x7F, 255, 0, 0, 0x80};
    const Bytes cutBack = decode(D3DFMT_DXT1, encode(D3DFMT_A8R8G8B8, cut, 8, D3DFMT_DXT1, 2, 1), 2, 1);
    EXPECT_EQ(cutBack, (Bytes{0, 0, 0, 0, 255, 0, 0, 255}));
}

}  // namespace
