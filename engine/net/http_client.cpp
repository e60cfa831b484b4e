/*
 * Sends one HTTP POST at a time over a non-blocking socket and turns the reply into tag codes and
 * values for OnReply. Post builds the request and starts a new connection; Poll, called again and
 * again, finishes the connect, sends what is left and feeds received bytes to Parse. Parse reads
 * the header once, moves body bytes from buffer to body_ by the framing found there, and lets
 * ReportTags hand over each whole tag. A handler may post again from inside OnReply, so
 * generation_ is compared after each such call: a change means that the reply state now belongs to
 * the new request.
 */
#include "engine/net/http_client.h"

#include <cstring>

#include "engine/core/logger.h"

namespace {

// Receives per poll, so that a server that never stops sending cannot hold the frame.
constexpr int kMaxHttpReceivesPerPoll = 16;

// Returns -1 for anything but a hexadecimal digit, so callers use it both as a test and as a
// conversion.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Index of the first occurrence of needle in [from, end) of data, -1 when none.
int32_t FindBytes(const uint8_t* data, int32_t from, int32_t end, const char* needle, int32_t needleLength) {
    // The bound keeps the whole comparison inside the range; a range shorter than the needle gives
    // no pass at all.
    for (int32_t i = from; i + needleLength <= end; ++i)
        if (std::memcmp(data + i, needle, static_cast<size_t>(needleLength)) == 0) return i;
    return -1;
}

std::string Narrow(const vzString& s) { return NarrowFromWide(s); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text without blanks and tabs at either end, in lower case.
std::string TrimmedLower(const uint8_t* from, const uint8_t* to) {
    while (from < to && (*from == ' ' || *from == '\t')) ++from;
    while (to > from && (to[-1] == ' ' || to[-1] == '\t')) --to;
    std::string out;
    out.reserve(static_cast<size_t>(to - from));
    for (const uint8_t* p = from; p < to; ++p) out.push_back(LowerAscii(static_cast<char>(*p)));
    return out;
}

// The end of the line that starts at from (the index of its LF; a CR before it belongs to the
// line's end), -1 when the line is not whole yet.
int32_t HttpLineEnd(const uint8_t* data, int32_t from, int32_t end) {
    const void* lf = std::memchr(data + from, '\n', static_cast<size_t>(end - from));
    return lf != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(lf) - data) : -1;
}

// The line's text without its CR LF (or LF).
const uint8_t* HttpLineTextEnd(const uint8_t* data, int32_t lineEnd) {
    const uint8_t* e = data + lineEnd;
    // The first test keeps the look at the byte before from leaving the buffer when the LF is the
    // very first byte.
    return e > data && e[-1] == '\r' ? e - 1 : e;
}

}  // namespace

vzLobbyServerSetting& LobbyServer() {
    static vzLobbyServerSetting setting;
    return setting;
}

void SetLobbyServer(const vzString& text) {
    vzLobbyServerSetting& setting = LobbyServer();
    const size_t colon = text.rfind(u':');
    // A port needs a host before the last colon and one to five characters after it. In
    // "lobby:8080" the colon is at 5 and the size is 10, so 5 + 6 >= 10 holds. Five digits also
    // keep the sum below far from overflowing.
    if (colon != vzString::npos && colon > 0 && colon + 1 < text.size() && colon + 6 >= text.size()) {
        int32_t port = 0;
        bool digits = true;
        for (size_t i = colon + 1; i < text.size(); ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                digits = false;
            else
                port = port * 10 + (text[i] - u'0');
        }
        if (digits && port >= 1 && port <= 65535) {
            setting.host = vzString(text.substr(0, colon));
            setting.port = port;
            return;
        }
    }
    // Without a usable port the whole text, colon included, becomes the host and the port set
    // before stays.
    setting.host = text;
}

// Writes '$' and two upper-case hex digits for bytes outside 32 to 126 and for '$' itself, which
// would otherwise read as the start of an escape. Byte 10 becomes "$0A" and '$' becomes "$24".
// Null or empty input gives an empty block.
vzByteBlock EscapeBinary(const uint8_t* bytes, int32_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    vzByteBlock out;
    if (!bytes || length <= 0) return out;
    // The worst case, in which every byte is escaped, so the loop does not reallocate.
    out.reserve(static_cast<size_t>(length) * 3);
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (b < 32 || b > 126 || b == '$') {
            out.push_back('$');
            out.push_back(static_cast<uint8_t>(kDigits[b >> 4]));
            out.push_back(static_cast<uint8_t>(kDigits[b & 15]));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

vzByteBlock UnescapeBinary(const char* text, int32_t length) {
    vzByteBlock out;
    if (!text || length <= 0) return out;
    out.reserve(static_cast<size_t>(length));
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    int32_t i = 0;
    while (i < length) {
        // "$Z" ends the text early; whatever follows it is ignored.
        if (t[i] == '$' && i + 1 < length && t[i + 1] == 'Z') break;
        // Both digits must lie inside the text and be valid: "$42" gives the byte 0x42. An
        // incomplete or malformed escape fails here and is copied as it stands, '$' first.
        if (t[i] == '$' && i + 2 < length && HexValue(t[i + 1]) >= 0 && HexValue(t[i + 2]) >= 0) {
            out.push_back(static_cast<uint8_t>(HexValue(t[i + 1]) * 16 + HexValue(t[i + 2])));
            i += 3;
            continue;
        }
        out.push_back(t[i]);
        ++i;
    }
    return out;
}

// Winsock counts its start-ups per process, so each client pairs this with the WSACleanup in its
// destructor.
vzHttpClient::vzHttpClient() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
}

vzHttpClient::~vzHttpClient() {
    // The socket has to be closed while Winsock is still up.
    CloseConnection();
    WSACleanup();
}

// Drops a connect in progress, the open socket and any unsent request. Received bytes are left
// alone; ResetReply discards those.
void vzHttpClient::CloseConnection() {
    connect_.Close();
    CloseSocketGracefully(socket);
    socket = INVALID_SOCKET;
    pending_.clear();
}

// Drives a pending connect one step, waiting up to waitMs, and tells whether there is a socket to
// use. On success the socket moves from connect_ to this object; on failure the waiting request is
// dropped, so it is not tried again.
bool vzHttpClient::Connected(int waitMs) {
    if (connect_.Pending()) {
        switch (connect_.Check(waitMs)) {
        case vzTcpConnect::State::kPending: return false;
        case vzTcpConnect::State::kConnected: socket = connect_.Take(); break;
        default:
            // A failure is logged only when a request was waiting on this connection.
            if (!pending_.empty() && connect_.Unresolved())
                LogPrintLevel1("HTTP: cannot resolve %s, request %s not sent", host, pendingPath_);
            else if (!pending_.empty())
                LogPrintLevel1("HTTP: cannot connect to %s:%d, request %s not sent", host, port, pendingPath_);
            connect_.Close();
            pending_.clear();
            return false;
        }
    }
    return socket != INVALID_SOCKET;
}

// Returns the parser to the point before a status line. The socket and generation_ are not
// touched, so the same connection can go on delivering.
void vzHttpClient::ResetReply() {
    fill = 0;
    headerSeen = false;
    bodyKind_ = BodyKind::kChunked;
    bodyLeft_ = 0;
    body_.clear();
}

void vzHttpClient::Consume(int32_t count) {
    // Source and target overlap, which memcpy does not allow. The count must not exceed fill.
    std::memmove(buffer, buffer + count, static_cast<size_t>(fill - count));
    fill -= count;
}

bool vzHttpClient::Connect(const vzString& hostName, int portNumber) {
    host = hostName;
    port = portNumber;
    CloseConnection();
    // True also while the connect is still under way, so success here does not yet mean an open
    // socket.
    return connect_.Start(host, port) && (Connected(0) || Connecting());
}

void vzHttpClient::Post(const vzString& path, const vzString& body) {
    // Converted first because Content-Length must count the bytes sent, not the wide characters.
    const std::string narrowBody = Narrow(body);
    std::string request;
    request.reserve(160 + narrowBody.size());
    request += "POST " + Narrow(path) + " HTTP/1.1\r\n";
    request += "Host: " + Narrow(host) + ":" + std::to_string(port) + "\r\n";
    request += "Content-Type: application/x-www-form-urlencoded\r\n";
    request += "Content-Length: " + std::to_string(narrowBody.size()) + "\r\n";
    request += "\r\n";
    request += narrowBody;

    // Tells a Parse, Poll or Receive further up the call stack that its reply is over, as happens
    // when a handler posts from OnReply.
    ++generation_;
    ResetReply();
    CloseConnection();
    if (!connect_.Start(host, port)) {
        LogPrintLevel1("HTTP: cannot connect to %s:%d, request %s not sent", host, port, path);
        return;
    }
    // Must come after CloseConnection, which clears pending_, and before Connected, whose failure
    // branch reads both fields.
    pending_ = std::move(request);
    pendingPath_ = path;
    if (Connected(0)) Flush();
}

// Unlike Post and Poll, this may block for up to kConnectTimeoutMs while the connect completes.
// Bytes the socket does not accept at once still wait for Poll.
void vzHttpClient::SendNow() {
    if (Connected(kConnectTimeoutMs)) Flush();
}

// Sends until the request is out or the socket would block. A partial send removes only the bytes
// taken, so the next call goes on at the right place.
void vzHttpClient::Flush() {
    while (!pending_.empty() && socket != INVALID_SOCKET) {
        // send takes an int, so a very long request goes out in pieces of at most 2^30 bytes.
        const int chunk = pending_.size() > (1u << 30) ? (1 << 30) : static_cast<int>(pending_.size());
        const int n = send(socket, pending_.data(), chunk, 0);
        if (n > 0) {
            pending_.erase(0, static_cast<size_t>(n));
            continue;
        }
        const int error = WSAGetLastError();
        if (n < 0 && (error == WSAEWOULDBLOCK || error == WSAEINTR)) return;  // the rest goes next poll
        LogPrintLevel1("HTTP: send to %s failed (%d)", host, error);
        // Also empties pending_ and clears the socket, which ends the loop.
        CloseConnection();
    }
}

// After escaping, the body holds only characters from 32 to 126, so it can travel through the text
// path of Post.
void vzHttpClient::PostData(const vzString& path, const uint8_t* bytes, int32_t length) {
    const vzByteBlock escaped = EscapeBinary(bytes, length);
    Post(path, WideFromNarrow(reinterpret_cast<const char*>(escaped.data()), static_cast<int32_t>(escaped.size())));
}

void vzHttpClient::RequestCreateHost() { Post(u"/Game_CreateHost.php", Format("GameID=%d\r\n", gameId)); }

void vzHttpClient::RequestDestroyHost() { Post(u"/Game_DestroyHost.php", vzString()); }

void vzHttpClient::RequestValidateClient(const vzString& address) {
    Post(u"/Game_ValidateClient.php", u"IP=" + address);
}

void vzHttpClient::RequestHosts() { Post(u"/Game_GetHosts.php", Format("GameID=%d", gameId)); }

void vzHttpClient::RequestJoin(int32_t hostId) {
    Post(u"/Game_ClientConnect.php", Format("HostID=%d&GameID=0xbabe", hostId));
}

// Ignores the reply; a derived class overrides it to receive each tag's code and its unescaped
// value.
void vzHttpClient::OnReply(const vzString&, vzByteBlock) {}

void vzHttpClient::Poll() {
    if (!Connected(0)) return;
    Flush();
    for (int i = 0; i < kMaxHttpReceivesPerPoll && socket != INVALID_SOCKET; ++i) {
        // There is room for at least one byte here, because Parse returns true only with fill
        // below kBufferSize. A length of 0 would make recv return 0, which reads as a closed
        // connection.
        const int n = recv(socket, reinterpret_cast<char*>(buffer + fill), kBufferSize - fill, 0);
        if (n <= 0) {
            const int error = WSAGetLastError();
            // The server closed the connection (the end of a body sent up to the close), or it
            // failed: the reply is over either way.
            if (n == 0 || (error != WSAEWOULDBLOCK && error != WSAEINTR)) {
                CloseConnection();
                // Nothing complete is lost: ReportTags has already handed over each whole tag as
                // it arrived.
                ResetReply();
            }
            return;
        }
        const uint32_t generation = generation_;
        fill += n;
        if (!Parse()) {
            LogPrintLevel1("HTTP: unreadable reply from %s, request abandoned", host);
            CloseConnection();
            ResetReply();
            return;
        }
        if (generation != generation_) return;  // a new request was posted meanwhile
    }
}

// Runs bytes given by the caller through the same parser, without a socket. Input larger than the
// free space is taken in portions; after a parse error or a new request the rest is dropped.
void vzHttpClient::Receive(const uint8_t* bytes, int32_t count) {
    while (count > 0) {
        // At least 1, since a successful Parse leaves room in the buffer; otherwise the loop would
        // not end.
        const int32_t n = count < kBufferSize - fill ? count : kBufferSize - fill;
        std::memcpy(buffer + fill, bytes, static_cast<size_t>(n));
        fill += n;
        bytes += n;
        count -= n;
        const uint32_t generation = generation_;
        if (!Parse()) {
            ResetReply();
            return;
        }
        if (generation != generation_) return;
    }
}

// Returns 1 when the header is read and consumed, 0 when more bytes are needed and -1 when the
// reply cannot be used. Until the whole block has arrived no field is looked at, so each call
// starts again from the first byte.
int32_t vzHttpClient::ParseHeader() {
    // Blank lines before a status line (the end of an earlier reply) are skipped.
    int32_t start = 0;
    while (start < fill && (buffer[start] == '\r' || buffer[start] == '\n')) ++start;
    if (start > 0) Consume(start);
    // The block ends with an empty line.
    int32_t at = 0;
    int32_t end = -1;
    for (;;) {
        const int32_t lineEnd = HttpLineEnd(buffer, at, fill);
        if (lineEnd < 0) return fill < kBufferSize ? 0 : -1;  // a block that fills the buffer never ends
        const bool empty = HttpLineTextEnd(buffer, lineEnd) == buffer + at;
        at = lineEnd + 1;
        if (empty) {
            end = at;
            break;
        }
    }
    // The status line: "HTTP/1.x", a blank, three digits.
    const int32_t statusEnd = HttpLineEnd(buffer, 0, end);
    const uint8_t* line = buffer;
    const uint8_t* lineStop = HttpLineTextEnd(buffer, statusEnd);
    // In "HTTP/1.1 200" the blank is at index 8 and the status at 9 to 11, so 12 characters are
    // the least that can be read below.
    if (lineStop - line < 12 || std::memcmp(line, "HTTP/1.", 7) != 0 || line[8] != ' ') {
        LogPrintLevel1("HTTP: reply from %s has no status line", host);
        return -1;
    }
    int32_t status = 0;
    for (int32_t k = 9; k < 12; ++k) {
        if (line[k] < '0' || line[k] > '9') return -1;
        status = status * 10 + (line[k] - '0');
    }
    if (status >= 100 && status < 200) {  // an interim answer: the real one follows
        Consume(end);
        // Each round has consumed one whole block, so the recursion ends at the latest when the
        // buffer runs out.
        return ParseHeader();
    }
    // Redirects are refused along with the errors; none is followed.
    if (status < 200 || status >= 300) {
        LogPrintLevel1("HTTP: %s answered status %d", host, status);
        return -1;
    }
    // The fields the body depends on.
    bool chunked = false;
    bool sized = false;
    int64_t length = 0;
    bool typeOk = true;
    for (int32_t from = statusEnd + 1; from < end;) {
        // Always finds an LF, because end lies just past the one that closes the block.
        const int32_t lineEnd = HttpLineEnd(buffer, from, end);
        const uint8_t* text = buffer + from;
        const uint8_t* textEnd = HttpLineTextEnd(buffer, lineEnd);
        from = lineEnd + 1;
        const uint8_t* colon = static_cast<const uint8_t*>(std::memchr(text, ':', static_cast<size_t>(textEnd - text)));
        if (colon == nullptr) continue;
        const std::string name = TrimmedLower(text, colon);
        const std::string value = TrimmedLower(colon + 1, textEnd);
        if (name == "transfer-encoding") {
            // The last coding must be chunked; no other coding is understood.
            std::string last = value;
            if (const size_t comma = value.rfind(','); comma != std::string::npos) {
                const std::string before = value.substr(0, comma);
                // "gzip, chunked" is refused for what stands before the comma, while "identity,
                // chunked" and ", chunked" pass.
                if (before.find_first_not_of(" \t,") != std::string::npos && before != "identity") {
                    LogPrintLevel1("HTTP: reply from %s in an unknown coding", host);
                    return -1;
                }
                last = TrimmedLower(reinterpret_cast<const uint8_t*>(value.data()) + comma + 1,
                                    reinterpret_cast<const uint8_t*>(value.data()) + value.size());
            }
            if (last == "chunked") {
                chunked = true;
            } else if (last != "identity") {
                LogPrintLevel1("HTTP: reply from %s in an unknown coding", host);
                return -1;
            }
        } else if (name == "content-length") {
            // Twelve digits at most, so stoll below can neither overflow nor throw.
            if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos)
                return -1;
            const int64_t n = std::stoll(value);
            if (sized && n != length) return -1;  // two different lengths: which one holds?
            sized = true;
            length = n;
        } else if (name == "content-type") {
            // Parameters do not count: "text/html; charset=utf-8" is compared as "text/html". A
            // reply with no such field passes, since typeOk starts true.
            const size_t semicolon = value.find(';');
            const std::string media = TrimmedLower(reinterpret_cast<const uint8_t*>(value.data()),
                                                   reinterpret_cast<const uint8_t*>(value.data()) +
                                                       (semicolon == std::string::npos ? value.size() : semicolon));
            typeOk = media == "text/html";
        }
    }
    if (!typeOk) {
        LogPrintLevel1("HTTP: reply from %s is not text/html", host);
        return -1;
    }
    // Only now, because the line pointers used above point into the buffer that this shifts.
    Consume(end);
    headerSeen = true;
    body_.clear();
    // The chunked coding wins over a length.
    bodyKind_ = chunked ? BodyKind::kChunked : sized ? BodyKind::kSized : BodyKind::kToClose;
    bodyLeft_ = length;
    return 1;
}

void vzHttpClient::ReportTags() {
    // One tag: '<', the code up to the first blank (or to '>'), then the escaped value up to '>'.
    // Text outside the tags is not read.
    size_t at = 0;
    // Set when a handler has posted again, in which case body_ is no longer this reply's and must
    // not be trimmed at the end.
    bool posted = false;
    while (at < body_.size()) {
        const uint8_t* data = body_.data();
        const void* openAt = std::memchr(data + at, '<', body_.size() - at);
        if (openAt == nullptr) {
            at = body_.size();
            break;
        }
        const size_t open = static_cast<size_t>(static_cast<const uint8_t*>(openAt) - data);
        const void* closeAt = std::memchr(data + open + 1, '>', body_.size() - open - 1);
        if (closeAt == nullptr) {
            // Text before the '<' is dropped and the search resumes at the tag once more bytes are
            // in.
            at = open;  // the rest of the tag is still to come
            break;
        }
        const size_t close = static_cast<size_t>(static_cast<const uint8_t*>(closeAt) - data);
        size_t codeEnd = open + 1;
        while (codeEnd < close && data[codeEnd] != ' ') ++codeEnd;
        const vzString code =
            WideFromNarrow(reinterpret_cast<const char*>(data + open + 1), static_cast<int32_t>(codeEnd - open - 1));
        vzByteBlock value;
        // For "<12 ab$3E>" the code is "12" and the value "ab>". A tag without a blank has an
        // empty value.
        if (codeEnd < close)
            value = UnescapeBinary(reinterpret_cast<const char*>(data + codeEnd + 1),
                                   static_cast<int32_t>(close - codeEnd - 1));
        at = close + 1;
        // The tag leaves body_ before the handler runs, since a handler that posts clears body_
        // through ResetReply. Code and value are copies and stay valid.
        body_.erase(body_.begin(), body_.begin() + static_cast<std::ptrdiff_t>(at));
        at = 0;
        const uint32_t generation = generation_;
        OnReply(code, std::move(value));
        if (generation != generation_) {
            posted = true;  // the handler posted a new request: this reply is over
            break;
        }
    }
    if (!posted) body_.erase(body_.begin(), body_.begin() + static_cast<std::ptrdiff_t>(at));
}

// Works through as much of the buffer as it can. True means to carry on, with fill below
// kBufferSize; false means that the reply cannot be used and the caller must reset.
bool vzHttpClient::Parse() {
    for (;;) {
        const uint32_t generation = generation_;
        if (!headerSeen) {
            const int32_t header = ParseHeader();
            // 0 asks for more bytes and counts as success; -1 gives false.
            if (header <= 0) return header == 0;
        }
        if (bodyKind_ == BodyKind::kSized) {
            // Taking the smaller value in 64 bits first makes the cast sound: the result never
            // exceeds fill.
            const int32_t n = static_cast<int32_t>(bodyLeft_ < fill ? bodyLeft_ : fill);
            if (n > 0) {
                body_.insert(body_.end(), buffer, buffer + n);
                Consume(n);
                bodyLeft_ -= n;
                ReportTags();
                // The handler's Post has reset the reply state, so bodyLeft_ and body_ must not be
                // judged any further.
                if (generation != generation_) return true;
            }
            if (static_cast<int32_t>(body_.size()) >= kBufferSize) return false;  // a tag that never ends
            if (bodyLeft_ > 0) return true;
            ResetReply();  // the whole body is read; anything after it is not this reply's
            return true;
        }
        if (bodyKind_ == BodyKind::kToClose) {
            if (fill > 0) {
                body_.insert(body_.end(), buffer, buffer + fill);
                fill = 0;
                ReportTags();
                if (generation != generation_) return true;
            }
            // This kind has no end of its own; Poll ends it when the connection closes. An
            // unfinished tag of kBufferSize bytes gives up.
            return static_cast<int32_t>(body_.size()) < kBufferSize;
        }
        // Chunked: the size line holds hexadecimal digits (after an optional "0X"), then
        // perhaps extensions, up to CR LF.
        const int32_t lineEnd = FindBytes(buffer, 0, fill, "\r\n", 2);
        if (lineEnd < 0) return fill < kBufferSize;
        int32_t i = 0;
        // Steps over "0x" only; a plain "0" line has its end at 1 and is read as the digit zero.
        if (lineEnd >= 2 && buffer[0] == '0' && (buffer[1] == 'x' || buffer[1] == 'X')) i = 2;
        const int32_t firstDigit = i;
        int64_t size = 0;
        for (; i < lineEnd && HexValue(buffer[i]) >= 0; ++i) {
            size = size * 16 + HexValue(buffer[i]);
            // Tested after each digit, so a long row of digits cannot overflow size.
            if (size > kBufferSize) return false;  // could never fit in the buffer
        }
        if (i == firstDigit) return false;  // no size at all
        if (size == 0) {
            ResetReply();  // the last chunk: the reply is complete (trailers are not read)
            return true;
        }
        // Size line, CR LF, data, CR LF. For "5", CR LF, "hello", CR LF that is 1 + 2 + 5 + 2 = 10
        // bytes, and dataEnd is 8, the index of the closing CR.
        const int64_t whole = static_cast<int64_t>(lineEnd) + 2 + size + 2;
        // A chunk is taken only in one piece, so one that cannot fit would wait forever.
        if (whole > kBufferSize) return false;
        if (whole > fill) return true;  // wait for the rest of the chunk
        const int32_t dataEnd = lineEnd + 2 + static_cast<int32_t>(size);
        if (buffer[dataEnd] != '\r' || buffer[dataEnd + 1] != '\n') return false;
        body_.insert(body_.end(), buffer + lineEnd + 2, buffer + dataEnd);
        Consume(static_cast<int32_t>(whole));
        ReportTags();
        if (generation != generation_) return true;
        // ReportTags leaves only an unfinished tag behind, so this bounds the length of a tag
        // spread over many chunks.
        if (static_cast<int32_t>(body_.size()) >= kBufferSize) return false;
    }
}
