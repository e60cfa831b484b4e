// A video driver that does nothing: every call is accepted and forgotten, every query answers
// null or false. The recording fakes of the tests derive from it and override only what they
// record. Header only: for suites that link the render library.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/shader.h"
#include "engine/render/video.h"

namespace testsupport {

// A vertex declaration that keeps the elements it was made from.
struct ElementsDeclaration : vzVertexDeclaration {
    std::vector<vzVertexElement> elements;
};

// A shader that does nothing: valid, named, no style to select, drawn in pass 0 (mask 1).
class QuietShader : public vzShader {
public:
    explicit QuietShader(const vzString& name_) : name(name_) {}
    vzShader* Clone() override { return nullptr; }
    bool IsValid() override { return true; }
    const vzString& GetName(vzString& out) override { return out = name; }
    bool SelectStyle(const vzString&) override { return false; }
    bool SelectStyleIndex(int32_t) override { return false; }
    bool SelectStyleId(int32_t) override { return false; }
    void SetDetailLevel(int32_t) override {}
    int32_t IsStyleValidated(int32_t, int32_t) override { return 1; }
    void ApplyAllPasses() override {}
    uint32_t GetPassMask(int32_t) override { return 1; }
    int32_t Revalidate() override { return 0; }

    vzString name;
};

// One lock of a buffer as it was asked for.
struct LockRecord {
    int32_t first, count;
    uint32_t flags;
};

// Vertices in plain memory; every lock is recorded, and one outside the buffer answers null.
struct MemoryVertexBuffer : vzVertexBuffer {
    MemoryVertexBuffer(int32_t stride_, int32_t count_) {
        stride = stride_;
        count = count_;
        memory.assign(static_cast<size_t>(stride_) * static_cast<size_t>(count_), 0);
    }
    bool IsLocked() const override { return locked; }
    void* Lock(int32_t first, int32_t n, uint32_t flags) override {
        locks.push_back({first, n, flags});
        if (first < 0 || n <= 0 || first + n > count) return nullptr;
        locked = true;
        return &memory[static_cast<size_t>(first) * static_cast<size_t>(stride)];
    }
    void Unlock() override { locked = false; }
    void SetBase(int32_t n) override { base = n; }
    void* ElementPointer(int32_t i) override { return &memory[static_cast<size_t>(i) * static_cast<size_t>(stride)]; }

    std::vector<uint8_t> memory;
    std::vector<LockRecord> locks;
    bool locked = false;
};

// 16-bit indices in plain memory; every lock is recorded, and one outside the buffer answers
// null. Element has no slots to hand out here (null).
struct MemoryIndexBuffer : vzIndexBuffer {
    explicit MemoryIndexBuffer(int32_t count_) {
        count = count_;
        memory.assign(static_cast<size_t>(count_), 0);
    }
    bool IsLocked() const override { return locked; }
    void* Lock(int32_t first, int32_t n, uint32_t flags) override {
        locks.push_back({first, n, flags});
        if (first < 0 || n <= 0 || first + n > count) return nullptr;
        locked = true;
        lockFirst = first;
        return &memory[static_cast<size_t>(first)];
    }
    void Unlock() override { locked = false; }
    void SetBase(int32_t n) override { base = n; }
    uint32_t* Element(int32_t) override { return nullptr; }
    bool Is16Bit() const override { return true; }
    void OnDeviceLost() override {}
    void OnDeviceReset() override {}
    void MoveToPool() override {}

    std::vector<uint16_t> memory;
    std::vector<LockRecord> locks;
    int32_t lockFirst = 0;
    bool locked = false;
};

class QuietVideo : public vzVideo {
public:
    void Init(vzWindow*, int32_t, int32_t, std::vector<vzTexture*>&) override {}
    void AddDeviceListener(vzDeviceListener*) override {}
    bool RemoveDeviceListener(vzDeviceListener*) override { return false; }
    void SetGamma(float, float) override {}
    vzTexture* CreateTexture(const vzTextureDesc&) override { return nullptr; }
    vzTexture* CreateRenderTarget(const vzTextureDesc&) override { return nullptr; }
    vzShader* CreateShader(const vzString&) override { return nullptr; }
    vzVertexBuffer* CreateVertexBuffer(int32_t, int32_t, bool, bool) override { return nullptr; }
    vzIndexBuffer* CreateIndexBuffer(int32_t, int32_t, bool, bool) override { return nullptr; }
    // The declaration belongs to whoever asked for it.
    vzVertexDeclaration* CreateVertexDeclaration(const std::vector<vzVertexElement>& elements) override {
        auto* d = new ElementsDeclaration;
        d->elements = elements;
        return d;
    }
    vzDepthStencil* CreateDepthStencil(int32_t, int32_t, int32_t, bool, vzTexture*) override { return nullptr; }
    void SetRenderTarget(vzTexture*) override {}
    vzTexture* GetRenderTarget() override { return nullptr; }
    void SetDepthStencil(vzDepthStencil*) override {}
    vzDepthStencil* GetDepthStencil() override { return nullptr; }
    void SetViewport(vzShaderVars*, const vzRect&, float, float) override {}
    void Reserved1(int32_t) override {}
    void Reserved2(int32_t) override {}
    void SetStreamSource(int32_t, vzVertexBuffer*) override {}
    void SetIndices(vzIndexBuffer*) override {}
    void SetVertexDeclaration(vzVertexDeclaration*) override {}
    void SetShader(vzShader*, int32_t, uint32_t) override {}
    void SetShaderDetail(int32_t) override {}
    void SetMaxMipLevel(int32_t) override {}
    void BeginScene() override {}
    void Clear(uint32_t, const vzColour&, float, int32_t) override {}
    void EndScene() override {}
    bool ReadFrontBuffer(std::vector<int32_t>&) override { return false; }
    bool ReadRenderTarget(vzTexture*, std::vector<int32_t>&) override { return false; }
    void CreateQuery(vzOcclusionQuery*) override {}
    bool ReleaseQuery(vzOcclusionQuery*) override { return false; }
    void BeginQuery(vzOcclusionQuery*) override {}
    void EndQuery(vzOcclusionQuery*) override {}
    void PollQueries(bool) override {}
    void DrawIndexed(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void Draw(int32_t, int32_t, int32_t) override {}
    void DrawDebugPoint(const vzVec3&, const vzColour&) override {}
    void DrawDebugLine(const vzVec3&, const vzVec3&, const vzColour&) override {}
    void DrawDebugTriangle(const vzVec3&, const vzVec3&, const vzVec3&, const vzColour&) override {}
};

}  // namespace testsupport
