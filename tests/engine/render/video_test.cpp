// The driver interface's own behaviour: the gamma ramp, buffer rings, the target and depth
// stacks; and the Direct3D 9 driver drawing into the real device, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>

#include <SDL2/SDL.h>

#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/video.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "tests/support/headless_window.h"
#include "fake_shader.h"
#include "tests/support/video_device.h"

namespace {

// With zero black level and contrast the ramp is the straight line i * 256, so it ends at 65280
// and not 65535. With 0.1 and 0.25 the rise covers the 256 - 2 * 64 = 128 entries between the
// plateaus, which makes each step 65536 / 128 = 512: entry 64 is still 6553 and entry 65 is 7065.
TEST(GammaRampTest, RisesBetweenPlateausAndNeverDividesByZero) {
    uint16_t ramp[256];
    BuildGammaRamp(0.0f, 0.0f, ramp);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(ramp[i], i * 256);
    }
    // Black level 0.1, contrast 0.25: i = 64, entries 0..63 at c, a rise, 192..255 at the top.
    BuildGammaRamp(0.1f, 0.25f, ramp);
    const uint16_t c = static_cast<uint16_t>(0.1f * 65535.0f);
    EXPECT_EQ(ramp[0], c);
    EXPECT_EQ(ramp[63], c);
    EXPECT_EQ(ramp[64], c);
    EXPECT_EQ(ramp[65], c + 65536 / 128);
    // Uncapped, this entry would be 6553 + 127 * 512 = 71577, which does not fit in 16 bits and
    // would wrap to a dark value.
    EXPECT_EQ(ramp[191], 65535);  // capped
    EXPECT_EQ(ramp[192], 65535);
    EXPECT_EQ(ramp[255], 65535);
    // Contrasts of 0.5 and more, and out-of-range inputs, keep a well-formed ramp.
    for (float contrast : {0.5f, 0.75f, 1.0f, 7.0f, -1.0f}) {
        // Only the negative contrast is paired with a black level below zero, -2.0; the other
        // contrasts run with 0.0.
        BuildGammaRamp(2.0f * (contrast < 0 ? -1.0f : 0.0f), contrast, ramp);
        for (int i = 1; i < 256; ++i) {
            // A sum that wrapped past 16 bits would show up here as a drop between neighbours.
            EXPECT_GE(ramp[i], ramp[i - 1]);
        }
        // 65280 is 255 * 256, the last entry of the plain ramp.
        EXPECT_GE(ramp[255], 65280);
    }
}

// Stands in for a device buffer of ten elements and keeps the arguments of the latest Lock, so a
// test can see which range and flags the ring chose.
class RecordingBuffer : public vzBuffer {
public:
    bool IsLocked() const override { return false; }
    void* Lock(int32_t first_, int32_t count_, uint32_t flags_) override {
        first = first_;
        count = count_;
        flags = flags_;
        // The address only serves as a non-null result. It points at the record itself, so writing
        // elements through it would destroy what the test checks.
        return &first;
    }
    void Unlock() override {}
    void SetBase(int32_t) override {}
    int32_t ElementCount() const override { return 10; }
    int32_t first = -1, count = -1;
    uint32_t flags = 0;
};

TEST(BufferRingTest, StartsOverWithDiscardWhenTheRangeReachesTheEnd) {
    auto* buffer = new RecordingBuffer;
    vzBufferRing ring(buffer);
    struct Case {
        int32_t position, n, first;
        uint32_t flags;
    };
    // A range must end before the tenth element to be appended: 5 + 4 = 9 continues, while 6 + 4 =
    // 10 starts over although it would just fit.
    const Case cases[] = {
        {0, 4, 0, kLockNoOverwrite}, {5, 4, 5, kLockNoOverwrite}, {6, 4, 0, kLockDiscard}, {9, 3, 0, kLockDiscard}};
    for (const Case& c : cases) {
        // Setting the position for each case keeps the cases independent of what the previous lock
        // left behind.
        ring.position = c.position;
        EXPECT_NE(ring.LockNext(c.n), nullptr);
        EXPECT_EQ(buffer->first, c.first);
        EXPECT_EQ(buffer->count, c.n);
        EXPECT_EQ(buffer->flags, c.flags);
    }
    // An empty request gets null, even though the position left by the last case would be usable.
    EXPECT_EQ(ring.LockNext(0), nullptr);
}

// The stack begins with one null entry. After two pushes and the overwrite it holds null, a, c;
// each pop removes the top and returns the entry uncovered by it, so the first gives a. Popping at
// the bottom returns null and leaves that entry in place.
TEST(TargetStackTest, PushSetPopAndTheBottomStays) {
    D3D9Video video;  // no device: the stacks still work
    struct Dummy : vzTexture {
        int32_t GetFormat() const override { return 0; }
    } a, b, c;
    EXPECT_EQ(video.PopRenderTarget(), nullptr);
    EXPECT_EQ(video.renderTargets.size(), 1u);
    video.PushRenderTarget(&a);
    video.PushRenderTarget(&b);
    video.SetRenderTarget(&c);  // overwrites b's entry
    EXPECT_EQ(video.GetRenderTarget(), &c);
    EXPECT_EQ(video.PopRenderTarget(), &a);
    EXPECT_EQ(video.GetRenderTarget(), &a);
    EXPECT_EQ(video.PopRenderTarget(), nullptr);
    EXPECT_EQ(video.PopRenderTarget(), nullptr);
    EXPECT_EQ(video.renderTargets.size(), 1u);
    EXPECT_EQ(video.PopDepthStencil(), nullptr);
    EXPECT_EQ(video.depthStencils.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The real device

const std::string kVertexGlsl = testsupport::FixedUpVertexGlsl(
    "layout(location = 0) in vec4 inPos;\nlayout(std140, binding = 0) uniform qz_VSConstants { vec4 c[1]; };\n",
    "    vec4 p = inPos + c[0];\n");

const char* kPixelGlsl = R"(#version 450
layout(std140, binding = 1) uniform qz_PSConstants { vec4 pc[1]; };
layout(location = 0) out vec4 outColor;
void main() { outColor = pc[0]; }
)";

// Appends to one string, so a test checks the order of the notifications as well as their number.
struct Listener : vzDeviceListener {
    void OnDeviceLost(vzVideo*) override { events += "L"; }
    void OnDeviceReset(vzVideo*) override { events += "R"; }
    std::string events;
};

struct Query : vzOcclusionQuery {
    void OnResult(bool occluded_) override {
        ++results;
        occluded = occluded_;
    }
    // Counting the calls tells a result that never came from one saying not occluded, since the
    // flag below also starts as false.
    int results = 0;
    bool occluded = false;
};

class DeviceVideoTest : public testsupport::HeadlessWindowTest<32, 24> {
protected:
    void SetUp() override {
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, 32, 24, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        ASSERT_TRUE(testshader::MakePositionPrograms(video, kVertexGlsl, kPixelGlsl, &vs, &ps));
        shader = new testshader::Shader(&video);
        // The callback captures the fixture and passes the variables by address, so later draws
        // see the current values. Code that alters the bytes after they were uploaded must also
        // raise changeCount, or the driver keeps the old constants.
        testshader::Of(shader)->apply = [this](int) {
            video.SetVertexShader(vs);
            video.SetPixelShader(ps);
            video.SetVertexConstants(0, 1, &offset);
            video.SetPixelConstants(0, 1, &colour);
        };
        offset.type = colour.type = kShaderVarBytes;
        offset.pointer = offsetValue;
        colour.pointer = colourValue;
        // Four floats of 4 bytes fill the single constant register that each program reads.
        offset.sizeAndFlags = colour.sizeAndFlags = 16;
        vb = video.CreateVertexBuffer(16, 4, false, true);
        ib = video.CreateIndexBuffer(6, 4, false, true);
        declaration =
            video.CreateVertexDeclaration({vzVertexElement{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}});
    }

    // Shaders are unbound before they are released. The driver is a member of the fixture and is
    // destroyed only after this function, so it still exists while the buffers and the declaration
    // are deleted.
    void TearDown() override {
        video.SetShader(nullptr, 0, 0);
        video.SetVertexShader(nullptr);
        video.SetPixelShader(nullptr);
        video.ReleaseVertexShader(vs);
        video.ReleasePixelShader(ps);
        delete vb;
        delete ib;
        delete declaration;
    }

    // A quad over pixels [x0, x1) x [y0, y1) of a w x h target, as two indexed triangles.
    void Quad(float x0, float y0, float x1, float y1, float w, float h) {
        auto* v = static_cast<float*>(vb->Lock(0, 4, 0));
        ASSERT_NE(v, nullptr);
        // Maps pixels to clip space: 0 becomes -1 and w becomes 1, so x0 = 1.5 on a width of 16
        // gives -0.8125. The y line below is mirrored because pixel rows count downwards.
        const float xs[2] = {x0 / w * 2 - 1, x1 / w * 2 - 1};
        const float ys[2] = {1 - y0 / h * 2, 1 - y1 / h * 2};
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of i picks the side and bit 1 the row, giving top left, top right, bottom
            // left, bottom right. The index order below relies on this.
            v[i * 4 + 0] = xs[i & 1];
            v[i * 4 + 1] = ys[i >> 1];
            v[i * 4 + 2] = 0.5f;
            v[i * 4 + 3] = 1.0f;
        }
        vb->Unlock();
        ASSERT_NE(ib->Lock(0, 6, 0), nullptr);
        const uint32_t order[6] = {0, 1, 2, 2, 1, 3};  // clockwise on screen
        for (int i = 0; i < 6; ++i) *ib->Element(i) = order[i];
        ib->Unlock();
        video.SetStreamSource(0, vb);
        video.SetIndices(ib);
        video.SetVertexDeclaration(declaration);
        video.SetShader(shader, 0, 0);
        // The last argument, 4, is D3DPT_TRIANGLELIST, so six indices make two primitives.
        video.DrawIndexed(0, 6, 0, 4, 4);
    }

    D3D9Video video;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    vzShader* shader = nullptr;
    vzShaderVariable offset, colour;
    // The vertex program adds this to each position, so zeros leave the quad where it was placed.
    float offsetValue[4] = {0, 0, 0, 0};
    float colourValue[4] = {1, 0, 0, 1};
    vzVertexBuffer* vb = nullptr;
    vzIndexBuffer* ib = nullptr;
    vzVertexDeclaration* declaration = nullptr;
};

TEST_F(DeviceVideoTest, DrawsIntoATargetReadBackRowZeroAtTheTop) {
    vzTexture* target = testsupport::CreatePictureTarget(video, 16, 16);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->IsValid());

    video.BeginScene();
    video.PushRenderTarget(target);
    // Pushing a target also sets the viewport to its size; the pop at the end must bring back the
    // 32 of the back buffer.
    EXPECT_EQ(video.viewportWidth, 16);
    video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 1, 1}, 1.0f, 0);
    Quad(1.5f, 0.5f, 5.5f, 3.5f, 16, 16);  // pixels x 2..5, y 1..3 (centres on integers)
    video.EndScene();
    EXPECT_EQ(video.stats.primitives, 2);
    EXPECT_EQ(video.stats.drawCalls, 1);
    // One register for the offset and one for the colour.
    EXPECT_EQ(video.stats.constantsUploaded, 2);

    std::vector<int32_t> pixels;
    ASSERT_TRUE(video.ReadRenderTarget(target, pixels));
    ASSERT_EQ(pixels.size(), 256u);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The rectangle lies close to the top, so an upside-down read would find it in rows 12
            // to 14 and fail.
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            EXPECT_EQ(static_cast<uint32_t>(pixels[y * 16 + x]), inside ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;
        }
    }
    // A second draw with the same constants sends none; a new colour is uploaded.
    video.BeginScene();
    // Spans half a pixel either side of 0, which covers pixel (0, 0) alone.
    Quad(-0.5f, -0.5f, 0.5f, 0.5f, 16, 16);
    EXPECT_EQ(video.stats.constantsUploaded, 0);
    colourValue[1] = 1;
    // The pointer stays the same, so this counter is what reveals the new bytes. The offset is
    // unchanged, hence one upload and not two.
    ++colour.changeCount;
    Quad(-0.5f, -0.5f, 0.5f, 0.5f, 16, 16);
    EXPECT_EQ(video.stats.constantsUploaded, 1);
    ASSERT_TRUE(video.ReadRenderTarget(target, pixels));
    EXPECT_EQ(static_cast<uint32_t>(pixels[0]), 0xFFFFFF00u);

    EXPECT_EQ(video.PopRenderTarget(), nullptr);
    EXPECT_EQ(video.viewportWidth, 32);
    EXPECT_FALSE(video.ReadRenderTarget(nullptr, pixels));
    delete target;
}

TEST_F(DeviceVideoTest, ANewSizeResetsAndRecreatesDefaultPoolTextures) {
    Listener listener;
    video.AddDeviceListener(&listener);
    vzTexture* target = testsupport::CreatePictureTarget(video, 8, 8);
    std::vector<vzTexture*> none;
    // The new size makes the driver reset its device, and the render target has to be usable again
    // afterwards without the test recreating it.
    video.InitWithHandle(nullptr, false, 40, 30, none);
    EXPECT_EQ(listener.events, "LR");
    EXPECT_TRUE(target->IsValid());
    EXPECT_EQ(video.width, 40);

    // The back buffer after the reset, read through the front buffer after Present.
    video.BeginScene();
    video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 1, 0, 1}, 1.0f, 0);
    // No draw has come before in this test, so no earlier upload of the colour has to be
    // invalidated through changeCount.
    colourValue[0] = 0;
    colourValue[2] = 1;
    Quad(-0.5f, -0.5f, 0.5f, 0.5f, 40, 30);
    video.EndScene();
    video.Present();
    std::vector<int32_t> pixels;
    // Without an application window the picture is read at the desktop's top-left corner.
    SDL_SetWindowPosition(window_->window, 0, 0);
    ASSERT_TRUE(video.ReadFrontBuffer(pixels));
    ASSERT_EQ(pixels.size(), size_t{40} * 30);
    EXPECT_EQ(static_cast<uint32_t>(pixels[0]), 0xFF0000FFu);
    // Index 41 is column 1 of row 1 at a width of 40, just outside the one-pixel quad, so it shows
    // the clear colour.
    EXPECT_EQ(static_cast<uint32_t>(pixels[41]), 0xFF00FF00u);
    delete target;
    // The listener is local while the driver belongs to the fixture, so it must be unregistered
    // before it goes out of scope.
    video.RemoveDeviceListener(&listener);
}

TEST_F(DeviceVideoTest, OcclusionQueriesCountPixels) {
    Query visible;
    Query hidden;
    video.CreateQuery(&visible);
    video.CreateQuery(&hidden);
    ASSERT_NE(visible.deviceQuery, nullptr);
    video.BeginScene();
    video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{}, 1.0f, 0);
    video.BeginQuery(&visible);
    Quad(0, 0, 4, 4, 32, 24);
    video.EndQuery(&visible);
    // Nothing is drawn between begin and end, so no pixel passes and the result must be occluded.
    video.BeginQuery(&hidden);
    video.EndQuery(&hidden);
    video.EndScene();
    // Results arrive some time after the draws. The loop polls until both are in, and gives up
    // after 5000 rounds with a delay of 1 ms each so that a missing result fails the test instead
    // of hanging it.
    for (int i = 0; i < 5000 && (visible.results == 0 || hidden.results == 0); ++i) {
        video.PollQueries(true);
        SDL_Delay(1);
    }
    // One query may finish rounds before the other and go on being polled; it must still report
    // exactly once.
    EXPECT_EQ(visible.results, 1);
    EXPECT_FALSE(visible.occluded);
    EXPECT_EQ(hidden.results, 1);
    EXPECT_TRUE(hidden.occluded);
    video.ReleaseQuery(&visible);
    video.ReleaseQuery(&hidden);
}

}  // namespace
