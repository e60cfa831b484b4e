// The headless window, the windowed presentation parameters and the fixed-up vertex programs.
#include "tests/support/headless_window.h"

#include <cstdlib>

namespace testsupport {

// Makes a hidden window, its presentation parameters and GLSL text for vertex programs. The zero
// given to setenv keeps a driver the environment already names; it runs first because SDL reads
// the variable when its video starts.
HWND OpenHeadlessWindow(const char* title, int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return CreateGLWindow(title, width, height, false);
}

D3DPRESENT_PARAMETERS WindowedPresentParameters(HWND window, UINT width, UINT height) {
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

std::string FixedUpVertexGlsl(std::string_view declarations, std::string_view body, unsigned fixups) {
    std::string glsl = "#version 450\n";
    glsl += declarations;
    glsl += "layout(std140, binding = 2) uniform qz_VertexFixup { vec4 qz_PosFixup; vec4 qz_ClipPlane[6]; };\n";
    if (fixups & kFixupClipPlanes) glsl += "out float gl_ClipDistance[6];\n";
    glsl += "void main() {\n";
    glsl += body;
    // Taken from p as the body left it, before the steps below change it.
    if (fixups & kFixupClipPlanes)
        glsl += "    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(p, qz_ClipPlane[i]);\n";
    // Scaled by p.w so that the perspective divide leaves a constant offset.
    if (fixups & kFixupHalfPixel) glsl += "    p.xy += qz_PosFixup.xy * p.w;\n";
    // A z of 1 turns p.y into -p.y; 0 leaves it alone.
    if (fixups & kFixupFlipY) glsl += "    p.y -= 2.0 * qz_PosFixup.z * p.y;\n";
    // With w at 1, depths 0, 0.5 and 1 after the divide become -1, 0 and 1.
    if (fixups & kFixupDepth) glsl += "    p.z += qz_PosFixup.w * (p.z - p.w);\n";
    glsl += "    gl_Position = p;\n}\n";
    return glsl;
}

}  // namespace testsupport
