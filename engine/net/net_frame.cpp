#include "engine/net/net_frame.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The list is read for every frame and written a handful of times at start-up: readers take
// the current table without a lock, a writer publishes a new table and keeps the old ones (a
// reader may still hold one) to the end of the process.
//
// A table is one flat array of slots, open addressing with linear probing over a power-of-two
// size kept at most half full; message ids are name hashes, so their low bits spread well. An
// empty slot has a minimum of -1 (registered minimums are 0 or more).
struct NetMessageSlot {
    int32_t id = 0;
    int32_t minimum = -1;
};

struct NetMessageTable {
    uint32_t mask = 0;
    uint32_t count = 0;
    std::unique_ptr<NetMessageSlot[]> slots;

    explicit NetMessageTable(uint32_t size) : mask(size - 1), slots(new NetMessageSlot[size]) {}

    NetMessageSlot& SlotOf(int32_t id) const {
        uint32_t i = static_cast<uint32_t>(id) & mask;
        while (slots[i].minimum >= 0 && slots[i].id != id) i = (i + 1) & mask;
        return slots[i];
    }
    void Put(int32_t id, int32_t minimum) {
        NetMessageSlot& slot = SlotOf(id);
        if (slot.minimum < 0) ++count;
        slot.id = id;
        slot.minimum = minimum;
    }
};

std::atomic<const NetMessageTable*> g_netMessages{nullptr};
std::mutex g_netMessagesWriter;
std::vector<std::unique_ptr<NetMessageTable>>* g_netMessageTables = nullptr;

}  // namespace

void RegisterNetMessage(int32_t messageId, int32_t minimumSize) {
    std::lock_guard<std::mutex> guard(g_netMessagesWriter);
    if (!g_netMessageTables) g_netMessageTables = new std::vector<std::unique_ptr<NetMessageTable>>;
    const NetMessageTable* current = g_netMessages.load(std::memory_order_acquire);
    const uint32_t count = (current ? current->count : 0) + 1;
    uint32_t size = 16;
    while (size < 2 * count) size *= 2;
    auto next = std::make_unique<NetMessageTable>(size);
    if (current)
        for (uint32_t i = 0; i <= current->mask; ++i)
            if (current->slots[i].minimum >= 0) next->Put(current->slots[i].id, current->slots[i].minimum);
    next->Put(messageId, minimumSize < 0 ? 0 : minimumSize);
    g_netMessages.store(next.get(), std::memory_order_release);
    g_netMessageTables->push_back(std::move(next));
}

bool IsNetMessageAllowed(int32_t messageId, int32_t payloadSize) {
    const NetMessageTable* table = g_netMessages.load(std::memory_order_acquire);
    if (!table) return false;
    const NetMessageSlot& slot = table->SlotOf(messageId);
    return slot.minimum >= 0 && payloadSize >= slot.minimum;
}

void vzNetSendBuffer::Consume(size_t count) {
    head_ += count < Size() ? count : Size();
    if (head_ == tail_) head_ = tail_ = 0;
}

uint8_t* vzNetSendBuffer::Reserve(size_t count) {
    if (capacity_ - tail_ >= count) return storage_.get() + tail_;
    const size_t waiting = Size();
    if (capacity_ - waiting >= count && head_ > 0) {
        std::memmove(storage_.get(), storage_.get() + head_, waiting);
    } else {
        size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
        while (capacity - waiting < count) capacity *= 2;
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (waiting > 0) std::memcpy(grown.get(), storage_.get() + head_, waiting);
        storage_ = std::move(grown);
        capacity_ = capacity;
    }
    head_ = 0;
    tail_ = waiting;
    return storage_.get() + tail_;
}

uint8_t* vzNetReceiveBuffer::CopyAligned(const uint8_t* payload, int32_t size) {
    if (!scratch_) scratch_.reset(new uint8_t[vzNetFrame::kMaxPayload]);
    std::memcpy(scratch_.get(), payload, static_cast<size_t>(size));
    return scratch_.get();
}
