// Basic types of the device layer beside the vocabulary it shares with D3DX (result codes,
// pixel formats, declaration usages, the viewport): colours, vectors, matrices, rectangles and
// the reference-counted object base.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3d9_types.h"
#include "platform/win32/win32.h"

using INT = int32_t;
using D3DCOLOR = uint32_t;

struct D3DVECTOR {
    float x, y, z;
};

struct D3DCOLORVALUE {
    float r, g, b, a;
};

struct D3DMATRIX {
    float m[4][4];
};

// IUnknown, the base of every reference-counted object, comes from platform/win32/com.h.
