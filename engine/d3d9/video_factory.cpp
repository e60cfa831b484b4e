// The factory that makes the engine's video driver.
#include "engine/d3d9/video_factory.h"

#include "engine/d3d9/d3d9_video.h"
#include "engine/render/texture_manager.h"

vzVideo* CreateVideo() {
    RegisterTextureLoaders();
    return new D3D9Video();
}
