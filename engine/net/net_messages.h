// What the network layer raises to its routers' default receivers, and the hosts' announcement
// datagram.
#pragma once

#include <cstdint>

#include "engine/core/string.h"

// The host record of msg::vzServerMessage: the server's default receiver fills it before each
// announcement; a discovery client fills one from each announcement it takes.
struct vzServerMessage {
    int32_t gameKey = 0;
    int32_t serverId = 0;
    vzString address;
    int32_t port = 0;
    vzString name;
    uint8_t data[64] = {};
};

// msg::vzConnectMessage: a peer was accepted. Clear accept to refuse it.
struct vzConnectInfo {
    int32_t peerId = 0;
    vzString address;
    uint8_t accept = 1;
    uint8_t reserved = 0;
};

// msg::vzDisconnectMessage carries the peer id alone.
struct vzDisconnectInfo {
    int32_t peerId = 0;
};

// The announcement datagram, 140 bytes little-endian: game key, server id, game port, host name
// (narrow, NUL-terminated, at most 63 characters in a 64-byte field, zeros after the end), 64
// bytes of host data.
inline constexpr int32_t kAnnouncementSize = 140;
inline constexpr int32_t kAnnouncementNameSize = 64;
inline constexpr int32_t kAnnouncementDataSize = 64;
static_assert(4 + 4 + 4 + kAnnouncementNameSize + kAnnouncementDataSize == kAnnouncementSize);
static_assert(sizeof(vzServerMessage::data) == kAnnouncementDataSize);

// Writes game key, name and data of the entry with the given server id and port.
void WriteAnnouncement(const vzServerMessage& entry, int32_t serverId, int32_t port, uint8_t* out);
// Fills game key, server id, port, name and data from the first 140 bytes of a datagram; false
// (entry untouched) when it is shorter. The name ends at its NUL or after 64 bytes.
bool ReadAnnouncement(const uint8_t* datagram, int32_t size, vzServerMessage& entry);
