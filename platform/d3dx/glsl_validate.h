// Offline check of translated programs: parses GLSL 4.50 core with glslang and, for a vertex and
// a pixel program together, links them, so that tests and tools can verify the compiler's output
// without a GL context.
#pragma once

#include <string>

namespace qzshader {

// Either text may be empty (that stage is skipped). Returns true when everything parses (and
// links); otherwise false with glslang's messages in log.
bool ValidateGlsl(const std::string& vertex, const std::string& pixel, std::string& log);

}  // namespace qzshader
