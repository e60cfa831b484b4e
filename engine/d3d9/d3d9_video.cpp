// The Direct3D 9 driver itself: the device and its resets, state caches, constants, shaders and draws.
#include "engine/d3d9/d3d9_video.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/core/window.h"
#include "engine/render/fixed_vertex_program.h"
#include "engine/render/shader.h"
#include "engine/render/shader_compiler.h"
#include "platform/d3dx/shader_blob.h"

namespace {

// Stops at the first zero or after max characters, so a fixed-size field that is filled to its end
// is not read past. The std::string copy supplies the terminator the conversion needs.
vzString WideText(const char* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n] != 0) {
        ++n;
    }
    return WideFromNarrow(std::string(text, n).c_str());
}

// Primitives of a draw of n vertices (or indices); 0 when n is below the type's minimum.
int64_t PrimitiveCount(int32_t type, int64_t n) {
    // Leftover vertices are dropped: 7 vertices make 2 triangles as a list and 5 as a strip. Short
    // strips and fans can go below zero, a strip of 1 vertex giving -1, so callers must test for
    // <= 0 and not just for 0. The 64-bit type keeps the subtraction from overflowing.
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n / 2;
    case D3DPT_LINESTRIP: return n - 1;
    case D3DPT_TRIANGLELIST: return n / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n - 2;
    default: return 0;
    }
}

// Default-pool resources lose their device objects before a reset and get them back after it.
template <class Resource>
void InDefaultPool(const std::vector<Resource*>& resources, void (Resource::*step)()) {
    // Walks the caller's own list, so a step must not add or remove entries while it runs.
    for (Resource* resource : resources) {
        if (resource->pool == D3DPOOL_DEFAULT) {
            (resource->*step)();
        }
    }
}

}  // namespace

D3DCOLOR PackColour(const vzColour& c) {
    // Clamping comes before the cast because converting an out-of-range float to an unsigned
    // integer is undefined. Fractions are cut off: 0.5 gives 127.5 and so 127. Red 1, green 0.5,
    // blue 0 and alpha 1 pack to 0xFFFF7F00.
    auto byte = [](float v) -> uint32_t { return static_cast<uint32_t>(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
    return (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// Decides whether a variable has to be sent to registers first to first + count - 1, in two
// stages. The owners tell cheaply whether these registers already hold this variable at this
// change count. If not, the bytes are compared with the shadow, which mirrors what the device was
// last given. Only the Upload result obliges the caller to send anything, and the shadow already
// holds the new bytes by then.
vzConstantResult ConstantCache(std::vector<uint8_t>& shadow, std::vector<vzConstantOwner>& owners, uint32_t first,
                               uint32_t count, const vzShaderVariable* variable) {
    if (variable == nullptr) {
        return vzConstantResult::Nothing;
    }
    const void* source = variable->Data();
    // One register is four floats, 16 bytes. Taking the smaller of the two counts keeps both
    // arrays in range even if their sizes disagree.
    const size_t registers = std::min(owners.size(), shadow.size() / 16);
    // The last test is written as a subtraction because first + count could wrap around. With 256
    // registers, first 250 and count 7, it compares 7 with 6 and refuses.
    if (source == nullptr || count == 0 || first >= registers || count > registers - first) {
        return vzConstantResult::Nothing;
    }
    const int32_t changeCount = variable->changeCount;
    vzConstantOwner* const begin = owners.data() + first;
    vzConstantOwner* const end = begin + count;
    vzConstantOwner* o = begin;
    while (o != end && o->variable == variable && o->changeCount == changeCount) {
        ++o;
    }
    if (o == end) {
        return vzConstantResult::Unchanged;
    }
    // Registers before the first stale one already name this variable at this change count.
    for (; o != end; ++o) {
        // Ownership is recorded before the bytes are compared, so even a Skipped result lets the
        // next call with the same change count end at Unchanged without a comparison.
        o->variable = variable;
        o->changeCount = changeCount;
    }
    // A variable may be shorter than its registers. For 3 registers and 36 bytes of data, 36 of
    // the 48 bytes are compared and copied, and the last 12 keep what the shadow held.
    const size_t length = std::min<size_t>(size_t{count} * 16, variable->Size());
    uint8_t* target = shadow.data() + size_t{first} * 16;
    if (std::memcmp(target, source, length) == 0) {
        return vzConstantResult::Skipped;
    }
    std::memcpy(target, source, length);
    return vzConstantResult::Upload;
}

// ---------------------------------------------------------------------------------------------

D3D9Video::D3D9Video(IDirect3D9* d3d_) : d3d(d3d_ != nullptr ? d3d_ : Direct3DCreate9(D3D_SDK_VERSION)) {
    driverFlags = 0;
    flags &= ~FlagWireframe;
    InvalidateCaches();
}

// Everything bound is unbound first, then the objects made from the device go, then the device,
// and last the Direct3D object that created it. Objects that callers still hold are not deleted:
// they lose their device part and their video pointer, so that they do not reach back into a
// driver that is gone.
D3D9Video::~D3D9Video() {
    if (device != nullptr) {
        for (uint32_t stage = 0; stage < kSamplerStages; ++stage) {
            SetStageTexture(stage, nullptr);
        }
        SetStreamSource(0, nullptr);
        SetIndices(nullptr);
        SetVertexDeclaration(nullptr);
    }
    currentShader = nullptr;
    delete debugDeclaration;
    debugDeclaration = nullptr;
    // Without its effect file the debug shader is not in the list, but it is still ours.
    if (debugShader != nullptr && std::find(shaders.begin(), shaders.end(), debugShader) == shaders.end()) {
        delete debugShader;
    }
    debugShader = nullptr;
    while (!shaders.empty()) {
        vzShader* shader = shaders.back();
        delete shader;
        // The entry is popped only if the deleted shader is still the last one. The loop therefore
        // moves on whether or not the shader took itself off the list while being deleted.
        if (!shaders.empty() && shaders.back() == shader) {
            shaders.pop_back();
        }
    }
    debugShader = nullptr;
    // Texture objects belong to their callers and may outlive the driver: their device textures
    // let go of the device and stay with them (the last object deletes its device texture).
    for (vzD3D9DeviceTexture* texture : textures) {
        texture->OnDeviceLost();
        texture->video = nullptr;
    }
    textures.clear();
    for (vzD3D9Surface* surface : surfaces) {
        // Only surfaces with a negative index own a reference. The pointer of a back buffer is
        // borrowed, since FetchBackBuffers released its reference at once, and a second Release
        // here would be one too many.
        if (surface->surface != nullptr && surface->backBufferIndex < 0) {
            surface->surface->Release();
        }
        surface->surface = nullptr;
        surface->video = nullptr;
    }
    surfaces.clear();
    // This loop and those for index buffers and depth surfaces depend on each destructor removing
    // its object from the list; otherwise the same pointer would be deleted again.
    while (!vertexBuffers.empty()) {
        delete vertexBuffers.back();
    }
    while (!indexBuffers.empty()) {
        delete indexBuffers.back();
    }
    // A record is deleted by its last handle, and handles belong to their callers: a record still
    // in use loses its device declaration and waits for them.
    for (vzD3D9DeclarationRecord* record : declarations) {
        ReleaseCom(record->declaration);
        record->video = nullptr;
        if (record->users <= 0) {
            delete record;
        }
    }
    declarations.clear();
    while (!depthSurfaces.empty()) {
        delete depthSurfaces.back();
    }
    // Queries stay with their holders and only lose the device object, while the spare ones belong
    // to the driver alone and are released outright.
    for (vzOcclusionQuery* query : queries) {
        ReleaseCom(query->deviceQuery);
        query->video = nullptr;
    }
    queries.clear();
    for (IDirect3DQuery9* query : spareQueries) {
        query->Release();
    }
    spareQueries.clear();
    if (device != nullptr) {
        if (currentVertexShader != nullptr || currentPixelShader != nullptr) {
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
        }
        device->Release();
        device = nullptr;
    }
    ReleaseCom(d3d);
}

// Marks the cached states as unknown, so that the next set of each goes to the device even if the
// value is the one used before. This is needed whenever the device may have gone back to its
// defaults, as after creation or a reset.
void D3D9Video::InvalidateCaches() {
    std::fill(std::begin(renderStates), std::end(renderStates), kInvalid);
    std::fill(std::begin(samplerStates), std::end(samplerStates), kInvalid);
    std::fill(std::begin(stageStates), std::end(stageStates), kInvalid);
    softwareProcessing = kInvalid;
}

// A null window means the one from an earlier call. Its handle and full-screen flag are read again
// each time, so a changed flag takes effect with the next reset.
void D3D9Video::Init(vzWindow* window_, int32_t width_, int32_t height_, std::vector<vzTexture*>& backBuffers) {
    if (window_ != nullptr) {
        window = window_;
    }
    if (window == nullptr) {
        return;
    }
    InitWithHandle(window->handle, window->fullScreen != 0, width_, height_, backBuffers);
}

// Serves both first creation and later resets. The first call picks the vertex processing, creates
// the device and sizes the constant shadows; a later one goes through ResetDevice. Both then meet
// in the common part, which reads the default surfaces again and forgets cached state. A null
// handle keeps the stored handle and flag.
void D3D9Video::InitWithHandle(HWND handle, bool fullScreen, int32_t width_, int32_t height_,
                               std::vector<vzTexture*>& backBuffers) {
    if (handle != nullptr) {
        windowHandle = handle;
        windowFullScreen = fullScreen;
    }
    if (windowHandle == nullptr || d3d == nullptr) {
        return;
    }
    // A size the device cannot take changes nothing.
    if (width_ <= 0 || height_ <= 0) {
        return;
    }

    // Filled in before the branch because creation and ResetDevice both pass this member to
    // Direct3D, so it must describe the new size by then.
    presentParams = D3DPRESENT_PARAMETERS{};
    presentParams.BackBufferWidth = static_cast<UINT>(width_);
    presentParams.BackBufferHeight = static_cast<UINT>(height_);
    presentParams.BackBufferFormat = D3DFMT_A8R8G8B8;
    // At least one back buffer is requested. An empty list means the caller does not want to hold
    // any, and the buffers are then not made lockable.
    presentParams.BackBufferCount = static_cast<UINT>(std::max<size_t>(1, backBuffers.size()));
    presentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParams.hDeviceWindow = windowHandle;
    presentParams.Windowed = windowFullScreen ? FALSE : TRUE;
    presentParams.EnableAutoDepthStencil = TRUE;
    presentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
    presentParams.Flags = backBuffers.empty() ? 0 : D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    presentParams.FullScreen_RefreshRateInHz = 0;
    presentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    if (!DeviceCreated()) {
        caps = D3DCAPS9{};
        d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
        D3DADAPTER_IDENTIFIER9 id{};
        // The identifier is read before the device exists, because the vertex processing chosen
        // below depends on the vendor and device numbers.
        if (SUCCEEDED(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id))) {
            driverName = WideText(id.Driver, sizeof(id.Driver));
            adapterDescription = WideText(id.Description, sizeof(id.Description));
            vendorId = static_cast<int32_t>(id.VendorId);
            deviceId = static_cast<int32_t>(id.DeviceId);
        }
        DWORD processing = 0;
        size_t vertexRegisters = 0;
        const uint32_t vsMajor = D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion);
        // Adapters without vertex shaders, and two picked out by number, run vertex programs in
        // software. If the adapter can at least transform and light, a mixed device keeps the
        // fixed-function path in hardware; otherwise everything is done in software. The two flags
        // record which of the paths the hardware serves.
        if (vsMajor == 0 || (vendorId == 0x1002 && deviceId == 0x5157) || (vendorId == 0x10DE && deviceId == 0x0187)) {
            if ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0) {
                processing = D3DCREATE_MIXED_VERTEXPROCESSING;
                flags = (flags & ~FlagHardwareVertexProcessing) | FlagHardwareFixedFunction;
            } else {
                processing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
                flags &= ~(FlagHardwareVertexProcessing | FlagHardwareFixedFunction);
            }
            // Software vertex processing has its own, larger register file, so the adapter's
            // MaxVertexShaderConst does not apply here.
            vertexRegisters = 8192;
        } else {
            processing = D3DCREATE_HARDWARE_VERTEXPROCESSING;
            flags |= FlagHardwareVertexProcessing | FlagHardwareFixedFunction;
            vertexRegisters = caps.MaxVertexShaderConst;
        }
        IDirect3DDevice9* created = nullptr;
        // Without D3DCREATE_FPU_PRESERVE, Direct3D may switch the calling thread's x87 unit to
        // single precision, and double arithmetic elsewhere on the thread would lose accuracy.
        if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, windowHandle,
                                     processing | D3DCREATE_FPU_PRESERVE, &presentParams, &created)) ||
            created == nullptr) {
            LogPrintLevel1("D3D9Video: Cannot create renderer.");
            // The driver goes on without a device: later calls fail, and Init does not try again.
            driverFlags |= 1;
            width = width_;
            height = height_;
            return;
        }
        device = created;
        LogPrintLevel3("D3D9Video: Created renderer.");
        // The fixed-function record is process-wide: a new device starts from identity matrices.
        ResetFixedFunctionState();
        // Replaces the adapter's capabilities with those of the device as created, which can
        // differ with software or mixed processing. The shader targets below are derived from
        // these.
        device->GetDeviceCaps(&caps);

        // Each register takes 16 shadow bytes, hence 2048 bytes for the 128 pixel registers. The
        // filler makes a first ordinary value differ from the shadow and be uploaded. With zeros,
        // a constant that is zero would compare equal and not be sent.
        vertexShadow.assign(vertexRegisters * 16, 0xFD);
        vertexOwners.assign(vertexRegisters, vzConstantOwner{});
        pixelShadow.assign(2048, 0xFD);
        pixelOwners.assign(128, vzConstantOwner{});

        const int32_t psMajor = static_cast<int32_t>(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion));
        const int32_t psMinor = static_cast<int32_t>(D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion));
        const int32_t vsMaj = static_cast<int32_t>(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion));
        const int32_t vsMinor = static_cast<int32_t>(D3DSHADER_VERSION_MINOR(caps.VertexShaderVersion));
        // Pixel programs are compiled for major version 2 at most: a device with pixel shader 3.0
        // gets "ps_2_0" while pixelShaderVersion still says 30. Vertex programs have no such
        // limit, so vertex shader 3.0 gives "vs_3_0" and 30.
        pixelShaderTarget = Format("ps_%d_%d", psMajor >= 3 ? 2 : psMajor, psMinor);
        vertexShaderTarget = Format("vs_%d_%d", vsMaj, vsMinor);
        pixelShaderVersion = psMajor * 10 + psMinor;
        vertexShaderVersion = vsMaj * 10 + vsMinor;
        LogPrintLevel3("D3D9Video: PixelShaderVersion = %s", pixelShaderTarget);
        LogPrintLevel3("D3D9Video: VertexShaderVersion = %s", vertexShaderTarget);

        width = width_;
        height = height_;

        // Three floats of position and a packed colour at byte 12 make 16 bytes, the same layout
        // as the Vertex struct in DebugDraw. The two must be changed together.
        debugDeclaration =
            CreateVertexDeclaration({vzVertexElement{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                     vzVertexElement{0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}});
        debugShader = CreateShader(u"vzLine.VZS");
        maxMipLevel = 0;
    } else {
        // The device can be null here, because an earlier failed creation also counts as done. A
        // device that is still lost cannot be reset yet; Present tries again once the device
        // reports that it can be.
        if (device == nullptr || device->TestCooperativeLevel() == D3DERR_DEVICELOST) {
            return;
        }
        ResetDevice(width_, height_);
    }

    if (!backBuffers.empty()) {
        IDirect3DSwapChain9* chain = nullptr;
        if (SUCCEEDED(device->GetSwapChain(0, &chain)) && chain != nullptr) {
            for (size_t i = 0; i < backBuffers.size(); ++i) {
                // Only the length of the caller's list matters, as each entry is overwritten. The
                // surfaces start without a device pointer, and FetchBackBuffers fills it in by
                // index.
                backBuffers[i] = new vzD3D9Surface(this, nullptr, static_cast<int32_t>(i));
            }
            chain->Release();
            FetchBackBuffers();
        }
    }

    driverFlags |= 1;
    SetViewport(nullptr, vzRect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0.0f, 1.0f);
    // The stored answers were given for the old desktop format, which is read again just below.
    formatChecks.clear();
    ReadDefaultSurfaces();
    d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktopMode);
    // A reset loses the shader constants. If the shadows kept their old bytes, an equal value
    // would be skipped and the register would stay at the device's default.
    std::fill(vertexShadow.begin(), vertexShadow.end(), 0xFD);
    std::fill(pixelShadow.begin(), pixelShadow.end(), 0xFD);
    std::fill(vertexOwners.begin(), vertexOwners.end(), vzConstantOwner{});
    std::fill(pixelOwners.begin(), pixelOwners.end(), vzConstantOwner{});
    // Null stands for the default surfaces, which are what the device has bound after creation or
    // a reset.
    currentTarget = nullptr;
    currentDepth = nullptr;
    InvalidateCaches();

    displayModes.clear();
    const UINT modes = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < modes; ++i) {
        D3DDISPLAYMODE mode{};
        if (SUCCEEDED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode))) {
            displayModes.push_back(
                vzDisplayMode{static_cast<int32_t>(mode.Width), static_cast<int32_t>(mode.Height), 32});
        }
    }
}

// Both getters add a reference, which is released at once. The stored pointers are therefore
// borrowed: they hold as long as the device keeps these surfaces, and they do not block a reset,
// which fails while default surfaces are still referenced.
void D3D9Video::ReadDefaultSurfaces() {
    backBuffer = nullptr;
    backBufferFormat = D3DFMT_UNKNOWN;
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED(device->GetRenderTarget(0, &surface)) && surface != nullptr) {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        backBuffer = surface;
        backBufferFormat = desc.Format;
        surface->Release();
    }
    defaultDepth = nullptr;
    defaultDepthFormat = D3DFMT_UNKNOWN;
    surface = nullptr;
    if (SUCCEEDED(device->GetDepthStencilSurface(&surface)) && surface != nullptr) {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        defaultDepth = surface;
        defaultDepthFormat = desc.Format;
        surface->Release();
    }
}

// Gives each surface with an index of 0 or more its back buffer again. Any failure leaves the
// pointer null rather than stale. The pointers are borrowed, as in ReadDefaultSurfaces.
void D3D9Video::FetchBackBuffers() {
    IDirect3DSwapChain9* chain = nullptr;
    if (device != nullptr && FAILED(device->GetSwapChain(0, &chain))) {
        chain = nullptr;
    }
    for (vzD3D9Surface* object : surfaces) {
        if (object->backBufferIndex < 0) {
            continue;
        }
        object->surface = nullptr;
        IDirect3DSurface9* surface = nullptr;
        if (chain != nullptr &&
            SUCCEEDED(
                chain->GetBackBuffer(static_cast<UINT>(object->backBufferIndex), D3DBACKBUFFER_TYPE_MONO, &surface)) &&
            surface != nullptr) {
            object->surface = surface;
            surface->Release();
        }
    }
    if (chain != nullptr) {
        chain->Release();
    }
}

// The device holds references to whatever is bound, and a default-pool resource that is still
// referenced makes Reset fail. Going through the setters also clears the driver's own record, so
// the first bind after the reset is really sent. The device must exist.
void D3D9Video::UnbindAll() {
    for (uint32_t stage = 0; stage < kSamplerStages; ++stage) {
        SetStageTexture(stage, nullptr);
    }
    SetStreamSource(0, nullptr);
    SetIndices(nullptr);
    SetVertexDeclaration(nullptr);
    SetShader(nullptr, 0, 0);
    if (currentVertexShader != nullptr) {
        device->SetVertexShader(nullptr);
        currentVertexShader = nullptr;
    }
    if (currentPixelShader != nullptr) {
        device->SetPixelShader(nullptr);
        currentPixelShader = nullptr;
    }
}

// The order is fixed by Direct3D: the listeners let go, everything is unbound, and default-pool
// objects, depth surfaces and queries are released before Reset. Afterwards the default surfaces
// are read again, the driver's resources are rebuilt, and the listeners are told last, when they
// can use all of it. The caller must have filled presentParams and checked the device.
void D3D9Video::ResetDevice(int32_t width_, int32_t height_) {
    // A copy is walked because a listener may add or remove listeners from its callback. One
    // removed during the round is still called, so it must stay alive until the round ends.
    const std::vector<vzDeviceListener*> heard = listeners;
    for (vzDeviceListener* listener : heard) {
        listener->OnDeviceLost(this);
    }
    UnbindAll();
    // The reset returns the device's transforms to identity: the fixed-function programs must
    // send theirs again.
    ResetFixedFunctionState();
    InDefaultPool(textures, &vzD3D9DeviceTexture::OnDeviceLost);
    InDefaultPool(vertexBuffers, &vzD3D9VertexBuffer::OnDeviceLost);
    InDefaultPool(indexBuffers, &vzD3D9IndexBuffer::OnDeviceLost);
    for (vzD3D9DepthStencil* surface : depthSurfaces) {
        surface->Release();
    }
    // Remembers which queries had a device object, so that only those get a new one. An answer
    // still pending dies with the old object, hence issued goes back to 0.
    std::vector<vzOcclusionQuery*> hadQuery;
    for (vzOcclusionQuery* query : queries) {
        if (query->deviceQuery != nullptr) {
            query->deviceQuery->Release();
            query->deviceQuery = nullptr;
            query->issued = 0;
            hadQuery.push_back(query);
        }
    }
    for (IDirect3DQuery9* query : spareQueries) {
        query->Release();
    }
    spareQueries.clear();

    // The reset frees the back buffers and the automatic depth surface: nothing may name them
    // until they are read again, before any listener or re-created resource can draw.
    backBuffer = nullptr;
    defaultDepth = nullptr;
    for (vzD3D9Surface* object : surfaces) {
        if (object->backBufferIndex >= 0) {
            object->surface = nullptr;
        }
    }
    if (FAILED(device->Reset(&presentParams))) {
        LogPrintLevel1("D3D9Video: Reset failed!");
    }
    ReadDefaultSurfaces();
    FetchBackBuffers();
    RestoreFixedFunctionValues();
    for (vzOcclusionQuery* query : hadQuery) {
        IDirect3DQuery9* created = nullptr;
        if (SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &created))) {
            query->deviceQuery = created;
        }
    }
    width = width_;
    height = height_;
    InDefaultPool(textures, &vzD3D9DeviceTexture::OnDeviceReset);
    InDefaultPool(vertexBuffers, &vzD3D9VertexBuffer::OnDeviceReset);
    InDefaultPool(indexBuffers, &vzD3D9IndexBuffer::OnDeviceReset);
    for (vzD3D9DepthStencil* surface : depthSurfaces) {
        surface->Create();
    }
    // Sends a slightly different ramp first, so that the real one arrives as a change. If red[0]
    // is 0, the nudged ramp has 255 there. The two can never be equal, because x = 255 - x has no
    // whole solution, even with 16-bit wrap-around.
    D3DGAMMARAMP nudged = gamma;
    nudged.red[0] = static_cast<uint16_t>(255 - nudged.red[0]);
    device->SetGammaRamp(0, 0, &nudged);
    device->SetGammaRamp(0, 0, &gamma);
    // Copied afresh, as the list may have changed since the first round.
    const std::vector<vzDeviceListener*> told = listeners;
    for (vzDeviceListener* listener : told) {
        listener->OnDeviceReset(this);
    }
}

void D3D9Video::AddDeviceListener(vzDeviceListener* listener) { listeners.push_back(listener); }

// Removes one registration per call. Adding does not check for duplicates, so a listener added
// twice needs two removals.
bool D3D9Video::RemoveDeviceListener(vzDeviceListener* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it == listeners.end()) {
        return false;
    }
    listeners.erase(it);
    return true;
}

// One curve serves all three channels. It is stored even without a device, and ResetDevice sends
// the stored ramp again after each reset.
void D3D9Video::SetGamma(float black, float contrast) {
    BuildGammaRamp(black, contrast, gamma.red);
    std::memcpy(gamma.green, gamma.red, sizeof(gamma.red));
    std::memcpy(gamma.blue, gamma.red, sizeof(gamma.red));
    if (device != nullptr) {
        device->SetGammaRamp(0, 0, &gamma);
    }
}

vzShader* D3D9Video::CreateShader(const vzString& fileName) { return vzD3D9Shader::Create(this, fileName); }

void D3D9Video::AddShader(vzShader* shader) {
    if (shader != nullptr && std::find(shaders.begin(), shaders.end(), shader) == shaders.end()) {
        shaders.push_back(shader);
    }
}

// Also accepts a shader that is not listed. Clearing the two pointers matters more than the list:
// Draw and DebugDraw test them for null, and a leftover pointer would lead them into a deleted
// shader.
void D3D9Video::RemoveShader(vzShader* shader) {
    auto it = std::find(shaders.begin(), shaders.end(), shader);
    if (it != shaders.end()) {
        shaders.erase(it);
    }
    if (currentShader == shader) {
        currentShader = nullptr;
    }
    if (debugShader == shader) {
        debugShader = nullptr;
    }
}

// The :: reaches the global function; without it this method would call itself without end.
void D3D9Video::SetShaderDetail(int32_t level) { ::SetShaderDetail(level); }

void D3D9Video::SetRenderTarget(vzTexture* target) {
    // The last entry is the target in force and is replaced, not pushed, so the list must not be
    // empty.
    renderTargets.back() = target;
    if (device == nullptr) {
        currentTarget = target;
        return;
    }
    // Direct3D does not allow a texture to be sampled while it is drawn into, and the new target
    // may still be bound to some stage.
    for (uint32_t stage = 0; stage < kSamplerStages; ++stage) {
        SetStageTexture(stage, nullptr);
    }
    float w = static_cast<float>(width);
    float h = static_cast<float>(height);
    if (target == nullptr) {
        if (backBuffer != nullptr) {
            device->SetRenderTarget(0, backBuffer);
        }
    } else if (auto* texture = dynamic_cast<vzD3D9Texture*>(target)) {
        IDirect3DSurface9* surface = nullptr;
        // GetSurfaceLevel adds a reference and the device takes its own when the target is set, so
        // this one is released straight away. The cube face below does the same, while a bare
        // surface is passed as it is.
        if (texture->device->texture != nullptr && SUCCEEDED(texture->device->texture->GetSurfaceLevel(0, &surface))) {
            device->SetRenderTarget(0, surface);
            surface->Release();
        }
        w = target->GetImageWidth();
        h = target->GetImageHeight();
    } else if (auto* face = dynamic_cast<vzD3D9CubeFace*>(target)) {
        IDirect3DSurface9* surface = nullptr;
        if (face->owner->texture != nullptr && SUCCEEDED(face->owner->texture->GetCubeMapSurface(
                                                   static_cast<D3DCUBEMAP_FACES>(face->index), 0, &surface))) {
            device->SetRenderTarget(0, surface);
            surface->Release();
        }
        w = h = static_cast<float>(face->owner->edge);
    } else if (auto* bare = dynamic_cast<vzD3D9Surface*>(target)) {
        if (bare->surface != nullptr) {
            device->SetRenderTarget(0, bare->surface);
        }
        w = target->GetImageWidth();
        h = target->GetImageHeight();
    } else {
        w = target->GetImageWidth();
        h = target->GetImageHeight();
    }
    // Each change of target resets the viewport to the whole image, so a caller who wants a part
    // of it must set the viewport afterwards.
    SetViewport(nullptr, vzRect{0.0f, 0.0f, w, h}, 0.0f, 1.0f);
    currentTarget = target;
}

// Null selects the depth surface that was created along with the device. As with render targets,
// the last entry of the list is replaced.
void D3D9Video::SetDepthStencil(vzDepthStencil* surface) {
    depthStencils.back() = surface;
    IDirect3DSurface9* deviceSurface = defaultDepth;
    if (surface != nullptr) {
        deviceSurface = static_cast<vzD3D9DepthStencil*>(surface)->surface;
    }
    if (device != nullptr && deviceSurface != nullptr) {
        device->SetDepthStencilSurface(deviceSurface);
    }
    currentDepth = surface;
}

void D3D9Video::SetViewport(vzShaderVars* block, const vzRect& rect, float minZ, float maxZ) {
    if (block != nullptr && debugShader != nullptr) {
        debugShader->SetParent(block);
    }
    const int32_t x = static_cast<int32_t>(rect.left);
    const int32_t y = static_cast<int32_t>(rect.top);
    const int32_t w = static_cast<int32_t>(rect.right - rect.left);
    const int32_t h = static_cast<int32_t>(rect.bottom - rect.top);
    if (device != nullptr) {
        D3DVIEWPORT9 vp;
        // The device's fields are unsigned, so a negative number would turn into a huge one. Only
        // the device's copy is clamped: the members below keep the raw values, and ReadFrontBuffer
        // refuses sizes of zero or less.
        vp.X = static_cast<DWORD>(std::max(x, 0));
        vp.Y = static_cast<DWORD>(std::max(y, 0));
        vp.Width = static_cast<DWORD>(std::max(w, 0));
        vp.Height = static_cast<DWORD>(std::max(h, 0));
        vp.MinZ = minZ;
        vp.MaxZ = maxZ;
        device->SetViewport(&vp);
    }
    viewport = rect;
    viewportWidth = w;
    viewportHeight = h;
}

// Callers check the device and the buffer. The byte offset stays 0 because Draw and DrawIndexed
// add the buffer's base themselves, counted in vertices.
void D3D9Video::BindStream(int32_t stream, vzVertexBuffer* buffer) {
    auto* vb = static_cast<vzD3D9VertexBuffer*>(buffer);
    device->SetStreamSource(static_cast<UINT>(stream), vb->buffer, 0, static_cast<UINT>(vb->stride));
}

// Setting a buffer affects one stream, but null clears that stream and all above it. With streams
// 0 to 3 bound, null for stream 1 unbinds 1, 2 and 3 and leaves a list of length 1. Streams
// outside 0 to 15 are ignored.
void D3D9Video::SetStreamSource(int32_t stream, vzVertexBuffer* buffer) {
    if (stream < 0 || stream >= 16) {
        return;
    }
    const auto n = static_cast<size_t>(stream);
    if (buffer != nullptr) {
        if (streams.size() < n + 1) {
            // Streams skipped over are filled with null, so binding stream 2 first leaves entries
            // 0 and 1 empty, and Draw refuses to run until stream 0 is set.
            streams.resize(n + 1, nullptr);
        }
        if (streams[n] != buffer && device != nullptr) {
            BindStream(stream, buffer);
        }
        streams[n] = buffer;
        return;
    }
    for (size_t i = n; i < streams.size(); ++i) {
        if (streams[i] != nullptr && device != nullptr) {
            device->SetStreamSource(static_cast<UINT>(i), nullptr, 0, 0);
        }
    }
    if (streams.size() > n) {
        streams.resize(n);
    }
}

void D3D9Video::SetIndices(vzIndexBuffer* buffer) {
    // Compares engine buffers, not device buffers. A reset can give the same engine buffer a new
    // device buffer, which this test would not notice; that is why UnbindAll clears the binding
    // beforehand.
    if (buffer == currentIndices) {
        return;
    }
    if (device != nullptr) {
        device->SetIndices(buffer != nullptr ? static_cast<vzD3D9IndexBuffer*>(buffer)->buffer : nullptr);
    }
    currentIndices = buffer;
}

void D3D9Video::SetVertexDeclaration(vzVertexDeclaration* declaration) {
    vzD3D9DeclarationRecord* record =
        declaration != nullptr ? static_cast<vzD3D9VertexDeclaration*>(declaration)->record : nullptr;
    // Handles can share one record, so switching between two handles of the same record costs no
    // device call.
    if (record == currentDeclaration) {
        return;
    }
    if (device != nullptr) {
        device->SetVertexDeclaration(record != nullptr ? record->declaration : nullptr);
    }
    currentDeclaration = record;
}

// Only notes the choice. Device programs and constants are set when a draw applies the shader's
// fragments, so this may be called without a device. The style id is turned into an index here
// once, and -2 marks that there is no shader.
void D3D9Video::SetShader(vzShader* shader, int32_t pass, uint32_t styleId) {
    currentShader = shader;
    currentPass = pass;
    if (shader == nullptr) {
        currentStyleIndex = -2;
    } else {
        currentStyleIndex = shader->StyleIndexFromId(static_cast<int32_t>(styleId));
    }
    drawDFTextures.clear();
}

void D3D9Video::BeginScene() {
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    if (device != nullptr) {
        device->BeginScene();
    }
    // The counters start again here, so they cover one scene. Statistics must be read before the
    // next BeginScene.
    stats = vzRenderStats{};
    SetRenderStateCached(D3DRS_FILLMODE, (flags & FlagWireframe) != 0 ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

void D3D9Video::Clear(uint32_t clearFlags, const vzColour& colour, float z, int32_t stencil) {
    // Unknown bits are dropped, and a call left with no bits is not sent.
    const DWORD f = clearFlags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    if (device != nullptr && f != 0) {
        device->Clear(0, nullptr, f, PackColour(colour), z, static_cast<DWORD>(stencil));
    }
}

void D3D9Video::EndScene() {
    if (device != nullptr) {
        device->EndScene();
    }
}

// There are three cases. A working device presents and then polls the queries, a device that can
// be reset is reset in place of showing this frame, and a device still lost is only logged. The
// base class's Present runs in each case.
void D3D9Video::Present() {
    if (device != nullptr) {
        const HRESULT hr = device->TestCooperativeLevel();
        if (SUCCEEDED(hr)) {
            device->Present(nullptr, nullptr, nullptr, nullptr);
            PollQueries(false);
        } else if (hr == D3DERR_DEVICENOTRESET) {
            // Through Init, so that the reset takes the window's full-screen flag as it is now.
            std::vector<vzTexture*> none;
            // There is no window object if the driver was set up by handle alone; the null handle
            // then reuses the stored one.
            if (window != nullptr) {
                Init(nullptr, width, height, none);
            } else {
                InitWithHandle(nullptr, windowFullScreen, width, height, none);
            }
        } else {
            LogPrintLevel3("D3D9Video: Device is lost");
        }
    }
    vzVideo::Present();
}

// The front buffer can only be read as the whole desktop into a system-memory A8R8G8B8 surface, so
// that copy is made first and the viewport-sized part at the window's position is cut out of it.
// On failure the result is false and the output empty.
bool D3D9Video::ReadFrontBuffer(std::vector<int32_t>& out) {
    out.clear();
    if (device == nullptr || viewportWidth <= 0 || viewportHeight <= 0 || desktopMode.Width == 0 ||
        desktopMode.Height == 0) {
        return false;
    }
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(desktopMode.Width, desktopMode.Height, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &copy, nullptr)) ||
        copy == nullptr) {
        return false;
    }
    bool ok = false;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(device->GetFrontBufferData(0, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)) && locked.pBits != nullptr) {
        const int64_t left = window != nullptr ? window->x : 0;
        const int64_t top = window != nullptr ? window->y : 0;
        // Starts as zeros, because pixels outside the desktop are skipped below. With the window
        // at x = -10, output columns 0 to 9 stay 0 and column 10 takes desktop column 0.
        out.assign(static_cast<size_t>(viewportWidth) * static_cast<size_t>(viewportHeight), 0);
        for (int32_t y = 0; y < viewportHeight; ++y) {
            const int64_t sy = top + y;
            if (sy < 0 || sy >= static_cast<int64_t>(desktopMode.Height)) {
                continue;
            }
            // Rows are found by Pitch, not by width times 4, since the driver may pad them.
            const auto* row = static_cast<const uint8_t*>(locked.pBits) + sy * locked.Pitch;
            for (int32_t x = 0; x < viewportWidth; ++x) {
                const int64_t sx = left + x;
                if (sx < 0 || sx >= static_cast<int64_t>(desktopMode.Width)) {
                    continue;
                }
                std::memcpy(&out[static_cast<size_t>(y) * static_cast<size_t>(viewportWidth) + static_cast<size_t>(x)],
                            row + sx * 4, 4);
            }
        }
        copy->UnlockRect();
        ok = true;
    }
    copy->Release();
    if (!ok) {
        out.clear();
    }
    return ok;
}

bool D3D9Video::ReadRenderTarget(vzTexture* texture, std::vector<int32_t>& out) {
    out.clear();
    auto* t = dynamic_cast<vzD3D9Texture*>(texture);
    if (device == nullptr || t == nullptr || t->device->texture == nullptr) {
        return false;
    }
    const D3DFORMAT format = t->device->format;
    // These formats use 4 bytes a pixel, which the row copies below rely on. For D3DFMT_R32F the
    // integers returned are the raw bits of the floats.
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_R32F) {
        return false;
    }
    IDirect3DSurface9* level = nullptr;
    if (FAILED(t->device->texture->GetSurfaceLevel(0, &level)) || level == nullptr) {
        return false;
    }
    D3DSURFACE_DESC desc{};
    level->GetDesc(&desc);
    // GetRenderTargetData needs a copy of the same size and format as the source, so the copy has
    // the surface's full size. Only the part within the texture's own width and height is
    // returned.
    const UINT w = std::min<UINT>(static_cast<UINT>(t->device->width), desc.Width);
    const UINT h = std::min<UINT>(static_cast<UINT>(t->device->height), desc.Height);
    IDirect3DSurface9* copy = nullptr;
    bool ok = false;
    if (SUCCEEDED(
            device->CreateOffscreenPlainSurface(desc.Width, desc.Height, format, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        copy != nullptr) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(device->GetRenderTargetData(level, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)) && locked.pBits != nullptr) {
            out.resize(size_t{w} * h);
            for (UINT y = 0; y < h; ++y) {
                std::memcpy(&out[size_t{y} * w], static_cast<const uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch,
                            size_t{w} * 4);
            }
            copy->UnlockRect();
            ok = true;
        }
        copy->Release();
    }
    level->Release();
    if (!ok) {
        out.clear();
    }
    return ok;
}

void D3D9Video::Draw(int32_t firstVertex, int32_t vertexCount, int32_t type) {
    const int64_t primitives = PrimitiveCount(type, vertexCount);
    if (primitives <= 0 || firstVertex < 0 || device == nullptr || currentShader == nullptr || streams.empty() ||
        streams[0] == nullptr) {
        return;
    }
    stats.vertices += vertexCount;
    stats.primitives += static_cast<int32_t>(primitives);
    // Added in 64 bits so that two large values cannot overflow. A buffer whose base is 100 and a
    // firstVertex of 20 start at vertex 120.
    const int64_t start = int64_t{streams[0]->base} + firstVertex;
    if (start < 0) {
        return;
    }
    DrawFragments([&] {
        device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(type), static_cast<UINT>(start),
                              static_cast<UINT>(primitives));
    });
}

// Runs one pass of the current shader, which must not be null. The pass is begun once, then the
// same geometry is drawn again for each fragment after that fragment's state is applied. A draw
// with 3 fragments adds 3 to drawCalls, while the callers count its vertices and primitives once.
template <class DeviceDraw>
void D3D9Video::DrawFragments(DeviceDraw draw) {
    currentShader->BeginPass(currentPass, currentStyleIndex);
    const int32_t fragments = currentShader->FragmentCount(currentPass, currentStyleIndex);
    for (int32_t i = 0; i < fragments; ++i) {
        ++stats.drawCalls;
        currentShader->ApplyFragment(currentPass, i, currentStyleIndex);
        draw();
    }
    if (currentStyleIndex < 0) {
        RequestDFUpdates();
    }
}

void D3D9Video::DrawIndexed(int32_t firstIndex, int32_t indexCount, int32_t firstVertex, int32_t vertexCount,
                            int32_t type) {
    const int64_t primitives = PrimitiveCount(type, indexCount);
    if (primitives <= 0 || firstIndex < 0 || firstVertex < 0 || vertexCount < 0 || device == nullptr ||
        currentShader == nullptr || currentIndices == nullptr || streams.empty() || streams[0] == nullptr) {
        return;
    }
    stats.vertices += vertexCount;
    stats.primitives += static_cast<int32_t>(primitives);
    // The device adds this base to each index it reads, so indices count from the start of the
    // engine's vertex buffer. firstVertex and vertexCount only state which range of vertices the
    // indices may touch, also counted from the base. The index buffer has a base of its own, added
    // next.
    const int32_t baseVertex = streams[0]->base;
    const int64_t startIndex = int64_t{currentIndices->base} + firstIndex;
    if (startIndex < 0) {
        return;
    }
    DrawFragments([&] {
        device->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(type), baseVertex, static_cast<UINT>(firstVertex),
                                     static_cast<UINT>(vertexCount), static_cast<UINT>(startIndex),
                                     static_cast<UINT>(primitives));
    });
}

// Draws exactly one primitive, so n must fit the type: 1 for a point, 2 for a line, 3 for a
// triangle, which is also the size of the local array. Streams, declaration and shader are left
// changed, so the caller has to set its own again before the next draw. These draws are not
// counted in the statistics.
void D3D9Video::DebugDraw(D3DPRIMITIVETYPE type, const vzVec3* points, int32_t n, const vzColour& colour) {
    if (device == nullptr || debugShader == nullptr) {
        return;
    }
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    static_assert(sizeof(Vertex) == 16);
    Vertex vertices[3];
    const D3DCOLOR packed = PackColour(colour);
    for (int32_t i = 0; i < n; ++i) {
        vertices[i] = Vertex{points[i].x, points[i].y, points[i].z, packed};
    }
    // DrawPrimitiveUP leaves the device's stream 0 unset. Clearing the driver's record first keeps
    // the two in step, so the next SetStreamSource binds again instead of finding its buffer
    // already there.
    SetStreamSource(0, nullptr);
    SetVertexDeclaration(debugDeclaration);
    SetShader(debugShader, 0, 0);
    debugShader->BeginPass(0, 0);
    const int32_t fragments = debugShader->FragmentCount(0, 0);
    for (int32_t i = 0; i < fragments; ++i) {
        debugShader->ApplyFragment(0, i, 0);
        device->DrawPrimitiveUP(type, 1, vertices, sizeof(Vertex));
    }
}

void D3D9Video::DrawDebugPoint(const vzVec3& p, const vzColour& colour) { DebugDraw(D3DPT_POINTLIST, &p, 1, colour); }

void D3D9Video::DrawDebugLine(const vzVec3& a, const vzVec3& b, const vzColour& colour) {
    const vzVec3 points[2] = {a, b};
    DebugDraw(D3DPT_LINELIST, points, 2, colour);
}

void D3D9Video::DrawDebugTriangle(const vzVec3& a, const vzVec3& b, const vzVec3& c, const vzColour& colour) {
    const vzVec3 points[3] = {a, b, c};
    DebugDraw(D3DPT_TRIANGLELIST, points, 3, colour);
}

// ---------------------------------------------------------------------------------------------
// State caches and constants

void D3D9Video::SetRenderStateCached(uint32_t state, uint32_t value) {
    // A state number beyond the table is not cached and is sent each time. Code that sets a render
    // state on the device directly would leave the table stale, and a later set could be dropped
    // wrongly.
    if (state < kRenderStates) {
        if (renderStates[state] == value) {
            return;
        }
        renderStates[state] = value;
    }
    if (device != nullptr) {
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
    }
}

void D3D9Video::SetSamplerStateCached(uint32_t stage, uint32_t type, uint32_t value) {
    if (stage < kSamplerStages && type < kSamplerTypes) {
        // The table is one flat row per stage. Both indices must be checked, as too large a type
        // alone would land in the next stage's row.
        uint32_t& cached = samplerStates[stage * kSamplerTypes + type];
        if (cached == value) {
            return;
        }
        cached = value;
    }
    if (device != nullptr) {
        device->SetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type), value);
    }
}

void D3D9Video::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    if (stage < kTextureStages && type < kStageStates) {
        uint32_t& cached = stageStates[stage * kStageStates + type];
        if (cached == value) {
            return;
        }
        cached = value;
    }
    if (device != nullptr) {
        device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
    }
}

void D3D9Video::SetClipPlane(uint32_t index, const float plane[4]) {
    if (device != nullptr && plane != nullptr) {
        device->SetClipPlane(index, plane);
    }
}

// The engine's fixed-function records are laid out as the device's.
static_assert(sizeof(vzD3DMaterial) == sizeof(D3DMATERIAL9));
// Equal sizes would not reveal two fields that changed places. SetMaterial and SetLight copy the
// records as raw bytes, so the offsets are checked as well.
static_assert(offsetof(vzD3DMaterial, emissive) == offsetof(D3DMATERIAL9, Emissive));
static_assert(offsetof(vzD3DMaterial, power) == offsetof(D3DMATERIAL9, Power));
static_assert(sizeof(vzD3DLight) == sizeof(D3DLIGHT9));
static_assert(offsetof(vzD3DLight, position) == offsetof(D3DLIGHT9, Position));
static_assert(offsetof(vzD3DLight, range) == offsetof(D3DLIGHT9, Range));
static_assert(offsetof(vzD3DLight, phi) == offsetof(D3DLIGHT9, Phi));

void D3D9Video::SetTransform(uint32_t state, const float* matrix) {
    if (device != nullptr && matrix != nullptr) {
        D3DMATRIX m;
        // Reads 16 floats, so the caller's matrix must be that long. Transforms are not kept for a
        // reset: ResetFixedFunctionState makes the programs send them again.
        std::memcpy(m.m, matrix, sizeof m.m);
        device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &m);
    }
}

void D3D9Video::SetMaterial(const vzD3DMaterial& material) {
    if (device != nullptr) {
        // Kept in a member so that RestoreFixedFunctionValues can send it again after a reset,
        // provided the device accepted it.
        std::memcpy(&fixedMaterial, &material, sizeof fixedMaterial);
        fixedMaterialSent = SUCCEEDED(device->SetMaterial(&fixedMaterial));
    }
}

void D3D9Video::SetLight(uint32_t index, const vzD3DLight& light) {
    if (device != nullptr) {
        D3DLIGHT9 l;
        std::memcpy(&l, &light, sizeof l);
        // Only lights below D3D9_MAX_LIGHTS that the device accepted are remembered. A higher
        // index still reaches the device but does not come back after a reset.
        if (SUCCEEDED(device->SetLight(index, &l)) && index < D3D9_MAX_LIGHTS) {
            fixedLights[index] = l;
            fixedLightSent[index] = true;
        }
    }
}

void D3D9Video::LightEnable(uint32_t index, bool enable) {
    if (device != nullptr && SUCCEEDED(device->LightEnable(index, enable ? TRUE : FALSE)) && index < D3D9_MAX_LIGHTS) {
        fixedLightEnabled[index] = enable;
    }
}

// After a reset the lights are off and the material is the default, so only values sent before and
// lights switched on need repeating. Each light is set before it is enabled, because enabling an
// undefined light makes the device invent a default one.
void D3D9Video::RestoreFixedFunctionValues() {
    if (fixedMaterialSent) {
        device->SetMaterial(&fixedMaterial);
    }
    for (DWORD i = 0; i < D3D9_MAX_LIGHTS; ++i) {
        if (fixedLightSent[i]) {
            device->SetLight(i, &fixedLights[i]);
        }
        if (fixedLightEnabled[i]) {
            device->LightEnable(i, TRUE);
        }
    }
}

uint32_t D3D9Video::MaxTextureBlendStages() const {
    return DeviceCreated() ? caps.MaxTextureBlendStages : vzRenderDevice::MaxTextureBlendStages();
}

uint32_t D3D9Video::MaxSimultaneousTextures() const {
    return DeviceCreated() ? caps.MaxSimultaneousTextures : vzRenderDevice::MaxSimultaneousTextures();
}

bool D3D9Video::ValidateDevice() {
    DWORD passes = 0;
    return device != nullptr && SUCCEEDED(device->ValidateDevice(&passes));
}

void D3D9Video::SetSoftwareVertexProcessing(bool software) {
    // The cached value starts as kInvalid, which matches neither 0 nor 1, so the first call always
    // goes through.
    const uint32_t value = software ? 1 : 0;
    if (value == softwareProcessing) {
        return;
    }
    softwareProcessing = value;
    if (device != nullptr) {
        device->SetSoftwareVertexProcessing(software ? TRUE : FALSE);
    }
}

// One shadow and its owners: the device hears only of registers whose bytes changed.
void D3D9Video::UploadConstants(std::vector<uint8_t>& shadow, std::vector<vzConstantOwner>& owners,
                                HRESULT (IDirect3DDevice9::*upload)(UINT, const float*, UINT), uint32_t first,
                                uint32_t count, const vzShaderVariable* variable) {
    switch (ConstantCache(shadow, owners, first, count, variable)) {
    case vzConstantResult::Skipped: ++stats.constantsSkipped; break;
    case vzConstantResult::Upload:
        // The data comes from the shadow and not from the variable, because the device reads count
        // whole registers and the variable may be shorter than that.
        ++stats.constantsUploaded;
        if (device != nullptr)
            (device->*upload)(first, reinterpret_cast<const float*>(&shadow[size_t{first} * 16]), count);
        break;
    default: break;
    }
}

void D3D9Video::SetVertexConstants(uint32_t first, uint32_t count, const vzShaderVariable* variable) {
    UploadConstants(vertexShadow, vertexOwners, &IDirect3DDevice9::SetVertexShaderConstantF, first, count, variable);
}

void D3D9Video::SetPixelConstants(uint32_t first, uint32_t count, const vzShaderVariable* variable) {
    UploadConstants(pixelShadow, pixelOwners, &IDirect3DDevice9::SetPixelShaderConstantF, first, count, variable);
}

// ---------------------------------------------------------------------------------------------
// Device shaders and programs

IDirect3DVertexShader9* D3D9Video::CreateVertexShader(const void* code, uint32_t size) {
    qzshader::Blob blob;
    IDirect3DVertexShader9* shader = nullptr;
    // The device call takes no length and trusts the code's own end mark, so the bytes are checked
    // against size first. The code must be for the vertex stage and aligned, as it is read as
    // DWORDs. The caller owns the returned reference and gives it back through
    // ReleaseVertexShader.
    if (device == nullptr || code == nullptr || !qzshader::ReadBlob(code, size, blob) ||
        blob.stage != qzshader::Stage::Vertex || (reinterpret_cast<uintptr_t>(code) % alignof(DWORD)) != 0) {
        return nullptr;
    }
    if (FAILED(device->CreateVertexShader(static_cast<const DWORD*>(code), &shader))) {
        return nullptr;
    }
    return shader;
}

IDirect3DPixelShader9* D3D9Video::CreatePixelShader(const void* code, uint32_t size) {
    qzshader::Blob blob;
    IDirect3DPixelShader9* shader = nullptr;
    // The same checks as for vertex code, so a vertex program passed here by mistake gives null
    // instead of reaching the device.
    if (device == nullptr || code == nullptr || !qzshader::ReadBlob(code, size, blob) ||
        blob.stage != qzshader::Stage::Pixel || (reinterpret_cast<uintptr_t>(code) % alignof(DWORD)) != 0) {
        return nullptr;
    }
    if (FAILED(device->CreatePixelShader(static_cast<const DWORD*>(code), &shader))) {
        return nullptr;
    }
    return shader;
}

void D3D9Video::ReleaseVertexShader(IDirect3DVertexShader9* shader) {
    if (shader == nullptr) {
        return;
    }
    // Unbound before the release; otherwise currentVertexShader would keep the old address. A new
    // shader created at that address would then look as if it were already set, and the device
    // would not hear of it.
    if (shader == currentVertexShader) {
        device->SetVertexShader(nullptr);
        currentVertexShader = nullptr;
    }
    shader->Release();
}

void D3D9Video::ReleasePixelShader(IDirect3DPixelShader9* shader) {
    if (shader == nullptr) {
        return;
    }
    if (shader == currentPixelShader) {
        device->SetPixelShader(nullptr);
        currentPixelShader = nullptr;
    }
    shader->Release();
}

void D3D9Video::SetVertexShader(IDirect3DVertexShader9* shader) {
    // Without a device nothing is recorded. A current shader that is not null therefore implies a
    // device, which is why ReleaseVertexShader can use the device without a test.
    if (shader == currentVertexShader || device == nullptr) {
        return;
    }
    device->SetVertexShader(shader);
    currentVertexShader = shader;
}

void D3D9Video::SetPixelShader(IDirect3DPixelShader9* shader) {
    // Follows the same rule as SetVertexShader, and ReleasePixelShader relies on it in the same
    // way.
    if (shader == currentPixelShader || device == nullptr) {
        return;
    }
    device->SetPixelShader(shader);
    currentPixelShader = shader;
}

vzVertexProgram* D3D9Video::GetVertexProgram(const vzString& resolvedName, const std::vector<vzShaderDefine>& defines) {
    return ::GetVertexProgram(this, resolvedName, defines);
}

vzPixelProgram* D3D9Video::GetPixelProgram(const vzString& resolvedName, const std::vector<vzShaderDefine>& defines) {
    return ::GetPixelProgram(this, resolvedName, defines);
}

void D3D9Video::ReleaseVertexProgram(vzVertexProgram* program) { ::ReleaseVertexProgram(program); }
void D3D9Video::ReleasePixelProgram(vzPixelProgram* program) { ::ReleasePixelProgram(program); }

void D3D9Video::UpdateTexture(vzTexture* texture) {
    if (texture != nullptr) {
        texture->Update();
    }
}

vzString D3D9Video::TextureName(vzTexture* texture) const { return texture != nullptr ? texture->name : vzString(); }

// ---------------------------------------------------------------------------------------------
// Format checks

bool D3D9Video::CheckFormat(uint32_t usage, uint32_t resourceType, D3DFORMAT format) {
    // Depth formats cannot be render targets, so the usage is corrected before the lookup. Asking
    // for D3DFMT_D24S8 as a render target becomes a depth-stencil question, and both ways of
    // asking share one stored answer.
    if (format == D3DFMT_D32 || format == D3DFMT_D24S8 || format == D3DFMT_D16) {
        usage = (usage & ~D3DUSAGE_RENDERTARGET) | D3DUSAGE_DEPTHSTENCIL;
    }
    for (const FormatCheck& check : formatChecks) {
        if (check.usage == usage && check.resourceType == resourceType && check.format == format) {
            return check.result;
        }
    }
    if (d3d == nullptr) {
        return false;
    }
    const bool result = SUCCEEDED(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, desktopMode.Format, usage,
                                                         static_cast<D3DRESOURCETYPE>(resourceType), format));
    // Refusals are stored as well as successes. The answers hold for the current desktop format,
    // and InitWithHandle clears them when it reads that format again.
    formatChecks.push_back(FormatCheck{usage, resourceType, format, result});
    return result;
}

// Asks whether the two formats can be used together; each may pass CheckFormat alone and still
// fail as a pair. The answer is not stored, so it is better asked at setup than for each draw.
bool D3D9Video::CheckDepthMatch(D3DFORMAT renderTarget, D3DFORMAT depth) {
    return d3d != nullptr && SUCCEEDED(d3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                                   desktopMode.Format, renderTarget, depth));
}
