// Message receivers. Every object of the engine family answers its class name and id and
// handles messages through a per-class message map: a table of {message id, handler} filled on
// the class's first construction, looked up through a hashed index, with a fall-back to the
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
#include <new>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/registry.h"
#include "engine/core/string.h"
#include "engine/core/thread.h"

class vzMessageMap;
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
    // The map that answers for this object exactly as CanHandle and HandleMessage do: a message is
    // handled when the map finds a handler, by that handler alone. For a sender that asks one
    // object several things in a row without a look-up and a call each. Null unless the object's
    // own class is declared with VZ_CLASS and so is every class up to vzObject: an object whose
    // class or a base class answers by hand, or whose class derives without VZ_CLASS, has none.
    virtual const vzMessageMap* ExactMessageMap() const { return nullptr; }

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

// The message map of one class. Its index holds the class's own handlers and, for ids the class
// does not handle, those of the base classes whose maps it follows, so a look-up is one probe
// of a hashed table whether the handler is the class's own, four classes up or nowhere.
class vzMessageMap {
public:
    struct Entry {
        int32_t id;
        vzHandlerFn handler;
    };

    // Constant-initialised, so a map is ready before any static constructor runs. base is the
    // map of the base class, null when the base class has none of its own.
    constexpr explicit vzMessageMap(vzMessageMap* base = nullptr) : base_(base) {}
    ~vzMessageMap();
    vzMessageMap(const vzMessageMap&) = delete;
    vzMessageMap& operator=(const vzMessageMap&) = delete;

    // The handler of the message: the class's own first registration for the id, else the
    // nearest base map's. Null when none has it (id 0 never matches). The index is built on
    // the first look-up after a registration in this map or a base map. Registrations are
    // written under EngineLock and look-ups read without it; a class registers in its first
    // construction, before any look-up on it (a look-up on another thread at the very moment
    // of a later registration may still answer as before it).
    const Entry* Lookup(int32_t messageId) const {
        // The last hit first: a broadcast sends one message to many objects of a class.
        const Entry* last = last_.load(std::memory_order_relaxed);
        if (last->id == messageId) [[likely]]
            return last->handler != nullptr ? last : nullptr;
        const Entry* e = Find(messageId);
        if (e != nullptr) last_.store(e, std::memory_order_relaxed);
        return e;
    }

    // Lookup without trying or keeping the last hit: for a sender that asks one map about several
    // messages in a row, each once.
    const Entry* Find(int32_t messageId) const {
        // The multiplier is chosen so that every id of the index sits in its own hash slot: a
        // hit is the first slot, and so is every miss (an empty slot holds id 0; in a perfect
        // index a slot that holds another id is a miss too).
        if (const Index* index = index_.load(std::memory_order_acquire)) [[likely]] {
            const Entry& e = index->Slots()[(static_cast<uint32_t>(messageId) * index->multiplier) >> index->shift];
            if (e.id == messageId && messageId != 0) [[likely]]
                return &e;
            if (e.id == 0 || e.id == messageId || index->perfect) return nullptr;
        }
        return LookupFurther(messageId);
    }

    // Appends an entry; callers hold EngineLock.
    void Add(int32_t messageId, vzHandlerFn handler);
    // The entries registered in this class's own map.
    size_t Size() const { return table_.size(); }

private:
    // A hashed index: this header, then 2^(32 - shift) slots of Entry in the same allocation.
    struct alignas(Entry) Index {
        uint32_t shift;
        uint32_t multiplier;
        // Every id sits in the slot it hashes to (no id had to take the next free one).
        bool perfect;
        const Entry* Slots() const { return std::launder(reinterpret_cast<const Entry*>(this + 1)); }
    };
    static_assert(sizeof(Index) % alignof(Entry) == 0);

    // Builds the index under EngineLock.
    const Index* BuildIndex() const;
    // The look-up when the index is not built yet or the first slot holds another id.
    const Entry* LookupFurther(int32_t messageId) const;
    // Drops the index (the next look-up builds a new one); EngineLock held.
    void Invalidate() const;

    vzMessageMap* const base_;
    std::vector<Entry> table_;  // registration order
    mutable std::atomic<const Index*> index_{nullptr};
    // The last entry found (in the current index or a retired one); kNone when there is none.
    static constexpr Entry kNone{0, nullptr};
    mutable std::atomic<const Entry*> last_{&kNone};
    // Indexes replaced after a registration: a look-up on another thread may still read one,
    // so they live as long as the map (registrations after the first look-ups are rare).
    mutable std::vector<const Index*> retired_;
    // Maps of derived classes whose index holds this map's entries.
    mutable std::vector<const vzMessageMap*> dependents_;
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

// Whether class B was declared with VZ_CLASS itself (and so has a map of its own).
template <class B, class = void>
struct HasOwnMap : std::false_type {};
template <class B>
struct HasOwnMap<B, std::enable_if_t<std::is_same_v<typename B::vzSelf, B>>> : std::true_type {};

template <class B>
constexpr vzMessageMap* OwnMapOf() {
    if constexpr (HasOwnMap<B>::value)
        return B::vzOwnMap();
    else
        return nullptr;
}

// The nearest class up the chain from B (B included) without a map of its own: the class whose
// CanHandle and HandleMessage answer when no map of the chain has the message.
template <class B, bool = HasOwnMap<B>::value>
struct RootOf {
    using type = B;
};
template <class B>
struct RootOf<B, true> {
    using type = typename B::vzRoot;
};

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
// class declared with VZ_CLASS, under the registered name RegName. A base class that overrides
// CanHandle or HandleMessage by hand (without VZ_CLASS) is asked whenever the maps miss.
#define VZ_CLASS(Cls, Base, RegName)                                                                 \
public:                                                                                              \
    using vzSelf = Cls;                                                                              \
    using vzRoot = typename objdetail::RootOf<Base>::type;                                           \
    static vzMessageMap& MessageMap() { return vzClassMap_; }                                        \
    static constexpr vzMessageMap* vzOwnMap() { return &vzClassMap_; }                               \
    static constexpr int32_t ClassId() { return (RegName).id; }                                      \
    static vzString StaticClassName() { return (RegName).Name(); }                                   \
    void GetClassName(vzString& out) const override { out = (RegName).Name(); }                      \
    int32_t GetClassId() const override { return (RegName).id; }                                     \
    bool CanHandle(int32_t messageId) override {                                                     \
        if (MessageMap().Lookup(messageId)) return true;                                             \
        return vzRoot::CanHandle(messageId);                                                         \
    }                                                                                                \
    int32_t HandleMessage(int32_t messageId, void* payload, int32_t size, uint32_t flags) override { \
        if (const vzMessageMap::Entry* e = MessageMap().Lookup(messageId)) {                         \
            e->handler(this, payload, size, flags);                                                  \
            return 1;                                                                                \
        }                                                                                            \
        return vzRoot::HandleMessage(messageId, payload, size, flags);                               \
    }                                                                                                \
    const vzMessageMap* ExactMessageMap() const override {                                           \
        if constexpr (std::is_same_v<vzRoot, vzObject>)                                              \
            if (typeid(*this) == typeid(Cls)) return &vzClassMap_;                                   \
        return nullptr;                                                                              \
    }                                                                                                \
                                                                                                     \
private:                                                                                             \
    constinit static inline vzMessageMap vzClassMap_{objdetail::OwnMapOf<Base>()};                   \
                                                                                                     \
private:

// Binds a registered message to a method of the class being constructed.
#define VZ_ON(MessageName, Method) objdetail::Register<vzSelf, (MessageName).id, &vzSelf::Method>()
