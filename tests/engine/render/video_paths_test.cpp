// The Direct3D 9 driver on the real device along its less travelled paths: a lost device and one
// waiting for a reset, a failed creation, resizes with resources in use, objects released while
// bound or left to the driver's destructor, buffer rings wrapping, and 32-bit indices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <SDL2/SDL.h>

#include "engine/core/window.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/video.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "fake_shader.h"
#include "tests/support/headless_window.h"

namespace {

const char* kVertexGlsl = R"(#version 450
layout(location = 0) in vec4 inPos;
layout(std140, binding = 0) uniform qz_VSConstants { vec4 c[1]; };
layout(std140, binding = 2) uniform qz_VertexFixup { vec4 qz_PosFixup; vec4 qz_ClipPlane[6]; };
out float gl_ClipDistance[6];
void main() {
    vec4 p = inPos + c[0];
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(p, qz_ClipPlane[i]);
    p.xy += qz_PosFixup.xy * p.w;
    p.y -= 2.0 * qz_PosFixup.z * p.y;
    p.z += qz_PosFixup.w * (p.z - p.w);
    gl_Position = p;
}
)";

const char* kPixelGlsl = R"(#version 450
layout(std140, binding = 1) uniform qz_PSConstants { vec4 pc[1]; };
layout(location = 0) out vec4 outColor;
void main() { outColor = pc[0]; }
)";

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u;

struct Listener : vzDeviceListener {
    void OnDeviceLost(vzVideo*) override { events += "L"; }
    void OnDeviceReset(vzVideo*) override { events += "R"; }
    std::string events;
};

struct Query : vzOcclusionQuery {
    void OnResult(bool) override { ++results; }
    int results = 0;
};

// A driver on a headless GL window with one back-buffer object, a shader whose fragments draw
// with a position-only vertex program and a pixel program of one constant colour.
class VideoPathsTest : public testsupport::HeadlessWindowTest<32, 24> {
protected:
    static void SetUpTestSuite() {
        // Mesa then hands out the names of deleted GL objects again, as drivers may: a record
        // that still holds an old name takes the new object for the old one.
        setenv("force_gl_names_reuse", "true", 0);
        HeadlessWindowTest::SetUpTestSuite();
    }

    void SetUp() override {
        video = new D3D9Video;
        std::vector<vzTexture*> targets(1, nullptr);
        video->InitWithHandle(window_, false, 32, 24, targets);
        back = targets[0];
        ASSERT_NE(D3D9VideoTesting::Device(*video), nullptr);
        ASSERT_NE(back, nullptr);
        MakeShaders();
    }

    void TearDown() override {
        DropShaders();
        delete video;
        delete back;
    }

    void MakeShaders() {
        ASSERT_TRUE(testshader::MakePositionPrograms(*video, kVertexGlsl, kPixelGlsl, &vs, &ps));
        shader = new testshader::Shader(video);
        testshader::Of(shader)->apply = [this](int) {
            video->SetVertexShader(vs);
            video->SetPixelShader(ps);
            video->SetVertexConstants(0, 1, &offset);
            video->SetPixelConstants(0, 1, &colour);
        };
        offset.type = colour.type = kShaderVarBytes;
        offset.pointer = offsetValue;
        colour.pointer = colourValue;
        offset.sizeAndFlags = colour.sizeAndFlags = 16;
        declaration =
            video->CreateVertexDeclaration({vzVertexElement{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}});
    }

    void DropShaders() {
        if (video == nullptr) {
            return;
        }
        video->SetShader(nullptr, 0, 0);
        video->SetVertexShader(nullptr);
        video->SetPixelShader(nullptr);
        video->ReleaseVertexShader(vs);
        video->ReleasePixelShader(ps);
        vs = nullptr;
        ps = nullptr;
        delete declaration;
        declaration = nullptr;
    }

    void SetColour(uint32_t argb) {
        colourValue[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
        colourValue[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
        colourValue[2] = static_cast<float>(argb & 0xFF) / 255.0f;
        colourValue[3] = 1.0f;
        ++colour.changeCount;
    }

    // Four vertices of the pixel rectangle [x0, x1) x [y0, y1) of a w x h target at depth z.
    static void FillQuad(void* out, int x0, int y0, int x1, int y1, float z, float w, float h) {
        auto* v = static_cast<float*>(out);
        const float xs[2] = {static_cast<float>(x0) / w * 2 - 1, static_cast<float>(x1) / w * 2 - 1};
        const float ys[2] = {1 - static_cast<float>(y0) / h * 2, 1 - static_cast<float>(y1) / h * 2};
        for (int i = 0; i < 4; ++i) {
            v[i * 4 + 0] = xs[i & 1];
            v[i * 4 + 1] = ys[i >> 1];
            v[i * 4 + 2] = z;
            v[i * 4 + 3] = 1.0f;
        }
    }

    // The same, written into vertices first..first + 3 of a buffer.
    static void WriteQuad(vzVertexBuffer* vb, int32_t first, int x0, int y0, int x1, int y1, float z, float w,
                          float h) {
        void* v = vb->Lock(first, 4, 0);
        ASSERT_NE(v, nullptr);
        FillQuad(v, x0, y0, x1, y1, z, w, h);
        vb->Unlock();
    }

    // The two clockwise triangles of the quad whose first vertex is `base`, from index `first`.
    static void WriteIndices(vzIndexBuffer* ib, int32_t first, uint32_t base) {
        ASSERT_NE(ib->Lock(first, 6, 0), nullptr);
        const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < 6; ++i) {
            *ib->Element(i) = base + order[i];
        }
        ib->Unlock();
    }

    void DrawQuad(vzVertexBuffer* vb, vzIndexBuffer* ib, int32_t firstIndex, int32_t firstVertex) {
        video->SetStreamSource(0, vb);
        video->SetIndices(ib);
        video->SetVertexDeclaration(declaration);
        video->SetShader(shader, 0, 0);
        video->DrawIndexed(firstIndex, 6, firstVertex, 4, D3DPT_TRIANGLELIST);
    }

    // The back buffer through the back-buffer object, row 0 at the top.
    std::vector<uint32_t> ReadBack() {
        std::vector<uint32_t> out;
        void* bits = nullptr;
        int32_t pitch = 0;
        back->Lock(&bits, &pitch, nullptr, 0);
        EXPECT_NE(bits, nullptr);
        if (bits == nullptr) {
            return out;
        }
        const auto w = static_cast<size_t>(back->GetImageWidth());
        const auto h = static_cast<size_t>(back->GetImageHeight());
        out.resize(w * h);
        for (size_t y = 0; y < h; ++y) {
            std::memcpy(&out[y * w], static_cast<const uint8_t*>(bits) + y * static_cast<size_t>(pitch), w * 4);
        }
        back->Unlock(0);
        return out;
    }

    static int Count(const std::vector<uint32_t>& image, uint32_t value) {
        int n = 0;
        for (uint32_t p : image) {
            n += p == value ? 1 : 0;
        }
        return n;
    }

    void Resize(int32_t w, int32_t h) {
        std::vector<vzTexture*> none;
        video->InitWithHandle(nullptr, false, w, h, none);
    }

    D3D9Video* video = nullptr;
    vzTexture* back = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    vzShader* shader = nullptr;
    vzVertexDeclaration* declaration = nullptr;
    vzShaderVariable offset, colour;
    float offsetValue[4] = {0, 0, 0, 0};
    float colourValue[4] = {1, 0, 0, 1};
};

// ---------------------------------------------------------------------------------------------
// Lost and not-reset devices

TEST_F(VideoPathsTest, ALostDeviceWaitsAndANotResetOneIsResetWithTheCurrentSize) {
    Listener listener;
    video->AddDeviceListener(&listener);
    D3D9SetCooperativeLevel(D3D9VideoTesting::Device(*video), D3DERR_DEVICELOST);
    // Lost: nothing is presented or reset, by Present or by Init.
    video->Present();
    Resize(40, 30);
    EXPECT_EQ(listener.events, "");
    EXPECT_EQ(video->width, 32);

    // Ready for a reset: Present resets with the current size, Init with the new one.
    D3D9SetCooperativeLevel(D3D9VideoTesting::Device(*video), D3DERR_DEVICENOTRESET);
    video->Present();
    EXPECT_EQ(listener.events, "LR");
    EXPECT_EQ(D3D9VideoTesting::Device(*video)->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(back->GetImageWidth(), 32.0f);
    D3D9SetCooperativeLevel(D3D9VideoTesting::Device(*video), D3DERR_DEVICENOTRESET);
    Resize(40, 30);
    EXPECT_EQ(listener.events, "LRLR");
    EXPECT_EQ(video->width, 40);

    // The back-buffer object follows the device's new back buffer and draws into it.
    EXPECT_EQ(back->GetImageWidth(), 40.0f);
    EXPECT_EQ(back->GetImageHeight(), 30.0f);
    video->SetRenderTarget(back);
    video->BeginScene();
    video->Clear(vzVideo::ClearTarget, vzColour{0, 1, 0, 1}, 1.0f, 0);
    video->EndScene();
    const std::vector<uint32_t> image = ReadBack();
    EXPECT_EQ(Count(image, kGreen), 40 * 30);
    video->RemoveDeviceListener(&listener);
}

TEST_F(VideoPathsTest, PresentResetsWithTheWindowsCurrentFullScreenFlag) {
    DropShaders();
    delete video;
    video = new D3D9Video;
    vzWindow window(u"paths", vzIntRect{0, 0, 32, 24}, false);
    ASSERT_NE(window.handle, nullptr);
    std::vector<vzTexture*> none;
    video->Init(&window, 32, 24, none);
    ASSERT_NE(D3D9VideoTesting::Device(*video), nullptr);
    EXPECT_EQ(D3D9VideoTesting::PresentParams(*video).Windowed, TRUE);
    window.fullScreen = 1;
    D3D9SetCooperativeLevel(D3D9VideoTesting::Device(*video), D3DERR_DEVICENOTRESET);
    video->Present();
    EXPECT_EQ(D3D9VideoTesting::PresentParams(*video).Windowed, FALSE);
    window.fullScreen = 0;
    D3D9SetCooperativeLevel(D3D9VideoTesting::Device(*video), D3DERR_DEVICENOTRESET);
    video->Present();
    EXPECT_EQ(D3D9VideoTesting::PresentParams(*video).Windowed, TRUE);
    delete video;
    video = nullptr;
}

TEST_F(VideoPathsTest, AFailedCreationIsKeptAndNotRetriedByEveryInit) {
    DropShaders();
    delete video;
    video = new D3D9Video;
    std::vector<vzTexture*> none;
    video->InitWithHandle(window_, false, 100000, 24, none);  // larger than any back buffer
    EXPECT_EQ(D3D9VideoTesting::Device(*video), nullptr);
    EXPECT_TRUE(video->DeviceCreated());
    video->InitWithHandle(window_, false, 32, 24, none);
    EXPECT_EQ(D3D9VideoTesting::Device(*video), nullptr);
    // Without a device every call fails quietly.
    video->BeginScene();
    video->Clear(vzVideo::ClearTarget, vzColour{}, 1.0f, 0);
    video->EndScene();
    video->Present();
    delete video;
    video = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Resizing with resources in use

TEST_F(VideoPathsTest, AResizeKeepsIndexBuffersAndDepthSurfacesWorking) {
    vzVertexBuffer* vb = video->CreateVertexBuffer(16, 8, true, true);  // default pool
    vzIndexBuffer* dynamicIb = video->CreateIndexBuffer(6, 8, true, true);
    vzIndexBuffer* managedIb = video->CreateIndexBuffer(6, 8, false, true);
    vzDepthStencil* depth = video->CreateDepthStencil(40, 30, kPixelD24S8, false, nullptr);
    ASSERT_NE(depth, nullptr);
    WriteIndices(dynamicIb, 0, 0);
    WriteIndices(managedIb, 0, 4);
    video->SetIndices(dynamicIb);
    video->SetDepthStencil(depth);
    dynamicIb->SetBase(0);

    Resize(40, 30);
    EXPECT_EQ(video->width, 40);
    EXPECT_EQ(video->GetDepthStencil(), nullptr);

    // The dynamic buffers come back empty: their owner fills them again; the managed one kept its
    // indices. The depth surface is bound again, cleared to 0.3, and the default one to 1.
    WriteIndices(dynamicIb, 0, 0);
    WriteQuad(vb, 0, 0, 0, 20, 30, 0.5f, 40, 30);
    WriteQuad(vb, 4, 20, 0, 40, 30, 0.2f, 40, 30);
    video->BeginScene();
    video->SetDepthStencil(nullptr);
    video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
    video->SetDepthStencil(depth);
    video->Clear(vzVideo::ClearDepth, vzColour{}, 0.3f, 0);
    SetColour(kRed);
    DrawQuad(vb, dynamicIb, 0, 0);  // z 0.5 behind 0.3: hidden
    SetColour(kGreen);
    DrawQuad(vb, managedIb, 0, 0);  // z 0.2: drawn over the right half
    video->EndScene();
    const std::vector<uint32_t> image = ReadBack();
    ASSERT_EQ(image.size(), size_t{40} * 30);
    EXPECT_EQ(Count(image, kGreen), 20 * 30);
    EXPECT_EQ(Count(image, kBlack), 20 * 30);
    EXPECT_EQ(image[0], kBlack);
    EXPECT_EQ(image[39], kGreen);
    delete depth;
    delete vb;
    delete dynamicIb;
    delete managedIb;
}

// ---------------------------------------------------------------------------------------------
// Releasing what is bound

TEST_F(VideoPathsTest, ObjectsReleasedWhileBoundLeaveNoTraceInLaterDraws) {
    vzTextureDesc desc;
    desc.format = kPixelA8R8G8B8;
    desc.width = desc.height = desc.allocWidth = desc.allocHeight = 8;
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    // Each round binds everything, then releases it all while bound; the next round's objects
    // may take the same addresses and device names, and must work as new ones.
    for (int round = 0; round < 3; ++round) {
        vzTexture* texture = video->CreateTexture(desc);
        vzTexture* surface = video->CreateRenderTarget(desc);
        vzDepthStencil* depth = video->CreateDepthStencil(8, 8, kPixelD24S8, false, texture);
        vzVertexBuffer* vb = video->CreateVertexBuffer(16, 8, false, true);
        vzIndexBuffer* ib = video->CreateIndexBuffer(12, 8, true, true);
        vzVertexDeclaration* own =
            video->CreateVertexDeclaration({vzVertexElement{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                            vzVertexElement{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0}});
        ASSERT_TRUE(texture != nullptr && surface != nullptr && depth != nullptr && vb != nullptr && ib != nullptr &&
                    own != nullptr);
        WriteQuad(vb, 0, 0, 0, 4, 8, 0.5f, 8, 8);
        WriteQuad(vb, 4, 4, 0, 8, 8, 0.2f, 8, 8);
        WriteIndices(ib, 0, 0);
        WriteIndices(ib, 6, 4);

        // Into the texture with the depth surface cleared to 0.3: the left quad (z 0.5) is hidden
        // and the right one (z 0.2) drawn, which needs both attached.
        video->BeginScene();
        video->PushRenderTarget(surface);
        video->PushRenderTarget(texture);
        video->PushDepthStencil(depth);
        video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 1, 1}, 0.3f, 0);
        SetColour(kRed);
        DrawQuad(vb, ib, 0, 0);
        SetColour(kGreen);
        DrawQuad(vb, ib, 6, 0);
        video->SetVertexDeclaration(own);
        video->EndScene();
        std::vector<int32_t> pixels;
        ASSERT_TRUE(video->ReadRenderTarget(texture, pixels));
        EXPECT_EQ(static_cast<uint32_t>(pixels[0]), kBlue) << round;
        EXPECT_EQ(static_cast<uint32_t>(pixels[7]), kGreen) << round;

        // Released while bound, and the surface while below the top of the target stack.
        delete own;
        delete vb;
        delete ib;
        delete depth;
        delete surface;
        delete texture;
        EXPECT_EQ(video->GetRenderTarget(), nullptr);
        EXPECT_EQ(video->PopDepthStencil(), nullptr);
        EXPECT_EQ(video->PopRenderTarget(), nullptr);
        EXPECT_EQ(video->PopRenderTarget(), nullptr);
    }
}

TEST_F(VideoPathsTest, TheDriversDestructorReleasesWhatItStillOwns) {
    vzTextureDesc desc;
    desc.format = kPixelA8R8G8B8;
    desc.width = desc.height = desc.allocWidth = desc.allocHeight = 8;
    desc.mipLevels = 1;
    vzTexture* managed = video->CreateTexture(desc);
    vzTexture* copy = managed->Clone();
    desc.renderTarget = 1;
    vzTexture* target = video->CreateTexture(desc);
    vzTexture* surface = video->CreateRenderTarget(desc);
    desc.kind = kTextureCube;
    vzTexture* cube = video->CreateTexture(desc);
    ASSERT_TRUE(managed != nullptr && target != nullptr && surface != nullptr && cube != nullptr);
    vzVertexBuffer* vb = video->CreateVertexBuffer(16, 4, true, true);
    video->CreateIndexBuffer(6, 4, false, true);
    video->CreateIndexBuffer(6, 70000, true, true);
    video->CreateDepthStencil(8, 8, kPixelD24S8, true, nullptr);
    vzVertexDeclaration* extra =
        video->CreateVertexDeclaration({vzVertexElement{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}});
    Query attached;
    Query spare;
    video->CreateQuery(&attached);
    video->CreateQuery(&spare);
    video->ReleaseQuery(&spare);
    video->BeginQuery(&attached);
    video->EndQuery(&attached);
    video->SetStageTexture(0, managed);
    video->SetStreamSource(0, vb);
    video->PushRenderTarget(target);
    ASSERT_NE(vb->Lock(0, 4, kLockDiscard), nullptr);  // left locked

    DropShaders();
    delete video;
    video = nullptr;
    // What the callers own outlives the driver harmlessly.
    EXPECT_EQ(attached.video, nullptr);
    EXPECT_EQ(attached.deviceQuery, nullptr);
    EXPECT_FALSE(managed->IsValid());
    EXPECT_EQ(back->GetImageWidth(), 0.0f);
    EXPECT_EQ(surface->GetImageWidth(), 0.0f);
    delete managed;
    delete copy;
    delete target;
    delete surface;
    delete cube;
    delete extra;
}

// ---------------------------------------------------------------------------------------------
// Buffer rings and 32-bit indices

TEST_F(VideoPathsTest, VertexAndIndexRingsWrapWithDiscardAndKeepEarlierDraws) {
    // Room for two quads before a wrap: the eight quads wrap each ring three times (the first
    // lock of each ring starts at 0 too).
    vzBufferRing* vertices = video->CreateVertexRing(16, 10, true);
    vzBufferRing* indices = video->CreateIndexRing(14, 10, true);
    ASSERT_TRUE(vertices != nullptr && vertices->buffer != nullptr && indices != nullptr && indices->buffer != nullptr);
    auto* vb = static_cast<vzVertexBuffer*>(vertices->buffer);
    auto* ib = static_cast<vzIndexBuffer*>(indices->buffer);
    const uint32_t colours[2] = {kRed, kGreen};
    int wraps = 0;
    video->BeginScene();
    video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
    for (int q = 0; q < 8; ++q) {
        ASSERT_NE(indices->LockNext(6), nullptr);
        wraps += indices->position == 0 ? 1 : 0;
        for (int i = 0; i < 6; ++i) {
            const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
            *ib->Element(i) = order[i];
        }
        ib->Unlock();
        ib->SetBase(indices->position);
        indices->position += 6;
        void* v = vertices->LockNext(4);
        ASSERT_NE(v, nullptr);
        FillQuad(v, q * 4, 0, q * 4 + 4, 4 + q % 2, 0.5f, 32, 24);
        vb->Unlock();
        vb->SetBase(vertices->position);
        vertices->position += 4;
        SetColour(colours[q % 2]);
        DrawQuad(vb, ib, 0, 0);
    }
    video->EndScene();
    EXPECT_EQ(wraps, 4);
    const std::vector<uint32_t> image = ReadBack();
    for (int q = 0; q < 8; ++q) {
        const int rows = 4 + q % 2;
        EXPECT_EQ(image[static_cast<size_t>(rows - 1) * 32 + static_cast<size_t>(q * 4)], colours[q % 2]) << q;
        EXPECT_EQ(image[static_cast<size_t>(rows) * 32 + static_cast<size_t>(q * 4)], kBlack) << q;
    }
    EXPECT_EQ(Count(image, kRed), 4 * 4 * 4);
    EXPECT_EQ(Count(image, kGreen), 4 * 4 * 5);
    // A lock larger than the ring gets nothing.
    EXPECT_EQ(vertices->LockNext(11), nullptr);
    delete vertices;
    delete indices;
}

TEST_F(VideoPathsTest, ThirtyTwoBitIndicesReachVerticesPastTheSixteenBitRange) {
    constexpr int32_t kVertices = 70000;
    vzVertexBuffer* vb = video->CreateVertexBuffer(16, kVertices, false, true);
    vzIndexBuffer* wide = video->CreateIndexBuffer(12, kVertices, false, true);
    vzIndexBuffer* narrow = video->CreateIndexBuffer(6, 0x10000, false, true);
    ASSERT_TRUE(vb != nullptr && wide != nullptr && narrow != nullptr);
    EXPECT_FALSE(wide->Is16Bit());
    EXPECT_TRUE(narrow->Is16Bit());
    // Quads at vertices 4 (left) and 69990 (right); the second quad's indices start at 6.
    WriteQuad(vb, 4, 0, 0, 16, 24, 0.5f, 32, 24);
    WriteQuad(vb, 69990, 16, 0, 32, 24, 0.5f, 32, 24);
    WriteIndices(wide, 0, 4);
    WriteIndices(wide, 6, 69990);
    video->BeginScene();
    video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
    SetColour(kBlue);
    DrawQuad(vb, wide, 6, 69990);
    SetColour(kGreen);
    video->DrawIndexed(0, 6, 4, 4, D3DPT_TRIANGLELIST);
    video->EndScene();
    std::vector<uint32_t> image = ReadBack();
    EXPECT_EQ(Count(image, kGreen), 16 * 24);
    EXPECT_EQ(Count(image, kBlue), 16 * 24);
    EXPECT_EQ(image[0], kGreen);
    EXPECT_EQ(image[31], kBlue);

    // The index buffer's base moves the start index; after a reset a default-pool 32-bit buffer
    // is refilled and drawn the same way.
    vzIndexBuffer* dynamic = video->CreateIndexBuffer(12, kVertices, true, true);
    Resize(32, 24);
    WriteIndices(dynamic, 6, 69990);
    dynamic->SetBase(6);
    video->BeginScene();
    video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
    SetColour(kRed);
    DrawQuad(vb, dynamic, 0, 69990);
    video->EndScene();
    image = ReadBack();
    EXPECT_EQ(Count(image, kRed), 16 * 24);
    EXPECT_EQ(image[31], kRed);
    delete dynamic;
    delete vb;
    delete wide;
    delete narrow;
}

}  // namespace
