// Frames from a hostile peer: the input is cut into reads of varying size and drained.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/net/net_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vzNetReceiveBuffer* buffer = new vzNetReceiveBuffer;
    static bool registered = false;
    if (!registered) {
        RegisterNetMessage(7, 4);
        registered = true;
    }
    buffer->Reset();
    size_t at = 0;
    while (at < size) {
        // The first byte of each read chooses its length.
        size_t n = 1 + data[at] % 97;
        ++at;
        if (n > size - at) n = size - at;
        if (n > static_cast<size_t>(buffer->Free())) n = static_cast<size_t>(buffer->Free());
        std::memcpy(buffer->Data() + buffer->Fill(), data + at, n);
        buffer->Added(static_cast<int32_t>(n));
        at += n;
        uint32_t sum = 0;
        const auto result = buffer->Drain([&](const vzNetFrame& frame, uint8_t* payload, int32_t length) {
            if (length < 0 || length != frame.length - vzNetFrame::kHeaderSize) __builtin_trap();
            if (IsNetMessageAllowed(frame.messageId, length))
                for (int32_t i = 0; i < length; ++i) sum += payload[i];
            return true;
        });
        (void)sum;
        if (result == vzNetReceiveBuffer::Result::kBadFrame) return 0;  // the connection would close
        if (buffer->Fill() < 0 || buffer->Fill() >= vzNetReceiveBuffer::kCapacity) __builtin_trap();
    }
    return 0;
}
