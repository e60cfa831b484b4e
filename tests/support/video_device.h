// The real Direct3D 9 video driver as the picture tests start it: on a headless window, with a
// render target to draw into and read back. Header only: for suites that link the engine's
// Direct3D 9 driver.
#pragma once

#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "tests/support/demo_data.h"

namespace testsupport {

// Reads the shaders, textures and models from a built data set's folders (e.g. QZ_DEMO_DATA), with
// the texture loaders the engine registers at its start.
inline void ReadPicturesFrom(const std::string& data) {
    FileSources::Instance().Reset(data);
    RegisterTextureLoaders();
    AddFolderOnce(ShaderResources(), u"Shaders");
    AddFolderOnce(TextureResources(), u"Textures");
    AddFolderOnce(ModelResources(), u"Models");
}

// Starts `video` windowed on `window` at `width` x `height` with no textures of its own; whether
// the device is there.
inline bool StartVideoOnWindow(D3D9Video& video, HWND window, int width, int height) {
    std::vector<vzTexture*> none;
    video.InitWithHandle(window, false, width, height, none);
    return D3D9VideoTesting::Device(video) != nullptr;
}

// A render target of A8R8G8B8 pixels, `width` x `height`, with one level (null when the driver
// cannot make it). The caller owns it.
inline vzTexture* CreatePictureTarget(vzVideo& video, int width, int height) {
    vzTextureDesc desc;
    desc.format = kPixelA8R8G8B8;
    desc.width = desc.allocWidth = width;
    desc.height = desc.allocHeight = height;
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    return video.CreateTexture(desc);
}

}  // namespace testsupport
