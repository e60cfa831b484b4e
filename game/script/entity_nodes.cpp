// The entity nodes: destroying, hurting and watching the entities other nodes stand for.
#include "game/script/entity_nodes.h"

#include <algorithm>
#include <cstring>

#include "game/effects/entity_messages.h"

// -- Destroy entity -------------------------------------------------------------------------------

void vzDestroyEntity::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    MirrorTriggerToClients(this, activator);
    // The size is read again on each pass and links are reached by index, so a handler that
    // changes the list while entities are destroyed cannot leave a stale iterator behind.
    for (size_t i = 0; i < links.size(); ++i) {
        std::vector<int32_t> entities;
        // Answers are only handles and each is looked up again just before its destruction, so one
        // that an earlier destruction already took out of the scene is skipped.
        SendGetTriggerTarget(scene, links[i], entities);
        for (int32_t handle : entities)
            if (vzObject* entity = scene->Find(handle)) vzObject::Destroy(entity);
    }
}

// -- Hurt entity ----------------------------------------------------------------------------------

void vzHurtEntity::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    std::vector<int32_t> sources;
    SendGetTriggerTarget(scene, sourceNode, sources);
    // The last answer counts as the source. With no answer, or a handle the scene does not know,
    // the damage still goes out with a null source.
    vzObject* source = sources.empty() ? nullptr : scene->Find(sources.back());
    // With no target nodes the activator is the only node asked. The list is a copy, so the loop
    // does not depend on targetNodes staying unchanged while receivers react.
    const std::vector<int32_t> nodes = targetNodes.empty() ? std::vector<int32_t>{activator} : targetNodes;
    vzDamageMessage damage;
    damage.Init(damageAmount, damageKind);
    damage.source = source;
    damage.force = 1;
    for (int32_t node : nodes) {
        std::vector<int32_t> entities;
        SendGetTriggerTarget(scene, node, entities);
        for (int32_t handle : entities) {
            // The lookup is done per handle because an earlier hit of this firing may have removed
            // the entity. Handles are not deduplicated: an entity answered by two nodes takes
            // damageAmount twice.
            if (scene->Find(handle) == nullptr) continue;
            // Each receiver gets its own copy: receivers may write into the payload.
            vzDamageMessage copy = damage;
            SendDamageMessage(scene, handle, copy);
        }
    }
    FireLinks();
}

void vzHurtEntity::SaveFields(vzSerialWriter& w) {
    w.WriteRefList(targetNodes);
    w.WriteObjectRef(sourceNode);
    w.WriteInt(damageKind);
    w.WriteFloat(damageAmount);
}

void vzHurtEntity::LoadFields(vzSerialReader& r) {
    r.ReadRefList(targetNodes);
    sourceNode = r.ReadObjectRef();
    damageKind = r.ReadInt();
    damageAmount = r.ReadFloat();
}

// -- Entity killed event --------------------------------------------------------------------------

vzEntityKilledEvent::vzEntityKilledEvent() {
    VZ_ON(msg::vzEntityKilled, OnEntityKilled);
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
}

void vzEntityKilledEvent::Trigger(int32_t activator) {
    if (scene == nullptr) return;
    vzObject* object = scene->Find(activator);
    int32_t self = id;
    // The reply picks the path: an activator that accepts the listener message is itself the
    // entity to watch, while any other is treated as a node and asked for its targets.
    if (object != nullptr && object->HandleMessage(msg::vzAddEntityListener.id, &self, sizeof(self), 0)) {
        watched.push_back(activator);
        return;
    }
    std::vector<int32_t> entities;
    SendGetTriggerTarget(scene, activator, entities);
    for (int32_t handle : entities) {
        watched.push_back(handle);
        if (vzObject* entity = scene->Find(handle)) {
            // Set again for each entity, since the receiver gets a pointer to it and could have
            // written over it.
            self = id;
            entity->HandleMessage(msg::vzAddEntityListener.id, &self, sizeof(self), 0);
        }
    }
}

void vzEntityKilledEvent::OnEntityKilled(void* payload, int32_t size, uint32_t) {
    if (!enabled || payload == nullptr || size < static_cast<int32_t>(sizeof(vzEntityKilled))) return;
    vzEntityKilled death;
    std::memcpy(&death, payload, sizeof(death));
    auto found = std::find(watched.begin(), watched.end(), death.victim);
    // The victim leaves the list before the count test, so LastDeath sees the state after this
    // death. With 5 and 9 watched, the death of 9 leaves 5 and does not fire; the death of 5
    // empties the list and fires.
    if (found != watched.end()) watched.erase(found);
    // Stored at each handled death, even one that does not fire, and before FireLinks, so that
    // links asking this node for its target already get the new handle.
    if (keptMode == KeepVictim) kept = death.victim;
    if (keptMode == KeepKiller) kept = death.killer;
    const bool fire = countMode == EveryDeath || (countMode == LastDeath && watched.empty());
    if (!fire) return;
    vzScriptNesting nesting(scene);
    FireLinks();
}

void vzEntityKilledEvent::OnGetTarget(void* payload) {
    // A kept handle of 0 means that there is nobody to answer with yet, and the list stays as it
    // came.
    if (payload != nullptr && kept != 0) static_cast<std::vector<int32_t>*>(payload)->push_back(kept);
}

void vzEntityKilledEvent::SaveFields(vzSerialWriter& w) {
    w.WriteInt(keptMode);
    w.WriteInt(countMode);
}

void vzEntityKilledEvent::LoadFields(vzSerialReader& r) {
    keptMode = r.ReadInt();
    countMode = r.ReadInt();
}
