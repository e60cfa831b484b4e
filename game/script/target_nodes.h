// vzTriggerTarget: a placed point with an orientation that scripts aim at. Other nodes find it
// through vzGetTriggerTarget (its own handle) and it answers vzOrientation and vzTargetMessage
// like an entity; attached to an object it follows that object's pose. vzShowModel shows a model
// (an arrow by default) at its own place or on the entities of its target nodes, from its
// trigger until it is reset.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/script/trigger.h"

class vzModelInstance;
struct vzRenderInfo;

class vzTriggerTarget : public vzTrigger {
    VZ_CLASS(vzTriggerTarget, vzTrigger, names::vzTriggerTarget)
public:
    vzTriggerTarget();
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnGetTarget(void* payload);
    void OnTriggerOrientation(void* payload, int32_t size, uint32_t flags);
    void OnOrientation(void* payload, int32_t size, uint32_t flags);
    void OnTargetMessage(void* payload, int32_t size, uint32_t flags);
    // Node display (payload vzRenderInfo): a line up and a line along the rotation's z axis.
    void OnTriggerRender(void* payload, int32_t size, uint32_t flags);
    // The point in the world: the stored pose, or the stored pose carried by the attached
    // object's answer (false when there is no attached object that answers).
    bool WorldPose(vzVec3& outPosition, vzQuat& outRotation) const;

    vzVec3 position;
    vzQuat rotation;
    int32_t attached = 0;
};

class vzShowModel : public vzTrigger {
    VZ_CLASS(vzShowModel, vzTrigger, names::vzShowModel)
public:
    vzShowModel();
    ~vzShowModel() override;

    void Trigger(int32_t activator) override;
    void Reset() override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnRemoveFromGame();
    void OnRender(void* payload, int32_t size, uint32_t flags);
    void OnTriggerOrientation(void* payload, int32_t size, uint32_t flags);
    // Node display (payload vzRenderInfo): the model, made when there is none, at its own pose
    // or on each target node's pose.
    void OnTriggerRender(void* payload, int32_t size, uint32_t flags);
    void MakeModel();
    // The world matrices the model is drawn with now: its own pose without target nodes, else
    // one per target node whose last entity is not dead.
    std::vector<vzMatrix> Placements() const;

    std::unique_ptr<vzModelInstance> model;
    std::vector<int32_t> targetNodes;
    vzVec3 position;
    vzQuat rotation;
    vzString modelName = u"Models\\Arrow.VZM";
    // Saved for the editor; nothing in the game reads it.
    uint8_t collision = 0;
};
