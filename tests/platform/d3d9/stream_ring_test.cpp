// The stream ring that carries user-pointer vertices and constant blocks: its wrap, the fences
// that keep the GPU's reads of earlier segments safe, and the buffer that takes draws too large
// for it.
#include <vector>

#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9test {
namespace {

constexpr D3DCOLOR kBlack = 0xFF000000u;

class StreamRingTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(D3D9CreatePixelShaderFromGLSL(device_, kConstantGlsl, 1, &constantPs_), D3D_OK);
        device_->SetPixelShader(constantPs_);
    }
    void TearDown() override {
        device_->SetPixelShader(nullptr);
        if (constantPs_ != nullptr) {
            constantPs_->Release();
        }
        DeviceTest::TearDown();
    }

    // A triangle list of `vertices` vertices whose first two triangles cover pixel (x, y) and
    // whose others are degenerate: a draw of about vertices x 36 bytes that colours one pixel.
    static std::vector<Vertex> OnePixel(int x, int y, size_t vertices) {
        const Vertex a = At(x - 0.5f, y - 0.5f, 0.5f, 0);
        const Vertex b = At(x + 0.5f, y - 0.5f, 0.5f, 0);
        const Vertex c = At(x - 0.5f, y + 0.5f, 0.5f, 0);
        const Vertex d = At(x + 0.5f, y + 0.5f, 0.5f, 0);
        std::vector<Vertex> out(vertices, a);
        const Vertex quad[6] = {a, b, c, c, b, d};
        std::copy(quad, quad + 6, out.begin());
        return out;
    }

    HRESULT DrawPixel(int x, int y, size_t vertices, D3DCOLOR colour) {
        const float value[4] = {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                                (colour & 0xFF) / 255.0f, 1.0f};
        device_->SetPixelShaderConstantF(0, value, 1);
        const std::vector<Vertex> v = OnePixel(x, y, vertices);
        return device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(v.size() / 3), v.data(), sizeof(Vertex));
    }

    static D3DCOLOR ColourOf(int i) {
        return 0xFF000000u | static_cast<D3DCOLOR>((i * 37 + 11) % 256) << 16 |
               static_cast<D3DCOLOR>((i * 91 + 50) % 256) << 8 | static_cast<D3DCOLOR>(255 - i * 7 % 256);
    }

    IDirect3DPixelShader9* constantPs_ = nullptr;
};

// Each draw fills most of a segment of the 8 MB ring, so 32 of them go round it eight times.
// Every draw's vertices and pixel constants lie in memory that later draws write again. Pairs of
// draws share a colour: the second must push the unchanged constants again into its own segment
// rather than point at the first one's, which the ring is about to overwrite.
TEST_F(StreamRingTest, WrapsManyTimesWithoutOverwritingWhatTheGPUStillReads) {
    ClearAll(kBlack);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    constexpr size_t kVertices = 3 * 16000;  // 1.7 MB: one draw per 2 MB segment
    constexpr int kDraws = 32;
    for (int i = 0; i < kDraws; ++i) {
        ASSERT_EQ(DrawPixel(i % static_cast<int>(kWidth), i / static_cast<int>(kWidth), kVertices, ColourOf(i / 2)),
                  D3D_OK);
    }
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    const std::vector<uint32_t> image = ReadBackBuffer();
    for (int i = 0; i < kDraws; ++i) {
        EXPECT_EQ(PixelAt(image, i % static_cast<int>(kWidth), i / static_cast<int>(kWidth)), ColourOf(i / 2)) << i;
    }
    EXPECT_EQ(Count(image, kBlack), static_cast<int>(kWidth * kHeight) - kDraws);
}

// Draws larger than a segment, and larger than the whole ring, go through a buffer of their own;
// the ring goes on serving the small draws between them.
TEST_F(StreamRingTest, DrawsTooLargeForTheRingUseTheirOwnBuffer) {
    ClearAll(kBlack);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    struct Case {
        int x;
        size_t vertices;
    };
    const Case cases[] = {
        {1, 3 * 20000},  // 2.2 MB: over a segment
        {2, 6},  // through the ring
        {3, 3 * 90000},  // 9.7 MB: over the ring
        {4, 3 * 30000},  // right after, while the last large draw may still be read
        {5, 6},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(DrawPixel(c.x, 3, c.vertices, ColourOf(c.x)), D3D_OK) << c.x;
    }
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    const std::vector<uint32_t> image = ReadBackBuffer();
    for (const Case& c : cases) {
        EXPECT_EQ(PixelAt(image, c.x, 3), ColourOf(c.x)) << c.x;
    }
    EXPECT_EQ(Count(image, kBlack), static_cast<int>(kWidth * kHeight) - 5);
}

}  // namespace
}  // namespace d3d9test
