// The demo fixed-function program pair in "Shaders": a lit, fogged vertex program and a
// two-stage pixel program (texture x lit colour, then the texture factor blended by its alpha).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/stream.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

constexpr const char* kFixedVertex =
    "<Root Lighting=\"1\">\n"
    "  <Stage TexCoordSource=\"0\"/>\n"
    "  <Stage TexCoordSource=\"0.CamSpaceReflection\"/>\n"
    "  <Fogging/>\n"
    "  <Specular/>\n"
    "  <Light Type=\"Directional\" Ambient=\"LightAmbient\" Diffuse=\"LightDiffuse\" Specular=\"LightSpecular\""
    " Direction=\"LightDirection\"/>\n"
    "</Root>\n";

// Stage1 mixes by the factor's alpha: at 0.25 the colour is a quarter factor and three quarters
// Stage0's result, and at 0 the lit texture is unchanged. Its alpha operation passes Stage0's
// alpha through, so the factor never alters transparency.
constexpr const char* kFixedPixel =
    "<Root>\n"
    "  <Stage0 Texture=\"Texture0\" ColorOp=\"Modulate\" ColorArg1=\"Texture\" ColorArg2=\"Diffuse\""
    " AlphaOp=\"Modulate\" AlphaArg1=\"Texture\" AlphaArg2=\"Diffuse\"/>\n"
    "  <Stage1 ColorOp=\"Lerp\" ColorArg0=\"TFactor.Alpha\" ColorArg1=\"TFactor\" ColorArg2=\"Current\""
    " AlphaOp=\"SelectArg1\" AlphaArg1=\"Current\"/>\n"
    "</Root>\n";

}  // namespace

void WriteFixedPrograms(Output& out) {
    // The folder must exist before the files are opened; it may already be there, since
    // WriteShaderFiles creates the same one.
    if (mkdir("Shaders", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot create Shaders");
        return;
    }
    const std::pair<const char*, const char*> files[] = {
        {"Shaders\\vzMesh_FixedVertex.VZLS", kFixedVertex},
        {"Shaders\\vzMesh_FixedPixel.VZLS", kFixedPixel},
    };
    for (const auto& [name, text] : files) {
        vzFileWriter writer(WideFromNarrow(name));
        if (!writer.IsOpen()) {
            out.errors.push_back(std::string("cannot write ") + name);
            // A file that can't be opened doesn't stop the other, so both failures can be reported
            // in one run.
            continue;
        }
        // strlen leaves out the terminating zero, so the file ends with the newline after the
        // closing Root tag.
        writer.Write(text, static_cast<int32_t>(std::strlen(text)));
    }
}

}  // namespace demodata
