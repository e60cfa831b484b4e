// Arbitrary bytes as "Data.VZP": the archive source and its entry streams must end in a failure
// or a read, never a crash, hang or huge allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/file_sources.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile(FuzzFolder() + "/Data.VZP", data, size);
    vzArchiveSource archive(u"DATA.VZP", FuzzFolder());
    std::vector<vzString> names;
    archive.Find(names, u"*", true, true);
    char buffer[4096];
    int opened = 0;
    for (const auto& [name, position] : archive.Entries()) {
        if (++opened > 16) break;
        archive.Exists(name);
        vzStreamPtr s = archive.OpenRead(name);
        if (!s) continue;
        for (int i = 0; i < 64 && s->Read(buffer, sizeof buffer) > 0; ++i) {}
        s->Seek(0, 0);
        s->ReadInt();
        s->Seek(0x7FFFFFFF, 0);  // far forward: skipped through a fixed buffer
        s->Seek(-4, 2);
        s->ReadString();
    }
    return 0;
}
