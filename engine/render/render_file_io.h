// What the render library's readers, writers and programs share: vectors in the model and
// skeleton files (three little-endian floats), the most vertex streams a mesh binds, and the
// texture a shader variable holds.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/stream.h"
#include "engine/render/shader_vars.h"

namespace vzrender {

// The most vertex streams a mesh part binds.
constexpr int32_t kMaxStreams = 16;

inline vzVec3 ReadVec3(vzStream& s) {
    vzVec3 v;
    v.x = s.ReadFloat();
    v.y = s.ReadFloat();
    v.z = s.ReadFloat();
    return v;
}

inline void WriteVec3(vzOutStream& out, const vzVec3& v) {
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

// The texture of a texture variable; null for any other kind.
inline vzTexture* TextureOf(const vzShaderVariable* v) { return v->type == kShaderVarTexture ? v->Texture() : nullptr; }

}  // namespace vzrender
