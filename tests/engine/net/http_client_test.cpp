/*
 * Tests the web client that talks HTTP to the lobby server, from single bytes up to whole
 * exchanges. Escaping is checked by direct calls and reply parsing mostly by feeding bytes in
 * without a server; the other tests post requests to a small server on loopback, or to a name
 * without an address, and call Poll until a condition holds. Replies arrive as tags such as <GH_OK
 * 1>, each handed to OnReply as a code and an unescaped value. A recording subclass keeps them in
 * order, so tests compare positions and counts. The lobby address is one shared setting, which the
 * test that changes it puts back.
 */
#include "engine/net/http_client.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/net/lobby_server.h"
#include "tests/engine/net/net_test_util.h"
#include "tests/engine/net/test_resolver.h"
#include "tests/support/log_capture.h"

using nettest::LobbyWebServer;
using nettest::PumpUntil;

namespace {

struct Reply {
    std::u16string code;
    std::string value;
};

// Keeps each reply instead of acting on it, whether its bytes came from a socket through Poll or
// straight from Feed.
class RecordingHttp : public vzHttpClient {
public:
    void OnReply(const vzString& code, vzByteBlock value) override {
        replies.push_back({code, std::string(value.begin(), value.end())});
        // The reply is stored before the hook runs, so a hook that looks at replies.size() also
        // counts the one being delivered: 1 during the first.
        if (onReply) onReply();
    }
    std::vector<Reply> replies;
    // Optional: an empty function is skipped. It runs inside OnReply, so a request posted from it
    // starts while the client is still delivering an earlier reply.
    std::function<void()> onReply;

    // Enters at Receive, past the socket, so the test decides where the bytes are split. What one
    // call leaves unfinished is carried into the next.
    void Feed(const std::string& bytes) {
        Receive(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
};

const std::string kHeader = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/html\r\n\r\n";

// Frames data as one chunk: its length in hex, CRLF, the data, CRLF. The 13 bytes of "<GH_OK
// 1$092>" get the size line "D". The zero-sized chunk that ends a reply is left to the caller.
std::string Chunk(const std::string& data) {
    char size[16];
    std::snprintf(size, sizeof(size), "%zX\r\n", data.size());
    return size + data + "\r\n";
}

// Built from the whole range, not from a C string, so zero bytes take part in the comparison.
std::string Text(const vzByteBlock& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(HttpClient, EscapingAndUnescapingOfValues) {
    const uint8_t bytes[] = {0x00, 0x24, 0x41, 0x7F};
    EXPECT_EQ(Text(EscapeBinary(bytes, 4)), "$00$24A$7F");
    // Both sides of each limit: 32 to 126 pass as they are, 31 and 127 are escaped, and '$' is
    // escaped although printable because it starts an escape.
    const uint8_t edges[] = {31, 32, 126, 127, 255, '$'};
    EXPECT_EQ(Text(EscapeBinary(edges, 6)), "$1F ~$7F$FF$24");
    // "$Z" ends the value, so "$43" after it is dropped. Hex digits count in either case, and a
    // '$' without two hex digits behind it stays as text. The zero byte is built by length, since
    // a "\0" literal would make an empty string.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"$41$42$Z$43", "AB"},         {"$4a$4B", "JK"}, {"a$", "a$"}, {"$4", "$4"}, {"$G1x", "$G1x"}, {"$Z", ""},
        {"$00", std::string(1, '\0')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(UnescapeBinary(c.in.data(), static_cast<int32_t>(c.in.size()))), c.out) << c.in;
    // Values far beyond a kilobyte come back whole.
    std::string big;
    // 18000 bytes in, three for each '~' that comes out.
    for (int i = 0; i < 6000; ++i) big += "$7E";
    EXPECT_EQ(Text(UnescapeBinary(big.data(), static_cast<int32_t>(big.size()))), std::string(6000, '~'));
    std::vector<uint8_t> raw(5000, 0x80);
    // 0x80 lies above the printable range, so each of the 5000 bytes grows to three, "$80".
    EXPECT_EQ(EscapeBinary(raw.data(), 5000).size(), 15000u);
}

TEST(HttpClient, ChunkedRepliesBecomeOneCallPerTag) {
    RecordingHttp http;
    // Header and the first chunk in two pieces: one call once the chunk is whole.
    const std::string reply = kHeader + Chunk("<GH_OK 1$092>") + Chunk("<GH_OK>") + "0\r\n\r\n";
    // Six bytes past the header is "D", CRLF and "<GH", so the cut falls inside the first tag: the
    // size is known but the chunk is not whole, and nothing may be reported yet.
    const size_t cut = kHeader.size() + 6;
    http.Feed(reply.substr(0, cut));
    EXPECT_TRUE(http.replies.empty());
    http.Feed(reply.substr(cut));
    ASSERT_EQ(http.replies.size(), 2u);
    EXPECT_EQ(http.replies[0].code, u"GH_OK");
    EXPECT_EQ(http.replies[0].value, "1\t2");
    EXPECT_EQ(http.replies[1].code, u"GH_OK");
    EXPECT_EQ(http.replies[1].value, "");
    // The zero-sized chunk ends the reply and puts the parser back to its start, ready for the
    // header of the next one.
    EXPECT_FALSE(http.headerSeen);
    EXPECT_EQ(http.fill, 0);
    // Byte by byte gives the same.
    http.replies.clear();
    // Now each boundary is also a split: inside the header, inside a size line and between CR and
    // LF.
    for (char c : reply) http.Feed(std::string(1, c));
    EXPECT_EQ(http.replies.size(), 2u);
}

TEST(HttpClient, MalformedRepliesAreSafe) {
    // codes lists the tags that must still be delivered; an empty list means the bytes are
    // swallowed without a call. Sizes are hex, so "4001" announces 16385 bytes, and "0x7" is read
    // as 7, the length of "<VC_OK>".
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> codes;
    } cases[] = {
        {"'>' before '<'", kHeader + Chunk("a>b<CC_OK v>") + "0\r\n\r\n", {"CC_OK"}},
        {"no closing '>'", kHeader + Chunk("x>y<z") + "0\r\n\r\n", {}},
        {"huge chunk size", kHeader + "FFFFFFFFFFFFFFFF\r\n<GH_OK>\r\n", {}},
        {"chunk larger than the buffer", kHeader + "4001\r\n<GH_OK>", {}},
        {"no digits ends the reply", kHeader + "zz\r\n" + Chunk("<GH_OK>"), {}},
        {"0x prefix", kHeader + "0x7\r\n<VC_OK>\r\n0\r\n\r\n", {"VC_OK"}},
        {"header never ends", std::string(20000, 'h'), {}},
    };
    for (const Case& c : cases) {
        RecordingHttp http;
        http.Feed(c.bytes);
        std::vector<std::string> codes;
        for (const Reply& r : http.replies) codes.push_back(NarrowFromWide(r.code));
        EXPECT_EQ(codes, c.codes) << c.name;
        // Strictly below the size, whatever length the bytes claimed: the 20000 bytes of unending
        // header must not push fill to the end of the buffer.
        EXPECT_LT(http.fill, vzHttpClient::kBufferSize) << c.name;
        // A good reply afterwards still works: nothing of the bad one lingers.
        http.Feed(kHeader + Chunk("<DH_OK>") + "0\r\n\r\n");
        ASSERT_FALSE(http.replies.empty()) << c.name;
        // The last reply is compared, not the first, because some malformed cases deliver a tag of
        // their own before this one.
        EXPECT_EQ(http.replies.back().code, u"DH_OK") << c.name;
    }
}

TEST(HttpClient, LobbyRequestsGoOutByteForByteAndRepliesComeBack) {
    LobbyWebServer lobby;
    vzLobbyServerSetting& setting = LobbyServer();
    EXPECT_EQ(setting.host, u"localhost");
    EXPECT_EQ(setting.port, 80);

    RecordingHttp http;
    http.gameId = 7;
    ASSERT_TRUE(http.Connect(u"127.0.0.1", lobby.Port()));
    // Waits for a total since the client was made, not for new replies. The host list brings two
    // tags, so the count goes from 1 to 3 there and runs one ahead of the requests afterwards.
    auto await = [&](size_t replies) {
        return PumpUntil([&] { http.Poll(); }, [&] { return http.replies.size() >= replies; });
    };

    http.RequestCreateHost();
    ASSERT_TRUE(await(1));
    const std::string port = std::to_string(lobby.Port());
    // The CRLF behind "GameID=7" belongs to the body and is counted: 8 + 2 gives the
    // Content-Length of 10. The other posts below carry no such ending.
    EXPECT_EQ(lobby.Requests().at(0).raw,
              "POST /Game_CreateHost.php HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                  "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n\r\nGameID=7\r\n");
    EXPECT_EQ(http.replies[0].code, u"CH_OK");
    EXPECT_EQ(http.replies[0].value, "17");

    http.RequestHosts();
    ASSERT_TRUE(await(3));
    EXPECT_EQ(http.replies[1].value, "17\tHost One\n");
    EXPECT_EQ(http.replies[2].value, "18\tHost Two\n");

    http.RequestJoin(17);
    ASSERT_TRUE(await(4));
    EXPECT_EQ(http.replies[3].code, u"CC_OK");
    http.RequestValidateClient(u"127.0.0.1");
    ASSERT_TRUE(await(5));
    EXPECT_EQ(http.replies[4].code, u"VC_OK");
    http.Post(u"/Game_UpdateHost.php", u"GameID=7");
    ASSERT_TRUE(await(6));
    EXPECT_EQ(http.replies[5].code, u"UH_OK");
    http.RequestDestroyHost();
    ASSERT_TRUE(await(7));
    EXPECT_EQ(http.replies[6].code, u"DH_OK");
    const uint8_t score[] = {0x00, 0x24, 0x41, 0x7F};
    http.PostData(u"/Game_Kelvo_AddScore.php", score, 4);
    ASSERT_TRUE(await(8));
    EXPECT_EQ(http.replies[7].code, u"AS_OK");
    http.Post(u"/Game_Kelvo_GetScore.php", u"");
    ASSERT_TRUE(await(9));
    EXPECT_EQ(http.replies[8].code, u"GS_OK");
    EXPECT_EQ(http.replies[8].value, "Ann\t1000\n");

    const std::vector<LobbyWebServer::Request> requests = lobby.Requests();
    // Must stop the test on a mismatch, since the loop below uses the request's index for expected
    // as well.
    ASSERT_EQ(requests.size(), 8u);
    const std::pair<std::string, std::string> expected[] = {
        {"/Game_CreateHost.php", "GameID=7\r\n"},
        {"/Game_GetHosts.php", "GameID=7"},
        {"/Game_ClientConnect.php", "HostID=17&GameID=0xbabe"},
        {"/Game_ValidateClient.php", "IP=127.0.0.1"},
        {"/Game_UpdateHost.php", "GameID=7"},
        {"/Game_DestroyHost.php", ""},
        {"/Game_Kelvo_AddScore.php", "$00$24A$7F"},
        {"/Game_Kelvo_GetScore.php", ""},
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].path, expected[i].first);
        EXPECT_EQ(requests[i].body, expected[i].second) << requests[i].path;
        // The CRLF at the end of the searched text makes the number match whole; without it a
        // length of 8 would also be found in 80.
        EXPECT_NE(requests[i].raw.find("Content-Length: " + std::to_string(expected[i].second.size()) + "\r\n"),
                  std::string::npos);
    }
}

TEST(HttpClient, ANewPostForgetsAnUnfinishedReply) {
    LobbyWebServer lobby;
    RecordingHttp http;
    ASSERT_TRUE(http.Connect(u"127.0.0.1", lobby.Port()));
    // Half a reply of an earlier request is in: header seen, a chunk under way.
    http.Feed(kHeader + "7\r\n<GH_");
    EXPECT_TRUE(http.headerSeen);
    // The state is checked before any Poll, so the post itself has to clear it. Otherwise the
    // three bytes missing from the old chunk would be taken from the start of the new reply.
    http.RequestDestroyHost();
    EXPECT_FALSE(http.headerSeen);
    EXPECT_EQ(http.fill, 0);
    ASSERT_TRUE(PumpUntil([&] { http.Poll(); }, [&] { return !http.replies.empty(); }));
    EXPECT_EQ(http.replies[0].code, u"DH_OK");
}

TEST(HttpClient, AHandlerMayPostTheNextRequest) {
    LobbyWebServer lobby;
    RecordingHttp http;
    ASSERT_TRUE(http.Connect(u"127.0.0.1", lobby.Port()));
    http.onReply = [&] {
        // Posts on the first reply only; without the condition the answer to this request would
        // trigger another one.
        if (http.replies.size() == 1) http.RequestDestroyHost();
    };
    http.RequestHosts();  // two chunks; the second is forgotten once the handler posts anew
    ASSERT_TRUE(PumpUntil([&] { http.Poll(); }, [&] { return http.replies.size() >= 2; }));
    EXPECT_EQ(http.replies[0].code, u"GH_OK");
    EXPECT_EQ(http.replies[1].code, u"DH_OK");
}

TEST(HttpClient, UnreachableServerSendsNothingAndReportsFailure) {
    nettest::TestResolver resolver;
    // INADDR_NONE is the answer for a name that has no address, so the lookup ends with a failure
    // and not by running out of time.
    resolver.Answer("no-such-host.invalid", INADDR_NONE);
    testsupport::LogCapture log(2);
    vzHttpClient http;
    http.Connect(u"no-such-host.invalid", 80);
    http.RequestHosts();  // sends nothing once the name has no address, does not crash
    ASSERT_TRUE(PumpUntil([&] { http.Poll(); }, [&] { return !http.Connecting(); }));
    EXPECT_EQ(http.socket, INVALID_SOCKET);
    EXPECT_TRUE(log.Has(u"HTTP: cannot resolve no-such-host.invalid, request /Game_GetHosts.php not sent"));
}

// The reply forms a web server may choose, from the server on loopback: the tags come out the
// same whatever the order and case of the fields, the parameters of the type and the coding of
// the body; error answers and other types give nothing.
TEST(HttpClient, RepliesAreReadAsHttpGivesThem) {
    using Form = LobbyWebServer::BodyForm;
    // head holds the status line and fields without the blank line that closes them, and form
    // picks how the body's length is told. read says whether the tags must come through.
    struct Case {
        const char* name;
        std::string head;
        Form form;
        bool read;
    } cases[] = {
        {"type with a charset, coding named last", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n",
         Form::kChunked, true},
        {"names in any case, type not last",
         "HTTP/1.1 200 OK\r\ncontent-type: TEXT/HTML;charset=iso-8859-1\r\nServer: test\r\nX-Powered-By: php\r\n",
         Form::kChunked, true},
        {"a sized body", "HTTP/1.1 200 OK\r\nDate: Tue, 15 Dec 2026 06:00:00 GMT\r\nContent-type: text/html\r\n",
         Form::kSized, true},
        {"a body up to the close", "HTTP/1.0 200 OK\r\nCONTENT-TYPE:text/html\r\nConnection: close\r\n", Form::kToClose,
         true},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/html\r\n",
         Form::kChunked, true},
        {"no type at all", "HTTP/1.1 200 OK\r\n", Form::kSized, true},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n", Form::kChunked, false},
        {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n", Form::kSized, false},
        {"another type", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", Form::kChunked, false},
        {"no status line", "Content-Type: text/html\r\n", Form::kChunked, false},
    };
    LobbyWebServer lobby;
    // Two tags in one chunk and one more in the next, text between them.
    lobby.SetReply("/Game_GetHosts.php", {"<GH_OK 1 $41>\n<GH_OK 2 $42>\n", "<GH_OK 3>"});
    lobby.SetReply("/Game_DestroyHost.php", {"<DH_OK>"});
    for (const Case& c : cases) {
        lobby.SetReplyForm(c.head, c.form);
        RecordingHttp http;
        ASSERT_TRUE(http.Connect(u"127.0.0.1", lobby.Port()));
        http.RequestHosts();
        if (c.read) {
            // Three tags from two chunks; the line breaks between them belong to no value, and
            // "$41" arrives as "A".
            ASSERT_TRUE(PumpUntil([&] { http.Poll(); }, [&] { return http.replies.size() >= 3; })) << c.name;
            EXPECT_EQ(http.replies[0].value, "1 A") << c.name;
            EXPECT_EQ(http.replies[1].value, "2 B") << c.name;
            EXPECT_EQ(http.replies[2].code, u"GH_OK") << c.name;
            EXPECT_EQ(http.replies[2].value, "3") << c.name;
        } else {
            // The server answers and closes; nothing is read.
            const size_t before = lobby.Count();
            // Both are waited for, the request at the server and the closed socket, since an empty
            // list proves little while bytes may still arrive.
            PumpUntil([&] { http.Poll(); }, [&] { return lobby.Count() > before && http.socket == INVALID_SOCKET; });
            EXPECT_TRUE(http.replies.empty()) << c.name;
        }
        // The next request of the same client reads its reply from a fresh start.
        lobby.SetReplyForm("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", Form::kChunked);
        const size_t seen = http.replies.size();
        // Connect is not called again, so after a closed socket the post has to open the
        // connection itself.
        http.RequestDestroyHost();
        ASSERT_TRUE(PumpUntil([&] { http.Poll(); }, [&] { return http.replies.size() > seen; })) << c.name;
        EXPECT_EQ(http.replies.back().code, u"DH_OK") << c.name;
        EXPECT_EQ(http.replies.size(), seen + 1) << c.name;
    }
}

TEST(HttpClient, TheLobbySwitchTakesANameAndAnOptionalPort) {
    struct Case {
        std::u16string text;
        std::u16string host;
        int port;
    };
    // A port is split off only when a name stands before the colon and digits alone, from 1 to
    // 65535, behind it.
    const Case cases[] = {
        {u"lobby.example", u"lobby.example", 80},
        {u"127.0.0.1:8080", u"127.0.0.1", 8080},
        {u"lobby.example:65535", u"lobby.example", 65535},
        // Not a port: the text stays the name, the port the default.
        {u"lobby.example:0", u"lobby.example:0", 80},
        {u"lobby.example:65536", u"lobby.example:65536", 80},
        {u"lobby.example:8x", u"lobby.example:8x", 80},
        {u"lobby.example:", u"lobby.example:", 80},
        {u":8080", u":8080", 80},
    };
    // A copy, put back at the end because other tests expect localhost and port 80. The checks in
    // the loop are EXPECT, so a failed one does not skip the restoring.
    const vzLobbyServerSetting before = LobbyServer();
    for (const Case& c : cases) {
        // Back to the defaults each time; otherwise the 65535 of one case could still be there
        // when the next expects 80.
        LobbyServer() = vzLobbyServerSetting{};
        SetLobbyServer(vzString(c.text));
        EXPECT_EQ(LobbyServer().host, vzString(c.host)) << NarrowFromWide(vzString(c.text));
        EXPECT_EQ(LobbyServer().port, c.port) << NarrowFromWide(vzString(c.text));
    }
    LobbyServer() = before;
}
