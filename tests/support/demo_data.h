// Demo data for tests that read it from a folder of their own: the generator's shader files,
// parts of a built data set, and the HUD font.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/core/resource_set.h"
#include "engine/core/string.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

// Writes the demo data's shader files (programs, effects, fixed-function programs) into the
// folder's "Shaders".
void PutDemoShaders(const TempFolder& folder);

// Copies files and whole folders of a built data set (e.g. QZ_DEMO_DATA) into the folder under
// the same relative names; a failure names the entry.
::testing::AssertionResult CopyDemoData(const TempFolder& folder, const std::string& data,
                                        std::initializer_list<const char*> entries);

// Adds the folder to the resource set's search folders unless it is there already.
void AddFolderOnce(vzResourceSet& set, const vzString& folder);

// A short 440 Hz tone as a WAV file at the folder's relative name.
void PutToneWav(const TempFolder& folder, const std::string& relative);

// The demo data's HUD font ("Fonts/HUD Font.TTF"), which is DejaVu Sans.
::testing::AssertionResult PutHudFont(const TempFolder& folder);

}  // namespace testsupport
