// Fixed-function pixel programs: a "...VZLS" XML file with one element per texture stage
//     <Root><Stage0 Texture="Tex0" ColorOp="Modulate" ColorArg1="Texture" ColorArg2="Diffuse"/></Root>
// turns pixel shaders off and programs the device's texture stages (colour and alpha operations,
// their three arguments, the result register) and binds each stage's texture variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/render_device.h"

// One texture stage; the defaults are those of a stage element without attributes.
struct vzTextureStage {
    int32_t texture = -1;  // shader-variable id of the stage's texture, -1 none
    int32_t resultArg = 1;  // D3DTSS_RESULTARG
    int32_t colorOp = 4;
    int32_t colorArg0 = 1;
    int32_t colorArg1 = 2;
    int32_t colorArg2 = 0;
    int32_t alphaOp = 4;
    int32_t alphaArg0 = 1;
    int32_t alphaArg1 = 2;
    int32_t alphaArg2 = 0;
};

// Direct3D 9 D3DTEXTUREOP of an operation keyword (longest matching beginning wins,
// case-insensitive); 0x7FFFFFFF when none matches.
uint32_t TextureOpFromName(const char* value);
// D3DTA source of an argument keyword (Current, Diffuse, Texture, Specular, TFactor, Temp);
// 0x7FFFFFFF when none matches.
uint32_t TextureArgFromName(const char* value);
// 0x20 for ".Alpha" and 0x10 for ".Complement" anywhere in the value (case-insensitive).
uint32_t ArgModifiersFromName(const char* value);

class vzFixedPixelProgram : public vzPixelProgram {
public:
    explicit vzFixedPixelProgram(vzRenderDevice* video);
    // Reads the file through the file sources ("%s contains errors" at level 1 on a parse error;
    // what was read before the error stays).
    vzFixedPixelProgram(vzRenderDevice* video, const vzString& resolvedName);

    void LoadFromMemory(const vzString& resolvedName, const char* bytes, size_t count);
    // True when the device has enough blend stages and simultaneous textures for the program.
    bool FitsDevice() const;

    void Apply(const vzShaderVars* block, vzBindingCache& cache) override;
    void UpdateTextures(const vzShaderVars* block, vzBindingCache& cache) override;

    // Start-element handler of the XML reader (user data: the program).
    static void OnElement(void* user, const char* name, const char** attributes);

    vzRenderDevice* video = nullptr;
    std::vector<vzTextureStage> stages;
};

// The shader compiler's maker: the program of a file, or null when it does not fit the device.
vzPixelProgram* MakeFixedPixelProgram(vzRenderDevice* video, const vzString& resolvedName);
