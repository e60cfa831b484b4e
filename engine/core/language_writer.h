// Writes ".VZL" language files (language.h) for the demo data and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"

struct vzLanguageEntry {
    int32_t key;
    vzString text;
};

// kind 0: 8-bit texts (characters outside Windows-1252 become '?'); kind 1: 16-bit texts.
// False when the file could not be created.
bool WriteLanguageFile(const vzString& fileName, int32_t kind, const std::vector<vzLanguageEntry>& entries);
