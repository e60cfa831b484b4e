// Message receivers. Every object of the engine family answers its class name and id and
// handles messages through a per-class message map: a table of {message id, handler} filled on
// the class's first construction, a one-entry cache of the last hit, and a fall-back to the
// base class's map.
//
//   class vzCar : public vzEntity {
//       VZ_CLASS(vzCar, vzEntity, names::vzCar)
//   public:
//       vzCar() { VZ_ON(msg::vzUpdate, OnUpdate); }
//       virtual void OnUpdate(vzUpdateInfo* info);
//   };
//
// A handler method takes nothing, the payload pointer, or the payload pointer, its size in bytes
// and the flags word. Payloads are passed by pointer: a handler may answer in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/registry.h"
#include "engine/core/string.h"
#include "engine/core/thread.h"

class vzScene;

class vzObject {
public:
    vzObject() = default;
    // A copy is not in any container.
    vzObject(const vzObject&) {}
    vzObject& operator=(const vzObject&) { return *this; }
    // Still in a container: its listeners hear of the destruction and the id is erased.
    virtual ~vzObject();

    virtual void GetClassName(vzString& out) const = 0;
    virtual int32_t GetClassId() const = 0;
    // The root of every chain of maps: the base versions (called only by derived classes)
    // know no message.
    virtual bool CanHandle(int32_t messageId) = 0;
    // 1 when a handler of the class or of a base class ran, else 0.
    virtual int32_t HandleMessage(int32_t messageId, void* payload, int32_t size, uint32_t flags) = 0;

    // Deletes the object, through its container when it has one (deferred during a broadcast).
    static void Destroy(vzObject* object);

    vzString ClassName() const {
        vzString name;
        GetClassName(name);
        return name;
    }

    vzScene* scene = nullptr;
    int32_t id = 0;
};

using vzHandlerFn = void (*)(vzObject* object, void* payload, int32_t size, uint32_t flags);

class vzMessageMap {
public:
    struct Entry {
        int32_t id;
        vzHandlerFn handler;
    };

    // Constant-initialised, so a map is ready before any static constructor runs.
    constexpr vzMessageMap() : lastHit_(&kSentinel) {}
    vzMessageMap(const vzMessageMap&) = delete;
    vzMessageMap& operator=(const vzMessageMap&) = delete;

    // The cached last hit first, then the table in registration order. Null when absent.
    const Entry* Lookup(int32_t messageId) {
        if (lastHit_->id == messageId) return lastHit_->handler ? lastHit_ : nullptr;
        for (const Entry& e : table_) {
            if (e.id == messageId) {
                lastHit_ = &e;
                return &e;
            }
        }
        return nullptr;
    }

    // Appends an entry; callers hold EngineLock.
    void Add(int32_t messageId, vzHandlerFn handler) {
        table_.push_back({messageId, handler});
        lastHit_ = &kSentinel;  // the table may have moved
    }
    size_t Size() const { return table_.size(); }

private:
    // The cache starts here: id 0 matches no message.
    static constexpr Entry kSentinel{0, nullptr};

    std::vector<Entry> table_;
    const Entry* lastHit_;
};

namespace objdetail {

template <class M>
struct MethodTraits;
template <class R, class K, class... A>
struct MethodTraits<R (K::*)(A...)> {
    using Args = std::tuple<A...>;
    static constexpr size_t kArity = sizeof...(A);
};

template <class C, auto Method>
void Thunk(vzObject* object, void* payload, int32_t size, uint32_t flags) {
    C* self = static_cast<C*>(object);
    using Traits = MethodTraits<decltype(Method)>;
    if constexpr (Traits::kArity == 0) {
        (void)payload, (void)size, (void)flags;
        (self->*Method)();
    } else if constexpr (Traits::kArity == 1) {
        (void)size, (void)flags;
        (self->*Method)(static_cast<std::tuple_element_t<0, typename Traits::Args>>(payload));
    } else {
        static_assert(Traits::kArity == 3, "a handler takes (), (payload) or (payload, size, flags)");
        (self->*Method)(static_cast<std::tuple_element_t<0, typename Traits::Args>>(payload), size, flags);
    }
}

// Registers one handler in the class's map; only the first construction does any work.
template <class C, int32_t MessageId, auto Method>
void Register() {
    static std::atomic<bool> registered{false};
    if (registered.load(std::memory_order_acquire)) return;
    vzLock lock(EngineLock());
    if (registered.load(std::memory_order_relaxed)) return;
    C::MessageMap().Add(MessageId, &Thunk<C, Method>);
    registered.store(true, std::memory_order_release);
}

}  // namespace objdetail

// Declares the naming and message interface of class Cls, whose base Base is vzObject or a
// class declared with VZ_CLASS, under the registered name RegName.
#define VZ_CLASS(Cls, Base, RegName)                                                                 \
public:                                                                                              \
    using vzSelf = Cls;                                                                              \
    static vzMessageMap& MessageMap() { return vzClassMap_; }                                        \
    static constexpr int32_t ClassId() { return (RegName).id; }                                      \
    static vzString StaticClassName() { return (RegName).Name(); }                                   \
    void GetClassName(vzString& out) const override { out = (RegName).Name(); }                      \
    int32_t GetClassId() const override { return (RegName).id; }                                     \
    bool CanHandle(int32_t messageId) override {                                                     \
        if (MessageMap().Lookup(messageId)) return true;                                             \
        return Base::CanHandle(messageId);                                                           \
    }                                                                                                \
    int32_t HandleMessage(int32_t messageId, void* payload, int32_t size, uint32_t flags) override { \
        if (const vzMessageMap::Entry* e = MessageMap().Lookup(messageId)) {                         \
            e->handler(this, payload, size, flags);                                                  \
            return 1;                                                                                \
        }                                                                                            \
        return Base::HandleMessage(messageId, payload, size, flags);                                 \
    }                                                                                                \
                                                                                                     \
private:                                                                                             \
    constinit static inline vzMessageMap vzClassMap_{};                                              \
                                                                                                     \
private:

// Binds a registered message to a method of the class being constructed.
#define VZ_ON(MessageName, Method) objdetail::Register<vzSelf, (MessageName).id, &vzSelf::Method>()
