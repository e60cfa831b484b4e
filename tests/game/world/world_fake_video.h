// A video driver for the static world's tests: buffers are plain memory, shaders answer a pass
// mask the test sets and remember the styles selected, and every draw is recorded with what was
// bound for it.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/render/shader.h"
#include "engine/render/video.h"
#include "tests/support/quiet_video.h"

namespace worldfake {

struct Texture : vzTexture {
    int32_t GetFormat() const override { return 0; }
};

struct VertexBuffer : testsupport::MemoryVertexBuffer {
    using MemoryVertexBuffer::MemoryVertexBuffer;
    template <class T>
    const T& At(int32_t i) const {
        return *reinterpret_cast<const T*>(&memory[static_cast<size_t>(i) * static_cast<size_t>(stride)]);
    }
};

// Element hands out a 32-bit slot, copied into the 16-bit memory on Unlock.
struct IndexBuffer : testsupport::MemoryIndexBuffer {
    explicit IndexBuffer(int32_t count_) : MemoryIndexBuffer(count_) {
        wide.assign(static_cast<size_t>(count_), 0xFFFFFFFFu);
    }
    void Unlock() override {
        for (size_t i = 0; i < wide.size(); ++i)
            if (wide[i] != 0xFFFFFFFFu) memory[i] = static_cast<uint16_t>(wide[i]);
        std::fill(wide.begin(), wide.end(), 0xFFFFFFFFu);
        locked = false;
    }
    uint32_t* Element(int32_t i) override { return &wide[static_cast<size_t>(lockFirst + i)]; }
    std::vector<uint32_t> wide;
};

using Declaration = testsupport::ElementsDeclaration;

struct Shader : testsupport::QuietShader {
    using QuietShader::QuietShader;
    bool SelectStyle(const vzString& style) override {
        styles.push_back(style);
        return true;
    }
    bool SelectStyleIndex(int32_t index) override {
        styleIndex = index;
        return true;
    }
    bool SelectStyleId(int32_t) override { return true; }
    uint32_t GetPassMask(int32_t) override { return passMask; }
    uint32_t passMask = 1u << 1;  // the world's opaque pass
    std::vector<vzString> styles;
    int32_t styleIndex = -1;
};

struct DrawRecord {
    bool indexed = false;
    int32_t firstIndex = 0, indexCount = 0, firstVertex = 0, vertexCount = 0, type = 0;
    vzShader* shader = nullptr;
    int32_t pass = 0;
    vzVertexBuffer* stream = nullptr;
    vzIndexBuffer* indices = nullptr;
    vzVertexDeclaration* declaration = nullptr;
};

class Video : public testsupport::QuietVideo {
public:
    Video() {
        width = 64;
        height = 64;
        // The back buffer and its depth surface at the bottom of the stacks.
        renderTargets.push_back(nullptr);
        depthStencils.push_back(nullptr);
    }
    vzTexture* CreateTexture(const vzTextureDesc&) override { return new Texture; }
    vzTexture* CreateRenderTarget(const vzTextureDesc& desc) override {
        if (!makeTargets) return nullptr;
        targetDesc = desc;
        return new Texture;
    }
    vzShader* CreateShader(const vzString& fileName) override { return new Shader(fileName); }
    vzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool, bool) override {
        auto* b = new VertexBuffer(stride, count);
        vertexBuffers.push_back(b);
        return b;
    }
    vzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t, bool, bool) override {
        auto* b = new IndexBuffer(count);
        indexBuffers.push_back(b);
        return b;
    }
    vzDepthStencil* CreateDepthStencil(int32_t, int32_t, int32_t, bool, vzTexture*) override {
        return makeTargets ? new vzDepthStencil : nullptr;
    }
    void SetRenderTarget(vzTexture* t) override { target = t; }
    vzTexture* GetRenderTarget() override { return target; }
    void SetStreamSource(int32_t i, vzVertexBuffer* b) override {
        if (i == 0) stream = b;
    }
    void SetIndices(vzIndexBuffer* b) override { indices = b; }
    void SetVertexDeclaration(vzVertexDeclaration* d) override { declaration = d; }
    void SetShader(vzShader* s, int32_t p, uint32_t) override {
        shader = s;
        pass = p;
    }
    void Clear(uint32_t, const vzColour& c, float, int32_t) override { clears.push_back({target, c}); }
    void DrawIndexed(int32_t fi, int32_t ic, int32_t fv, int32_t vc, int32_t type) override {
        draws.push_back({true, fi, ic, fv, vc, type, shader, pass, stream, indices, declaration});
    }
    void Draw(int32_t fv, int32_t vc, int32_t type) override {
        draws.push_back({false, 0, 0, fv, vc, type, shader, pass, stream, indices, declaration});
    }
    void DrawDebugLine(const vzVec3&, const vzVec3&, const vzColour&) override { ++debugLines; }

    // Buffers are owned by whoever asked for them.
    std::vector<VertexBuffer*> vertexBuffers;
    std::vector<IndexBuffer*> indexBuffers;
    vzVertexBuffer* stream = nullptr;
    vzIndexBuffer* indices = nullptr;
    vzVertexDeclaration* declaration = nullptr;
    vzShader* shader = nullptr;
    int32_t pass = 0;
    std::vector<DrawRecord> draws;
    int32_t debugLines = 0;
    // Render targets are made (and owned by the caller) only when asked for.
    bool makeTargets = false;
    vzTexture* target = nullptr;
    vzTextureDesc targetDesc;  // of the last render target made
    struct ClearRecord {
        vzTexture* target;
        vzColour colour;
    };
    std::vector<ClearRecord> clears;
};

}  // namespace worldfake
