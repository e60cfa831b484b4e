// The texture interface every drawing subsystem uses. A texture is one of six kinds: a 2D, cube
// or volume texture, a face of a cube texture, a slice of a volume texture, or a render-target
// surface. The base answers the "nothing" value of each operation; the device texture classes of
// the video driver (d3d9_video.h) override what their kind supports.
//
// The texture manager (textures by name, the placeholder, flipbooks and DF textures) builds on
// this interface.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/string.h"

class vzDFTexture;

enum vzTextureKind : int32_t {
    kTexture2D = 0,
    kTextureCube = 1,
    kTextureVolume = 2,
    kTextureCubeFace = 3,
    kTextureVolumeSlice = 4,
    kTextureSurface = 5,
};

class vzTexture {
public:
    vzTexture() = default;
    explicit vzTexture(int32_t kind_) : kind(kind_) {}
    virtual ~vzTexture() = default;
    vzTexture(const vzTexture&) = delete;
    vzTexture& operator=(const vzTexture&) = delete;

    virtual vzTexture* GetBaseTexture() { return this; }
    virtual float GetWidth() const { return 0.0f; }
    virtual float GetHeight() const { return 0.0f; }
    vzVec2 GetSize() const { return vzVec2{GetWidth(), GetHeight()}; }
    virtual float GetImageWidth() const { return 0.0f; }
    virtual float GetImageHeight() const { return 0.0f; }
    virtual vzVec2 GetImageSize() const { return vzVec2{GetImageWidth(), GetImageHeight()}; }
    virtual int32_t GetLevelCount() const { return 1; }
    // Direct3D address codes: 1 wrap, 2 mirror, 3 clamp, 4 border.
    virtual void SetAddressU(int32_t) {}
    virtual void SetAddressV(int32_t) {}
    virtual void SetAddressW(int32_t) {}
    virtual void SetMipFilter(bool) {}
    virtual void SetLODBias(float) {}
    virtual void Update() {}
    virtual void SetFilter(bool) {}
    // The pixel format code (texture_file.h).
    virtual int32_t GetFormat() const = 0;
    // Locks a rectangle (null: all) of a level; pointer and pitch stay 0 when the kind cannot.
    virtual void Lock(void** pointer, int32_t* pitch, const vzIntRect* rect, int32_t level) {
        if (pointer != nullptr) *pointer = nullptr;
        if (pitch != nullptr) *pitch = 0;
        (void)rect;
        (void)level;
    }
    virtual void Unlock(int32_t) {}
    // Copies and converts source pixels (format code) into the rectangle of a level.
    virtual bool UpdateFromMemory(const vzIntRect&, int32_t, const void*, int32_t, int32_t) { return false; }
    virtual vzTexture* Clone() { return this; }
    virtual bool IsValid() const { return true; }

    int32_t kind = kTexture2D;
    vzString name;
    vzDFTexture* dfRecord = nullptr;
};
