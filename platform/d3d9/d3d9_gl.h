// The device layer's view of OpenGL: a shadow of the GL state it changes (each setter calls GL
// only when the value differs, and counts the calls it makes), and the pixel-format table.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>

#include "platform/d3d9/d3d9_base.h"

#include "platform/win32/asan.h"
#if defined(QZ_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace d3d9gl {

// The GL driver keeps some allocations (compiler threads, caches) until it is unloaded, after
// the leak checker has run: what it allocates in such calls is not counted as leaked.
class DriverAllocations {
public:
    DriverAllocations() {
#if defined(QZ_ASAN)
        __lsan_disable();
#endif
    }
    ~DriverAllocations() {
#if defined(QZ_ASAN)
        __lsan_enable();
#endif
    }
    DriverAllocations(const DriverAllocations&) = delete;
    DriverAllocations& operator=(const DriverAllocations&) = delete;
};

// How a Direct3D format lives in GL.
struct FormatInfo {
    D3DFORMAT format;
    GLenum internalFormat;  // texture or renderbuffer storage
    GLenum uploadFormat;  // pixel transfer format (0 for compressed formats)
    GLenum uploadType;  // pixel transfer type
    uint32_t blockBytes;  // bytes per pixel, or per 4x4 block when compressed
    bool compressed;
    bool renderTarget;  // usable as a colour target
    bool depth;  // a depth(-stencil) format
    bool stencil;
    std::array<GLint, 4> swizzle;  // what the shader reads for r, g, b, a
};

// The entry of a format, or null when the layer does not know it.
const FormatInfo* FindFormat(D3DFORMAT format);

// Bytes of one row of blocks and the number of block rows of a level.
uint32_t RowPitch(const FormatInfo& info, uint32_t width);
uint32_t RowCount(const FormatInfo& info, uint32_t height);
size_t LevelBytes(const FormatInfo& info, uint32_t width, uint32_t height);

constexpr int kMaxTextureUnits = 16;
constexpr int kMaxClipDistances = 6;

// The GL state the layer sets, as last sent to GL.
class StateShadow {
public:
    // Forgets everything: the next set of every value reaches GL.
    void Invalidate();

    void Enable(GLenum cap, bool on);
    void UseProgram(GLuint program);
    void BindVertexArray(GLuint vao);
    void BindFramebuffer(GLuint framebuffer);
    void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void DepthRange(float nearZ, float farZ);
    void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    void DepthFunc(GLenum func);
    void DepthMask(bool on);
    void ColorMask(bool r, bool g, bool b, bool a);
    void BlendFuncSeparate(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha);
    void BlendEquationSeparate(GLenum rgb, GLenum alpha);
    void BlendColor(uint32_t argb);
    void StencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask);
    void StencilOp(GLenum face, GLenum fail, GLenum zfail, GLenum pass);
    void StencilWriteMask(GLuint mask);
    void CullFace(GLenum face);
    void FrontFace(GLenum mode);
    void PolygonMode(GLenum mode);
    void PolygonOffset(float factor, float units);
    void BindTextureUnit(int unit, GLuint texture);
    void BindSampler(int unit, GLuint sampler);
    void ClearColor(float r, float g, float b, float a);
    void ClearDepth(float depth);
    void ClearStencil(GLint stencil);
    void PointSize(float size);

    // Counts a GL call made outside the setters (draws, uploads), for the same counter.
    void Count() { ++calls_; }
    uint64_t Calls() const { return calls_; }

private:
    bool Cached(int slot, uint32_t value);

    enum Cap {
        kBlend,
        kDepthTest,
        kStencilTest,
        kCull,
        kScissor,
        kPolygonOffsetFill,
        kPolygonOffsetLine,
        kPolygonOffsetPoint,
        kFramebufferSrgb,
        kClip0,
        kCapCount = kClip0 + kMaxClipDistances
    };
    std::array<int8_t, kCapCount> caps_{};
    GLuint program_ = ~0u;
    GLuint vao_ = ~0u;
    GLuint framebuffer_ = ~0u;
    std::array<GLint, 4> viewport_{-1, -1, -1, -1};
    std::array<float, 2> depthRange_{-1.0f, -1.0f};
    std::array<GLint, 4> scissor_{-1, -1, -1, -1};
    GLenum depthFunc_ = 0;
    int depthMask_ = -1;
    int colorMask_ = -1;
    std::array<GLenum, 4> blendFunc_{};
    std::array<GLenum, 2> blendEquation_{};
    uint64_t blendColor_ = ~0ull;
    // [0] front, [1] back
    std::array<std::array<GLuint, 3>, 2> stencilFunc_{};
    std::array<std::array<GLenum, 3>, 2> stencilOp_{};
    bool stencilFuncValid_[2] = {false, false};
    bool stencilOpValid_[2] = {false, false};
    uint64_t stencilWriteMask_ = ~0ull;
    GLenum cullFace_ = 0;
    GLenum frontFace_ = 0;
    GLenum polygonMode_ = 0;
    std::array<float, 2> polygonOffset_{};
    bool polygonOffsetValid_ = false;
    std::array<GLuint, kMaxTextureUnits> textures_{};
    std::array<bool, kMaxTextureUnits> texturesValid_{};
    std::array<GLuint, kMaxTextureUnits> samplers_{};
    std::array<bool, kMaxTextureUnits> samplersValid_{};
    std::array<float, 4> clearColor_{};
    bool clearColorValid_ = false;
    float clearDepth_ = -1.0f;
    int64_t clearStencil_ = -1;
    float pointSize_ = -1.0f;
    uint64_t calls_ = 0;
};

}  // namespace d3d9gl
