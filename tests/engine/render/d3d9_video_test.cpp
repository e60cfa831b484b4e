// The Direct3D 9 driver over a recording device: device creation choices, state and constant
// caches, draws and statistics, textures, buffers, declarations and queries.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "fake_d3d9.h"
#include "fake_shader.h"

namespace {

// Builds the driver over the fake Direct3D object. Every object the fakes create, the Direct3D
// object included, is counted in log.live, so a device reference still held once the driver is
// gone fails the test.
class FakeVideoTest : public ::testing::Test {
protected:
    // A test that already deleted its driver leaves video null, which makes the delete a no-op.
    // The live count is only meaningful after the driver has let go of its own objects, so the
    // check comes last.
    void TearDown() override {
        delete video;
        video = nullptr;
        EXPECT_EQ(log.live, 0) << "device objects left alive";
    }

    // Overwrites d3d and video without freeing them, so a test that calls it twice must delete
    // video in between. Capabilities have to be in config beforehand, because they are read while
    // the device is being made. The default size matches the fake's 64x48 surfaces and desktop
    // mode.
    D3D9Video* Make(int32_t w = 64, int32_t h = 48) {
        d3d = new fake::Direct3D(&log, &config);
        video = new D3D9Video(d3d);
        std::vector<vzTexture*> none;
        video->InitWithHandle(&record, false, w, h, none);
        // Debug draws run one fragment of a test shader object.
        D3D9VideoTesting::ReplaceDebugShader(*video, new testshader::Shader(video));
        return video;
    }

    // Usable only after Make, since the fake sets its device pointer in CreateDevice and it is
    // null until then.
    fake::Device& dev() { return *d3d->device; }

    fake::Log log;
    // The fakes keep a pointer to this rather than a copy, so a change made after Make still
    // affects the running device, as the front buffer test relies on.
    fake::Config config;
    fake::Direct3D* d3d = nullptr;
    D3D9Video* video = nullptr;
    WindowRecord record;
};

// Writes into the same list as the fake's Reset, so one comparison shows whether the callbacks
// fall before and after the device call.
struct Listener : vzDeviceListener {
    explicit Listener(fake::Log* log_) : log(log_) {}
    void OnDeviceLost(vzVideo*) override { log->order.push_back("lost"); }
    void OnDeviceReset(vzVideo*) override { log->order.push_back("reset"); }
    fake::Log* log;
};

// Counts callbacks as well as keeping the last answer, so a result delivered twice shows up even
// when both answers agree.
struct Query : vzOcclusionQuery {
    void OnResult(bool occluded_) override {
        ++results;
        occluded = occluded_;
    }
    int results = 0;
    bool occluded = false;
};

// Each row describes an adapter and the device creation, constant register count and pixel shader
// profile that must follow from it.
TEST_F(FakeVideoTest, CreationFollowsTheAdapter) {
    struct Case {
        DWORD vs, ps, devCaps, vendor, device;
        DWORD behaviour;
        int32_t flags;
        size_t registers;
        const char16_t* psTarget;
        int32_t psVersion;
    };
    // Rows four and five each change one thing from row one. A higher pixel shader version raises
    // pixelShaderVersion to 30 while the profile stays ps_2_0. Another vendor and device id turns
    // hardware processing into mixed with 8192 registers, although the capabilities are identical.
    const Case cases[] = {
        {0xFFFE0200, 0xFFFF0200, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 1, 1, D3DCREATE_HARDWARE_VERTEXPROCESSING, 3, 256,
         u"ps_2_0", 20},
        {0xFFFE0000, 0xFFFF0104, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 1, 1, D3DCREATE_MIXED_VERTEXPROCESSING, 2, 8192,
         u"ps_1_4", 14},
        {0xFFFE0000, 0xFFFF0101, 0, 1, 1, D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0, 8192, u"ps_1_1", 11},
        {0xFFFE0200, 0xFFFF0300, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 1, 1, D3DCREATE_HARDWARE_VERTEXPROCESSING, 3, 256,
         u"ps_2_0", 30},
        {0xFFFE0200, 0xFFFF0200, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0x10DE, 0x0187, D3DCREATE_MIXED_VERTEXPROCESSING, 2,
         8192, u"ps_2_0", 20},
    };
    for (const Case& c : cases) {
        config.caps.VertexShaderVersion = c.vs;
        config.caps.PixelShaderVersion = c.ps;
        config.caps.DevCaps = c.devCaps;
        config.vendor = c.vendor;
        config.device = c.device;
        Make();
        // The FPU flag is expected in every case. Without it Direct3D 9 may switch the calling
        // thread's floating-point unit to single precision.
        EXPECT_EQ(d3d->behaviour, c.behaviour | D3DCREATE_FPU_PRESERVE);
        EXPECT_EQ(video->flags & 3, c.flags);
        // A register is four floats, 16 bytes, so 256 registers need a shadow of 4096 bytes and
        // 8192 need 131072.
        EXPECT_EQ(D3D9VideoTesting::VertexShadow(*video).size(), c.registers * 16);
        // 128 pixel registers of 16 bytes, whatever the pixel shader version.
        EXPECT_EQ(D3D9VideoTesting::PixelShadow(*video).size(), 2048u);
        EXPECT_EQ(video->PixelShaderProfile(), vzString(c.psTarget));
        EXPECT_EQ(video->pixelShaderVersion, c.psVersion);
        EXPECT_EQ(video->displayModes.size(), 2u);
        // The next Make would lose this pointer, and the null afterwards keeps TearDown from
        // deleting the last driver twice.
        delete video;
        video = nullptr;
    }
}

// The first half checks that a repeated value is filtered out, the second that a device reset
// empties the cache, so the same value has to be sent again.
TEST_F(FakeVideoTest, StatesAreSentOnceAndCachesAreInvalidAfterInit) {
    Make();
    Listener listener(&log);
    video->AddDeviceListener(&listener);
    video->SetRenderStateCached(D3DRS_ZFUNC, 4);
    video->SetRenderStateCached(D3DRS_ZFUNC, 4);
    video->SetSamplerStateCached(15, D3DSAMP_DMAPOFFSET, 1);  // the last cache entry
    video->SetSamplerStateCached(15, D3DSAMP_DMAPOFFSET, 1);
    video->SetTextureStageState(7, 31, 2);
    video->SetTextureStageState(7, 31, 2);
    // The fake appends the numeric state to the call name: D3DRS_ZFUNC is 23 and
    // D3DSAMP_DMAPOFFSET is 13. Expecting exactly 1 also means that Make sends none of these
    // itself.
    EXPECT_EQ(log["SetRenderState23"], 1);
    EXPECT_EQ(log["SetSamplerState13"], 1);
    EXPECT_EQ(log["SetTextureStageState"], 1);

    std::vector<vzTexture*> none;
    // With a device already present this goes through Reset instead of creating a second one, and
    // the listeners are told on either side of it.
    video->InitWithHandle(nullptr, false, 80, 60, none);
    EXPECT_EQ(log.order, (std::vector<std::string>{"lost", "Reset", "reset"}));
    EXPECT_EQ(video->width, 80);
    EXPECT_EQ(video->viewportWidth, 80);
    video->SetRenderStateCached(D3DRS_ZFUNC, 4);
    // The value is the one sent before the reset; a cache that survived would leave the count at 1
    // and the device without the state.
    EXPECT_EQ(log["SetRenderState23"], 2);
    // 0xFD is the fill for registers whose device contents are unknown.
    EXPECT_EQ(D3D9VideoTesting::VertexShadow(*video)[0], 0xFD);

    // A size of 0 changes nothing.
    video->InitWithHandle(nullptr, false, 0, 60, none);
    EXPECT_EQ(log["Reset"], 1);
    // The listener is a local and the driver lives on until TearDown, so it must be taken off the
    // list here. A second removal finds nothing and says so.
    EXPECT_TRUE(video->RemoveDeviceListener(&listener));
    EXPECT_FALSE(video->RemoveDeviceListener(&listener));
}

// Runs the cache function without a device, on eight registers. Unchanged means the same variable
// with the same change count still owns the range, so no bytes need comparing; Skipped means the
// bytes were compared and found equal.
TEST(ConstantCacheTest, SkipsUnchangedAndNeverKeepsStaleRegisters) {
    // The fill makes bytes that no write has touched recognisable later.
    std::vector<uint8_t> shadow(8 * 16, 0xFD);
    std::vector<vzConstantOwner> owners(8);
    float outer[16];
    float inner[4] = {9, 9, 9, 9};
    for (int i = 0; i < 16; ++i) outer[i] = static_cast<float>(i);
    vzShaderVariable a;
    a.type = kShaderVarMatrix;
    a.pointer = outer;
    // 64 bytes fill the four registers requested in the calls below.
    a.sizeAndFlags = 64;
    vzShaderVariable b;
    b.type = kShaderVarBytes;
    b.pointer = inner;
    b.sizeAndFlags = 16;

    EXPECT_EQ(ConstantCache(shadow, owners, 0, 4, &a), vzConstantResult::Upload);
    EXPECT_EQ(ConstantCache(shadow, owners, 0, 4, &a), vzConstantResult::Unchanged);
    // Written strictly inside a's range: a's next write must restore register 1.
    EXPECT_EQ(ConstantCache(shadow, owners, 1, 1, &b), vzConstantResult::Upload);
    // Neither the variable nor its change count has moved since the last call, yet the range is no
    // longer its own. A check of the change count alone would answer Unchanged and leave b's
    // values in register 1.
    EXPECT_EQ(ConstantCache(shadow, owners, 0, 4, &a), vzConstantResult::Upload);
    // Register 1 is back to 4, 5, 6, 7 from outer in place of b's nines.
    EXPECT_EQ(std::memcmp(shadow.data(), outer, 64), 0);
    // A new change count with the same bytes compares bytes and skips.
    ++a.changeCount;
    EXPECT_EQ(ConstantCache(shadow, owners, 0, 4, &a), vzConstantResult::Skipped);
    // A float sets .x only.
    vzShaderVariable f;
    f.value = 2.0f;
    f.sizeAndFlags = 4;
    EXPECT_EQ(ConstantCache(shadow, owners, 5, 1, &f), vzConstantResult::Upload);
    // Register 5 starts at byte 80. The float fills bytes 80 to 83, and byte 84, the first of .y,
    // still has the fill.
    EXPECT_EQ(shadow[5 * 16 + 4], 0xFD);
    // Ranges outside the shadow, empty ranges and variables without data send nothing.
    EXPECT_EQ(ConstantCache(shadow, owners, 7, 2, &a), vzConstantResult::Nothing);
    // In 32-bit arithmetic 0xFFFFFFFF + 2 wraps to 1, which a plain test of first + count against
    // the size would let through.
    EXPECT_EQ(ConstantCache(shadow, owners, 0xFFFFFFFFu, 2, &a), vzConstantResult::Nothing);
    EXPECT_EQ(ConstantCache(shadow, owners, 0, 0, &a), vzConstantResult::Nothing);
    vzShaderVariable none;
    none.type = kShaderVarMatrix;
    EXPECT_EQ(ConstantCache(shadow, owners, 0, 1, &none), vzConstantResult::Nothing);
}

// A repeat by the same unchanged variable counts neither as uploaded nor as skipped; skipped is
// kept for the case where bytes had to be compared.
TEST_F(FakeVideoTest, ConstantCountersAndUploads) {
    Make();
    float m[16] = {1};
    vzShaderVariable v;
    v.type = kShaderVarMatrix;
    v.pointer = m;
    v.sizeAndFlags = 64;
    video->BeginScene();
    video->SetVertexConstants(0, 4, &v);
    video->SetVertexConstants(0, 4, &v);
    EXPECT_EQ(video->stats.constantsUploaded, 1);
    EXPECT_EQ(video->stats.constantsSkipped, 0);
    EXPECT_EQ(log["SetVertexShaderConstantF"], 1);
    ++v.changeCount;
    // Registers 126 and 127 are the last two, so this range just fits.
    video->SetPixelConstants(126, 2, &v);
    video->SetPixelConstants(127, 2, &v);  // past the 128 pixel registers
    EXPECT_EQ(log["SetPixelShaderConstantF"], 1);
}

// Checks how a vertex or index count becomes a primitive count for each D3DPRIMITIVETYPE value,
// and what the statistics record for it.
TEST_F(FakeVideoTest, PrimitiveCountsAndStatistics) {
    Make();
    vzVertexBuffer* vb = video->CreateVertexBuffer(16, 100, false, true);
    vzIndexBuffer* ib = video->CreateIndexBuffer(300, 100, false, true);
    vzShader* shader = new testshader::Shader(video);
    // Two fragments mean two device draws for each Draw, while primitives and vertices are
    // expected to count once.
    testshader::Of(shader)->fragments = 2;
    video->SetStreamSource(0, vb);
    video->SetIndices(ib);
    video->SetShader(shader, 3, 0);
    struct Case {
        int32_t type, n, primitives;
    };
    // Lists divide and drop the remainder: 7 vertices make 2 triangles. Strips and fans subtract:
    // 5 vertices make 4 strip lines or 3 strip triangles. Counts too small for one primitive must
    // give 0 rather than a negative number, and types 0 and 7 lie outside the enumeration and draw
    // nothing.
    const Case cases[] = {{1, 5, 5}, {2, 5, 2}, {3, 5, 4}, {3, 0, 0}, {4, 7, 2}, {4, 2, 0},
                          {5, 5, 3}, {5, 1, 0}, {6, 1, 0}, {6, 0, 0}, {0, 9, 0}, {7, 9, 0}};
    for (const Case& c : cases) {
        // Starting a scene clears the statistics, so each expectation covers a single draw.
        video->BeginScene();
        video->Draw(0, c.n, c.type);
        EXPECT_EQ(video->stats.primitives, c.primitives) << c.type << " " << c.n;
        EXPECT_EQ(video->stats.vertices, c.primitives > 0 ? c.n : 0);
        EXPECT_EQ(video->stats.drawCalls, c.primitives > 0 ? 2 : 0);
        if (c.primitives > 0) {
            EXPECT_EQ(dev().lastCount, static_cast<UINT>(c.primitives));
        }
        video->BeginScene();
        video->DrawIndexed(0, c.n, 0, 10, c.type);
        EXPECT_EQ(video->stats.primitives, c.primitives);
        // An indexed draw reports the vertex range it was given, 10, and not the number of
        // indices.
        EXPECT_EQ(video->stats.vertices, c.primitives > 0 ? 10 : 0);
    }
    // Bases of stream 0 and of the index buffer.
    vb->SetBase(40);
    ib->SetBase(30);
    // The vertex buffer's base travels as the base vertex, 40, while the index buffer's base is
    // added to the start: 6 + 30 = 36.
    video->DrawIndexed(6, 3, 0, 3, 4);
    EXPECT_EQ(dev().lastBase, 40);
    EXPECT_EQ(dev().lastStart, 36u);
    // A draw without indices has no base vertex argument, so the base is added to the start: 2 +
    // 40 = 42.
    video->Draw(2, 3, 4);
    EXPECT_EQ(dev().lastStart, 42u);
    // Negative ranges are refused.
    const int draws = log["DrawPrimitive"];
    video->Draw(-1, 3, 4);
    video->Draw(0, -3, 4);
    EXPECT_EQ(log["DrawPrimitive"], draws);
    // Unbound first, so that the driver is not left pointing at a deleted shader.
    video->SetShader(nullptr, 0, 0);
    delete shader;
    delete vb;
    delete ib;
}

TEST_F(FakeVideoTest, StreamsIndicesAndDeclarations) {
    Make();
    vzVertexBuffer* vbs[3];
    for (auto*& vb : vbs) vb = video->CreateVertexBuffer(16, 4, false, true);
    for (int i = 0; i < 3; ++i) video->SetStreamSource(i, vbs[i]);
    // Already bound to stream 0, so the device sees only the three calls of the loop.
    video->SetStreamSource(0, vbs[0]);
    EXPECT_EQ(log["SetStreamSource"], 3);
    // A null buffer ends the list: streams 1 and 2 are both cleared on the device, which accounts
    // for the two extra calls, and only stream 0 remains.
    video->SetStreamSource(1, nullptr);
    EXPECT_EQ(log["SetStreamSource"], 5);
    ASSERT_EQ(D3D9VideoTesting::Streams(*video).size(), 1u);
    EXPECT_EQ(D3D9VideoTesting::Streams(*video)[0], vbs[0]);
    EXPECT_EQ(dev().streams[2], nullptr);
    EXPECT_NE(dev().streams[0], nullptr);

    // Equal element lists share one device declaration until the last handle goes.
    const std::vector<vzVertexElement> elements{{0, 0, 2, 0, 0, 0}, {0, 12, 4, 0, 10, 0}};
    // Measured against a baseline, because Make has already created the debug declaration.
    const int created = log["CreateVertexDeclaration"];
    vzVertexDeclaration* d1 = video->CreateVertexDeclaration(elements);
    vzVertexDeclaration* d2 = video->CreateVertexDeclaration(elements);
    EXPECT_EQ(log["CreateVertexDeclaration"], created);  // the debug declaration has this list
    const std::vector<vzVertexElement> other{{0, 0, 3, 0, 0, 0}};
    vzVertexDeclaration* d3 = video->CreateVertexDeclaration(other);
    EXPECT_EQ(log["CreateVertexDeclaration"], created + 1);
    const int live = log.live;
    delete d3;
    // No other handle uses this element list, so the device object goes at once.
    EXPECT_EQ(log.live, live - 1);
    video->SetVertexDeclaration(d1);
    video->SetVertexDeclaration(d2);
    // Both handles stand for the same device declaration, so the second call is redundant.
    EXPECT_EQ(log["SetVertexDeclaration"], 1);
    delete d1;
    delete d2;
    EXPECT_EQ(video->CreateVertexDeclaration({}), nullptr);
    for (auto* vb : vbs) delete vb;
}

TEST_F(FakeVideoTest, IndexBuffers) {
    Make();
    // 65536 vertices have 65535 as their highest index, which just fits 16 bits; one more vertex
    // needs 32.
    vzIndexBuffer* small = video->CreateIndexBuffer(8, 65536, false, true);
    vzIndexBuffer* large = video->CreateIndexBuffer(8, 65537, false, true);
    EXPECT_TRUE(small->Is16Bit());
    EXPECT_FALSE(large->Is16Bit());
    EXPECT_EQ(log["Index16"], 1);
    EXPECT_EQ(log["Index32"], 1);

    // Points straight into the fake's storage, which is never resized, so it can still be read
    // after Unlock.
    auto* memory = static_cast<uint16_t*>(small->Lock(0, 8, 0));
    ASSERT_NE(memory, nullptr);
    *small->Element(0) = 3;
    *small->Element(1) = 4;
    *small->Element(2) = 5;
    EXPECT_EQ(memory[0], 3);
    EXPECT_EQ(memory[1], 4);
    EXPECT_EQ(memory[2], 0);  // pending until the next Element or Unlock
    small->Unlock();
    EXPECT_EQ(memory[2], 5);
    // Read back, and writes outside the locked range go nowhere.
    small->Lock(1, 2, kLockReadBack);
    // Element counts from the start of the locked range: element 1 of a lock starting at 1 is
    // index 2, which holds 5.
    EXPECT_EQ(*small->Element(1), 5u);
    *small->Element(5) = 77;
    small->Unlock();
    // Element 5 of a range starting at 1 would have landed here.
    EXPECT_EQ(memory[6], 0);
    // 4 + 5 passes the end of the 8 indices.
    EXPECT_EQ(small->Lock(4, 5, 0), nullptr);
    EXPECT_EQ(small->Lock(-1, 2, 0), nullptr);

    // Lock hints: discard and no-overwrite.
    ASSERT_NE(large->Lock(0, 2, kLockDiscard), nullptr);
    large->Unlock();
    EXPECT_EQ(video->CreateIndexBuffer(0, 10, false, true), nullptr);
    // The byte size does not fit a signed 32-bit integer, so creation must fail instead of using a
    // wrapped size.
    EXPECT_EQ(video->CreateIndexBuffer(0x7FFFFFFF, 10, false, true), nullptr);
    EXPECT_EQ(video->CreateVertexBuffer(0, 10, false, true), nullptr);
    // The product is 2 to the 40th, which cut to 32 bits would be 0.
    EXPECT_EQ(video->CreateVertexBuffer(1 << 20, 1 << 20, false, true), nullptr);
    delete small;
    delete large;
}

// The third argument asks for a dynamic buffer; false as the last one selects software processing
// and system memory.
TEST_F(FakeVideoTest, UsagePoolsResetAndMoveToSystemMemory) {
    Make();
    auto* dynamic = static_cast<vzD3D9VertexBuffer*>(video->CreateVertexBuffer(16, 4, true, true));
    auto* managed = static_cast<vzD3D9VertexBuffer*>(video->CreateVertexBuffer(16, 4, false, true));
    auto* software = static_cast<vzD3D9VertexBuffer*>(video->CreateVertexBuffer(16, 4, true, false));
    auto* ib = static_cast<vzD3D9IndexBuffer*>(video->CreateIndexBuffer(6, 4, false, false));
    // D3DUSAGE_DYNAMIC (0x200) with D3DUSAGE_WRITEONLY (0x8); the software buffers below add
    // D3DUSAGE_SOFTWAREPROCESSING (0x10).
    EXPECT_EQ(dynamic->usage, 0x208u);
    EXPECT_EQ(dynamic->pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(managed->usage, 8u);
    EXPECT_EQ(managed->pool, D3DPOOL_MANAGED);
    EXPECT_EQ(software->usage, 0x218u);
    EXPECT_EQ(software->pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(ib->usage, 0x18u);

    // A reset re-creates only the default-pool buffer, with base 0.
    dynamic->SetBase(3);
    IDirect3DVertexBuffer9* kept = managed->buffer;
    std::vector<vzTexture*> none;
    video->InitWithHandle(nullptr, false, 64, 48, none);
    // Direct3D restores managed resources by itself, whereas default-pool ones must be released
    // before Reset can succeed.
    EXPECT_EQ(managed->buffer, kept);
    EXPECT_NE(dynamic->buffer, nullptr);
    EXPECT_EQ(dynamic->base, 0);

    // Moving happens once per buffer, keeps the bytes and rebinds.
    auto* bytes = static_cast<uint8_t*>(managed->Lock(0, 4, 0));
    bytes[17] = 0x5A;
    managed->Unlock();
    video->SetStreamSource(0, managed);
    video->SetIndices(ib);
    const int vbCreated = log["CreateVertexBuffer"];
    video->MoveBuffersToSystemMemory();
    video->MoveBuffersToSystemMemory();
    // One creation over two calls: the managed buffer moves once, the dynamic one stays where it
    // is and the software one is already in system memory.
    EXPECT_EQ(log["CreateVertexBuffer"], vbCreated + 1);
    EXPECT_EQ(managed->pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(managed->usage, 0x18u);
    // The stream was bound before the move, so the device must be given the replacement or it
    // would draw from the released buffer.
    EXPECT_EQ(dev().streams[0], managed->buffer);
    EXPECT_EQ(static_cast<fake::Buffer<IDirect3DVertexBuffer9>*>(managed->buffer)->memory[17], 0x5A);
    delete dynamic;
    delete managed;
    delete software;
    delete ib;
    EXPECT_TRUE(D3D9VideoTesting::Streams(*video).empty());
}

TEST_F(FakeVideoTest, TexturesSwitchesAndSamplerStates) {
    Make();
    vzTextureDesc desc;
    desc.format = 0;
    desc.width = desc.height = desc.allocWidth = desc.allocHeight = 16;
    desc.mipLevels = 1;
    vzTexture* a = video->CreateTexture(desc);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsValid());
    // A clone is a second wrapper round the same device texture, which lives until the last
    // wrapper is deleted.
    vzTexture* clone = a->Clone();
    auto* device2D = static_cast<vzD3D9Texture*>(a)->device;
    EXPECT_EQ(device2D->shareCount, 2);
    delete a;
    EXPECT_EQ(device2D->shareCount, 1);
    EXPECT_TRUE(clone->IsValid());

    video->BeginScene();
    video->SetStageTexture(0, nullptr);
    EXPECT_EQ(video->stats.textureSwitches, 0);
    video->SetStageTexture(0, clone);
    video->SetStageTexture(0, clone);
    EXPECT_EQ(video->stats.textureSwitches, 1);
    // State 9 is D3DSAMP_MAXMIPLEVEL; the repeated bind sends nothing.
    EXPECT_EQ(log["SetSamplerState9"], 1);

    // A second wrapper with other address modes sends them again.
    vzTexture* other = clone->Clone();
    other->SetAddressU(D3DTADDRESS_CLAMP);
    const int addressU = log["SetSamplerState1"];
    video->SetStageTexture(0, other);
    video->SetStageTexture(0, clone);
    // One call for the clamp mode of other and one to return to the clone's mode, although both
    // wrap the same device texture.
    EXPECT_EQ(log["SetSamplerState1"], addressU + 2);
    EXPECT_EQ(video->stats.textureSwitches, 3);
    delete other;
    delete clone;
    // The deleted texture left the stage it was bound to.
    EXPECT_EQ(D3D9VideoTesting::StageTexture(*video, 0), nullptr);
    EXPECT_EQ(D3D9VideoTesting::DeviceTextureCount(*video), 0u);
}

TEST_F(FakeVideoTest, BadTextureDescriptionsFail) {
    Make();
    vzTextureDesc good;
    good.width = good.height = good.allocWidth = good.allocHeight = 8;
    // A full chain for 8x8: 8, 4, 2, 1. A fifth level cannot exist.
    good.mipLevels = 4;
    vzTexture* t = video->CreateTexture(good);
    ASSERT_NE(t, nullptr);
    delete t;
    // Starts from the accepted description each time, so a rejection can only come from the change
    // itself.
    auto with = [&](auto change) {
        vzTextureDesc d = good;
        change(d);
        return d;
    };
    const vzTextureDesc bad[] = {
        with([](vzTextureDesc& d) { d.allocWidth = 0; }),
        with([](vzTextureDesc& d) { d.allocHeight = -4; }),
        with([](vzTextureDesc& d) { d.mipLevels = 5; }),
        with([](vzTextureDesc& d) { d.mipLevels = -1; }),
        with([](vzTextureDesc& d) { d.allocWidth = 1 << 20; }),
        with([](vzTextureDesc& d) { d.width = -1; }),
        with([](vzTextureDesc& d) {
            d.kind = 1;
            d.width = 0;
        }),
        with([](vzTextureDesc& d) {
            d.kind = 2;
            d.allocWidth = 1 << 24;
        }),
        with([](vzTextureDesc& d) { d.kind = 7; }),
        with([](vzTextureDesc& d) { d.format = 99; }),
    };
    // A rejected description must not leave a device object behind either, which the live count in
    // TearDown would show.
    for (const vzTextureDesc& d : bad) {
        EXPECT_EQ(video->CreateTexture(d), nullptr);
    }
    EXPECT_EQ(video->CreateDepthStencil(0, 16, kPixelD24S8, false, nullptr), nullptr);
}

TEST_F(FakeVideoTest, CubeLevelsAndDepthFallback) {
    // Removes D3DPTEXTURECAPS_MIPCUBEMAP, so the five levels asked for below must shrink to one.
    config.caps.TextureCaps = 0;
    config.depthFormats = {D3DFMT_D16};
    Make();
    vzTextureDesc desc;
    desc.kind = 1;
    desc.width = 16;
    desc.mipLevels = 5;
    vzTexture* cube = video->CreateTexture(desc);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(dev().lastCubeLevels, 1u);
    EXPECT_EQ(cube->GetLevelCount(), 1);
    auto* face = static_cast<vzD3D9CubeTexture*>(cube)->GetFace(3);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->kind, kTextureCubeFace);
    // Faces are numbered 0 to 5.
    EXPECT_EQ(static_cast<vzD3D9CubeTexture*>(cube)->GetFace(6), nullptr);

    auto* depth = static_cast<vzD3D9DepthStencil*>(video->CreateDepthStencil(16, 16, kPixelD24S8, false, nullptr));
    ASSERT_NE(depth, nullptr);
    // D24S8 is not in the accepted list, so the driver falls back to D16.
    EXPECT_EQ(depth->format, D3DFMT_D16);
    // Depth-stencil surfaces come back after a reset.
    std::vector<vzTexture*> none;
    const int made = log["CreateDepthStencilSurface"];
    video->InitWithHandle(nullptr, false, 64, 48, none);
    EXPECT_EQ(log["CreateDepthStencilSurface"], made + 1);
    EXPECT_NE(depth->surface, nullptr);
    video->PushDepthStencil(depth);
    delete depth;
    // Deleting a pushed surface also takes it off the stack, so no dangling pointer is returned.
    EXPECT_EQ(video->GetDepthStencil(), nullptr);
    EXPECT_EQ(video->PopDepthStencil(), nullptr);
    delete cube;
}

TEST_F(FakeVideoTest, QueriesArePolledAgedAndReused) {
    Make();
    Query a;
    Query b;
    video->CreateQuery(&a);
    video->CreateQuery(&b);
    EXPECT_EQ(log["CreateQuery"], 2);
    a.age = 2;
    b.age = 3;
    video->BeginQuery(&a);
    video->EndQuery(&a);
    EXPECT_EQ(a.issued, 1);
    // The fake is ready as soon as a query has ended and reports 0 pixels, which reads as
    // occluded.
    video->PollQueries(false);
    // Every attached query ages by one poll, issued or not; the age stops at 0.
    EXPECT_EQ(a.age, 1);
    EXPECT_EQ(b.age, 2);
    EXPECT_EQ(a.results, 1);
    EXPECT_TRUE(a.occluded);
    EXPECT_EQ(b.results, 0);
    video->PollQueries(false);
    video->PollQueries(false);
    EXPECT_EQ(a.age, 0);
    EXPECT_EQ(b.age, 0);
    EXPECT_EQ(a.results, 1) << "a result is reported once";
    // A released query's device query serves the next one.
    EXPECT_TRUE(video->ReleaseQuery(&b));
    EXPECT_FALSE(video->ReleaseQuery(&b));
    Query c;
    video->CreateQuery(&c);
    EXPECT_EQ(log["CreateQuery"], 2);
    EXPECT_NE(c.deviceQuery, nullptr);
    EXPECT_EQ(c.video, video);
    // A reset gives attached queries new device queries.
    std::vector<vzTexture*> none;
    video->InitWithHandle(nullptr, false, 64, 48, none);
    // Only a and c are attached at the reset, so two are added.
    EXPECT_EQ(log["CreateQuery"], 4);
    video->ReleaseQuery(&a);
    video->ReleaseQuery(&c);
}

TEST_F(FakeVideoTest, GammaRampReachesTheDeviceAndSurvivesReset) {
    Make();
    video->SetGamma(0.0f, 0.0f);
    // With both arguments 0 the ramp is linear: entry i is i * 256, so entry 255 is 65280.
    EXPECT_EQ(dev().lastRamp.green[1], 256);
    std::vector<vzTexture*> none;
    const int sets = log["SetGammaRamp"];
    video->InitWithHandle(nullptr, false, 64, 48, none);
    // A reset is expected to send the ramp twice.
    EXPECT_EQ(log["SetGammaRamp"], sets + 2);
    EXPECT_EQ(dev().lastRamp.red[255], 65280);
}

TEST_F(FakeVideoTest, FrontBufferFailureIsReported) {
    Make();
    std::vector<int32_t> pixels;
    EXPECT_TRUE(video->ReadFrontBuffer(pixels));
    EXPECT_EQ(pixels.size(), size_t{64} * 48);
    config.frontBufferFails = true;
    EXPECT_FALSE(video->ReadFrontBuffer(pixels));
    // The pixels of the earlier successful read must not remain and pass for a new frame.
    EXPECT_TRUE(pixels.empty());
}

TEST_F(FakeVideoTest, DebugDrawsUseTheDebugShaderAndCountNothing) {
    Make();
    vzShaderVars block;
    video->SetViewport(&block, vzRect{0, 0, 64, 48}, 0, 1);
    EXPECT_EQ(testshader::Of(D3D9VideoTesting::DebugShader(*video))->parent, &block);
    video->BeginScene();
    video->DrawDebugLine(vzVec3{0, 0, 0}, vzVec3{1, 1, 1}, vzColour{1, 0, 0, 1});
    video->DrawDebugTriangle(vzVec3{}, vzVec3{}, vzVec3{}, vzColour{});
    video->DrawDebugPoint(vzVec3{}, vzColour{});
    // One device call per shape, as the debug shader has one fragment.
    EXPECT_EQ(log["DrawPrimitiveUP"], 3);
    EXPECT_EQ(video->stats.drawCalls, 0);
    EXPECT_EQ(video->stats.primitives, 0);
}

}  // namespace
