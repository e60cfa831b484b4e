// Arbitrary bytes as a ".VZL" file: loading ends in texts or a logged failure, bounded by the
// file's size.
#include <cstddef>
#include <cstdint>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/Fuzz.VZL", data, size);
    vzLanguageTable table;
    vzLanguage language = vzLanguage::Load(u"fuzz.vzl", table);
    if (table.size() > size / 8) __builtin_trap();
    language.Get(1);
    return 0;
}
