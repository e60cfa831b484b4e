// vzHttpClient: form-encoded POST requests to the lobby and score web server, each on a fresh
// TCP connection, and the replies cut into tagged reply codes "<CODE value>" with binary-safe
// values. Owners derive from it, issue the requests and override OnReply; they call Poll every
// frame.
//
// Nothing here waits for the network: a connection is begun by Connect or Post (the host's name
// looked up beside the frames, vzTcpConnect) and goes on from Poll, which sends the request once
// it is connected. A lookup and connect that fail or are not done within kConnectTimeoutMs are
// dropped with their log lines ("Network: cannot resolve ..." or "Network: connect to ...
// failed", and "HTTP: cannot resolve ..., request ... not sent" or "HTTP: cannot connect to ...,
// request ... not sent" when a request waited for it); the request is lost as one sent to a
// server that does not answer. SendNow is the one call that waits (at most as long), for a
// request that must leave before its client goes.
//
// A reply is read as HTTP/1.x gives it: the status line (1xx answers are skipped, anything but
// 2xx is refused), header fields in any order with names in any case, a Content-Type of
// text/html with or without parameters, and a body in chunked coding, of a Content-Length, or
// up to the end of the connection. The body's tags are taken in order; a chunk is read once it
// is whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/string.h"
#include "engine/net/net_helpers.h"

// A block of bytes owned by whoever holds it.
using vzByteBlock = std::vector<uint8_t>;

// Where the lobby and score web server is: one setting, "localhost" at port 80 by default.
struct vzLobbyServerSetting {
    vzString host = u"localhost";
    int port = 80;
};
vzLobbyServerSetting& LobbyServer();
// Takes "name" or "name:port" (a port of 1..65535; otherwise the text is kept whole as the name
// and the port stays as it was), as the "-LOBBY=" switch gives it.
void SetLobbyServer(const vzString& text);

// Reply codes.
inline constexpr char16_t kReplyCreateHostOk[] = u"CH_OK";
inline constexpr char16_t kReplyCreateHostNotOk[] = u"CH_NOTOK";
inline constexpr char16_t kReplyUpdateHostOk[] = u"UH_OK";
inline constexpr char16_t kReplyDestroyHostOk[] = u"DH_OK";
inline constexpr char16_t kReplyValidateClientOk[] = u"VC_OK";
inline constexpr char16_t kReplyValidateClientNotOk[] = u"VC_NOTOK";
inline constexpr char16_t kReplyGetHostsOk[] = u"GH_OK";
inline constexpr char16_t kReplyClientConnectOk[] = u"CC_OK";
inline constexpr char16_t kReplyClientConnectNotOk[] = u"CC_NOTOK";

// Bytes below 32, above 126 and '$' become "$%02X"; the others stay.
vzByteBlock EscapeBinary(const uint8_t* bytes, int32_t length);
// "$Z" ends the value, "$" and two hexadecimal digits give a byte, anything else is copied.
vzByteBlock UnescapeBinary(const char* text, int32_t length);

class vzHttpClient {
public:
    static constexpr int32_t kBufferSize = 16384;

    vzHttpClient();
    virtual ~vzHttpClient();
    vzHttpClient(const vzHttpClient&) = delete;
    vzHttpClient& operator=(const vzHttpClient&) = delete;

    // Stores host and port and begins a connection (the name's lookup first); false when the
    // connect failed at once.
    bool Connect(const vzString& hostName, int portNumber);
    // Sends the request on a new connection to the stored host, once it is connected (Poll). A
    // reply still arriving for an earlier request is forgotten.
    void Post(const vzString& path, const vzString& body);
    // Waits until the last request is handed to the system, at most until its connect's deadline.
    void SendNow();
    // A connection is being opened, or its host's name looked up (socket stays INVALID_SOCKET
    // until it is open).
    bool Connecting() const { return connect_.Pending(); }
    void PostData(const vzString& path, const uint8_t* bytes, int32_t length);

    void RequestCreateHost();
    void RequestDestroyHost();
    void RequestValidateClient(const vzString& address);
    void RequestHosts();
    void RequestJoin(int32_t hostId);

    // Carries the connect on, sends the request and receives what the server sent, reporting each
    // complete tag. Never waits.
    void Poll();
    // Takes bytes of the reply as if they had been received (Poll's second half).
    void Receive(const uint8_t* bytes, int32_t count);

    // Once per tag of the reply; the base ignores it.
    virtual void OnReply(const vzString& code, vzByteBlock value);

    SOCKET socket = INVALID_SOCKET;
    vzString host;
    int port = 0;
    uint8_t buffer[kBufferSize];
    int32_t fill = 0;
    bool headerSeen = false;  // the reply's header block is read: body bytes follow
    int32_t gameId = 0;

private:
    enum class BodyKind { kChunked, kSized, kToClose };

    void CloseConnection();
    // Takes the connection once it is open; false while none is (under way, or failed).
    bool Connected(int waitMs);
    void ResetReply();
    // Reads what the buffer holds; false when the reply cannot be read.
    bool Parse();
    // The header block at the front of the buffer, once whole: 0 waits, -1 refuses, 1 read.
    int32_t ParseHeader();
    // Reports the complete tags of the body read so far, until a handler posts anew.
    void ReportTags();
    void Consume(int32_t count);
    void Flush();

    BodyKind bodyKind_ = BodyKind::kChunked;
    int64_t bodyLeft_ = 0;  // bytes of a sized body still to come
    std::vector<uint8_t> body_;  // body bytes not yet part of a reported tag

    vzTcpConnect connect_;  // the connection being opened for the request
    std::string pending_;  // request bytes the socket has not taken yet
    vzString pendingPath_;  // the path of the request, for the log
    uint32_t generation_ = 0;
};
