#include "engine/core/object.h"

#include "engine/core/scene.h"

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
