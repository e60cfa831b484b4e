// A small skinned figure for the people of the demo: "Pedestrians\PedDemo\Body.VZSK" (ten bones)
// with the clips the pedestrians play, two variants of it ("HookerDemo" smaller with two
// clothing textures, "TerroristDemo" larger with a hand, a foot and weapon points), and the
// character on foot "Player\Demo". Model units: the figure stands 18 high with its feet 10
// below the origin (kFigureFeetY); the pedestrians face +z, the character -z (it is drawn turned
// half a circle). Every looping clip ends on its first pose, so the loops join without a jump.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>

#include "engine/core/stream.h"
#include "engine/render/animation_writer.h"
#include "engine/render/skeleton.h"
#include "engine/render/skeleton_writer.h"
#include "engine/render/texture_writer.h"
#include "game/world/entity_camera.h"
#include "tools/demodata/demo_set.h"
#include "tools/demodata/synth.h"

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

// Bone names and joints (the point each bone turns about), by track, with the feet at y 0; the
// files hold them lowered by kFigureFeetY and sized by the variant's scale.
enum Track { Figure, Hips, Spine, Head, LeftArm, RightArm, LeftThigh, LeftShin, RightThigh, RightShin, TrackCount };

const char16_t* const kNames[TrackCount] = {u"Figure",   u"Hips",      u"Spine",    u"Head",       u"LeftArm",
                                            u"RightArm", u"LeftThigh", u"LeftShin", u"RightThigh", u"RightShin"};

const vzVec3 kJoints[TrackCount] = {{0, 0, 0},     {0, 9, 0},  {0, 11, 0},    {0, 15, 0}, {-1.5f, 15, 0},
                                    {1.5f, 15, 0}, {-1, 9, 0}, {-1, 4.5f, 0}, {1, 9, 0},  {1, 4.5f, 0}};

// A variant of the figure: its size, whether it carries the hand, foot and weapon bones, and
// whether it faces -z (the character on foot, drawn turned half a circle) rather than +z (the
// pedestrians): its swings then turn the other way.
struct Variant {
    float scale = 1.0f;
    bool armed = false;
    bool facesMinusZ = false;
    vzVec3 At(vzVec3 p) const { return vzVec3{p.x, p.y + kFigureFeetY, p.z} * scale; }
};

// Gives a bone its collision box (the skeleton file's pivot and pivot hint): half extents
// (half width, half width, half the length) with the long axis along the bone, centred on the
// bone's midpoint, the centre stored in the bone's direction frame. Bones of no length and the
// weapon points get none; the file then falls back on the midpoint.
void GiveFigureBoneBoxes(vzBone& bone, float scale) {
    const vzVec3 along = bone.tail - bone.head;
    const float length = along.Length();
    const vzString upper = bone.name.Upper();
    const bool point = upper.find(u"POS_") != vzString::npos;
    if (length > 0.0f && !point) {
        float halfWidth = 0.6f;
        if (upper == u"HEAD") halfWidth = 1.2f;
        if (upper == u"SPINE" || upper == u"HIPS") halfWidth = 1.4f;
        if (upper == u"ARM2_HAND" || upper == u"LEG2_DOWN") halfWidth = 0.4f;
        bone.pivotHint = vzVec3{halfWidth * scale, halfWidth * scale, length * 0.5f};
        vzVec3 direction = along;
        direction.Normalize();
        vzMatrix frame = OrientationFromDirection(direction), inverse;
        frame.Transpose(inverse);
        bone.pivot = ((bone.head + bone.tail) * 0.5f).Transform(inverse);
    }
    for (vzBone& child : bone.children) GiveFigureBoneBoxes(child, scale);
}

std::vector<vzBone> FigureBones(const Variant& v) {
    auto joint = [&](Track t) { return v.At(kJoints[t]); };
    std::vector<vzBone> rightArmChildren;
    std::vector<vzBone> rightShinChildren;
    if (v.armed) {
        // The striking hand and foot, and the muzzles of a gun and a pistol in the hand, pointing
        // forward; extra bones carry no vertices.
        rightArmChildren.push_back(Bone(u"Arm2_Hand", 10, v.At({1.5f, 10, 0}), v.At({1.5f, 9, 0})));
        const float front = v.facesMinusZ ? -1.0f : 1.0f;
        rightArmChildren.push_back(Bone(u"GUNPOS_RightArm", 11, v.At({1.5f, 10, front}), v.At({1.5f, 10, 2 * front})));
        rightArmChildren.push_back(
            Bone(u"PISTOLPOS_RightArm", 12, v.At({1.5f, 10, front}), v.At({1.5f, 10, 2 * front})));
        rightShinChildren.push_back(Bone(u"Leg2_Down", 13, v.At({1, 0.5f, 0}), v.At({1, 0, front})));
    }
    vzBone spine = Bone(kNames[Spine], Spine, joint(Spine), v.At({0, 15, 0}),
                        {Bone(kNames[Head], Head, joint(Head), v.At({0, 18, 0})),
                         Bone(kNames[LeftArm], LeftArm, joint(LeftArm), v.At({-1.5f, 10, 0})),
                         Bone(kNames[RightArm], RightArm, joint(RightArm), v.At({1.5f, 10, 0}), rightArmChildren)});
    vzBone left = Bone(kNames[LeftThigh], LeftThigh, joint(LeftThigh), joint(LeftShin),
                       {Bone(kNames[LeftShin], LeftShin, joint(LeftShin), v.At({-1, 0, 0}))});
    vzBone right = Bone(kNames[RightThigh], RightThigh, joint(RightThigh), joint(RightShin),
                        {Bone(kNames[RightShin], RightShin, joint(RightShin), v.At({1, 0, 0}), rightShinChildren)});
    vzBone hips = Bone(kNames[Hips], Hips, joint(Hips), v.At({0, 11, 0}), {spine, left, right});
    vzBone figure = Bone(kNames[Figure], Figure, {0, 0, 0}, {0, 0, 0}, {hips});
    GiveFigureBoneBoxes(figure, v.scale);
    return {figure};
}

// A pose relative to the parent: a turn about the X axis through the bone's joint, then a shift.
vzTrackPose Swing(const Variant& v, Track track, float degrees, vzVec3 shift = {}) {
    vzTrackPose pose;
    pose.rotation.RotateAxisAngle({1.0f, 0.0f, 0.0f}, (v.facesMinusZ ? -degrees : degrees) * kDegree);
    vzMatrix r;
    r.FromQuat(pose.rotation);
    const vzVec3 joint = v.At(kJoints[track]);
    // p' = (p - joint) R + joint + shift
    pose.position = joint - joint.Transform(r) + shift * v.scale;
    return pose;
}

struct Frame {
    float duration;
    float hipsDrop, spine, head, leftArm, rightArm, leftThigh, leftShin, rightThigh, rightShin;
};

vzAnimationKeyDesc Key(const Variant& v, const Frame& f) {
    vzAnimationKeyDesc key;
    key.duration = f.duration;
    key.poses.resize(TrackCount);
    key.poses[Figure] = vzTrackPose{};
    key.poses[Hips] = Swing(v, Hips, 0.0f, {0.0f, -f.hipsDrop, 0.0f});
    key.poses[Spine] = Swing(v, Spine, f.spine);
    key.poses[Head] = Swing(v, Head, f.head);
    key.poses[LeftArm] = Swing(v, LeftArm, f.leftArm);
    key.poses[RightArm] = Swing(v, RightArm, f.rightArm);
    key.poses[LeftThigh] = Swing(v, LeftThigh, f.leftThigh);
    key.poses[LeftShin] = Swing(v, LeftShin, f.leftShin);
    key.poses[RightThigh] = Swing(v, RightThigh, f.rightThigh);
    key.poses[RightShin] = Swing(v, RightShin, f.rightShin);
    return key;
}

std::vector<vzAnimationKeyDesc> Keys(const Variant& v, std::initializer_list<Frame> frames) {
    std::vector<vzAnimationKeyDesc> keys;
    for (const Frame& f : frames) keys.push_back(Key(v, f));
    return keys;
}

// A clip: its file name and frames.
struct Clip {
    const char16_t* name;
    std::initializer_list<Frame> frames;
};

// The clips every person shares. Breathing: the hips sink a little, the spine and head nod, the
// arms hang. Steps in place (people move by their speeds): legs swing in counter-phase, the arms
// against the legs, the hips dip as the feet pass.
const Clip kIdle{u"Idle.VZA",
                 {{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                  {1.0f, 0.15f, 3.0f, -4.0f, -3.0f, -3.0f, 2.0f, -4.0f, 2.0f, -4.0f},
                  {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}};
const Clip kWalk{u"Walk.VZA",
                 {{0.25f, 0.0f, 4.0f, 0.0f, 20.0f, -20.0f, -25.0f, 10.0f, 25.0f, 5.0f},
                  {0.25f, 0.4f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f},
                  {0.25f, 0.0f, 4.0f, 0.0f, -20.0f, 20.0f, 25.0f, 5.0f, -25.0f, 10.0f},
                  {0.25f, 0.4f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 30.0f},
                  {0.25f, 0.0f, 4.0f, 0.0f, 20.0f, -20.0f, -25.0f, 10.0f, 25.0f, 5.0f}}};
const Clip kRun{u"Run.VZA",
                {{0.15f, 0.0f, 12.0f, 0.0f, 45.0f, -45.0f, -45.0f, 20.0f, 40.0f, 10.0f},
                 {0.15f, 0.8f, 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 60.0f, 0.0f, 0.0f},
                 {0.15f, 0.0f, 12.0f, 0.0f, -45.0f, 45.0f, 40.0f, 10.0f, -45.0f, 20.0f},
                 {0.15f, 0.8f, 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 60.0f},
                 {0.15f, 0.0f, 12.0f, 0.0f, 45.0f, -45.0f, -45.0f, 20.0f, 40.0f, 10.0f}}};
const Clip kJump{u"Jump.VZA",
                 {{0.2f, 1.5f, 10.0f, 0.0f, -20.0f, -20.0f, -40.0f, 60.0f, -40.0f, 60.0f},
                  {0.3f, -3.0f, 0.0f, 0.0f, -120.0f, -120.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                  {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}};
// Falling: the hips drop to the ground while the spine folds over; the last key is the corpse.
const Clip kDieFront{u"die_front.VZA",
                     {{0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                      {0.4f, 4.0f, 40.0f, 10.0f, -60.0f, -60.0f, -40.0f, 60.0f, -40.0f, 60.0f},
                      {0.5f, 8.0f, 85.0f, 10.0f, -160.0f, -160.0f, -80.0f, 20.0f, -80.0f, 20.0f}}};
const Clip kDieBack{u"die_back.VZA",
                    {{0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                     {0.4f, 4.0f, -40.0f, -10.0f, 60.0f, 60.0f, -40.0f, 60.0f, -40.0f, 60.0f},
                     {0.5f, 8.0f, -85.0f, -10.0f, 160.0f, 160.0f, -80.0f, 20.0f, -80.0f, 20.0f}}};
const Clip kHit{u"Hit.VZA",
                {{0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                 {0.2f, 0.5f, -25.0f, -20.0f, 30.0f, 30.0f, 0.0f, 10.0f, 0.0f, 10.0f},
                 {0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}};
// Kneeling with the arms raised.
const Clip kPray{u"Pray.VZA",
                 {{0.6f, 4.0f, 10.0f, -10.0f, -160.0f, -160.0f, -90.0f, 90.0f, -90.0f, 90.0f},
                  {0.6f, 4.0f, 30.0f, 10.0f, -140.0f, -140.0f, -90.0f, 90.0f, -90.0f, 90.0f},
                  {0.6f, 4.0f, 10.0f, -10.0f, -160.0f, -160.0f, -90.0f, 90.0f, -90.0f, 90.0f}}};
const Clip kWave{u"Wave.VZA",
                 {{0.3f, 0.0f, 0.0f, 0.0f, 0.0f, -160.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                  {0.3f, 0.0f, 0.0f, 0.0f, 0.0f, -120.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                  {0.3f, 0.0f, 0.0f, 0.0f, 0.0f, -160.0f, 0.0f, 0.0f, 0.0f, 0.0f}}};

const Clip kShared[] = {kIdle, kWalk, kRun, kJump, kDieFront, kDieBack, kHit, kPray, kWave};

// Seated in a car, low and compact, as a fare must sit to fit under a car's roof: the hips sink to
// kSeatedHipsHeight above the feet's upright point, the back leans against the seat, the head
// looks ahead, the arms rest on the thighs, which lie level, the shins folded back under them
// (179 degrees: a half turn would leave the blend from the standing pose no way to turn).
const Frame kSeated{0.0f,  kJoints[Hips].y - kSeatedHipsHeight, -30.0f, 15.0f, 30.0f, 30.0f, -90.0f, 179.0f, -90.0f,
                    179.0f};
Frame Lasting(Frame f, float duration) {
    f.duration = duration;
    return f;
}

// A taxi passenger's walk to the door, and sitting down into the seat and standing up out of it
// (one second each).
const Clip kPassengerClips[] = {
    {u"PassengerWalk.VZA", kWalk.frames},
    {u"GetIn.VZA", {{0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, Lasting(kSeated, 0.5f), kSeated}},
    {u"GetOut.VZA",
     {Lasting(kSeated, 0.5f),
      {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}}};

// The hooker's two shows: the hips sway, one arm up, then both.
const Clip kShows[] = {
    {u"Show1.VZA",
     {{0.5f, 0.0f, -8.0f, 0.0f, 0.0f, -150.0f, 10.0f, 0.0f, -5.0f, 0.0f},
      {0.5f, 0.6f, 8.0f, 0.0f, 0.0f, -120.0f, -5.0f, 10.0f, 10.0f, 0.0f},
      {0.5f, 0.0f, -8.0f, 0.0f, 0.0f, -150.0f, 10.0f, 0.0f, -5.0f, 0.0f}}},
    {u"Show2.VZA",
     {{0.4f, 0.0f, -5.0f, 5.0f, -150.0f, -150.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.4f, 0.8f, 5.0f, -5.0f, -130.0f, -130.0f, -10.0f, 20.0f, -10.0f, 20.0f},
      {0.4f, 0.0f, -5.0f, 5.0f, -150.0f, -150.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
};

// The armed one: the gun held forward (right arm -90) standing, walking, running and sideways,
// a launch, a punch (high) and a kick (low).
const Clip kArmed[] = {
    {u"StandShoot.VZA",
     {{0.2f, 0.0f, 0.0f, 0.0f, 0.0f, -90.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.2f, 0.0f, -3.0f, 0.0f, 0.0f, -95.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, -90.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
    {u"WalkFShoot.VZA",
     {{0.25f, 0.0f, 4.0f, 0.0f, 20.0f, -90.0f, -25.0f, 10.0f, 25.0f, 5.0f},
      {0.25f, 0.4f, 4.0f, 0.0f, 0.0f, -90.0f, 0.0f, 30.0f, 0.0f, 0.0f},
      {0.25f, 0.0f, 4.0f, 0.0f, -20.0f, -90.0f, 25.0f, 5.0f, -25.0f, 10.0f},
      {0.25f, 0.4f, 4.0f, 0.0f, 0.0f, -90.0f, 0.0f, 0.0f, 0.0f, 30.0f},
      {0.25f, 0.0f, 4.0f, 0.0f, 20.0f, -90.0f, -25.0f, 10.0f, 25.0f, 5.0f}}},
    {u"RunFShoot.VZA",
     {{0.15f, 0.0f, 12.0f, 0.0f, 45.0f, -90.0f, -45.0f, 20.0f, 40.0f, 10.0f},
      {0.15f, 0.8f, 12.0f, 0.0f, 0.0f, -90.0f, 0.0f, 60.0f, 0.0f, 0.0f},
      {0.15f, 0.0f, 12.0f, 0.0f, -45.0f, -90.0f, 40.0f, 10.0f, -45.0f, 20.0f},
      {0.15f, 0.8f, 12.0f, 0.0f, 0.0f, -90.0f, 0.0f, 0.0f, 0.0f, 60.0f},
      {0.15f, 0.0f, 12.0f, 0.0f, 45.0f, -90.0f, -45.0f, 20.0f, 40.0f, 10.0f}}},
    {u"WalkLShoot.VZA",
     {{0.25f, 0.0f, 0.0f, 0.0f, 0.0f, -90.0f, -15.0f, 10.0f, 15.0f, 5.0f},
      {0.25f, 0.4f, 0.0f, 0.0f, 0.0f, -90.0f, 15.0f, 5.0f, -15.0f, 10.0f},
      {0.25f, 0.0f, 0.0f, 0.0f, 0.0f, -90.0f, -15.0f, 10.0f, 15.0f, 5.0f}}},
    {u"WalkRShoot.VZA",
     {{0.25f, 0.0f, 0.0f, 0.0f, 0.0f, -90.0f, 15.0f, 5.0f, -15.0f, 10.0f},
      {0.25f, 0.4f, 0.0f, 0.0f, 0.0f, -90.0f, -15.0f, 10.0f, 15.0f, 5.0f},
      {0.25f, 0.0f, 0.0f, 0.0f, 0.0f, -90.0f, 15.0f, 5.0f, -15.0f, 10.0f}}},
    {u"Launch.VZA",
     {{0.3f, 0.0f, 0.0f, 0.0f, 0.0f, -100.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.3f, 0.5f, -10.0f, 0.0f, 0.0f, -110.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.3f, 0.0f, 0.0f, 0.0f, 0.0f, -100.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
    {u"AttackH1.VZA",
     {{0.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.15f, 0.0f, 10.0f, 0.0f, 0.0f, -100.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
    {u"AttackL1.VZA",
     {{0.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0.15f, 0.0f, -10.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f, -90.0f, 0.0f},
      {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
};

// The character on foot: its own names for the shared motions, and firing variants.
struct Rename {
    const char16_t* name;
    const Clip* clip;
};

bool MakeFolder(const char* path) { return mkdir(path, 0755) == 0 || errno == EEXIST; }

void WriteClip(const vzString& folder, const Variant& v, const vzString& name, std::initializer_list<Frame> frames,
               Output& out) {
    std::vector<vzString> tracks(kNames, kNames + TrackCount);
    const vzString file = folder + name;
    if (!WriteAnimationFile(file, tracks, Keys(v, frames)))
        out.errors.push_back("cannot write " + NarrowFromWide(file));
}

void WriteBytes(const vzString& file, const std::vector<uint8_t>& bytes, Output& out) {
    vzFileWriter writer(file);
    if (!writer.IsOpen()) {
        out.errors.push_back("cannot write " + NarrowFromWide(file));
        return;
    }
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A short synthesised voice: a tone gliding between two pitches with a breath of noise.
void WriteVoice(const vzString& file, float startHz, float endHz, uint32_t seed, Output& out) {
    Pcm pcm;
    AddTone(pcm, 0.25f, startHz, endHz, 0.4f, 6.0f);
    AddNoise(pcm, 0.05f, 0.1f, 20.0f, seed);
    MemoryWriter writer;
    WriteWav(writer, pcm);
    WriteBytes(file, writer.Bytes(), out);
}

// A 4 x 4 flat texture in A8R8G8B8.
void WriteFlatTexture(const vzString& file, uint32_t argb, Output& out) {
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t shift : {0, 8, 16, 24}) pixels.push_back(static_cast<uint8_t>(argb >> shift));
    if (!SaveTextureFile(file, MakeTextureFile(kPixelA8R8G8B8, 4, 4, pixels)))
        out.errors.push_back("cannot write " + NarrowFromWide(file));
}

void WritePedType(const char* folderName, const Variant& v, Output& out) {
    const std::string path = std::string("Pedestrians/") + folderName;
    if (!MakeFolder(path.c_str())) {
        out.errors.push_back("cannot create " + path);
        return;
    }
    const vzString folder = Format("Pedestrians\\%s\\", WideFromNarrow(folderName));
    if (!WriteSkeletonFile(folder + u"Body.VZSK", 4, FigureBones(v)))
        out.errors.push_back("cannot write " + NarrowFromWide(folder) + "Body.VZSK");
    for (const Clip& clip : kShared) WriteClip(folder, v, clip.name, clip.frames, out);
    for (const Clip& clip : kPassengerClips) WriteClip(folder, v, clip.name, clip.frames, out);
    if (v.scale != 1.0f) WritePedestrianBody(folder + u"Body.VZM", v.scale, false, out);
}

}  // namespace

void WriteFigure(Output& out) {
    if (!MakeFolder("Pedestrians") || !MakeFolder("Player") || !MakeFolder("Player/Demo") || !MakeFolder("Textures")) {
        out.errors.push_back("cannot create Pedestrians or Player\\Demo");
        return;
    }
    // The shadow under people and the glow under a firing pedestrian.
    WriteFlatTexture(u"Textures\\PedShadow.VZT", 0x80000000u, out);
    WriteFlatTexture(u"Textures\\PedFire.VZT", 0xFFFFC040u, out);
    // The plain passer-by (its body comes from WriteModels), with a voice.
    WritePedType("PedDemo", Variant{}, out);
    WriteVoice(u"Pedestrians\\PedDemo\\Scream1.WAV", 900.0f, 1400.0f, 11u, out);
    WriteVoice(u"Pedestrians\\PedDemo\\Hit1.WAV", 500.0f, 300.0f, 12u, out);
    WriteVoice(u"Pedestrians\\PedDemo\\Die1.WAV", 400.0f, 150.0f, 13u, out);
    WriteVoice(u"Pedestrians\\PedDemo\\Fall1.WAV", 700.0f, 200.0f, 20u, out);
    // The hooker: smaller, two clothing textures ("Detail_C1.VZT", "Detail_C2.VZT" beside the
    // body's "Detail" texture), the two shows, a prayer.
    const Variant hooker{0.9f, false};
    WritePedType("HookerDemo", hooker, out);
    for (const Clip& clip : kShows) WriteClip(u"Pedestrians\\HookerDemo\\", hooker, clip.name, clip.frames, out);
    WriteFlatTexture(u"Pedestrians\\HookerDemo\\C1.VZT", 0xFFC02060u, out);
    WriteFlatTexture(u"Pedestrians\\HookerDemo\\C2.VZT", 0xFF2060C0u, out);
    WriteFlatTexture(u"Textures\\Detail_C1.VZT", 0xFFC02060u, out);
    WriteFlatTexture(u"Textures\\Detail_C2.VZT", 0xFF2060C0u, out);
    WriteVoice(u"Pedestrians\\HookerDemo\\Pray1.WAV", 600.0f, 600.0f, 14u, out);
    WriteVoice(u"Pedestrians\\HookerDemo\\Fall1.WAV", 800.0f, 300.0f, 21u, out);
    // The terrorist: larger, armed, with shots, shouts, attacks and their sounds.
    const Variant terrorist{1.1f, true};
    WritePedType("TerroristDemo", terrorist, out);
    for (const Clip& clip : kArmed) WriteClip(u"Pedestrians\\TerroristDemo\\", terrorist, clip.name, clip.frames, out);
    WriteVoice(u"Pedestrians\\TerroristDemo\\AttackH1.WAV", 300.0f, 200.0f, 15u, out);
    WriteVoice(u"Pedestrians\\TerroristDemo\\AttackL1.WAV", 250.0f, 180.0f, 16u, out);
    WriteVoice(u"Pedestrians\\TerroristDemo\\Shout1.WAV", 350.0f, 500.0f, 17u, out);
    WriteVoice(u"Pedestrians\\TerroristDemo\\gun_fire1.WAV", 120.0f, 100.0f, 18u, out);
    WriteVoice(u"Pedestrians\\TerroristDemo\\Hit1.WAV", 450.0f, 250.0f, 19u, out);

    // The character on foot: the armed figure at full size, its clips under its own names.
    const Variant player{1.0f, true, true};
    const vzString folder = u"Player\\Demo\\";
    if (!WriteSkeletonFile(folder + u"Body.VZSK", 4, FigureBones(player)))
        out.errors.push_back("cannot write Player\\Demo\\Body.VZSK");
    WritePedestrianBody(folder + u"Body.VZM", 1.0f, true, out);
    const Clip& standShoot = kArmed[0];
    const Clip& runShoot = kArmed[2];
    const Rename names[] = {
        {u"Idle.VZA", &kIdle},         {u"Idle_Idle.VZA", &kWave},    {u"Idle_Fire.VZA", &standShoot},
        {u"RunF.VZA", &kRun},          {u"RunF_Fire.VZA", &runShoot}, {u"RunB.VZA", &kWalk},
        {u"RunB_Fire.VZA", &runShoot}, {u"RunL.VZA", &kArmed[3]},     {u"RunR.VZA", &kArmed[4]},
        {u"JumpF.VZA", &kJump},        {u"JumpB.VZA", &kJump},        {u"JumpL.VZA", &kJump},
        {u"JumpR.VZA", &kJump},        {u"HitH.VZA", &kHit},          {u"HitL.VZA", &kHit},
        {u"DieF.VZA", &kDieFront},     {u"DieB.VZA", &kDieBack},      {u"Attack1.VZA", &kArmed[7]},
    };
    for (const Rename& r : names) WriteClip(folder, player, r.name, r.clip->frames, out);
    // The runs carry the character: their top-level track moves by a stride per cycle (the root
    // motion the character follows), and the hips' last key ends the stride so that the cycles
    // join. The character faces -z.
    const struct {
        const char16_t* name;
        const Clip* clip;
        vzVec3 stride;
    } runs[] = {{u"RunF.VZA", &kRun, {0.0f, 0.0f, -22.0f}},      {u"RunF_Fire.VZA", &runShoot, {0.0f, 0.0f, -22.0f}},
                {u"RunB.VZA", &kWalk, {0.0f, 0.0f, 12.0f}},      {u"RunB_Fire.VZA", &runShoot, {0.0f, 0.0f, 12.0f}},
                {u"RunL.VZA", &kArmed[3], {-10.0f, 0.0f, 0.0f}}, {u"RunR.VZA", &kArmed[4], {10.0f, 0.0f, 0.0f}}};
    for (const auto& run : runs) {
        std::vector<vzAnimationKeyDesc> keys = Keys(player, run.clip->frames);
        const float last = static_cast<float>(keys.size() - 1);
        for (size_t k = 0; k < keys.size(); ++k)
            keys[k].poses[Figure].position = run.stride * (static_cast<float>(k) / last);
        keys.back().poses[Hips].position += run.stride;
        std::vector<vzString> tracks(kNames, kNames + TrackCount);
        if (!WriteAnimationFile(folder + run.name, tracks, keys))
            out.errors.push_back("cannot write Player\\Demo\\" + NarrowFromWide(run.name));
    }
    WriteVoice(folder + u"Attack1.WAV", 300.0f, 200.0f, 20u, out);
    WriteVoice(folder + u"Hit1.WAV", 450.0f, 250.0f, 21u, out);
    WriteVoice(folder + u"Jump.WAV", 300.0f, 600.0f, 22u, out);
    WriteVoice(folder + u"get_out.WAV", 200.0f, 300.0f, 27u, out);
    WriteVoice(folder + u"gun_fire_loop.WAV", 120.0f, 100.0f, 23u, out);
    WriteVoice(folder + u"gun_fire_end.WAV", 100.0f, 60.0f, 24u, out);
    WriteVoice(folder + u"Gun_launch.WAV", 200.0f, 80.0f, 25u, out);
    for (const char16_t* step : {u"RunF.WAV", u"RunB.WAV", u"RunLR.WAV"})
        WriteVoice(folder + step, 80.0f, 60.0f, 26u, out);
    // Its camera: behind and above, looking ahead.
    vzCamSetup setup;
    ReadCamSetup(setup, u"", false);
    if (!WriteCamSetup(folder + u"1.CAM", setup)) out.errors.push_back("cannot write Player\\Demo\\1.CAM");
}

}  // namespace demodata
