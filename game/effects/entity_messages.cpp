// The send-by-handle operations of the query and damage payloads, and the receivers' damage rule.
#include "game/effects/entity_messages.h"

#include "game/world/game_names.h"
#include "game/world/world.h"

namespace {

// Carries typed payloads to world objects and holds the arithmetic receivers use on damage. A Send
// or Query call looks its handle up in the scene, then passes the caller's payload by address,
// with its message id and struct size, to the object's HandleMessage and returns that answer
// unchanged. Extended damage can go out a second time, as plain damage to the same object.
// ApplyDamage and KillerHandle send nothing and work only on the values given to them.
int32_t SendByHandle(vzScene* scene, int32_t handle, int32_t messageId, void* payload, int32_t size, uint32_t flags) {
    if (handle == 0 || scene == nullptr) return 0;
    vzObject* object = scene->Find(handle);
    if (object == nullptr) return 0;
    return object->HandleMessage(messageId, payload, size, flags);
}

template <class T>
int32_t SizeOf() {
    return static_cast<int32_t>(sizeof(T));
}

}  // namespace

int32_t QueryOrientation(vzScene* scene, int32_t handle, vzOrientation& payload, uint32_t flags) {
    return SendByHandle(scene, handle, msg::vzOrientation.id, &payload, SizeOf<vzOrientation>(), flags);
}

int32_t QueryGeometry(vzScene* scene, int32_t handle, vzGetGeometry& payload, uint32_t flags) {
    return SendByHandle(scene, handle, msg::vzGetGeometry.id, &payload, SizeOf<vzGetGeometry>(), flags);
}

int32_t SendVolumeEnter(vzScene* scene, int32_t handle, vzVolumeReport& payload, uint32_t flags) {
    return SendByHandle(scene, handle, msg::vzVolumeEnter.id, &payload, SizeOf<vzVolumeReport>(), flags);
}

int32_t SendVolumeLeave(vzScene* scene, int32_t handle, vzVolumeReport& payload, uint32_t flags) {
    return SendByHandle(scene, handle, msg::vzVolumeLeave.id, &payload, SizeOf<vzVolumeReport>(), flags);
}

int32_t SendVolumeNear(vzScene* scene, int32_t handle, vzVolumeReport& payload, uint32_t flags) {
    return SendByHandle(scene, handle, msg::vzVolumeNear.id, &payload, SizeOf<vzVolumeReport>(), flags);
}

int32_t SendTargetMessage(vzScene* scene, int32_t handle, vzTargetMessage& payload, uint32_t flags) {
    return SendByHandle(scene, handle, msg::vzTargetMessage.id, &payload, SizeOf<vzTargetMessage>(), flags);
}

int32_t SendDamageMessage(vzScene* scene, int32_t handle, vzDamageMessage& payload, uint32_t flags) {
    return SendByHandle(scene, handle, msg::vzDamageMessage.id, &payload, SizeOf<vzDamageMessage>(), flags);
}

int32_t SendEntityKilled(vzScene* scene, int32_t handle, vzEntityKilled& payload, uint32_t flags) {
    return SendByHandle(scene, handle, msg::vzEntityKilled.id, &payload, SizeOf<vzEntityKilled>(), flags);
}

int32_t SendExtDamageMessage(vzScene* scene, int32_t handle, vzExtDamageMessage& payload, uint32_t flags) {
    if (handle == 0 || scene == nullptr) return 0;
    // Find may give null here; DeliverExtDamage answers 0 for that, and one lookup serves both
    // tries.
    return DeliverExtDamage(scene->Find(handle), payload, flags);
}

int32_t DeliverDamage(vzObject* receiver, vzDamageMessage& payload, uint32_t flags) {
    if (receiver == nullptr) return 0;
    return receiver->HandleMessage(msg::vzDamageMessage.id, &payload, SizeOf<vzDamageMessage>(), flags);
}

int32_t DeliverExtDamage(vzObject* receiver, vzExtDamageMessage& payload, uint32_t flags) {
    if (receiver == nullptr) return 0;
    // A non-zero answer ends the delivery, so a receiver that binds both messages is hurt once. On
    // 0 only the embedded damage goes again, without hitPoint and hitDirection.
    if (const int32_t result =
            receiver->HandleMessage(msg::vzExtDamageMessage.id, &payload, SizeOf<vzExtDamageMessage>(), flags))
        return result;
    return DeliverDamage(receiver, payload.damage, flags);
}

bool ApplyDamage(float& health, const vzDamageMessage& damage, int32_t damageClass) {
    if (health <= 0.0f) return false;  // already dead: no second death
    // Health is not clamped: 30 with a scaled blow of 40 gives -10 and true, and the next blow
    // returns false above and leaves it at -10.
    health -= ScaleDamage(damage.amount, damage.kind, damageClass);
    return health <= 0.0f;
}

int32_t KillerHandle(const vzDamageMessage& damage, int32_t victim) {
    // SendByHandle refuses handle 0, so a source with id 0 is not named as the killer.
    if (damage.source != nullptr && damage.source->id != 0) return damage.source->id;
    return victim;
}
