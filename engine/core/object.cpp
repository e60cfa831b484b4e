// vzObject's destruction and the message maps' index.
#include "engine/core/object.h"

#include <algorithm>
#include <bit>

#include "engine/core/scene.h"

// Derived destructors have already run here, so the scene can use the pointer only as a plain
// vzObject.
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

namespace {

// The i-th odd multiplier tried for an index (a Weyl sequence through the golden ratio).
uint32_t Multiplier(uint32_t i) { return (0x9E3779B1u + i * 0x6A09E668u) | 1u; }
constexpr uint32_t kMultipliersTried = 256;

}  // namespace

// BuildIndex allocates each index as one raw block, so it is freed the same way, without
// destructor calls.
vzMessageMap::~vzMessageMap() {
    ::operator delete(const_cast<Index*>(index_.load(std::memory_order_relaxed)));
    for (const Index* old : retired_) ::operator delete(const_cast<Index*>(old));
}

void vzMessageMap::Invalidate() const {
    last_.store(&kNone, std::memory_order_relaxed);
    // The old index is kept until the map is destroyed, because last_ and entries returned by
    // earlier lookups point into it.
    if (const Index* old = index_.exchange(nullptr, std::memory_order_acq_rel)) retired_.push_back(old);
}

void vzMessageMap::Add(int32_t messageId, vzHandlerFn handler) {
    table_.push_back({messageId, handler});
    Invalidate();
    // BuildIndex registers a derived map with every base up its chain, so this one loop reaches
    // indirect descendants too.
    for (const vzMessageMap* derived : dependents_) derived->Invalidate();
}

const vzMessageMap::Index* vzMessageMap::BuildIndex() const {
    vzLock lock(EngineLock());
    // Another thread may have finished the index while this one waited for the lock, hence the
    // second check.
    if (const Index* built = index_.load(std::memory_order_acquire)) return built;

    // This class's entries first, then each base's: the first entry of an id stays.
    std::vector<Entry> entries;
    for (const vzMessageMap* m = this; m != nullptr; m = m->base_) {
        for (const Entry& e : m->table_) {
            // Id 0 marks a free slot in the finished table, so it cannot be stored as a message.
            if (e.id == 0) continue;  // never matched
            auto same = [&](const Entry& x) { return x.id == e.id; };
            if (std::find_if(entries.begin(), entries.end(), same) == entries.end()) entries.push_back(e);
        }
        if (m != this && std::find(m->dependents_.begin(), m->dependents_.end(), this) == m->dependents_.end())
            m->dependents_.push_back(this);
    }

    // At most a quarter of the slots used; grow (to a sixteenth) until a multiplier leaves no two
    // ids in one slot. Past that, an id whose slot is taken takes the next free one.
    const uint32_t fewest = std::max<uint32_t>(8, std::bit_ceil(static_cast<uint32_t>(entries.size()) * 4));
    uint32_t slots = fewest;
    uint32_t multiplier = Multiplier(0);
    std::vector<uint8_t> used;
    bool found = false;
    for (; !found && slots <= fewest * 4; slots *= 2) {
        // The top bits of the 32-bit product pick the slot. Three entries give 12, rounded up to
        // 16 slots, so the shift is 28 and four bits remain.
        const uint32_t shift = 32 - static_cast<uint32_t>(std::countr_zero(slots));
        for (uint32_t i = 0; i < kMultipliersTried && !found; ++i) {
            used.assign(slots, 0);
            found = true;
            for (const Entry& e : entries) {
                uint8_t& u = used[(static_cast<uint32_t>(e.id) * Multiplier(i)) >> shift];
                if (u) found = false;
                u = 1;
                if (!found) break;
            }
            if (found) multiplier = Multiplier(i);
        }
        // Leaving here skips the doubling in the loop header, which would pair the multiplier with
        // a table size it was not tested on.
        if (found) break;
    }
    if (!found) {
        slots = fewest;
        multiplier = Multiplier(0);
    }

    void* memory = ::operator new(sizeof(Index) + slots * sizeof(Entry));
    auto* index = new (memory) Index{32 - static_cast<uint32_t>(std::countr_zero(slots)), multiplier, found};
    auto* table = reinterpret_cast<Entry*>(index + 1);
    for (uint32_t i = 0; i < slots; ++i) new (table + i) Entry{0, nullptr};
    for (const Entry& e : entries) {
        // Probing ends because at least three quarters of the slots are free.
        uint32_t slot = (static_cast<uint32_t>(e.id) * multiplier) >> index->shift;
        while (table[slot].id != 0) slot = (slot + 1) & (slots - 1);
        table[slot] = e;
    }
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // the filled table.
    index_.store(index, std::memory_order_release);
    return index;
}

const vzMessageMap::Entry* vzMessageMap::LookupFurther(int32_t messageId) const {
    const Index* index = index_.load(std::memory_order_acquire);
    if (index == nullptr) index = BuildIndex();
    const Entry* slots = index->Slots();
    // This recovers the slot count less one from the shift: 28 gives 2 << 3 = 16, so the mask is
    // 15.
    const uint32_t mask = (2u << (31 - index->shift)) - 1;
    for (uint32_t slot = (static_cast<uint32_t>(messageId) * index->multiplier) >> index->shift;;
         slot = (slot + 1) & mask) {
        const Entry& e = slots[slot];
        if (e.id == 0 || e.id == messageId) {
            if (e.id == 0 || messageId == 0) return nullptr;
            // A hit is remembered, while a miss returns null above and leaves last_ as it was.
            last_.store(&e, std::memory_order_relaxed);
            return &e;
        }
    }
}
