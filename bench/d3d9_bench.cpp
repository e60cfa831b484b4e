// The device layer's overhead: 2,000 small indexed batches per frame with a changing constant and
// texture, drawn through the Direct3D 9-shaped device and through plain GL calls on a context of
// their own. Prints the ratio of the two frame times (goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/support/headless_window.h"

namespace {

// Two self-contained renderers draw the same scene, Layer through the device and Raw through
// direct GL, sharing the quad data, the pixel shader and the per-batch offsets. Each has its own
// window and GL context, and its Init must succeed before Frame is called. Every Frame first makes
// its own context current, so the two can run in either order, and ends with glFinish, so the
// measured time includes finishing the drawing. main times both by hand for the printed ratio,
// then runs the registered benchmarks, which reach the same objects through g_layer and g_raw.
constexpr int kBatches = 2000;
// Batch i uses texture i % kTextures, so neighbouring batches never share a texture: batch 7 uses
// the last one and batch 8 is back at texture 0.
constexpr int kTextures = 8;
constexpr int kSize = 256;

// The half-pixel offset and the y-flip only: clip planes and the depth remap would add work the raw
// side does not do.
const std::string kLayerVertex =
    testsupport::FixedUpVertexGlsl(R"(layout(location = 0) in vec4 inPos;
layout(location = 0) out vec4 vTex;
layout(std140, binding = 0) uniform qz_VSConstants { vec4 c[1]; };
)",
                                   R"(    vec4 p = vec4(inPos.xy * 0.05 + c[0].xy, 0.5, 1.0);
    vTex = inPos;
)",
                                   testsupport::kFixupHalfPixel | testsupport::kFixupFlipY);

const char* kRawVertex = R"(#version 450
layout(location = 0) in vec4 inPos;
layout(location = 0) out vec4 vTex;
uniform vec4 offset;
void main() {
    gl_Position = vec4(inPos.xy * 0.05 + offset.xy, 0.5, 1.0);
    vTex = inPos;
}
)";

const char* kPixel = R"(#version 450
layout(location = 0) in vec4 vTex;
layout(binding = 0) uniform sampler2D s0;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(s0, vTex.xy); }
)";

// One vec4 per vertex, which gives the 16-byte stride passed on both sides. The xy part serves
// twice: scaled by 0.05 it is the position, and unscaled it is the texture coordinate.
const float kQuad[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
// Two triangles sharing the edge between vertices 1 and 2. The 16-bit type has to agree with
// D3DFMT_INDEX16 and GL_UNSIGNED_SHORT in the draw setup.
const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};

// Rises with every batch, so no two batches send the same constant. It runs from -0.9 at batch 0
// to about 0.899 at batch 1999, and the 0.05-wide quad still ends inside clip space, at about
// 0.949.
float OffsetX(int i) { return -0.9f + 0.0009f * static_cast<float>(i); }
// Climbs from -0.9 to about -0.101 over 1,000 batches, then starts again at batch 1000.
float OffsetY(int i) { return -0.9f + 0.0008f * static_cast<float>(i % 1000); }

struct Layer {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    SDL_GLContext context = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    std::vector<IDirect3DTexture9*> textures;

    bool Init() {
        window = testsupport::OpenHeadlessWindow("d3d9 bench", kSize, kSize);
        // A missing window also leaves d3d null, so the one check below covers both failures.
        d3d = window != nullptr ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
        if (d3d == nullptr) {
            return false;
        }
        D3DPRESENT_PARAMETERS params = testsupport::WindowedPresentParameters(window, kSize, kSize);
        if (FAILED(
                d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device))) {
            return false;
        }
        // The device's context is the one current right after CreateDevice. It has to be read
        // here, before Raw::Init makes another one current, because Frame and Release need it to
        // switch back.
        context = SDL_GL_GetCurrentContext();
        void* data = nullptr;
        device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, kQuad, sizeof kQuad);
        vb->Unlock();
        device->CreateIndexBuffer(sizeof kIndices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, kIndices, sizeof kIndices);
        ib->Unlock();
        // Position is four floats at offset 0 of stream 0, matching kQuad. The second element,
        // with stream 0xFF, is the end marker that closes the list.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
        device->CreateVertexDeclaration(elements, &declaration);
        D3D9CreateVertexShaderFromGLSL(device, kLayerVertex, {{D3DDECLUSAGE_POSITION, 0, 0}}, 1, &vs);
        D3D9CreatePixelShaderFromGLSL(device, kPixel, 0, &ps);
        for (int t = 0; t < kTextures; ++t) {
            IDirect3DTexture9* texture = nullptr;
            device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
            D3DLOCKED_RECT locked{};
            texture->LockRect(0, &locked, nullptr, 0);
            // Fills the 4x4 texels of 4 bytes, 64 bytes in all, with one value per texture, from 0
            // for the first to 0xE0 for the eighth. Raw::Init uploads the same values.
            std::memset(locked.pBits, 0x20 * t, 4 * 4 * 4);
            texture->UnlockRect(0);
            textures.push_back(texture);
        }
        return vs != nullptr && ps != nullptr;
    }

    void Frame() {
        SDL_GL_MakeCurrent(window->window, context);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        // State shared by all batches is set once per frame, so the loop repeats just the
        // constant, the texture and the draw.
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->SetStreamSource(0, vb, 0, 16);
        device->SetIndices(ib);
        for (int i = 0; i < kBatches; ++i) {
            const float offset[4] = {OffsetX(i), OffsetY(i), 0, 0};
            device->SetVertexShaderConstantF(0, offset, 1);
            device->SetTexture(0, textures[static_cast<size_t>(i % kTextures)]);
            // Four vertices and two triangles, which read the same six indices as the
            // glDrawElements call in Raw::Frame.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        }
        device->EndScene();
        glFinish();
    }

    void Release() {
        SDL_GL_MakeCurrent(window->window, context);
        // The last batch, 1999, leaves texture 7 bound; clearing the stage first means no texture
        // is released while still bound.
        device->SetTexture(0, nullptr);
        for (IDirect3DTexture9* texture : textures) {
            texture->Release();
        }
        // Objects made by the device go before the device, and the device before the d3d object
        // that created it. Listing them as IUnknown pointers lets one loop release the different
        // interface types.
        for (IUnknown* object : std::initializer_list<IUnknown*>{ps, vs, declaration, ib, vb, device, d3d}) {
            object->Release();
        }
        DestroyGLWindow(window);
    }
};

struct Raw {
    HWND window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    // -1 is what glGetUniformLocation returns for a name it does not find, and glUniform4f
    // silently ignores that location.
    GLint offsetLocation = -1;
    GLuint textures[kTextures] = {};
    GLuint framebuffer = 0;
    GLuint colour = 0;

    static GLuint Compile(GLenum type, const char* source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    bool Init() {
        window = testsupport::OpenHeadlessWindow("raw gl bench", kSize, kSize);
        if (window == nullptr) {
            return false;
        }
        context = SDL_GL_CreateContext(window->window);
        if (context == nullptr) {
            return false;
        }
        // GL calls act on the current context, so this must come before the first object is
        // created. The buffers, textures and vertex array are then set up by name, without binding
        // them.
        SDL_GL_MakeCurrent(window->window, context);
        program = glCreateProgram();
        GLuint vs = Compile(GL_VERTEX_SHADER, kRawVertex);
        GLuint fs = Compile(GL_FRAGMENT_SHADER, kPixel);
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        offsetLocation = glGetUniformLocation(program, "offset");
        glCreateBuffers(1, &vbo);
        glNamedBufferData(vbo, sizeof kQuad, kQuad, GL_STATIC_DRAW);
        glCreateBuffers(1, &ibo);
        glNamedBufferData(ibo, sizeof kIndices, kIndices, GL_STATIC_DRAW);
        // The vertex array records the attribute format, the vertex buffer with its stride, and
        // the index buffer. Frame therefore binds just this one object to have all the geometry in
        // place.
        glCreateVertexArrays(1, &vao);
        glVertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, 0, 0);
        glEnableVertexArrayAttrib(vao, 0);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, 16);
        glVertexArrayElementBuffer(vao, ibo);
        glCreateTextures(GL_TEXTURE_2D, kTextures, textures);
        for (int t = 0; t < kTextures; ++t) {
            // 4 x 4 texels x 4 bytes = 64. All four channels hold the same value, so the BGRA
            // order does not change the colour.
            std::vector<uint8_t> pixels(64, static_cast<uint8_t>(0x20 * t));
            glTextureStorage2D(textures[t], 1, GL_RGBA8, 4, 4);
            glTextureSubImage2D(textures[t], 0, 0, 0, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            // The layer side sets no sampler state, and Direct3D 9 starts with point filtering, so
            // nearest is the matching choice here.
            glTextureParameteri(textures[t], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTextureParameteri(textures[t], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        glCreateTextures(GL_TEXTURE_2D, 1, &colour);
        glTextureStorage2D(colour, 1, GL_RGBA8, kSize, kSize);
        // Drawing goes to this kSize-square texture instead of the window. Colour is the sole
        // attachment, which is why Frame clears colour alone.
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, colour, 0);
        return true;
    }

    void Frame() {
        SDL_GL_MakeCurrent(window->window, context);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glBindVertexArray(vao);
        for (int i = 0; i < kBatches; ++i) {
            glUniform4f(offsetLocation, OffsetX(i), OffsetY(i), 0, 0);
            glBindTextureUnit(0, textures[i % kTextures]);
            // With an index buffer in the vertex array, the null pointer means byte offset 0 in
            // that buffer.
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }

    // The GL objects are deleted while their context is current, then the context goes, and last
    // the window it was created on.
    void Release() {
        SDL_GL_MakeCurrent(window->window, context);
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteTextures(kTextures, textures);
        glDeleteTextures(1, &colour);
        glDeleteFramebuffers(1, &framebuffer);
        SDL_GL_DeleteContext(context);
        DestroyGLWindow(window);
    }
};

// Benchmark functions receive just the state, so main stores its two objects here before running
// them.
Layer* g_layer = nullptr;
Raw* g_raw = nullptr;

void BM_LayerFrame(benchmark::State& state) {
    for (auto _ : state) {
        g_layer->Frame();
    }
    // Items are batches, so the reported rate is batches per second.
    state.SetItemsProcessed(state.iterations() * kBatches);
}
BENCHMARK(BM_LayerFrame)->Unit(benchmark::kMillisecond);

void BM_RawGLFrame(benchmark::State& state) {
    for (auto _ : state) {
        g_raw->Frame();
    }
    state.SetItemsProcessed(state.iterations() * kBatches);
}
BENCHMARK(BM_RawGLFrame)->Unit(benchmark::kMillisecond);

// Returns the mean wall time of a frame; frames must be above zero because it is the divisor. The
// first call is left out of the timing.
template <class F>
double SecondsPerFrame(F frame, int frames) {
    frame();  // warm up: programs, vertex layouts
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        frame();
    }
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a driver already set in the environment. SDL reads the variable when video
    // starts, so this comes before either Init opens a window.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static Layer layer;
    static Raw raw;
    if (!layer.Init() || !raw.Init()) {
        std::fprintf(stderr, "d3d9_bench: no OpenGL 4.5 device\n");
        return 1;
    }
    g_layer = &layer;
    g_raw = &raw;
    // The ratio comes from these 20-frame runs, made before the benchmark flags are parsed, so a
    // filter on the command line does not affect it.
    double layerTime = SecondsPerFrame([] { g_layer->Frame(); }, 20);
    double rawTime = SecondsPerFrame([] { g_raw->Frame(); }, 20);
    std::printf("d3d9 layer: %.3f ms/frame, raw GL: %.3f ms/frame, ratio %.2f (goal <= 1.5)\n", layerTime * 1e3,
                rawTime * 1e3, layerTime / rawTime);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    raw.Release();
    layer.Release();
    return 0;
}
