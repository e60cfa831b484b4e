// What the network screens and the lobby read and write: the 64-byte host data of the hosts'
// announcements and of the web server's host list, the host entries the browsers list, the
// lobby's message payloads (vzPlayerMessage 144 bytes, vzHostMessage 112 bytes, chat lines of
// UTF-16 characters, the connect notice of 20 bytes, vzStartLoadMessage 8 bytes), the web
// server's host-list line, the "CONNECT" argument and the start's random generator.
//
// Everything here reads bytes a peer or the web server chose: every length is checked against
// what is there, every text is cut to its field and terminated, every count capped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/registry.h"
#include "engine/core/string.h"

namespace msg {
VZ_REGNAME(vzLogin);
VZ_REGNAME(vzPlayerMessage);
VZ_REGNAME(vzHostMessage);
VZ_REGNAME(vzChatMessage);
VZ_REGNAME(vzLobbyPingMessage);
VZ_REGNAME(vzKickedMessage);
VZ_REGNAME(vzStartLoadMessage);
}  // namespace msg

// The game's id in the announcements, the web requests and the host data.
inline constexpr int32_t kLobbyGameId = 6710075;
// A game has at most this many players (the host's own included).
inline constexpr int32_t kLobbyMaxPlayers = 4;
// A host entry not heard for this many seconds leaves the local-network list.
inline constexpr float kHostLifetime = 10.0f;

// Payload sizes of the lobby messages.
inline constexpr int32_t kLoginSize = 4;
inline constexpr int32_t kPlayerMessageSize = 144;
inline constexpr int32_t kHostMessageSize = 112;
inline constexpr int32_t kLobbyPingSize = 1;
inline constexpr int32_t kKickedSize = 1;
inline constexpr int32_t kConnectNoticeSize = 20;
inline constexpr int32_t kDisconnectSize = 4;
inline constexpr int32_t kStartLoadSize = 8;
// A chat line keeps at most this many characters (a longer one is cut where it arrives), and the
// chat list at most this many lines (the oldest go first).
inline constexpr int32_t kMaxChatChars = 200;
inline constexpr int32_t kMaxChatLines = 100;
// Names: 63 characters and a terminator in the player message; game names 63 bytes and a NUL.
inline constexpr int32_t kMaxNameChars = 63;
// The text of language key 1100317 in host data and host info: 15 bytes and a NUL.
inline constexpr int32_t kHostTextBytes = 16;

// Enters the lobby messages in the network allow-list with their sizes (once).
void RegisterLobbyNetMessages();

// The 64-byte host data: the host's text at 0 (15 bytes and NUL), the mission group at 28, the
// host's progress at 36, the players at 40 and the maximum at 44; the other bytes zero.
struct vzHostData {
    vzString text;
    int32_t groupIndex = 0;
    int32_t progress = 0;
    int32_t players = 0;
    int32_t maxPlayers = kLobbyMaxPlayers;
};
void WriteHostData(const vzHostData& data, uint8_t out[64]);
vzHostData ReadHostData(const uint8_t in[64]);

// One listed host: the announcement's record (or the web server's line) and its lifetime.
struct vzHostEntry {
    int32_t gameId = 0;
    int32_t instanceId = 0;  // the web server's host id for an internet entry
    vzString address;
    int32_t port = 0;
    vzString name;
    uint8_t hostData[64] = {};
    float lifetime = kHostLifetime;

    int32_t Players() const;
    int32_t MaxPlayers() const;
    // A game with room: fewer players than its maximum.
    bool HasRoom() const { return Players() < MaxPlayers(); }
};

// A narrow text of at most max bytes from a field of size bytes: up to its first NUL, never
// past the field or max.
vzString ReadFieldText(const uint8_t* field, int32_t size, int32_t max);
// Writes the narrow text cut to size - 1 bytes and NUL-fills the rest of the field.
void WriteFieldText(const vzString& text, uint8_t* field, int32_t size);

// A "GH_OK" line of the web server: the host id as decimal text, one blank, 64 bytes of game
// name (trailing blanks and NULs cut), 64 bytes of host data. False (entry untouched) when the
// rest after the blank is shorter than 128 bytes or there is no blank.
bool ParseHostLine(const std::vector<uint8_t>& value, vzHostEntry& entry);

// "host[:port]": the port after the first ':' (its number, 0 when it is none), else 24958. False
// for an empty host.
bool ParseConnectArgument(const vzString& text, vzString& host, int32_t& port);

// vzPlayerMessage.
struct vzPlayerInfo {
    int32_t id = 0;
    vzString name;  // at most 63 characters
    int32_t carHash = 0;
    int32_t skin = 0;
    uint8_t ready = 0;
};
void WritePlayerInfo(const vzPlayerInfo& info, uint8_t out[kPlayerMessageSize]);
// False unless size is at least 144; the name ends at its terminator or after 63 characters.
bool ReadPlayerInfo(const void* payload, int32_t size, vzPlayerInfo& info);

// vzHostMessage: the vzHostInfo record.
struct vzHostInfo {
    vzString gameName;  // at most 63 bytes
    vzString text;  // at most 15 bytes
    int32_t missionSettingB = 0;
    int32_t missionSettingA = 0;
    int32_t missionSettingC = 0;
    int32_t groupIndex = 0;
    int32_t slide = 0;
    int32_t progress = 0;
    int32_t players = 0;
    int32_t maxPlayers = kLobbyMaxPlayers;
};
void WriteHostInfo(const vzHostInfo& info, uint8_t out[kHostMessageSize]);
bool ReadHostInfo(const void* payload, int32_t size, vzHostInfo& info);

// vzChatMessage: size / 2 UTF-16 characters, cut to kMaxChatChars; NUL and other control
// characters become blanks.
vzString ReadChatLine(const void* payload, int32_t size);
std::vector<uint8_t> WriteChatLine(const vzString& line);

// The connect notice the host sends to its clients: the player's id and 16 zero bytes (no
// address or other in-process data ever leaves the host).
void WriteConnectNotice(int32_t peerId, uint8_t out[kConnectNoticeSize]);

// vzStartLoadMessage.
struct vzStartLoad {
    int32_t firstId = 0;
    int32_t seed = 0;
};
void WriteStartLoad(const vzStartLoad& start, uint8_t out[kStartLoadSize]);
bool ReadStartLoad(const void* payload, int32_t size, vzStartLoad& start);

// The start's generator: x = x * 1664525 + 1013904223 (32-bit, wrapping) from the seed; an index
// for a list of n is the value as an unsigned 32-bit number mod n.
struct vzLobbyRandom {
    explicit vzLobbyRandom(int32_t seed) : x(static_cast<uint32_t>(seed)) {}
    uint32_t Next() { return x = x * 1664525u + 1013904223u; }
    // The next value's index for n entries; -1 (no value drawn) for an empty list.
    int32_t Pick(int32_t n);

    uint32_t x;
};
