// The device: creation, reset and present, targets, states, resources and draws.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9_impl.h"

#include "platform/win32/asan.h"
#if defined(QZ_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace d3d9gl {

namespace {

// Texture, surface and back buffer sides above this are refused before any GL object is made. The
// full mip chain of an 8192 texture is bit_width(8192) = 14 levels.
constexpr UINT kMaxSurfaceSize = 8192;
// 256u << 20 is 268,435,456 bytes. The Create calls accept a vertex or index buffer of exactly
// this length and refuse one byte more.
constexpr UINT kMaxBufferBytes = 256u << 20;
constexpr size_t kRingBytes = 8u << 20;

// Float-valued states share the DWORD arrays with the integer ones, so the bit pattern is stored
// and not the converted number: 1.0f becomes 0x3F800000, whereas a plain cast would give 1.
DWORD AsDword(float v) { return std::bit_cast<DWORD>(v); }

// The render-state groups each state belongs to.
uint32_t StateGroup(DWORD state) {
    // The result is ORed into dirty_ beside the kDirty flags, so each bit here must agree with the
    // flag of its group. Two states of one group give the same bit: D3DRS_SRCBLEND and
    // D3DRS_BLENDOP both return 1. A state added to the device but not to this list is stored
    // without marking any GL group for refresh.
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC: return 1u << 1;
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
    case D3DRS_BLENDFACTOR: return 1u << 0;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC: return 1u << 2;
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_POINTSIZE: return 1u << 3;
    case D3DRS_COLORWRITEENABLE: return 1u << 6;
    case D3DRS_CLIPPLANEENABLE: return 1u << 8;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHAREF: return 1u << 9;
    // Zero is a normal answer, not an error. Fog, lighting and texture factor states have no GL
    // state group here; SetRenderState marks the fixed-function data separately, so a change to
    // them is still noticed.
    default: return 0;
    }
}

// Writes the pointer together with a reference that belongs to the caller, who has to release it.
// The out-pointer itself is not checked: HandOut and GetBackBuffer refuse a null one before they
// come here.
template <class T>
void SetOut(T** out, T* value) {
    if (value != nullptr) {
        value->AddRef();
    }
    *out = value;
}

// How a Get of an object answers: a null out-pointer is refused; otherwise the object goes out with
// a reference for the caller, or null with `whenNone` where there is none.
template <class T>
HRESULT HandOut(T** out, T* value, HRESULT whenNone = D3D_OK) {
    if (out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    SetOut(out, value);
    // With no object, *out has already been set to null by the time whenNone is returned, so a
    // caller that ignores the result finds null and not an old pointer.
    return value != nullptr ? D3D_OK : whenNone;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

Device::Device() = default;

// Tears down in dependency order: the GL objects first, while their context is current, and the
// context last. It must also cope with an Init that returned early, which is why the context is
// tested before it is used.
Device::~Device() {
    // The desktop gets its own mode back with the device that changed it.
    if (fullScreen_ && window_ != nullptr) SDL_SetWindowFullscreen(window_->window, 0);
    // The deletions below act on whichever context is current on this thread, and that may be
    // another one by now. Without this step the names would be deleted in the wrong context.
    if (context_ != nullptr) {
        SDL_GL_MakeCurrent(window_->window, context_);
    }
    for (auto* cache : {&fixedVertexShaders_, &fixedPixelShaders_}) {
        for (auto& entry : *cache) {
            // A cache entry may hold null, so each one is tested. The caches own one reference to
            // every shader in them, given back here.
            if (entry.second != nullptr) {
                entry.second->Release();
            }
        }
        cache->clear();
    }
    for (auto& p : programs_) {
        glDeleteProgram(p->program);
    }
    programs_.clear();
    // Has to run while framebuffer_ still exists, because it detaches the back buffer and depth
    // surface from it, and before the context goes, because it deletes the front texture.
    DestroyBackBuffers();
    if (context_ != nullptr) {
        ring_.Destroy();
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteFramebuffers(1, &readFramebuffer_);
        glDeleteSamplers(static_cast<GLsizei>(samplerObjects_.size()), samplerObjects_.data());
        glDeleteBuffers(1, &scratchBuffer_);
        SDL_GL_DeleteContext(context_);
    }
}

ULONG Device::Release() {
    // The count is copied to a local because refs_ no longer exists after delete this; the return
    // below must not touch the object.
    ULONG left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

// Checks the parameters and fills in the open ones in place, so p comes back complete on success.
// Init and Reset both pass a copy, which keeps a half-filled structure away from the caller on
// failure. CreateBackBuffers relies on these checks and uses the formats found without testing
// them again.
static HRESULT CheckParams(D3DPRESENT_PARAMETERS& p, HWND window) {
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window->window, &w, &h);
        // Each side is filled on its own: 0 x 600 in a 1024 x 768 window becomes 1024 x 600. The
        // floor of 1 keeps a window of no size from asking for empty texture storage.
        if (p.BackBufferWidth == 0) {
            p.BackBufferWidth = static_cast<UINT>(std::max(w, 1));
        }
        if (p.BackBufferHeight == 0) {
            p.BackBufferHeight = static_cast<UINT>(std::max(h, 1));
        }
    }
    if (p.BackBufferWidth > kMaxSurfaceSize || p.BackBufferHeight > kMaxSurfaceSize) {
        return D3DERR_INVALIDCALL;
    }
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) {
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    if (p.BackBufferFormat != D3DFMT_A8R8G8B8 && p.BackBufferFormat != D3DFMT_X8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    if (p.BackBufferCount > 3) {
        return D3DERR_INVALIDCALL;
    }
    // Zero is read as one back buffer, so a stored count lies in 1..3. GetBackBuffer compares its
    // index with this number.
    p.BackBufferCount = std::max<UINT>(p.BackBufferCount, 1);
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) {
        return D3DERR_NOTAVAILABLE;
    }
    if (p.EnableAutoDepthStencil) {
        // The format is looked at only when an automatic depth surface is wanted; otherwise the
        // field may hold anything. A known colour format is refused just as an unknown one is.
        const FormatInfo* depth = FindFormat(p.AutoDepthStencilFormat);
        if (depth == nullptr || !depth->depth) {
            return D3DERR_INVALIDCALL;
        }
    }
    return D3D_OK;
}

// Runs once on a new device, and the order matters: window mode, context, GL objects, back
// buffers, then default states. Any failure returns at once and leaves what was already made to
// the destructor, so there is no cleanup on the error paths here.
HRESULT Device::Init(HWND window, const D3DPRESENT_PARAMETERS& params, DWORD behaviour) {
    window_ = window;
    behaviour_ = behaviour;
    params_ = params;
    params_.hDeviceWindow = window;
    // Works on the member copy, since params is const: the sizes and format filled in are seen by
    // the device but not by the caller. Reset, in contrast, writes them back.
    HRESULT hr = CheckParams(params_, window);
    if (FAILED(hr)) {
        return hr;
    }
    ApplyPresentationMode(params_);
    {
#if defined(QZ_ASAN)
        // The GL driver keeps allocations until it is unloaded: not leaks of ours.
        __lsan_disable();
#endif
        context_ = SDL_GL_CreateContext(window->window);
        if (context_ != nullptr) {
            SDL_GL_MakeCurrent(window->window, context_);
        }
#if defined(QZ_ASAN)
        // Leak tracking is switched on again before the context is tested, so that the early
        // return for a missing context cannot leave it off for the rest of the program.
        __lsan_enable();
#endif
    }
    if (context_ == nullptr) {
        std::fprintf(stderr, "d3d9: no OpenGL context: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    SDL_GL_MakeCurrent(window->window, context_);
    // epoxy reports 4.5 as 45. The device needs that version for glClipControl and for the
    // glCreate and glNamed calls, which change objects without binding them.
    if (epoxy_gl_version() < 45) {
        std::fprintf(stderr, "d3d9: OpenGL 4.5 is needed\n");
        return D3DERR_NOTAVAILABLE;
    }
    // Interval 0 makes the swap in Present return without waiting for the vertical blank.
    SDL_GL_SetSwapInterval(0);
    if (std::getenv("QZ_GL_DEBUG") != nullptr) {
        // Developers' aid: every GL error and warning goes to stderr.
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output runs the callback inside the GL call that caused the message, so a
        // breakpoint in it shows the responsible call on the stack.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(
            [](GLenum, GLenum, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*) {
                if (severity != GL_DEBUG_SEVERITY_NOTIFICATION) {
                    std::fprintf(stderr, "GL: %s\n", message);
                }
            },
            nullptr);
    }
    // Depth runs 0..1 as in Direct3D. Rows are made top-down by the vertex fix-up's y flip rather
    // than by the upper-left clip origin: both give the same window coordinates, but Mesa resolves
    // a pixel centre lying exactly on an edge by the clip origin, and only the lower-left origin
    // gives Direct3D's top-left rule (a centre on a top edge is inside, on a bottom edge outside).
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // GL assumes rows that start on 4-byte boundaries by default. With 1 the rows are tightly
    // packed: a row of 5 one-byte texels takes 5 bytes and not 8, which is what buffers sized
    // without padding need.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // A uniform block has to start at a multiple of the driver's alignment. The floor of 16 is the
    // size of one float4 register, so even a driver that allows less keeps blocks on register
    // boundaries.
    uniformAlignment_ = static_cast<size_t>(std::max(alignment, 16));
    glCreateFramebuffers(1, &framebuffer_);
    glCreateFramebuffers(1, &readFramebuffer_);
    glCreateSamplers(static_cast<GLsizei>(samplerObjects_.size()), samplerObjects_.data());
    glCreateBuffers(1, &scratchBuffer_);
    if (!ring_.Init(kRingBytes)) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Needs readFramebuffer_ from above, to which it attaches the new back buffer.
    // SetDefaultStates follows because it marks all state dirty and takes its viewport from the
    // checked parameters.
    if (!CreateBackBuffers()) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    SetDefaultStates();
    for (GLuint unit = 0; unit < samplerObjects_.size(); ++unit) {
        gl.BindSampler(static_cast<int>(unit), samplerObjects_[unit]);
    }
    return D3D_OK;
}

// Moves the window between windowed and full-screen mode. fullScreen_ records that the window was
// taken over and windowedRect_ where it stood before; the two are used together. A windowed
// request on a window that was not taken over changes nothing, not even its size.
void Device::ApplyPresentationMode(const D3DPRESENT_PARAMETERS& params) {
    SDL_Window* sdl = window_ != nullptr ? window_->window : nullptr;
    if (sdl == nullptr) {
        return;
    }
    // The window system's surfaces follow the window's new size inside the GL driver.
    DriverAllocations driver;
    if (params.Windowed) {
        if (fullScreen_) {
            // Full screen is left first, so that the size and position that follow apply to the
            // ordinary window.
            SDL_SetWindowFullscreen(sdl, 0);
            SDL_SetWindowSize(sdl, windowedRect_.w, windowedRect_.h);
            SDL_SetWindowPosition(sdl, windowedRect_.x, windowedRect_.y);
            fullScreen_ = false;
        }
        return;
    }
    // The display mode of the back buffer's size, or the nearest larger one; the desktop's mode
    // when the display has none that large. The picture is scaled to the mode at Present.
    const int display = std::max(SDL_GetWindowDisplayIndex(sdl), 0);
    SDL_DisplayMode wanted{};
    wanted.w = static_cast<int>(params.BackBufferWidth);
    wanted.h = static_cast<int>(params.BackBufferHeight);
    wanted.refresh_rate = static_cast<int>(params.FullScreen_RefreshRateInHz);
    SDL_DisplayMode mode{};
    // SDL_GetClosestDisplayMode gives null when every mode is too small, and only then is the
    // desktop mode asked for. If that fails as well, the wanted size is used as it stands. A
    // refresh rate of 0 leaves the choice to SDL.
    if (SDL_GetClosestDisplayMode(display, &wanted, &mode) == nullptr &&
        SDL_GetDesktopDisplayMode(display, &mode) != 0) {
        mode = wanted;
    }
    if (SDL_SetWindowDisplayMode(sdl, &mode) != 0) {
        std::fprintf(stderr, "d3d9: display mode %dx%d: %s\n", mode.w, mode.h, SDL_GetError());
    }
    // A window already in full screen only needed the new display mode set above. Moving and
    // resizing it again is skipped.
    if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) == 0) {
        // The window first covers the display at the mode's size: a window system without a
        // window manager leaves the full-screen request to the window itself.
        if (!fullScreen_) {
            // The rectangle is saved only on the way in from windowed mode. If the window has
            // dropped out of full screen while fullScreen_ is still set, its present place is not
            // the one to return to, and the older rectangle is kept.
            SDL_GetWindowPosition(sdl, &windowedRect_.x, &windowedRect_.y);
            SDL_GetWindowSize(sdl, &windowedRect_.w, &windowedRect_.h);
        }
        // Preset with the origin and the mode's size, so the position set below is defined even
        // when SDL cannot report the display's bounds.
        SDL_Rect bounds{0, 0, mode.w, mode.h};
        SDL_GetDisplayBounds(display, &bounds);
        SDL_SetWindowPosition(sdl, bounds.x, bounds.y);
        SDL_SetWindowSize(sdl, mode.w, mode.h);
        if (SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN) != 0) {
            std::fprintf(stderr, "d3d9: full screen: %s\n", SDL_GetError());
        }
    }
    // Set even if SDL refused full screen: the window has been moved and resized by then, and only
    // this flag makes a later windowed request put it back.
    fullScreen_ = true;
}

// Makes the back buffer, the front copy and the optional depth surface from params_, then makes
// them the current targets. Old ones must be gone already, since frontTexture_ is overwritten
// without being deleted; Reset calls DestroyBackBuffers first for this reason.
bool Device::CreateBackBuffers() {
    const FormatInfo* colour = FindFormat(params_.BackBufferFormat);
    uint32_t w = params_.BackBufferWidth;
    uint32_t h = params_.BackBufferHeight;
    backBuffer_ = std::make_unique<Surface>(this, this, Surface::Kind::RenderTarget, colour, w, h,
                                            D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    glCreateTextures(GL_TEXTURE_2D, 1, &backBuffer_->glTexture);
    glTextureStorage2D(backBuffer_->glTexture, 1, colour->internalFormat, static_cast<GLsizei>(w),
                       static_cast<GLsizei>(h));
    const uint8_t black[4] = {0, 0, 0, 0};
    // New texture storage has undefined contents. Clearing both textures makes a read before the
    // first draw or Present return zeros and not leftover memory.
    glClearTexImage(backBuffer_->glTexture, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    // Holds the picture last presented. Present fills it with glCopyImageSubData, which copies raw
    // texels and needs formats of equal texel size, so the back buffer's internal format must stay
    // a 32-bit one to match GL_RGBA8.
    glCreateTextures(GL_TEXTURE_2D, 1, &frontTexture_);
    glTextureStorage2D(frontTexture_, 1, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glClearTexImage(frontTexture_, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    frontWidth_ = w;
    frontHeight_ = h;
    // This framebuffer is the source of the blit in Present and has to follow every new back
    // buffer texture.
    glNamedFramebufferTexture(readFramebuffer_, GL_COLOR_ATTACHMENT0, backBuffer_->glTexture, 0);
    if (params_.EnableAutoDepthStencil) {
        const FormatInfo* depth = FindFormat(params_.AutoDepthStencilFormat);
        autoDepth_ = std::make_unique<Surface>(this, this, Surface::Kind::DepthStencil, depth, w, h,
                                               D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT);
        glCreateRenderbuffers(1, &autoDepth_->glRenderbuffer);
        glNamedRenderbufferStorage(autoDepth_->glRenderbuffer, depth->internalFormat, static_cast<GLsizei>(w),
                                   static_cast<GLsizei>(h));
    }
    renderTarget_ = backBuffer_.get();
    depthStencil_ = autoDepth_.get();
    dirty_ |= kDirtyFramebuffer;
    // GL keeps an error until it is read, so this one test covers all the allocations above. An
    // error left unread by an earlier GL call would make it fail too.
    return glGetError() == GL_NO_ERROR;
}

// Undoes CreateBackBuffers and may run when nothing was made. The current target pointers are
// cleared before the surfaces go, since they may point at them; a render target or depth surface
// set by the application is unbound in the same way.
void Device::DestroyBackBuffers() {
    renderTarget_ = nullptr;
    depthStencil_ = nullptr;
    colourAttached_ = Attachment{};
    depthAttached_ = Attachment{};
    if (framebuffer_ != 0) {
        // Deleting a texture detaches it only from framebuffers that are bound at the time.
        // Detaching by hand keeps framebuffer_ from holding on to the old storage.
        glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, 0, 0);
        glNamedFramebufferRenderbuffer(framebuffer_, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glNamedFramebufferRenderbuffer(framebuffer_, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    backBuffer_.reset();
    autoDepth_.reset();
    if (frontTexture_ != 0) {
        glDeleteTextures(1, &frontTexture_);
        frontTexture_ = 0;
    }
}

// Puts render, sampler and stage states, fixed-function data and bindings back to their starting
// values for Init and Reset. It writes the arrays directly and not through the setters, so nothing
// is compared or marked on the way; the dirty flags at the end make up for that. It needs params_
// to be final.
void Device::SetDefaultStates() {
    renderStates_.fill(0);
    auto rs = [this](DWORD s, DWORD v) { renderStates_[s] = v; };
    // Depth testing starts enabled only when the device made its own depth surface; otherwise
    // there would be nothing to test against.
    rs(D3DRS_ZENABLE, params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE);
    rs(D3DRS_FILLMODE, D3DFILL_SOLID);
    rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    rs(D3DRS_ZWRITEENABLE, TRUE);
    rs(D3DRS_LASTPIXEL, TRUE);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_CULLMODE, D3DCULL_CCW);
    rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_FOGSTART, AsDword(0.0f));
    rs(D3DRS_FOGEND, AsDword(1.0f));
    rs(D3DRS_FOGDENSITY, AsDword(1.0f));
    rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    rs(D3DRS_CLIPPING, TRUE);
    rs(D3DRS_LIGHTING, TRUE);
    rs(D3DRS_COLORVERTEX, TRUE);
    rs(D3DRS_LOCALVIEWER, TRUE);
    rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    rs(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    rs(D3DRS_POINTSIZE, AsDword(1.0f));
    rs(D3DRS_POINTSIZE_MIN, AsDword(1.0f));
    rs(D3DRS_POINTSCALE_A, AsDword(1.0f));
    rs(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    rs(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu);
    rs(D3DRS_POINTSIZE_MAX, AsDword(64.0f));
    rs(D3DRS_COLORWRITEENABLE, 0xF);
    rs(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    rs(D3DRS_MINTESSELLATIONLEVEL, AsDword(1.0f));
    rs(D3DRS_MAXTESSELLATIONLEVEL, AsDword(1.0f));
    rs(D3DRS_ADAPTIVETESS_Z, AsDword(1.0f));
    rs(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
    rs(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_COLORWRITEENABLE1, 0xF);
    rs(D3DRS_COLORWRITEENABLE2, 0xF);
    rs(D3DRS_COLORWRITEENABLE3, 0xF);
    rs(D3DRS_BLENDFACTOR, 0xFFFFFFFFu);
    rs(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    rs(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    rs(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);

    for (auto& stage : samplerStates_) {
        stage.fill(0);
        stage[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        stage[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        stage[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        stage[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        stage[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        stage[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        stage[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (DWORD i = 0; i < D3D9_TEXTURE_STAGES; ++i) {
        auto& stage = stageStates_[i];
        stage.fill(0);
        // Only stage 0 starts active: texture colour times the current colour, with alpha from the
        // texture alone. A disabled colour operation ends the chain, so stages from 1 on have no
        // effect until they are set.
        stage[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        stage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        stage[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        stage[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        stage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        stage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts with the texture coordinate set of its own number: stage 2 reads set
        // 2.
        stage[D3DTSS_TEXCOORDINDEX] = i;
        stage[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        stage[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        stage[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    // Value-initialised to zeros, so only the diagonal has to be written. All the transform slots
    // start from this matrix.
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) {
        identity.m[i][i] = 1.0f;
    }
    transforms_.fill(identity);
    material_ = D3DMATERIAL9{};
    for (D3DLIGHT9& light : lights_) {
        light = D3DLIGHT9{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
    }
    lightEnabled_.fill(false);
    for (auto& plane : clipPlanes_) {
        plane.fill(0.0f);
    }
    softwareProcessing_ = FALSE;

    textures_.fill(nullptr);
    streams_.fill(Stream{});
    indices_ = nullptr;
    declaration_ = nullptr;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    program_ = nullptr;
    viewport_ = D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    // The arrays were rewritten without regard to what GL currently holds, so everything counts as
    // changed. Assigning, not ORing, is enough because kDirtyAll replaces whatever was pending.
    // The sampler and texture masks carry one bit per stage.
    dirty_ = kDirtyAll;
    samplerDirty_ = 0xFFFF;
    texturesDirty_ = 0xFFFF;
    programDirty_ = true;
    vertexArrayDirty_ = true;
    fixedKeysDirty_ = true;
    fixedVertexValuesDirty_ = true;
    fixedPixelValuesDirty_ = true;
    activeVertexShader_ = nullptr;
    activePixelShader_ = nullptr;
    fixedVertexPosition_ = ~0ull;
    fixedPixelPosition_ = ~0ull;
    vertexFixupPosition_ = ~0ull;
    pixelFixupPosition_ = ~0ull;
}

// ---------------------------------------------------------------------------------------------
// Device-level calls

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (caps == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    FillCaps(caps);
    return D3D_OK;
}

HRESULT Device::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    return HandOut<IDirect3DSwapChain9>(swapChain, index == 0 ? &swapChain_ : nullptr, D3DERR_INVALIDCALL);
}

// Rebuilds the back buffers on the same window and context. The work is done on a copy, and the
// caller's structure is updated only after the checks have passed. A refused call returns before
// the window, the surfaces or the states are touched.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (params == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    D3DPRESENT_PARAMETERS next = *params;
    if (next.hDeviceWindow == nullptr) {
        next.hDeviceWindow = window_;
    }
    if (next.hDeviceWindow != window_) {
        return D3DERR_INVALIDCALL;
    }
    // A device that is still lost cannot be reset yet. Any other level goes on, and success sets
    // it to D3D_OK, which is what lets Present work again.
    if (cooperativeLevel == D3DERR_DEVICELOST) {
        return D3DERR_DEVICELOST;
    }
    HRESULT hr = CheckParams(next, window_);
    if (FAILED(hr)) {
        return hr;
    }
    *params = next;
    ApplyPresentationMode(next);
    // A query left running would go on counting through the rebuild. It is ended here and marked
    // as issued, as if the application had ended it itself.
    if (activeQuery != nullptr) {
        glEndQuery(GL_SAMPLES_PASSED);
        activeQuery->state = Query::State::Issued;
        activeQuery = nullptr;
    }
    // The old surfaces are released before params_ changes and before new ones are made, so both
    // sets never need video memory at once.
    DestroyBackBuffers();
    params_ = next;
    if (!CreateBackBuffers()) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Everything returns to its default; managed resources keep their contents.
    SetDefaultStates();
    inScene_ = false;
    cooperativeLevel = D3D_OK;
    return D3D_OK;
}

// Copies the back buffer aside, then draws it into the window and swaps. The rectangles, window
// override and dirty region are unnamed and have no effect: the whole picture goes to the device's
// own window. A lost device is reported before an open scene.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
    if (FAILED(cooperativeLevel)) {
        return D3DERR_DEVICELOST;
    }
    if (inScene_) {
        return D3DERR_INVALIDCALL;
    }
    uint32_t w = backBuffer_->width;
    uint32_t h = backBuffer_->height;
    // Keep what is shown for GetFrontBufferData.
    glCopyImageSubData(backBuffer_->glTexture, GL_TEXTURE_2D, 0, 0, 0, 0, frontTexture_, GL_TEXTURE_2D, 0, 0, 0, 0,
                       static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1);
    // Row 0 of the back buffer is the top of the picture: flip into the window. The driver
    // makes the window's buffers anew at the first blit after the window changed size.
    DriverAllocations driver;
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(window_->window, &dw, &dh);
    // The scissor test would clip the blit and sRGB conversion would alter its colours. These
    // settings go past the device's own state, so the scissor and colour mask groups are marked
    // dirty and the next draw sets them again.
    gl.Enable(GL_SCISSOR_TEST, false);
    gl.ColorMask(true, true, true, true);
    gl.Enable(GL_FRAMEBUFFER_SRGB, false);
    dirty_ |= kDirtyScissor | kDirtyColorMask;
    // The destination runs from dh down to 0 and so turns the picture over: source row 0 lands at
    // the top edge of the window, where GL's y is largest. With equal sizes each pixel is copied
    // exactly by nearest filtering; otherwise linear filtering smooths the scaling.
    glBlitNamedFramebuffer(readFramebuffer_, 0, 0, 0, static_cast<GLint>(w), static_cast<GLint>(h), 0, dh, dw, 0,
                           GL_COLOR_BUFFER_BIT,
                           (dw == static_cast<int>(w) && dh == static_cast<int>(h)) ? GL_NEAREST : GL_LINEAR);
    gl.Count();
    SDL_GL_SwapWindow(window_->window);
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    // There is one back buffer surface, whatever count was asked for. With a count of 3, indices
    // 0, 1 and 2 all give that same surface and index 3 is refused.
    if (swapChain != 0 || index >= params_.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO) {
        return D3DERR_INVALIDCALL;
    }
    SetOut<IDirect3DSurface9>(surface, backBuffer_.get());
    return D3D_OK;
}

void Device::SetGammaRamp(UINT swapChain, DWORD, const D3DGAMMARAMP* ramp) {
    if (swapChain != 0 || ramp == nullptr) {
        return;
    }
    gamma_ = *ramp;
    // Not every video driver has gamma (the offscreen one has none); the ramp is kept anyway.
    SDL_SetWindowGammaRamp(window_->window, gamma_.red, gamma_.green, gamma_.blue);
}

void Device::GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) {
    if (swapChain == 0 && ramp != nullptr) {
        *ramp = gamma_;
    }
}

// ---------------------------------------------------------------------------------------------
// Resource creation

namespace {

// The usages and pools a 2D or cube texture may have: only the known usages and pools; a render
// target only of a format that can be one and in the default pool; no dynamic texture in the
// managed pool; automatic mipmaps only for an uncompressed texture given one level at most.
bool TextureUsageAllowed(const FormatInfo& info, DWORD usage, D3DPOOL pool, UINT levels) {
    constexpr DWORD known = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_WRITEONLY |
                            D3DUSAGE_SOFTWAREPROCESSING;
    // The pools are ordered default, managed, system memory, scratch, so the comparison refuses
    // scratch and any value beyond it.
    if ((usage & ~known) != 0 || pool > D3DPOOL_SYSTEMMEM) {
        return false;
    }
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && (!info.renderTarget || pool != D3DPOOL_DEFAULT)) {
        return false;
    }
    if ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED) {
        return false;
    }
    // A level count of 0 or 1 passes: the application supplies the top level and the rest of the
    // chain is generated. Asking for 2 or more levels along with automatic mipmaps contradicts
    // that.
    return (usage & D3DUSAGE_AUTOGENMIPMAP) == 0 || (!info.compressed && levels <= 1);
}

}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE*) {
    if (texture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || info->depth || width == 0 || height == 0 || width > kMaxSurfaceSize ||
        height > kMaxSurfaceSize || !TextureUsageAllowed(*info, usage, pool, levels)) {
        return D3DERR_INVALIDCALL;
    }
    // The bit width of the longer side is the length of a full mip chain. For 300 x 64 it is 9:
    // 300, 150, 75, 37, 18, 9, 4, 2, 1. A request for 10 is refused, while 0 passes and is handed
    // to Texture as it is.
    uint32_t full = std::bit_width(std::max(width, height));
    if (levels > full) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new Texture(this, GL_TEXTURE_2D, info, width, height, 1, levels, usage, pool);
    // The constructor cannot return a failure, so the GL error state is read afterwards. The
    // out-pointer was set to null earlier and stays null when the new texture is released again.
    if (glGetError() != GL_NO_ERROR) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE*) {
    if (texture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    const FormatInfo* info = FindFormat(format);
    constexpr UINT kMaxVolume = 1024;
    if (info == nullptr || info->depth || info->compressed || width == 0 || height == 0 || depth == 0 ||
        width > kMaxVolume || height > kMaxVolume || depth > kMaxVolume ||
        (usage & ~(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY)) != 0 || pool > D3DPOOL_SYSTEMMEM) {
        return D3DERR_INVALIDCALL;
    }
    // The longest of the three sides decides: 16 x 16 x 64 allows 7 levels, with the shorter sides
    // staying at 1 once they reach it.
    uint32_t full = std::bit_width(std::max({width, height, depth}));
    if (levels > full) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new Texture(this, GL_TEXTURE_3D, info, width, height, depth, levels, usage, pool);
    if (glGetError() != GL_NO_ERROR) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE*) {
    if (texture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || info->depth || edge == 0 || edge > kMaxSurfaceSize ||
        !TextureUsageAllowed(*info, usage, pool, levels)) {
        return D3DERR_INVALIDCALL;
    }
    // A cube has square faces, so the edge alone gives the limit: an edge of 256 allows 9 levels.
    if (levels > static_cast<UINT>(std::bit_width(edge))) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new Texture(this, GL_TEXTURE_CUBE_MAP, info, edge, edge, 1, levels, usage, pool);
    if (glGetError() != GL_NO_ERROR) {
        static_cast<IDirect3DTexture9*>(created)->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE*) {
    if (buffer == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    constexpr DWORD known = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DYNAMIC;
    if (length == 0 || length > kMaxBufferBytes || (usage & ~known) != 0 || pool > D3DPOOL_SYSTEMMEM) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = new Buffer(this, false, length, usage, D3DFMT_UNKNOWN, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
    if (buffer == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    constexpr DWORD known = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DYNAMIC;
    // The index format is fixed at creation, and only 16-bit and 32-bit indices exist. The length
    // is in bytes, not in indices.
    if (length == 0 || length > kMaxBufferBytes || (usage & ~known) != 0 || pool > D3DPOOL_SYSTEMMEM ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = new Buffer(this, true, length, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD,
                                   BOOL, IDirect3DSurface9** surface, HANDLE*) {
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || !info->renderTarget || width == 0 || height == 0 || width > kMaxSurfaceSize ||
        height > kMaxSurfaceSize || multiSample != D3DMULTISAMPLE_NONE) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new Surface(this, nullptr, Surface::Kind::RenderTarget, info, width, height, D3DUSAGE_RENDERTARGET,
                                D3DPOOL_DEFAULT);
    glCreateTextures(GL_TEXTURE_2D, 1, &created->glTexture);
    glTextureStorage2D(created->glTexture, 1, info->internalFormat, static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height));
    *surface = created;
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD, BOOL, IDirect3DSurface9** surface, HANDLE*) {
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || !info->depth || width == 0 || height == 0 || width > kMaxSurfaceSize ||
        height > kMaxSurfaceSize || multiSample != D3DMULTISAMPLE_NONE) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new Surface(this, nullptr, Surface::Kind::DepthStencil, info, width, height, D3DUSAGE_DEPTHSTENCIL,
                                D3DPOOL_DEFAULT);
    // Depth surfaces are renderbuffers, not textures: they can be attached to a framebuffer but
    // not sampled by a shader.
    glCreateRenderbuffers(1, &created->glRenderbuffer);
    glNamedRenderbufferStorage(created->glRenderbuffer, info->internalFormat, static_cast<GLsizei>(width),
                               static_cast<GLsizei>(height));
    *surface = created;
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE*) {
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    // Only system memory is accepted. Such a surface has no GL object, just a zero-filled byte
    // array, and it is the one kind that GetRenderTargetData and GetFrontBufferData accept as a
    // destination.
    if (info == nullptr || info->depth || width == 0 || height == 0 || width > kMaxSurfaceSize ||
        height > kMaxSurfaceSize || pool != D3DPOOL_SYSTEMMEM) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new Surface(this, nullptr, Surface::Kind::SystemMemory, info, width, height, 0, pool);
    created->memory.assign(LevelBytes(*info, width, height), 0);
    *surface = created;
    return D3D_OK;
}

// Reads a render target back into a system memory surface. Nothing is scaled or converted, so
// format and size must agree, and a locked destination is refused because its bytes are in the
// application's hands. A render target that is a texture level goes through its texture's
// ReadLevel; any other source is refused.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
    auto* source = static_cast<Surface*>(renderTarget);
    auto* target = static_cast<Surface*>(destination);
    if (source == nullptr || target == nullptr || target->kind != Surface::Kind::SystemMemory || target->locked ||
        source->format != target->format || source->width != target->width || source->height != target->height) {
        return D3DERR_INVALIDCALL;
    }
    if (source->kind == Surface::Kind::RenderTarget) {
        gl.Count();
        // Passing the size of the array lets GL refuse the read when it would run past the end.
        // The call waits for pending drawing to the texture, so it is costly in the middle of a
        // frame.
        glGetTextureImage(source->glTexture, 0, source->format->uploadFormat, source->format->uploadType,
                          static_cast<GLsizei>(target->memory.size()), target->memory.data());
        return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
    }
    if (source->kind == Surface::Kind::TextureLevel && (source->texture->usage & D3DUSAGE_RENDERTARGET) != 0) {
        return source->texture->ReadLevel(source->face, source->level, target->memory) ? D3D_OK : D3DERR_INVALIDCALL;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Device::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) {
    auto* target = static_cast<Surface*>(destination);
    if (swapChain != 0 || target == nullptr || target->kind != Surface::Kind::SystemMemory || target->locked ||
        target->format->format != D3DFMT_A8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    // The surface stands for the desktop: the window's picture sits at the window's position.
    std::fill(target->memory.begin(), target->memory.end(), 0);
    // Byte 3 of each 4-byte pixel is alpha. After this loop the surface is opaque black wherever
    // the window does not cover it.
    for (size_t i = 3; i < target->memory.size(); i += 4) {
        target->memory[i] = 0xFF;
    }
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(window_->window, &wx, &wy);
    // The window's rectangle is cut to the surface. With the window at (-10, 20), a 640 x 480
    // picture and an 800 x 600 surface, x runs 0..630 and y 20..500. The read below then starts at
    // column 10, row 0 of the picture and takes 630 x 480 pixels.
    int64_t x0 = std::max<int64_t>(wx, 0);
    int64_t y0 = std::max<int64_t>(wy, 0);
    int64_t x1 = std::min<int64_t>(int64_t{wx} + frontWidth_, target->width);
    int64_t y1 = std::min<int64_t>(int64_t{wy} + frontHeight_, target->height);
    // A window wholly outside the surface is not an error: the result is just the black desktop.
    if (x0 >= x1 || y0 >= y1) {
        return D3D_OK;
    }
    auto cw = static_cast<GLsizei>(x1 - x0);
    auto ch = static_cast<GLsizei>(y1 - y0);
    std::vector<uint8_t> pixels(static_cast<size_t>(cw) * static_cast<size_t>(ch) * 4);
    // GL_BGRA in bytes is the memory order of A8R8G8B8 on a little-endian machine, so the rows can
    // be copied without swapping channels. The rows arrive top first, as the front texture stores
    // them.
    glGetTextureSubImage(frontTexture_, 0, static_cast<GLint>(x0 - wx), static_cast<GLint>(y0 - wy), 0, cw, ch, 1,
                         GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()), pixels.data());
    gl.Count();
    if (glGetError() != GL_NO_ERROR) {
        return D3DERR_INVALIDCALL;
    }
    size_t pitch = static_cast<size_t>(target->width) * 4;
    for (GLsizei row = 0; row < ch; ++row) {
        uint8_t* out = target->memory.data() + static_cast<size_t>(y0 + row) * pitch + static_cast<size_t>(x0) * 4;
        std::memcpy(out, pixels.data() + static_cast<size_t>(row) * cw * 4, static_cast<size_t>(cw) * 4);
        for (GLsizei x = 0; x < cw; ++x) {
            // The front copy keeps whatever alpha was drawn. It is overwritten so that the
            // window's part is as opaque as the rest.
            out[x * 4 + 3] = 0xFF;
        }
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Targets, viewport, clear

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    // Only target 0 exists, and it cannot be unbound with null. Usable surfaces are plain render
    // targets and levels of render target textures. The device takes no reference here; Forget
    // puts the back buffer in place of a target that goes away.
    auto* s = static_cast<Surface*>(surface);
    if (index != 0 || s == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    bool usable = s->kind == Surface::Kind::RenderTarget ||
                  (s->kind == Surface::Kind::TextureLevel && (s->usage & D3DUSAGE_RENDERTARGET) != 0);
    if (!usable) {
        return D3DERR_INVALIDCALL;
    }
    renderTarget_ = s;
    // A new target resets the viewport to its whole area. The old one might reach past a smaller
    // target, so a viewport the application wants must be set after the target.
    viewport_ = D3DVIEWPORT9{0, 0, s->width, s->height, 0.0f, 1.0f};
    dirty_ |= kDirtyFramebuffer | kDirtyViewport;
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    return HandOut<IDirect3DSurface9>(surface, index == 0 ? renderTarget_ : nullptr, D3DERR_NOTFOUND);
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    auto* s = static_cast<Surface*>(surface);
    // Null is allowed and means drawing without depth and stencil. Clear then refuses the depth
    // and stencil flags.
    if (s != nullptr && s->kind != Surface::Kind::DepthStencil) {
        return D3DERR_INVALIDCALL;
    }
    depthStencil_ = s;
    dirty_ |= kDirtyFramebuffer | kDirtyDepth | kDirtyStencil | kDirtyRaster;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    return HandOut<IDirect3DSurface9>(surface, depthStencil_, D3DERR_NOTFOUND);
}

HRESULT Device::BeginScene() {
    if (inScene_) {
        return D3DERR_INVALIDCALL;
    }
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) {
        return D3DERR_INVALIDCALL;
    }
    // The flush hands the scene's commands to the GPU without waiting for them to finish.
    inScene_ = false;
    gl.Count();
    glFlush();
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (viewport == nullptr || renderTarget_ == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    const D3DVIEWPORT9& v = *viewport;
    // The sums are made in 64 bits: X = 0xFFFFFFFF with Width = 2 would wrap to 1 in 32 bits and
    // pass the test against the target's width.
    uint64_t right = uint64_t{v.X} + v.Width;
    uint64_t bottom = uint64_t{v.Y} + v.Height;
    // The depth limits are written as a negated range test, so a NaN fails both comparisons and is
    // refused. MinZ may be larger than MaxZ, as no order is demanded.
    if (v.Width == 0 || v.Height == 0 || right > renderTarget_->width || bottom > renderTarget_->height ||
        !(v.MinZ >= 0.0f && v.MinZ <= 1.0f) || !(v.MaxZ >= 0.0f && v.MaxZ <= 1.0f)) {
        return D3DERR_INVALIDCALL;
    }
    viewport_ = v;
    dirty_ |= kDirtyViewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (viewport == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *viewport = viewport_;
    return D3D_OK;
}

// Checks everything first, then opens the GL write masks, then clears once per box through the
// scissor. A count of 0 means the whole viewport, even when rects is given.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if ((count != 0 && rects == nullptr) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 ||
        flags == 0) {
        return D3DERR_INVALIDCALL;
    }
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && depthStencil_ == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // depthStencil_ can be used without a test here because the check above has already refused a
    // stencil clear with no surface bound.
    if ((flags & D3DCLEAR_STENCIL) != 0 && !depthStencil_->format->stencil) {
        return D3DERR_INVALIDCALL;
    }
    if (!(z >= 0.0f && z <= 1.0f)) {
        return D3DERR_INVALIDCALL;
    }
    // Setters only mark the framebuffer dirty. It must be applied now, or the clear would hit the
    // targets of the last draw.
    ApplyFramebuffer();
    GLbitfield mask = 0;
    if ((flags & D3DCLEAR_TARGET) != 0) {
        mask |= GL_COLOR_BUFFER_BIT;
        // glClear obeys the colour, depth and stencil write masks, whereas a Direct3D clear
        // ignores the matching render states. Each mask is opened for its buffer and the group
        // marked dirty, so the next draw puts the application's mask back.
        gl.ColorMask(true, true, true, true);
        // The colour is packed as alpha, red, green, blue from the top byte down. 0x80FF4000 gives
        // red 1.0, green 64/255 = 0.251, blue 0 and alpha 128/255 = 0.502.
        gl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                      ((color >> 24) & 0xFF) / 255.0f);
        dirty_ |= kDirtyColorMask;
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0) {
        mask |= GL_DEPTH_BUFFER_BIT;
        gl.DepthMask(true);
        gl.ClearDepth(z);
        dirty_ |= kDirtyDepth;
    }
    if ((flags & D3DCLEAR_STENCIL) != 0) {
        mask |= GL_STENCIL_BUFFER_BIT;
        gl.StencilWriteMask(0xFF);
        gl.ClearStencil(static_cast<GLint>(stencil & 0xFF));
        dirty_ |= kDirtyStencil;
    }
    gl.Enable(GL_FRAMEBUFFER_SRGB, false);
    gl.Enable(GL_SCISSOR_TEST, true);
    dirty_ |= kDirtyScissor;
    // Only the viewport is cleared, and of the rectangles only what lies inside it.
    int64_t vx0 = viewport_.X;
    int64_t vy0 = viewport_.Y;
    int64_t vx1 = vx0 + viewport_.Width;
    int64_t vy1 = vy0 + viewport_.Height;
    // Cuts a box to the viewport and clears what is left. With a viewport of x 100..300 and y
    // 50..150, the rectangle (0, 0)-(150, 80) becomes a scissor at (100, 50) of 50 x 30. Rows are
    // stored top-down, so y needs no flip. Empty, reversed or outside boxes are skipped without an
    // error.
    auto clearBox = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        x0 = std::max(x0, vx0);
        y0 = std::max(y0, vy0);
        x1 = std::min(x1, vx1);
        y1 = std::min(y1, vy1);
        if (x0 >= x1 || y0 >= y1) {
            return;
        }
        gl.Scissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(x1 - x0),
                   static_cast<GLsizei>(y1 - y0));
        gl.Count();
        DriverAllocations driver;  // the first GL work starts the driver's threads
        glClear(mask);
    };
    if (count == 0) {
        clearBox(vx0, vy0, vx1, vy1);
    } else {
        for (DWORD i = 0; i < count; ++i) {
            clearBox(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
        }
    }
    // More GL levels than application levels means that the lower mipmaps are generated. Clearing
    // level 0 leaves them out of date, so they are marked to be made again.
    if (renderTarget_ != nullptr && renderTarget_->kind == Surface::Kind::TextureLevel && renderTarget_->level == 0 &&
        renderTarget_->texture->glLevels > renderTarget_->texture->levels) {
        renderTarget_->texture->mipsDirty = true;
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Fixed-function state (stored for the fixed-function pipeline)

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // Three transforms are kept: view in slot 0, projection in 1 and world in 2. Any other state,
    // such as a texture matrix, is refused. GetTransform uses the same mapping, and the two have
    // to stay alike.
    int slot = state == D3DTS_VIEW ? 0 : state == D3DTS_PROJECTION ? 1 : state == D3DTS_WORLD ? 2 : -1;
    if (slot < 0 || matrix == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    transforms_[static_cast<size_t>(slot)] = *matrix;
    fixedVertexValuesDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    int slot = state == D3DTS_VIEW ? 0 : state == D3DTS_PROJECTION ? 1 : state == D3DTS_WORLD ? 2 : -1;
    if (slot < 0 || matrix == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *matrix = transforms_[static_cast<size_t>(slot)];
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (material == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    material_ = *material;
    fixedVertexValuesDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (material == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *material = material_;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    // The type is checked because it can be any number in the caller's structure. A light carries
    // this type beside its colours and positions, so both the fixed-function keys and the values
    // are marked.
    if (index >= D3D9_MAX_LIGHTS || light == nullptr || light->Type < D3DLIGHT_POINT ||
        light->Type > D3DLIGHT_DIRECTIONAL) {
        return D3DERR_INVALIDCALL;
    }
    lights_[index] = *light;
    fixedVertexValuesDirty_ = true;
    fixedKeysDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    if (index >= D3D9_MAX_LIGHTS || light == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *light = lights_[index];
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    if (index >= D3D9_MAX_LIGHTS) {
        return D3DERR_INVALIDCALL;
    }
    // Both sides are compared as bool, so enabling with 1 and then with 5 is no change and does
    // not mark the fixed-function keys again.
    if (lightEnabled_[index] != (enable != FALSE)) {
        lightEnabled_[index] = enable != FALSE;
        fixedKeysDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    if (index >= D3D9_MAX_LIGHTS || enable == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *enable = lightEnabled_[index] ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
    if (index >= D3D9_MAX_CLIP_PLANES || plane == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The planes are compared byte by byte. A repeated plane costs no GL update, while 0.0f
    // against -0.0f counts as a change, which is harmless.
    if (std::memcmp(clipPlanes_[index].data(), plane, sizeof(float) * 4) != 0) {
        std::memcpy(clipPlanes_[index].data(), plane, sizeof(float) * 4);
        dirty_ |= kDirtyClip;
    }
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane) {
    if (index >= D3D9_MAX_CLIP_PLANES || plane == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(plane, clipPlanes_[index].data(), sizeof(float) * 4);
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3DRS_COUNT) {
        return D3DERR_INVALIDCALL;
    }
    // Setting a state to the value it already has is common and ends here. A real change marks its
    // GL group, if it has one, and all the fixed-function data as well, whichever state it was:
    // D3DRS_TEXTUREFACTOR has no group but must still reach the fixed-function values.
    if (renderStates_[state] != value) {
        renderStates_[state] = value;
        dirty_ |= StateGroup(state);
        fixedKeysDirty_ = true;
        fixedVertexValuesDirty_ = true;
        fixedPixelValuesDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state >= D3DRS_COUNT || value == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (stage >= D3D9_SAMPLER_STAGES || texture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Texture* t = textures_[stage];
    *texture = nullptr;
    if (t != nullptr) {
        t->AddRef();
        // One Texture class stands behind three interfaces, and each has its own base texture
        // part. The cast goes through the interface that fits the GL target, so the caller can
        // cast the base pointer back to the type it created.
        if (t->target == GL_TEXTURE_CUBE_MAP) {
            *texture = static_cast<IDirect3DCubeTexture9*>(t);
        } else if (t->target == GL_TEXTURE_3D) {
            *texture = static_cast<IDirect3DVolumeTexture9*>(t);
        } else {
            *texture = static_cast<IDirect3DTexture9*>(t);
        }
    }
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3D9_SAMPLER_STAGES) {
        return D3DERR_INVALIDCALL;
    }
    Texture* t = nullptr;
    if (texture != nullptr) {
        // The base pointer may belong to any of the three interfaces, so FromBase finds the object
        // behind it; a plain cast would not know which one to undo. This is the reverse of the
        // choice made in GetTexture.
        t = Texture::FromBase(texture);
        if (t == nullptr) {
            return D3DERR_INVALIDCALL;
        }
    }
    if (textures_[stage] != t) {
        // The fixed-function keys are marked only when a stage gains or loses its texture or
        // changes its kind. Replacing one 2D texture by another marks just the binding, which
        // keeps the common case cheap.
        if (stage < D3D9_TEXTURE_STAGES &&
            (textures_[stage] == nullptr || t == nullptr || textures_[stage]->target != t->target)) {
            fixedKeysDirty_ = true;
        }
        // A plain pointer is stored, with no reference taken. Forget clears it when the texture
        // goes away.
        textures_[stage] = t;
        texturesDirty_ |= 1u << stage;
    }
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= D3D9_TEXTURE_STAGES || type >= D3D9_TEXTURE_STAGE_STATES || value == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3D9_TEXTURE_STAGES || type >= D3D9_TEXTURE_STAGE_STATES) {
        return D3DERR_INVALIDCALL;
    }
    if (stageStates_[stage][type] != value) {
        stageStates_[stage][type] = value;
        fixedKeysDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    // Sampler state numbers start at 1, so 0 is refused along with anything after the last known
    // one. SetSamplerState applies the same limits.
    if (sampler >= D3D9_SAMPLER_STAGES || type == 0 || type > D3DSAMP_DMAPOFFSET || value == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= D3D9_SAMPLER_STAGES || type == 0 || type > D3DSAMP_DMAPOFFSET) {
        return D3DERR_INVALIDCALL;
    }
    if (samplerStates_[sampler][type] != value) {
        samplerStates_[sampler][type] = value;
        samplerDirty_ |= 1u << sampler;
    }
    return D3D_OK;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL software) {
    // Hardware vertex processing is all this device has; a mixed device records the choice.
    if (software && (behaviour_ & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0) {
        return D3DERR_INVALIDCALL;
    }
    softwareProcessing_ = software != FALSE ? TRUE : FALSE;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Bindings

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    if (stream >= kStreams) {
        return D3DERR_INVALIDCALL;
    }
    Buffer* b = buffer != nullptr ? Buffer::FromVertex(buffer) : nullptr;
    // The offset has to be a multiple of 4 and lie inside the buffer: for a length of 100, 96 is
    // accepted while 98 and 100 are refused. With a null buffer, offset and stride are not looked
    // at and are stored as 0.
    if (b != nullptr && (offset % 4 != 0 || offset >= b->length || stride > 2048)) {
        return D3DERR_INVALIDCALL;
    }
    streams_[stream] = Stream{b, b != nullptr ? offset : 0, b != nullptr ? stride : 0};
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    indices_ = buffer != nullptr ? Buffer::FromIndex(buffer) : nullptr;
    return D3D_OK;
}

// Copies the elements up to the end marker and checks each on the way. The array carries no
// length, so the marker is what ends it. The out-pointer stays null on every failure.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
    if (declaration == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *declaration = nullptr;
    if (elements == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    constexpr size_t kMaxElements = 64;
    std::vector<D3DVERTEXELEMENT9> list;
    for (size_t i = 0;; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED) {
            break;
        }
        // Tested after the end marker, so 64 elements followed by the marker are accepted. The
        // limit also stops the loop when an array has no marker.
        if (i >= kMaxElements) {
            return D3DERR_INVALIDCALL;
        }
        if (e.Stream >= kStreams || ElementBytes(e.Type) == 0 || e.Method != D3DDECLMETHOD_DEFAULT ||
            e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex >= 16 || e.Offset % 4 != 0) {
            return D3DERR_INVALIDCALL;
        }
        // A usage and index name one shader input, so two elements with the same pair would leave
        // it open which of them feeds it. TEXCOORD 0 and TEXCOORD 1 may stand side by side,
        // TEXCOORD 0 twice may not.
        for (const D3DVERTEXELEMENT9& other : list) {
            if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex) {
                return D3DERR_INVALIDCALL;
            }
        }
        list.push_back(e);
    }
    auto* created = new VertexDeclaration(this, std::move(list));
    // The list holds no reference. It exists so that ForgetGLBuffer can reach the layouts of every
    // declaration, and Forget takes a declaration out again.
    declarations_.push_back(created);
    *declaration = created;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    auto* d = static_cast<VertexDeclaration*>(declaration);
    if (declaration_ != d) {
        declaration_ = d;
        vertexArrayDirty_ = true;
        fixedKeysDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    return HandOut<IDirect3DVertexDeclaration9>(declaration, declaration_);
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    auto* s = static_cast<Shader*>(shader);
    // Vertex and pixel shaders share the class Shader, so the interface pointer alone does not
    // prove the kind. Null passes and unbinds the shader.
    if (s != nullptr && s->info.pixel) {
        return D3DERR_INVALIDCALL;
    }
    if (vertexShader_ != s) {
        vertexShader_ = s;
        programDirty_ = true;
        vertexArrayDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    return HandOut<IDirect3DVertexShader9>(shader, vertexShader_);
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    auto* s = shader != nullptr ? static_cast<Shader*>(shader) : nullptr;
    if (s != nullptr && !s->info.pixel) {
        return D3DERR_INVALIDCALL;
    }
    if (pixelShader_ != s) {
        pixelShader_ = s;
        programDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    return HandOut<IDirect3DPixelShader9>(shader, pixelShader_);
}

namespace {

// One register file of 16-byte float registers: a write that changes nothing is skipped, a
// change stamps its registers (and the file) with a new serial so that only changed blocks are
// sent to GL.
template <size_t N>
HRESULT WriteConstants(std::array<std::array<float, 4>, N>& registers, std::array<uint64_t, N>& serials,
                       uint64_t& lastChange, uint64_t& serialCounter, UINT start, const float* data, UINT count) {
    // The range is tested in 64 bits, so a start of 0xFFFFFFFF with a count of 1 is refused and
    // does not wrap to 0. Writing up to exactly N is allowed.
    if (data == nullptr || uint64_t{start} + count > N) return D3DERR_INVALIDCALL;
    const size_t bytes = size_t{count} * 16;
    // A count of 0 is tested first because start may then equal N, one past the last register,
    // which must not be indexed. The comparison is of bits, so writing the same NaN again is no
    // change.
    if (count == 0 || std::memcmp(registers[start].data(), data, bytes) == 0) return D3D_OK;
    std::memcpy(registers[start].data(), data, bytes);
    // One write takes one serial for all its registers: start 4 with count 2 stamps registers 4
    // and 5 alike. The vertex and pixel files draw from the same counter, so a later change has a
    // higher number in either file. The whole written range is stamped, even if only one register
    // differs.
    const uint64_t serial = ++serialCounter;
    for (UINT r = start; r < start + count; ++r) serials[r] = serial;
    lastChange = serial;
    return D3D_OK;
}

template <size_t N>
HRESULT ReadConstants(const std::array<std::array<float, 4>, N>& registers, UINT start, float* data, UINT count) {
    if (data == nullptr || uint64_t{start} + count > N) return D3DERR_INVALIDCALL;
    if (count != 0) std::memcpy(data, registers[start].data(), size_t{count} * 16);
    return D3D_OK;
}

}  // namespace

HRESULT Device::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count) {
    return WriteConstants(vsConstants_, vsSerials_, vsLastChange_, constantSerial_, startRegister, data, count);
}

HRESULT Device::GetVertexShaderConstantF(UINT startRegister, float* data, UINT count) {
    return ReadConstants(vsConstants_, startRegister, data, count);
}

HRESULT Device::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count) {
    return WriteConstants(psConstants_, psSerials_, psLastChange_, constantSerial_, startRegister, data, count);
}

HRESULT Device::GetPixelShaderConstantF(UINT startRegister, float* data, UINT count) {
    return ReadConstants(psConstants_, startRegister, data, count);
}

HRESULT Device::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    // The type is tested before the out-pointer, so that a call with null answers whether the type
    // is supported. Only occlusion queries are.
    if (type != D3DQUERYTYPE_OCCLUSION) {
        return D3DERR_NOTAVAILABLE;
    }
    if (query == nullptr) {
        // Asking without an out pointer checks support.
        return D3D_OK;
    }
    GLuint glQuery = 0;
    glCreateQueries(GL_SAMPLES_PASSED, 1, &glQuery);
    if (glQuery == 0) {
        *query = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
    *query = new Query(this, glQuery);
    return D3D_OK;
}

// Removes each plain pointer the device keeps to an object that is going away, and marks what
// depended on it. The comparisons are of addresses, so the caller must pass the address of the
// concrete class (Texture, Buffer, Shader and so on); an interface pointer into the same object
// may differ.
void Device::Forget(const void* object) {
    for (Texture*& t : textures_) {
        if (t == object) {
            t = nullptr;
            texturesDirty_ = 0xFFFF;
            fixedKeysDirty_ = true;
        }
    }
    if (activeVertexShader_ == object || activePixelShader_ == object) {
        activeVertexShader_ = nullptr;
        activePixelShader_ = nullptr;
        programDirty_ = true;
    }
    for (Stream& s : streams_) {
        if (s.buffer == object) {
            s = Stream{};
        }
    }
    if (indices_ == object) {
        indices_ = nullptr;
    }
    if (declaration_ == object) {
        declaration_ = nullptr;
        vertexArrayDirty_ = true;
        fixedKeysDirty_ = true;
    }
    std::erase(declarations_, object);
    if (vertexShader_ == object) {
        vertexShader_ = nullptr;
        programDirty_ = true;
    }
    if (pixelShader_ == object) {
        pixelShader_ = nullptr;
        programDirty_ = true;
    }
    // Linked programs are found by the addresses of their two shaders. One left in the list could
    // be matched later by a new shader that happens to get the same address. A shader may be part
    // of several programs, so the whole list is searched.
    for (auto it = programs_.begin(); it != programs_.end();) {
        if ((*it)->vs == object || (*it)->ps == object) {
            if (program_ == it->get()) {
                program_ = nullptr;
                programDirty_ = true;
            }
            glDeleteProgram((*it)->program);
            // erase gives the next element, so the iterator is not advanced a second time.
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    if (activeQuery == object) {
        activeQuery = nullptr;
    }
    // A lost render target falls back to the back buffer with a full viewport, since a target must
    // be bound. The back buffer itself is left out here; DestroyBackBuffers clears the pointer
    // before that surface goes.
    if (renderTarget_ == object && renderTarget_ != backBuffer_.get()) {
        renderTarget_ = backBuffer_.get();
        if (renderTarget_ != nullptr) {
            viewport_ = D3DVIEWPORT9{0, 0, renderTarget_->width, renderTarget_->height, 0.0f, 1.0f};
        }
        dirty_ |= kDirtyFramebuffer | kDirtyViewport;
    }
    // Unlike the render target, depth falls back to none, not to the automatic surface.
    if (depthStencil_ == object && depthStencil_ != autoDepth_.get()) {
        depthStencil_ = nullptr;
        dirty_ |= kDirtyFramebuffer;
    }
}

// GL hands out the names of deleted objects again. If texture 7 is deleted and a new one also
// becomes 7, the remembered attachment would look up to date and the new texture would not be
// attached. Name 0 means nothing attached and is skipped.
void Device::ForgetGLAttachment(GLuint texture, GLuint renderbuffer) {
    // ~0 names no object: the next draw attaches whatever is bound then.
    if (texture != 0 && colourAttached_.texture == texture) {
        colourAttached_.texture = ~0u;
        dirty_ |= kDirtyFramebuffer;
    }
    if (renderbuffer != 0 && depthAttached_.renderbuffer == renderbuffer) {
        depthAttached_.renderbuffer = ~0u;
        dirty_ |= kDirtyFramebuffer;
    }
}

// The same precaution for buffers: the layouts kept in each declaration remember which vertex and
// index buffers they were set up with. Replacing the name with ~0 makes a new buffer of the same
// name count as different. All declarations are searched, as one buffer may be used by many
// layouts.
void Device::ForgetGLBuffer(GLuint buffer) {
    for (VertexDeclaration* d : declarations_) {
        for (VertexDeclaration::Layout& layout : d->layouts) {
            for (GLuint& b : layout.buffers) {
                if (b == buffer) {
                    b = ~0u;
                }
            }
            if (layout.indexBuffer == buffer) {
                layout.indexBuffer = ~0u;
            }
        }
    }
}

}  // namespace d3d9gl
