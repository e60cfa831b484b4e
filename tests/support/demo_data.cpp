// Demo data copied into test folders.
#include "tests/support/demo_data.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

namespace testsupport {

namespace fs = std::filesystem;

void PutDemoShaders(const TempFolder& folder) {
    for (const demodata::ShaderFile& f : demodata::ShaderFiles()) folder.Put(std::string("Shaders/") + f.name, f.text);
}

::testing::AssertionResult CopyDemoData(const TempFolder& folder, const std::string& data,
                                        std::initializer_list<const char*> entries) {
    for (const char* entry : entries) {
        // The entry is appended to both roots, so "Maps/a.txt" lands at Maps/a.txt and a folder
        // entry "Maps" becomes Maps itself.
        const fs::path to = folder / entry;
        std::error_code error;
        // The copy does not make missing parent folders, so a nested entry would fail without
        // this.
        fs::create_directories(to.parent_path(), error);
        // No overwrite option is given, so a file already at the target is an error; entries
        // copied before a failure stay.
        if (!error) fs::copy(fs::path(data) / entry, to, fs::copy_options::recursive, error);
        if (error) return ::testing::AssertionFailure() << entry << ": " << error.message();
    }
    return ::testing::AssertionSuccess();
}

void AddFolderOnce(vzResourceSet& set, const vzString& folder) {
    // BusyCity::Open adds its folders each time and Shut leaves them in the sets, so this check
    // stops a second Open adding them again.
    if (std::find(set.folders.begin(), set.folders.end(), folder) == set.folders.end()) set.AddFolder(folder);
}

::testing::AssertionResult PutHudFont(const TempFolder& folder) {
    std::error_code error;
    fs::create_directories(folder / "Fonts", error);
    if (!error) fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "Fonts/HUD Font.TTF", error);
    if (error) return ::testing::AssertionFailure() << "HUD font: " << error.message();
    return ::testing::AssertionSuccess();
}

void PutToneWav(const TempFolder& folder, const std::string& relative) {
    demodata::Pcm pcm;
    demodata::AddTone(pcm, 0.01f, 440.0f, 440.0f, 0.5f, 0.0f);
    demodata::MemoryWriter writer;
    demodata::WriteWav(writer, pcm);
    // A WAV holds zero bytes; building the string from the range keeps them.
    folder.Put(relative, std::string(writer.Bytes().begin(), writer.Bytes().end()));
}

}  // namespace testsupport
