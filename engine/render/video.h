// The engine's video driver: the one object through which drawing code creates textures, render
// targets, depth-stencil surfaces, shaders, buffers, vertex declarations and occlusion queries,
// binds them and draws. The base class keeps what does not depend on the device: the
// render-target and depth-stencil stacks, the display modes, the back-buffer size, the viewport
// record, the statistics and the buffer rings. D3D9Video (engine/d3d9/d3d9_video.h) is the implementation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "engine/render/texture.h"

class vzWindow;
class vzCamera;
class vzShader;
class vzShaderVars;
class vzVideo;
class IDirect3DQuery9;

struct vzDisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
};

// What CreateTexture and CreateRenderTarget make.
struct vzTextureDesc {
    int32_t format = 0;  // pixel format code (texture_file.h)
    int32_t kind = 0;  // 0 2D, 1 cube, 2 volume
    int32_t width = 0;  // cube: the edge
    int32_t height = 0;
    int32_t allocWidth = 0;  // 2D: level 0 as allocated; volume: the depth
    int32_t allocHeight = 0;
    int32_t mipLevels = 0;  // 0: a full chain
    uint8_t dynamic = 0;  // render target: lockable
    uint8_t renderTarget = 0;
    uint8_t autoMipMaps = 0;
};

struct vzRenderStats {
    int32_t constantsUploaded = 0;
    int32_t constantsSkipped = 0;
    int32_t drawCalls = 0;
    int32_t primitives = 0;
    int32_t vertices = 0;
    int32_t textureSwitches = 0;
};

// The 8-byte Direct3D 9 vertex element.
struct vzVertexElement {
    int16_t stream = 0;
    int16_t offset = 0;
    uint8_t type = 0;
    uint8_t method = 0;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;

    bool operator==(const vzVertexElement&) const = default;
};
static_assert(sizeof(vzVertexElement) == 8);

// Owners of resources that do not survive a device reset hear about every reset.
class vzDeviceListener {
public:
    virtual ~vzDeviceListener() = default;
    virtual void OnDeviceLost(vzVideo* video) = 0;
    virtual void OnDeviceReset(vzVideo* video) = 0;
};

// Lock hints of the buffers' lock flag word.
constexpr uint32_t kLockDiscard = 1;
constexpr uint32_t kLockNoOverwrite = 2;
constexpr uint32_t kLockReadBack = 4;  // 16-bit index buffers: Element loads the stored index

// What vertex and index buffers share, so that a ring can drive either.
class vzBuffer {
public:
    virtual ~vzBuffer() = default;
    virtual bool IsLocked() const = 0;
    // Locks elements [first, first + count); null when the range does not fit or the device refuses.
    virtual void* Lock(int32_t first, int32_t count, uint32_t flags) = 0;
    virtual void Unlock() = 0;
    // The first element of what the owner wants drawn.
    virtual void SetBase(int32_t n) = 0;
    virtual int32_t ElementCount() const = 0;
};

class vzVertexBuffer : public vzBuffer {
public:
    // Address of vertex i of the locked range.
    virtual void* ElementPointer(int32_t i) = 0;
    int32_t ElementCount() const override { return count; }

    int32_t count = 0;
    int32_t stride = 0;
    int32_t base = 0;
};

class vzIndexBuffer : public vzBuffer {
public:
    // Where index i of the locked range is written as a 32-bit value.
    virtual uint32_t* Element(int32_t i) = 0;
    virtual bool Is16Bit() const = 0;
    virtual void OnDeviceLost() = 0;
    virtual void OnDeviceReset() = 0;
    virtual void MoveToPool() = 0;
    int32_t ElementCount() const override { return count; }

    int32_t count = 0;
    int32_t base = 0;
};

// A handle on a vertex declaration shared by every user of the same element list.
class vzVertexDeclaration {
public:
    virtual ~vzVertexDeclaration() = default;
};

// A depth-stencil surface made by CreateDepthStencil.
class vzDepthStencil {
public:
    virtual ~vzDepthStencil() = default;
};

// A dynamic buffer written as a ring.
class vzBufferRing {
public:
    explicit vzBufferRing(vzBuffer* buffer_) : buffer(buffer_) {}
    ~vzBufferRing() { delete buffer; }
    vzBufferRing(const vzBufferRing&) = delete;
    vzBufferRing& operator=(const vzBufferRing&) = delete;

    // Locks n elements for writing: from the write position with the no-overwrite hint, or from 0
    // with the discard hint when they would reach the end. The caller advances the position.
    void* LockNext(int32_t n);

    vzBuffer* buffer = nullptr;
    int32_t position = 0;
};

// An entry of the texture cache: the resolved file name (or the requested name of a placeholder
// or DF texture) and every texture handed out for it; the first user is the entry's master.
struct vzTextureCacheEntry {
    vzString name;
    std::vector<vzTexture*> users;
};

// Hardware occlusion query: the driver calls OnResult when the last issued query's count is in.
class vzOcclusionQuery {
public:
    virtual ~vzOcclusionQuery() = default;
    virtual void OnResult(bool occluded) = 0;

    vzVideo* video = nullptr;
    IDirect3DQuery9* deviceQuery = nullptr;
    uint8_t issued = 0;
    uint8_t flag = 0;
    int32_t age = 0;
};

class vzVideo {
public:
    enum : int32_t { FlagHardwareVertexProcessing = 1, FlagHardwareFixedFunction = 2, FlagWireframe = 4 };
    enum : uint32_t { ClearTarget = 1, ClearDepth = 2, ClearStencil = 4 };

    vzVideo();
    virtual ~vzVideo();
    vzVideo(const vzVideo&) = delete;
    vzVideo& operator=(const vzVideo&) = delete;

    virtual void Init(vzWindow* window, int32_t width, int32_t height, std::vector<vzTexture*>& backBuffers) = 0;
    virtual void AddDeviceListener(vzDeviceListener* listener) = 0;
    virtual bool RemoveDeviceListener(vzDeviceListener* listener) = 0;
    virtual void SetGamma(float black, float contrast) = 0;
    virtual vzTexture* CreateTexture(const vzTextureDesc& desc) = 0;
    virtual vzTexture* CreateRenderTarget(const vzTextureDesc& desc) = 0;
    virtual vzShader* CreateShader(const vzString& fileName) = 0;
    virtual vzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic, bool hardware) = 0;
    virtual vzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t vertexCount, bool dynamic, bool hardware) = 0;
    virtual vzVertexDeclaration* CreateVertexDeclaration(const std::vector<vzVertexElement>& elements) = 0;
    virtual vzDepthStencil* CreateDepthStencil(int32_t width, int32_t height, int32_t format, bool discard,
                                               vzTexture* renderTarget) = 0;
    virtual void SetRenderTarget(vzTexture* target) = 0;
    virtual vzTexture* GetRenderTarget() = 0;
    virtual void SetDepthStencil(vzDepthStencil* surface) = 0;
    virtual vzDepthStencil* GetDepthStencil() = 0;
    virtual void SetViewport(vzShaderVars* block, const vzRect& rect, float minZ, float maxZ) = 0;
    virtual void Reserved1(int32_t) = 0;
    virtual void Reserved2(int32_t) = 0;
    virtual void SetStreamSource(int32_t stream, vzVertexBuffer* buffer) = 0;
    virtual void SetIndices(vzIndexBuffer* buffer) = 0;
    virtual void SetVertexDeclaration(vzVertexDeclaration* declaration) = 0;
    virtual void SetShader(vzShader* shader, int32_t pass, uint32_t styleId) = 0;
    virtual void SetShaderDetail(int32_t level) = 0;
    virtual void SetMaxMipLevel(int32_t level) = 0;
    virtual void BeginScene() = 0;
    virtual void Clear(uint32_t flags, const vzColour& colour, float z, int32_t stencil) = 0;
    virtual void EndScene() = 0;
    virtual void Present();
    virtual bool ReadFrontBuffer(std::vector<int32_t>& out) = 0;
    virtual bool ReadRenderTarget(vzTexture* texture, std::vector<int32_t>& out) = 0;
    virtual void CreateQuery(vzOcclusionQuery* query) = 0;
    virtual bool ReleaseQuery(vzOcclusionQuery* query) = 0;
    virtual void BeginQuery(vzOcclusionQuery* query) = 0;
    virtual void EndQuery(vzOcclusionQuery* query) = 0;
    virtual void PollQueries(bool flush) = 0;
    virtual void DrawIndexed(int32_t firstIndex, int32_t indexCount, int32_t firstVertex, int32_t vertexCount,
                             int32_t type) = 0;
    virtual void Draw(int32_t firstVertex, int32_t vertexCount, int32_t type) = 0;
    virtual void DrawDebugPoint(const vzVec3& p, const vzColour& colour) = 0;
    virtual void DrawDebugLine(const vzVec3& a, const vzVec3& b, const vzColour& colour) = 0;
    virtual void DrawDebugTriangle(const vzVec3& a, const vzVec3& b, const vzVec3& c, const vzColour& colour) = 0;

    // Pushes the target and binds it.
    void PushRenderTarget(vzTexture* target);
    // Removes the top entry and binds the one below, which it returns. The bottom entry (the back
    // buffer) is never removed: popping it binds it again and returns it.
    vzTexture* PopRenderTarget();
    void PushDepthStencil(vzDepthStencil* surface);
    vzDepthStencil* PopDepthStencil();

    vzBufferRing* CreateVertexRing(int32_t stride, int32_t count, bool hardware);
    vzBufferRing* CreateIndexRing(int32_t count, int32_t vertexCount, bool hardware);

    // A new texture object for the name, owned by the caller (who deletes it). Objects for the
    // same file share one device texture. A name without a readable file gives the 64 x 64
    // placeholder. "DFS_" and "DFD_" names (any case) come from the DF engine when there is one.
    // Null only for a DF texture of an unknown format, or when the driver has no device.
    vzTexture* GetTexture(const vzString& name);
    // A 2D texture being deleted leaves the cache; an entry without users goes.
    void HandBackTexture(vzTexture* texture);
    // Refreshes every DF texture (the base Present).
    void UpdateDFTextures();
    // After a draw: the DF textures bound since the last SetShader ask their engine for new
    // pixels, by the screen area of the draw bounds under the draw camera.
    void RequestDFUpdates();

    std::vector<vzTexture*> renderTargets;
    std::vector<vzDepthStencil*> depthStencils;
    vzString driverName;
    vzString adapterDescription;
    std::vector<vzDisplayMode> displayModes;
    int32_t width = 0;
    int32_t height = 0;
    vzRect viewport;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
    vzRenderStats stats;
    int32_t flags = 0;
    int32_t pixelShaderVersion = 0;
    int32_t vertexShaderVersion = 0;
    int32_t vendorId = 0;
    int32_t deviceId = 0;
    float drawBounds[6] = {};
    vzCamera* drawCamera = nullptr;
    std::vector<vzDFTexture*> drawDFTextures;
    std::vector<vzTextureCacheEntry> textureCache;
};

// The gamma ramp of SetGamma (one channel; the three are equal). A contrast of 0.5 or more
// keeps one rising step instead of dividing by zero.
void BuildGammaRamp(float black, float contrast, uint16_t ramp[256]);
