// Announcement datagrams from anyone on the local network.
#include <cstddef>
#include <cstdint>

#include "engine/net/net_messages.h"

// Input that parses as an announcement must be at least kAnnouncementSize bytes long with a name
// within kAnnouncementNameSize; it is then written back into a buffer of exactly one record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vzServerMessage entry;
    const int32_t n = size > 70000 ? 70000 : static_cast<int32_t>(size);
    if (ReadAnnouncement(data, n, entry)) {
        if (n < kAnnouncementSize || entry.name.size() > static_cast<size_t>(kAnnouncementNameSize)) __builtin_trap();
        uint8_t back[kAnnouncementSize];
        WriteAnnouncement(entry, entry.serverId, entry.port, back);
    }
    return 0;
}
