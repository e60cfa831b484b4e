// The placed objects of the static city. vzWorldObject is a named, posed reference to one world
// mesh of the renderer (world_render.h): it answers the visibility grid's questions (vzVisTest:
// visible from a camera, adding its parts to the frame's batch lists; vzOcclusionData: the box
// it occludes; vzOcclusionRender: drawing itself into the occlusion pass). vzDynamicObject is a
// world object that stands still and costs nothing until something hits it; it then borrows a
// rigid body from the renderer's pool, tumbles, settles and returns home once far out of view.
// Small things hang on a dynamic object as a chain of vzAttachment (impact sounds, street
// lights, traffic lamps): chainable ones in order of arrival, the one non-chainable last.
//
// Objects live in the game's container when there is one; they leave the renderer's lists and
// every visible set's batches when they are destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "game/world/game_names.h"
#include "game/world/world.h"
#include "game/world/game_links.h"
#include "game/world/world_file.h"

class vzCamera;
class vzOffsetBody;
class vzWorldRender;

// The settings the objects read; the program sets them from the player profile's options.
struct vzWorldObjectSettings {
    int32_t detail = 2;  // detail objects draw while this is not 0
    bool waterReflection = false;  // water materials take style 1 with it, else style 2
};
vzWorldObjectSettings& WorldObjectSettings();

// Where the player is, for the objects hidden while driving or on foot and for the dynamic space's
// cull, and the local player's body: PlayerModeHook(), PlayerPositionsHook() and PlayerBodyHook()
// (game_links.h).

class vzAttachment;
class vzDynamicObject;

class vzAttachment {
public:
    virtual ~vzAttachment() = default;
    // The object was seen from the game camera this frame.
    virtual void Render() {}
    // The object was hit there.
    virtual void Play(const vzVec3&) {}
    virtual void Hide() {}
    virtual void Show() {}

    vzAttachment* next = nullptr;
    uint8_t chainable = 0;  // another attachment may follow this one
};

// What an attachment needs of the dynamic object it hangs on.
class vzAttachmentHost {
public:
    virtual ~vzAttachmentHost() = default;
    // Links the attachment into the object's chain.
    virtual void AddAttachment(vzAttachment* attachment) = 0;
    // The object's pose: rotation rows 0..2, position in row 3.
    virtual vzMatrix AttachmentPose() const = 0;
    // The object's world box (centre and half extents), which a ground pool widens.
    virtual vzBox& AttachmentBox() = 0;
};

class vzWorldObject : public vzObject {
    VZ_CLASS(vzWorldObject, vzObject, names::vzWorldObject)
public:
    vzWorldObject();
    ~vzWorldObject() override;

    virtual void OnOcclusionData(vzOcclusionDataInfo* info, int32_t size, uint32_t flags);
    virtual void OnVisTest(vzVisTestInfo* query, int32_t size, uint32_t flags);
    virtual void OnOcclusionRender(vzOcclusionRenderInfo* info, int32_t size, uint32_t flags);
    virtual vzVec3 GetPosition() { return position; }
    virtual vzQuat GetOrientation() { return orientation; }
    virtual void SetPosition(const vzVec3& p) { position = p; }
    virtual void SetOrientation(const vzQuat& q) { orientation = q; }

    // The world matrix (transposed) and the world box from the stored pose.
    void UpdatePose();
    // The pose matrix, not transposed.
    vzMatrix PoseMatrix() const;
    // Appends every part that has a material to its batch list of the current visible set.
    void AddToBatches();

    vzString name;
    vzWorldMesh* mesh = nullptr;  // the renderer's, not owned
    vzVec3 position;
    vzQuat orientation;
    vzMatrix worldMatrix;  // transposed for the shaders
    vzBox worldBox;
    uint8_t hidden = 0;
    uint8_t hiddenWhileDriving = 0;
    uint8_t hiddenOnFoot = 0;
    uint8_t outOfRange = 0;
    uint8_t kept[8] = {};
    vzWorldRender* renderer = nullptr;  // whose lists hold the object

protected:
    // Frustum test of the box, then the batch lists; the query's answer.
    void AnswerVisible(vzVisTestInfo* query, const vzBox& box);
};

class vzDynamicObject : public vzWorldObject, public vzAttachmentHost {
    VZ_CLASS(vzDynamicObject, vzWorldObject, names::vzDynamicObject)
public:
    // Behaviour kinds.
    static constexpr int32_t kStatic = 0;
    static constexpr int32_t kBreakable = 1;
    static constexpr int32_t kBreakableNoGround = 2;  // not tested against the world mesh while it moves
    static constexpr int32_t kTouchTimed = 3;
    static constexpr int32_t kWater = 4;

    vzDynamicObject();
    ~vzDynamicObject() override;

    void OnOcclusionData(vzOcclusionDataInfo* info, int32_t size, uint32_t flags) override;
    void OnVisTest(vzVisTestInfo* query, int32_t size, uint32_t flags) override;
    void OnOcclusionRender(vzOcclusionRenderInfo* info, int32_t size, uint32_t flags) override;
    vzVec3 GetPosition() override;
    vzQuat GetOrientation() override;
    void SetPosition(const vzVec3& p) override;
    void SetOrientation(const vzQuat& q) override;
    virtual void OnGameReset();
    virtual void OnCollisionCull(vzCollisionData* data, int32_t size, uint32_t flags);
    virtual void OnContact(vzContactData* data, int32_t size, uint32_t flags);
    virtual void OnCollision(vzCollisionData* data, int32_t size, uint32_t flags);

    void AddAttachment(vzAttachment* attachment) override;
    vzMatrix AttachmentPose() const override { return PoseMatrix(); }
    vzBox& AttachmentBox() override { return worldBox; }
    void NotifyVisible();
    void NotifyHit(const vzVec3& at);
    // Back home: the body to the pool, the pose and the box geom from the stored values.
    void ResetToStatic();
    // The box geom at the mesh centre carried through the stored pose.
    void PlaceBox();
    // The body of a hit: from the renderer's pool, with the box geom, mass 100, the mesh centre as
    // offset, the stored pose and a box inertia of at least 5 in each half extent.
    void TakeBody();

    std::unique_ptr<vzGeomBox> box;
    vzOffsetBody* body = nullptr;
    int32_t kind = kStatic;
    vzAttachment* attachments = nullptr;  // not owned
    // The attachments made for this object alone (street lights), freed with it.
    std::vector<std::unique_ptr<vzAttachment>> ownedAttachments;
    float restTimer = 0.0f;
    uint8_t groundPool = 0;
    uint8_t detail = 0;
    float touchTimer = 0.0f;
    uint8_t hitPending = 0;  // hit during a collision pass; the body comes after it
};
