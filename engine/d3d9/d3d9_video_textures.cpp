// Device textures, texture objects, render-target and depth-stencil surfaces, and stage binding.
#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>

#include "engine/core/logger.h"
#include "engine/core/path_resolver.h"
#include "engine/d3d9/d3d9_video.h"
#include "platform/d3dx/d3dx9_surface.h"

namespace {

// Limit on width, height and depth alike for a volume texture. CreateTexture tests volumes against
// this figure, not against the extent the device reports for flat textures.
constexpr int32_t kMaxVolumeExtent = 2048;

// Counts the levels down to 1x1 by halving the larger side. For 256x64 the size goes 256, 128, ...
// 1 in eight halvings, which gives 9 levels. A side of 300 also gives 9, since halving rounds
// down. Sizes of 1 or less give 1.
int32_t FullChain(int32_t w, int32_t h) {
    int32_t levels = 1;
    int32_t size = std::max(w, h);
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// Takes the larger of the two reported limits. Caps that report nothing (0) count as 16384, and
// the cap at 65536 keeps the cast to a signed extent in range.
int32_t MaxExtent(const D3DCAPS9& caps) {
    const DWORD m = std::max(caps.MaxTextureWidth, caps.MaxTextureHeight);
    return m == 0 ? 16384 : static_cast<int32_t>(std::min<DWORD>(m, 65536));
}

// Right and bottom are exclusive, so a 64x64 level accepts {0, 0, 64, 64} and refuses {0, 0, 65,
// 64}. Empty and inverted rectangles fail too. The casts to 64 bits keep a signed coordinate from
// being compared as unsigned with the description's sizes.
bool ValidRect(const vzIntRect& rect, const D3DSURFACE_DESC& desc) {
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<int64_t>(rect.right) <= desc.Width && static_cast<int64_t>(rect.bottom) <= desc.Height;
}

RECT ToRect(const vzIntRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Locks the rectangle and converts the source into it; the caller made sure it lies in the level.
bool LoadLocked(D3DLOCKED_RECT& locked, D3DFORMAT dstFormat, const vzIntRect& rect, const void* source, int32_t pitch,
                int32_t code) {
    // The caller holds the lock already, and its pBits point at the rectangle's top left corner,
    // so only the rectangle's size is passed on. `pitch` is the byte distance between source rows,
    // and `code` is the engine's format of the source.
    return SUCCEEDED(D3DXConvertPixels(locked.pBits, dstFormat, static_cast<UINT>(locked.Pitch), source,
                                       PixelFormatToD3D(code), static_cast<UINT>(pitch),
                                       static_cast<UINT>(rect.right - rect.left),
                                       static_cast<UINT>(rect.bottom - rect.top)));
}

// Locks the rectangle of an image described by desc (all of it without one) through
// lock(&locked, rect or null) and hands out the bits and the pitch. A rectangle outside the image
// locks nothing.
template <class Lock>
void LockRectangle(const D3DSURFACE_DESC& desc, const vzIntRect* rect, void** pointer, int32_t* pitch, Lock lock) {
    // Returning here leaves *pointer and *pitch as the caller set them, so a caller has to give
    // them a value first to recognise a lock that did not happen.
    if (rect != nullptr && !ValidRect(*rect, desc)) {
        return;
    }
    // Lives in this scope because the lock call receives its address.
    RECT r{};
    if (rect != nullptr) {
        r = ToRect(*rect);
    }
    D3DLOCKED_RECT locked{};
    // The outputs are written only after a successful lock. A null rectangle asks Direct3D for the
    // whole image.
    if (SUCCEEDED(lock(&locked, rect != nullptr ? &r : nullptr))) {
        *pointer = locked.pBits;
        // The pitch is optional, the pointer is not: both callers refuse a null `pointer` before
        // they come here.
        if (pitch != nullptr) {
            *pitch = locked.Pitch;
        }
    }
}

// Level `level` of a 2D texture, or of one face of a cube texture (the face comes first in its
// lock calls). A missing texture, a level out of range or a rectangle outside the level locks
// and updates nothing.
template <class Texture, class... Face>
void LockLevel(Texture* texture, int32_t levels, int32_t level, const vzIntRect* rect, void** pointer, int32_t* pitch,
               Face... face) {
    // `levels` is the count kept by the owning object, which MakeDeviceTexture fills in when the
    // full chain was asked for.
    if (texture == nullptr || level < 0 || level >= levels || pointer == nullptr) {
        return;
    }
    // The rectangle has to be tested against the size of this level, not of the texture: level 2
    // of a 256x128 texture is 64x32, and {0, 0, 128, 64} is refused there.
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(static_cast<UINT>(level), &desc))) {
        return;
    }
    // The `face` pack is empty for a 2D texture, giving LockRect(level, ...), and holds one value
    // for a cube, giving LockRect(face, level, ...). Flags of 0 ask for an ordinary lock for
    // reading and writing.
    LockRectangle(desc, rect, pointer, pitch, [&](D3DLOCKED_RECT* locked, const RECT* r) {
        return texture->LockRect(face..., static_cast<UINT>(level), locked, r, 0);
    });
}

// The log lines of a device texture kind.
struct DeviceTextureLog {
    // Both strings go to the logger as its format argument, so they must not contain percent
    // signs.
    const char* failed;
    const char* created;
};

// Makes a device texture through create(device), which writes it into `texture`, when there is a
// device (null: none) and the texture is not made yet, and logs the outcome. Asked for all levels (0),
// `levels` (where given) takes the count the device made.
template <class Texture, class Create>
void MakeDeviceTexture(IDirect3DDevice9* device, Texture*& texture, int32_t* levels, const DeviceTextureLog& log,
                       Create create) {
    // The test for an existing texture makes a repeated call do nothing, so no texture is
    // overwritten and leaked.
    if (device == nullptr || texture != nullptr) {
        return;
    }
    if (FAILED(create(device))) {
        // A null pointer marks the texture as absent for the lock and update helpers, and lets the
        // next OnDeviceReset try again.
        texture = nullptr;
        LogPrintLevel1(log.failed);
        return;
    }
    // The level checks need a real count, as `level < 0` levels would refuse everything. A 256x256
    // texture asked for with 0 gets 9 here and is then made again with 9 after a device loss.
    if (levels != nullptr && *levels == 0 && texture != nullptr) {
        *levels = static_cast<int32_t>(texture->GetLevelCount());
    }
    LogPrintLevel3(log.created);
}

// Applies the same texture and level tests as LockLevel, so a lock refused for either reason is
// matched by an unlock that does nothing.
template <class Texture, class... Face>
void UnlockLevel(Texture* texture, int32_t levels, int32_t level, Face... face) {
    if (texture != nullptr && level >= 0 && level < levels) {
        texture->UnlockRect(face..., static_cast<UINT>(level));
    }
}

// Writes one rectangle of a level in three steps: check it against the level's size, lock just
// that rectangle, convert the source into it. The result is true only if the conversion succeeded.
template <class Texture, class... Face>
bool UpdateLevel(Texture* texture, int32_t levels, D3DFORMAT deviceFormat, const vzIntRect& rect, int32_t level,
                 const void* source, int32_t pitch, int32_t format, Face... face) {
    // The pitch must be positive, so source images stored bottom-up with a negative pitch are
    // refused.
    if (texture == nullptr || source == nullptr || pitch <= 0 || level < 0 || level >= levels) {
        return false;
    }
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(static_cast<UINT>(level), &desc)) || !ValidRect(rect, desc)) {
        return false;
    }
    const RECT r = ToRect(rect);
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(face..., static_cast<UINT>(level), &locked, &r, 0))) {
        return false;
    }
    const bool ok = LoadLocked(locked, deviceFormat, rect, source, pitch, format);
    // Unlocks before the result is looked at, because a failed conversion must not leave the level
    // locked.
    texture->UnlockRect(face..., static_cast<UINT>(level));
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device textures

vzD3D9DeviceTexture::vzD3D9DeviceTexture(D3D9Video* video_, D3DFORMAT format_, DWORD usage_, D3DPOOL pool_)
    : format(format_), usage(usage_), pool(pool_), video(video_) {
    // The driver's list holds plain pointers and does not own the textures. `video` must not be
    // null here, although the destructor allows for a null one.
    video->textures.push_back(this);
}

vzD3D9DeviceTexture::~vzD3D9DeviceTexture() {
    // With no driver set there is no list to leave. Otherwise the entry must go, or the list would
    // keep a pointer to a deleted texture.
    if (video != nullptr) {
        auto& list = video->textures;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

vzD3D9DeviceTexture2D::vzD3D9DeviceTexture2D(D3D9Video* video_, int32_t width_, int32_t height_, int32_t allocWidth_,
                                             int32_t allocHeight_, int32_t levels_, D3DFORMAT format_, DWORD usage_,
                                             D3DPOOL pool_)
    : vzD3D9DeviceTexture(video_, format_, usage_, pool_),
      width(width_),
      height(height_),
      allocWidth(allocWidth_),
      allocHeight(allocHeight_),
      levels(levels_) {
    // First creation and re-creation share one path. The call must come last, because it reads the
    // format, usage and pool set by the base class and the sizes set above.
    OnDeviceReset();
}

// Releases the Direct3D object first; the base class destructor then takes this texture off the
// driver's list.
vzD3D9DeviceTexture2D::~vzD3D9DeviceTexture2D() { OnDeviceLost(); }

// Drops the Direct3D object but keeps sizes, format and level count, from which OnDeviceReset
// makes it again. The pixels are not saved. `texture` has to end up null, or the reset would take
// it for a live texture and skip it.
void vzD3D9DeviceTexture2D::OnDeviceLost() { ReleaseCom(texture); }

void vzD3D9DeviceTexture2D::OnDeviceReset() {
    // Does nothing while the driver has no device or the texture still exists. `levels` is passed
    // by address so that a request for the full chain turns into the real count.
    MakeDeviceTexture(
        video != nullptr ? video->device : nullptr, texture, &levels,
        {"D3D9Video: Failed creating texture", "D3D9Video: Texture created"}, [this](IDirect3DDevice9* device) {
            // Default-pool resources need video memory at once. Managed textures have a copy in
            // system memory, so evicting them makes room without losing their contents.
            if (pool == D3DPOOL_DEFAULT) {
                device->EvictManagedResources();
            }
            // The allocated size is used, not the image size, since an image may fill only part of
            // its texture, such as 100x60 inside 128x64. SaveToFile uses the image size.
            return device->CreateTexture(static_cast<UINT>(allocWidth), static_cast<UINT>(allocHeight),
                                         static_cast<UINT>(levels), usage, format, pool, &texture, nullptr);
        });
}

vzD3D9DeviceCubeTexture::vzD3D9DeviceCubeTexture(D3D9Video* video_, int32_t edge_, int32_t levels_, D3DFORMAT format_,
                                                 DWORD usage_, D3DPOOL pool_)
    : vzD3D9DeviceTexture(video_, format_, usage_, pool_), edge(edge_), levels(levels_) {
    // The faces belong to this object and exist even if the device texture cannot be made; their
    // locks and updates then find a null owner texture and do nothing. The loop index becomes the
    // Direct3D face number, 0 being positive X.
    for (int32_t i = 0; i < 6; ++i) {
        faces[i] = new vzD3D9CubeFace(this, i);
    }
    OnDeviceReset();
}

vzD3D9DeviceCubeTexture::~vzD3D9DeviceCubeTexture() {
    OnDeviceLost();
    for (vzD3D9CubeFace*& face : faces) {
        // The driver's stage and target slots hold plain pointers, so each face has to be cleared
        // from them before it is deleted.
        if (video != nullptr) {
            video->ForgetTexture(face);
        }
        delete face;
        face = nullptr;
    }
}

void vzD3D9DeviceCubeTexture::OnDeviceLost() { ReleaseCom(texture); }

void vzD3D9DeviceCubeTexture::OnDeviceReset() {
    MakeDeviceTexture(video != nullptr ? video->device : nullptr, texture, &levels,
                      {"D3D9Video: Failed creating cube texture", "D3D9Video: Cube texture created"},
                      [this](IDirect3DDevice9* device) {
                          return device->CreateCubeTexture(static_cast<UINT>(edge), static_cast<UINT>(levels), usage,
                                                           format, pool, &texture, nullptr);
                      });
}

vzD3D9DeviceVolumeTexture::vzD3D9DeviceVolumeTexture(D3D9Video* video_, int32_t width_, int32_t height_, int32_t depth_,
                                                     int32_t levels_, D3DFORMAT format_, DWORD usage_, D3DPOOL pool_)
    : vzD3D9DeviceTexture(video_, format_, usage_, pool_),
      width(width_),
      height(height_),
      depth(depth_),
      levels(levels_) {
    // The depth must not be negative, as the cast would turn it into a huge size. CreateTexture
    // accepts only depths from 1 to kMaxVolumeExtent.
    slices.reserve(static_cast<size_t>(depth));
    for (int32_t i = 0; i < depth; ++i) {
        slices.push_back(new vzD3D9VolumeSlice(this, i));
    }
    OnDeviceReset();
}

vzD3D9DeviceVolumeTexture::~vzD3D9DeviceVolumeTexture() {
    OnDeviceLost();
    for (vzD3D9VolumeSlice* slice : slices) {
        // As with cube faces, a slice must leave the driver's bindings before its memory goes.
        if (video != nullptr) {
            video->ForgetTexture(slice);
        }
        delete slice;
    }
    slices.clear();
}

void vzD3D9DeviceVolumeTexture::OnDeviceLost() { ReleaseCom(texture); }

void vzD3D9DeviceVolumeTexture::OnDeviceReset() {
    // A volume texture keeps the level count it was asked for.
    MakeDeviceTexture(video != nullptr ? video->device : nullptr, texture, nullptr,
                      {"D3D9Video: Failed creating volume texture", "D3D9Video: Volume texture created"},
                      [this](IDirect3DDevice9* device) {
                          return device->CreateVolumeTexture(static_cast<UINT>(width), static_cast<UINT>(height),
                                                             static_cast<UINT>(depth), static_cast<UINT>(levels), usage,
                                                             format, pool, &texture, nullptr);
                      });
}

// ---------------------------------------------------------------------------------------------
// Texture objects

void vzD3D9SampledTexture::Update() {
    vzD3D9DeviceTexture* device = DeviceTexture();
    // The device texture can be missing its Direct3D object after a failed creation or between
    // device loss and reset. PreLoad asks Direct3D to bring a managed texture into video memory
    // ahead of its first draw.
    if (device != nullptr && device->BaseTexture() != nullptr) {
        device->BaseTexture()->PreLoad();
    }
}

namespace {
// Each texture object holds one count on its device texture for its whole life: the constructors
// take it and the destructors give it back through Unshare.
template <class T>
void Share(T* device) {
    ++device->shareCount;
}
// Whoever brings the count to zero deletes the device texture, so `device` must not be touched
// after this call.
template <class T>
void Unshare(T* device) {
    if (--device->shareCount <= 0) {
        delete device;
    }
}
}  // namespace

vzD3D9Texture::vzD3D9Texture(vzD3D9DeviceTexture2D* device_) : vzD3D9SampledTexture(kTexture2D), device(device_) {
    Share(device);
}

vzD3D9Texture::~vzD3D9Texture() {
    // The driver is reached through the device texture, so both calls have to come before Unshare,
    // which may delete it.
    if (device->video != nullptr) {
        device->video->ForgetTexture(this);
        device->video->HandBackTexture(this);
    }
    Unshare(device);
}

void vzD3D9Texture::Lock(void** pointer, int32_t* pitch, const vzIntRect* rect, int32_t level) {
    // The base class goes first. LockLevel writes its outputs only on success, so after a refused
    // lock the caller sees whatever the base call left there.
    vzTexture::Lock(pointer, pitch, rect, level);
    LockLevel(device->texture, device->levels, level, rect, pointer, pitch);
}

void vzD3D9Texture::Unlock(int32_t level) { UnlockLevel(device->texture, device->levels, level); }

bool vzD3D9Texture::UpdateFromMemory(const vzIntRect& rect, int32_t level, const void* source, int32_t pitch,
                                     int32_t format) {
    return UpdateLevel(device->texture, device->levels, device->format, rect, level, source, pitch, format);
}

// The clone shares the device texture and takes a count on it: no pixels are copied, and an update
// through one object shows in the other. Only the name is carried over here.
vzTexture* vzD3D9Texture::Clone() {
    auto* clone = new vzD3D9Texture(device);
    clone->name = name;
    return clone;
}

bool vzD3D9Texture::SaveToFile(const vzString& fileName) {
    if (device->texture == nullptr) {
        return false;
    }
    // GetSurfaceLevel adds a reference, so every path after a successful call has to reach the
    // Release below.
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->texture->GetSurfaceLevel(0, &surface)) || surface == nullptr) {
        return false;
    }
    D3DSURFACE_DESC desc{};
    bool saved = false;
    std::string path;
    if (SUCCEEDED(surface->GetDesc(&desc)) && vzPath::ResolveForWrite(std::string(), fileName, &path)) {
        // The image area, kept inside level 0 (a file may claim an image larger than its level).
        const RECT area{0, 0, static_cast<LONG>(std::min<int64_t>(std::max(device->width, 0), desc.Width)),
                        static_cast<LONG>(std::min<int64_t>(std::max(device->height, 0), desc.Height))};
        // Only the image area is written, as a BMP: a 100x60 image in a 128x64 texture gives a
        // 100x60 file. A claimed width of 300 in a 256-wide level is cut to 256, and a negative
        // one counts as 0.
        saved = SUCCEEDED(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, surface, nullptr, &area));
    }
    surface->Release();
    return saved;
}

vzD3D9CubeTexture::vzD3D9CubeTexture(vzD3D9DeviceCubeTexture* device_)
    : vzD3D9SampledTexture(kTextureCube), device(device_) {
    Share(device);
}

vzD3D9CubeTexture::~vzD3D9CubeTexture() {
    // Clears stages and target slots that still name this object, before Unshare may delete the
    // device texture and its faces.
    if (device->video != nullptr) {
        device->video->ForgetTexture(this);
    }
    Unshare(device);
}

// The faces stay the property of the device texture: a caller must not delete one, nor keep it
// after the last cube texture object sharing that device texture is gone. An index outside 0 to 5
// gives null.
vzTexture* vzD3D9CubeTexture::GetFace(int32_t i) const { return i >= 0 && i < 6 ? device->faces[i] : nullptr; }

vzD3D9VolumeTexture::vzD3D9VolumeTexture(vzD3D9DeviceVolumeTexture* device_)
    : vzD3D9SampledTexture(kTextureVolume), device(device_) {
    Share(device);
}

vzD3D9VolumeTexture::~vzD3D9VolumeTexture() {
    // The same order as for cubes: the driver has to be reached before Unshare can delete the
    // device texture that leads to it.
    if (device->video != nullptr) {
        device->video->ForgetTexture(this);
    }
    Unshare(device);
}

vzTexture* vzD3D9VolumeTexture::GetSlice(int32_t i) const {
    // The sign is tested before the cast, since -1 would become the largest size_t. The slice
    // remains owned by the device texture.
    return i >= 0 && static_cast<size_t>(i) < device->slices.size() ? device->slices[static_cast<size_t>(i)] : nullptr;
}

void vzD3D9CubeFace::Lock(void** pointer, int32_t* pitch, const vzIntRect* rect, int32_t level) {
    vzTexture::Lock(pointer, pitch, rect, level);
    // A face has no storage of its own; it locks its side of the owner's cube texture, with the
    // owner's level count as the limit.
    LockLevel(owner->texture, owner->levels, level, rect, pointer, pitch, static_cast<D3DCUBEMAP_FACES>(index));
}

void vzD3D9CubeFace::Unlock(int32_t level) {
    UnlockLevel(owner->texture, owner->levels, level, static_cast<D3DCUBEMAP_FACES>(index));
}

bool vzD3D9CubeFace::UpdateFromMemory(const vzIntRect& rect, int32_t level, const void* source, int32_t pitch,
                                      int32_t format) {
    return UpdateLevel(owner->texture, owner->levels, owner->format, rect, level, source, pitch, format,
                       static_cast<D3DCUBEMAP_FACES>(index));
}

vzD3D9Surface::vzD3D9Surface(D3D9Video* video_, IDirect3DSurface9* surface_, int32_t backBufferIndex_)
    : vzTexture(kTextureSurface), surface(surface_), video(video_), backBufferIndex(backBufferIndex_) {
    // The object takes over the caller's reference on `surface` unless the back buffer index is 0
    // or more. `surface` may be null, as after a failed CreateRenderTarget.
    video->surfaces.push_back(this);
}

vzD3D9Surface::~vzD3D9Surface() {
    if (video != nullptr) {
        // Comes before the surface is released below, so a surface that is the current target is
        // unbound while it still exists.
        video->ForgetTexture(this);
        auto& list = video->surfaces;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // A back buffer belongs to the device: the object holds no reference on it.
    if (surface != nullptr && backBufferIndex < 0) {
        surface->Release();
    }
}

// Asks the surface each time instead of keeping a size. A surface that was never made or cannot
// describe itself reports 0.
float vzD3D9Surface::GetImageWidth() const {
    D3DSURFACE_DESC desc{};
    return surface != nullptr && SUCCEEDED(surface->GetDesc(&desc)) ? static_cast<float>(desc.Width) : 0.0f;
}

float vzD3D9Surface::GetImageHeight() const {
    D3DSURFACE_DESC desc{};
    return surface != nullptr && SUCCEEDED(surface->GetDesc(&desc)) ? static_cast<float>(desc.Height) : 0.0f;
}

void vzD3D9Surface::Lock(void** pointer, int32_t* pitch, const vzIntRect* rect, int32_t level) {
    vzTexture::Lock(pointer, pitch, rect, level);
    D3DSURFACE_DESC desc{};
    // A surface has a single image, so `level` matters only to the base class call above.
    if (surface == nullptr || pointer == nullptr || FAILED(surface->GetDesc(&desc))) {
        return;
    }
    LockRectangle(desc, rect, pointer, pitch, [this](D3DLOCKED_RECT* locked, const RECT* r) {
        // Locked for reading only: callers may copy pixels out but must not write through the
        // pointer.
        return surface->LockRect(locked, r, D3DLOCK_READONLY);
    });
}

void vzD3D9Surface::Unlock(int32_t) {
    if (surface != nullptr) {
        surface->UnlockRect();
    }
}

// ---------------------------------------------------------------------------------------------
// Depth-stencil surfaces

vzD3D9DepthStencil::vzD3D9DepthStencil(D3D9Video* video_, int32_t width_, int32_t height_, D3DFORMAT format_,
                                       bool discard_)
    : width(width_), height(height_), format(format_), discard(discard_ ? 1 : 0), video(video_) {
    // A failed creation leaves `surface` null, yet the object is still listed with the driver and
    // keeps its parameters, so Create can be called again later.
    Create();
    video->depthSurfaces.push_back(this);
}

vzD3D9DepthStencil::~vzD3D9DepthStencil() {
    // The driver unbinds the surface before it is released at the end. `video` is used without a
    // test, so the driver has to outlive its depth-stencil objects.
    video->ForgetDepthStencil(this);
    auto& list = video->depthSurfaces;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    Release();
}

void vzD3D9DepthStencil::Create() {
    // An existing surface is kept, so Create makes something only the first time or after Release.
    if (video->device == nullptr || surface != nullptr) {
        return;
    }
    // Made without multisampling. With `discard` set, Direct3D need not keep the depth contents
    // once another depth surface is bound or the frame is presented.
    if (FAILED(video->device->CreateDepthStencilSurface(static_cast<UINT>(width), static_cast<UINT>(height), format,
                                                        D3DMULTISAMPLE_NONE, 0, discard ? TRUE : FALSE, &surface,
                                                        nullptr))) {
        surface = nullptr;
        LogPrintLevel1("D3D9Video: Failed creating DepthStencil surface");
        LogPrintLevel1("D3D9Video: Size = %d, %d", width, height);
        LogPrintLevel1("D3D9Video: Format = %d", static_cast<int32_t>(format));
        LogPrintLevel1("D3D9Video: AutoDiscard = %d", static_cast<int32_t>(discard));
        return;
    }
    LogPrintLevel3("D3D9Video: DepthStencil surface created");
}

// Width, height, format and the discard flag survive, which is what a later Create works from.
void vzD3D9DepthStencil::Release() { ReleaseCom(surface); }

// ---------------------------------------------------------------------------------------------
// Creation and binding

vzTexture* D3D9Video::CreateTexture(const vzTextureDesc& desc) {
    if (device == nullptr) {
        return nullptr;
    }
    DWORD usage = 0;
    if (desc.dynamic != 0) usage |= D3DUSAGE_DYNAMIC;
    if (desc.renderTarget != 0) usage |= D3DUSAGE_RENDERTARGET;
    if (desc.autoMipMaps != 0) usage |= D3DUSAGE_AUTOGENMIPMAP;
    // Direct3D 9 refuses dynamic and render-target textures in the managed pool. Default-pool
    // textures do not survive a device reset, which is why the device texture classes can release
    // and remake theirs.
    const D3DPOOL pool = (desc.renderTarget != 0 || desc.dynamic != 0) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    const D3DFORMAT requested = PixelFormatToD3D(desc.format);
    const int32_t maxExtent = MaxExtent(caps);
    switch (desc.kind) {
    case kTexture2D: {
        // The image size may be 0, but the allocated size may not. A level count of 0 asks for the
        // full chain; for 256x64, counts up to 9 pass and 10 is refused.
        if (desc.width < 0 || desc.height < 0 || desc.allocWidth <= 0 || desc.allocHeight <= 0 ||
            desc.allocWidth > maxExtent || desc.allocHeight > maxExtent || desc.mipLevels < 0 ||
            desc.mipLevels > FullChain(desc.allocWidth, desc.allocHeight)) {
            return nullptr;
        }
        const D3DFORMAT format = ChooseTextureFormat(*this, usage, D3DRTYPE_TEXTURE, requested);
        if (format == D3DFMT_UNKNOWN) {
            return nullptr;
        }
        // The caller gets an object even if the Direct3D texture could not be made. Its locks and
        // updates then do nothing, and a later OnDeviceReset tries the creation again.
        auto* texture = new vzD3D9DeviceTexture2D(this, desc.width, desc.height, desc.allocWidth, desc.allocHeight,
                                                  desc.mipLevels, format, usage, pool);
        return new vzD3D9Texture(texture);
    }
    case kTextureCube: {
        // A cube takes its edge from `width` alone; the other sizes in the description are not
        // looked at.
        if (desc.width <= 0 || desc.width > maxExtent || desc.mipLevels < 0 ||
            desc.mipLevels > FullChain(desc.width, desc.width)) {
            return nullptr;
        }
        const D3DFORMAT format = ChooseTextureFormat(*this, usage, D3DRTYPE_CUBETEXTURE, requested);
        if (format == D3DFMT_UNKNOWN) {
            return nullptr;
        }
        // A device without mipmapped cube support gets a single level, whatever count was asked
        // for.
        const int32_t levels = (caps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0 ? desc.mipLevels : 1;
        return new vzD3D9CubeTexture(new vzD3D9DeviceCubeTexture(this, desc.width, levels, format, usage, pool));
    }
    case kTextureVolume: {
        // For a volume, allocWidth carries the depth. Width 32, height 32 and allocWidth 16 make a
        // 32x32x16 volume with 16 slices, and its longest side of 32 allows at most 6 levels.
        if (desc.width <= 0 || desc.height <= 0 || desc.allocWidth <= 0 || desc.width > kMaxVolumeExtent ||
            desc.height > kMaxVolumeExtent || desc.allocWidth > kMaxVolumeExtent || desc.mipLevels < 0 ||
            desc.mipLevels > FullChain(std::max(desc.width, desc.height), desc.allocWidth)) {
            return nullptr;
        }
        const D3DFORMAT format = ChooseTextureFormat(*this, usage, D3DRTYPE_VOLUMETEXTURE, requested);
        return new vzD3D9VolumeTexture(new vzD3D9DeviceVolumeTexture(this, desc.width, desc.height, desc.allocWidth,
                                                                     desc.mipLevels, format, usage, pool));
    }
    default: return nullptr;
    }
}

vzTexture* D3D9Video::CreateRenderTarget(const vzTextureDesc& desc) {
    const int32_t maxExtent = MaxExtent(caps);
    if (device == nullptr || desc.width <= 0 || desc.height <= 0 || desc.width > maxExtent || desc.height > maxExtent) {
        return nullptr;
    }
    IDirect3DSurface9* surface = nullptr;
    // `dynamic` is passed as the lockable flag here, so a target meant to be read through
    // vzD3D9Surface::Lock has to be asked for with it.
    if (FAILED(device->CreateRenderTarget(static_cast<UINT>(desc.width), static_cast<UINT>(desc.height),
                                          PixelFormatToD3D(desc.format), D3DMULTISAMPLE_NONE, 0,
                                          desc.dynamic != 0 ? TRUE : FALSE, &surface, nullptr))) {
        // Failure does not give a null result: the caller gets a surface object that reports a
        // size of 0 and locks nothing.
        surface = nullptr;
    }
    return new vzD3D9Surface(this, surface);
}

vzDepthStencil* D3D9Video::CreateDepthStencil(int32_t w, int32_t h, int32_t format, bool discard,
                                              vzTexture* renderTarget) {
    const int32_t maxExtent = MaxExtent(caps);
    if (device == nullptr || w <= 0 || h <= 0 || w > maxExtent || h > maxExtent) {
        return nullptr;
    }
    // The depth format is chosen to suit the colour target it will be used with; no target stands
    // for the back buffer.
    const D3DFORMAT targetFormat =
        renderTarget != nullptr ? PixelFormatToD3D(renderTarget->GetFormat()) : backBufferFormat;
    // Depth surfaces live in video memory, so managed textures are moved out first to make room.
    device->EvictManagedResources();
    const D3DFORMAT depthFormat = ChooseDepthFormat(*this, targetFormat, PixelFormatToD3D(format));
    return new vzD3D9DepthStencil(this, w, h, depthFormat, discard);
}

namespace {

// The texture as a sampled texture of this driver, or null. The three sampled classes are final,
// so comparing the dynamic type is exact, and far cheaper than a dynamic_cast's search.
vzD3D9SampledTexture* AsSampledTexture(vzTexture* texture) {
    // Has to come first: typeid on a dereferenced null pointer throws std::bad_typeid.
    if (texture == nullptr) {
        return nullptr;
    }
    const std::type_info& type = typeid(*texture);
    if (type == typeid(vzD3D9Texture)) {
        return static_cast<vzD3D9Texture*>(texture);
    }
    if (type == typeid(vzD3D9CubeTexture)) {
        return static_cast<vzD3D9CubeTexture*>(texture);
    }
    if (type == typeid(vzD3D9VolumeTexture)) {
        return static_cast<vzD3D9VolumeTexture*>(texture);
    }
    // Cube faces, volume slices and plain surfaces end here; SetStageTexture then leaves the
    // device stage empty.
    return nullptr;
}

}  // namespace

void D3D9Video::SetStageTexture(uint32_t stage, vzTexture* texture) {
    if (stage >= kSamplerStages) {
        return;
    }
    // Stands before the early return below, so a texture that is already bound is still noted.
    // Each record is listed once, however many stages or draws use it.
    if (texture != nullptr && texture->dfRecord != nullptr &&
        std::find(drawDFTextures.begin(), drawDFTextures.end(), texture->dfRecord) == drawDFTextures.end()) {
        drawDFTextures.push_back(texture->dfRecord);
    }
    if (texture == stageTextures[stage]) {
        return;
    }
    ++stats.textureSwitches;
    vzTexture* base = texture != nullptr ? texture->GetBaseTexture() : nullptr;
    // The slot keeps the base texture, even one that cannot be sampled, and this is the pointer
    // ForgetTexture compares with.
    stageTextures[stage] = base;
    vzD3D9SampledTexture* sampled = AsSampledTexture(base);
    if (sampled == nullptr) {
        if (device != nullptr) {
            device->SetTexture(stage, nullptr);
        }
        return;
    }
    if (device != nullptr) {
        device->SetTexture(stage, sampled->DeviceTexture()->BaseTexture());
    }
    // Sampler settings travel with the texture, so binding it brings its own addressing and
    // filters to the stage.
    const vzD3D9SamplerSettings& s = sampled->sampler;
    SetSamplerStateCached(stage, D3DSAMP_ADDRESSU, static_cast<uint32_t>(s.addressU));
    SetSamplerStateCached(stage, D3DSAMP_ADDRESSV, static_cast<uint32_t>(s.addressV));
    SetSamplerStateCached(stage, D3DSAMP_ADDRESSW, static_cast<uint32_t>(s.addressW));
    SetSamplerStateCached(stage, D3DSAMP_MINFILTER, static_cast<uint32_t>(s.minFilter));
    SetSamplerStateCached(stage, D3DSAMP_MAGFILTER, static_cast<uint32_t>(s.magFilter));
    SetSamplerStateCached(stage, D3DSAMP_MIPFILTER, static_cast<uint32_t>(s.mipFilter));
    uint32_t bias = 0;
    // Direct3D expects the bits of the float in the DWORD: a bias of 1.0 must go in as 0x3F800000,
    // where a numeric cast would give 1.
    std::memcpy(&bias, &s.lodBias, 4);
    SetSamplerStateCached(stage, D3DSAMP_MIPMAPLODBIAS, bias);
    SetSamplerStateCached(stage, D3DSAMP_MAXANISOTROPY, static_cast<uint32_t>(s.maxAnisotropy));
    // This one comes from the driver, not the texture. It is the index of the largest level that
    // may be sampled: 0 allows full size, 1 starts at half size, and negative values count as 0.
    SetSamplerStateCached(stage, D3DSAMP_MAXMIPLEVEL, static_cast<uint32_t>(std::max(maxMipLevel, 0)));
}

// The texture destructors call this so that no driver slot keeps a pointer to a deleted object. It
// must run while the texture is still whole.
void D3D9Video::ForgetTexture(vzTexture* texture) {
    for (uint32_t stage = 0; stage < kSamplerStages; ++stage) {
        if (stageTextures[stage] == texture) {
            // Going through SetStageTexture clears the device's stage as well as the slot.
            SetStageTexture(stage, nullptr);
        }
    }
    for (vzTexture*& entry : renderTargets) {
        if (entry == texture) {
            entry = nullptr;
        }
    }
    // The current target is known to the device too, so it is changed through the setter; the
    // entries above are only pointers to blank.
    if (currentTarget == texture) {
        SetRenderTarget(nullptr);
    }
}

// The depth counterpart of ForgetTexture, called from the destructor of vzD3D9DepthStencil before
// it releases its surface.
void D3D9Video::ForgetDepthStencil(vzDepthStencil* surface) {
    for (vzDepthStencil*& entry : depthStencils) {
        if (entry == surface) {
            entry = nullptr;
        }
    }
    if (currentDepth == surface) {
        SetDepthStencil(nullptr);
    }
}
