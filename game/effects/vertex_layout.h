// The vertex element types and usages the effects declare their vertices with, and the primitive
// type they draw (the Direct3D 9 values the video driver takes).
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace vzvertex {

// vzVertexElement::type
constexpr uint8_t kFloat1 = 0, kFloat2 = 1, kFloat3 = 2, kFloat4 = 3, kColour = 4;
// vzVertexElement::usage
constexpr uint8_t kUsagePosition = 0, kUsageNormal = 3, kUsageTexCoord = 5, kUsageColour = 10;
// The draw calls' primitive type.
constexpr int32_t kTriangleList = 4;

// The colour as a kColour element: bytes A, R, G, B from the high one down, each channel
// truncated to 0..255.
inline uint32_t PackColour(const vzColour& c) {
    auto byte = [](float v) { return static_cast<uint32_t>(TruncateToInt(v * 255.0f)) & 0xFFu; };
    return (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

}  // namespace vzvertex
