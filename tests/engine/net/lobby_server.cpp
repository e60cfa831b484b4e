#include "tests/engine/net/lobby_server.h"

#include <chrono>
#include <cstdlib>

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

// The lobby's answer to each path: a "$%02X"-escaped value where one is needed.
std::map<std::string, std::vector<std::string>> DefaultReplies() {
    return {
        {"/Game_CreateHost.php", {"<CH_OK 17>"}},
        {"/Game_UpdateHost.php", {"<UH_OK>"}},
        {"/Game_DestroyHost.php", {"<DH_OK>"}},
        {"/Game_GetHosts.php", {"<GH_OK 17$09Host One$0A>", "<GH_OK 18$09Host$20Two$0A$Zignored>"}},
        {"/Game_ClientConnect.php", {"<CC_OK 127.0.0.1>"}},
        {"/Game_ValidateClient.php", {"<VC_OK>"}},
        {"/Game_Kelvo_AddScore.php", {"<AS_OK>"}},
        {"/Game_Kelvo_GetScore.php", {"<GS_OK Ann$091000$0A>"}},
    };
}

}  // namespace

LobbyWebServer::LobbyWebServer() : replies_(DefaultReplies()) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.S_un.S_addr = inet_addr("127.0.0.1");
    bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof(at));
    listen(listener_, SOMAXCONN);
    uint32_t on = 1;
    ioctlsocket(listener_, FIONBIO, &on);
    sockaddr_in bound{};
    int n = sizeof(bound);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &n);
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { Run(); });
}

LobbyWebServer::~LobbyWebServer() {
    stop_ = true;
    thread_.join();
    closesocket(listener_);
}

std::vector<LobbyWebServer::Request> LobbyWebServer::Requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

size_t LobbyWebServer::Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.size();
}

void LobbyWebServer::SetReply(const std::string& path, std::vector<std::string> chunks) {
    std::lock_guard<std::mutex> guard(lock_);
    replies_[path] = std::move(chunks);
}

void LobbyWebServer::Run() {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!stop_ && Clock::now() < end) {
        const SOCKET s = accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        Serve(s);
        closesocket(s);
    }
}

bool LobbyWebServer::Serve(SOCKET s) {
    // The accepted socket is non-blocking like the listener: read until the header and the
    // body its Content-Length announces are in, for at most two seconds.
    Request request;
    const auto end = Clock::now() + std::chrono::seconds(2);
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    char buffer[4096];
    while (Clock::now() < end && !stop_) {
        const int n = recv(s, buffer, sizeof(buffer), 0);
        if (n == 0) break;
        if (n < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        request.raw.append(buffer, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = request.raw.find("\r\n\r\n");
            if (headerEnd == std::string::npos) continue;
            const size_t at = request.raw.find("Content-Length: ");
            if (at != std::string::npos && at < headerEnd)
                length = std::strtoul(request.raw.c_str() + at + 16, nullptr, 10);
        }
        if (request.raw.size() >= headerEnd + 4 + length) break;
    }
    if (headerEnd == std::string::npos || request.raw.compare(0, 5, "POST ") != 0) return false;
    const size_t pathEnd = request.raw.find(' ', 5);
    request.path = request.raw.substr(5, pathEnd - 5);
    request.body = request.raw.substr(headerEnd + 4);

    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/html\r\n\r\n";
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = replies_.find(request.path);
        if (it != replies_.end()) {
            for (const std::string& chunk : it->second) {
                char size[16];
                std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
                reply += size + chunk + "\r\n";
            }
        }
        reply += "0\r\n\r\n";
        requests_.push_back(request);
    }
    size_t sent = 0;
    while (sent < reply.size() && Clock::now() < end) {
        const int n = send(s, reply.data() + sent, static_cast<int>(reply.size() - sent), 0);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return sent == reply.size();
}

}  // namespace nettest
