// Hooks for the driver's own tests and benchmarks: the device it made, the bindings and constant
// shadows it keeps, its device textures, and the shader object its debug draws use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/d3d9/d3d9_video.h"

struct D3D9VideoTesting {
    static IDirect3DDevice9* Device(const D3D9Video& video) { return video.device; }
    // Vertex buffers bound to streams 0, 1, ...
    static const std::vector<vzVertexBuffer*>& Streams(const D3D9Video& video) { return video.streams; }
    static vzTexture* StageTexture(const D3D9Video& video, uint32_t stage) {
        return stage < D3D9Video::kSamplerStages ? video.stageTextures[stage] : nullptr;
    }
    static size_t DeviceTextureCount(const D3D9Video& video) { return video.textures.size(); }
    // 16 bytes per constant register.
    static const std::vector<uint8_t>& VertexShadow(const D3D9Video& video) { return video.vertexShadow; }
    static const std::vector<uint8_t>& PixelShadow(const D3D9Video& video) { return video.pixelShadow; }
    static vzShader* DebugShader(const D3D9Video& video) { return video.debugShader; }
    // Deletes the debug shader the driver made and takes the given one (the driver deletes it).
    static void ReplaceDebugShader(D3D9Video& video, vzShader* shader) {
        delete video.debugShader;
        video.debugShader = shader;
    }
};
