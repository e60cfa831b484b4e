#include "engine/core/object.h"

#include "engine/core/scene.h"

namespace {
// The cache starts here: id 0 matches no message.
const vzMessageMap::Entry kSentinel{0, nullptr};
}  // namespace

vzMessageMap::vzMessageMap() : lastHit_(&kSentinel) {}

void vzMessageMap::Add(int32_t messageId, vzHandlerFn handler) {
    table_.push_back({messageId, handler});
    lastHit_ = &kSentinel;  // the table may have moved
}

vzObject::~vzObject() {
    if (scene) scene->OnObjectDestroyed(this);
}

void vzObject::Destroy(vzObject* object) {
    if (!object) return;
    if (object->scene)
        object->scene->Delete(object);
    else
        delete object;
}

bool vzObject::CanHandle(int32_t) { return false; }

int32_t vzObject::HandleMessage(int32_t, void*, int32_t, uint32_t) { return 0; }
