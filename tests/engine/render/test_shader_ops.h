// Shader objects for the driver's tests: a fixed number of fragments per pass, each of which runs
// a callback (which binds device shaders and constants for pixel tests).
#pragma once

#include <functional>

#include "engine/d3d9/d3d9_video.h"

namespace testshader {

struct Shader {
    D3D9Video* video = nullptr;
    int fragments = 1;
    int styleIndex = -2;
    std::function<void(int)> apply;
    int applied = 0;
    vzShaderVars* parent = nullptr;
};

inline Shader* Of(vzShader* s) { return reinterpret_cast<Shader*>(s); }
inline vzShader* Handle(Shader* s) { return reinterpret_cast<vzShader*>(s); }

inline void Install() {
    vzShaderObjectOps ops;
    ops.create = [](vzRenderDevice* device, const vzString&) -> vzShader* {
        auto* s = new Shader;
        s->video = dynamic_cast<D3D9Video*>(device);
        device->AddShader(Handle(s));
        return Handle(s);
    };
    ops.destroy = [](vzShader* shader) {
        Shader* s = Of(shader);
        s->video->RemoveShader(shader);
        delete s;
    };
    ops.styleIndexFromId = [](vzShader* shader, uint32_t id) { return id == 0 ? -2 : Of(shader)->styleIndex; };
    ops.beginPass = [](vzShader*, int32_t, int32_t) {};
    ops.fragmentCount = [](vzShader* shader, int32_t, int32_t) { return Of(shader)->fragments; };
    ops.applyFragment = [](vzShader* shader, int32_t, int32_t i, int32_t) {
        ++Of(shader)->applied;
        if (Of(shader)->apply) Of(shader)->apply(i);
    };
    ops.setParent = [](vzShader* shader, vzShaderVars* block) { Of(shader)->parent = block; };
    SetShaderObjectOps(ops);
}

// Installs the test objects for a test's lifetime and gives back the ones installed before.
struct Scope {
    vzShaderObjectOps saved = ShaderObjectOps();
    Scope() { Install(); }
    ~Scope() { SetShaderObjectOps(saved); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace testshader
