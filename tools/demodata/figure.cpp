// A small skinned figure for the pedestrians: "Pedestrians\PedDemo\Body.VZSK" (ten bones) with an
// idle and a walk animation ("Idle.VZA", "Walk.VZA"). Model units: the figure stands 18 high on
// the origin, facing -z. Every clip ends on its first pose, so the loops join without a jump.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>

#include "engine/render/animation_writer.h"
#include "engine/render/skeleton_writer.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

constexpr float kDegree = 3.14159265f / 180.0f;

vzBone Bone(const char16_t* name, int32_t index, vzVec3 head, vzVec3 tail, std::vector<vzBone> children = {}) {
    vzBone b;
    b.name = name;
    b.index = index;
    b.head = head;
    b.tail = tail;
    b.thirdPoint = {head.x, head.y, head.z - 1.0f};
    b.children = std::move(children);
    return b;
}

// Bone names and joints (the point each bone turns about), by track.
enum Track { Figure, Hips, Spine, Head, LeftArm, RightArm, LeftThigh, LeftShin, RightThigh, RightShin, TrackCount };

const char16_t* const kNames[TrackCount] = {u"Figure",   u"Hips",      u"Spine",    u"Head",       u"LeftArm",
                                            u"RightArm", u"LeftThigh", u"LeftShin", u"RightThigh", u"RightShin"};

const vzVec3 kJoints[TrackCount] = {{0, 0, 0},     {0, 9, 0},  {0, 11, 0},    {0, 15, 0}, {-1.5f, 15, 0},
                                    {1.5f, 15, 0}, {-1, 9, 0}, {-1, 4.5f, 0}, {1, 9, 0},  {1, 4.5f, 0}};

std::vector<vzBone> FigureBones() {
    const vzVec3* j = kJoints;
    vzBone spine =
        Bone(kNames[Spine], Spine, j[Spine], {0, 15, 0},
             {Bone(kNames[Head], Head, j[Head], {0, 18, 0}), Bone(kNames[LeftArm], LeftArm, j[LeftArm], {-1.5f, 10, 0}),
              Bone(kNames[RightArm], RightArm, j[RightArm], {1.5f, 10, 0})});
    vzBone left = Bone(kNames[LeftThigh], LeftThigh, j[LeftThigh], j[LeftShin],
                       {Bone(kNames[LeftShin], LeftShin, j[LeftShin], {-1, 0, 0})});
    vzBone right = Bone(kNames[RightThigh], RightThigh, j[RightThigh], j[RightShin],
                        {Bone(kNames[RightShin], RightShin, j[RightShin], {1, 0, 0})});
    vzBone hips = Bone(kNames[Hips], Hips, j[Hips], {0, 11, 0}, {spine, left, right});
    return {Bone(kNames[Figure], Figure, {0, 0, 0}, {0, 0, 0}, {hips})};
}

// A pose relative to the parent: a turn about the X axis through the bone's joint, then a shift.
vzTrackPose Swing(Track track, float degrees, vzVec3 shift = {}) {
    vzTrackPose pose;
    pose.rotation.RotateAxisAngle({1.0f, 0.0f, 0.0f}, degrees * kDegree);
    vzMatrix r;
    r.FromQuat(pose.rotation);
    const vzVec3& joint = kJoints[track];
    // p' = (p - joint) R + joint + shift
    pose.position = joint - joint.Transform(r) + shift;
    return pose;
}

struct Frame {
    float duration;
    float hipsDrop, spine, head, leftArm, rightArm, leftThigh, leftShin, rightThigh, rightShin;
};

vzAnimationKeyDesc Key(const Frame& f) {
    vzAnimationKeyDesc key;
    key.duration = f.duration;
    key.poses.resize(TrackCount);
    key.poses[Figure] = vzTrackPose{};
    key.poses[Hips] = Swing(Hips, 0.0f, {0.0f, -f.hipsDrop, 0.0f});
    key.poses[Spine] = Swing(Spine, f.spine);
    key.poses[Head] = Swing(Head, f.head);
    key.poses[LeftArm] = Swing(LeftArm, f.leftArm);
    key.poses[RightArm] = Swing(RightArm, f.rightArm);
    key.poses[LeftThigh] = Swing(LeftThigh, f.leftThigh);
    key.poses[LeftShin] = Swing(LeftShin, f.leftShin);
    key.poses[RightThigh] = Swing(RightThigh, f.rightThigh);
    key.poses[RightShin] = Swing(RightShin, f.rightShin);
    return key;
}

std::vector<vzAnimationKeyDesc> Keys(std::initializer_list<Frame> frames) {
    std::vector<vzAnimationKeyDesc> keys;
    for (const Frame& f : frames) keys.push_back(Key(f));
    return keys;
}

// Breathing: the hips sink a little, the spine and head nod, the arms hang.
std::vector<vzAnimationKeyDesc> IdleKeys() {
    return Keys({
        {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 0.15f, 3.0f, -4.0f, -3.0f, -3.0f, 2.0f, -4.0f, 2.0f, -4.0f},
        {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    });
}

// A step cycle in place (the pedestrians move by their walk speed): legs swing in counter-phase,
// the arms against the legs, the hips dip as the feet pass.
std::vector<vzAnimationKeyDesc> WalkKeys() {
    return Keys({
        {0.25f, 0.0f, 4.0f, 0.0f, 20.0f, -20.0f, -25.0f, 10.0f, 25.0f, 5.0f},
        {0.25f, 0.4f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f},
        {0.25f, 0.0f, 4.0f, 0.0f, -20.0f, 20.0f, 25.0f, 5.0f, -25.0f, 10.0f},
        {0.25f, 0.4f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 30.0f},
        {0.25f, 0.0f, 4.0f, 0.0f, 20.0f, -20.0f, -25.0f, 10.0f, 25.0f, 5.0f},
    });
}

bool MakeFolder(const char* path) { return mkdir(path, 0755) == 0 || errno == EEXIST; }

}  // namespace

void WriteFigure(Output& out) {
    if (!MakeFolder("Pedestrians") || !MakeFolder("Pedestrians/PedDemo")) {
        out.errors.push_back("cannot create Pedestrians\\PedDemo");
        return;
    }
    std::vector<vzString> tracks(kNames, kNames + TrackCount);
    if (!WriteSkeletonFile(u"Pedestrians\\PedDemo\\Body.VZSK", 4, FigureBones()))
        out.errors.push_back("cannot write Pedestrians\\PedDemo\\Body.VZSK");
    if (!WriteAnimationFile(u"Pedestrians\\PedDemo\\Idle.VZA", tracks, IdleKeys()))
        out.errors.push_back("cannot write Pedestrians\\PedDemo\\Idle.VZA");
    if (!WriteAnimationFile(u"Pedestrians\\PedDemo\\Walk.VZA", tracks, WalkKeys()))
        out.errors.push_back("cannot write Pedestrians\\PedDemo\\Walk.VZA");
}

}  // namespace demodata
