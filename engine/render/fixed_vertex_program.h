// Fixed-function vertex programs: a "...VZLS" XML file naming the lights, fog, specular and
// texture-coordinate sources of the fixed pipeline,
//     <Root Lighting="1"><Stage TexCoordSource="1.CamSpaceReflection"/><Fogging/><Specular/>
//      <Light Type="Directional" Ambient="LightAmb" Diffuse="LightDif" Specular="LightSpec"
//             Direction="LightDir"/></Root>
// Apply takes the transforms, material, fog colour and light values from shader variables by
// well-known names and sends the device only what changed since the last fixed-function draw
// (the record of what was sent is process-wide, shared by every fixed-function program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/render_device.h"

constexpr int32_t kFixedLightUnknown = 0x7FFFFFFF;
constexpr size_t kMaxFixedLights = 8;

struct vzFixedLight {
    int32_t type = kFixedLightUnknown;  // 1 point, 2 spot, 3 directional
    int32_t ambient = -1;  // shader-variable ids, -1 when not given
    int32_t diffuse = -1;
    int32_t specular = -1;
    int32_t direction = -1;
};

class vzFixedVertexProgram : public vzVertexProgram {
public:
    explicit vzFixedVertexProgram(vzRenderDevice* video);
    // Reads the file through the file sources ("%s contains errors" at level 1 on a parse error).
    vzFixedVertexProgram(vzRenderDevice* video, const vzString& resolvedName);

    void LoadFromMemory(const vzString& resolvedName, const char* bytes, size_t count);
    void Apply(const vzShaderVars* block, vzBindingCache& cache) override;

    // Start-element handler of the XML reader (user data: the program). A file names at most
    // 8 lights: further Light elements are ignored (logged).
    static void OnElement(void* user, const char* name, const char** attributes);

    vzRenderDevice* video = nullptr;
    std::vector<vzFixedLight> lights;
    bool lighting = false;
    bool fogging = false;
    bool specular = false;
    std::vector<int32_t> stageSources;  // TEXCOORDINDEX per stage (index | generation flags)
};

// After a device reset: the stored matrices become identity and are sent again by the next Apply.
void ResetFixedFunctionState();

// The shader compiler's maker of fixed-function vertex programs (for "...VZLS" files).
vzVertexProgram* MakeFixedVertexProgram(vzRenderDevice* video, const vzString& resolvedName);
