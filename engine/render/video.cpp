// What the video driver keeps apart from the device: target and depth stacks, buffer rings, the gamma ramp.
#include "engine/render/video.h"

#include <algorithm>

#include "engine/render/render_device.h"

void* vzBufferRing::LockNext(int32_t n) {
    if (buffer == nullptr || n <= 0) {
        return nullptr;
    }
    // The sum is 64-bit so that it cannot overflow. A range that ends exactly at the end wraps
    // too: with 100 elements, position 90 and n 10 start again at 0.
    if (static_cast<int64_t>(position) + n >= buffer->ElementCount()) {
        position = 0;
        return buffer->Lock(0, n, kLockDiscard);
    }
    return buffer->Lock(position, n, kLockNoOverwrite);
}

vzVideo::vzVideo() {
    // The bottom entries stand for the back buffer and are never popped, so back() in the pop
    // methods has an element to read.
    renderTargets.push_back(nullptr);
    depthStencils.push_back(nullptr);
}

vzVideo::~vzVideo() = default;

void vzVideo::Present() { UpdateDFTextures(); }

void vzVideo::PushRenderTarget(vzTexture* target) {
    renderTargets.push_back(target);
    SetRenderTarget(target);
}

vzTexture* vzVideo::PopRenderTarget() {
    if (renderTargets.size() > 1) {
        renderTargets.pop_back();
    }
    vzTexture* top = renderTargets.back();
    SetRenderTarget(top);
    return top;
}

void vzVideo::PushDepthStencil(vzDepthStencil* surface) {
    depthStencils.push_back(surface);
    SetDepthStencil(surface);
}

vzDepthStencil* vzVideo::PopDepthStencil() {
    if (depthStencils.size() > 1) {
        depthStencils.pop_back();
    }
    vzDepthStencil* top = depthStencils.back();
    SetDepthStencil(top);
    return top;
}

vzBufferRing* vzVideo::CreateVertexRing(int32_t stride, int32_t count, bool hardware) {
    return new vzBufferRing(CreateVertexBuffer(stride, count, true, hardware));
}

vzBufferRing* vzVideo::CreateIndexRing(int32_t count, int32_t vertexCount, bool hardware) {
    return new vzBufferRing(CreateIndexBuffer(count, vertexCount, true, hardware));
}

void BuildGammaRamp(float black, float contrast, uint16_t ramp[256]) {
    // Entries below i hold the black level, the middle rises, and the top i entries are full.
    // Contrast 0.25 gives i = 64 and span 128: with black 0, entry 128 is 64 * 65536 / 128 =
    // 32768, and entries from 192 on are 65535.
    const int64_t c = std::clamp<int64_t>(static_cast<int64_t>(black * 65535.0f), 0, 65535);
    // The cap of 127 keeps span at 2 or more.
    const int32_t i = static_cast<int32_t>(std::clamp(contrast * 256.0f, 0.0f, 127.0f));
    const int64_t span = 256 - 2 * i;
    for (int32_t e = 0; e < 256; ++e) {
        int64_t v;
        if (e < i) {
            v = c;
        } else if (e <= 255 - i) {
            v = c + (static_cast<int64_t>(e - i) * 65536) / span;
        } else {
            v = 65535;
        }
        // A raised black level can push the slope past 16 bits, so it is cut off here.
        ramp[e] = static_cast<uint16_t>(std::min<int64_t>(v, 65535));
    }
}
