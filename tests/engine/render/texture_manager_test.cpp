// The texture manager on the real device: textures by name sharing one device texture, the cache
// entries' lifetime, the checkerboard placeholder, DF textures from a test DF engine, and the
// demo data's textures, each drawn into a render target and read back texel by texel.
#include "engine/render/texture_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <SDL2/SDL.h>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "engine/render/camera.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/d3d9/video_factory.h"
#include "engine/render/texture_writer.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/d3dx9_surface.h"
#include "platform/dfengine/dfengine.h"
#include "platform/win32/window.h"
#include "tests/support/headless_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"
#include "fake_shader.h"
#include "tests/support/video_device.h"

namespace {

// The manager's own lines since the last call (the device's creation lines left out).
class LogLines : public testsupport::FullLogCapture {
public:
    // Each call hands over the lines captured so far and leaves the capture empty, so a test's
    // next Take compares just what was logged in between. Lines starting with D3D9Video: are
    // dropped, as device creation would otherwise appear in the expected lists.
    std::vector<std::string> Take() {
        std::vector<std::string> own;
        // The exchange swaps an empty list in and returns the old one as a temporary, which the
        // range-for keeps alive until the loop ends.
        for (const vzString& line : std::exchange(lines, {}))
            if (!line.StartsWith(u"D3D9Video:")) own.push_back(NarrowFromWide(line));
        return own;
    }
};

// Without the half-pixel offset: texels are fetched by pixel position.
const std::string kVertexGlsl =
    testsupport::FixedUpVertexGlsl("layout(location = 0) in vec4 inPos;\n", "    vec4 p = inPos;\n",
                                   testsupport::kFixupAll & ~testsupport::kFixupHalfPixel);

// Each target pixel shows the texel of the same row and column (level 0, no filtering).
const char* kPixelGlsl = R"(#version 450
layout(binding = 0) uniform sampler2D s0;
layout(location = 0) out vec4 outColor;
void main() { outColor = texelFetch(s0, ivec2(gl_FragCoord.xy), 0); }
)";

// A DF source of the test engine: its pixels and state are the test's to change.
class TestSource : public IDFSource {
public:
    void RequestUpdate(int32_t flags, const DFUpdateRequest& request) override {
        // An update request is recorded here and nothing else happens. New pixels reach the
        // texture later, through GetInfo, so a test can change pixels or the ready flag between
        // the two.
        EXPECT_EQ(flags, 0);
        requests.push_back(request);
    }
    // The count lets tests prove when the source was read: a clone or a skipped refresh must leave
    // it unchanged, while a refresh at Present raises it by one.
    void GetInfo(DFSourceInfo* out) override {
        ++infoCalls;
        *out = info;
        // The pointer is taken from the vector at each call, because assigning new pixels may move
        // its storage. This is why tests pass nullptr for the pixel field of info; an empty vector
        // reports null.
        out->pixels = pixels.empty() ? nullptr : pixels.data();
    }
    ~TestSource() override = default;

    DFSourceInfo info;
    std::vector<uint8_t> pixels;
    std::vector<DFUpdateRequest> requests;
    int infoCalls = 0;
};

// The engine owns its sources in the map and hands out plain pointers to them. Nodes of a std::map
// stay in place when entries are added, so references a test holds to one source survive the
// creation of another.
class TestEngine : public IDFEngine {
public:
    void Init(uint32_t, const char*) override {}
    void Tick(float) override {}
    void Shutdown(int32_t) override {}
    void LevelLoaded(int32_t, float) override {}
    void EnterZone(const char*) override {}
    int32_t CreateSource(const char* name, IDFSource** source) override {
        asked.push_back(name);
        // The look-up uses find and an exact key, so asking for an unknown name is refused with -1
        // and does not create an entry. The name is recorded first, so refused requests appear in
        // asked as well.
        auto it = sources.find(name);
        if (it == sources.end()) return -1;
        *source = &it->second;
        return 0;
    }
    // The source is noted but not deleted, since the map owns it. If two records share one source,
    // it appears here twice, once for each release.
    void ReleaseSource(IDFSource* source) override { released.push_back(static_cast<TestSource*>(source)); }
    void Release() override {}
    ~TestEngine() override = default;

    std::map<std::string, TestSource> sources;
    std::vector<std::string> asked;
    std::vector<TestSource*> released;
};

// w x h texels of one colour in the source layout of a DF format (24-bit B,G,R or 32-bit B,G,R,A).
std::vector<uint8_t> Solid(int32_t format, int w, int h, uint32_t argb) {
    // Formats 0 and 2 are packed as three bytes per texel, and any other value takes four. The
    // tests use 0, 1, 2 and 3.
    const int bytes = format == 0 || format == 2 ? 3 : 4;
    std::vector<uint8_t> out;
    for (int i = 0; i < w * h; ++i) {
        // The lowest byte goes first: 0xFF102030 becomes 30 20 10 FF in the four-byte layout and
        // 30 20 10 in the three-byte one, where alpha is dropped.
        out.push_back(argb & 0xFF);
        out.push_back((argb >> 8) & 0xFF);
        out.push_back((argb >> 16) & 0xFF);
        if (bytes == 4) out.push_back(argb >> 24);
    }
    return out;
}

// The file image is built in memory, so a test can put it into its temporary folder under a name
// of its choice.
std::string Bytes(const vzTextureFile& t) {
    demodata::MemoryWriter w;
    EXPECT_TRUE(WriteTextureFile(w, t));
    return std::string(w.Bytes().begin(), w.Bytes().end());
}

// Two wrappers that share a device texture give the same pointer here, which is how the tests tell
// sharing from copying. Null, or a texture of another class, gives nullptr.
vzD3D9DeviceTexture2D* DeviceOf(vzTexture* t) {
    auto* d = dynamic_cast<vzD3D9Texture*>(t);
    return d != nullptr ? d->device : nullptr;
}

class TextureManagerTest : public testsupport::HeadlessWindowTest<32, 24> {
protected:
    // The order matters: folders and file source are set before the video exists, the programs
    // need the device, and the log is emptied last so that each test starts with no lines from the
    // set-up.
    void SetUp() override {
        // The folder list is shared by the whole process, so it is kept here and put back in
        // TearDown; otherwise later tests would search this fixture's folders.
        savedFolders_ = TextureResources().folders;
        TextureResources().folders = {u"Textures", u"Menu"};
        FileSources::Instance().Reset(folder.Path());
        video = MakeVideo();
        ASSERT_NE(video, nullptr);
        std::vector<vzTexture*> none;
        // The back buffer (and so the default depth buffer) covers every target drawn here.
        video->InitWithHandle(window_, false, 256, 128, none);
        ASSERT_NE(D3D9VideoTesting::Device(*video), nullptr);
        ASSERT_TRUE(testshader::MakePositionPrograms(*video, kVertexGlsl, kPixelGlsl, &vs, &ps));
        shader = new testshader::Shader(video);
        // The callback reads drawn when it runs, not when it is installed, so one shader serves
        // every texture. Draw therefore has to set drawn before it sets the shader.
        testshader::Of(shader)->apply = [this](int) {
            video->SetVertexShader(vs);
            video->SetPixelShader(ps);
            video->SetStageTexture(0, drawn);
        };
        // Sixteen bytes per vertex hold the four floats of the FLOAT4 position declared below, and
        // four vertices make the quad. Changing one of these means changing the others and the
        // writes in Draw.
        vb = video->CreateVertexBuffer(16, 4, false, true);
        declaration =
            video->CreateVertexDeclaration({vzVertexElement{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}});
        log.Take();
    }

    void TearDown() override {
        // Shader, texture and programs are unbound first, so that the device state no longer
        // refers to the objects released next.
        video->SetShader(nullptr, 0, 0);
        video->SetStageTexture(0, nullptr);
        video->SetVertexShader(nullptr);
        video->SetPixelShader(nullptr);
        video->ReleaseVertexShader(vs);
        video->ReleasePixelShader(ps);
        delete vb;
        delete declaration;
        // Each test has to delete every texture it got from GetTexture, as the entries live with
        // their users. The check must come before the video, which holds the cache, is deleted.
        EXPECT_TRUE(video->textureCache.empty()) << "textures left in the cache";
        delete video;
        // DF engine and frame number are global. The engines are locals of the tests, so the
        // pointer must not stay set for the next test, and a leftover frame number could affect
        // its once-a-frame requests.
        SetDFEngine(nullptr);
        SetDFFrameNumber(0);
        FileSources::Instance().Clear();
        TextureResources().folders = savedFolders_;
    }

    // SetUp calls this instead of the constructor, so an override in a derived fixture takes
    // effect and the same set-up runs on a different kind of video.
    virtual D3D9Video* MakeVideo() { return dynamic_cast<D3D9Video*>(CreateVideo()); }

    // The texture drawn over a w x h target, read back as 0xAARRGGBB per pixel.
    std::vector<uint32_t> Draw(vzTexture* texture, int32_t w, int32_t h) {
        // The target has the size of the texture level under test, so pixel and texel positions
        // match one to one. When it cannot be created the result is empty, which is why callers
        // check the size before they index.
        vzTexture* target = testsupport::CreatePictureTarget(*video, w, h);
        EXPECT_NE(target, nullptr);
        if (target == nullptr) return {};
        auto* v = static_cast<float*>(vb->Lock(0, 4, 0));
        // With w at 1 these are clip-space corners, so the quad covers the whole target whatever
        // its size. The depth of 0.5 lies inside the 0 to 1 range and is not clipped.
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            v[i * 4 + 0] = corners[i][0];
            v[i * 4 + 1] = corners[i][1];
            v[i * 4 + 2] = 0.5f;
            v[i * 4 + 3] = 1.0f;
        }
        vb->Unlock();
        // This must precede SetShader, whose callback binds whatever drawn holds at that time.
        drawn = texture;
        video->BeginScene();
        video->PushRenderTarget(target);
        video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 1, 1}, 1.0f, 0);
        video->SetStreamSource(0, vb);
        video->SetVertexDeclaration(declaration);
        video->SetShader(shader, 0, 0);
        video->Draw(0, 4, 5);
        video->PopRenderTarget();
        video->EndScene();
        std::vector<int32_t> pixels;
        EXPECT_TRUE(video->ReadRenderTarget(target, pixels));
        // The shader's callback left the texture on stage 0. Unbinding it lets the caller delete
        // it straight after the call, and means a test that wants it bound has to bind it again.
        video->SetStageTexture(0, nullptr);
        delete target;
        // ReadRenderTarget gives signed values; the conversion keeps the bits, so opaque white, -1
        // as a signed number, compares as 0xFFFFFFFF.
        return std::vector<uint32_t>(pixels.begin(), pixels.end());
    }

    static void ExpectCheckerboard(const std::vector<uint32_t>& pixels) {
        ASSERT_EQ(pixels.size(), 64u * 64u);
        // Mismatches are counted and checked once, so a wrong picture gives one failure instead of
        // up to 4096. A texel is white where row plus column is odd, so the top left one is black.
        int wrong = 0;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) wrong += pixels[r * 64 + c] != ((r + c) % 2 == 1 ? 0xFFFFFFFFu : 0xFF000000u);
        EXPECT_EQ(wrong, 0);
    }

    TempFolder folder;
    LogLines log;
    D3D9Video* video = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    vzShader* shader = nullptr;
    vzVertexBuffer* vb = nullptr;
    vzVertexDeclaration* declaration = nullptr;
    vzTexture* drawn = nullptr;

private:
    std::vector<vzString> savedFolders_;
};

TEST_F(TextureManagerTest, CallsShareOneDeviceTextureAndTheEntryLivesWithItsUsers) {
    // 4 x 2 ARGB, every texel different, with its two further levels.
    std::vector<uint8_t> texels;
    for (int i = 0; i < 8; ++i) {
        // Bytes are in B, G, R, A order. Texel 0 is 0, 200, 90, 255 and reads as 0xFF5AC800; texel
        // 1 is 30, 180, 90, 255 and reads as 0xFF5AB41E. Up to i = 7 (210 and 60) nothing wraps.
        const uint8_t b[4] = {static_cast<uint8_t>(i * 30), static_cast<uint8_t>(200 - i * 20), 90, 255};
        texels.insert(texels.end(), b, b + 4);
    }
    vzTextureFile file = MakeTextureFile(kPixelA8R8G8B8, 4, 2, texels);
    // The level sizes follow from halving 4 x 2 at four bytes per texel: 2 x 1 takes 8 bytes and 1
    // x 1 takes 4.
    AddTextureLevel(file, std::vector<uint8_t>(8, 7));
    AddTextureLevel(file, std::vector<uint8_t>(4, 9));
    folder.Put("Textures/Stone.VZT", Bytes(file));

    vzTexture* a = video->GetTexture(u"Stone.VZT");
    vzTexture* b = video->GetTexture(u"stone.vzt");  // the same file, whatever the case
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each call returns its own wrapper with its own settings, and the caller deletes it; what is
    // shared is the device texture, whose share count rises with each wrapper.
    EXPECT_NE(a, b);
    EXPECT_EQ(DeviceOf(a), DeviceOf(b));
    EXPECT_EQ(DeviceOf(a)->shareCount, 2);
    // The name is the resolved path in upper case with a backslash, not the text asked for. That
    // makes both spellings meet in one cache entry.
    EXPECT_EQ(a->name, vzString(u"TEXTURES\\STONE.VZT"));
    EXPECT_EQ(b->name, a->name);
    EXPECT_EQ(a->GetLevelCount(), 3);
    EXPECT_EQ(a->GetImageSize(), (vzVec2{4, 2}));
    EXPECT_EQ(vzTexture::FullRect(*a).right, 4.0f);
    ASSERT_EQ(video->textureCache.size(), 1u);
    EXPECT_EQ(video->textureCache[0].users, (std::vector<vzTexture*>{a, b}));
    EXPECT_TRUE(log.Take().empty());

    // A new user gets the default sampler settings, whatever the master's are.
    a->SetAddressU(3);
    a->SetFilter(false);
    a->SetLODBias(1.0f);
    vzTexture* c = video->GetTexture(u"Stone.VZT");
    const vzD3D9SamplerSettings& s = static_cast<vzD3D9Texture*>(c)->sampler;
    EXPECT_EQ(s.addressU, D3DTADDRESS_WRAP);
    EXPECT_EQ(s.minFilter, D3DTEXF_LINEAR);
    // A bias of -1.5 is built into the sampler and SetLODBias adds to it: the default gives -1.5,
    // and the 1.0 set on the first texture gives -0.5 there.
    EXPECT_EQ(s.lodBias, -1.5f);
    EXPECT_EQ(static_cast<vzD3D9Texture*>(a)->sampler.lodBias, -0.5f);

    // The texels reach the device as written.
    const std::vector<uint32_t> pixels = Draw(c, 4, 2);
    ASSERT_EQ(pixels.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        uint32_t expected;
        std::memcpy(&expected, &texels[i * 4], 4);
        EXPECT_EQ(pixels[i], expected) << i;
    }

    // The master goes first; the entry stays with its other users and clones them.
    delete a;
    // Deleting the first user must not free the device texture, as two wrappers still use it. The
    // entry also has to drop the deleted pointer, since the next request clones from a remaining
    // user.
    EXPECT_TRUE(b->IsValid());
    ASSERT_EQ(video->textureCache.size(), 1u);
    vzTexture* d = video->GetTexture(u"Stone.VZT");
    EXPECT_EQ(DeviceOf(d), DeviceOf(b));
    // The count is three for b, c and d; the deleted first wrapper no longer counts.
    EXPECT_EQ(DeviceOf(b)->shareCount, 3);
    // The count is taken before the last three users go. It must fall by exactly one in the end,
    // showing that the shared texture is freed once, with its last user.
    const size_t deviceTextures = D3D9VideoTesting::DeviceTextureCount(*video);
    delete b;
    delete c;
    EXPECT_EQ(video->textureCache.size(), 1u);
    delete d;
    EXPECT_TRUE(video->textureCache.empty());
    EXPECT_EQ(D3D9VideoTesting::DeviceTextureCount(*video), deviceTextures - 1);
}

TEST_F(TextureManagerTest, MissingDamagedAndUnknownFilesGiveTheCheckerboard) {
    folder.Put("Textures/Bad.VZT", "VZ2 not a texture at all");
    folder.Put("Menu/Picture.PNG", "pretend PNG bytes");
    struct Case {
        const char16_t* name;
        const char16_t* entryName;
        std::vector<std::string> firstLines;
        std::vector<std::string> secondLines;
    };
    // A missing file is reported on every request, because its look-up fails anew each time. A
    // file that was found but could not be used is reported once; the second request is answered
    // from its cache entry.
    const Case cases[] = {
        {u"Missing.VZT",
         u"Missing.VZT",
         {"TextureFactory: Texture ^1Missing.VZT^7 not found!"},
         {"TextureFactory: Texture ^1Missing.VZT^7 not found!"}},
        {u"Bad.VZT", u"TEXTURES\\BAD.VZT", {"TEXTURES\\BAD.VZT is not a valid texture"}, {}},
        {u"Picture.PNG", u"MENU\\PICTURE.PNG", {"TextureFactory: Texture Picture.PNG cannot be decoded!"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowFromWide(c.name));
        vzTexture* first = video->GetTexture(c.name);
        EXPECT_EQ(log.Take(), c.firstLines);
        vzTexture* second = video->GetTexture(c.name);
        EXPECT_EQ(log.Take(), c.secondLines);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(DeviceOf(first), DeviceOf(second));
        // A file that was found keeps its resolved path as the entry name even if its contents are
        // unusable, while a missing one is filed under the name as asked.
        EXPECT_EQ(first->name, vzString(c.entryName));
        EXPECT_EQ(second->name, vzString(c.entryName));
        // One entry is expected in each round because both textures are deleted at the end of the
        // loop, which removes the entry before the next case.
        ASSERT_EQ(video->textureCache.size(), 1u);
        EXPECT_EQ(video->textureCache[0].name, vzString(c.entryName));
        EXPECT_EQ(first->GetImageSize(), (vzVec2{64, 64}));
        EXPECT_EQ(first->GetLevelCount(), 1);
        ExpectCheckerboard(Draw(second, 64, 64));
        delete first;
        delete second;
    }
}

TEST_F(TextureManagerTest, DFNamesComeFromTheEngineInAnyCase) {
    TestEngine engine;
    SetDFEngine(&engine);
    TestSource& screen = engine.sources["dfs_Screen"];
    // The fields used here are a size of 2 x 2, DF format 1 (four bytes per texel) and, last, the
    // ready flag. Being ready at creation is what lets the first draw show the pixels without a
    // request.
    screen.info = DFSourceInfo{2, 2, 0, 0, 1, nullptr, 1};
    screen.pixels = Solid(1, 2, 2, 0xFF102030);
    engine.sources["DFD_Odd"].info.format = 7;

    vzTexture* a = video->GetTexture(u"dfs_Screen.VZT");
    ASSERT_NE(a, nullptr);
    // The engine is asked for the name without its extension and in the caller's letter case, so
    // the mixed-case prefix is recognised but not rewritten.
    EXPECT_EQ(engine.asked, (std::vector<std::string>{"dfs_Screen"}));
    ASSERT_NE(a->dfRecord, nullptr);
    EXPECT_EQ(a->dfRecord->format, kPixelA8R8G8B8);
    EXPECT_EQ(a->dfRecord->name, vzString(u"dfs_Screen.VZT"));
    EXPECT_EQ(a->dfRecord->debugColour.a, 128.0f / 255.0f);
    EXPECT_EQ(a->GetImageSize(), (vzVec2{2, 2}));
    EXPECT_EQ(Draw(a, 2, 2), std::vector<uint32_t>(4, 0xFF102030u));

    // A second request: the engine is asked again, the texture is a clone over the first.
    vzTexture* b = video->GetTexture(u"dfs_Screen.VZT");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(DeviceOf(b), DeviceOf(a));
    ASSERT_NE(b->dfRecord, nullptr);
    EXPECT_NE(b->dfRecord, a->dfRecord);
    EXPECT_EQ(b->dfRecord->format, kPixelA8R8G8B8);
    // One read happened when the first texture was created. The clone shares the device texture
    // and so does not read the source again, although it has its own record.
    EXPECT_EQ(screen.infoCalls, 1);
    EXPECT_EQ(DFTextures(), (std::vector<vzDFTexture*>{a->dfRecord, b->dfRecord}));
    // DF textures sharing a device texture still take one cache entry each, unlike file textures,
    // which gather as users of a single entry.
    EXPECT_EQ(video->textureCache.size(), 2u);

    // An unknown DF format gives null and hands the source back; a refusal falls through to the
    // normal look-up.
    EXPECT_EQ(video->GetTexture(u"DFD_Odd.VZT"), nullptr);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Unknown DF format 7"}));
    // The source had already been created when its format was rejected, so it has to be released
    // even though no texture comes out.
    EXPECT_EQ(engine.released, (std::vector<TestSource*>{&engine.sources["DFD_Odd"]}));
    vzTexture* missing = video->GetTexture(u"DfS_Nowhere.VZT");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->dfRecord, nullptr);
    EXPECT_EQ(engine.asked.back(), "DfS_Nowhere");
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"TextureFactory: Texture ^1DfS_Nowhere.VZT^7 not found!"}));

    // Deleting a texture destroys its record, which leaves every list and releases its source.
    video->SetShader(nullptr, 0, 0);
    video->SetStageTexture(1, b);
    // Binding a texture that has a DF record puts the record on the video's list for the current
    // draw. The record is destroyed with its texture, so the list must not keep a pointer to it.
    EXPECT_EQ(video->drawDFTextures, (std::vector<vzDFTexture*>{b->dfRecord}));
    video->SetStageTexture(1, nullptr);
    delete b;
    EXPECT_TRUE(video->drawDFTextures.empty());
    EXPECT_EQ(DFTextures(), (std::vector<vzDFTexture*>{a->dfRecord}));
    delete a;
    delete missing;
    EXPECT_TRUE(DFTextures().empty());
    // The three releases are the rejected DFD_Odd and dfs_Screen twice, once per record. The
    // missing texture has no record and adds none.
    EXPECT_EQ(engine.released.size(), 3u);
}

TEST_F(TextureManagerTest, DFPixelsAreUploadedWhenReadyAfterARequest) {
    struct Case {
        const char16_t* name;
        const char* source;
        int32_t dfFormat;
        int32_t code;
    };
    const Case cases[] = {{u"DFS_Tv.VZT", "DFS_Tv", 0, kPixelR8G8B8},
                          {u"DFD_Tv.VZT", "DFD_Tv", 3, kPixelA8R8G8B8},
                          {u"dfd_Rgb.VZT", "dfd_Rgb", 2, kPixelR8G8B8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The frame goes back to 0 in each round, so that the requests at frames 5 and 6 below
        // come from later frames than the texture's creation.
        SetDFFrameNumber(0);
        TestEngine engine;
        SetDFEngine(&engine);
        TestSource& source = engine.sources[c.source];
        source.info = DFSourceInfo{4, 2, 0, 0, c.dfFormat, nullptr, 1};
        source.pixels = Solid(c.dfFormat, 4, 2, 0xFFFF0000);
        vzTexture* t = video->GetTexture(c.name);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->dfRecord, nullptr);
        EXPECT_EQ(t->dfRecord->format, c.code);
        EXPECT_EQ(Draw(t, 4, 2), std::vector<uint32_t>(8, 0xFFFF0000u));

        // Bound and drawn without a draw camera: one request per frame, with no area.
        SetDFFrameNumber(5);
        source.pixels = Solid(c.dfFormat, 4, 2, 0xFF00FF00);
        video->SetStageTexture(0, t);
        video->RequestDFUpdates();
        // The second call in the same frame must not ask again: the record remembers frame 5 in
        // lastFrame. The area is 0 because there is no draw camera to measure with.
        video->RequestDFUpdates();
        ASSERT_EQ(source.requests.size(), 1u);
        EXPECT_EQ(source.requests[0].area, 0.0f);
        EXPECT_EQ(t->dfRecord->dirty, 1);
        EXPECT_EQ(t->dfRecord->lastFrame, 5);

        // A skipped refresh takes nothing; a source that is not ready settles the request.
        t->dfRecord->Refresh(true);
        EXPECT_EQ(source.infoCalls, 1);
        // Not ready at Present means the source is read, nothing is uploaded and the request is
        // dropped. The picture stays red although green pixels are waiting, until a later frame
        // asks again.
        source.info.ready = 0;
        video->Present();
        EXPECT_EQ(source.infoCalls, 2);
        EXPECT_EQ(t->dfRecord->dirty, 0);
        EXPECT_EQ(Draw(t, 4, 2), std::vector<uint32_t>(8, 0xFFFF0000u));

        // The next frame's request, then pixels ready at Present.
        SetDFFrameNumber(6);
        video->SetStageTexture(0, t);
        video->RequestDFUpdates();
        EXPECT_EQ(source.requests.size(), 2u);
        source.info.ready = 1;
        video->Present();
        EXPECT_EQ(Draw(t, 4, 2), std::vector<uint32_t>(8, 0xFF00FF00u));
        video->SetStageTexture(0, nullptr);
        delete t;
        EXPECT_EQ(engine.released, (std::vector<TestSource*>{&source}));
        // The engine is a local of the loop body, so the global pointer is cleared before it goes.
        // The texture was deleted earlier because its record releases the source through the
        // engine.
        SetDFEngine(nullptr);
    }
}

TEST_F(TextureManagerTest, DFRequestsUnderADrawCameraGoByScreenArea) {
    TestEngine engine;
    SetDFEngine(&engine);
    TestSource& source = engine.sources["DFS_Sign"];
    // The source is not ready and has no pixels, yet the texture must still be created; this test
    // looks at the requests alone.
    source.info = DFSourceInfo{2, 2, 0, 0, 1, nullptr, 0};
    vzTexture* t = video->GetTexture(u"DFS_Sign.VZT");
    ASSERT_NE(t, nullptr);

    vzCamera camera;
    camera.SetDefaults();
    camera.SetViewport(vzIntRect{0, 0, 256, 128});
    camera.Update();
    video->drawCamera = &camera;
    struct Case {
        float half;  // half size of a box 10 units in front of the camera
        bool asked;
    };
    int32_t frame = 10;
    for (const Case& c : {Case{0.001f, false}, Case{2.0f, true}, Case{50.0f, true}}) {
        // Each case gets a frame of its own, otherwise the once-a-frame rule would suppress its
        // request whatever the box size.
        SetDFFrameNumber(++frame);
        // The bounds are the minimum corner followed by the maximum corner. A half size of 2 gives
        // x and y from -2 to 2 and z from -12 to -8; a half size of 50 gives z from -60 to 40, a
        // box that surrounds the camera.
        const float bounds[6] = {-c.half, -c.half, -10 - c.half, c.half, c.half, -10 + c.half};
        std::memcpy(video->drawBounds, bounds, sizeof bounds);
        const size_t before = source.requests.size();
        video->SetStageTexture(0, t);
        video->RequestDFUpdates();
        // The tiny box covers too little of the screen to be worth a request, so the count must
        // stay as it was; the other two add exactly one.
        ASSERT_EQ(source.requests.size(), before + (c.asked ? 1 : 0)) << c.half;
        if (!c.asked) continue;
        const DFUpdateRequest& r = source.requests.back();
        EXPECT_GT(r.right, r.left);
        EXPECT_GT(r.bottom, r.top);
        // The area is limited to the viewport.
        EXPECT_FLOAT_EQ(r.area, std::min(r.right - r.left, 256.0f) * std::min(r.bottom - r.top, 128.0f));
        EXPECT_LE(r.area, 256.0f * 128.0f);
    }
    // The camera is a local of this test, so the video must drop its pointer before the function
    // returns.
    video->drawCamera = nullptr;
    video->SetStageTexture(0, nullptr);
    delete t;
}

#ifdef QZ_DEMO_DATA
// The demo data's textures through GetTexture, level 0 compared with the device's texels.
TEST_F(TextureManagerTest, DemoTexturesLoadAndDraw) {
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    RegisterTextureLoaders();
    const struct {
        const char16_t* name;
        int32_t levels;
        bool clamp;
    } images[] = {{u"Mouse.VZT", 1, false}, {u"Slider.VZT", 1, true},  {u"Detail.VZT", 7, false},
                  {u"Shiny.VZT", 6, false}, {u"Shadow.VZT", 7, false}, {u"RockEffect.VZT", 7, false}};
    for (const auto& image : images) {
        SCOPED_TRACE(NarrowFromWide(image.name));
        // The name is resolved the same way as in GetTexture, so the file read here for comparison
        // is the one the manager loads, and its path can be checked against the texture's name.
        const vzString resolved = TextureResources().Find(image.name, false);
        ASSERT_FALSE(resolved.empty());
        const vzTextureFile file = LoadTextureFile(resolved);
        ASSERT_TRUE(file.IsValid());
        vzTexture* t = video->GetTexture(image.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->name, resolved);
        EXPECT_EQ(t->GetLevelCount(), image.levels);
        EXPECT_EQ(t->GetImageSize(),
                  (vzVec2{static_cast<float>(file.imageWidth), static_cast<float>(file.imageHeight)}));
        const vzD3D9SamplerSettings& s = static_cast<vzD3D9Texture*>(t)->sampler;
        EXPECT_EQ(s.addressU, image.clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
        EXPECT_EQ(s.addressV, image.clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
        // The mip filter goes with clamping and not with the number of levels: Mouse.VZT has one
        // level but is expected to filter linearly between levels.
        EXPECT_EQ(s.mipFilter, image.clamp ? D3DTEXF_NONE : D3DTEXF_LINEAR);
        EXPECT_EQ(s.lodBias, file.lodValue - 1.5f);

        // Level 0 as 32-bit ARGB from the file, against what the device shows.
        const int32_t w = file.width, h = file.height;
        std::vector<uint32_t> expected(static_cast<size_t>(w) * h);
        ASSERT_TRUE(ConvertTextureLevel(file.levels[0], file.format, expected.data(), D3DFMT_A8R8G8B8, w * 4));
        // These two formats are expected to read back opaque, so alpha is forced to 255 in the
        // expected texels before all four channels are compared.
        if (file.format == kPixelR8G8B8 || file.format == kPixelDXT1)
            for (uint32_t& p : expected) p |= 0xFF000000u;
        const std::vector<uint32_t> pixels = Draw(t, w, h);
        ASSERT_EQ(pixels.size(), expected.size());
        // This keeps the largest difference in a single channel over the whole picture: 0xFF102030
        // against 0xFF112030 gives 1.
        int worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((pixels[i] >> shift) & 0xFF) -
                                                 static_cast<int>((expected[i] >> shift) & 0xFF)));
        // Compressed blocks may be decoded with other rounding; the rest is exact.
        EXPECT_LE(worst, file.format == kPixelDXT1 ? 3 : 0);
        delete t;
    }
    EXPECT_TRUE(log.Take().empty());
}

// A device without 24-bit and DXT1 textures: an RGB file is converted level by level into
// X8R8G8B8 and shows the same texels; a DXT1 file is created as DXT3 and converted.
class ConvertingTextureManagerTest : public TextureManagerTest {
protected:
    class Video : public D3D9Video {
    public:
        bool CheckFormat(uint32_t usage, uint32_t type, D3DFORMAT format) override {
            // The two formats are refused before the real device is asked, so the result does not
            // depend on what the machine supports; every other format gets the device's own
            // answer.
            return format != D3DFMT_R8G8B8 && format != D3DFMT_DXT1 && D3D9Video::CheckFormat(usage, type, format);
        }
    };
    D3D9Video* MakeVideo() override { return new Video; }
};

TEST_F(ConvertingTextureManagerTest, FilesAreConvertedIntoTheReplacementFormats) {
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    RegisterTextureLoaders();
    for (const char16_t* name : {u"Detail.VZT", u"Shiny.VZT"}) {
        SCOPED_TRACE(NarrowFromWide(name));
        const vzTextureFile file = LoadTextureFile(TextureResources().Find(name, false));
        vzTexture* t = video->GetTexture(name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetFormat(), kPixelX8R8G8B8);
        EXPECT_EQ(t->GetLevelCount(), static_cast<int32_t>(file.levels.size()));
        std::vector<uint32_t> expected(static_cast<size_t>(file.width) * file.height);
        ASSERT_TRUE(ConvertTextureLevel(file.levels[0], file.format, expected.data(), D3DFMT_A8R8G8B8, file.width * 4));
        // X8R8G8B8 carries no alpha, so the device shows 255. The colours are only repacked from
        // three bytes to four, which loses nothing, so the comparison is exact.
        for (uint32_t& p : expected) p |= 0xFF000000u;
        EXPECT_EQ(Draw(t, file.width, file.height), expected);
        delete t;
    }
    EXPECT_TRUE(log.Take().empty());

    // DXT1 is created as DXT3 and converted: the same texels (DXT decoders may round apart).
    const vzTextureFile rock = LoadTextureFile(TextureResources().Find(u"RockEffect.VZT", false));
    vzTexture* dxt = video->GetTexture(u"RockEffect.VZT");
    ASSERT_NE(dxt, nullptr);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(dxt->GetFormat(), kPixelDXT3);
    EXPECT_EQ(dxt->GetLevelCount(), static_cast<int32_t>(rock.levels.size()));
    std::vector<uint32_t> expected(static_cast<size_t>(rock.width) * rock.height);
    // Alpha is left as converted here, since DXT3 stores its own alpha per texel and the
    // comparison below covers all four channels.
    ASSERT_TRUE(ConvertTextureLevel(rock.levels[0], rock.format, expected.data(), D3DFMT_A8R8G8B8, rock.width * 4));
    const std::vector<uint32_t> drawnRock = Draw(dxt, rock.width, rock.height);
    ASSERT_EQ(drawnRock.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(static_cast<int>((drawnRock[i] >> shift) & 0xFF) -
                                             static_cast<int>((expected[i] >> shift) & 0xFF)));
    EXPECT_LE(worst, 3);
    delete dxt;
}
#endif

// A flipbook answers for its current frame, and for nothing outside its frames.
TEST(AnimatedTextureTest, AnswersForTheCurrentFrame) {
    // The height is derived from the width, 16 giving 8, so a forwarded answer can be traced to
    // its frame without a device.
    struct Plain : vzTexture {
        Plain(float w_, int32_t f_) : w(w_), f(f_) {}
        float GetWidth() const override { return w; }
        float GetImageHeight() const override { return w / 2; }
        int32_t GetFormat() const override { return f; }
        float w;
        int32_t f;
    };
    struct Book : vzAnimatedTexture {
        void Advance(float time) override {
            // The frame is the elapsed time in frames, cut to a whole number and wrapped: 1/30 s
            // at 30 per second is 1, and 1 % 2 selects the second frame. The list must not be
            // empty, as the remainder would divide by zero.
            current = static_cast<int32_t>(time * framesPerSecond) % static_cast<int32_t>(frames.size());
        }
    };
    // The frames are declared before the book, so they outlive the pointers it holds.
    Plain a(8, kPixelDXT1), b(16, kPixelA8);
    Book book;
    EXPECT_EQ(book.framesPerSecond, 30.0f);
    // A book without frames has no base texture and must answer with zero width and an unknown
    // format instead of reading a frame.
    EXPECT_EQ(book.GetBaseTexture(), nullptr);
    EXPECT_EQ(book.GetWidth(), 0.0f);
    EXPECT_EQ(book.GetFormat(), kPixelUnknown);
    book.frames = {&a, &b};
    book.Advance(1.0f / 30.0f);
    EXPECT_EQ(book.GetBaseTexture(), &b);
    EXPECT_EQ(book.GetWidth(), 16.0f);
    EXPECT_EQ(book.GetImageHeight(), 8.0f);
    EXPECT_EQ(book.GetFormat(), kPixelA8);
    EXPECT_EQ(vzTexture::FullRect(book).bottom, 8.0f);
    // With two frames, 2 is the first index past the end, so null is expected rather than a read
    // outside the list.
    book.current = 2;
    EXPECT_EQ(book.GetBaseTexture(), nullptr);
}

}  // namespace
