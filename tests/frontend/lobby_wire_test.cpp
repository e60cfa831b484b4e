// The lobby's wire formats read from bytes a peer or the web server chose: the web server's
// host lines, the "CONNECT" argument, player and host messages without terminators, chat lines
// and the start's generator.
#include "frontend/lobby_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A host line: id, blank, a 64-byte name field and 64 bytes of host data with n players of max.
std::vector<uint8_t> HostLine(const std::string& id, const std::string& nameField, int32_t players, int32_t max) {
    std::vector<uint8_t> line = Bytes(id + " ");
    std::string name = nameField;
    name.resize(64, ' ');
    line.insert(line.end(), name.begin(), name.end());
    vzHostData data;
    data.text = u"Open";
    data.players = players;
    data.maxPlayers = max;
    uint8_t raw[64];
    WriteHostData(data, raw);
    line.insert(line.end(), raw, raw + 64);
    return line;
}

TEST(LobbyWire, HostLinesTrimTheNameAndIgnoreShortRests) {
    vzHostEntry entry;
    ASSERT_TRUE(ParseHostLine(HostLine("17", "Friday Game", 2, 4), entry));
    EXPECT_EQ(entry.instanceId, 17);
    EXPECT_EQ(entry.name, u"Friday Game");
    EXPECT_EQ(entry.Players(), 2);
    EXPECT_TRUE(entry.HasRoom());
    EXPECT_EQ(ReadHostData(entry.hostData).text, u"Open");

    // NUL padding is cut like blanks, and a name never reads through a NUL inside it.
    std::string padded("Night\0\0\0", 8);
    ASSERT_TRUE(ParseHostLine(HostLine("9", padded, 4, 4), entry));
    EXPECT_EQ(entry.name, u"Night");
    EXPECT_FALSE(entry.HasRoom());
    ASSERT_TRUE(ParseHostLine(HostLine("9", std::string("ab\0cd", 5), 0, 4), entry));
    EXPECT_EQ(entry.name, u"ab");

    // A rest one byte short of 128, no blank at all, or nothing: ignored, entry untouched.
    entry.instanceId = 5;
    std::vector<uint8_t> shortLine = HostLine("18", "x", 0, 4);
    shortLine.pop_back();
    EXPECT_FALSE(ParseHostLine(shortLine, entry));
    EXPECT_FALSE(ParseHostLine(Bytes(std::string(200, 'x')), entry));
    EXPECT_FALSE(ParseHostLine({}, entry));
    EXPECT_EQ(entry.instanceId, 5);
    // A very long id is cut, never read past its field.
    EXPECT_TRUE(ParseHostLine(HostLine(std::string(500, '7'), "x", 0, 4), entry));
}

TEST(LobbyWire, ConnectArgumentNamesHostAndPort) {
    struct Case {
        const char16_t* text;
        bool ok;
        const char16_t* host;
        int32_t port;
    };
    const Case cases[] = {
        {u"192.168.0.5", true, u"192.168.0.5", 24958},
        {u"192.168.0.5:2000", true, u"192.168.0.5", 2000},
        {u"example.net:x", true, u"example.net", 0},  // a port that is no number
        {u"a:1:2", true, u"a", 1},  // after the first ':'
        {u":2000", false, u"", 2000},
        {u"", false, u"", 24958},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowFromWide(c.text));
        vzString host;
        int32_t port = -1;
        EXPECT_EQ(ParseConnectArgument(c.text, host, port), c.ok);
        EXPECT_EQ(host, vzString(c.host));
        EXPECT_EQ(port, c.port);
    }
}

TEST(LobbyWire, MessagesCutAndTerminateTheirTexts) {
    // A player message whose name field holds no terminator: 63 characters are read.
    uint8_t raw[kPlayerMessageSize];
    std::memset(raw, 'A', sizeof(raw));
    vzPlayerInfo info;
    ASSERT_TRUE(ReadPlayerInfo(raw, kPlayerMessageSize, info));
    EXPECT_EQ(info.name.Length(), kMaxNameChars);
    EXPECT_EQ(info.ready, 1);
    EXPECT_FALSE(ReadPlayerInfo(raw, kPlayerMessageSize - 1, info));
    EXPECT_FALSE(ReadPlayerInfo(nullptr, kPlayerMessageSize, info));

    // Written names are cut to 63 and terminated.
    info = {};
    info.id = 7;
    info.name = vzString(std::u16string(100, u'n'));
    info.carHash = -3;
    info.skin = 2;
    WritePlayerInfo(info, raw);
    vzPlayerInfo back;
    ASSERT_TRUE(ReadPlayerInfo(raw, kPlayerMessageSize, back));
    EXPECT_EQ(back.id, 7);
    EXPECT_EQ(back.name.Length(), 63);
    EXPECT_EQ(back.carHash, -3);
    EXPECT_EQ(back.skin, 2);
    EXPECT_EQ(raw[4 + 2 * 63], 0);

    // Host info: the game name without NUL in its 64 bytes is read as 63.
    uint8_t host[kHostMessageSize];
    std::memset(host, 'G', sizeof(host));
    vzHostInfo hostInfo;
    ASSERT_TRUE(ReadHostInfo(host, kHostMessageSize, hostInfo));
    EXPECT_EQ(hostInfo.gameName.Length(), 63);
    EXPECT_EQ(hostInfo.text.Length(), 15);
    EXPECT_FALSE(ReadHostInfo(host, kHostMessageSize - 1, hostInfo));

    // Chat lines: cut to the limit, an odd last byte ignored, control characters blanked.
    const std::vector<uint8_t> huge(65000, 'a');
    EXPECT_EQ(ReadChatLine(huge.data(), static_cast<int32_t>(huge.size())).Length(), kMaxChatChars);
    const uint8_t odd[5] = {'h', 0, 0, 0, 'x'};
    EXPECT_EQ(ReadChatLine(odd, 5), u"h ");
    EXPECT_EQ(ReadChatLine(odd, 1), u"");
}

TEST(LobbyWire, GeneratorDrawsNothingFromAnEmptyList) {
    vzLobbyRandom a(12345);
    vzLobbyRandom b(12345);
    EXPECT_EQ(a.Pick(0), -1);
    EXPECT_EQ(a.x, 12345u);  // nothing drawn
    // x1 = 12345 * 1664525 + 1013904223 (mod 2^32), taken unsigned.
    const uint32_t x1 = 12345u * 1664525u + 1013904223u;
    EXPECT_EQ(a.Pick(7), static_cast<int32_t>(x1 % 7u));
    EXPECT_EQ(b.Next(), x1);
    // A seed whose values are negative as signed numbers still gives indices in range.
    vzLobbyRandom negative(-1);
    for (int i = 0; i < 100; ++i) {
        const int32_t k = negative.Pick(3);
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 3);
    }
}

}  // namespace
