// A recording Direct3D 9 object and device for the driver's tests: configurable capabilities and
// accepted formats, resources backed by plain memory, and counts of the calls the driver makes.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace fake {

// Shared by all the fakes through a raw pointer. Calls are counted under the method's name,
// sometimes with a suffix for a detail, so a test has to use exactly the same string.
struct Log {
    std::map<std::string, int> calls;
    std::vector<std::string> order;  // Reset and shader-independent milestones
    int live = 0;  // objects alive
    // The map creates a missing entry as 0 before the increment.
    void Count(const std::string& name) { ++calls[name]; }
    // Uses find so that asking for a call that never happened gives 0 without adding an entry. A
    // misspelt name therefore also reads as 0.
    int operator[](const std::string& name) const {
        auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }
};

// Supplies reference counting and the live count for whichever interface is passed as Base. The
// log must outlive the object, since the last Release writes to it.
template <class Base>
class Object : public Base {
public:
    explicit Object(Log* log_) : log(log_) { ++log->live; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        // Kept in a local because the member no longer exists after the delete below.
        const ULONG left = --refs;
        if (left == 0) {
            // Must come before the delete, while the log pointer can still be read.
            --log->live;
            delete this;
        }
        return left;
    }
    Log* log;
    // Starts at 1 as in COM: whoever receives a new object owns that reference and must release
    // it.
    ULONG refs = 1;
};

// Serves as both vertex and index buffer. The bytes start at zero and are never reallocated, so a
// locked pointer remains usable for as long as the object lives.
template <class Base>
class Buffer : public Object<Base> {
public:
    Buffer(Log* log_, UINT size, DWORD usage_, D3DPOOL pool_)
        : Object<Base>(log_), memory(size), usage(usage_), pool(pool_) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    void PreLoad() override {}
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        lastLockFlags = flags;
        // The end may equal the size: in 64 bytes, offset 48 with size 16 is accepted and size 17
        // is refused. The flags have been recorded by then, so a refused lock leaves its flags
        // behind too.
        if (offset + size > memory.size()) return D3DERR_INVALIDCALL;
        *data = memory.data() + offset;
        return D3D_OK;
    }
    // Nothing to copy back, since Lock hands out the storage itself.
    HRESULT Unlock() override { return D3D_OK; }
    std::vector<uint8_t> memory;
    DWORD usage;
    D3DPOOL pool;
    DWORD lastLockFlags = 0;
};

// Holds one block of four bytes per pixel whatever the format. The level count is only a number;
// lower levels have no storage of their own.
class Texture : public Object<IDirect3DTexture9> {
public:
    // In Direct3D a level count of 0 requests the full chain; here it becomes a single level.
    Texture(Log* log_, UINT w, UINT h, UINT levels_, D3DFORMAT format_, D3DPOOL pool_)
        : Object(log_),
          width(w),
          height(h),
          levels(levels_ == 0 ? 1 : levels_),
          format(format_),
          pool(pool_),
          memory(size_t{w} * h * 4) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    void PreLoad() override {}
    DWORD GetLevelCount() override { return levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        // Levels run from 0 to levels - 1. Each halves the size but stops at 1, so a 16 wide
        // texture is 1 wide at level 4 and would still be 1 beyond that.
        if (level >= levels) return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{format,
                                D3DRTYPE_SURFACE,
                                0,
                                pool,
                                D3DMULTISAMPLE_NONE,
                                0,
                                std::max(1u, width >> level),
                                std::max(1u, height >> level)};
        return D3D_OK;
    }
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return D3DERR_NOTAVAILABLE; }
    // Ignores the level and the rectangle: every lock returns the start of the same block with the
    // top level's pitch. Writing a lower level therefore overwrites top level bytes.
    HRESULT LockRect(UINT, D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
        locked->pBits = memory.data();
        locked->Pitch = static_cast<INT>(width * 4);
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT) override { return D3D_OK; }
    UINT width, height, levels;
    D3DFORMAT format;
    D3DPOOL pool;
    std::vector<uint8_t> memory;
};

// Only remembers its level count. Descriptions, face surfaces and locks all fail, so a test can
// check what was requested but cannot reach any pixels.
class CubeTexture : public Object<IDirect3DCubeTexture9> {
public:
    CubeTexture(Log* log_, UINT levels_) : Object(log_), levels(levels_) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    void PreLoad() override {}
    DWORD GetLevelCount() override { return levels; }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES, UINT, IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
    HRESULT LockRect(D3DCUBEMAP_FACES, UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES, UINT) override { return D3D_OK; }
    UINT levels;
};

// Stands in for the back buffer, depth buffers, render targets and offscreen surfaces alike.
class Surface : public Object<IDirect3DSurface9> {
public:
    // Four bytes per pixel for every format, so 64x48 takes 12288 bytes.
    Surface(Log* log_, UINT w, UINT h, D3DFORMAT format_)
        : Object(log_), width(w), height(h), format(format_), memory(size_t{w} * h * 4) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    void PreLoad() override {}
    // Reports the default pool even for a surface that was requested in another one, as the pool
    // is not stored.
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        *desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, 0, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, width, height};
        return D3D_OK;
    }
    // The rectangle is ignored, so the pointer is at the top left corner of the whole surface.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
        locked->pBits = memory.data();
        locked->Pitch = static_cast<INT>(width * 4);
        return D3D_OK;
    }
    HRESULT UnlockRect() override { return D3D_OK; }
    UINT width, height;
    D3DFORMAT format;
    std::vector<uint8_t> memory;
};

// Has its answer as soon as it has been ended; there is no delay as on a real adapter.
class Query : public Object<IDirect3DQuery9> {
public:
    using Object::Object;
    D3DQUERYTYPE GetType() override { return D3DQUERYTYPE_OCCLUSION; }
    DWORD GetDataSize() override { return 4; }
    HRESULT Issue(DWORD flags) override {
        // Beginning a query does not clear ready, so one that is reused answers immediately, even
        // before its second end.
        if (flags == D3DISSUE_END) ready = true;
        return D3D_OK;
    }
    HRESULT GetData(void* data, DWORD, DWORD) override {
        // S_FALSE is a success code in COM, so a caller has to compare with S_OK to tell a pending
        // query from a finished one.
        if (!ready) return S_FALSE;
        // Copies four bytes, matching GetDataSize, whatever size the caller passes, so the buffer
        // must hold at least that many.
        std::memcpy(data, &pixels, 4);
        return S_OK;
    }
    bool ready = false;
    // 0 means that nothing was visible; a test wanting a visible result has to raise it.
    DWORD pixels = 0;
};

// The adapter's description, shared by pointer between the test, the Direct3D object and the
// device. It is read at each call, not copied at creation.
struct Config {
    D3DCAPS9 caps{};
    DWORD vendor = 0x1234;
    DWORD device = 0x5678;
    // The depth formats CheckDeviceFormat accepts; the list is only searched, so its order has no
    // effect there.
    std::vector<D3DFORMAT> depthFormats{D3DFMT_D24S8, D3DFMT_D16, D3DFMT_D32};
    bool frontBufferFails = false;
    // Describes a capable adapter, so that a test changes only what it is about. Fields not set
    // here stay zero from the initialiser, which reads as unsupported.
    Config() {
        caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps.TextureCaps = D3DPTEXTURECAPS_MIPCUBEMAP;
        caps.VertexShaderVersion = 0xFFFE0200;
        caps.PixelShaderVersion = 0xFFFF0200;
        caps.MaxVertexShaderConst = 256;
        caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    }
};

// Accepts most calls without doing anything and records only what the tests ask about: a count
// under the call's name and, for some, the last arguments. Paths it cannot serve return an error,
// among them swap chains, volume textures and compiled shaders.
class Device : public Object<IDirect3DDevice9> {
public:
    // The device keeps one reference to each of the two surfaces, so a new device adds three to
    // the live count. Their size is fixed and does not follow the presentation parameters.
    Device(Log* log_, Config* config_) : Object(log_), config(config_) {
        backBuffer = new Surface(log, 64, 48, D3DFMT_A8R8G8B8);
        depth = new Surface(log, 64, 48, D3DFMT_D24S8);
    }
    // Drops only the device's own references. A surface the driver fetched and never released
    // survives this and shows in the live count.
    ~Device() override {
        backBuffer->Release();
        depth->Release();
    }
    // A test can set cooperative to imitate a lost device.
    HRESULT TestCooperativeLevel() override { return cooperative; }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        *caps = config->caps;
        return D3D_OK;
    }
    HRESULT GetSwapChain(UINT, IDirect3DSwapChain9**) override { return D3DERR_INVALIDCALL; }
    // Neither resizes the surfaces nor checks that default-pool resources were released first, as
    // a real device would.
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override {
        log->Count("Reset");
        log->order.push_back("Reset");
        return D3D_OK;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
        log->Count("Present");
        return D3D_OK;
    }
    // Fails, which leaves GetRenderTarget as the way to reach the back buffer.
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
    void SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* ramp) override {
        log->Count("SetGammaRamp");
        // Copied, since the caller's ramp need not outlive the call.
        lastRamp = *ramp;
    }
    void GetGammaRamp(UINT, D3DGAMMARAMP* ramp) override { *ramp = lastRamp; }
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** t,
                          HANDLE*) override {
        log->Count("CreateTexture");
        *t = new Texture(log, w, h, levels, format, pool);
        return D3D_OK;
    }
    HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**,
                                HANDLE*) override {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CreateCubeTexture(UINT, UINT levels, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9** t,
                              HANDLE*) override {
        // Stores the count as requested, before 0 is turned into 1 for the object below.
        lastCubeLevels = levels;
        *t = new CubeTexture(log, levels == 0 ? 1 : levels);
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** b,
                               HANDLE*) override {
        log->Count("CreateVertexBuffer");
        *b = new Buffer<IDirect3DVertexBuffer9>(log, length, usage, pool);
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** b,
                              HANDLE*) override {
        log->Count("CreateIndexBuffer");
        // A second count by width; any format other than D3DFMT_INDEX32 counts as 16 bit.
        log->Count(format == D3DFMT_INDEX32 ? "Index32" : "Index16");
        *b = new Buffer<IDirect3DIndexBuffer9>(log, length, usage, pool);
        return D3D_OK;
    }
    HRESULT CreateRenderTarget(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9** s,
                               HANDLE*) override {
        *s = new Surface(log, w, h, f);
        return D3D_OK;
    }
    HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                      IDirect3DSurface9** s, HANDLE*) override {
        log->Count("CreateDepthStencilSurface");
        *s = new Surface(log, w, h, f);
        return D3D_OK;
    }
    HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT f, D3DPOOL, IDirect3DSurface9** s, HANDLE*) override {
        *s = new Surface(log, w, h, f);
        return D3D_OK;
    }
    // Succeeds without copying, so the destination keeps whatever it held.
    HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetFrontBufferData(UINT, IDirect3DSurface9*) override {
        // Read at each call, so a test can make a working device start to fail. On success the
        // surface is left as it was.
        return config->frontBufferFails ? D3DERR_INVALIDCALL : D3D_OK;
    }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    // The target is not remembered: GetRenderTarget returns the back buffer whatever was set here.
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override {
        log->Count("SetRenderTarget");
        return D3D_OK;
    }
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9** s) override {
        // The caller receives a reference of its own. Without this its Release would destroy a
        // surface the device still uses and releases again in its destructor.
        backBuffer->AddRef();
        *s = backBuffer;
        return D3D_OK;
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** s) override {
        // Counted for the caller, for the same reason as the back buffer.
        depth->AddRef();
        *s = depth;
        return D3D_OK;
    }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetViewport(const D3DVIEWPORT9* vp) override {
        viewport = *vp;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* vp) override {
        *vp = viewport;
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return D3D_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT9*) override { return D3D_OK; }
    HRESULT LightEnable(DWORD, BOOL) override { return D3D_OK; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3D_OK; }
    HRESULT SetClipPlane(DWORD, const float*) override { return D3D_OK; }
    HRESULT GetClipPlane(DWORD, float*) override { return D3D_OK; }
    // Counts once in total and once per state, so state 23 is found under "SetRenderState23". The
    // value is dropped, so a test can tell that a state was sent but not with what.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD) override {
        log->Count("SetRenderState");
        log->Count("SetRenderState" + std::to_string(state));
        return D3D_OK;
    }
    // Reports success without writing the output, so the caller's variable keeps its earlier
    // content. Most other getters here behave the same way.
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return D3D_OK; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override {
        log->Count("SetTexture");
        return D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override {
        log->Count("SetTextureStageState");
        return D3D_OK;
    }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE type, DWORD) override {
        log->Count("SetSamplerState");
        // The key has the state type but not the sampler number, so the same state on samplers 0
        // and 15 adds to one count.
        log->Count("SetSamplerState" + std::to_string(type));
        return D3D_OK;
    }
    HRESULT ValidateDevice(DWORD* passes) override {
        *passes = 1;
        return D3D_OK;
    }
    HRESULT SetSoftwareVertexProcessing(BOOL) override { return D3D_OK; }
    BOOL GetSoftwareVertexProcessing() override { return FALSE; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT start, UINT count) override {
        log->Count("DrawPrimitive");
        // For this call the start is a vertex; for an indexed draw the same field holds the first
        // index. Read it directly after the draw being checked.
        lastStart = start;
        lastCount = count;
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT base, UINT, UINT, UINT startIndex, UINT count) override {
        log->Count("DrawIndexedPrimitive");
        // Written by indexed draws only, so a plain draw leaves the previous value in place.
        lastBase = base;
        lastStart = startIndex;
        lastCount = count;
        return D3D_OK;
    }
    // The vertices are never read; only the call is counted.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override {
        log->Count("DrawPrimitiveUP");
        return D3D_OK;
    }
    // The element list is ignored, and the object is no more than a reference count. That is
    // enough to see whether declarations are shared and released.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9** d) override {
        log->Count("CreateVertexDeclaration");
        *d = new Object<IDirect3DVertexDeclaration9>(log);
        return D3D_OK;
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9*) override {
        log->Count("SetVertexDeclaration");
        return D3D_OK;
    }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9**) override { return D3D_OK; }
    // Compiling always fails here, so the tests draw with the test shader object instead.
    HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override { return D3DERR_INVALIDCALL; }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override { return D3D_OK; }
    HRESULT GetVertexShader(IDirect3DVertexShader9**) override { return D3D_OK; }
    // Counts calls, not registers: four registers sent together add 1.
    HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override {
        log->Count("SetVertexShaderConstantF");
        return D3D_OK;
    }
    HRESULT GetVertexShaderConstantF(UINT, float*, UINT) override { return D3D_OK; }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* b, UINT, UINT) override {
        log->Count("SetStreamSource");
        // Grows on demand with nulls in the gaps: binding stream 2 first gives three entries, the
        // first two null.
        if (streams.size() <= stream) streams.resize(stream + 1);
        // Takes no reference, unlike a real device. The pointer is for comparison and may dangle
        // once the buffer has been released.
        streams[stream] = b;
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9*) override {
        log->Count("SetIndices");
        return D3D_OK;
    }
    HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override { return D3DERR_INVALIDCALL; }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return D3D_OK; }
    HRESULT GetPixelShader(IDirect3DPixelShader9**) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override {
        log->Count("SetPixelShaderConstantF");
        return D3D_OK;
    }
    HRESULT GetPixelShaderConstantF(UINT, float*, UINT) override { return D3D_OK; }
    HRESULT CreateQuery(D3DQUERYTYPE, IDirect3DQuery9** q) override {
        log->Count("CreateQuery");
        *q = new Query(log);
        return D3D_OK;
    }

    // Not owned; it must outlive the device.
    Config* config;
    Surface* backBuffer;
    Surface* depth;
    HRESULT cooperative = D3D_OK;
    D3DGAMMARAMP lastRamp{};
    D3DVIEWPORT9 viewport{};
    UINT lastCubeLevels = 0;
    INT lastBase = 0;
    UINT lastStart = 0;
    UINT lastCount = 0;
    // Indexed by stream number. Clearing a stream stores null and does not shorten the list.
    std::vector<IDirect3DVertexBuffer9*> streams;
};

// The entry point the driver is given. It answers questions about the adapter from the shared
// Config and creates the device that the test then inspects.
class Direct3D : public Object<IDirect3D9> {
public:
    Direct3D(Log* log_, Config* config_) : Object(log_), config(config_) {}
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        *id = D3DADAPTER_IDENTIFIER9{};
        std::strcpy(id->Driver, "fake");
        std::strcpy(id->Description, "Fake adapter");
        id->VendorId = config->vendor;
        id->DeviceId = config->device;
        return D3D_OK;
    }
    // The format is ignored, so each format asked about would list the same two modes.
    UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return 2; }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT mode, D3DDISPLAYMODE* m) override {
        *m = mode == 0 ? D3DDISPLAYMODE{640, 480, 60, D3DFMT_X8R8G8B8} : D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* m) override {
        *m = D3DDISPLAYMODE{64, 48, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT format) override {
        log->Count("CheckDeviceFormat");
        // Only depth-stencil requests are checked against the list; every other use of any format
        // is accepted. With only D16 listed, D24S8 is refused.
        if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0) {
            for (D3DFORMAT f : config->depthFormats)
                if (f == format) return D3D_OK;
            return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* caps) override {
        *caps = config->caps;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD behaviour_, D3DPRESENT_PARAMETERS*,
                         IDirect3DDevice9** d) override {
        // Kept so that a test can check which vertex processing flags the driver chose.
        behaviour = behaviour_;
        // The single reference goes to the caller. The copy kept here is uncounted, so it dangles
        // once the driver releases the device.
        device = new Device(log, config);
        *d = device;
        return D3D_OK;
    }
    Config* config;
    DWORD behaviour = 0;
    // Null until CreateDevice has run; a further call would replace it.
    Device* device = nullptr;
};

}  // namespace fake
