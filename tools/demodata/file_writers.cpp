// The writers of loose files the asset families share: effect texts, text files and textures.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/core/stream.h"
#include "engine/render/texture_writer.h"
#include "engine/core/string.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

// Builds one style per entry, in list order, each with a single technique and pass; an empty list
// gives just the empty Effect element. The strings go in verbatim, so they must already be valid
// as XML.
std::string EffectText(std::initializer_list<EffectStyle> styles) {
    std::string text = "<Effect>\n";
    for (const EffectStyle& s : styles) {
        // A space is added only before non-empty states, which must be whole attributes: A="1"
        // ends the tag as PShader="p" A="1"/>.
        text += std::string("  <Style Name=\"") + s.name + "\">\n    <Technique DetailID=\"0\">\n      <Pass Index=\"" +
                std::to_string(s.pass) + "\">\n        <Fragment VShader=\"" + s.vshader + "\" PShader=\"" + s.pshader +
                "\"" + (*s.states != '\0' ? " " : "") + s.states + "/>\n      </Pass>\n    </Technique>\n  </Style>\n";
    }
    return text + "</Effect>\n";
}

// A failed open is recorded in out.errors, so a caller may ignore the result, as WriteShaderFiles
// does.
bool WriteTextFile(const std::string& name, const std::string& text, Output& out) {
    vzFileWriter writer(WideFromNarrow(name.c_str()));
    if (!writer.IsOpen()) {
        out.errors.push_back("cannot write " + name);
        return false;
    }
    writer.Write(text.data(), static_cast<int32_t>(text.size()));
    return true;
}

bool CreateFolder(const std::string& name, Output& out) {
    // EEXIST counts as success, so a second run into the same folders works.
    if (mkdir(name.c_str(), 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot create " + name);
        return false;
    }
    return true;
}

void WriteShaderFiles(const std::vector<ShaderFile>& files, Output& out) {
    // Stopping here leaves one error for the folder instead of one per file.
    if (!CreateFolder("Shaders", out)) return;
    for (const ShaderFile& f : files) WriteTextFile(std::string("Shaders\\") + f.name, f.text, out);
}

bool SaveTexture(const vzString& name, const vzTextureFile& file, Output& out) {
    if (SaveTextureFile(name, file)) return true;
    out.errors.push_back("cannot write " + NarrowFromWide(name));
    return false;
}

}  // namespace demodata
