// Meshes on the real driver: a hidden 32 x 32 window, the demo effects in a temporary data
// folder, a 32 x 32 render target read back after each frame, and helpers that write ".VZM"
// files of clip-space quads (View and Proj are the identity).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_writer.h"
#include "engine/render/model_instance.h"
#include "platform/win32/window.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"
#include "tests/support/video_device.h"

namespace meshtest {

constexpr int kSize = 32;
constexpr uint32_t kBackground = 0xFF0000FFu;

using LogLines = testsupport::FullLogCapture;

using testsupport::AddFolderOnce;

// Position, normal, uv.
inline const std::vector<vzVertexElement> kLit = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}};

// A square of half size h around (x, y) at depth 0.5, clockwise on screen; its uv picks a white
// texel of the 64 x 64 placeholder.
inline void AppendQuad(vzMeshFileGeometry& g, float x, float y, float h) {
    if (g.streams.empty()) g.streams.push_back({false, 32, {}});
    const int32_t first = g.vertexCount;
    const float corners[4][2] = {{x - h, y - h}, {x - h, y + h}, {x + h, y + h}, {x + h, y - h}};
    for (const auto& c : corners) AppendFloats(g.streams[0].bytes, {c[0], c[1], 0.5f, 0, 0, -1, 1.5f / 64, 0.5f / 64});
    g.vertexCount += 4;
    for (int32_t i : {0, 1, 2, 0, 2, 3}) g.indices.push_back(first + i);
}

inline vzMeshFileMaterial LitMaterial(const char16_t* effect, const char16_t* texture = u"Missing.TGA") {
    vzMeshFileMaterial m;
    m.effect = effect;
    m.params.push_back({u"DiffuseTex", 1, texture, {}});
    return m;
}

// Effects of the demo programs that draw in other passes.
inline std::string EffectInPass(int pass, const char* vertex = "vzMesh_Lit.vsh") {
    return std::string("<Effect><Style Name=\"\"><Technique DetailID=\"0\"><Pass Index=\"") + std::to_string(pass) +
           "\"><Fragment VShader=\"" + vertex + "\" PShader=\"vzMesh_Lit.psh\"/></Pass></Technique></Style></Effect>";
}

class MeshDevice : public testsupport::HeadlessWindowTest<kSize, kSize> {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(folder.Path());
        testsupport::PutDemoShaders(folder);
        folder.Put("Shaders/Pass3.VZS", EffectInPass(3));
        AddFolderOnce(ShaderResources(), u"Shaders");
        AddFolderOnce(TextureResources(), u"Textures");
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kSize, kSize, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        SetMeshVideo(&video);

        target = testsupport::CreatePictureTarget(video, kSize, kSize);
        ASSERT_NE(target, nullptr);

        // The world's variables: identity view and projection, white light from the ambient term.
        const int32_t view = globals.Declare(u"View", kShaderVarMatrix, false);
        const int32_t proj = globals.Declare(u"Proj", kShaderVarMatrix, false);
        globals.SetMatrix(view, identity.m[0]);
        globals.SetMatrix(proj, identity.m[0]);
        globals.SetValue(globals.Declare(u"LightDir", kShaderVarBytes, false), lightDir, 12);
        globals.SetValue(globals.Declare(u"LightDiffuse", kShaderVarBytes, false), black, 16);
        globals.SetValue(globals.Declare(u"LightAmbient", kShaderVarBytes, false), white, 16);
    }

    void TearDown() override {
        delete target;
        SetMeshVideo(nullptr);
        FileSources::Instance().Clear();
    }

    void Begin() {
        video.BeginScene();
        video.PushRenderTarget(target);
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 1, 1}, 1.0f, 0);
    }

    std::vector<uint32_t> End() {
        video.PopRenderTarget();
        video.EndScene();
        std::vector<int32_t> pixels;
        EXPECT_TRUE(video.ReadRenderTarget(target, pixels));
        return std::vector<uint32_t>(pixels.begin(), pixels.end());
    }

    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y * kSize + x)]; }
    static int CountOf(const std::vector<uint32_t>& p, uint32_t value) {
        return static_cast<int>(std::count(p.begin(), p.end(), value));
    }

    void PutMesh(const std::string& name, const vzMeshFile& file) {
        demodata::MemoryWriter w;
        WriteMesh(w, file);
        folder.Put(name, std::string(w.Bytes().begin(), w.Bytes().end()));
    }

    TempFolder folder;
    D3D9Video video;
    vzTexture* target = nullptr;
    vzShaderVars globals;
    vzMatrix identity;
    float lightDir[3] = {0, 0, 1};
    float black[4] = {0, 0, 0, 0};
    float white[4] = {1, 1, 1, 1};
};

}  // namespace meshtest
