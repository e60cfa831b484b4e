/*
 * Packs a host record into the announcement datagram and unpacks it, both by the same offsets:
 * game key 0, server id 4, port 8, name 12, data 76.
 */
#include "engine/net/net_messages.h"

#include <cstring>
#include <string>

#include "engine/net/net_frame.h"

void WriteAnnouncement(const vzServerMessage& entry, int32_t serverId, int32_t port, uint8_t* out) {
    // The zeros end the name and fill the rest of its field.
    std::memset(out, 0, kAnnouncementSize);
    WriteInt32LE(out, entry.gameKey);
    WriteInt32LE(out + 4, serverId);
    WriteInt32LE(out + 8, port);
    const std::string name = NarrowFromWide(entry.name);
    // Cut to 63 bytes so that a zero always follows: a 70-byte name loses its last 7.
    const size_t n = name.size() < kAnnouncementNameSize - 1 ? name.size() : kAnnouncementNameSize - 1;
    std::memcpy(out + 12, name.data(), n);
    std::memcpy(out + 12 + kAnnouncementNameSize, entry.data, kAnnouncementDataSize);
}

bool ReadAnnouncement(const uint8_t* datagram, int32_t size, vzServerMessage& entry) {
    // Only a datagram too short for the record is ignored; bytes after it are not read.
    if (!datagram || size < kAnnouncementSize) return false;
    entry.gameKey = ReadInt32LE(datagram);
    entry.serverId = ReadInt32LE(datagram + 4);
    entry.port = ReadInt32LE(datagram + 8);
    const char* name = reinterpret_cast<const char*>(datagram + 12);
    // The datagram carries no address, so entry.address stays as it was.
    entry.name = WideFromNarrow(name, kAnnouncementNameSize);
    std::memcpy(entry.data, datagram + 12 + kAnnouncementNameSize, kAnnouncementDataSize);
    return true;
}
