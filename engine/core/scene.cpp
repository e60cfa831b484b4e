/*
 * Keeps a map from id to object, tells listeners about changes to it and delivers messages to the
 * objects. Insert and Remove update the map, the object's scene pointer and the listeners
 * together, and the adding, deleting and moving calls build on them. A nesting counter is shared
 * by Broadcast and Delete: while it is above zero, deleted objects leave the map at once but their
 * memory stays until the counter returns to zero. Message groups hold their own member lists,
 * which they filter from the same listener calls.
 */
#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/logger.h"

namespace {
// vzSceneAdd and vzSceneDel carry one byte whose content means nothing.
uint8_t g_noContent = 0;
}  // namespace

int32_t vzSceneListener::Broadcast(int32_t, void*, int32_t, uint32_t) { return 0; }

// ---------------------------------------------------------------------------------------------
// vzMessageGroup

bool vzMessageGroup::Accepts(vzObject* object) const {
    for (int32_t messageId : messageIds_)
        if (object->CanHandle(messageId)) return true;
    return false;
}

// An object already in the scene may accept only the new message, so the member list is rebuilt
// from the whole scene, which also puts it in id order.
void vzMessageGroup::AddMessage(int32_t messageId) {
    messageIds_.push_back(messageId);
    if (scene) scene->ReplayMembers(this);
}

void vzMessageGroup::OnAdded(vzObject* object) {
    if (!messageIds_.empty() && Accepts(object)) members_.push_back(object);
}

void vzMessageGroup::OnRemoved(vzObject* object) {
    if (!messageIds_.empty() && Accepts(object)) Erase(object);
}

// This is reached from the object's destructor, when its derived part is already gone, so the
// object is not asked what it accepts. Erase ignores an object that is not a member.
void vzMessageGroup::OnDestroyed(vzObject* object) { Erase(object); }

void vzMessageGroup::OnClear() {
    members_.clear();
    // Setting both positions to zero ends running broadcasts after their current call; members
    // replayed afterwards lie beyond that end.
    for (Cursor* c : cursors_) c->next = c->end = 0;
}

void vzMessageGroup::Erase(vzObject* object) {
    auto it = std::find(members_.begin(), members_.end(), object);
    if (it == members_.end()) return;
    const size_t index = static_cast<size_t>(it - members_.begin());
    members_.erase(it);
    // Keep running broadcasts on the member they were about to call.
    for (Cursor* c : cursors_) {
        // With members A, B, C, D and B being called, next is 2 and end is 4. Erasing A gives 1
        // and 3, so C, now at index 1, is still called next and D stays the last one.
        if (index < c->next) --c->next;
        if (index < c->end) --c->end;
    }
}

int32_t vzMessageGroup::Broadcast(int32_t messageId, void* payload, int32_t size, uint32_t flags) {
    Cursor cursor{0, members_.size()};
    cursors_.push_back(&cursor);
    int32_t sum = 0;
    while (cursor.next < cursor.end) {
        // The position advances before the call, so a member that removes itself pulls it back by
        // one and its successor is not skipped.
        vzObject* member = members_[cursor.next++];
        sum += member->HandleMessage(messageId, payload, size, flags);
    }
    cursors_.erase(std::find(cursors_.begin(), cursors_.end(), &cursor));
    return sum;
}

// ---------------------------------------------------------------------------------------------
// vzScene

vzScene::~vzScene() {
    for (const auto& [key, object] : objects_)
        if (object->scene == this) object->scene = nullptr;
    // Objects waiting for deletion are no longer in the map, so their scene pointers need clearing
    // separately.
    for (vzObject* object : deferred_) object->scene = nullptr;
}

bool vzScene::Insert(vzObject* object, int32_t id) {
    // The unsigned key decides the order: id -1 becomes 4294967295 and sorts behind the positive
    // ids.
    auto [it, inserted] = objects_.emplace(static_cast<uint32_t>(id), object);
    if (!inserted && it->second != object) return false;
    object->id = id;
    object->scene = this;
    // Indexing, unlike an iterator, stays valid if a listener registers another one during the
    // call.
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->OnAdded(object);
    return true;
}

bool vzScene::AddWithId(vzObject* object, int32_t id) {
    if (!Insert(object, id)) return false;
    NotifyAdded(object);
    return true;
}

bool vzScene::Add(vzObject* object) { return AddWithId(object, NewId()); }

// The message is separate from Insert so that MoveAllTo can move objects without sending it to
// them.
void vzScene::NotifyAdded(vzObject* object) { object->HandleMessage(msg::vzSceneAdd, &g_noContent, 1, 0); }

void vzScene::EraseEntry(vzObject* object) {
    auto it = objects_.find(static_cast<uint32_t>(object->id));
    if (it != objects_.end() && it->second == object) objects_.erase(it);
}

bool vzScene::Remove(vzObject* object) {
    // The object hears of its removal first, while its scene pointer, id and map entry are still
    // intact. The entry must also go before a negative id is reset, because EraseEntry finds it by
    // id.
    object->HandleMessage(msg::vzSceneDel, &g_noContent, 1, 0);
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->OnRemoved(object);
    const size_t before = objects_.size();
    EraseEntry(object);
    object->scene = nullptr;
    if (object->id < 0) object->id = 0;
    return objects_.size() != before;
}

void vzScene::Delete(vzObject* object) {
    if (!object) return;
    if (nesting_ == 0) {
        Remove(object);
        delete object;
        return;
    }
    // A second request during the same broadcast stops here, so the object is neither removed nor
    // queued twice.
    if (std::find(deferred_.begin(), deferred_.end(), object) != deferred_.end()) return;
    Remove(object);
    // Remove cleared this pointer; it is set again so that the object can still reach the scene
    // while it waits in the queue.
    object->scene = this;
    deferred_.push_back(object);
}

void vzScene::DeleteById(int32_t id) {
    if (id == 0) return;
    if (vzObject* object = Find(id)) Delete(object);
}

vzObject* vzScene::Find(int32_t id) const {
    if (id == 0) return nullptr;
    auto it = objects_.find(static_cast<uint32_t>(id));
    return it == objects_.end() ? nullptr : it->second;
}

int32_t vzScene::Broadcast(int32_t messageId, void* payload, int32_t size, uint32_t flags) {
    ++nesting_;
    std::vector<vzObject*> targets;
    // The targets are fixed before the first call, so handlers may change the map freely. Objects
    // added meanwhile miss this message, while one queued for deletion may still receive it.
    Collect(targets, messageId);
    int32_t sum = 0;
    for (vzObject* object : targets) sum += object->HandleMessage(messageId, payload, size, flags);
    if (--nesting_ == 0) FlushDeleted();
    return sum;
}

void vzScene::FlushDeleted() {
    while (!deferred_.empty()) {
        vzObject* object = deferred_.back();
        // The object leaves the queue before its destructor runs, because a broadcast started
        // there would flush again and must not find it.
        deferred_.pop_back();
        object->scene = nullptr;
        delete object;
    }
}

void vzScene::Collect(std::vector<vzObject*>& out, int32_t messageId) const {
    for (const auto& [key, object] : objects_)
        if (object->CanHandle(messageId)) out.push_back(object);
}

void vzScene::AddListener(vzSceneListener* listener) {
    listener->scene = this;
    listeners_.push_back(listener);
    ReplayMembers(listener);
}

void vzScene::RemoveListener(vzSceneListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    listener->scene = nullptr;
}

void vzScene::ReplayMembers(vzSceneListener* listener) {
    listener->OnClear();
    for (const auto& [key, object] : objects_) listener->OnAdded(object);
}

bool vzScene::ChangeId(vzObject* object, int32_t newId) {
    if (object->id == newId) return true;
    auto target = objects_.find(static_cast<uint32_t>(newId));
    if (target != objects_.end()) return false;
    // The old entry is looked up through the object's current id, so it has to be erased before
    // the id changes. Listeners are not told, as membership stays the same.
    EraseEntry(object);
    objects_.emplace(static_cast<uint32_t>(newId), object);
    object->id = newId;
    return true;
}

void vzScene::MoveAllTo(vzScene& other) {
    ObjectMap moving;
    moving.swap(objects_);
    // The receiving container's listeners are replaced below; they still hear the adds.
    for (const auto& [key, object] : moving) other.Insert(object, object->id);
    other.idCounter = idCounter;
    other.listeners_ = std::move(listeners_);
    listeners_.clear();
    // Moved listeners follow their objects.
    for (vzSceneListener* listener : other.listeners_) listener->scene = &other;
}

void vzScene::OnObjectDestroyed(vzObject* object) {
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->OnDestroyed(object);
    EraseEntry(object);
    object->scene = nullptr;
}

void vzScene::DumpEntities() const {
    LogPrint("^1EntityDump list (%d entities active)", static_cast<int32_t>(objects_.size()));
    struct Kind {
        int32_t classId;
        vzString name;
        int32_t count;
    };
    std::vector<Kind> kinds;
    for (const auto& [key, object] : objects_) {
        const int32_t classId = object->GetClassId();
        // Objects of classes 7, 9 and 7 give two kinds with counts 2 and 1, in order of first
        // appearance.
        auto it = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.classId == classId; });
        if (it == kinds.end())
            kinds.push_back({classId, object->ClassName(), 1});
        else
            ++it->count;
    }
    LogPrint("^1EntityDump stats (%d types active)", static_cast<int32_t>(kinds.size()));
    for (const Kind& k : kinds) {
        LogPrint("EntityType: Name = %s", k.name);
        LogPrint("EntityType: Count = %d", k.count);
        LogPrint("");
    }
    LogPrint("^1EntityDump complete (%d entities active) (%d types active)", static_cast<int32_t>(objects_.size()),
             static_cast<int32_t>(kinds.size()));
}
