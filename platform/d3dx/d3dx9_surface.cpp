#include "platform/d3dx/d3dx9_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

struct Rgba {
    float r, g, b, a;
};

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
float LoadFloat(const uint8_t* p) {
    const uint32_t bits = Load32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
void StoreFloat(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Store32(p, bits);
}

float HalfToFloat(uint16_t h) {
    const uint32_t sign = (h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {  // subnormal: normalise
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | static_cast<uint32_t>(127 - 15 - e) << 23 | (mantissa & 0x3FFu) << 13;
        }
    } else if (exponent == 31) {
        bits = sign | 0x7F800000u | mantissa << 13;
    } else {
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Round to nearest even; overflow gives infinity, NaN stays NaN.
uint16_t FloatToHalf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFF) return static_cast<uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
    const int e = static_cast<int>(exponent) - 127 + 15;
    if (e >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
    if (e <= 0) {
        if (e < -10) return sign;
        mantissa |= 0x800000u;
        const int shift = 14 - e;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = static_cast<uint32_t>(e) << 10 | mantissa >> 13;
    const uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;  // may carry into the exponent
    return static_cast<uint16_t>(sign | half);
}

uint32_t ToUnorm(float v, uint32_t max) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return max;
    return static_cast<uint32_t>(v * static_cast<float>(max) + 0.5f);
}

float FromUnorm(uint32_t v, uint32_t max) { return static_cast<float>(v) / static_cast<float>(max); }

float Luminance(const Rgba& c) { return 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b; }

Rgba Decode(D3DFORMAT format, const uint8_t* p) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return {FromUnorm(p[2], 255), FromUnorm(p[1], 255), FromUnorm(p[0], 255), FromUnorm(p[3], 255)};
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8: return {FromUnorm(p[2], 255), FromUnorm(p[1], 255), FromUnorm(p[0], 255), 1.0f};
    case D3DFMT_R5G6B5: {
        const uint16_t v = Load16(p);
        return {FromUnorm(v >> 11, 31), FromUnorm((v >> 5) & 63, 63), FromUnorm(v & 31, 31), 1.0f};
    }
    case D3DFMT_A4R4G4B4: {
        const uint16_t v = Load16(p);
        return {FromUnorm((v >> 8) & 15, 15), FromUnorm((v >> 4) & 15, 15), FromUnorm(v & 15, 15),
                FromUnorm(v >> 12, 15)};
    }
    case D3DFMT_A8: return {0.0f, 0.0f, 0.0f, FromUnorm(p[0], 255)};
    case D3DFMT_L8: {
        const float l = FromUnorm(p[0], 255);
        return {l, l, l, 1.0f};
    }
    case D3DFMT_L16: {
        const float l = FromUnorm(Load16(p), 65535);
        return {l, l, l, 1.0f};
    }
    case D3DFMT_R16F: return {HalfToFloat(Load16(p)), 1.0f, 1.0f, 1.0f};
    case D3DFMT_R32F: return {LoadFloat(p), 1.0f, 1.0f, 1.0f};
    case D3DFMT_A16B16G16R16F:
        return {HalfToFloat(Load16(p)), HalfToFloat(Load16(p + 2)), HalfToFloat(Load16(p + 4)),
                HalfToFloat(Load16(p + 6))};
    case D3DFMT_A32B32G32R32F: return {LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8), LoadFloat(p + 12)};
    default: return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

void Encode(D3DFORMAT format, uint8_t* p, const Rgba& c) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        p[0] = static_cast<uint8_t>(ToUnorm(c.b, 255));
        p[1] = static_cast<uint8_t>(ToUnorm(c.g, 255));
        p[2] = static_cast<uint8_t>(ToUnorm(c.r, 255));
        p[3] = static_cast<uint8_t>(format == D3DFMT_X8R8G8B8 ? 255 : ToUnorm(c.a, 255));
        break;
    case D3DFMT_R8G8B8:
        p[0] = static_cast<uint8_t>(ToUnorm(c.b, 255));
        p[1] = static_cast<uint8_t>(ToUnorm(c.g, 255));
        p[2] = static_cast<uint8_t>(ToUnorm(c.r, 255));
        break;
    case D3DFMT_R5G6B5:
        Store16(p, static_cast<uint16_t>(ToUnorm(c.r, 31) << 11 | ToUnorm(c.g, 63) << 5 | ToUnorm(c.b, 31)));
        break;
    case D3DFMT_A4R4G4B4:
        Store16(p, static_cast<uint16_t>(ToUnorm(c.a, 15) << 12 | ToUnorm(c.r, 15) << 8 | ToUnorm(c.g, 15) << 4 |
                                         ToUnorm(c.b, 15)));
        break;
    case D3DFMT_A8: p[0] = static_cast<uint8_t>(ToUnorm(c.a, 255)); break;
    case D3DFMT_L8: p[0] = static_cast<uint8_t>(ToUnorm(Luminance(c), 255)); break;
    case D3DFMT_L16: Store16(p, static_cast<uint16_t>(ToUnorm(Luminance(c), 65535))); break;
    case D3DFMT_R16F: Store16(p, FloatToHalf(c.r)); break;
    case D3DFMT_R32F: StoreFloat(p, c.r); break;
    case D3DFMT_A16B16G16R16F:
        Store16(p, FloatToHalf(c.r));
        Store16(p + 2, FloatToHalf(c.g));
        Store16(p + 4, FloatToHalf(c.b));
        Store16(p + 6, FloatToHalf(c.a));
        break;
    case D3DFMT_A32B32G32R32F:
        StoreFloat(p, c.r);
        StoreFloat(p + 4, c.g);
        StoreFloat(p + 8, c.b);
        StoreFloat(p + 12, c.a);
        break;
    default: break;
    }
}

// --- DXT decoding into 16 pixels (row by row)

void DecodeColourBlock(const uint8_t* block, bool fourColourOnly, Rgba out[16]) {
    const uint16_t c0 = Load16(block), c1 = Load16(block + 2);
    auto expand = [](uint16_t c, int out[3]) {
        const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        out[0] = (r << 3) | (r >> 2);
        out[1] = (g << 2) | (g >> 4);
        out[2] = (b << 3) | (b >> 2);
    };
    int colours[4][4];  // r, g, b, a in 0..255
    expand(c0, colours[0]);
    expand(c1, colours[1]);
    colours[0][3] = colours[1][3] = 255;
    if (c0 > c1 || fourColourOnly) {
        for (int k = 0; k < 3; ++k) {
            colours[2][k] = (2 * colours[0][k] + colours[1][k] + 1) / 3;
            colours[3][k] = (colours[0][k] + 2 * colours[1][k] + 1) / 3;
        }
        colours[2][3] = colours[3][3] = 255;
    } else {  // three colours and transparent black
        for (int k = 0; k < 3; ++k) {
            colours[2][k] = (colours[0][k] + colours[1][k] + 1) / 2;
            colours[3][k] = 0;
        }
        colours[2][3] = 255;
        colours[3][3] = 0;
    }
    const uint32_t indices = Load32(block + 4);
    for (int i = 0; i < 16; ++i) {
        const int* c = colours[(indices >> (2 * i)) & 3];
        out[i] = {FromUnorm(c[0], 255), FromUnorm(c[1], 255), FromUnorm(c[2], 255), FromUnorm(c[3], 255)};
    }
}

void DecodeBlock(D3DFORMAT format, const uint8_t* block, Rgba out[16]) {
    if (format == D3DFMT_DXT1) {
        DecodeColourBlock(block, false, out);
        return;
    }
    DecodeColourBlock(block + 8, true, out);
    if (format == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            const int a = (block[i / 2] >> (4 * (i % 2))) & 15;
            out[i].a = FromUnorm(a, 15);
        }
        return;
    }
    // DXT5: two end points and 3-bit indices.
    const int a0 = block[0], a1 = block[1];
    int alphas[8] = {a0, a1};
    if (a0 > a1) {
        for (int k = 1; k < 7; ++k) alphas[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        for (int k = 1; k < 5; ++k) alphas[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) out[i].a = FromUnorm(alphas[(bits >> (3 * i)) & 7], 255);
}

}  // namespace

bool D3DXFormatIsCompressed(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

UINT D3DXFormatUnitBytes(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R32F: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_L16:
    case D3DFMT_R16F: return 2;
    case D3DFMT_A8:
    case D3DFMT_L8: return 1;
    case D3DFMT_A16B16G16R16F: return 8;
    case D3DFMT_A32B32G32R32F: return 16;
    case D3DFMT_DXT1: return 8;
    case D3DFMT_DXT3:
    case D3DFMT_DXT5: return 16;
    default: return 0;
    }
}

HRESULT D3DXConvertPixels(void* dst, D3DFORMAT dstFormat, UINT dstPitch, const void* src, D3DFORMAT srcFormat,
                          UINT srcPitch, UINT width, UINT height) {
    const UINT srcUnit = D3DXFormatUnitBytes(srcFormat);
    const UINT dstUnit = D3DXFormatUnitBytes(dstFormat);
    if (!dst || !src || srcUnit == 0 || dstUnit == 0) return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0) return D3D_OK;
    const bool srcBlocks = D3DXFormatIsCompressed(srcFormat);
    const bool dstBlocks = D3DXFormatIsCompressed(dstFormat);
    if (dstBlocks && srcFormat != dstFormat) return D3DERR_INVALIDCALL;  // no DXT encoder
    const uint64_t srcRowBytes = uint64_t{srcBlocks ? (width + 3) / 4 : width} * srcUnit;
    const uint64_t dstRowBytes = uint64_t{dstBlocks ? (width + 3) / 4 : width} * dstUnit;
    if (srcPitch < srcRowBytes || dstPitch < dstRowBytes) return D3DERR_INVALIDCALL;
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);

    if (srcFormat == dstFormat) {  // a straight copy, bit for bit
        const UINT rows = srcBlocks ? (height + 3) / 4 : height;
        for (UINT y = 0; y < rows; ++y)
            std::memmove(out + size_t{y} * dstPitch, in + size_t{y} * srcPitch, srcRowBytes);
        return D3D_OK;
    }
    if (srcBlocks) {
        Rgba pixels[16];
        for (UINT by = 0; by < (height + 3) / 4; ++by)
            for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
                DecodeBlock(srcFormat, in + size_t{by} * srcPitch + size_t{bx} * srcUnit, pixels);
                for (UINT i = 0; i < 16; ++i) {
                    const UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    if (x < width && y < height)
                        Encode(dstFormat, out + size_t{y} * dstPitch + size_t{x} * dstUnit, pixels[i]);
                }
            }
        return D3D_OK;
    }
    for (UINT y = 0; y < height; ++y) {
        const uint8_t* s = in + size_t{y} * srcPitch;
        uint8_t* d = out + size_t{y} * dstPitch;
        for (UINT x = 0; x < width; ++x)
            Encode(dstFormat, d + size_t{x} * dstUnit, Decode(srcFormat, s + size_t{x} * srcUnit));
    }
    return D3D_OK;
}
