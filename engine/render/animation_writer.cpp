// The ".VZA" animation file writer.
#include "engine/render/animation_writer.h"

#include "engine/core/stream.h"

namespace {

// Only the count is shared by the two layouts, because the pose layout puts padding after each
// name.
void WriteTrackCount(vzOutStream& out, const std::vector<vzString>& tracks) {
    out.WriteInt(static_cast<int32_t>(tracks.size()));
}

}  // namespace

// The fields must follow the order in which vzAnimation::ReadMatrixLayout reads them, with each
// count ahead of its records, since nothing in the file marks where a field starts.
void WriteAnimationMatrices(vzOutStream& out, const std::vector<vzString>& tracks,
                            const std::vector<vzAnimationKeyDesc>& keys) {
    out.Write("VZ2", 3);
    out.WriteInt(vzAnimation::MatrixLayoutMarker);
    WriteTrackCount(out, tracks);
    for (const vzString& name : tracks) out.WriteString(name);
    out.WriteInt(static_cast<int32_t>(keys.size()));
    for (const vzAnimationKeyDesc& key : keys) {
        out.WriteFloat(key.duration);
        for (size_t t = 0; t < tracks.size(); ++t) {
            // The reader expects one pose per track in each key, so a key with 2 poses for 3
            // tracks gets a default pose for the third, and poses beyond the track count are
            // dropped.
            const vzTrackPose pose = t < key.poses.size() ? key.poses[t] : vzTrackPose{};
            vzMatrix m;
            m.FromQuatAndPosition(pose.rotation, pose.position);
            for (const auto& row : m.m)
                for (float v : row) out.WriteFloat(v);
        }
    }
}

void WriteAnimationPoses(vzOutStream& out, const std::vector<vzString>& tracks,
                         const std::vector<vzAnimationKeyDesc>& keys, float fullLength) {
    out.Write("VZ2", 3);
    out.WriteInt(0);  // anything but the matrix layout's marker
    out.WriteInt(vzAnimation::PoseLayoutVersion);
    out.WriteInt(0);  // not used
    // The caller's value is written unchecked against the key durations, and the reader uses it as
    // the clip's full length.
    out.WriteFloat(fullLength);
    out.WriteFloat(0.0f);  // not used
    WriteTrackCount(out, tracks);
    static const uint8_t padding[28] = {};
    for (const vzString& name : tracks) {
        out.WriteString(name);
        // The size must equal the number of bytes ReadPoseLayout skips after a name; otherwise the
        // next name would be read from the wrong place.
        out.Write(padding, sizeof(padding));
    }
    out.WriteInt(static_cast<int32_t>(keys.size()));
    for (const vzAnimationKeyDesc& key : keys) {
        out.WriteFloat(key.duration);
        for (size_t t = 0; t < tracks.size(); ++t) {
            // Missing poses are filled in here too, which keeps each key at 4 + 28 bytes per
            // track.
            const vzTrackPose pose = t < key.poses.size() ? key.poses[t] : vzTrackPose{};
            out.WriteFloat(pose.position.x);
            out.WriteFloat(pose.position.y);
            out.WriteFloat(pose.position.z);
            out.WriteFloat(pose.rotation.x);
            out.WriteFloat(pose.rotation.y);
            out.WriteFloat(pose.rotation.z);
            out.WriteFloat(pose.rotation.w);
        }
    }
}

bool WriteAnimationFile(const vzString& fileName, const std::vector<vzString>& tracks,
                        const std::vector<vzAnimationKeyDesc>& keys) {
    vzFileWriter writer(fileName);
    if (!writer.IsOpen()) return false;
    WriteAnimationMatrices(writer, tracks, keys);
    return true;
}
