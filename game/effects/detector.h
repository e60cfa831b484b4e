// Detector volumes: spheres in the game's physics world without a body. vzDetector is passive
// (others meet it through their own collision handling; a dying pedestrian leaves one for a few
// seconds, people on foot carry one as a member). vzEntityDetector is active: it follows an
// entity or stands still, tests its watched entities every update step and reports each change of
// state to its listener with vzVolumeEnter and vzVolumeLeave.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "game/effects/entity_messages.h"
#include "game/world/game_names.h"

class vzPhysicsWorld;

namespace names {
VZ_REGNAME(vzDetector);
VZ_REGNAME(vzEntityDetector);
}  // namespace names

// The physics world of the running game; null without a game module.
vzPhysicsWorld* GamePhysics();

class vzDetector : public vzObject {
    VZ_CLASS(vzDetector, vzObject, names::vzDetector)
public:
    // Lifetime value of a detector that lives until its owner removes it.
    static constexpr float kNoLifetime = -1.0f;

    // A sphere of radius 1 marked to be tested without an awake body, owned by the detector and
    // put into the game's physics world.
    vzDetector();
    ~vzDetector() override;

    // A reset removes detectors with a lifetime; members (no lifetime) survive.
    void OnGameReset();
    void Update(float* frameTime);

    vzGeomSphere sphere{1.0f};
    float lifetime = kNoLifetime;
};

// A detector at position with radius and bit masks, living lifetime seconds (kNoLifetime: until
// removed), added to the game's container. Null without a game module.
vzDetector* CreateDetector(const vzVec3& position, float radius, uint32_t categoryBits, uint32_t collideBits,
                           float lifetime);

class vzEntityDetector : public vzObject {
    VZ_CLASS(vzEntityDetector, vzObject, names::vzEntityDetector)
public:
    // Last states of a watched entity.
    static constexpr int32_t kNeverTested = -1;

    struct Watched {
        int32_t entity = 0;
        int32_t state = kNeverTested;  // 0 outside, 1 inside
    };

    // attached: the entity to follow (0: stands still); position: the world position, or the
    // offset in the attached entity's frame. destroyWithEntity: when the attached entity is gone,
    // 1 destroys the detector, 0 detaches it where it stands. The creator sets the listener
    // before adding the detector to the scene.
    vzEntityDetector(int32_t attached, const vzVec3& position, float radius, uint8_t destroyWithEntity,
                     const std::vector<int32_t>& watchedEntities);
    ~vzEntityDetector() override;

    void RemoveFromGame();
    void OnOrientation(vzOrientation* orientation);
    void OnTargetMessage(vzTargetMessage* target);
    void OnGetGeometry(vzGetGeometry* geometry);
    // Follows the attached entity, then tests every watched entity and reports changes.
    void Update(float* frameTime);

    std::unique_ptr<vzGeomSphere> sphere;
    vzVec3 offset;
    int32_t attached = 0;
    uint8_t destroyWithEntity = 0;
    std::vector<Watched> watched;
    int32_t listener = 0;
};
