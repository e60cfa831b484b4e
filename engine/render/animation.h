// A keyframed motion clip of a skinned body, read from a ".VZA" file: named tracks (one per bone)
// and keys, each with a duration and one pose (position and rotation) per track.
//
// ".VZA" (little-endian; narrow strings are an int32 count and one byte per character):
//   matrix layout: "VZ2", int32 0x100000, int32 tracks T, T names, int32 keys K, then per key a
//                  float duration and T row-major 4x4 matrices (rotation; position in row 3);
//   pose layout:   "VZ2", int32 other than 0x100000, int32 version 0x100000, int32 unused,
//                  float full length, float unused, int32 T, T x {name, 28 unused bytes},
//                  int32 K, then per key a float duration and T x {3 floats position,
//                  4 floats quaternion x, y, z, w}.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/string.h"

class vzStream;

struct vzTrackPose {
    vzVec3 position;
    vzQuat rotation;
};

struct vzAnimationKey {
    float duration = 0.0f;  // seconds
    vzArray<vzTrackPose> poses;  // one per track
};

class vzAnimation {
public:
    static constexpr int32_t MatrixLayoutMarker = 0x100000;
    static constexpr int32_t PoseLayoutVersion = 0x100000;

    // Reads the file of the same base name with the extension ".VZA" (the name's last four
    // characters are replaced). A missing file leaves the clip empty without a log line; a short
    // file logs "Failed loading animation %s" when log is set; a foreign file, a wrong version or
    // damaged counts are refused with a log line and leave the clip empty.
    vzAnimation(const vzString& fileName, bool log);

    // The loop length (all keys but the last) when loop is set, else the full length.
    float GetLength(bool loop) const { return loop ? loopLength_ : fullLength_; }

    // Interpolates track t from key k toward the next key (key 0 after the last when wrap is
    // set; the key itself when there is no next key) by time / the key's duration, clamped to
    // 0..1. A key without duration gives factor 1, or 0 at time 0. A track or key out of range
    // gives position 0 and the identity rotation.
    void SampleKey(int32_t track, int32_t key, float time, vzVec3& position, vzQuat& rotation, bool wrap) const;

    // The track's position in the first and in the last key (0 without keys).
    void GetTrackEnds(int32_t track, vzVec3& first, vzVec3& last) const;

    // The first track whose name equals name exactly, or -1.
    int32_t FindTrack(const vzString& name) const;

    int32_t TrackCount() const { return trackNames_.Count(); }
    int32_t KeyCount() const { return keys_.Count(); }
    const vzArray<vzString>& TrackNames() const { return trackNames_; }
    const vzArray<vzAnimationKey>& Keys() const { return keys_; }

private:
    bool ReadMatrixLayout(vzStream& s);
    bool ReadPoseLayout(vzStream& s);
    void MakeEmpty();

    vzArray<vzString> trackNames_;
    float fullLength_ = 0.00001f;
    float loopLength_ = 0.00001f;
    vzArray<vzAnimationKey> keys_;
};
