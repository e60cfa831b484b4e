// The texture base class, animated textures, and DF textures with their engine-wide settings.
#include "engine/render/texture.h"

#include <algorithm>

#include "engine/core/rand.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "platform/dfengine/dfengine.h"

namespace {
// The engine-wide DF state stays at null, 0 and off until the setters below are called, and a null
// engine makes GetDFTexture fall back to the normal look-up.
IDFEngine* g_dfEngine = nullptr;
int32_t g_dfFrame = 0;
bool g_dfDebug = false;
vzDFRectangleDrawer g_dfDrawer = nullptr;
}  // namespace

vzTexture::~vzTexture() {
    // The record's destructor takes it off the DF lists, so deleting the texture is enough to stop
    // its refreshes.
    delete dfRecord;
    dfRecord = nullptr;
}

vzRect vzTexture::FullRect(const vzTexture& texture) {
    const vzVec2 size = texture.GetImageSize();
    return vzRect{0.0f, 0.0f, size.x, size.y};
}

// ---------------------------------------------------------------------------------------------
// Flipbooks

vzTexture* vzAnimatedTexture::Frame() const {
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    // The size getters below go through here, so an empty flipbook measures 0 by 0.
    return current >= 0 && static_cast<size_t>(current) < frames.size() ? frames[static_cast<size_t>(current)]
                                                                        : nullptr;
}

vzTexture* vzAnimatedTexture::GetBaseTexture() {
    vzTexture* frame = Frame();
    return frame != nullptr ? frame->GetBaseTexture() : nullptr;
}

float vzAnimatedTexture::GetWidth() const { return Frame() != nullptr ? Frame()->GetWidth() : 0.0f; }
float vzAnimatedTexture::GetHeight() const { return Frame() != nullptr ? Frame()->GetHeight() : 0.0f; }
float vzAnimatedTexture::GetImageWidth() const { return Frame() != nullptr ? Frame()->GetImageWidth() : 0.0f; }
float vzAnimatedTexture::GetImageHeight() const { return Frame() != nullptr ? Frame()->GetImageHeight() : 0.0f; }
int32_t vzAnimatedTexture::GetFormat() const { return Frame() != nullptr ? Frame()->GetFormat() : kPixelUnknown; }

// ---------------------------------------------------------------------------------------------
// DF textures

std::vector<vzDFTexture*>& DFTextures() {
    // Allocated once and not freed, so the list still exists for records destroyed during program
    // exit.
    static auto* list = new std::vector<vzDFTexture*>;
    return *list;
}

void SetDFEngine(IDFEngine* engine) { g_dfEngine = engine; }
IDFEngine* GetDFEngine() { return g_dfEngine; }
void SetDFFrameNumber(int32_t frame) { g_dfFrame = frame; }
int32_t DFFrameNumber() { return g_dfFrame; }

void SetDFDebug(bool on, vzDFRectangleDrawer drawer) {
    g_dfDebug = on;
    g_dfDrawer = drawer;
}

bool DFDebug() { return g_dfDebug; }

vzDFRectangleDrawer DFDebugDrawer() { return g_dfDrawer; }

vzDFTexture::vzDFTexture(vzVideo* video_, const vzString& name_, IDFSource* source_)
    : name(name_), source(source_), video(video_) {
    // The colour is random so that overlapping debug rectangles can be told apart; alpha 128/255
    // is about half transparent.
    debugColour = vzColour{RandomRange(0.0f, 1.0f), RandomRange(0.0f, 1.0f), RandomRange(0.0f, 1.0f), 128.0f / 255.0f};
}

vzDFTexture::~vzDFTexture() {
    auto& list = DFTextures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The per-draw list holds plain pointers, and RequestDFUpdates would follow a stale one after
    // the record is gone.
    if (video != nullptr) {
        auto& drawn = video->drawDFTextures;
        drawn.erase(std::remove(drawn.begin(), drawn.end(), this), drawn.end());
    }
    // The source goes back through the engine that made it, so once the engine is unset nothing is
    // released.
    if (source != nullptr && g_dfEngine != nullptr) {
        g_dfEngine->ReleaseSource(source);
    }
    source = nullptr;
}

void vzDFTexture::Upload(const void* pixels) {
    if (texture == nullptr || pixels == nullptr) {
        return;
    }
    const int32_t w = static_cast<int32_t>(texture->GetImageWidth());
    const int32_t h = static_cast<int32_t>(texture->GetImageHeight());
    // Rows are taken as tightly packed: a 256-pixel row is 768 bytes in the 24-bit format and 1024
    // in the 32-bit one.
    const int32_t pitch = w * (format == kPixelR8G8B8 ? 3 : 4);
    texture->UpdateFromMemory(vzIntRect{0, 0, w, h}, 0, pixels, pitch, format);
}

void vzDFTexture::Refresh(bool skip) {
    if (skip || dirty == 0) {
        return;
    }
    if (source != nullptr) {
        DFSourceInfo info;
        source->GetInfo(&info);
        if (info.ready != 0) {
            Upload(info.pixels);
        }
    }
    // The flag clears even when the source had nothing ready; a later RequestDFUpdates sets it
    // again.
    dirty = 0;
}
