// Every lobby message handler as peers reach it: frames through the host's server router from an
// admitted peer and from one still waiting for validation, through the host's own client router
// and through a client's router, mixed with frames of the lobby's update. Each input is a list of
// records: route byte, message byte, 16-bit length, payload.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/net_frame.h"
#include "engine/net/net_messages.h"
#include "frontend/lobby.h"
#include "frontend/select_menu.h"

namespace {

vzNewSelectMenu& Menu(bool host) {
    static std::unique_ptr<vzNewSelectMenu> menus[2];
    std::unique_ptr<vzNewSelectMenu>& m = menus[host ? 1 : 0];
    if (!m) {
        m = std::make_unique<vzNewSelectMenu>(true);
        m->SetHost(host ? 1 : 0);
        // One group of two missions for the start.
        if (m->missionPage->groups.empty()) {
            m->missionPage->groups.emplace_back();
            m->missionPage->groups.back().panel = std::make_unique<vzNewPanel>();
        }
        vzMissionRecord r;
        r.scripts = {u"MP\\A.vzScript"};
        m->missionPage->groups[0].missions = {r, r};
    }
    return *m;
}

// A peer record the server keeps without a socket behind it.
void AddPeer(vzNetServer& server, int32_t id) {
    auto c = std::make_unique<vzNetConnection>();
    c->peerId = id;
    c->connected = true;
    c->address = Format("10.0.0.%d", id);
    server.connections.push_back(std::move(c));
}

void Connect(vzNewCarMPSection& lobby, int32_t id) {
    vzConnectInfo info;
    info.peerId = id;
    info.address = Format("10.0.0.%d", id);
    lobby.HandleMessage(msg::vzConnectMessage.id, &info, static_cast<int32_t>(sizeof(info)), static_cast<uint32_t>(id));
}

constexpr int32_t kMessages[] = {
    msg::vzLogin.id,
    msg::vzPlayerMessage.id,
    msg::vzHostMessage.id,
    msg::vzChatMessage.id,
    msg::vzLobbyPingMessage.id,
    msg::vzKickedMessage.id,
    msg::vzStartLoadMessage.id,
    msg::vzConnectMessage.id,
    msg::vzDisconnectMessage.id,
    msg::vzServerMessage.id,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterLobbyNetMessages();
    NetworkStartHook() = [](vzNetworkStart& start) { start.network.Clear(); };
    const bool web = size > 0 && (data[0] & 1) != 0;

    auto host = std::make_unique<vzNewCarMPSection>(&Menu(true));
    {
        vzLobbyNetwork network;
        network.MakeServer();
        network.MakeClient();
        for (int32_t id : {3, 4, 5}) AddPeer(*network.server, id);
        host->TakeNetwork(std::move(network));
    }
    host->webHost = web ? 1 : 0;
    // 3 is the host's own client, 4 a player; on a web host 5 waits for its validation.
    for (int32_t id : {3, 4, 5}) {
        Connect(*host, id);
        host->Update(0.0f);
    }
    auto client = std::make_unique<vzNewCarMPSection>(&Menu(false));
    {
        vzLobbyNetwork network;
        network.MakeClient();
        client->TakeNetwork(std::move(network));
    }

    size_t at = 1;
    std::vector<uint8_t> payload;
    while (at + 4 <= size && host->serverRouter != nullptr && client->clientRouter != nullptr) {
        const uint8_t route = data[at] % 6;
        const int32_t id = kMessages[data[at + 1] % (sizeof(kMessages) / sizeof(kMessages[0]))];
        size_t length = static_cast<size_t>(data[at + 2] | (data[at + 3] << 8));
        at += 4;
        if (length > size - at) length = size - at;
        payload.assign(data + at, data + at + length);
        at += length;
        const int32_t n = static_cast<int32_t>(length);
        void* p = payload.empty() ? nullptr : payload.data();
        // What a socket hands on: only listed messages of their least size.
        const bool wire = IsNetMessageAllowed(id, n);
        switch (route) {
        case 0:
        case 1:
            if (wire) host->serverRouter->Deliver(0, id, p, n, route == 0 ? 4 : 5);
            break;
        case 2:
            if (wire) host->clientRouter->Deliver(1, id, p, n);
            break;
        case 3:
            if (wire) client->clientRouter->Deliver(1, id, p, n);
            break;
        case 4: host->Update(static_cast<float>(length % 700) * 0.01f); break;
        default: client->Update(static_cast<float>(length % 700) * 0.01f); break;
        }
    }
    // The host's own player is never taken by a peer; the player counts stay capped.
    if (host->players.size() > static_cast<size_t>(kLobbyMaxPlayers) ||
        client->players.size() > static_cast<size_t>(kLobbyMaxPlayers) || client->chatList.Count() > kMaxChatLines)
        __builtin_trap();
    for (const vzLobbyPlayer& p : host->players)
        if (p.name.Length() > kMaxNameChars) __builtin_trap();
    return 0;
}
