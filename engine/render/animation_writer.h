// Writes ".VZA" animation files (animation.h) for the demo data and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/animation.h"

class vzOutStream;

// One key: its duration and one pose per track.
struct vzAnimationKeyDesc {
    float duration = 0.0f;
    std::vector<vzTrackPose> poses;
};

// The matrix layout: each pose as a row-major 4x4 matrix (rotation, position in row 3).
void WriteAnimationMatrices(vzOutStream& out, const std::vector<vzString>& tracks,
                            const std::vector<vzAnimationKeyDesc>& keys);
// The pose layout: the full length in the header, each pose as position and quaternion.
void WriteAnimationPoses(vzOutStream& out, const std::vector<vzString>& tracks,
                         const std::vector<vzAnimationKeyDesc>& keys, float fullLength);
// The matrix layout into a file; false when the file could not be created.
bool WriteAnimationFile(const vzString& fileName, const std::vector<vzString>& tracks,
                        const std::vector<vzAnimationKeyDesc>& keys);
