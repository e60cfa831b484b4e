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
#include "game/world/world_file.h"

class vzCamera;
class vzOffsetBody;
class vzWorldRender;

// The vzVisTest payload.
struct vzVisTestInfo {
    vzCamera* camera = nullptr;
    int32_t firstPass = 0;  // not used by world objects
    int32_t lastPass = 0;
    uint8_t visible = 0;  // the answer
    uint8_t renderCall = 1;  // cleared by an object that answers visible (it draws through batches)
    uint8_t padding[2] = {};
    int32_t noWater = 0;  // non-zero: water objects answer not visible
};

// The vzOcclusionData payload: the mesh box, the pose (not transposed) and the occlusion weight.
struct vzOcclusionInfo {
    vzVec3 centre;
    vzVec3 halfExtents;
    vzMatrix pose;
    float weight = 1.0f;
};
static_assert(sizeof(vzOcclusionInfo) == 92);

// The vzOcclusionRender payload.
struct vzOcclusionRenderInfo {
    int32_t unused = 0;
    int32_t pass = 0;
    int32_t mask = 0;
};
static_assert(sizeof(vzOcclusionRenderInfo) == 12);

// The damage payload a water object sends. stand-in: the effects' vzDamageMessage payload
// (vzDamageMessage::Init) replaces this layout when the damage messages land.
struct vzWaterDamage {
    vzObject* source = nullptr;
    int32_t unused[4] = {};
    float amount = 0.0f;
    int32_t kind = 0;
    int32_t word = 0;
    int32_t flag = 0;
};

// The settings the objects read. stand-in: the front end's settings set these.
struct vzWorldObjectSettings {
    int32_t detail = 2;  // detail objects draw while this is not 0
    bool waterReflection = false;  // water materials take style 1 with it, else style 2
};
vzWorldObjectSettings& WorldObjectSettings();

// Where the player is, for the objects hidden while driving or on foot (1 in a car, 2 on foot,
// 0 no player) and for the dynamic space's cull (the players' positions). stand-in: the game
// entity's player records answer these once players exist.
std::function<int32_t()>& PlayerModeHook();
std::function<void(std::vector<vzVec3>&)>& PlayerPositionsHook();

class vzAttachment;
class vzDynamicObject;

// What the loader asks of the collision geometry's impact-sound sets and street lights.
// stand-in: vzSoundSet (the eight impact-sound sets, attached last) and vzLightDecal (a street
// light's halos and ground pool, which also counts the lights' neighbours) answer these once the
// collision geometry lands; while unset, objects get neither.
std::function<vzAttachment*(int32_t set)>& ImpactSoundSetHook();
std::function<void(vzDynamicObject& object, const vzString& upperText)>& StreetLightHook();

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

class vzWorldObject : public vzObject {
    VZ_CLASS(vzWorldObject, vzObject, names::vzWorldObject)
public:
    vzWorldObject();
    ~vzWorldObject() override;

    virtual void OnOcclusionData(vzOcclusionInfo* info, int32_t size, uint32_t flags);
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

class vzDynamicObject : public vzWorldObject {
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

    void OnOcclusionData(vzOcclusionInfo* info, int32_t size, uint32_t flags) override;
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

    void AddAttachment(vzAttachment* attachment);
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
    float restTimer = 0.0f;
    uint8_t groundPool = 0;
    uint8_t detail = 0;
    float touchTimer = 0.0f;
    uint8_t hitPending = 0;  // hit during a collision pass; the body comes after it
};
