// vzScene: the objects of one world by entity handle. Listeners hear of objects coming and
// going, broadcasts reach every object that accepts a message, and deletions requested during a
// broadcast wait until the outermost broadcast ends. vzMessageGroup keeps the members that
// accept any of its messages and broadcasts to them alone.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/object.h"

class vzScene;

class vzSceneListener {
public:
    virtual ~vzSceneListener() = default;
    virtual void OnAdded(vzObject* object) = 0;
    virtual void OnRemoved(vzObject* object) = 0;
    virtual void OnDestroyed(vzObject* object) = 0;
    virtual void OnClear() {}
    virtual int32_t Broadcast(int32_t messageId, void* payload, int32_t size, uint32_t flags);

    vzScene* scene = nullptr;
};

class vzMessageGroup : public vzSceneListener {
public:
    void AddMessage(int32_t messageId);

    void OnAdded(vzObject* object) override;
    void OnRemoved(vzObject* object) override;
    void OnDestroyed(vzObject* object) override;
    void OnClear() override;
    // Every member in member order, without a CanHandle test. Members that leave during the
    // broadcast are not called afterwards; members that join wait for the next broadcast.
    int32_t Broadcast(int32_t messageId, void* payload, int32_t size, uint32_t flags) override;

    const std::vector<int32_t>& Messages() const { return messageIds_; }
    const std::vector<vzObject*>& Members() const { return members_; }

private:
    bool Accepts(vzObject* object) const;
    void Erase(vzObject* object);

    struct Cursor {
        size_t next;
        size_t end;
    };

    std::vector<int32_t> messageIds_;
    std::vector<vzObject*> members_;
    std::vector<Cursor*> cursors_;  // running broadcasts, innermost last
};

class vzScene {
public:
    // Objects by id read as an unsigned number, so ids with the top bit set come last.
    using ObjectMap = std::map<uint32_t, vzObject*>;

    vzScene() = default;
    vzScene(const vzScene&) = delete;
    vzScene& operator=(const vzScene&) = delete;
    // Deletes no object and tells no listener; objects still inside forget this container so
    // that their own destruction never reaches it afterwards.
    virtual ~vzScene();

    // The next id for Add.
    virtual int32_t NewId() = 0;

    // Refused (false, object untouched) when another object already holds the id.
    bool Insert(vzObject* object, int32_t id);
    bool AddWithId(vzObject* object, int32_t id);
    bool Add(vzObject* object);
    void NotifyAdded(vzObject* object);
    bool Remove(vzObject* object);
    void Delete(vzObject* object);
    void DeleteById(int32_t id);
    vzObject* Find(int32_t id) const;
    int32_t Broadcast(int32_t messageId, void* payload, int32_t size, uint32_t flags);
    void Collect(std::vector<vzObject*>& out, int32_t messageId) const;
    void AddListener(vzSceneListener* listener);
    void RemoveListener(vzSceneListener* listener);
    void ReplayMembers(vzSceneListener* listener);
    bool ChangeId(vzObject* object, int32_t newId);
    void MoveAllTo(vzScene& other);
    void DumpEntities() const;

    // Called by vzObject's destructor while the object is still in this container.
    void OnObjectDestroyed(vzObject* object);

    size_t Count() const { return objects_.size(); }
    const ObjectMap& Objects() const { return objects_; }
    const std::vector<vzSceneListener*>& Listeners() const { return listeners_; }
    int32_t Nesting() const { return nesting_; }
    // Holds deletions back as a broadcast does, for callers that dispatch to objects one by one
    // (each BeginNesting is paired with one EndNesting, which flushes at the outermost level).
    void BeginNesting() { ++nesting_; }
    void EndNesting() {
        if (--nesting_ == 0) FlushDeleted();
    }

    int32_t idCounter = 0;
    vzObject* defaultReceiver = nullptr;

private:
    void FlushDeleted();
    void EraseEntry(vzObject* object);

    ObjectMap objects_;
    std::vector<vzSceneListener*> listeners_;
    std::vector<vzObject*> deferred_;
    int32_t nesting_ = 0;
};
