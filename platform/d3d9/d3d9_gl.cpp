// Format tables, row and level sizes, and the shadow of GL state the device keeps.
#include "platform/d3d9/d3d9_gl.h"

#include <cstring>

namespace d3d9gl {

namespace {

constexpr std::array<GLint, 4> kRgba{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
// The constant alpha matters where the stored fourth channel carries no meaning: X8R8G8B8 is
// uploaded into GL_RGBA8 with its spare byte landing in alpha, and GL_ONE keeps that byte from
// being sampled.
constexpr std::array<GLint, 4> kRgb1{GL_RED, GL_GREEN, GL_BLUE, GL_ONE};

// Memory layouts follow the Direct3D formats: A8R8G8B8 is B,G,R,A bytes (GL_BGRA), R8G8B8 is
// B,G,R, R5G6B5 has red in the top bits, A4R4G4B4 has alpha in the top nibble, the 16- and
// 32-bit float formats hold red first. Single-channel formats sample as Direct3D reads them.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, true, false, false, kRgba},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, true, false, false, kRgb1},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, false, false, false, false, kRgb1},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, true, false, false, kRgb1},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false, false, false, kRgba},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, false, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, false, {GL_RED, GL_RED, GL_RED, GL_ONE}},
    {D3DFMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, false, false, false, false, {GL_RED, GL_RED, GL_RED, GL_ONE}},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, true, false, false, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, true, false, false, kRgba},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, false, true, false, false, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, true, false, false, kRgba},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true, false, false, false, kRgba},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, false, false, false, kRgba},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false, false, false, kRgba},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, false, true, true, kRgba},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, false, true, false, kRgba},
    {D3DFMT_D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, false, true, false, kRgba},
};

}  // namespace

// Linear scan in table order. The result points into the static table, so it stays valid for the
// whole run and must not be freed. A format without a row gives null, which callers have to check
// before using the size functions below.
const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& info : kFormats) {
        if (info.format == format) {
            return &info;
        }
    }
    return nullptr;
}

// blockBytes counts one 4x4 block for compressed formats and one pixel for the rest. Partial
// blocks round up: DXT1 at width 10 gives (10 + 3) / 4 = 3 blocks, 24 bytes. Uncompressed rows are
// tight, so R8G8B8 at width 5 is 15 bytes with no padding to a multiple of four.
uint32_t RowPitch(const FormatInfo& info, uint32_t width) {
    return info.compressed ? ((width + 3) / 4) * info.blockBytes : width * info.blockBytes;
}

// Counts rows of blocks for compressed formats, so it pairs with RowPitch: height 10 gives 3 rows,
// and a mip level of height 1 or 2 still takes one.
uint32_t RowCount(const FormatInfo& info, uint32_t height) { return info.compressed ? (height + 3) / 4 : height; }

// The pitch is widened before the multiplication so that the product is formed in size_t rather
// than 32 bits. DXT5 at 10x10 gives 48 * 3 = 144 bytes.
size_t LevelBytes(const FormatInfo& info, uint32_t width, uint32_t height) {
    return static_cast<size_t>(RowPitch(info, width)) * RowCount(info, height);
}

// ---------------------------------------------------------------------------------------------

void StateShadow::Invalidate() {
    // The call count is a running total, not a copy of GL state, so it is carried across the reset
    // that the assignment below would otherwise apply to it.
    uint64_t calls = calls_;
    *this = StateShadow();
    calls_ = calls;
}

void StateShadow::Enable(GLenum cap, bool on) {
    // A slot of -1 marks a capability that is not shadowed; it is still passed to GL and counted
    // on each call, without any filtering.
    int slot = -1;
    switch (cap) {
    case GL_BLEND: slot = kBlend; break;
    case GL_DEPTH_TEST: slot = kDepthTest; break;
    case GL_STENCIL_TEST: slot = kStencilTest; break;
    case GL_CULL_FACE: slot = kCull; break;
    case GL_SCISSOR_TEST: slot = kScissor; break;
    case GL_POLYGON_OFFSET_FILL: slot = kPolygonOffsetFill; break;
    case GL_POLYGON_OFFSET_LINE: slot = kPolygonOffsetLine; break;
    case GL_POLYGON_OFFSET_POINT: slot = kPolygonOffsetPoint; break;
    case GL_FRAMEBUFFER_SRGB: slot = kFramebufferSrgb; break;
    default:
        // Clip distances occupy consecutive slots from kClip0, so GL_CLIP_DISTANCE0 + 2 maps to
        // kClip0 + 2. The upper bound keeps the index inside the range reserved for them.
        if (cap >= GL_CLIP_DISTANCE0 && cap < GL_CLIP_DISTANCE0 + kMaxClipDistances) {
            slot = kClip0 + static_cast<int>(cap - GL_CLIP_DISTANCE0);
        }
        break;
    }
    // On and off are both non-zero, so an entry of 0 matches neither and lets the call through.
    int8_t want = on ? 1 : 2;
    if (slot >= 0 && caps_[slot] == want) {
        return;
    }
    if (slot >= 0) {
        caps_[slot] = want;
    }
    ++calls_;
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}

// The setters below share this pattern: compare, record, count, then call GL. It holds only while
// GL state changes go through this object; after a direct GL call the shadow must be invalidated,
// or a needed call may be skipped.
void StateShadow::UseProgram(GLuint program) {
    if (program_ != program) {
        program_ = program;
        ++calls_;
        glUseProgram(program);
    }
}

void StateShadow::BindVertexArray(GLuint vao) {
    if (vao_ != vao) {
        vao_ = vao;
        ++calls_;
        glBindVertexArray(vao);
    }
}

// GL_FRAMEBUFFER sets the draw and read bindings together, so one value stands for both. Binding
// either one separately elsewhere would make it stale.
void StateShadow::BindFramebuffer(GLuint framebuffer) {
    if (framebuffer_ != framebuffer) {
        framebuffer_ = framebuffer;
        ++calls_;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
}

void StateShadow::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    std::array<GLint, 4> v{x, y, width, height};
    if (viewport_ != v) {
        viewport_ = v;
        ++calls_;
        glViewport(x, y, width, height);
    }
}

void StateShadow::DepthRange(float nearZ, float farZ) {
    std::array<float, 2> v{nearZ, farZ};
    // Compares bits, not values: an identical NaN counts as unchanged, while 0.0 and -0.0 count as
    // different and merely cost an extra call.
    if (std::memcmp(&depthRange_, &v, sizeof v) != 0) {
        depthRange_ = v;
        ++calls_;
        glDepthRangef(nearZ, farZ);
    }
}

void StateShadow::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    std::array<GLint, 4> v{x, y, width, height};
    if (scissor_ != v) {
        scissor_ = v;
        ++calls_;
        glScissor(x, y, width, height);
    }
}

void StateShadow::DepthFunc(GLenum func) {
    if (depthFunc_ != func) {
        depthFunc_ = func;
        ++calls_;
        glDepthFunc(func);
    }
}

void StateShadow::DepthMask(bool on) {
    // Compared as integers, so a stored value other than 0 or 1 differs from both settings. The
    // mask also governs glClear: depth is not cleared while it is off.
    if (depthMask_ != static_cast<int>(on)) {
        depthMask_ = on;
        ++calls_;
        glDepthMask(on ? GL_TRUE : GL_FALSE);
    }
}

void StateShadow::ColorMask(bool r, bool g, bool b, bool a) {
    // Packs the four flags into 0..15, so red and alpha alone give 1 | 8 = 9 and one comparison
    // covers all channels.
    int v = (r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0);
    if (colorMask_ != v) {
        colorMask_ = v;
        ++calls_;
        glColorMask(r, g, b, a);
    }
}

void StateShadow::BlendFuncSeparate(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha) {
    std::array<GLenum, 4> v{srcRgb, dstRgb, srcAlpha, dstAlpha};
    if (blendFunc_ != v) {
        blendFunc_ = v;
        ++calls_;
        glBlendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
    }
}

void StateShadow::BlendEquationSeparate(GLenum rgb, GLenum alpha) {
    std::array<GLenum, 2> v{rgb, alpha};
    if (blendEquation_ != v) {
        blendEquation_ = v;
        ++calls_;
        glBlendEquationSeparate(rgb, alpha);
    }
}

void StateShadow::BlendColor(uint32_t argb) {
    if (blendColor_ != argb) {
        blendColor_ = argb;
        ++calls_;
        // Unpacks a D3DCOLOR, alpha in the top byte: 0x80FF0000 becomes red 1.0, green and blue 0,
        // alpha 128 / 255, about 0.502.
        glBlendColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                     ((argb >> 24) & 0xFF) / 255.0f);
    }
}

void StateShadow::StencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask) {
    std::array<GLuint, 3> v{func, static_cast<GLuint>(ref), mask};
    // Callers pass GL_FRONT or GL_BACK, one face per call. GL_FRONT_AND_BACK would change both
    // faces in GL but record only the front slot.
    int i = face == GL_BACK ? 1 : 0;
    // Any combination of the three values can be a real setting, so a separate flag tells whether
    // the slot has been recorded yet.
    if (!stencilFuncValid_[i] || stencilFunc_[i] != v) {
        stencilFuncValid_[i] = true;
        stencilFunc_[i] = v;
        ++calls_;
        glStencilFuncSeparate(face, func, ref, mask);
    }
}

void StateShadow::StencilOp(GLenum face, GLenum fail, GLenum zfail, GLenum pass) {
    std::array<GLenum, 3> v{fail, zfail, pass};
    int i = face == GL_BACK ? 1 : 0;
    if (!stencilOpValid_[i] || stencilOp_[i] != v) {
        stencilOpValid_[i] = true;
        stencilOp_[i] = v;
        ++calls_;
        glStencilOpSeparate(face, fail, zfail, pass);
    }
}

// glStencilMask sets both faces at once, hence a single value here, unlike the per-face function
// and operations. It also limits which bits a stencil clear writes.
void StateShadow::StencilWriteMask(GLuint mask) {
    if (stencilWriteMask_ != mask) {
        stencilWriteMask_ = mask;
        ++calls_;
        glStencilMask(mask);
    }
}

void StateShadow::CullFace(GLenum face) {
    if (cullFace_ != face) {
        cullFace_ = face;
        ++calls_;
        glCullFace(face);
    }
}

void StateShadow::FrontFace(GLenum mode) {
    if (frontFace_ != mode) {
        frontFace_ = mode;
        ++calls_;
        glFrontFace(mode);
    }
}

void StateShadow::PolygonMode(GLenum mode) {
    if (polygonMode_ != mode) {
        polygonMode_ = mode;
        ++calls_;
        glPolygonMode(GL_FRONT_AND_BACK, mode);
    }
}

void StateShadow::PolygonOffset(float factor, float units) {
    std::array<float, 2> v{factor, units};
    if (!polygonOffsetValid_ || std::memcmp(&polygonOffset_, &v, sizeof v) != 0) {
        polygonOffsetValid_ = true;
        polygonOffset_ = v;
        ++calls_;
        glPolygonOffset(factor, units);
    }
}

// The unit is a zero-based index, not a GL_TEXTURE0 enum. Out-of-range units are ignored without a
// GL call or a count. glBindTextureUnit leaves the active texture unit alone, so no selector needs
// shadowing.
void StateShadow::BindTextureUnit(int unit, GLuint texture) {
    if (unit < 0 || unit >= kMaxTextureUnits) {
        return;
    }
    // Texture 0 is a real request, to unbind the unit, so it cannot also mean "not yet known"; the
    // flag carries that.
    if (!texturesValid_[unit] || textures_[unit] != texture) {
        texturesValid_[unit] = true;
        textures_[unit] = texture;
        ++calls_;
        glBindTextureUnit(static_cast<GLuint>(unit), texture);
    }
}

void StateShadow::BindSampler(int unit, GLuint sampler) {
    if (unit < 0 || unit >= kMaxTextureUnits) {
        return;
    }
    // Sampler 0 is likewise meaningful: it returns the unit to the texture's own sampling
    // parameters.
    if (!samplersValid_[unit] || samplers_[unit] != sampler) {
        samplersValid_[unit] = true;
        samplers_[unit] = sampler;
        ++calls_;
        glBindSampler(static_cast<GLuint>(unit), sampler);
    }
}

void StateShadow::ClearColor(float r, float g, float b, float a) {
    std::array<float, 4> v{r, g, b, a};
    if (!clearColorValid_ || std::memcmp(&clearColor_, &v, sizeof v) != 0) {
        clearColorValid_ = true;
        clearColor_ = v;
        ++calls_;
        glClearColor(r, g, b, a);
    }
}

void StateShadow::ClearDepth(float depth) {
    // A value comparison, unlike the bytewise ones above: a NaN on either side differs from
    // everything and forces the call.
    if (clearDepth_ != depth) {
        clearDepth_ = depth;
        ++calls_;
        glClearDepthf(depth);
    }
}

void StateShadow::ClearStencil(GLint stencil) {
    if (clearStencil_ != stencil) {
        clearStencil_ = stencil;
        ++calls_;
        glClearStencil(stencil);
    }
}

// GL uses this size only while GL_PROGRAM_POINT_SIZE is disabled; otherwise the shader's
// gl_PointSize decides.
void StateShadow::PointSize(float size) {
    if (pointSize_ != size) {
        pointSize_ = size;
        ++calls_;
        glPointSize(size);
    }
}

}  // namespace d3d9gl
