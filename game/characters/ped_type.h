// Pedestrian types: one per folder under "Pedestrians", holding the body model, its skeleton and
// animations, the clothing textures and the sound groups every pedestrian of that type uses.
// Types are never freed while the program runs: pedestrians keep plain pointers to them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"

class vzAnimation;
class vzModelInstance;
class vzSkeleton;

class vzPedType {
public:
    // Flags from the words in the upper-cased folder name.
    enum Flags : uint32_t { Terrorist = 0x01, Hooker = 0x02, Cop = 0x04, Ordinary = 0x08, Special = 0x10 };
    // Every pedestrian is drawn at this scale.
    static constexpr float kScale = 1.61f;

    // Loads the type from "Pedestrians\<name>\". Missing optional files leave their feature empty.
    explicit vzPedType(const vzString& folderName);
    ~vzPedType();
    vzPedType(const vzPedType&) = delete;
    vzPedType& operator=(const vzPedType&) = delete;

    // The flags a folder name gives.
    static uint32_t FlagsForName(const vzString& folderName);
    // The skin suffixes of the folder's clothing ("_C1" for "C1.VZT"), sorted; one empty suffix
    // when the folder has none.
    std::vector<vzString> SkinSuffixes() const;

    // Draws the body in its bind pose (the editor's preview of pedestrian nodes).
    void DrawModel(const vzMatrix& matrix, int32_t pass);

    vzString name;
    vzString skeletonFile;
    // Each owned here; the pointers below point into it.
    std::vector<std::unique_ptr<vzAnimation>> animations;
    vzAnimation* walk = nullptr;
    vzAnimation* run = nullptr;
    vzAnimation* jump = nullptr;
    vzAnimation* wave = nullptr;
    vzAnimation* hit = nullptr;
    vzAnimation* dieFront = nullptr;
    vzAnimation* dieBack = nullptr;
    vzAnimation* launch = nullptr;
    vzAnimation* show1 = nullptr;
    vzAnimation* show2 = nullptr;
    vzAnimation* idle = nullptr;
    vzAnimation* pray = nullptr;
    vzAnimation* standShoot = nullptr;
    vzAnimation* walkFShoot = nullptr;
    vzAnimation* runFShoot = nullptr;
    vzAnimation* walkLShoot = nullptr;
    vzAnimation* walkRShoot = nullptr;
    // The high attacks first, then the low ones; one sound file per attack.
    std::vector<vzAnimation*> attackAnimations;
    std::vector<vzString> attackSounds;
    std::vector<vzAnimation*> attackHigh;
    std::vector<vzAnimation*> attackLow;
    // Full sound file names per group; an empty group stays silent.
    std::vector<vzString> hitSounds, dieSounds, screamSounds, shoutSounds, gunFireSounds, praySounds;
    vzVec3 boxCentre;
    vzVec3 size;  // full extents of the body box
    float walkSpeed = 20.0f;
    float runSpeed = 60.0f;
    float strafeSpeed = 20.0f;
    uint32_t flags = 0;

private:
    vzAnimation* LoadAnimation(const vzString& fileName, bool log);

    std::unique_ptr<vzModelInstance> previewModel_;
    std::unique_ptr<vzSkeleton> previewSkeleton_;
};

// The types of the last LoadPedTypes, in sorted folder order.
const std::vector<vzPedType*>& PedTypes();
// The types whose folder name begins with "Ped" (as stored): the taxi's passengers.
const std::vector<vzPedType*>& PassengerPedTypes();
// Rebuilds the type lists from the "Pedestrians" folders. A folder that was loaded before keeps
// its type (pedestrians of earlier loads still point at it); only new folders are read.
void LoadPedTypes();
// Frees every type; only where no pedestrian exists any more.
void ReleasePedTypes();
// The first type whose upper-cased name begins with the upper-cased name; the first type (with a
// log line) when none does; null when there are no types at all.
vzPedType* FindPedType(const vzString& name);
