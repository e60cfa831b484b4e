// The lobby's wire formats: host data, host entries, player and host messages, chat lines, the
// web server's host lines, the "CONNECT" argument and the start's generator.
#include "frontend/lobby_wire.h"

#include <cstring>
#include <mutex>
#include <string>

#include "engine/core/registry.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_helpers.h"

// Turns the lobby's records into byte layouts at fixed offsets and back, and registers the message
// ids with their sizes. Each record has a writer and a reader whose offsets must stay in step,
// since two machines meet only in these bytes. The message readers test for a null or short
// payload before they touch a byte, and the ones returning bool leave the caller's record as it
// was when they refuse. Narrow texts go through ReadFieldText and WriteFieldText, while player
// names and chat are UTF-16 with the low byte first. Pick turns the seed carried by the start
// message into list indexes.
void RegisterLobbyNetMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterNetMessage(msg::vzLogin.id, kLoginSize);
        RegisterNetMessage(msg::vzPlayerMessage.id, kPlayerMessageSize);
        RegisterNetMessage(msg::vzHostMessage.id, kHostMessageSize);
        // Chat has no fixed length, so 0 stands in place of a size and ReadChatLine works out the
        // length itself.
        RegisterNetMessage(msg::vzChatMessage.id, 0);
        RegisterNetMessage(msg::vzLobbyPingMessage.id, kLobbyPingSize);
        RegisterNetMessage(msg::vzKickedMessage.id, kKickedSize);
        RegisterNetMessage(msg::vzStartLoadMessage.id, kStartLoadSize);
        // The host's notices to its clients and a client's leaving. The server router never hands
        // a peer's connect frame to anyone and takes a disconnect frame only for the sender itself.
        RegisterNetMessage(msg::vzConnectMessage.id, kConnectNoticeSize);
        RegisterNetMessage(msg::vzDisconnectMessage.id, kDisconnectSize);
    });
}

// The smaller of size and max bounds the scan, so a field without a NUL still ends: host text
// passes 16 and 15 and yields at most 15 characters' worth of bytes.
vzString ReadFieldText(const uint8_t* field, int32_t size, int32_t max) {
    int32_t n = 0;
    const int32_t limit = max < size ? max : size;
    while (n < limit && field[n] != 0) ++n;
    return WideFromNarrow(reinterpret_cast<const char*>(field), n);
}

// The size must be at least 1, because size - 1 is converted to an unsigned length. The cut counts
// bytes after narrowing, so a 20-byte text in a 16-byte field keeps 15, and the cleared last byte
// is its terminator.
void WriteFieldText(const vzString& text, uint8_t* field, int32_t size) {
    std::memset(field, 0, static_cast<size_t>(size));
    const std::string narrow = NarrowFromWide(text);
    const size_t n = narrow.size() < static_cast<size_t>(size - 1) ? narrow.size() : static_cast<size_t>(size - 1);
    std::memcpy(field, narrow.data(), n);
}

void WriteHostData(const vzHostData& data, uint8_t out[64]) {
    // WriteFieldText clears just its own 16 bytes. Without this, bytes 16 to 27, 32 to 35 and 48
    // to 63 would carry whatever the caller's buffer held.
    std::memset(out, 0, 64);
    WriteFieldText(data.text, out, kHostTextBytes);
    WriteInt32LE(out + 28, data.groupIndex);
    WriteInt32LE(out + 36, data.progress);
    WriteInt32LE(out + 40, data.players);
    WriteInt32LE(out + 44, data.maxPlayers);
}

vzHostData ReadHostData(const uint8_t in[64]) {
    vzHostData data;
    data.text = ReadFieldText(in, kHostTextBytes, kHostTextBytes - 1);
    data.groupIndex = ReadInt32LE(in + 28);
    data.progress = ReadInt32LE(in + 36);
    data.players = ReadInt32LE(in + 40);
    data.maxPlayers = ReadInt32LE(in + 44);
    return data;
}

// Decoded from the raw bytes on each call, so hostData stays the one copy; offsets 40 and 44 must
// follow WriteHostData.
int32_t vzHostEntry::Players() const { return ReadInt32LE(hostData + 40); }
int32_t vzHostEntry::MaxPlayers() const { return ReadInt32LE(hostData + 44); }

bool ParseHostLine(const std::vector<uint8_t>& value, vzHostEntry& entry) {
    if (value.empty()) return false;
    const uint8_t* blank = static_cast<const uint8_t*>(std::memchr(value.data(), ' ', value.size()));
    if (blank == nullptr) return false;
    const size_t idLength = static_cast<size_t>(blank - value.data());
    // The subtraction cannot wrap, as the blank lies inside the value. With the id "42" and 131
    // bytes in all, 131 - 2 - 1 = 128 just passes. No field of the entry has been written up to
    // here.
    if (value.size() - idLength - 1 < 128) return false;
    // At most ten digits and a sign make a host id; anything longer is cut.
    const vzString idText = WideFromNarrow(reinterpret_cast<const char*>(value.data()),
                                           static_cast<int32_t>(idLength < 11 ? idLength : 11));
    const uint8_t* name = blank + 1;
    int32_t nameLength = 64;
    while (nameLength > 0 && (name[nameLength - 1] == ' ' || name[nameLength - 1] == 0)) --nameLength;
    // The name ends at its first NUL too: a text is never read through one.
    entry.name = ReadFieldText(name, nameLength, 64);
    entry.instanceId = idText.ToInt();
    std::memcpy(entry.hostData, name + 64, 64);
    entry.gameId = kLobbyGameId;
    // The line carries neither address nor port, so leftovers from an earlier use of the entry are
    // cleared.
    entry.address.clear();
    entry.port = 0;
    entry.lifetime = kHostLifetime;
    return true;
}

// Both outputs are written even when the result is false: ":5000" gives an empty host and port
// 5000.
bool ParseConnectArgument(const vzString& text, vzString& host, int32_t& port) {
    const size_t colon = text.find(u':');
    if (colon == vzString::npos) {
        host = text;
        port = kNetGamePort;
    } else {
        host = vzString(text.substr(0, colon));
        port = vzString(text.substr(colon + 1)).ToInt();
    }
    return !host.empty();
}

void WritePlayerInfo(const vzPlayerInfo& info, uint8_t out[kPlayerMessageSize]) {
    std::memset(out, 0, kPlayerMessageSize);
    WriteInt32LE(out, info.id);
    // At most 63 characters fill bytes 4 to 129, which leaves bytes 130 and 131 zero as the
    // terminator in front of the car hash at 132.
    const int32_t n = info.name.Length() < kMaxNameChars ? info.name.Length() : kMaxNameChars;
    for (int32_t i = 0; i < n; ++i) {
        out[4 + 2 * i] = static_cast<uint8_t>(info.name[static_cast<size_t>(i)]);
        out[5 + 2 * i] = static_cast<uint8_t>(info.name[static_cast<size_t>(i)] >> 8);
    }
    WriteInt32LE(out + 132, info.carHash);
    WriteInt32LE(out + 136, info.skin);
    out[140] = info.ready != 0 ? 1 : 0;
}

bool ReadPlayerInfo(const void* payload, int32_t size, vzPlayerInfo& info) {
    // A longer payload is accepted and its tail ignored.
    if (payload == nullptr || size < kPlayerMessageSize) return false;
    const auto* in = static_cast<const uint8_t*>(payload);
    info.id = ReadInt32LE(in);
    info.name.clear();
    for (int32_t i = 0; i < kMaxNameChars; ++i) {
        const char16_t c = static_cast<char16_t>(in[4 + 2 * i] | (in[5 + 2 * i] << 8));
        // The end test must come before the control-character test, since 0 is below 0x20 and
        // would otherwise turn into a blank.
        if (c == 0) break;
        info.name.push_back(c < 0x20 ? u' ' : c);
    }
    info.carHash = ReadInt32LE(in + 132);
    info.skin = ReadInt32LE(in + 136);
    info.ready = in[140] != 0 ? 1 : 0;
    return true;
}

void WriteHostInfo(const vzHostInfo& info, uint8_t out[kHostMessageSize]) {
    std::memset(out, 0, kHostMessageSize);
    WriteFieldText(info.gameName, out, 64);
    WriteFieldText(info.text, out + 64, kHostTextBytes);
    // Setting B lies before setting A in the message; ReadHostInfo uses the same order, and
    // swapping one side alone would exchange the two values.
    WriteInt32LE(out + 80, info.missionSettingB);
    WriteInt32LE(out + 84, info.missionSettingA);
    WriteInt32LE(out + 88, info.missionSettingC);
    WriteInt32LE(out + 92, info.groupIndex);
    WriteInt32LE(out + 96, info.slide);
    WriteInt32LE(out + 100, info.progress);
    WriteInt32LE(out + 104, info.players);
    WriteInt32LE(out + 108, info.maxPlayers);
}

bool ReadHostInfo(const void* payload, int32_t size, vzHostInfo& info) {
    if (payload == nullptr || size < kHostMessageSize) return false;
    const auto* in = static_cast<const uint8_t*>(payload);
    info.gameName = ReadFieldText(in, 64, 63);
    info.text = ReadFieldText(in + 64, kHostTextBytes, kHostTextBytes - 1);
    info.missionSettingB = ReadInt32LE(in + 80);
    info.missionSettingA = ReadInt32LE(in + 84);
    info.missionSettingC = ReadInt32LE(in + 88);
    info.groupIndex = ReadInt32LE(in + 92);
    info.slide = ReadInt32LE(in + 96);
    info.progress = ReadInt32LE(in + 100);
    info.players = ReadInt32LE(in + 104);
    info.maxPlayers = ReadInt32LE(in + 108);
    return true;
}

vzString ReadChatLine(const void* payload, int32_t size) {
    vzString line;
    if (payload == nullptr || size < 2) return line;
    const auto* in = static_cast<const uint8_t*>(payload);
    // An odd last byte is dropped by the division: 5 bytes give 2 characters. Unlike a player
    // name, a zero character does not end the line.
    const int32_t n = size / 2 < kMaxChatChars ? size / 2 : kMaxChatChars;
    line.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        line.push_back(c < 0x20 ? u' ' : c);
    }
    return line;
}

std::vector<uint8_t> WriteChatLine(const vzString& line) {
    // The line is written at full length; the cut to kMaxChatChars is made by ReadChatLine.
    std::vector<uint8_t> out(line.size() * 2);
    for (size_t i = 0; i < line.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(line[i]);
        out[2 * i + 1] = static_cast<uint8_t>(line[i] >> 8);
    }
    return out;
}

void WriteConnectNotice(int32_t peerId, uint8_t out[kConnectNoticeSize]) {
    std::memset(out, 0, kConnectNoticeSize);
    WriteInt32LE(out, peerId);
}

void WriteStartLoad(const vzStartLoad& start, uint8_t out[kStartLoadSize]) {
    // No clearing is needed because the two numbers fill all 8 bytes. A new field needs a larger
    // kStartLoadSize as well.
    WriteInt32LE(out, start.firstId);
    WriteInt32LE(out + 4, start.seed);
}

bool ReadStartLoad(const void* payload, int32_t size, vzStartLoad& start) {
    if (payload == nullptr || size < kStartLoadSize) return false;
    const auto* in = static_cast<const uint8_t*>(payload);
    start.firstId = ReadInt32LE(in);
    start.seed = ReadInt32LE(in + 4);
    return true;
}

int32_t vzLobbyRandom::Pick(int32_t n) {
    // An empty list leaves the generator where it was, so machines stay in step only if they call
    // Pick with the same list sizes in the same order.
    if (n <= 0) return -1;
    // The unsigned remainder keeps the index from going negative. Seed 0 gives 1013904223 first,
    // and for 4 entries that is index 3.
    return static_cast<int32_t>(Next() % static_cast<uint32_t>(n));
}
