#include "engine/net/net_frame.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

void WriteInt32LE(uint8_t* out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

int32_t ReadInt32LE(const uint8_t* in) {
    return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                                (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24));
}

void vzNetFrame::WriteHeader(uint8_t* out) const {
    WriteInt32LE(out, target);
    WriteInt32LE(out + 4, messageId);
    WriteInt32LE(out + 8, length);
}

vzNetFrame vzNetFrame::ReadHeader(const uint8_t* in) {
    vzNetFrame frame;
    frame.target = ReadInt32LE(in);
    frame.messageId = ReadInt32LE(in + 4);
    frame.length = ReadInt32LE(in + 8);
    return frame;
}

namespace {

// The list is read for every frame and written a handful of times at start-up: readers take
// the current table without a lock, a writer publishes a new table and keeps the old ones (a
// reader may still hold one) to the end of the process.
using NetMessageTable = std::unordered_map<int32_t, int32_t>;

std::atomic<const NetMessageTable*> g_netMessages{nullptr};
std::mutex g_netMessagesWriter;
std::vector<std::unique_ptr<NetMessageTable>>* g_netMessageTables = nullptr;

}  // namespace

void RegisterNetMessage(int32_t messageId, int32_t minimumSize) {
    std::lock_guard<std::mutex> guard(g_netMessagesWriter);
    if (!g_netMessageTables) g_netMessageTables = new std::vector<std::unique_ptr<NetMessageTable>>;
    const NetMessageTable* current = g_netMessages.load(std::memory_order_acquire);
    auto next = current ? std::make_unique<NetMessageTable>(*current) : std::make_unique<NetMessageTable>();
    (*next)[messageId] = minimumSize < 0 ? 0 : minimumSize;
    g_netMessages.store(next.get(), std::memory_order_release);
    g_netMessageTables->push_back(std::move(next));
}

bool IsNetMessageAllowed(int32_t messageId, int32_t payloadSize) {
    const NetMessageTable* table = g_netMessages.load(std::memory_order_acquire);
    if (!table) return false;
    const auto it = table->find(messageId);
    return it != table->end() && payloadSize >= it->second;
}

uint8_t* vzNetReceiveBuffer::Aligned(uint8_t* payload, int32_t size) {
    if (reinterpret_cast<uintptr_t>(payload) % 8 == 0) return payload;
    if (!scratch_) scratch_.reset(new uint8_t[kCapacity]);
    std::memcpy(scratch_.get(), payload, static_cast<size_t>(size));
    return scratch_.get();
}
