// The video driver's overhead: 2,000 small indexed batches per frame with a changing constant and
// alternating textures, through D3D9Video and through raw GL calls in the same program (each in
// its own GL context on the same window). Prints the ratio of the two frame times.
//
// Fairness: both sides make the same GL work per batch (one constant upload, one texture bind, one
// indexed draw). The raw side keeps the same kind of shadows the driver must keep (the last
// constant value and the bound texture) and sends only what changed, as the driver does. The
// software GL driver allocates and frees its per-draw memory on the main heap every frame; main()
// pins the C library's heap thresholds so that neither side hands those pages back to the system
// and faults them in again every frame (left adaptive, that choice depends on earlier allocations
// and made whichever side it hit about three times slower).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <malloc.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "tests/engine/render/fake_shader.h"

namespace {

constexpr int kBatches = 2000;
constexpr int kSize = 64;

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
layout(binding = 0) uniform sampler2D s0;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(s0, vec2(0.5)); }
)";

const char* kRawVertexGlsl = R"(#version 450
layout(location = 0) in vec4 inPos;
layout(location = 0) uniform vec4 offset;
void main() { gl_Position = inPos + offset; }
)";

struct Batch {
    D3D9Video* video = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    vzShaderVariable* constant = nullptr;
};
Batch g_batch;

struct Setup {
    HWND window = nullptr;
    SDL_GLContext layerContext = nullptr;
    SDL_GLContext rawContext = nullptr;
    D3D9Video* video = nullptr;
    vzVertexBuffer* vb = nullptr;
    vzIndexBuffer* ib = nullptr;
    vzVertexDeclaration* declaration = nullptr;
    vzTexture* textures[2] = {};
    vzShader* shader = nullptr;
    vzShaderVariable constant;
    float offset[4] = {};
    // Raw GL objects.
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, glTextures[2] = {};
    bool ok = false;
};
Setup* g_setup = nullptr;

float VertexData(int i) {
    static const float quad[16] = {-0.01f, 0.01f,  0.5f, 1, 0.01f, 0.01f,  0.5f, 1,
                                   -0.01f, -0.01f, 0.5f, 1, 0.01f, -0.01f, 0.5f, 1};
    return quad[i];
}

// The batch's shader object: one fragment that binds the device shaders and the offset.
testshader::Shader g_batchShader(nullptr);

GLuint Compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool Prepare(Setup& s) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    s.window = CreateGLWindow("video bench", kSize, kSize, false);
    if (s.window == nullptr) return false;
    s.video = new D3D9Video();
    std::vector<vzTexture*> none;
    s.video->InitWithHandle(s.window, false, kSize, kSize, none);
    if (D3D9VideoTesting::Device(*s.video) == nullptr) return false;
    s.layerContext = SDL_GL_GetCurrentContext();
    g_batch.video = s.video;
    if (FAILED(D3D9CreateVertexShaderFromGLSL(D3D9VideoTesting::Device(*s.video), kVertexGlsl, {{0, 0, 0}}, 1,
                                              &g_batch.vs)) ||
        FAILED(D3D9CreatePixelShaderFromGLSL(D3D9VideoTesting::Device(*s.video), kPixelGlsl, 0, &g_batch.ps))) {
        return false;
    }
    s.constant.type = kShaderVarBytes;
    s.constant.pointer = s.offset;
    s.constant.sizeAndFlags = 16;
    g_batch.constant = &s.constant;
    s.vb = s.video->CreateVertexBuffer(16, 4, false, true);
    auto* v = static_cast<float*>(s.vb->Lock(0, 4, 0));
    for (int i = 0; i < 16; ++i) v[i] = VertexData(i);
    s.vb->Unlock();
    s.ib = s.video->CreateIndexBuffer(6, 4, false, true);
    s.ib->Lock(0, 6, 0);
    const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) *s.ib->Element(i) = order[i];
    s.ib->Unlock();
    s.declaration = s.video->CreateVertexDeclaration({vzVertexElement{0, 0, 3, 0, 0, 0}});
    g_batchShader.apply = [](int) {
        g_batch.video->SetVertexShader(g_batch.vs);
        g_batch.video->SetPixelShader(g_batch.ps);
        g_batch.video->SetVertexConstants(0, 1, g_batch.constant);
    };
    s.shader = &g_batchShader;
    vzTextureDesc desc;
    desc.width = desc.height = desc.allocWidth = desc.allocHeight = 4;
    desc.mipLevels = 1;
    for (int t = 0; t < 2; ++t) {
        s.textures[t] = s.video->CreateTexture(desc);
        if (s.textures[t] == nullptr) return false;
    }

    s.rawContext = SDL_GL_CreateContext(s.window->window);
    if (s.rawContext == nullptr) return false;
    SDL_GL_MakeCurrent(s.window->window, s.rawContext);
    s.program = glCreateProgram();
    glAttachShader(s.program, Compile(GL_VERTEX_SHADER, kRawVertexGlsl));
    glAttachShader(s.program, Compile(GL_FRAGMENT_SHADER, kPixelGlsl));
    glLinkProgram(s.program);
    glCreateVertexArrays(1, &s.vao);
    glCreateBuffers(1, &s.vbo);
    glCreateBuffers(1, &s.ibo);
    float data[16];
    for (int i = 0; i < 16; ++i) data[i] = VertexData(i);
    glNamedBufferData(s.vbo, sizeof(data), data, GL_STATIC_DRAW);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    glNamedBufferData(s.ibo, sizeof(indices), indices, GL_STATIC_DRAW);
    glVertexArrayVertexBuffer(s.vao, 0, s.vbo, 0, 16);
    glVertexArrayElementBuffer(s.vao, s.ibo);
    glEnableVertexArrayAttrib(s.vao, 0);
    glVertexArrayAttribFormat(s.vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(s.vao, 0, 0);
    glCreateTextures(GL_TEXTURE_2D, 2, s.glTextures);
    for (GLuint t : s.glTextures) {
        glTextureStorage2D(t, 1, GL_RGBA8, 4, 4);
        glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    SDL_GL_MakeCurrent(s.window->window, s.layerContext);
    return true;
}

double g_videoFrame = 0;
double g_rawFrame = 0;

void BM_VideoBatches(benchmark::State& state) {
    Setup& s = *g_setup;
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    SDL_GL_MakeCurrent(s.window->window, s.layerContext);
    D3D9Video& video = *s.video;
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        video.BeginScene();
        video.SetStreamSource(0, s.vb);
        video.SetIndices(s.ib);
        video.SetVertexDeclaration(s.declaration);
        for (int i = 0; i < kBatches; ++i) {
            s.offset[0] = static_cast<float>(i % 50) * 0.02f - 0.5f;
            ++s.constant.changeCount;
            video.SetStageTexture(0, s.textures[i & 1]);
            video.SetShader(s.shader, 0, 0);
            video.DrawIndexed(0, 6, 0, 4, 4);
        }
        video.EndScene();
        glFinish();
        ++frames;
    }
    g_videoFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}
BENCHMARK(BM_VideoBatches)->Unit(benchmark::kMillisecond);

void BM_RawGLBatches(benchmark::State& state) {
    Setup& s = *g_setup;
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    SDL_GL_MakeCurrent(s.window->window, s.rawContext);
    glViewport(0, 0, kSize, kSize);
    // Shadows of the constant and the bound texture, as the driver keeps them.
    float sentOffset[4];
    std::fill(std::begin(sentOffset), std::end(sentOffset), std::numeric_limits<float>::quiet_NaN());
    GLuint boundTexture = 0;
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        glUseProgram(s.program);
        glBindVertexArray(s.vao);
        for (int i = 0; i < kBatches; ++i) {
            const float offset[4] = {static_cast<float>(i % 50) * 0.02f - 0.5f, 0, 0, 0};
            if (std::memcmp(offset, sentOffset, sizeof offset) != 0) {
                std::memcpy(sentOffset, offset, sizeof offset);
                glUniform4fv(0, 1, offset);
            }
            if (s.glTextures[i & 1] != boundTexture) {
                boundTexture = s.glTextures[i & 1];
                glBindTextureUnit(0, boundTexture);
            }
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
        ++frames;
    }
    g_rawFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    SDL_GL_MakeCurrent(s.window->window, s.layerContext);
}
BENCHMARK(BM_RawGLBatches)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Fixed heap thresholds (see the top of the file): freed driver memory stays in the heap.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    Setup setup;
    setup.ok = Prepare(setup);
    g_setup = &setup;
    benchmark::RunSpecifiedBenchmarks();
    if (g_videoFrame > 0 && g_rawFrame > 0) {
        std::printf("D3D9Video / raw GL frame time ratio: %.2f (goal <= 1.5)\n", g_videoFrame / g_rawFrame);
    }
    benchmark::Shutdown();
    if (setup.video != nullptr) {
        SDL_GL_MakeCurrent(setup.window->window, setup.layerContext);
        setup.video->SetStreamSource(0, nullptr);
        setup.video->SetShader(nullptr, 0, 0);
        setup.video->SetVertexShader(nullptr);
        setup.video->SetPixelShader(nullptr);
        setup.video->ReleaseVertexShader(g_batch.vs);
        setup.video->ReleasePixelShader(g_batch.ps);
        delete setup.textures[0];
        delete setup.textures[1];
        delete setup.declaration;
        delete setup.vb;
        delete setup.ib;
        delete setup.video;
    }
    if (setup.rawContext != nullptr) SDL_GL_DeleteContext(setup.rawContext);
    DestroyGLWindow(setup.window);
    return 0;
}
