// A small lobby and score web server for the tests: loopback only, one request per connection,
// form-encoded POSTs in, chunked "<CODE value>" replies out. It runs on a thread of its own and
// stops when asked or after ten seconds, whichever comes first.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets/sockets.h"

namespace nettest {

class LobbyWebServer {
public:
    struct Request {
        std::string raw;  // the whole request as received
        std::string path;
        std::string body;
    };

    LobbyWebServer();
    ~LobbyWebServer();

    int Port() const { return port_; }
    // Requests answered so far.
    std::vector<Request> Requests();
    size_t Count();
    // Replaces the chunks the server sends for a path (each string one chunk's data).
    void SetReply(const std::string& path, std::vector<std::string> chunks);

private:
    void Run();
    bool Serve(SOCKET s);

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Request> requests_;
    std::map<std::string, std::vector<std::string>> replies_;
    std::thread thread_;
};

}  // namespace nettest
