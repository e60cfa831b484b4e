// Reading ".VZA" animation clips and sampling their keys.
#include "engine/render/animation.h"

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/stream.h"
#include "engine/render/camera.h"

namespace {

// Bytes a track name takes at least (its count).
constexpr int64_t kMinNameBytes = 4;
// Sixteen floats of 4 bytes.
constexpr int64_t kMatrixPoseBytes = 64;
// Seven floats of 4 bytes: three for the position, four for the quaternion.
constexpr int64_t kPosePoseBytes = 28;
constexpr int32_t kPoseTrackPadding = 28;

// A count read from the file fits when count records of at least recordBytes each fit in what
// the stream still holds.
bool CountFits(vzStream& s, int32_t count, int64_t recordBytes) {
    if (count < 0) return false;
    const int64_t remaining = s.Remaining();
    if (remaining < 0) return false;
    // The count is widened before the multiplication, so a damaged one cannot wrap to a small
    // product in 32 bits. The callers check before they resize an array: 1000 names of at least 4
    // bytes need 4000 bytes left in the stream.
    return static_cast<int64_t>(count) * recordBytes <= remaining;
}

vzMatrix ReadMatrix(vzStream& s) {
    vzMatrix m;
    for (auto& row : m.m)
        for (float& v : row) v = s.ReadFloat();
    return m;
}

}  // namespace

vzAnimation::vzAnimation(const vzString& fileName, bool log) {
    // A name shorter than four characters is cut to nothing rather than wrapping the unsigned
    // length: "walk.abc" gives "walk.VZA", while "ab" gives just ".VZA".
    const size_t cut = fileName.size() < 4 ? fileName.size() : 4;
    vzString name = fileName.substr(0, fileName.size() - cut);
    name += u".VZA";
    if (!FileExists(name)) return;

    vzStreamPtr stream = OpenFile(name);
    vzStream& s = *stream;
    if (s.size < 10) {
        if (log) LogPrint("Failed loading animation %s", fileName);
        return;
    }
    // A braced initialiser is evaluated from left to right, so the three bytes arrive in file
    // order.
    const uint8_t magic[3] = {s.ReadByte(), s.ReadByte(), s.ReadByte()};
    if (magic[0] != 'V' || magic[1] != 'Z' || magic[2] != '2') {
        LogPrint("%s is NOT a VZA File", fileName);
        return;
    }
    bool read;
    // The marker and the pose version have the same value, so only its place tells the layouts
    // apart: as the first integer it means matrices, as the second it confirms poses. In the pose
    // layout the first integer is consumed here and dropped.
    if (s.ReadInt() == MatrixLayoutMarker) {
        read = ReadMatrixLayout(s);
    } else {
        if (s.ReadInt() != PoseLayoutVersion) {
            LogPrint("%s is NOT a VZA File", fileName);
            return;
        }
        read = ReadPoseLayout(s);
    }
    if (!read) {
        // A failed read can leave names, keys or lengths half filled. The returns above need no
        // such reset, since the members still hold their initial values there.
        MakeEmpty();
        LogPrint("Failed loading animation %s", fileName);
    }
}

bool vzAnimation::ReadMatrixLayout(vzStream& s) {
    // The lengths are summed from the key durations below, so the small initial value of the
    // members must go first.
    fullLength_ = 0.0f;
    loopLength_ = 0.0f;
    const int32_t tracks = s.ReadInt();
    if (!CountFits(s, tracks, kMinNameBytes)) return false;
    trackNames_.Resize(tracks);
    for (vzString& n : trackNames_) n = s.ReadString();
    const int32_t keys = s.ReadInt();
    // One key takes its duration and a matrix per track: with 20 tracks that is 4 + 20 * 64 = 1284
    // bytes.
    if (!CountFits(s, keys, 4 + tracks * kMatrixPoseBytes)) return false;
    keys_.Resize(keys);
    for (int32_t k = 0; k < keys; ++k) {
        vzAnimationKey& key = keys_[k];
        key.duration = s.ReadFloat();
        fullLength_ += key.duration;
        // Durations of 0.5, 0.5 and 0.2 give a full length of 1.2 and a loop length of 1.0; a
        // single key gives a loop length of 0.
        if (k != keys - 1) loopLength_ += key.duration;
        key.poses.Resize(tracks);
        for (vzTrackPose& pose : key.poses) {
            const vzMatrix m = ReadMatrix(s);
            pose.rotation = QuaternionFromMatrix(m);
            pose.position = {m.m[3][0], m.m[3][1], m.m[3][2]};
        }
    }
    return true;
}

bool vzAnimation::ReadPoseLayout(vzStream& s) {
    s.ReadInt();  // not used
    // This layout takes the full length from the header as it stands; the key durations are not
    // summed.
    fullLength_ = s.ReadFloat();
    s.ReadFloat();  // not used
    const int32_t tracks = s.ReadInt();
    // Each track takes at least 32 bytes: the 4 of its name's count and the 28 skipped after the
    // name.
    if (!CountFits(s, tracks, kMinNameBytes + kPoseTrackPadding)) return false;
    trackNames_.Resize(tracks);
    for (vzString& n : trackNames_) {
        n = s.ReadString();
        s.Skip(kPoseTrackPadding);
    }
    const int32_t keys = s.ReadInt();
    if (!CountFits(s, keys, 4 + tracks * kPosePoseBytes)) return false;
    keys_.Resize(keys);
    for (vzAnimationKey& key : keys_) {
        key.duration = s.ReadFloat();
        key.poses.Resize(tracks);
        for (vzTrackPose& pose : key.poses) {
            pose.position.x = s.ReadFloat();
            pose.position.y = s.ReadFloat();
            pose.position.z = s.ReadFloat();
            pose.rotation.x = s.ReadFloat();
            pose.rotation.y = s.ReadFloat();
            pose.rotation.z = s.ReadFloat();
            pose.rotation.w = s.ReadFloat();
        }
    }
    return true;
}

void vzAnimation::MakeEmpty() {
    trackNames_.Clear();
    keys_.Clear();
    fullLength_ = 0.00001f;
    loopLength_ = 0.00001f;
}

void vzAnimation::SampleKey(int32_t track, int32_t key, float time, vzVec3& position, vzQuat& rotation,
                            bool wrap) const {
    const int32_t count = keys_.Count();
    if (key < 0 || key >= count || track < 0 || track >= trackNames_.Count()) {
        position = {};
        rotation = {};
        return;
    }
    // Both readers give each key exactly one pose per track name, so a track index checked against
    // the names is valid in each key.
    const vzAnimationKey& k = keys_[key];
    const vzTrackPose& a = k.poses[track];
    // Starting from the key itself makes the last key hold its pose when wrap is off. With three
    // keys, key 2 blends toward key 0 when wrapping and toward itself otherwise.
    const vzTrackPose* b = &a;
    if (wrap)
        b = &keys_[(key + 1) % count].poses[track];
    else if (key + 1 < count)
        b = &keys_[key + 1].poses[track];

    // A key without duration jumps to its end as soon as any time has passed in it.
    float f;
    // For example, time 0.15 in a key of 0.6 gives a factor of 0.25, and time 0.9 is limited to 1.
    if (k.duration > 0.0f)
        f = time / k.duration;
    else
        f = time > 0.0f ? 1.0f : 0.0f;
    if (!(f > 0.0f)) f = 0.0f;  // also NaN
    if (f > 1.0f) f = 1.0f;
    position = vzVec3::Lerp(a.position, b->position, f);
    QuaternionSlerpClamped(a.rotation, b->rotation, f, rotation);
}

void vzAnimation::GetTrackEnds(int32_t track, vzVec3& first, vzVec3& last) const {
    if (keys_.IsEmpty() || track < 0 || track >= trackNames_.Count()) {
        first = {};
        last = {};
        return;
    }
    first = keys_[0].poses[track].position;
    last = keys_[keys_.Count() - 1].poses[track].position;
}

int32_t vzAnimation::FindTrack(const vzString& name) const {
    for (int32_t i = 0; i < trackNames_.Count(); ++i)
        if (trackNames_[i].Equals(name)) return i;
    return -1;
}
