// The 2D layer's cost: 5,000 glyphs and 2,000 sprites per frame through vzSpriteRenderer (one
// batch per glyph or sprite, ring locks, clip-space maths), against the same quads drawn straight
// through the video driver from a prepared vertex buffer with the same shader and the same
// texture changes. Prints frames per second of both and their ratio. Uses the demo data folder
// next to the build's bench folder (<build>/data: the sprite shaders and the HUD font).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/shader.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "platform/win32/window.h"

namespace {

// Prepares one device, font, sprite and vertex buffer, then times two ways of drawing the same
// number of quads. main fills a Setup through Prepare, declares the raw path's shader variables
// and publishes the struct in g_setup before the benchmarks run. Both benchmarks store seconds per
// frame in a global, from which main prints the ratio. They share one shader, so the raw path
// borrows it and hands it back to the renderer afterwards.
constexpr int kGlyphs = 5000;
constexpr int kSprites = 2000;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Setup {
    HWND window = nullptr;
    D3D9Video* video = nullptr;
    vzSpriteRenderer* renderer = nullptr;
    vzFont* font = nullptr;
    vzTexture* sprite = nullptr;
    // The raw path: every quad of a frame prepared once, drawn one by one.
    vzVertexBuffer* vb = nullptr;
    vzIndexBuffer* ib = nullptr;
    vzVertexDeclaration* declaration = nullptr;
    vzShaderVars block;
    int32_t worldId = -1, tex0Id = -1;
    std::vector<vzTexture*> quadTextures;
    vzString line;
    bool ok = false;
};
Setup* g_setup = nullptr;

// Goes two levels up from the running program: /b/bench/text_bench gives /b/data. If the link
// cannot be read, it falls back to "data" under the current directory.
std::filesystem::path DataFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("data") : exe.parent_path().parent_path() / "data";
}

// Returns false at the first step that fails and frees nothing; main deletes what is already
// stored in s.
bool Prepare(Setup& s) {
    const std::filesystem::path data = DataFolder();
    if (!std::filesystem::exists(data / "Shaders" / "vzSprite_Alpha.VZS")) {
        std::fprintf(stderr, "text_bench: no demo data in %s (build the demodata target)\n", data.c_str());
        return false;
    }
    FileSources::Instance().Reset(data.string());
    ShaderResources().AddFolder(u"Shaders");
    // The final 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    s.window = CreateGLWindow("text bench", kWidth, kHeight, false);
    if (s.window == nullptr) return false;
    s.video = new D3D9Video();
    std::vector<vzTexture*> none;
    s.video->InitWithHandle(s.window, false, kWidth, kHeight, none);
    if (D3D9VideoTesting::Device(*s.video) == nullptr) return false;
    if (!RegisterFontFile(WideFromNarrow((data / "Fonts" / "HUD Font.TTF").c_str()))) {
        std::fprintf(stderr, "text_bench: the HUD font is not usable\n");
        return false;
    }
    s.renderer = new vzSpriteRenderer(s.video);
    if (SpriteShaderAlpha == nullptr) {
        std::fprintf(stderr, "text_bench: no sprite shader\n");
        return false;
    }
    s.font =
        CreateFontFromSets(s.video, FontCharsAll, u"DejaVu Sans", 12, true, 0.25f, 2.0f, ColorTable[0], ColorTable[4]);
    vzTextureDesc desc;
    desc.width = desc.height = desc.allocWidth = desc.allocHeight = 32;
    desc.mipLevels = 1;
    s.sprite = s.video->CreateTexture(desc);
    std::vector<uint32_t> white(32 * 32, 0xFFFFFFFFu);
    s.sprite->UpdateFromMemory(vzIntRect{0, 0, 32, 32}, 0, white.data(), 32 * 4, 0);
    // The codes run from 'A' (65) to 'z' (122), 58 in a row, then start again: i = 58 gives 'A'
    // and i = 99 gives 'j'.
    for (int i = 0; i < 100; ++i) s.line.push_back(static_cast<char16_t>(u'A' + i % 58));

    // The raw path's quads: the same positions and texels the 2D layer writes for one frame.
    const int quads = kGlyphs + kSprites;
    // A vertex takes 20 bytes: two position floats, a 4-byte colour at offset 8 and two texture
    // floats at offset 12, the offsets used in the declaration below. 7,000 quads make 28,000
    // vertices and 42,000 indices.
    s.vb = s.video->CreateVertexBuffer(20, quads * 4, false, true);
    s.ib = s.video->CreateIndexBuffer(quads * 6, quads * 4, false, true);
    auto* v = static_cast<vzSpriteVertex*>(s.vb->Lock(0, quads * 4, 0));
    auto* idx = static_cast<uint16_t*>(s.ib->Lock(0, quads * 6, 0));
    if (v == nullptr || idx == nullptr) return false;
    for (int q = 0; q < quads; ++q) {
        const bool glyph = q < kGlyphs;
        vzTexture* t = glyph ? s.font->glyphs.at(s.line[static_cast<size_t>(q % 100)]).texture : s.sprite;
        const vzGlyph g =
            glyph ? s.font->glyphs.at(s.line[static_cast<size_t>(q % 100)]) : vzGlyph{t, 0, 0, 32, 32, 32};
        // Columns are 8 pixels apart and rows 12, wrapping at 600. Quad 5000 is on row 50, and 50
        // * 12 % 600 = 0, so the sprites start again at the top left, as they do in
        // BM_SpriteRenderer.
        const float px = static_cast<float>((q % 100) * 8), py = static_cast<float>((q / 100) * 12 % 600);
        const float w = g.right - g.left, h = g.bottom - g.top;
        const float xs[4] = {px, px, px + w, px + w}, ys[4] = {py, py + h, py + h, py};
        const float us[4] = {g.left, g.left, g.right, g.right}, vs[4] = {g.top, g.bottom, g.bottom, g.top};
        for (int k = 0; k < 4; ++k) {
            // Pixels become clip space: x 0 and 800 give -1 and 1, y 0 and 600 give 1 and -1. The
            // half texel follows Direct3D 9, whose pixel centres lie on whole coordinates: u = 0
            // in a 32-wide texture becomes 0.5 / 32, the centre of the first texel instead of its
            // edge.
            v[q * 4 + k] = vzSpriteVertex{xs[k] / 400 - 1, 1 - ys[k] / 300, 0xFFFFFFFFu, (us[k] + 0.5f) / t->GetWidth(),
                                          (vs[k] + 0.5f) / t->GetHeight()};
        }
        // Two triangles, clockwise on screen, over corners listed from top left down and round to
        // top right. The indices stay 0 to 3 in each quad, so a draw has to pass the quad's first
        // vertex.
        const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
        for (int k = 0; k < 6; ++k) idx[q * 6 + k] = order[k];
        s.quadTextures.push_back(t);
    }
    s.vb->Unlock();
    s.ib->Unlock();
    s.declaration = s.video->CreateVertexDeclaration(
        {vzVertexElement{0, 0, 1, 0, 0, 0}, vzVertexElement{0, 8, 4, 0, 10, 0}, vzVertexElement{0, 12, 1, 0, 5, 0}});
    return true;
}

// Seconds per frame; 0 until the benchmark has run, which is how main notices a skipped or
// filtered one.
double g_layerFrame = 0;
double g_rawFrame = 0;

// The library may call this several times with different iteration counts; the last run's average
// stays in g_layerFrame.
void BM_SpriteRenderer(benchmark::State& state) {
    Setup& s = *g_setup;
    if (!s.ok) {
        state.SkipWithError("no device or data");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        s.video->BeginScene();
        s.renderer->SetVirtualSize(800, 600);
        for (int row = 0; row < kGlyphs / 100; ++row) {
            s.renderer->DrawTextAt(s.line, s.font, vzVec2{0, static_cast<float>(row * 12 % 600)}, ColorTable[0],
                                   SpriteShaderAlpha, false);
        }
        for (int i = 0; i < kSprites; ++i) {
            s.renderer->DrawSpriteAt(s.sprite, vzRect{0, 0, 32, 32},
                                     vzVec2{static_cast<float>(i % 100 * 8), static_cast<float>(i / 100 * 12)},
                                     ColorTable[0], SpriteShaderAlpha);
        }
        s.renderer->ResetScale();
        s.video->EndScene();
        // Waits for the GPU, so the time covers the drawing and not just the queuing of commands.
        glFinish();
        ++frames;
    }
    g_layerFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}
BENCHMARK(BM_SpriteRenderer)->Unit(benchmark::kMillisecond);

void BM_RawDevicePath(benchmark::State& state) {
    Setup& s = *g_setup;
    if (!s.ok) {
        state.SkipWithError("no device or data");
        return;
    }
    // The same shader with a variable block of its own.
    SpriteShaderAlpha->SetParent(&s.block);
    const vzMatrix world;
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        s.video->BeginScene();
        s.video->SetStreamSource(0, s.vb);
        s.video->SetIndices(s.ib);
        s.video->SetVertexDeclaration(s.declaration);
        for (size_t q = 0; q < s.quadTextures.size(); ++q) {
            s.block.SetTexture(s.tex0Id, s.quadTextures[q]);
            s.block.SetMatrix(s.worldId, &world.m[0][0]);
            s.video->SetShader(SpriteShaderAlpha, 0, 0);
            // Quad 2 reads indices 12 to 17 and adds 8 to each, reaching vertices 8 to 11.
            s.video->DrawIndexed(static_cast<int32_t>(q * 6), 6, static_cast<int32_t>(q * 4), 4, 4);
        }
        s.video->EndScene();
        glFinish();
        ++frames;
    }
    g_rawFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    // Gives the shader back to the renderer, whose draws use it too; s.block also dies with main's
    // setup, so the shader must not keep pointing at it.
    SpriteShaderAlpha->SetParent(s.renderer);
}
BENCHMARK(BM_RawDevicePath)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Setup setup;
    setup.ok = Prepare(setup);
    if (setup.ok) {
        setup.worldId = setup.block.Declare(u"World", kShaderVarMatrix, false);
        setup.tex0Id = setup.block.Declare(u"Tex0", kShaderVarTexture, false);
    }
    g_setup = &setup;
    benchmark::RunSpecifiedBenchmarks();
    if (g_layerFrame > 0 && g_rawFrame > 0) {
        std::printf("2D layer: %.1f frames/s, raw device path: %.1f frames/s (%d glyphs + %d sprites a frame)\n",
                    1.0 / g_layerFrame, 1.0 / g_rawFrame, kGlyphs, kSprites);
        std::printf("2D layer / raw device path frame time ratio: %.2f (goal <= 1.5)\n", g_layerFrame / g_rawFrame);
    }
    benchmark::Shutdown();
    // Prepare makes the video object before the others, so without it there is nothing to delete
    // here. The others were made through it, so it goes last, and the window after it. Pointers
    // that Prepare did not reach are null, which delete accepts.
    if (setup.video != nullptr) {
        delete setup.font;
        delete setup.sprite;
        delete setup.declaration;
        delete setup.vb;
        delete setup.ib;
        delete setup.renderer;
        delete setup.video;
    }
    DestroyGLWindow(setup.window);
    FileSources::Instance().Clear();
    return 0;
}
