// Pixel-format conversion between surfaces, DXT blocks decoded and encoded.
#include "platform/d3dx/d3dx9_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Converts a rectangle of pixels between two surface formats, with DXT blocks as source, target or
// both. D3DXConvertPixels checks the arguments and then takes one of four paths: plain copy,
// encoding into blocks, decoding from blocks, or pixel by pixel. Apart from the plain copy, each
// pixel passes through Rgba, whose channels are nominally 0..1 but can hold any value when read
// from a float format; clamping happens in ToUnorm on the way out. DXT to DXT conversions also try
// to carry the colour half over as stored, which avoids a second lossy encoding. There is no
// shared state: the helpers work on caller buffers and trust the sizes that D3DXConvertPixels has
// checked.
struct Rgba {
    float r, g, b, a;
};

// For these formats a unit of storage is a 4x4 block, not a pixel, so sizes, pitches and loops
// must count blocks.
bool IsBlockFormat(D3DFORMAT format) { return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5; }

// Assembles the value byte by byte, low byte first, so p needs no alignment and the host's byte
// order does not matter: bytes 34 12 (hex) give 0x1234.
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, since a byte promoted to int and shifted by
// 24 could run into the sign bit.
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
// The bits are copied with memcpy because reading an integer through a float pointer would break
// the aliasing rules.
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

// Widens sign, 5-bit exponent and 10-bit mantissa to the 32-bit float layout. The result is exact,
// as every half value is representable as a float.
float HalfToFloat(uint16_t h) {
    const uint32_t sign = (h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {  // subnormal: normalise
            // Shifts the mantissa up until its leading one reaches bit 10, where it becomes the
            // implicit bit and is masked off. For h = 1 that takes 10 shifts, so e ends at 9 and
            // the exponent field is 127 - 15 - 9 = 103, which is 2^-24.
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | static_cast<uint32_t>(127 - 15 - e) << 23 | (mantissa & 0x3FFu) << 13;
        }
    } else if (exponent == 31) {
        // Infinity has mantissa 0 and stays infinity; a NaN keeps its non-zero mantissa, so it
        // stays a NaN.
        bits = sign | 0x7F800000u | mantissa << 13;
    } else {
        // Changes the exponent bias from 15 to 127: 0x3C00 has exponent 15, which becomes 127,
        // giving 1.0.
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
    // A NaN needs at least one mantissa bit set, or it would turn into infinity; its payload is
    // not kept.
    if (exponent == 0xFF) return static_cast<uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
    // The exponent in half's bias: 1 to 30 are normal values, 31 and up overflow, 0 and below can
    // only be subnormal or zero.
    const int e = static_cast<int>(exponent) - 127 + 15;
    if (e >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
    if (e <= 0) {
        // Below 2^-25, half of the smallest subnormal, everything rounds to a zero that keeps its
        // sign. Float subnormals and zero also leave here.
        if (e < -10) return sign;
        // Subnormal halves have no implicit leading one, so it is made explicit before the
        // mantissa is shifted down.
        mantissa |= 0x800000u;
        // At e = 0 the shift is 14, and it grows by one for each further halving. At e = -10 it is
        // 24, so half starts at 0 and only rounding can make it 1.
        const int shift = 14 - e;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = static_cast<uint32_t>(e) << 10 | mantissa >> 13;
    const uint32_t rest = mantissa & 0x1FFFu;
    // The carry is wanted: 65520.0 gives half = 0x7BFF with a rest of exactly 0x1000, and rounding
    // up makes 0x7C00, which is infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;  // may carry into the exponent
    return static_cast<uint16_t>(sign | half);
}

// Maps 0..1 to 0..max, rounding to nearest and clamping outside values: 0.5 with max 31 is 15.5 +
// 0.5, so 16. The test is written as !(v > 0) because a comparison with NaN is false, and
// converting NaN to an integer would be undefined.
uint32_t ToUnorm(float v, uint32_t max) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return max;
    return static_cast<uint32_t>(v * static_cast<float>(max) + 0.5f);
}

float FromUnorm(uint32_t v, uint32_t max) { return static_cast<float>(v) / static_cast<float>(max); }

// The weights add up to 1, so a grey pixel keeps its value when it is written to L8 or L16.
float Luminance(const Rgba& c) { return 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b; }

// Reads one pixel of an uncompressed format. Channels the format lacks get fixed values: alpha is
// 1, A8 has black colour, and the one-channel float formats fill the other channels with 1.
// Multi-byte pixels are little-endian, so the bytes of A8R8G8B8 lie in memory as B, G, R, A.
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

// The counterpart of Decode. Integer formats clamp and round through ToUnorm; float formats store
// the channels without clamping. The luminance formats weigh all three colours, while R16F and
// R32F keep red alone.
void Encode(D3DFORMAT format, uint8_t* p, const Rgba& c) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        p[0] = static_cast<uint8_t>(ToUnorm(c.b, 255));
        p[1] = static_cast<uint8_t>(ToUnorm(c.g, 255));
        p[2] = static_cast<uint8_t>(ToUnorm(c.r, 255));
        // The unused byte of X8R8G8B8 is set to 255, so the same memory read as A8R8G8B8 is
        // opaque.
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
    // The end points are compared below as raw 565 numbers, since their order selects the palette
    // mode; the expanded colours would not do for that.
    const uint16_t c0 = Load16(block), c1 = Load16(block + 2);
    // Repeats the top bits in the freed low bits so that the full range is reached: 31 becomes 248
    // | 7 = 255, and 16 becomes 128 | 4 = 132.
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
    // DXT3 and DXT5 pass fourColourOnly because their colour half ignores the order of the end
    // points. In DXT1, c0 <= c1 selects the three-colour palette, equal end points included.
    if (c0 > c1 || fourColourOnly) {
        for (int k = 0; k < 3; ++k) {
            // Thirds rounded to nearest: between 255 and 0 the entries are 511 / 3 = 170 and 256 /
            // 3 = 85. EncodeColourBlock must use the same formulas, or it would choose indices for
            // colours the decoder does not produce.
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
        // Two bits per pixel, with pixel 0 in the lowest bits.
        const int* c = colours[(indices >> (2 * i)) & 3];
        out[i] = {FromUnorm(c[0], 255), FromUnorm(c[1], 255), FromUnorm(c[2], 255), FromUnorm(c[3], 255)};
    }
}

// Fills all 16 pixels, including those beyond the image edge, so callers must mask them. For DXT1
// the alpha comes from the palette: 0 for index 3 of the three-colour mode, else 1.
void DecodeBlock(D3DFORMAT format, const uint8_t* block, Rgba out[16]) {
    if (format == D3DFMT_DXT1) {
        DecodeColourBlock(block, false, out);
        return;
    }
    // The colour half is the second 8 bytes. It must be decoded before the alpha half, since it
    // writes an alpha of 1 to every pixel, which the code below replaces.
    DecodeColourBlock(block + 8, true, out);
    if (format == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            // Four bits per pixel, two pixels to a byte, the even pixel in the low half.
            const int a = (block[i / 2] >> (4 * (i % 2))) & 15;
            out[i].a = FromUnorm(a, 15);
        }
        return;
    }
    // DXT5: two end points and 3-bit indices.
    const int a0 = block[0], a1 = block[1];
    int alphas[8] = {a0, a1};
    // As with the colours, the order of the end points selects the mode. With a0 > a1 there are
    // six steps between them: 255 and 0 give 1533 / 7 = 219 as entry 2.
    if (a0 > a1) {
        for (int k = 1; k < 7; ++k) alphas[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        // Otherwise there are four steps, and the last two entries are fixed at 0 and 255: end
        // points 100 and 200 give 602 / 5 = 120 as entry 2.
        for (int k = 1; k < 5; ++k) alphas[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t bits = 0;
    // The sixteen 3-bit indices fill 48 bits and cross byte boundaries, so the six bytes are
    // joined into one integer first.
    for (int k = 0; k < 6; ++k) bits |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) out[i].a = FromUnorm(alphas[(bits >> (3 * i)) & 7], 255);
}

// --- DXT encoding of 16 pixels (row by row); used[i] false for pixels outside the rectangle

uint16_t To565(const float c[3]) {
    return static_cast<uint16_t>(ToUnorm(c[0], 31) << 11 | ToUnorm(c[1], 63) << 5 | ToUnorm(c[2], 31));
}

// Must expand exactly as DecodeColourBlock does, so that the encoder measures errors against the
// colours that will be decoded.
void From565(uint16_t c, int out[3]) {
    const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// The colour half of a block: end points along the main axis of the pixels' colours, then the
// nearest palette entry for each pixel. With punchThrough (DXT1 only) pixels whose alpha is below
// one half take index 3 of the three-colour palette (transparent black).
// Texels whose alpha is 0 do not steer the end points while any other texel is there.
void EncodeColourBlock(const Rgba px[16], const bool used[16], bool punchThrough, uint8_t* out) {
    bool fit[16];
    bool anyVisible = false;
    // If every used texel has alpha 0, they all count as visible for the fit, so their colours
    // still shape the block unless punchThrough excludes them.
    for (int i = 0; i < 16; ++i) anyVisible = anyVisible || (used[i] && px[i].a > 0.0f);
    for (int i = 0; i < 16; ++i)
        fit[i] = used[i] && !(punchThrough && px[i].a < 0.5f) && !(anyVisible && !(px[i].a > 0.0f));
    float mean[3] = {0, 0, 0};
    int count = 0;
    for (int i = 0; i < 16; ++i) {
        if (!fit[i]) continue;
        mean[0] += px[i].r;
        mean[1] += px[i].g;
        mean[2] += px[i].b;
        ++count;
    }
    // With nothing to fit, as when punchThrough finds only transparent pixels, both end points
    // stay 0. Equal end points select the three-colour mode, so index 3 still means transparent.
    uint16_t c0 = 0, c1 = 0;
    if (count > 0) {
        for (float& m : mean) m /= static_cast<float>(count);
        // The upper half of the symmetric covariance matrix, left as sums: dividing by count would
        // not change the direction of the axis.
        float cov[6] = {0, 0, 0, 0, 0, 0};  // xx, xy, xz, yy, yz, zz
        for (int i = 0; i < 16; ++i) {
            if (!fit[i]) continue;
            const float d[3] = {px[i].r - mean[0], px[i].g - mean[1], px[i].b - mean[2]};
            cov[0] += d[0] * d[0];
            cov[1] += d[0] * d[1];
            cov[2] += d[0] * d[2];
            cov[3] += d[1] * d[1];
            cov[4] += d[1] * d[2];
            cov[5] += d[2] * d[2];
        }
        // Power iteration towards the main axis, from the covariance's longest column (a start
        // that no spread of colours leaves orthogonal to the axis).
        const float columns[3][3] = {{cov[0], cov[1], cov[2]}, {cov[1], cov[3], cov[4]}, {cov[2], cov[4], cov[5]}};
        int longest = 0;
        float longestNorm = -1.0f;
        for (int c = 0; c < 3; ++c) {
            const float n =
                columns[c][0] * columns[c][0] + columns[c][1] * columns[c][1] + columns[c][2] * columns[c][2];
            if (n > longestNorm) {
                longestNorm = n;
                longest = c;
            }
        }
        // Kept when the pixels are practically one colour. The spread along any axis is then close
        // to zero, so both end points land on the mean.
        float axis[3] = {1, 1, 1};
        if (longestNorm > 1e-12f)
            for (int j = 0; j < 3; ++j) axis[j] = columns[longest][j];
        for (int k = 0; k < 8; ++k) {
            const float v[3] = {cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2],
                                cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2],
                                cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2]};
            // Scaling by the largest component keeps the numbers in range without a square root.
            // The axis is therefore not of unit length, which norm makes up for below.
            const float len = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
            // A product this small gives no usable direction and must not be divided by; the axis
            // reached so far stays in use.
            if (len < 1e-12f) break;
            for (int j = 0; j < 3; ++j) axis[j] = v[j] / len;
        }
        float lo = 0, hi = 0;
        bool first = true;
        for (int i = 0; i < 16; ++i) {
            if (!fit[i]) continue;
            const float t =
                (px[i].r - mean[0]) * axis[0] + (px[i].g - mean[1]) * axis[1] + (px[i].b - mean[2]) * axis[2];
            if (first || t < lo) lo = t;
            if (first || t > hi) hi = t;
            first = false;
        }
        // t carries one factor of the axis length and multiplying by axis adds another, so
        // dividing by the squared length puts the end points at the true extremes. It cannot be
        // zero: the axis is (1, 1, 1), a column longer than the threshold, or has a component of
        // size 1.
        const float norm = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
        float a[3], b[3];
        for (int j = 0; j < 3; ++j) {
            a[j] = mean[j] + axis[j] * hi / norm;
            b[j] = mean[j] + axis[j] * lo / norm;
        }
        // The end points can lie outside 0..1 because the axis only approximates the colours;
        // To565 clamps them.
        c0 = To565(a);
        c1 = To565(b);
    }
    // Four colours need c0 > c1, three colours and transparency need c0 <= c1.
    if (punchThrough ? c0 > c1 : c0 < c1) std::swap(c0, c1);
    // Taken after the swap, and the palette is built after it too, so the indices found below need
    // no remapping. Equal end points fall into the three-colour case even without punchThrough.
    const bool four = c0 > c1;
    int palette[4][3];
    From565(c0, palette[0]);
    From565(c1, palette[1]);
    for (int k = 0; k < 3; ++k) {
        if (four) {
            palette[2][k] = (2 * palette[0][k] + palette[1][k] + 1) / 3;
            palette[3][k] = (palette[0][k] + 2 * palette[1][k] + 1) / 3;
        } else {
            palette[2][k] = (palette[0][k] + palette[1][k] + 1) / 2;
            palette[3][k] = 0;
        }
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t best = 0;
        if (used[i] && punchThrough && px[i].a < 0.5f) {
            best = 3;
        } else if (used[i]) {
            const int c[3] = {static_cast<int>(ToUnorm(px[i].r, 255)), static_cast<int>(ToUnorm(px[i].g, 255)),
                              static_cast<int>(ToUnorm(px[i].b, 255))};
            int bestError = -1;
            // Entry 3 is left out in three-colour mode, as DXT1 would show it as transparent
            // black. If the end points are equal, entries 0 to 2 are the same colour and index 0
            // wins, which reads alike in both modes.
            for (uint32_t k = 0; k < (four ? 4u : 3u); ++k) {
                int error = 0;
                for (int j = 0; j < 3; ++j) error += (c[j] - palette[k][j]) * (c[j] - palette[k][j]);
                // Strictly less, so the lowest index wins a tie. The error is the plain squared
                // distance in 8-bit RGB.
                if (bestError < 0 || error < bestError) {
                    bestError = error;
                    best = k;
                }
            }
        }
        indices |= best << (2 * i);
    }
    Store16(out, c0);
    Store16(out + 2, c1);
    Store32(out + 4, indices);
}

// DXT5's alpha half: the eight-value ramp between the largest and smallest alpha.
void EncodeAlphaBlock(const Rgba px[16], const bool used[16], uint8_t* out) {
    int hi = 0, lo = 255;
    for (int i = 0; i < 16; ++i) {
        if (!used[i]) continue;
        const int a = static_cast<int>(ToUnorm(px[i].a, 255));
        hi = std::max(hi, a);
        lo = std::min(lo, a);
    }
    // No pixel was used, so hi and lo still have their starting values; any equal pair will do.
    if (hi < lo) hi = lo = 255;
    int ramp[8] = {hi, lo};
    // The same formula as DecodeBlock's first mode, which hi > lo selects. With hi = 255 and lo =
    // 0, entry 2 is 219 and entry 3 is 182, so an alpha of 200 takes index 3.
    for (int k = 1; k < 7; ++k) ramp[k + 1] = ((7 - k) * hi + k * lo + 3) / 7;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        uint64_t best = 0;
        // With hi == lo the decoder uses its other mode, where the last entries are 0 and 255.
        // Index 0 means hi in both modes, so every index stays 0.
        if (used[i] && hi != lo) {
            const int a = static_cast<int>(ToUnorm(px[i].a, 255));
            for (int k = 1; k < 8; ++k)
                if (std::abs(ramp[k] - a) < std::abs(ramp[best] - a)) best = static_cast<uint64_t>(k);
        }
        bits |= best << (3 * i);
    }
    out[0] = static_cast<uint8_t>(hi);
    out[1] = static_cast<uint8_t>(lo);
    for (int k = 0; k < 6; ++k) out[2 + k] = static_cast<uint8_t>(bits >> (8 * k));
}

// A colour half taken over from another DXT block without decoding, when the target reads it the
// same way: DXT3 and DXT5 always use four colours, DXT1 only when c0 > c1. False when the
// colours must be encoded again.
bool TranscodeColourBlock(const uint8_t* colour, bool fromDxt1, bool toDxt1, bool opaque, uint8_t* out) {
    const uint16_t c0 = Load16(colour), c1 = Load16(colour + 2);
    const uint32_t indices = Load32(colour + 4);
    if (!toDxt1) {
        if (fromDxt1 && c0 <= c1) return false;  // three colours and transparency
        std::memcpy(out, colour, 8);
        return true;
    }
    // A pixel below half alpha needs the three-colour palette, whose colours differ from the
    // source's, so the block must be fitted again.
    if (!opaque) return false;
    if (fromDxt1 || c0 > c1) {
        std::memcpy(out, colour, 8);
        return true;
    }
    // The source always reads four colours, but this order would put DXT1 in three-colour mode.
    // Swapping the end points restores four, and flipping the low bit of each index keeps its
    // colour: index 2, nearer c0, becomes 3, still nearer c0.
    Store16(out, c1);
    Store16(out + 2, c0);
    // Swapped end points swap the palette pairwise (0 with 1, 2 with 3); equal end points give
    // one colour, which index 0 holds alone in DXT1's three-colour palette.
    Store32(out + 4, c0 == c1 ? 0u : indices ^ 0x55555555u);
    return true;
}

// px must already hold the decoded pixels, even for a DXT source, since opacity and any new
// encoding are worked out from them. src is the source block and is read only when srcFormat is a
// DXT format; it is null otherwise.
void EncodeBlock(D3DFORMAT format, const Rgba px[16], const bool used[16], D3DFORMAT srcFormat, const uint8_t* src,
                 uint8_t* out) {
    // Half alpha is the dividing line for DXT1's single transparent entry. Pixels outside the
    // rectangle are ignored, so padding cannot force a block into three-colour mode.
    bool opaque = true;
    for (int i = 0; i < 16; ++i)
        if (used[i] && px[i].a < 0.5f) opaque = false;
    const bool fromDxt = IsBlockFormat(srcFormat);
    const uint8_t* srcColour = fromDxt ? (srcFormat == D3DFMT_DXT1 ? src : src + 8) : nullptr;
    uint8_t* colour = format == D3DFMT_DXT1 ? out : out + 8;
    // The test of fromDxt comes first because srcColour is null for other sources. DXT1 uses
    // punchThrough only if a used pixel is below half alpha; opaque blocks keep the choice of four
    // colours.
    if (!fromDxt || !TranscodeColourBlock(srcColour, srcFormat == D3DFMT_DXT1, format == D3DFMT_DXT1, opaque, colour))
        EncodeColourBlock(px, used, format == D3DFMT_DXT1 && !opaque, colour);
    if (format == D3DFMT_DXT3) {
        // The nibbles are merged in with |=, so the bytes must start at 0. Unused pixels keep
        // alpha 0.
        std::memset(out, 0, 8);
        for (int i = 0; i < 16; ++i)
            if (used[i]) out[i / 2] |= static_cast<uint8_t>(ToUnorm(px[i].a, 15) << (4 * (i % 2)));
    } else if (format == D3DFMT_DXT5) {
        if (srcFormat == D3DFMT_DXT5)
            std::memcpy(out, src, 8);  // the same alpha ramp
        else
            EncodeAlphaBlock(px, used, out);
    }
}

}  // namespace

bool D3DXFormatIsCompressed(D3DFORMAT format) { return IsBlockFormat(format); }

// Bytes per 4x4 block for the DXT formats and per pixel for the others. 0 marks a format that
// cannot be converted, and D3DXConvertPixels rejects it. A new uncompressed format needs cases in
// Decode and Encode as well, or it would pass that check and fall into their defaults.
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
    // An empty rectangle succeeds without a look at the pitches, but only after the pointers and
    // formats have been checked.
    if (width == 0 || height == 0) return D3D_OK;
    const bool srcBlocks = D3DXFormatIsCompressed(srcFormat);
    const bool dstBlocks = D3DXFormatIsCompressed(dstFormat);
    // A partly covered block still takes its full size: a width of 10 in DXT5 is 3 blocks, or 48
    // bytes. The product is formed in 64 bits so that a large width cannot wrap and slip past the
    // pitch check.
    const uint64_t srcRowBytes = uint64_t{srcBlocks ? (width + 3) / 4 : width} * srcUnit;
    const uint64_t dstRowBytes = uint64_t{dstBlocks ? (width + 3) / 4 : width} * dstUnit;
    if (srcPitch < srcRowBytes || dstPitch < dstRowBytes) return D3DERR_INVALIDCALL;
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);

    if (srcFormat == dstFormat) {  // a straight copy, bit for bit
        const UINT rows = srcBlocks ? (height + 3) / 4 : height;
        // Rows are copied one at a time because the two pitches may differ; bytes between the end
        // of a row and the pitch are left alone.
        for (UINT y = 0; y < rows; ++y)
            std::memmove(out + size_t{y} * dstPitch, in + size_t{y} * srcPitch, srcRowBytes);
        return D3D_OK;
    }
    if (dstBlocks) {  // encoded block by block, from decoded blocks or from pixels
        Rgba pixels[16];
        bool used[16];
        for (UINT by = 0; by < (height + 3) / 4; ++by)
            for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
                const uint8_t* block = nullptr;
                if (srcBlocks) {
                    // For block formats the pitch is the distance between rows of blocks, so it is
                    // multiplied by the block row, not by y.
                    block = in + size_t{by} * srcPitch + size_t{bx} * srcUnit;
                    DecodeBlock(srcFormat, block, pixels);
                }
                for (UINT i = 0; i < 16; ++i) {
                    const UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // At a width of 5, the second block of a row has only its first column inside
                    // the rectangle, that is i = 0, 4, 8 and 12.
                    used[i] = x < width && y < height;
                    // Source pixels outside the rectangle are not read, as there may be no memory
                    // behind them. A DXT source has whole blocks, which are already decoded.
                    if (!srcBlocks)
                        pixels[i] = used[i] ? Decode(srcFormat, in + size_t{y} * srcPitch + size_t{x} * srcUnit)
                                            : Rgba{0, 0, 0, 0};
                }
                EncodeBlock(dstFormat, pixels, used, srcFormat, block,
                            out + size_t{by} * dstPitch + size_t{bx} * dstUnit);
            }
        return D3D_OK;
    }
    if (srcBlocks) {
        Rgba pixels[16];
        for (UINT by = 0; by < (height + 3) / 4; ++by)
            for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
                DecodeBlock(srcFormat, in + size_t{by} * srcPitch + size_t{bx} * srcUnit, pixels);
                for (UINT i = 0; i < 16; ++i) {
                    const UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // The target holds only width x height pixels, so the rest of a block at the
                    // right or bottom edge is dropped here.
                    if (x < width && y < height)
                        Encode(dstFormat, out + size_t{y} * dstPitch + size_t{x} * dstUnit, pixels[i]);
                }
            }
        return D3D_OK;
    }
    // Neither side uses blocks, so both pitches count rows of pixels and each pixel is converted
    // on its own.
    for (UINT y = 0; y < height; ++y) {
        const uint8_t* s = in + size_t{y} * srcPitch;
        uint8_t* d = out + size_t{y} * dstPitch;
        for (UINT x = 0; x < width; ++x)
            Encode(dstFormat, d + size_t{x} * dstUnit, Decode(srcFormat, s + size_t{x} * srcUnit));
    }
    return D3D_OK;
}
