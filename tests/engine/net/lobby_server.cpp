/*
 * Answers HTTP POSTs on a loopback port from one background thread, either with a fixed reply per
 * path or as a small lobby that remembers hosts and scores. Run accepts a connection, Serve reads
 * the request, picks the reply and sends it, and Answer works out the lobby's replies from the
 * stored state. The tests' thread and the server's thread share the replies, hosts, scores and
 * recorded requests, so both take lock_ around them. The constructor has the port listening before
 * the thread starts, and the destructor joins the thread before it closes the listener.
 */
#include "tests/engine/net/lobby_server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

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

// "$%02X" for bytes below 32, above 126 and '$'.
std::string Escape(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned, since a byte of 0x80 or above would be negative as a signed char and give
    // a wrong index into kDigits.
    for (unsigned char b : bytes) {
        if (b < 32 || b > 126 || b == '$') {
            // High half first: a line feed (10) becomes "$0A". '$' itself (0x24) becomes "$24", so
            // Unescape cannot take it for the start of an escape.
            out += '$';
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// -1 marks a character that is no hex digit; the decoders below test for it before they combine
// two digits.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '$' counts as an escape only with two hex digits behind it and is otherwise copied as
        // it stands: "$41" gives 'A', while "$Zi" or a '$' at the very end stays unchanged.
        if (text[i] == '$' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of a form field, empty when absent.
std::string Field(const std::string& body, const std::string& name) {
    size_t at = 0;
    while (at < body.size()) {
        // The last field has no '&' after it; find then gives npos and the body's size serves as
        // the end.
        const size_t end = std::min(body.find('&', at), body.size());
        const std::string pair = body.substr(at, end - at);
        // The '=' is part of the comparison, so a field whose name merely begins with the wanted
        // one does not match. The first match wins, and its value is returned still encoded.
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            std::string value = pair.substr(name.size() + 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
            return value;
        }
        at = end + 1;
    }
    return {};
}

// A form-encoded field value decoded: '+' is a blank, "%XX" a byte.
std::string FormDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> LobbyWebServer::Answer(const Request& request, const std::string& from) {
    // Searches from the newest host back, because all senders share one address here: an update or
    // a validation concerns the host created last. The pointer goes into hosts_ and holds only
    // until that vector changes.
    auto own = [&]() -> Host* {
        for (auto it = hosts_.rbegin(); it != hosts_.rend(); ++it)
            if (it->address == from) return &*it;
        return nullptr;
    };
    if (request.path == "/Game_CreateHost.php") {
        Host host;
        host.id = nextHostId_++;
        host.address = from;
        hosts_.push_back(host);
        return {"<CH_OK " + std::to_string(host.id) + ">"};
    }
    if (request.path == "/Game_UpdateHost.php") {
        Host* host = own();
        const std::string record = Unescape(Field(request.body, "Data"));
        // 112 bytes reach exactly to the end of the last field copied below (104 + 8), so every
        // substr stays inside the record.
        if (host == nullptr || record.size() < 112) return {"<UH_NOTOK>"};
        // The name ends at its first zero byte, or after 64 bytes when there is none.
        host->name = std::string(record.c_str(), strnlen(record.c_str(), 64));
        // Each field lands 64 bytes earlier than in the record, where the name came first: record
        // offset 92 goes to 28. Bytes not copied stay zero, and each replace swaps equal lengths,
        // so the size remains 64.
        std::string data(64, '\0');
        data.replace(0, 16, record.substr(64, 16));  // the host's text
        data.replace(28, 4, record.substr(92, 4));  // mission group
        data.replace(36, 4, record.substr(100, 4));  // progress
        data.replace(40, 8, record.substr(104, 8));  // players and maximum
        host->data = data;
        return {"<UH_OK>"};
    }
    if (request.path == "/Game_GetHosts.php") {
        std::vector<std::string> lines;
        for (const Host& host : hosts_) {
            std::string name = host.name;
            // Padding or cutting the name to 64 bytes puts the host data at the same distance
            // behind the id's blank in every line. Zero bytes in the data travel as "$00".
            name.resize(64, ' ');
            lines.push_back("<GH_OK " + Escape(std::to_string(host.id) + " " + name + host.data) + ">");
        }
        return lines;
    }
    if (request.path == "/Game_ClientConnect.php") {
        // A missing or non-numeric HostID gives 0, which matches no host because ids start at 17.
        const int id = std::atoi(Field(request.body, "HostID").c_str());
        for (Host& host : hosts_)
            if (host.id == id) {
                host.expected.push_back(from);
                return {"<CC_OK " + host.address + ">"};
            }
        return {"<CC_NOTOK>"};
    }
    if (request.path == "/Game_ValidateClient.php") {
        const std::string ip = Field(request.body, "IP");
        if (Host* host = own()) {
            auto it = std::find(host->expected.begin(), host->expected.end(), ip);
            if (it != host->expected.end()) {
                // Takes out one entry only, so an address that joined twice can be validated
                // twice.
                host->expected.erase(it);
                return {"<VC_OK " + ip + ">"};
            }
        }
        return {"<VC_NOTOK>"};
    }
    if (request.path == "/Game_DestroyHost.php") {
        for (auto it = hosts_.begin(); it != hosts_.end(); ++it)
            if (it->address == from) {
                // The loop has to end right after this, as erase invalidates the iterator. The
                // answer is DH_OK even when no host matched.
                hosts_.erase(it);
                break;
            }
        return {"<DH_OK>"};
    }
    if (request.path == "/Game_Kelvo_AddScore.php") {
        Score score;
        score.game = Field(request.body, "GameID");
        score.level = Field(request.body, "LevelID");
        score.name = FormDecode(Field(request.body, "Name"));
        score.score = std::atoi(Field(request.body, "Score").c_str());
        // Best first; an equal score goes after the ones already stored.
        auto at = std::find_if(scores_.begin(), scores_.end(), [&](const Score& s) { return s.score < score.score; });
        // Keeps the order that the download and Scores() hand out: with 50, 30, 30 stored, a 40
        // goes before the first 30 and another 30 goes to the end.
        scores_.insert(at, score);
        return {"<AS_OK>"};
    }
    if (request.path == "/Game_Kelvo_GetScore.php") {
        std::vector<std::string> lines;
        for (const Score& score : scores_)
            if (score.game == Field(request.body, "GameID") && score.level == Field(request.body, "LevelID"))
                lines.push_back("<GS_OK " + Escape(score.name + " " + std::to_string(score.score)) + ">");
        return lines;
    }
    // Reached for paths the lobby has no rule for. A reply set for such a path before Lobby() is
    // still found, since Lobby() clears the set of overrides but not replies_.
    const auto it = replies_.find(request.path);
    return it != replies_.end() ? it->second : std::vector<std::string>{};
}

std::vector<LobbyWebServer::Score> LobbyWebServer::Scores() {
    std::lock_guard<std::mutex> guard(lock_);
    return scores_;
}

void LobbyWebServer::Lobby() {
    std::lock_guard<std::mutex> guard(lock_);
    lobby_ = true;
    // From here the lobby answers its own paths again, so a test sets its overrides after this
    // call. Hosts and scores already stored stay.
    overridden_.clear();
}

size_t LobbyWebServer::HostCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return hosts_.size();
}

LobbyWebServer::LobbyWebServer(int lifetimeSeconds) : lifetime_(lifetimeSeconds), replies_(DefaultReplies()) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.S_un.S_addr = inet_addr("127.0.0.1");
    // The port in the address is 0, so the system picks a free one; getsockname below tells which.
    bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof(at));
    listen(listener_, SOMAXCONN);
    uint32_t on = 1;
    // Makes accept return at once when nobody is waiting, so Run can keep checking stop_ and its
    // lifetime.
    ioctlsocket(listener_, FIONBIO, &on);
    sockaddr_in bound{};
    int n = sizeof(bound);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &n);
    port_ = ntohs(bound.sin_port);
    // Started last, because Run uses the listener straight away on the other thread.
    thread_ = std::thread([this] { Run(); });
}

LobbyWebServer::~LobbyWebServer() {
    // An idle Run notices the flag after about a millisecond; a reply still being sent can hold up
    // the join until Serve's deadline.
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

void LobbyWebServer::SetReplyForm(const std::string& head, BodyForm form) {
    std::lock_guard<std::mutex> guard(lock_);
    head_ = head;
    form_ = form;
}

void LobbyWebServer::SetReply(const std::string& path, std::vector<std::string> chunks) {
    std::lock_guard<std::mutex> guard(lock_);
    replies_[path] = std::move(chunks);
    overridden_.insert(path);
}

void LobbyWebServer::Run() {
    const auto end = Clock::now() + std::chrono::seconds(lifetime_);
    while (!stop_ && Clock::now() < end) {
        const SOCKET s = accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        Serve(s);
        // With BodyForm::kToClose this close is what tells the client that the body is complete.
        closesocket(s);
    }
}

bool LobbyWebServer::Serve(SOCKET s) {
    // The accepted socket is non-blocking like the listener: read until the header and the
    // body its Content-Length announces are in, for at most two seconds.
    Request request;
    // One deadline covers both reading the request and sending the reply.
    const auto end = Clock::now() + std::chrono::seconds(2);
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    char buffer[4096];
    while (Clock::now() < end && !stop_) {
        const int n = recv(s, buffer, sizeof(buffer), 0);
        // The client has finished sending; what came in is still answered if the header is
        // complete.
        if (n == 0) break;
        if (n < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        request.raw.append(buffer, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = request.raw.find("\r\n\r\n");
            if (headerEnd == std::string::npos) continue;
            // Only a match ahead of the blank line counts, so the same words inside a body are
            // ignored. Without the field, length stays 0.
            const size_t at = request.raw.find("Content-Length: ");
            if (at != std::string::npos && at < headerEnd)
                length = std::strtoul(request.raw.c_str() + at + 16, nullptr, 10);
        }
        // The 4 is the blank line's "\r\n\r\n": with headerEnd at 100 and a length of 20, the
        // request is complete at 124 bytes.
        if (request.raw.size() >= headerEnd + 4 + length) break;
    }
    // Such a connection is closed without an answer, and its request is not recorded.
    if (headerEnd == std::string::npos || request.raw.compare(0, 5, "POST ") != 0) return false;
    const size_t pathEnd = request.raw.find(' ', 5);
    request.path = request.raw.substr(5, pathEnd - 5);
    request.body = request.raw.substr(headerEnd + 4);

    std::string reply;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Loopback only: every request comes from this address.
        const std::string from = "127.0.0.1";
        std::vector<std::string> chunks;
        if (lobby_ && overridden_.count(request.path) == 0) {
            chunks = Answer(request, from);
        } else if (const auto it = replies_.find(request.path); it != replies_.end()) {
            chunks = it->second;
        }
        if (form_ == BodyForm::kChunked) {
            reply = head_ + "Transfer-Encoding: chunked\r\n\r\n";
            for (const std::string& chunk : chunks) {
                char size[16];
                // Chunk sizes are hexadecimal: the 10 characters of "<CH_OK 17>" are announced as
                // "a". A chunk without data would be written as 0, the size that ends the body.
                std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
                reply += size + chunk + "\r\n";
            }
            reply += "0\r\n\r\n";
        } else {
            std::string body;
            for (const std::string& chunk : chunks) body += chunk;
            reply = head_;
            if (form_ == BodyForm::kSized) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            reply += "\r\n" + body;
        }
        // Recorded before the reply goes out, so a test that already holds its answer finds the
        // request counted.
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
