// Move sets of the pedestrian types that ride in the taxi: the skeleton, the joints between its
// bones (mass and hinge limits for the ragdoll) and the moves read from XML moves files.
//
// Character set-up "%s.VZC" (little-endian; strings are an int32 count and one byte per
// character):
//   "VZ2", int32 unused, int32 unused, int32 version, int32 joint count, the joint records:
//     parent bone name, child bone name, float mass, int32 type,
//     [version >= 1: int32 enable], float low, float high (degrees), two floats,
//     [version >= 1: int32 enable], float low, float high (degrees), two floats;
//   version >= 2: int32 moves-file count, the moves-file names.
//   A file shorter than 10 bytes or without "VZ2" leaves the joints made from the skeleton.
//
// XML moves file: any element; its attributes (names compared without regard to case) set the
// fields of the move being read: Key, KeyModifier, Begin, End, Combo, Damage, Force,
// RagdollTime, BeginSound, HitSound, EndSound, DamageBone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/string.h"

class vzAnimation;
class vzSkeleton;
struct vzBone;

// Action keys of the moves; any other name gives 0.
constexpr int32_t AK_HIPUNCH = 1;
constexpr int32_t AK_LOPUNCH = 2;
constexpr int32_t AK_HIKICK = 3;
constexpr int32_t AK_LOKICK = 4;
constexpr int32_t AK_WALK = 32;
constexpr int32_t AK_RUN = 64;
constexpr int32_t AK_JUMP = 128;
int32_t ActionKeyCode(std::string_view name);

// One limit set of a hinge: the stops in degrees and two further values passed on to the joint.
struct vzJointLimitSet {
    int32_t enable = 0;
    float low = 0.0f;
    float high = 0.0f;
    float extra[2] = {0.0f, 0.0f};
};

struct vzJointSetup {
    vzString parentName;
    vzString childName;
    int32_t depth = 0;  // the parent bone's depth in the tree (root 0)
    float mass = 10.0f;
    int32_t type = 2;  // stored, not used by the ragdoll
    vzJointLimitSet limits[2];
};

struct vzMove {
    vzMove();
    ~vzMove();
    vzMove(const vzMove&) = delete;
    vzMove& operator=(const vzMove&) = delete;

    int32_t key = 0;
    int32_t keyModifier = 0;
    std::unique_ptr<vzAnimation> beginAnimation;
    std::unique_ptr<vzAnimation> endAnimation;
    std::vector<vzMove*> combo;  // owned by the move set
    float damage = 0.0f;
    float force = 0.0f;
    float ragdollTime = 0.0f;
    // The sound attributes hold a number; it is kept as its decimal text (nothing plays them).
    vzString beginSound;
    vzString hitSound;
    vzString endSound;
    std::vector<int32_t> damageBones;  // indices into the move set's bone names
};

class vzMoveSet {
public:
    // Bounds of what one set-up file may describe (besides the bytes it holds).
    static constexpr int32_t MaxJointRecords = 1024;
    static constexpr int32_t MaxMovesFiles = 256;

    vzMoveSet();
    ~vzMoveSet();
    vzMoveSet(const vzMoveSet&) = delete;
    vzMoveSet& operator=(const vzMoveSet&) = delete;

    // Makes the skeleton "<file name less its extension>\Body.VZSK" and its default joints, sets
    // the name and its hash, then reads the set-up file looked up as folder + "\" + file name, or
    // as the file name itself in the data's root when there is no folder. A look-up name that
    // begins with a path separator is never taken for a root path of the machine: the set-up
    // counts as not found and the joints keep their defaults.
    void LoadSetup(const vzString& fileName, const vzString& folder = vzString());
    // Reads the records of a set-up file's bytes into the joints (and loads its moves files);
    // false when the bytes are ignored (too short, not "VZ2"). Damaged counts stop the reading
    // where the bytes end; what was read stays.
    bool ParseSetup(const uint8_t* bytes, size_t size);
    // Loads one XML moves file into the list (see the file's comment); a name in the name map
    // appends its move again without reading.
    void Load(const vzString& movesFile, std::vector<vzMove*>& list);
    // The same for a moves file's text already in memory, under the file's name.
    void LoadText(const vzString& movesFile, const char* text, size_t size, std::vector<vzMove*>& list);
    // Appends the bone's upper-cased name, then per child a default joint and the child's
    // subtree at depth + 1.
    void AddJoints(const vzBone& bone, int32_t depth);

    // The first joint of the pair (exact names), or null.
    vzJointSetup* FindJoint(const vzString& parentName, const vzString& childName);
    // The joint of the pair, appended with default values when there is none.
    vzJointSetup& JointOf(const vzString& parentName, const vzString& childName);
    // Index of the upper-cased name among the bone names, or -1.
    int32_t FindBoneName(const vzString& upperName) const;

    int32_t nameHash = 0;
    vzString name;
    std::vector<vzJointSetup> joints;
    std::vector<vzString> boneNames;
    std::vector<vzString> movesFileNames;
    std::vector<vzMove*> moves;
    std::map<vzString, vzMove*> nameMap;
    std::unique_ptr<vzSkeleton> skeleton;

private:
    static void MoveAttributeHandler(void* user, const char* element, const char** attributes);
    void ApplyAttribute(std::vector<vzMove*>& list, std::string_view key, const char* value);

    std::vector<std::unique_ptr<vzMove>> owned_;
};
