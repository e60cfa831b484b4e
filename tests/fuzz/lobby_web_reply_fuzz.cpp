// The lobby web server's replies: host-list lines for the browser and validation answers for a
// web host with peers waiting, behind a reply header (the input is the chunked body).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/net/http_client.h"
#include "engine/net/net_messages.h"
#include "frontend/lobby.h"
#include "frontend/mp_screen.h"
#include "frontend/select_menu.h"

namespace {

constexpr char kHeader[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

// The browser's reading of a host list, without its network.
class HostList : public vzHttpClient {
public:
    void OnReply(const vzString& code, vzByteBlock value) override {
        if (code != kReplyGetHostsOk) return;
        vzHostEntry entry;
        if (ParseHostLine(value, entry)) {
            if (entry.name.Length() > 64) __builtin_trap();
            (void)entry.HasRoom();
            ++count;
        }
    }
    size_t count = 0;
};

vzNewSelectMenu& Menu() {
    static std::unique_ptr<vzNewSelectMenu> menu;
    if (!menu) menu = std::make_unique<vzNewSelectMenu>(true);
    return *menu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HostList list;
    list.Receive(reinterpret_cast<const uint8_t*>(kHeader), static_cast<int32_t>(std::strlen(kHeader)));
    list.Receive(data, static_cast<int32_t>(size));

    // A web host with its own client admitted and two peers waiting for the web server.
    auto host = std::make_unique<vzNewCarMPSection>(&Menu());
    vzLobbyNetwork network;
    network.MakeServer();
    for (int32_t id : {3, 4, 5}) {
        auto c = std::make_unique<vzNetConnection>();
        c->peerId = id;
        c->connected = true;
        c->address = Format("10.0.0.%d", id);
        network.server->connections.push_back(std::move(c));
    }
    host->TakeNetwork(std::move(network));
    host->webHost = 1;
    for (int32_t id : {3, 4, 5}) {
        vzConnectInfo info;
        info.peerId = id;
        info.address = Format("10.0.0.%d", id);
        host->HandleMessage(msg::vzConnectMessage.id, &info, static_cast<int32_t>(sizeof(info)),
                            static_cast<uint32_t>(id));
        host->Update(0.0f);
    }
    host->web.Receive(reinterpret_cast<const uint8_t*>(kHeader), static_cast<int32_t>(std::strlen(kHeader)));
    host->web.Receive(data, static_cast<int32_t>(size));
    if (host->players.size() > static_cast<size_t>(kLobbyMaxPlayers)) __builtin_trap();
    host->webHost = 0;  // no destroy request from a fuzz run
    return 0;
}
