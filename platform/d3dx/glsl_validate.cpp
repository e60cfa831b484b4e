/*
 * Parses each non-empty stage text with glslang and links the stages only while the log is still
 * empty, so the shared log serves as both message buffer and success flag.
 */
#include "platform/d3dx/glsl_validate.h"

#include <mutex>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

namespace qzshader {
namespace {

void AddStage(glslang::TShader& shader, glslang::TProgram& program, const std::string& text, EShLanguage language,
              std::string& log) {
    // setStrings keeps this pointer, not a copy, so the text must stay alive until parse has run.
    const char* s = text.c_str();
    shader.setStrings(&s, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientOpenGL, 450);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    if (!shader.parse(GetDefaultResources(), 450, false, EShMsgDefault)) log += shader.getInfoLog();
    program.addShader(&shader);
}

}  // namespace

bool ValidateGlsl(const std::string& vertex, const std::string& pixel, std::string& log) {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
    log.clear();
    // The program refers to the shaders by pointer, so they are declared first and thus destroyed
    // after it.
    glslang::TShader vs(EShLangVertex), ps(EShLangFragment);
    glslang::TProgram program;
    if (!vertex.empty()) AddStage(vs, program, vertex, EShLangVertex, log);
    if (!pixel.empty()) AddStage(ps, program, pixel, EShLangFragment, log);
    if (log.empty() && !program.link(EShMsgDefault)) log += program.getInfoLog();
    return log.empty();
}

}  // namespace qzshader
