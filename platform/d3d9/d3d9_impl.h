// The objects behind the Direct3D 9 interfaces. Internal to platform/d3d9.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_fixed.h"
#include "platform/d3d9/d3d9_gl.h"

namespace d3d9gl {

class Device;

// Bytes of one vertex element of a declaration type; 0 for a type the device does not take.
inline uint32_t ElementBytes(uint8_t type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR: return 4;
    default: return 0;
    }
}

// Reference counting shared by every object. Objects that belong to a container (texture
// levels, the back buffer) forward their counts to it.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override {
        if (owner_ != nullptr) {
            return owner_->AddRef();
        }
        return ++refs_;
    }
    ULONG Release() override {
        if (owner_ != nullptr) {
            return owner_->Release();
        }
        ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    IUnknown* owner_ = nullptr;
    ULONG refs_ = 1;
};

class Texture;

// A surface: a level (and face) of a texture, the back buffer, a bare render target, a depth-
// stencil buffer or a system-memory surface.
class Surface final : public Counted<IDirect3DSurface9> {
public:
    enum class Kind { TextureLevel, RenderTarget, DepthStencil, SystemMemory };

    // A standalone surface holds a reference on the device; a contained one forwards to owner.
    Surface(Device* device, IUnknown* owner, Kind kind, const FormatInfo* format, uint32_t width, uint32_t height,
            DWORD usage, D3DPOOL pool);
    ~Surface() override;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    void PreLoad() override {}
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Device* device;
    Kind kind;
    const FormatInfo* format;
    uint32_t width;
    uint32_t height;
    DWORD usage;
    D3DPOOL pool;
    // The texture and level behind a texture-level surface, or the storage of a render target.
    Texture* texture = nullptr;
    uint32_t face = 0;
    uint32_t level = 0;
    GLuint glTexture = 0;  // colour storage (render targets, back buffer)
    GLuint glRenderbuffer = 0;  // depth-stencil storage
    std::vector<uint8_t> memory;  // system-memory surfaces and lock storage of render targets
    bool locked = false;
    DWORD lockFlags = 0;
};

// 2D, cube and volume textures share one implementation.
class Texture final : public Counted<IDirect3DTexture9>, public IDirect3DCubeTexture9, public IDirect3DVolumeTexture9 {
public:
    Texture(Device* device, GLenum target, const FormatInfo* format, uint32_t width, uint32_t height, uint32_t depth,
            uint32_t levels, DWORD usage, D3DPOOL pool);
    ~Texture() override;

    ULONG AddRef() override { return Counted<IDirect3DTexture9>::AddRef(); }
    ULONG Release() override { return Counted<IDirect3DTexture9>::Release(); }
    D3DRESOURCETYPE GetType() override;
    void PreLoad() override {}
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;

    // The base-texture view of this object (cube and volume callers hold other bases).
    IDirect3DBaseTexture9* Base() { return static_cast<IDirect3DTexture9*>(this); }
    static Texture* FromBase(IDirect3DBaseTexture9* base);

    uint32_t LevelWidth(uint32_t level) const { return std::max<uint32_t>(1, width >> level); }
    uint32_t LevelHeight(uint32_t level) const { return std::max<uint32_t>(1, height >> level); }
    HRESULT LockLevel(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockLevel(uint32_t face, uint32_t level);
    // Reads a level back from GL into out (Direct3D byte layout).
    bool ReadLevel(uint32_t face, uint32_t level, std::vector<uint8_t>& out);
    // Before sampling: base level for the stage's MAXMIPLEVEL, mip generation after writes.
    void PrepareForSampling(uint32_t maxMipLevel);

    Device* device;
    GLenum target;
    const FormatInfo* format;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t levels;  // levels the caller sees (1 with AUTOGENMIPMAP)
    uint32_t glLevels;  // levels GL holds
    DWORD usage;
    D3DPOOL pool;
    GLuint glTexture = 0;
    GLint baseLevel = 0;
    bool mipsDirty = false;
    uint32_t faces;
    // Per face and level: the lock storage and surface objects.
    struct Level {
        std::vector<uint8_t> memory;  // managed copy (kept) or lock storage (default pool)
        bool locked = false;
        DWORD lockFlags = 0;
        std::unique_ptr<Surface> surface;
    };
    std::vector<Level> levelData;  // index face * levels + level
};

class Buffer final : public Counted<IDirect3DVertexBuffer9>, public IDirect3DIndexBuffer9 {
public:
    Buffer(Device* device, bool index, uint32_t length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Buffer() override;

    ULONG AddRef() override { return Counted<IDirect3DVertexBuffer9>::AddRef(); }
    ULONG Release() override { return Counted<IDirect3DVertexBuffer9>::Release(); }
    D3DRESOURCETYPE GetType() override { return index ? D3DRTYPE_INDEXBUFFER : D3DRTYPE_VERTEXBUFFER; }
    void PreLoad() override {}
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    static Buffer* FromVertex(IDirect3DVertexBuffer9* b) { return static_cast<Buffer*>(b); }
    static Buffer* FromIndex(IDirect3DIndexBuffer9* b) { return static_cast<Buffer*>(b); }

    Device* device;
    bool index;
    uint32_t length;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    GLuint glBuffer = 0;
    std::vector<uint8_t> memory;  // the buffer's contents as the caller wrote them
    bool locked = false;
    uint32_t lockOffset = 0;
    uint32_t lockSize = 0;
    DWORD lockFlags = 0;
};

class VertexDeclaration final : public Counted<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements);
    ~VertexDeclaration() override;

    Device* device;
    std::vector<D3DVERTEXELEMENT9> elements;  // without the end marker
    uint32_t streamMask = 0;
    // One vertex array object per vertex-shader input layout.
    struct Layout {
        uint64_t shaderId;  // the vertex shader whose inputs the VAO was built for
        GLuint vao;
        std::array<GLuint, 16> buffers;
        std::array<uint32_t, 16> offsets;
        std::array<uint32_t, 16> strides;
        GLuint indexBuffer;
    };
    std::vector<Layout> layouts;
};

// A compiled shader stage and what the device needs to feed it (see d3dx9_shader.h for the
// conventions of the GLSL: constant blocks at bindings 0 and 1 as images of the register files,
// samplers bound to their stage's unit, the vertex fix-up block at binding 2).
struct ShaderInfo {
    bool pixel = false;
    std::string glsl;
    // HLSL input semantics (usage, usage index) to attribute locations (vertex shaders).
    struct Input {
        uint8_t usage;
        uint8_t usageIndex;
        GLuint location;
    };
    std::vector<Input> inputs;
    // Registers [0, registerTotal) form the stage's constant block.
    uint32_t registerTotal = 0;
    // Varying locations a vertex program writes (bit n: location n).
    uint32_t outputs = 0;
};

class Shader final : public Counted<IDirect3DVertexShader9>, public IDirect3DPixelShader9 {
public:
    // An internal shader (a generated fixed-function stage, owned by the device) holds no
    // reference on the device.
    Shader(Device* device, ShaderInfo info, GLuint glShader, bool internal = false);
    ~Shader() override;

    ULONG AddRef() override { return Counted<IDirect3DVertexShader9>::AddRef(); }
    ULONG Release() override { return Counted<IDirect3DVertexShader9>::Release(); }

    Device* device;
    ShaderInfo info;
    GLuint glShader;
    // A pixel shader's stage with the alpha test around it, compiled when a draw with the test on
    // first needs it (0 until then). glShader has no discard, so that the GL driver may test depth
    // before it shades while the alpha test is off.
    GLuint glAlphaTestShader = 0;
    bool alphaTestFailed = false;
    uint64_t id;  // unique per shader, keys the program cache
    // The register-file serial and ring position of the last push of the constant block.
    uint64_t pushedSerial = 0;
    uint64_t ringPosition = ~0ull;
    bool internal = false;
};

class Query final : public Counted<IDirect3DQuery9> {
public:
    Query(Device* device, GLuint glQuery);
    ~Query() override;

    D3DQUERYTYPE GetType() override { return D3DQUERYTYPE_OCCLUSION; }
    DWORD GetDataSize() override { return sizeof(DWORD); }
    HRESULT Issue(DWORD flags) override;
    HRESULT GetData(void* data, DWORD size, DWORD flags) override;

    Device* device;
    GLuint glQuery;
    enum class State { Idle, Building, Issued } state = State::Idle;
    bool everIssued = false;
    bool emptyResult = false;
};

class SwapChain final : public IDirect3DSwapChain9 {
public:
    explicit SwapChain(Device* device) : device(device) {}
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    Device* device;
};

// A linked vertex + pixel shader pair.
struct Program {
    Shader* vs = nullptr;
    Shader* ps = nullptr;
    bool alphaTest = false;  // linked with the pixel shader's alpha-test stage
    GLuint program = 0;
    bool linked = false;
};

// A write-only buffer mapped once, written in order and wrapped; fences keep the GPU's reads
// safe. Feeds constant blocks and user-pointer vertices without stalling on earlier draws.
class StreamRing {
public:
    bool Init(size_t bytes);
    void Destroy();
    // Copies data in at an offset aligned to alignment and returns its absolute position (the
    // buffer offset is position % size()); ~0 when it is larger than a segment.
    uint64_t Push(const void* data, size_t bytes, size_t alignment);
    // True while data pushed at position may still be drawn from: it lies in the segment being
    // written. Draws read only the current segment, so one fence per segment keeps them safe.
    bool Holds(uint64_t position) const { return position != ~0ull && position / segment_ == current_; }
    GLuint buffer() const { return buffer_; }
    size_t size() const { return size_; }

private:
    static constexpr int kSegments = 4;
    GLuint buffer_ = 0;
    uint8_t* mapped_ = nullptr;
    size_t size_ = 0;
    size_t segment_ = 1;
    uint64_t head_ = 0;
    uint64_t current_ = 0;
    GLsync fences_[kSegments] = {};
};

class Device final : public IDirect3DDevice9 {
public:
    Device();
    ~Device() override;

    // Creates the GL context on the window and the device's own objects.
    HRESULT Init(HWND window, const D3DPRESENT_PARAMETERS& params, DWORD behaviour);

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override { return cooperativeLevel; }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override;
    HRESULT EvictManagedResources() override { return D3D_OK; }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    HRESULT SetSoftwareVertexProcessing(BOOL software) override;
    BOOL GetSoftwareVertexProcessing() override { return softwareProcessing_; }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) override;

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT count) override;
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

    // --- used by the objects of the layer

    // Creates a shader stage from its description (the blob reader and the tests' GLSL hook).
    HRESULT CreateShaderFromInfo(ShaderInfo info, Shader** shader, bool internal = false);
    // Generated fixed-function stages made so far (test hook).
    size_t FixedShaderCount() const { return fixedVertexShaders_.size() + fixedPixelShaders_.size(); }
    // Drops every binding of an object that is going away.
    void Forget(const void* object);
    // A GL buffer name is being deleted: no vertex layout may still claim to hold it.
    void ForgetGLBuffer(GLuint buffer);
    // A texture or renderbuffer name is being deleted: the framebuffer's attachment record must
    // not take an object that reuses the name for the one attached before.
    void ForgetGLAttachment(GLuint texture, GLuint renderbuffer);

    StateShadow gl;
    Query* activeQuery = nullptr;  // the occlusion query counting now
    // What TestCooperativeLevel answers. A GL context is never taken away, so only the testing
    // hook makes the device lost (D3DERR_DEVICELOST) or ready for a reset (D3DERR_DEVICENOTRESET).
    HRESULT cooperativeLevel = D3D_OK;
    static constexpr UINT kVertexConstants = 256;
    static constexpr UINT kPixelConstants = 224;
    static constexpr UINT kStreams = 16;

private:
    enum Dirty : uint32_t {
        kDirtyBlend = 1u << 0,
        kDirtyDepth = 1u << 1,
        kDirtyStencil = 1u << 2,
        kDirtyRaster = 1u << 3,
        kDirtyViewport = 1u << 4,
        kDirtyFramebuffer = 1u << 5,
        kDirtyColorMask = 1u << 6,
        kDirtyScissor = 1u << 7,
        kDirtyClip = 1u << 8,
        kDirtyAlphaTest = 1u << 9,
        kDirtyAll = 0xFFFFFFFFu,
    };

    void SetDefaultStates();
    bool CreateBackBuffers();
    void DestroyBackBuffers();
    // Puts the window into SDL's full-screen mode at the display mode nearest the back buffer
    // (Windowed FALSE) or back into a window (Windowed TRUE), as the parameters say.
    void ApplyPresentationMode(const D3DPRESENT_PARAMETERS& params);
    // Sends what a draw needs; false when it cannot be drawn (no shaders, bad bindings).
    struct GLStream {
        GLuint buffer;
        uint32_t offset;
        uint32_t stride;
    };
    bool PrepareDraw(bool indexed, const GLStream* userStream);
    void ApplyRenderStates();
    void ApplyFramebuffer();
    void ApplyTextures();
    bool ApplyProgram();
    bool ApplyVertexArray(bool indexed, const GLStream* userStream);
    Program* FindProgram(Shader* vs, Shader* ps, bool alphaTest);
    // The shaders a draw runs: the caller's, or generated fixed-function stages in their place.
    HRESULT ChooseShaders(Shader** vs, Shader** ps);
    Shader* FixedShader(bool pixel, const std::string& key, const std::function<std::string()>& glsl);
    void FeedFixedVertex();
    void FeedFixedPixel();
    void FeedConstants(Shader* shader, int stage, GLint binding);
    bool StreamsHold(uint64_t firstVertex, uint64_t vertexCount) const;

    std::atomic<ULONG> refs_{1};
    HWND window_ = nullptr;
    bool fullScreen_ = false;  // the device put window_ into full screen
    SDL_Rect windowedRect_{};  // where the window was before
    SDL_GLContext context_ = nullptr;
    D3DPRESENT_PARAMETERS params_{};
    DWORD behaviour_ = 0;
    SwapChain swapChain_{this};

    std::unique_ptr<Surface> backBuffer_;
    std::unique_ptr<Surface> autoDepth_;
    GLuint frontTexture_ = 0;  // the last presented image (GetFrontBufferData)
    uint32_t frontWidth_ = 0;
    uint32_t frontHeight_ = 0;
    GLuint framebuffer_ = 0;
    GLuint readFramebuffer_ = 0;
    struct Attachment {
        GLuint texture = 0;
        GLuint renderbuffer = 0;
        GLint level = 0;
        GLint face = -1;
        bool operator==(const Attachment&) const = default;
    };
    Attachment colourAttached_;
    Attachment depthAttached_;
    Surface* renderTarget_ = nullptr;
    Surface* depthStencil_ = nullptr;
    bool inScene_ = false;
    D3DVIEWPORT9 viewport_{};
    D3DGAMMARAMP gamma_{};

    uint32_t dirty_ = kDirtyAll;
    std::array<DWORD, D3DRS_COUNT> renderStates_{};
    std::array<std::array<DWORD, 14>, D3D9_SAMPLER_STAGES> samplerStates_{};
    std::array<std::array<DWORD, D3D9_TEXTURE_STAGE_STATES>, D3D9_TEXTURE_STAGES> stageStates_{};
    uint32_t samplerDirty_ = 0xFFFF;
    std::array<GLuint, D3D9_SAMPLER_STAGES> samplerObjects_{};
    std::array<std::array<GLint, 8>, D3D9_SAMPLER_STAGES> samplerParams_{};
    std::array<bool, D3D9_SAMPLER_STAGES> samplerKnown_{};
    std::array<Texture*, D3D9_SAMPLER_STAGES> textures_{};
    uint32_t texturesDirty_ = 0xFFFF;

    std::array<D3DMATRIX, 3> transforms_{};  // view, projection, world
    D3DMATERIAL9 material_{};
    std::array<D3DLIGHT9, D3D9_MAX_LIGHTS> lights_{};
    std::array<bool, D3D9_MAX_LIGHTS> lightEnabled_{};
    std::array<std::array<float, 4>, D3D9_MAX_CLIP_PLANES> clipPlanes_{};
    BOOL softwareProcessing_ = FALSE;

    struct Stream {
        Buffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };
    std::array<Stream, kStreams> streams_{};
    Buffer* indices_ = nullptr;
    VertexDeclaration* declaration_ = nullptr;
    Shader* vertexShader_ = nullptr;
    Shader* pixelShader_ = nullptr;
    std::vector<std::unique_ptr<Program>> programs_;
    Program* program_ = nullptr;
    bool programDirty_ = true;
    bool vertexArrayDirty_ = true;
    GLuint scratchBuffer_ = 0;  // user-pointer vertices too large for the ring
    std::vector<VertexDeclaration*> declarations_;

    // Register files and the serial of their last change per register.
    std::array<std::array<float, 4>, kVertexConstants> vsConstants_{};
    std::array<std::array<float, 4>, kPixelConstants> psConstants_{};
    std::array<uint64_t, kVertexConstants> vsSerials_{};
    std::array<uint64_t, kPixelConstants> psSerials_{};
    uint64_t constantSerial_ = 1;
    uint64_t vsLastChange_ = 0;
    uint64_t psLastChange_ = 0;

    StreamRing ring_;
    size_t uniformAlignment_ = 256;
    // Uniform-buffer ranges bound at bindings 0..3 (vertex constants, pixel constants, vertex
    // fix-up, pixel fix-up).
    std::array<std::pair<GLintptr, GLsizeiptr>, 6> boundBlocks_{};
    void BindBlock(GLuint binding, uint64_t position, size_t bytes);
    uint64_t vertexFixupPosition_ = ~0ull;
    uint64_t pixelFixupPosition_ = ~0ull;
    uint64_t nextShaderId_ = 1;

    // The fixed-function pipeline: generated stages by key, the shaders the current program
    // runs, and the value blocks at bindings 4 and 5 (see d3d9_fixed.h).
    std::unordered_map<std::string, Shader*> fixedVertexShaders_;
    std::unordered_map<std::string, Shader*> fixedPixelShaders_;
    Shader* activeVertexShader_ = nullptr;
    Shader* activePixelShader_ = nullptr;
    bool fixedKeysDirty_ = true;
    bool fixedVertexValuesDirty_ = true;
    bool fixedPixelValuesDirty_ = true;
    HRESULT fixedError_ = D3D_OK;
    FixedVertexBlock fixedVertexBlock_{};
    FixedPixelBlock fixedPixelBlock_{};
    uint64_t fixedVertexPosition_ = ~0ull;
    uint64_t fixedPixelPosition_ = ~0ull;

    friend class Surface;
    friend class Texture;
    friend class SwapChain;
};

// Direct3D object: adapter 0 is the GL implementation behind SDL's offscreen or desktop driver.
class Direct3D final : public IDirect3D9 {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

private:
    std::atomic<ULONG> refs_{1};
};

// The capabilities the layer reports.
void FillCaps(D3DCAPS9* caps);

}  // namespace d3d9gl
