// The texture interface every drawing subsystem uses. A texture is one of six kinds: a 2D, cube
// or volume texture, a face of a cube texture, a slice of a volume texture, or a render-target
// surface. The base answers the "nothing" value of each operation; the device texture classes of
// the video driver (d3d9_video.h) override what their kind supports.
//
// Also here: the flipbook texture and the DF textures, whose pixels come from the outside DF
// engine (names beginning "DFS_" or "DFD_"). The texture manager that hands textures out by name
// lives in the video driver (texture_manager.h). DF textures refresh at Present and ask the DF
// engine for pixels after draws by screen area, once a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"

class vzDFTexture;
class vzVideo;
class IDFEngine;
class IDFSource;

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
    // Destroys the DF record when there is one.
    virtual ~vzTexture();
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
    // A cube texture's face i = 0..5 (+X, -X, +Y, -Y, +Z, -Z), owned by the cube; null for the
    // other kinds and outside.
    virtual vzTexture* GetFace(int32_t) const { return nullptr; }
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
    // Writes mip level 0's image area (0, 0, image width, image height) as a BMP file (a 2D
    // texture does; the other kinds write nothing). False when nothing was written.
    virtual bool SaveToFile(const vzString& fileName) {
        (void)fileName;
        return false;
    }

    // The source rectangle over the whole image: (0, 0, image width, image height).
    static vzRect FullRect(const vzTexture& texture);

    int32_t kind = kTexture2D;
    vzString name;
    vzDFTexture* dfRecord = nullptr;
};

// A flipbook: one of its frames at a time stands for the texture. The frames belong to their
// owner; the class that derives this fills them and moves the current index (Advance).
class vzAnimatedTexture : public vzTexture {
public:
    vzAnimatedTexture() = default;
    // The current frame; null when the index is outside the frames.
    vzTexture* Frame() const;
    vzTexture* GetBaseTexture() override;
    float GetWidth() const override;
    float GetHeight() const override;
    float GetImageWidth() const override;
    float GetImageHeight() const override;
    // The current frame's format; 13 (no format) without one.
    int32_t GetFormat() const override;
    // Moves the current frame on by the time passed (seconds).
    virtual void Advance(float time) = 0;

    std::vector<vzTexture*> frames;
    int32_t current = 0;
    int32_t frameCounter = 0;
    float framesPerSecond = 30.0f;
};

// One DF texture handed out: the texture made for it and the DF source that provides its pixels.
// It lives as long as its texture (which deletes it); it is in the global DF list meanwhile.
class vzDFTexture {
public:
    vzDFTexture(vzVideo* video, const vzString& name, IDFSource* source);
    // Leaves the global DF list and the driver's per-draw list and hands the source back.
    ~vzDFTexture();
    vzDFTexture(const vzDFTexture&) = delete;
    vzDFTexture& operator=(const vzDFTexture&) = delete;

    // When not skipped and new pixels were asked for: takes them from the source when they are
    // ready and uploads them; the request is then settled.
    void Refresh(bool skip);
    // Uploads the source's pixels into level 0 (nothing when it has none).
    void Upload(const void* pixels);

    int32_t format = 2;  // pixel format code: 2 (24-bit RGB) or 0 (32-bit ARGB)
    vzColour debugColour;
    vzString name;
    vzTexture* texture = nullptr;
    IDFSource* source = nullptr;
    uint8_t dirty = 0;
    int32_t lastFrame = 0;
    vzVideo* video = nullptr;
};

// Every DF texture, in creation order.
std::vector<vzDFTexture*>& DFTextures();

// The outside DF engine; the engine object owns it and sets it (null: no DF textures).
void SetDFEngine(IDFEngine* engine);
IDFEngine* GetDFEngine();
// The engine's frame number, set by the engine object at every frame: each DF texture asks for
// new pixels at most once per frame.
void SetDFFrameNumber(int32_t frame);
int32_t DFFrameNumber();
// The DF debug switch (a console command of the game) and what draws a DF texture's screen
// rectangle while it is on (the sprite renderer's solid rectangle; null: nothing is drawn).
using vzDFRectangleDrawer = void (*)(vzVideo* video, const vzRect& rect, const vzColour& colour);
void SetDFDebug(bool on, vzDFRectangleDrawer drawer);
bool DFDebug();
vzDFRectangleDrawer DFDebugDrawer();
