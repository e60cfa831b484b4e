// Writes ".VZSK" skeleton files (skeleton.h) for the demo data and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/skeleton.h"

class vzOutStream;

// The bone trees in the layout of the given version (1 to 4; see skeleton.h): names and child
// counts always, the other fields of vzBone as the version holds them.
void WriteSkeleton(vzOutStream& out, int32_t version, const std::vector<vzBone>& nodes);
// False when the file could not be created.
bool WriteSkeletonFile(const vzString& fileName, int32_t version, const std::vector<vzBone>& nodes);
