// Feeds arbitrary bytes to the shader blob reader (the device reads blobs it is handed): it must
// reject or accept without reading out of bounds, and what it accepts must write back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/d3dx/shader_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzshader::Blob blob;
    if (!qzshader::ReadBlob(data, size, blob)) return 0;
    const std::vector<uint8_t> again = qzshader::WriteBlob(blob);
    if (again.size() != size) std::abort();
    qzshader::Blob reread;
    if (!qzshader::ReadBlob(again.data(), again.size(), reread) || !(reread == blob)) std::abort();
    return 0;
}
