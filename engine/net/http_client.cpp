#include "engine/net/http_client.h"

#include <cstring>

#include "engine/core/logger.h"

namespace {

constexpr char kMarker[] = "Content-Type: text/html\r\n\r\n";
constexpr int32_t kMarkerLength = sizeof(kMarker) - 1;
// Receives per poll, so that a server that never stops sending cannot hold the frame.
constexpr int kMaxHttpReceivesPerPoll = 16;

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Index of the first occurrence of needle in [from, end) of data, -1 when none.
int32_t FindBytes(const uint8_t* data, int32_t from, int32_t end, const char* needle, int32_t needleLength) {
    for (int32_t i = from; i + needleLength <= end; ++i)
        if (std::memcmp(data + i, needle, static_cast<size_t>(needleLength)) == 0) return i;
    return -1;
}

std::string Narrow(const vzString& s) { return NarrowFromWide(s); }

}  // namespace

vzLobbyServerSetting& LobbyServer() {
    static vzLobbyServerSetting setting;
    return setting;
}

vzByteBlock EscapeBinary(const uint8_t* bytes, int32_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    vzByteBlock out;
    if (!bytes || length <= 0) return out;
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
        if (t[i] == '$' && i + 1 < length && t[i + 1] == 'Z') break;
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

vzHttpClient::vzHttpClient() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
}

vzHttpClient::~vzHttpClient() {
    CloseConnection();
    WSACleanup();
}

void vzHttpClient::CloseConnection() {
    CloseSocketGracefully(socket);
    socket = INVALID_SOCKET;
    pending_.clear();
}

void vzHttpClient::ResetReply() {
    fill = 0;
    headerSeen = false;
}

bool vzHttpClient::Connect(const vzString& hostName, int portNumber) {
    host = hostName;
    port = portNumber;
    CloseConnection();
    const uint32_t address = ResolveHost(host);
    if (address == INADDR_NONE) return false;
    socket = ConnectTcp(address, port);
    return socket != INVALID_SOCKET;
}

void vzHttpClient::Post(const vzString& path, const vzString& body) {
    const std::string narrowBody = Narrow(body);
    std::string request;
    request.reserve(160 + narrowBody.size());
    request += "POST " + Narrow(path) + " HTTP/1.1\r\n";
    request += "Host: " + Narrow(host) + ":" + std::to_string(port) + "\r\n";
    request += "Content-Type: application/x-www-form-urlencoded\r\n";
    request += "Content-Length: " + std::to_string(narrowBody.size()) + "\r\n";
    request += "\r\n";
    request += narrowBody;

    ++generation_;
    ResetReply();
    CloseConnection();
    const uint32_t address = ResolveHost(host);
    if (address == INADDR_NONE) {
        LogPrintLevel1("HTTP: cannot resolve %s, request %s not sent", host, path);
        return;
    }
    socket = ConnectTcp(address, port);
    if (socket == INVALID_SOCKET) {
        LogPrintLevel1("HTTP: cannot connect to %s:%d, request %s not sent", host, port, path);
        return;
    }
    pending_ = std::move(request);
    Flush();
}

void vzHttpClient::Flush() {
    while (!pending_.empty() && socket != INVALID_SOCKET) {
        const int chunk = pending_.size() > (1u << 30) ? (1 << 30) : static_cast<int>(pending_.size());
        const int n = send(socket, pending_.data(), chunk, 0);
        if (n > 0) {
            pending_.erase(0, static_cast<size_t>(n));
            continue;
        }
        const int error = WSAGetLastError();
        if (n < 0 && (error == WSAEWOULDBLOCK || error == WSAEINTR)) return;  // the rest goes next poll
        LogPrintLevel1("HTTP: send to %s failed (%d)", host, error);
        CloseConnection();
    }
}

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

void vzHttpClient::OnReply(const vzString&, vzByteBlock) {}

void vzHttpClient::Poll() {
    if (socket == INVALID_SOCKET) return;
    Flush();
    for (int i = 0; i < kMaxHttpReceivesPerPoll && socket != INVALID_SOCKET; ++i) {
        const int n = recv(socket, reinterpret_cast<char*>(buffer + fill), kBufferSize - fill, 0);
        if (n <= 0) {
            const int error = WSAGetLastError();
            // The server closed the connection, or it failed: what is buffered stays.
            if (n == 0 || (error != WSAEWOULDBLOCK && error != WSAEINTR)) CloseConnection();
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

void vzHttpClient::Receive(const uint8_t* bytes, int32_t count) {
    while (count > 0) {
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

bool vzHttpClient::Parse() {
    for (;;) {
        if (!headerSeen) {
            const int32_t marker = FindBytes(buffer, 0, fill, kMarker, kMarkerLength);
            if (marker < 0) return fill < kBufferSize;  // a full buffer without the header never completes
            // The header is done with: drop it, the chunks follow.
            const int32_t end = marker + kMarkerLength;
            std::memmove(buffer, buffer + end, static_cast<size_t>(fill - end));
            fill -= end;
            headerSeen = true;
        }
        // The chunk's size line: hexadecimal digits (after an optional "0X"), then anything up
        // to CR LF.
        const int32_t lineEnd = FindBytes(buffer, 0, fill, "\r\n", 2);
        if (lineEnd < 0) return fill < kBufferSize;
        int32_t i = 0;
        if (lineEnd >= 2 && buffer[0] == '0' && (buffer[1] == 'x' || buffer[1] == 'X')) i = 2;
        int64_t size = 0;
        for (; i < lineEnd && HexValue(buffer[i]) >= 0; ++i) {
            size = size * 16 + HexValue(buffer[i]);
            if (size > kBufferSize) return false;  // could never fit in the buffer
        }
        if (size == 0) {
            ResetReply();  // the last chunk: the reply is complete
            return true;
        }
        const int64_t whole = static_cast<int64_t>(lineEnd) + 2 + size + 2;
        if (whole > kBufferSize) return false;
        if (whole > fill) return true;  // wait for the rest of the chunk

        // One tag per chunk: '<', the code, a blank, the escaped value, '>'.
        const uint8_t* data = buffer + lineEnd + 2;
        const int32_t dataSize = static_cast<int32_t>(size);
        const uint8_t* open = static_cast<const uint8_t*>(std::memchr(data, '<', static_cast<size_t>(dataSize)));
        const uint8_t* close = nullptr;
        if (open)
            close = static_cast<const uint8_t*>(
                std::memchr(open + 1, '>', static_cast<size_t>(data + dataSize - open - 1)));
        bool tag = false;
        vzString code;
        vzByteBlock value;
        if (open && close) {
            tag = true;
            const uint8_t* codeEnd = open + 1;
            while (codeEnd < close && *codeEnd != ' ') ++codeEnd;
            code = WideFromNarrow(reinterpret_cast<const char*>(open + 1), static_cast<int32_t>(codeEnd - open - 1));
            if (codeEnd < close)
                value = UnescapeBinary(reinterpret_cast<const char*>(codeEnd + 1),
                                       static_cast<int32_t>(close - codeEnd - 1));
        }
        const int32_t used = static_cast<int32_t>(whole);
        std::memmove(buffer, buffer + used, static_cast<size_t>(fill - used));
        fill -= used;
        if (tag) {
            const uint32_t generation = generation_;
            OnReply(code, std::move(value));
            if (generation != generation_) return true;  // the handler posted a new request
        }
    }
}
