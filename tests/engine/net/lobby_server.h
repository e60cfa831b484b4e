// A small lobby and score web server for the tests: loopback only, one request per connection,
// form-encoded POSTs in, chunked "<CODE value>" replies out. It runs on a thread of its own and
// stops when asked or after its lifetime (ten seconds unless given), whichever comes first.
//
// By default every path gets a fixed answer. As a lobby (Lobby()) it keeps the games: a create
// registers a host under the sender's address and a new id, an update stores the 112-byte host
// record (name and host data for the list), the list gives one GH_OK line per host, a join
// answers the host's address and expects the joiner, whose validation is then VC_OK (once) and
// VC_NOTOK otherwise, and a destroy removes the sender's host. It keeps the taxi scores too: an
// upload stores {game, level, form-decoded name, score} (best first) and a download gives one
// "GS_OK name score" line per score of the game and level. A reply set with SetReply still wins
// for its path.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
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

    explicit LobbyWebServer(int lifetimeSeconds = 10);
    ~LobbyWebServer();

    // Keeps the games as a lobby does (see above).
    void Lobby();
    // The hosts registered now (lobby mode).
    size_t HostCount();

    int Port() const { return port_; }
    // Requests answered so far.
    std::vector<Request> Requests();
    size_t Count();
    struct Score {
        std::string game;
        std::string level;
        std::string name;
        int score = 0;
    };
    // The scores uploaded so far (lobby mode), best first.
    std::vector<Score> Scores();
    // Replaces the chunks the server sends for a path (each string one chunk's data).
    void SetReply(const std::string& path, std::vector<std::string> chunks);
    // How the replies go out from now on: the status line and header fields (each ending in
    // CR LF, without the blank line), and the body in chunked coding (the fields get
    // "Transfer-Encoding: chunked"), of a Content-Length (the chunks' data joined, the fields get
    // the length) or up to the close of the connection (the data joined, no length).
    enum class BodyForm { kChunked, kSized, kToClose };
    void SetReplyForm(const std::string& head, BodyForm form);

private:
    struct Host {
        int id = 0;
        std::string address;  // the creator's address (loopback: 127.0.0.1)
        std::string name;  // the game name of the last update
        std::string data = std::string(64, '\0');  // host data of the last update
        std::vector<std::string> expected;  // joiners' addresses not validated yet
    };
    void Run();
    bool Serve(SOCKET s);
    // The chunks of the lobby's answer (lock held).
    std::vector<std::string> Answer(const Request& request, const std::string& from);

    int lifetime_ = 10;
    bool lobby_ = false;
    int nextHostId_ = 17;
    std::vector<Host> hosts_;
    std::vector<Score> scores_;

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Request> requests_;
    std::map<std::string, std::vector<std::string>> replies_;
    std::set<std::string> overridden_;  // paths whose reply SetReply chose
    std::string head_ = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    BodyForm form_ = BodyForm::kChunked;
    std::thread thread_;
};

}  // namespace nettest
