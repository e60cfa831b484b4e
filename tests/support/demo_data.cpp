// Demo data copied into test folders.
#include "tests/support/demo_data.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/demodata/demo_set.h"

namespace testsupport {

namespace fs = std::filesystem;

void PutDemoShaders(const TempFolder& folder) {
    for (const demodata::ShaderFile& f : demodata::ShaderFiles()) folder.Put(std::string("Shaders/") + f.name, f.text);
}

::testing::AssertionResult CopyDemoData(const TempFolder& folder, const std::string& data,
                                        std::initializer_list<const char*> entries) {
    for (const char* entry : entries) {
        const fs::path to = folder / entry;
        std::error_code error;
        fs::create_directories(to.parent_path(), error);
        if (!error) fs::copy(fs::path(data) / entry, to, fs::copy_options::recursive, error);
        if (error) return ::testing::AssertionFailure() << entry << ": " << error.message();
    }
    return ::testing::AssertionSuccess();
}

void AddFolderOnce(vzResourceSet& set, const vzString& folder) {
    if (std::find(set.folders.begin(), set.folders.end(), folder) == set.folders.end()) set.AddFolder(folder);
}

::testing::AssertionResult PutHudFont(const TempFolder& folder) {
    std::error_code error;
    fs::create_directories(folder / "Fonts", error);
    if (!error) fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "Fonts/HUD Font.TTF", error);
    if (error) return ::testing::AssertionFailure() << "HUD font: " << error.message();
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
