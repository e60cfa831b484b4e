// The pedestrian nodes: vzCreatePed puts a script pedestrian of a named type at its own pose each
// time it fires and gives it its first command; vzModifyPed commands the pedestrians that other
// nodes (or the activator) stand for. A host tells its clients to make the same pedestrian
// (vzCreatePedMessage); each machine's pedestrian then lives under a handle of its own, and only
// the machine that runs the mission commands them.
#pragma once

#include <cstdint>
#include <vector>

#include "game/script/trigger.h"

class vzAnimation;
class vzPedType;
class vzScriptPed;

namespace msg {
// Host to clients and to the node itself: 8 bytes, the firing's activator and a fresh id
// (neither is read; each machine makes its pedestrian under its own handle).
VZ_REGNAME(vzCreatePedMessage);
}  // namespace msg

// The clip of a pedestrian type's folder ("Pedestrians\<type>\<file>"), loaded once and kept for
// the rest of the run: pedestrians keep pointers to the clips bound to their skeletons, so a clip
// must outlive every node that handed it out. Null for an empty name or a missing type.
vzAnimation* ScriptPedAnimation(const vzPedType* type, const vzString& fileName);

class vzCreatePed : public vzTrigger {
    VZ_CLASS(vzCreatePed, vzTrigger, names::vzCreatePed)
public:
    static constexpr int32_t kMessageSize = 8;

    vzCreatePed();

    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnCreatePedMessage(void* payload, int32_t size, uint32_t flags);
    void OnGetTarget(void* payload);
    void OnOrientation(void* payload, int32_t size, uint32_t flags);
    void OnTriggerRender(void* payload, int32_t size, uint32_t flags);
    void OnRemoveFromGame();

    // Makes the pedestrian and gives it its first command; null when there are no pedestrian
    // types or the game did not take it.
    vzScriptPed* CreateOne();

    std::vector<int32_t> createdPeds;
    vzAnimation* animation = nullptr;
    vzString typeName;
    int32_t clothing = 0;
    vzVec3 position;
    vzQuat rotation;
    int32_t targetSource = 0;
    int32_t mode = 0;
    vzString animationName;
    float health = 25.0f;
    float maxHealth = 25.0f;
    float priority = 0.35f;
};

class vzModifyPed : public vzTrigger {
    VZ_CLASS(vzModifyPed, vzTrigger, names::vzModifyPed)
public:
    vzModifyPed();

    // Runs only where the mission runs: nothing is sent to the clients.
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnGetTarget(void* payload);

    // The script pedestrians the sources (else the activator) answer, in answer order.
    std::vector<vzScriptPed*> Collect(int32_t activator) const;

    std::vector<int32_t> modifiedPeds;
    vzAnimation* animation = nullptr;
    int32_t targetSource = 0;
    std::vector<int32_t> pedSources;
    uint8_t setMode = 0;
    int32_t mode = 0;
    uint8_t setAnimation = 0;
    vzString animationName;
    uint8_t setHealth = 0;
    float health = 25.0f;
    uint8_t setMaxHealth = 0;
    float maxHealth = 25.0f;
    uint8_t setPriority = 0;
    float priority = 0.35f;
};

// The last handle the node or entity answers to vzGetTriggerTarget, or 0.
int32_t LastTargetOf(vzScene* scene, int32_t source);
