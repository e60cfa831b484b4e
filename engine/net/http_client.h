// vzHttpClient: form-encoded POST requests to the lobby and score web server, each on a fresh
// TCP connection, and the chunked replies cut into tagged reply codes "<CODE value>" with
// binary-safe values. Owners derive from it, issue the requests and override OnReply; they call
// Poll every frame.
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

    // Stores host and port and connects; false when the name does not resolve or nobody answers.
    bool Connect(const vzString& hostName, int portNumber);
    // Sends the request on a new connection to the stored host. A reply still arriving for an
    // earlier request is forgotten.
    void Post(const vzString& path, const vzString& body);
    void PostData(const vzString& path, const uint8_t* bytes, int32_t length);

    void RequestCreateHost();
    void RequestDestroyHost();
    void RequestValidateClient(const vzString& address);
    void RequestHosts();
    void RequestJoin(int32_t hostId);

    // Receives what the server sent and reports each complete reply chunk.
    void Poll();
    // Takes bytes of the reply as if they had been received (Poll's second half).
    void Receive(const uint8_t* bytes, int32_t count);

    // Once per reply chunk; the base ignores it.
    virtual void OnReply(const vzString& code, vzByteBlock value);

    SOCKET socket = INVALID_SOCKET;
    vzString host;
    int port = 0;
    uint8_t buffer[kBufferSize];
    int32_t fill = 0;
    bool headerSeen = false;
    int32_t gameId = 0;

private:
    void CloseConnection();
    void ResetReply();
    // Reports the complete chunks in the buffer; false when the reply cannot be read.
    bool Parse();
    void Flush();

    std::string pending_;  // request bytes the socket has not taken yet
    uint32_t generation_ = 0;
};
