// Fonts: the HUD font is Debian's DejaVu Sans, copied under the game's own name.
#include <fstream>
#include <iterator>

#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {
constexpr const char* kHudSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}  // namespace

void WriteFonts(Output& out) {
    std::ifstream in(kHudSource, std::ios::binary);
    if (!in) {
        out.errors.push_back(std::string("missing ") + kHudSource + " (package fonts-dejavu-core)");
        return;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vzFileWriter writer(u"Fonts\\HUD Font.TTF");
    if (!writer.IsOpen()) {
        out.errors.push_back("cannot write Fonts\\HUD Font.TTF");
        return;
    }
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace demodata
