// The Direct3D object: adapter identity, display modes, format checks, capabilities and device creation.
#include <cstdio>
#include <cstring>

#include "platform/d3d9/d3d9_impl.h"

namespace d3d9gl {

namespace {

// Answers questions about one adapter, number 0 of type HAL, from SDL's video subsystem, a format
// table and fixed numbers, and creates the devices that do the drawing. A caller starts at
// Direct3DCreate9, which brings SDL video up before it hands out the object. The display mode
// queries test for it again through VideoReady, because the subsystem can be shut down while the
// object lives. Format and capability checks need neither a window nor a GL context, so they can
// be asked before CreateDevice.
constexpr UINT kMaxSurfaceSize = 8192;

bool VideoReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

// Clearing the whole structure first makes each capability not listed here read as zero, that is,
// as unsupported. Nothing is queried from GL.
void FillCaps(D3DCAPS9* caps) {
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = 0;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->TextureCaps = D3DPTEXTURECAPS_MIPCUBEMAP;
    caps->MaxTextureWidth = kMaxSurfaceSize;
    caps->MaxTextureHeight = kMaxSurfaceSize;
    caps->MaxAnisotropy = 16;
    caps->MaxTextureBlendStages = 8;
    caps->MaxSimultaneousTextures = 8;
    caps->MaxUserClipPlanes = D3D9_MAX_CLIP_PLANES;
    // This limit and the vertex constant limit below come from Device's own constants, so what is
    // promised here follows the device when they change.
    caps->MaxStreams = Device::kStreams;
    caps->VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps->MaxVertexShaderConst = Device::kVertexConstants;
    caps->PixelShaderVersion = D3DPS_VERSION(2, 0);
}

// The count is copied to a local because refs_ no longer exists once the object has deleted
// itself.
ULONG Direct3D::Release() {
    ULONG left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter != 0 || identifier == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Zeroing covers the fields that are not filled in below.
    std::memset(identifier, 0, sizeof *identifier);
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", "OpenGL");
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s", "OpenGL 4.5 core device");
    identifier->VendorId = 0;
    identifier->DeviceId = 0;
    return D3D_OK;
}

// Only D3DFMT_X8R8G8B8 has modes; another format or adapter reports none instead of an error, as
// the return type has no room for one.
UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter != 0 || format != D3DFMT_X8R8G8B8 || !VideoReady()) {
        return 0;
    }
    int count = SDL_GetNumDisplayModes(0);
    // SDL reports failure as a negative number. Cast directly, -1 would become 4294967295 modes,
    // so it is turned into 0.
    return count > 0 ? static_cast<UINT>(count) : 0;
}

// A bad adapter, a bad format or missing video needs no test of its own: GetAdapterModeCount
// returns 0 for each, and then no index is below the count. With 3 modes, indices 0 to 2 pass.
HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
    if (displayMode == nullptr || mode >= GetAdapterModeCount(adapter, format)) {
        return D3DERR_INVALIDCALL;
    }
    SDL_DisplayMode sdl{};
    if (SDL_GetDisplayMode(0, static_cast<int>(mode), &sdl) != 0) {
        return D3DERR_INVALIDCALL;
    }
    displayMode->Width = static_cast<UINT>(sdl.w);
    displayMode->Height = static_cast<UINT>(sdl.h);
    displayMode->RefreshRate = static_cast<UINT>(sdl.refresh_rate);
    displayMode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
    if (adapter != 0 || displayMode == nullptr || !VideoReady()) {
        return D3DERR_INVALIDCALL;
    }
    SDL_DisplayMode sdl{};
    // The desktop mode stays the same while a window is in exclusive full screen, unlike SDL's
    // current display mode.
    if (SDL_GetDesktopDisplayMode(0, &sdl) != 0) {
        return D3DERR_NOTAVAILABLE;
    }
    displayMode->Width = static_cast<UINT>(sdl.w);
    displayMode->Height = static_cast<UINT>(sdl.h);
    displayMode->RefreshRate = static_cast<UINT>(sdl.refresh_rate);
    displayMode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

// Wrong adapter or device type is an invalid call; everything else that fails is reported as not
// available. The tests run from the format outwards: known format, known usage bits, depth or
// colour, then resource type.
HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) {
        return D3DERR_INVALIDCALL;
    }
    if (adapterFormat != D3DFMT_X8R8G8B8 && adapterFormat != D3DFMT_A8R8G8B8) {
        return D3DERR_NOTAVAILABLE;
    }
    const FormatInfo* info = FindFormat(checkFormat);
    if (info == nullptr) {
        return D3DERR_NOTAVAILABLE;
    }
    constexpr DWORD known = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY |
                            D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    // One usage bit outside the known set refuses the whole request, so an unsupported usage is
    // not silently ignored.
    if ((usage & ~known) != 0) {
        return D3DERR_NOTAVAILABLE;
    }
    if (info->depth) {
        // Depth formats are depth-stencil surfaces only.
        bool ok = (usage & D3DUSAGE_DEPTHSTENCIL) != 0 && resourceType == D3DRTYPE_SURFACE &&
                  (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP)) == 0;
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0) {
        return D3DERR_NOTAVAILABLE;
    }
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && !info->renderTarget) {
        return D3DERR_NOTAVAILABLE;
    }
    switch (resourceType) {
    case D3DRTYPE_SURFACE:
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE: break;
    case D3DRTYPE_VOLUMETEXTURE:
        // Volume textures can be neither block-compressed nor render targets here.
        if (info->compressed || (usage & D3DUSAGE_RENDERTARGET) != 0) {
            return D3DERR_NOTAVAILABLE;
        }
        break;
    default: return D3DERR_NOTAVAILABLE;
    }
    // Generated mip levels need an uncompressed format and a texture of some kind, since a plain
    // surface has no mip chain.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) != 0 && (info->compressed || resourceType == D3DRTYPE_SURFACE)) {
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

// There is no table of pairs: each renderable colour format is accepted with each depth format.
HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) {
        return D3DERR_INVALIDCALL;
    }
    if (adapterFormat != D3DFMT_X8R8G8B8 && adapterFormat != D3DFMT_A8R8G8B8) {
        return D3DERR_NOTAVAILABLE;
    }
    const FormatInfo* target = FindFormat(renderTargetFormat);
    const FormatInfo* depth = FindFormat(depthStencilFormat);
    if (target == nullptr || depth == nullptr || !target->renderTarget || !depth->depth) {
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || caps == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    FillCaps(caps);
    return D3D_OK;
}

// The output pointer is cleared before the other arguments are checked, so each later failure
// leaves the caller with null.
HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || params == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    constexpr DWORD processing =
        D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;
    DWORD chosen = behaviour & processing;
    // Exactly one vertex processing flag must be set. None gives 0 and two give a combined value,
    // and neither equals one of the three constants.
    if (chosen != D3DCREATE_SOFTWARE_VERTEXPROCESSING && chosen != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        chosen != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    // The window in the parameters wins over the focus window, and whichever is used must already
    // wrap a real window.
    HWND window = params->hDeviceWindow != nullptr ? params->hDeviceWindow : focusWindow;
    if (window == nullptr || window->window == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new Device();
    HRESULT hr = created->Init(window, *params, behaviour);
    if (FAILED(hr)) {
        // A device that failed to initialise is given up through its reference count, and the
        // caller sees Init's own error code.
        created->Release();
        return hr;
    }
    *device = created;
    return D3D_OK;
}

}  // namespace d3d9gl

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    // SDL counts initialisations of a subsystem, so it is started only when nobody has done so
    // yet.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    return new d3d9gl::Direct3D();
}
