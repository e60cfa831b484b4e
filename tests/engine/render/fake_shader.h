// A shader object for the driver's tests: a fixed number of fragments per pass, each of which
// runs a callback (which binds device shaders and constants for pixel tests).
#pragma once

#include <functional>
#include <string>

#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/render_device.h"
#include "engine/render/shader.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/support/quiet_video.h"

namespace testshader {

// Made on a driver, it enters the driver's shader list as an object with an effect does, so the
// driver deletes it when it is destroyed.
class Shader : public testsupport::QuietShader {
public:
    explicit Shader(vzRenderDevice* video_) : QuietShader(u"test.VZS"), video(video_) {
        if (video != nullptr) video->AddShader(this);
    }
    ~Shader() override {
        if (video != nullptr) video->RemoveShader(this);
    }

    int32_t StyleIndexFromId(int32_t id) const override { return id == 0 ? kCurrentStyle : styleIndex; }
    int32_t FragmentCount(int32_t, int32_t) const override { return fragments; }
    void ApplyFragment(int32_t, int32_t i, int32_t) override {
        ++applied;
        if (apply) apply(i);
    }

    vzRenderDevice* video = nullptr;
    int fragments = 1;
    int styleIndex = kCurrentStyle;
    std::function<void(int)> apply;
    int applied = 0;
};

inline Shader* Of(vzShader* s) { return dynamic_cast<Shader*>(s); }

// The device programs of a pixel test: a vertex program that reads a position, and a pixel
// program, each with one constant register; false when either does not compile.
inline bool MakePositionPrograms(D3D9Video& video, const std::string& vertexGlsl, const std::string& pixelGlsl,
                                 IDirect3DVertexShader9** vs, IDirect3DPixelShader9** ps) {
    IDirect3DDevice9* device = D3D9VideoTesting::Device(video);
    return D3D9CreateVertexShaderFromGLSL(device, vertexGlsl, {{D3DDECLUSAGE_POSITION, 0, 0}}, 1, vs) == D3D_OK &&
           D3D9CreatePixelShaderFromGLSL(device, pixelGlsl, 1, ps) == D3D_OK;
}

}  // namespace testshader
