// The Direct3D 9 video driver. It owns the Direct3D object and device, creates the device for the
// application window and resets it on display-mode changes, keeps every device resource it made
// in per-kind lists (default-pool ones are released before and re-created after a reset), and
// shadows render, sampler and texture-stage states, stream and index bindings and shader
// constants so that unchanged values are never sent again. Draws run the current shader
// object's fragments around each device draw. Constant shadows record the owner of every
// register, so no stale constant survives an overlapping write. A failed device creation leaves
// the driver without a device for good.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/render_device.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "platform/d3d9/d3d9.h"

class D3D9Video;
class vzD3D9CubeFace;
class vzD3D9VolumeSlice;

// ---------------------------------------------------------------------------------------------
// Device textures: the Direct3D textures behind the texture objects, shared by every wrapper of
// the same texture and re-created after a reset when they live in the default pool.

class vzD3D9DeviceTexture {
public:
    vzD3D9DeviceTexture(D3D9Video* video, D3DFORMAT format, DWORD usage, D3DPOOL pool);
    virtual ~vzD3D9DeviceTexture();
    vzD3D9DeviceTexture(const vzD3D9DeviceTexture&) = delete;
    vzD3D9DeviceTexture& operator=(const vzD3D9DeviceTexture&) = delete;
    // Releases the Direct3D texture / creates it again from the stored parameters.
    virtual void OnDeviceLost() = 0;
    virtual void OnDeviceReset() = 0;
    virtual IDirect3DBaseTexture9* BaseTexture() const = 0;

    D3DFORMAT format;
    DWORD usage;
    D3DPOOL pool;
    int32_t shareCount = 0;
    // Null once the driver is gone: its texture objects may outlive it, without a device texture.
    D3D9Video* video;
};

class vzD3D9DeviceTexture2D : public vzD3D9DeviceTexture {
public:
    vzD3D9DeviceTexture2D(D3D9Video* video, int32_t width, int32_t height, int32_t allocWidth, int32_t allocHeight,
                          int32_t levels, D3DFORMAT format, DWORD usage, D3DPOOL pool);
    ~vzD3D9DeviceTexture2D() override;
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    IDirect3DBaseTexture9* BaseTexture() const override { return texture; }

    IDirect3DTexture9* texture = nullptr;
    int32_t width, height, allocWidth, allocHeight, levels;
};

class vzD3D9DeviceCubeTexture : public vzD3D9DeviceTexture {
public:
    vzD3D9DeviceCubeTexture(D3D9Video* video, int32_t edge, int32_t levels, D3DFORMAT format, DWORD usage,
                            D3DPOOL pool);
    ~vzD3D9DeviceCubeTexture() override;
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    IDirect3DBaseTexture9* BaseTexture() const override { return texture; }

    vzD3D9CubeFace* faces[6] = {};
    IDirect3DCubeTexture9* texture = nullptr;
    int32_t edge, levels;
};

class vzD3D9DeviceVolumeTexture : public vzD3D9DeviceTexture {
public:
    vzD3D9DeviceVolumeTexture(D3D9Video* video, int32_t width, int32_t height, int32_t depth, int32_t levels,
                              D3DFORMAT format, DWORD usage, D3DPOOL pool);
    ~vzD3D9DeviceVolumeTexture() override;
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    IDirect3DBaseTexture9* BaseTexture() const override { return texture; }

    std::vector<vzD3D9VolumeSlice*> slices;
    IDirect3DVolumeTexture9* texture = nullptr;
    int32_t width, height, depth, levels;
};

// ---------------------------------------------------------------------------------------------
// Texture objects

struct vzD3D9SamplerSettings {
    int32_t addressU = D3DTADDRESS_WRAP;
    int32_t addressV = D3DTADDRESS_WRAP;
    int32_t addressW = D3DTADDRESS_WRAP;
    int32_t minFilter = D3DTEXF_LINEAR;
    int32_t magFilter = D3DTEXF_LINEAR;
    int32_t mipFilter = D3DTEXF_LINEAR;
    float lodBias = -1.5f;
    int32_t maxAnisotropy = 1;
};

// What the 2D, cube and volume texture objects share: their own sampler settings. Those three
// final classes are the only sampled textures (AsSampledTexture relies on it).
class vzD3D9SampledTexture : public vzTexture {
public:
    explicit vzD3D9SampledTexture(int32_t kind_) : vzTexture(kind_) {}
    void SetAddressU(int32_t mode) override { sampler.addressU = mode; }
    void SetAddressV(int32_t mode) override { sampler.addressV = mode; }
    void SetAddressW(int32_t mode) override { sampler.addressW = mode; }
    void SetMipFilter(bool on) override { sampler.mipFilter = on ? D3DTEXF_LINEAR : D3DTEXF_NONE; }
    void SetLODBias(float bias) override { sampler.lodBias = bias - 1.5f; }
    void SetFilter(bool linear) override {
        sampler.minFilter = sampler.magFilter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    }
    void Update() override;
    virtual vzD3D9DeviceTexture* DeviceTexture() const = 0;

    vzD3D9SamplerSettings sampler;
};

class vzD3D9Texture final : public vzD3D9SampledTexture {
public:
    explicit vzD3D9Texture(vzD3D9DeviceTexture2D* device);
    // Hands the texture back: the device texture goes when its last wrapper does.
    ~vzD3D9Texture() override;
    float GetWidth() const override { return static_cast<float>(device->allocWidth); }
    float GetHeight() const override { return static_cast<float>(device->allocHeight); }
    float GetImageWidth() const override { return static_cast<float>(device->width); }
    float GetImageHeight() const override { return static_cast<float>(device->height); }
    int32_t GetLevelCount() const override { return device->levels; }
    int32_t GetFormat() const override { return D3DToPixelFormat(device->format); }
    void Lock(void** pointer, int32_t* pitch, const vzIntRect* rect, int32_t level) override;
    void Unlock(int32_t level) override;
    bool UpdateFromMemory(const vzIntRect& rect, int32_t level, const void* source, int32_t pitch,
                          int32_t format) override;
    vzTexture* Clone() override;
    bool IsValid() const override { return device->texture != nullptr; }
    bool SaveToFile(const vzString& fileName) override;
    vzD3D9DeviceTexture* DeviceTexture() const override { return device; }

    vzD3D9DeviceTexture2D* device;
};

class vzD3D9CubeTexture final : public vzD3D9SampledTexture {
public:
    explicit vzD3D9CubeTexture(vzD3D9DeviceCubeTexture* device);
    ~vzD3D9CubeTexture() override;
    float GetImageWidth() const override { return static_cast<float>(device->edge); }
    float GetImageHeight() const override { return static_cast<float>(device->edge); }
    int32_t GetLevelCount() const override { return device->levels; }
    int32_t GetFormat() const override { return D3DToPixelFormat(device->format); }
    vzD3D9DeviceTexture* DeviceTexture() const override { return device; }
    // Face i = 0..5 (+X, -X, +Y, -Y, +Z, -Z); null outside.
    vzTexture* GetFace(int32_t i) const override;

    vzD3D9DeviceCubeTexture* device;
};

class vzD3D9VolumeTexture final : public vzD3D9SampledTexture {
public:
    explicit vzD3D9VolumeTexture(vzD3D9DeviceVolumeTexture* device);
    ~vzD3D9VolumeTexture() override;
    float GetImageWidth() const override { return static_cast<float>(device->width); }
    float GetImageHeight() const override { return static_cast<float>(device->height); }
    int32_t GetFormat() const override { return D3DToPixelFormat(device->format); }
    vzD3D9DeviceTexture* DeviceTexture() const override { return device; }
    int32_t GetDepth() const { return device->depth; }
    vzTexture* GetSlice(int32_t i) const;

    vzD3D9DeviceVolumeTexture* device;
};

class vzD3D9CubeFace : public vzTexture {
public:
    vzD3D9CubeFace(vzD3D9DeviceCubeTexture* owner_, int32_t index_)
        : vzTexture(kTextureCubeFace), owner(owner_), index(index_) {}
    float GetImageWidth() const override { return static_cast<float>(owner->edge); }
    float GetImageHeight() const override { return static_cast<float>(owner->edge); }
    int32_t GetFormat() const override { return D3DToPixelFormat(owner->format); }
    void Lock(void** pointer, int32_t* pitch, const vzIntRect* rect, int32_t level) override;
    void Unlock(int32_t level) override;
    bool UpdateFromMemory(const vzIntRect& rect, int32_t level, const void* source, int32_t pitch,
                          int32_t format) override;

    vzD3D9DeviceCubeTexture* owner;
    int32_t index;
};

class vzD3D9VolumeSlice : public vzTexture {
public:
    vzD3D9VolumeSlice(vzD3D9DeviceVolumeTexture* owner_, int32_t index_)
        : vzTexture(kTextureVolumeSlice), owner(owner_), index(index_) {}
    float GetImageWidth() const override { return static_cast<float>(owner->width); }
    float GetImageHeight() const override { return static_cast<float>(owner->height); }
    int32_t GetFormat() const override { return D3DToPixelFormat(owner->format); }

    vzD3D9DeviceVolumeTexture* owner;
    int32_t index;
};

// A bare render-target surface (which holds a reference on its surface), or back buffer i of the
// swap chain (which holds none: the driver fetches it again after every reset).
class vzD3D9Surface : public vzTexture {
public:
    vzD3D9Surface(D3D9Video* video, IDirect3DSurface9* surface_, int32_t backBufferIndex = -1);
    ~vzD3D9Surface() override;
    float GetImageWidth() const override;
    float GetImageHeight() const override;
    int32_t GetFormat() const override { return 0; }
    // Read only.
    void Lock(void** pointer, int32_t* pitch, const vzIntRect* rect, int32_t level) override;
    void Unlock(int32_t level) override;

    IDirect3DSurface9* surface = nullptr;
    // Null once the driver is gone.
    D3D9Video* video;
    int32_t backBufferIndex;
};

class vzD3D9DepthStencil : public vzDepthStencil {
public:
    vzD3D9DepthStencil(D3D9Video* video, int32_t width, int32_t height, D3DFORMAT format, bool discard);
    ~vzD3D9DepthStencil() override;
    void Create();
    void Release();

    IDirect3DSurface9* surface = nullptr;
    int32_t width, height;
    D3DFORMAT format;
    uint8_t discard;
    D3D9Video* video;
};

// ---------------------------------------------------------------------------------------------
// Buffers and declarations

class vzD3D9VertexBuffer : public vzVertexBuffer {
public:
    vzD3D9VertexBuffer(D3D9Video* video, int32_t stride, int32_t count, DWORD usage, D3DPOOL pool);
    ~vzD3D9VertexBuffer() override;
    bool IsLocked() const override { return lockPointer != nullptr; }
    void* Lock(int32_t first, int32_t count, uint32_t flags) override;
    void* ElementPointer(int32_t i) override;
    void Unlock() override;
    void SetBase(int32_t n) override { base = n; }
    void OnDeviceLost();
    void OnDeviceReset();
    void Move();
    UINT ByteSize() const { return static_cast<UINT>(count) * static_cast<UINT>(stride); }

    uint8_t* lockPointer = nullptr;
    int32_t lockFirst = 0;
    int32_t lockCount = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    D3D9Video* video;
    DWORD usage;
    D3DPOOL pool;
};

class vzD3D9IndexBuffer : public vzIndexBuffer {
public:
    vzD3D9IndexBuffer(D3D9Video* video, int32_t count, bool is32, DWORD usage, D3DPOOL pool);
    ~vzD3D9IndexBuffer() override;
    bool IsLocked() const override { return lockPointer != nullptr; }
    void SetBase(int32_t n) override { base = n; }
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    void MoveToPool() override;
    UINT ByteSize() const { return static_cast<UINT>(count) * (is32 ? 4u : 2u); }
    void* LockDevice(int32_t first, int32_t count, uint32_t flags);

    IDirect3DIndexBuffer9* buffer = nullptr;
    D3D9Video* video;
    DWORD usage;
    D3DPOOL pool;
    uint8_t* lockPointer = nullptr;
    int32_t lockFirst = 0;
    int32_t lockCount = 0;
    bool is32;
};

class vzD3D9IndexBuffer16 : public vzD3D9IndexBuffer {
public:
    vzD3D9IndexBuffer16(D3D9Video* video, int32_t count, DWORD usage, D3DPOOL pool)
        : vzD3D9IndexBuffer(video, count, false, usage, pool) {}
    void* Lock(int32_t first, int32_t count, uint32_t flags) override;
    uint32_t* Element(int32_t i) override;
    void Unlock() override;
    bool Is16Bit() const override { return true; }

    uint32_t pendingValue = 0;
    int32_t pendingIndex = -1;
    uint32_t lockFlags = 0;
};

class vzD3D9IndexBuffer32 : public vzD3D9IndexBuffer {
public:
    vzD3D9IndexBuffer32(D3D9Video* video, int32_t count, DWORD usage, D3DPOOL pool)
        : vzD3D9IndexBuffer(video, count, true, usage, pool) {}
    void* Lock(int32_t first, int32_t count, uint32_t flags) override { return LockDevice(first, count, flags); }
    uint32_t* Element(int32_t i) override;
    void Unlock() override;
    bool Is16Bit() const override { return false; }
};

struct vzD3D9DeclarationRecord {
    int32_t users = 0;
    // Null once the driver is gone; the last handle then deletes the record.
    D3D9Video* video = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    std::vector<vzVertexElement> elements;
};

class vzD3D9VertexDeclaration : public vzVertexDeclaration {
public:
    explicit vzD3D9VertexDeclaration(vzD3D9DeclarationRecord* record_);
    ~vzD3D9VertexDeclaration() override;

    vzD3D9DeclarationRecord* record;
};

// ---------------------------------------------------------------------------------------------
// Shader constants

struct vzConstantOwner {
    const vzShaderVariable* variable = nullptr;
    int32_t changeCount = -1;
};

// Brings a variable's value into registers [first, first + count) of a shadow (16 bytes per
// register) and answers whether the device must be sent those registers. A range outside the
// shadow, an empty range or a variable without data sends nothing. Every register of the range
// records the variable as its owner, so a later write by another variable into any part of the
// range makes the next write of this one compare bytes again.
enum class vzConstantResult { Nothing, Unchanged, Skipped, Upload };
vzConstantResult ConstantCache(std::vector<uint8_t>& shadow, std::vector<vzConstantOwner>& owners, uint32_t first,
                               uint32_t count, const vzShaderVariable* variable);

// ---------------------------------------------------------------------------------------------

class D3D9Video : public vzVideo, public vzRenderDevice, public vzFormatSupport {
public:
    // Takes over the Direct3D object; null makes one with Direct3DCreate9.
    explicit D3D9Video(IDirect3D9* d3d = nullptr);
    ~D3D9Video() override;

    // vzVideo
    void Init(vzWindow* window, int32_t width, int32_t height, std::vector<vzTexture*>& backBuffers) override;
    // Same, on a bare window handle (tests and tools without an application window).
    void InitWithHandle(HWND handle, bool fullScreen, int32_t width, int32_t height,
                        std::vector<vzTexture*>& backBuffers);
    void AddDeviceListener(vzDeviceListener* listener) override;
    bool RemoveDeviceListener(vzDeviceListener* listener) override;
    void SetGamma(float black, float contrast) override;
    vzTexture* CreateTexture(const vzTextureDesc& desc) override;
    vzTexture* CreateRenderTarget(const vzTextureDesc& desc) override;
    vzShader* CreateShader(const vzString& fileName) override;
    vzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic, bool hardware) override;
    vzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t vertexCount, bool dynamic, bool hardware) override;
    vzVertexDeclaration* CreateVertexDeclaration(const std::vector<vzVertexElement>& elements) override;
    vzDepthStencil* CreateDepthStencil(int32_t width, int32_t height, int32_t format, bool discard,
                                       vzTexture* renderTarget) override;
    void SetRenderTarget(vzTexture* target) override;
    vzTexture* GetRenderTarget() override { return currentTarget; }
    void SetDepthStencil(vzDepthStencil* surface) override;
    vzDepthStencil* GetDepthStencil() override { return currentDepth; }
    void SetViewport(vzShaderVars* block, const vzRect& rect, float minZ, float maxZ) override;
    void Reserved1(int32_t) override {}
    void Reserved2(int32_t) override {}
    void SetStreamSource(int32_t stream, vzVertexBuffer* buffer) override;
    void SetIndices(vzIndexBuffer* buffer) override;
    void SetVertexDeclaration(vzVertexDeclaration* declaration) override;
    void SetShader(vzShader* shader, int32_t pass, uint32_t styleId) override;
    void SetShaderDetail(int32_t level) override;
    void SetMaxMipLevel(int32_t level) override { maxMipLevel = level; }
    void BeginScene() override;
    void Clear(uint32_t flags, const vzColour& colour, float z, int32_t stencil) override;
    void EndScene() override;
    void Present() override;
    bool ReadFrontBuffer(std::vector<int32_t>& out) override;
    bool ReadRenderTarget(vzTexture* texture, std::vector<int32_t>& out) override;
    void CreateQuery(vzOcclusionQuery* query) override;
    bool ReleaseQuery(vzOcclusionQuery* query) override;
    void BeginQuery(vzOcclusionQuery* query) override;
    void EndQuery(vzOcclusionQuery* query) override;
    void PollQueries(bool flush) override;
    void DrawIndexed(int32_t firstIndex, int32_t indexCount, int32_t firstVertex, int32_t vertexCount,
                     int32_t type) override;
    void Draw(int32_t firstVertex, int32_t vertexCount, int32_t type) override;
    void DrawDebugPoint(const vzVec3& p, const vzColour& colour) override;
    void DrawDebugLine(const vzVec3& a, const vzVec3& b, const vzColour& colour) override;
    void DrawDebugTriangle(const vzVec3& a, const vzVec3& b, const vzVec3& c, const vzColour& colour) override;

    // vzRenderDevice
    void SetRenderState(uint32_t state, uint32_t value) override { SetRenderStateCached(state, value); }
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    void SetClipPlane(uint32_t index, const float plane[4]) override;
    bool ValidateDevice() override;
    vzVertexProgram* GetVertexProgram(const vzString& resolvedName,
                                      const std::vector<vzShaderDefine>& defines) override;
    vzPixelProgram* GetPixelProgram(const vzString& resolvedName, const std::vector<vzShaderDefine>& defines) override;
    void ReleaseVertexProgram(vzVertexProgram* program) override;
    void ReleasePixelProgram(vzPixelProgram* program) override;
    IDirect3DVertexShader9* CreateVertexShader(const void* code, uint32_t size) override;
    IDirect3DPixelShader9* CreatePixelShader(const void* code, uint32_t size) override;
    void ReleaseVertexShader(IDirect3DVertexShader9* shader) override;
    void ReleasePixelShader(IDirect3DPixelShader9* shader) override;
    void SetVertexShader(IDirect3DVertexShader9* shader) override;
    void SetPixelShader(IDirect3DPixelShader9* shader) override;
    vzString PixelShaderProfile() const override { return pixelShaderTarget; }
    uint32_t DriverFlags() const override { return static_cast<uint32_t>(flags); }
    bool SoftwareVertexProcessing() const override { return softwareProcessing == 1; }
    void SetSoftwareVertexProcessing(bool software) override;
    void MoveBuffersToSystemMemory() override;
    void SetVertexConstants(uint32_t first, uint32_t count, const vzShaderVariable* variable) override;
    void SetPixelConstants(uint32_t first, uint32_t count, const vzShaderVariable* variable) override;
    void SetStageTexture(uint32_t stage, vzTexture* texture) override;
    void UpdateTexture(vzTexture* texture) override;
    vzString TextureName(vzTexture* texture) const override;
    void SetTransform(uint32_t state, const float* matrix) override;
    void SetMaterial(const vzD3DMaterial& material) override;
    void SetLight(uint32_t index, const vzD3DLight& light) override;
    void LightEnable(uint32_t index, bool enable) override;
    // The device's capabilities once it exists; before that the interface's defaults.
    uint32_t MaxTextureBlendStages() const override;
    uint32_t MaxSimultaneousTextures() const override;
    void AddShader(vzShader* shader) override;
    void RemoveShader(vzShader* shader) override;

    // vzFormatSupport
    bool CheckFormat(uint32_t usage, uint32_t resourceType, D3DFORMAT format) override;
    bool CheckDepthMatch(D3DFORMAT renderTarget, D3DFORMAT depth) override;

    void SetRenderStateCached(uint32_t state, uint32_t value);
    void SetSamplerStateCached(uint32_t stage, uint32_t type, uint32_t value);
    // Invalidates the state caches and the software-processing state.
    void InvalidateCaches();
    bool DeviceCreated() const { return (driverFlags & 1) != 0; }
    // Objects being deleted leave every binding that names them, so that a new object at the
    // same address is never taken for a bound one.
    void ForgetTexture(vzTexture* texture);
    void ForgetVertexBuffer(vzVertexBuffer* buffer);
    void ForgetIndexBuffer(vzIndexBuffer* buffer);
    void ForgetDeclaration(vzD3D9DeclarationRecord* record);
    void ForgetDepthStencil(vzDepthStencil* surface);

    static constexpr uint32_t kInvalid = 0xFDFDFDFDu;
    static constexpr uint32_t kRenderStates = D3DRS_COUNT;
    static constexpr uint32_t kSamplerStages = D3D9_SAMPLER_STAGES;
    static constexpr uint32_t kSamplerTypes = 14;  // types 1..13
    static constexpr uint32_t kTextureStages = D3D9_TEXTURE_STAGES;
    static constexpr uint32_t kStageStates = D3D9_TEXTURE_STAGE_STATES;

private:
    // The driver's resource objects register with it and reach its device.
    friend class vzD3D9DeviceTexture;
    friend class vzD3D9DeviceTexture2D;
    friend class vzD3D9DeviceCubeTexture;
    friend class vzD3D9DeviceVolumeTexture;
    friend class vzD3D9DepthStencil;
    friend class vzD3D9VertexBuffer;
    friend class vzD3D9IndexBuffer;
    friend class vzD3D9IndexBuffer16;
    friend class vzD3D9IndexBuffer32;
    friend class vzD3D9VertexDeclaration;
    friend class vzD3D9Surface;
    // Tests and benchmarks look inside through d3d9_video_testing.h.
    friend struct D3D9VideoTesting;

    IDirect3D9* d3d = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    IDirect3DSurface9* defaultDepth = nullptr;
    D3DFORMAT defaultDepthFormat = D3DFMT_UNKNOWN;
    vzWindow* window = nullptr;
    HWND windowHandle = nullptr;
    bool windowFullScreen = false;
    vzVertexDeclaration* debugDeclaration = nullptr;
    vzShader* debugShader = nullptr;
    D3DGAMMARAMP gamma{};
    IDirect3DDevice9* device = nullptr;
    D3DDISPLAYMODE desktopMode{};
    D3DCAPS9 caps{};
    D3DPRESENT_PARAMETERS presentParams{};
    vzTexture* currentTarget = nullptr;
    vzDepthStencil* currentDepth = nullptr;
    std::vector<vzVertexBuffer*> streams;
    vzIndexBuffer* currentIndices = nullptr;
    vzD3D9DeclarationRecord* currentDeclaration = nullptr;
    int32_t maxMipLevel = 0;
    vzShader* currentShader = nullptr;
    int32_t currentPass = 0;
    int32_t currentStyleIndex = -2;
    vzString pixelShaderTarget;
    vzString vertexShaderTarget;
    int32_t driverFlags = 0;
    std::vector<vzD3D9DeviceTexture*> textures;
    std::vector<vzD3D9VertexBuffer*> vertexBuffers;
    std::vector<vzD3D9IndexBuffer*> indexBuffers;
    std::vector<vzD3D9DeclarationRecord*> declarations;
    // Render-target and back-buffer surface objects; their callers own them.
    std::vector<vzD3D9Surface*> surfaces;
    std::vector<vzShader*> shaders;
    std::vector<vzD3D9DepthStencil*> depthSurfaces;
    std::vector<vzOcclusionQuery*> queries;
    std::vector<IDirect3DQuery9*> spareQueries;
    std::vector<vzDeviceListener*> listeners;
    struct FormatCheck {
        uint32_t usage, resourceType;
        D3DFORMAT format;
        bool result;
    };
    std::vector<FormatCheck> formatChecks;
    IDirect3DVertexShader9* currentVertexShader = nullptr;
    IDirect3DPixelShader9* currentPixelShader = nullptr;
    void UploadConstants(std::vector<uint8_t>& shadow, std::vector<vzConstantOwner>& owners,
                         HRESULT (IDirect3DDevice9::*upload)(UINT, const float*, UINT), uint32_t first, uint32_t count,
                         const vzShaderVariable* variable);

    std::vector<uint8_t> vertexShadow;
    std::vector<vzConstantOwner> vertexOwners;
    std::vector<uint8_t> pixelShadow;
    std::vector<vzConstantOwner> pixelOwners;
    vzTexture* stageTextures[kSamplerStages] = {};
    uint32_t renderStates[kRenderStates];
    uint32_t samplerStates[kSamplerStages * kSamplerTypes];
    uint32_t stageStates[kTextureStages * kStageStates];
    uint32_t softwareProcessing = kInvalid;
    // The fixed-function material and lights as last sent: a reset clears them on the device, and
    // the driver sends them again (the fixed-function programs send only what changed).
    D3DMATERIAL9 fixedMaterial{};
    bool fixedMaterialSent = false;
    D3DLIGHT9 fixedLights[D3D9_MAX_LIGHTS] = {};
    bool fixedLightSent[D3D9_MAX_LIGHTS] = {};
    bool fixedLightEnabled[D3D9_MAX_LIGHTS] = {};

    void ResetDevice(int32_t width, int32_t height);
    // Render target 0 and the depth-stencil surface of the device as it is now, with their
    // formats (no reference held).
    void ReadDefaultSurfaces();
    // Every back-buffer surface object takes its back buffer from swap chain 0 again (no
    // reference held), or none when the device has none.
    void FetchBackBuffers();
    // After a reset: the material and lights as they were before it.
    void RestoreFixedFunctionValues();
    void UnbindAll();
    void DebugDraw(D3DPRIMITIVETYPE type, const vzVec3* points, int32_t n, const vzColour& colour);
    void BindStream(int32_t stream, vzVertexBuffer* buffer);
    // Runs the current shader's fragments of the current pass, one device draw each; counts the
    // draw calls.
    template <class DeviceDraw>
    void DrawFragments(DeviceDraw draw);
};

// Direct3D colour 0xAARRGGBB from float components (each x 255, truncated, clamped).
D3DCOLOR PackColour(const vzColour& colour);
