// A video driver that does nothing: every call is accepted and forgotten, every query answers
// null or false. The recording fakes of the tests derive from it and override only what they
// record. Header only: for suites that link the render library.
#pragma once

#include <vector>

#include "engine/render/video.h"

namespace testsupport {

// A vertex declaration that keeps the elements it was made from.
struct ElementsDeclaration : vzVertexDeclaration {
    std::vector<vzVertexElement> elements;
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
