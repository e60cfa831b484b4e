// A full lobby on loopback, 60 s of game time at 25 frames a second: the host's server with its
// four clients (the host's own and three other machines). Every frame each client sends a
// 100-byte snapshot, which the host's relay object hands on to the other three, and a chat line
// of 20 characters, which the host's lobby relays with the sender's (empty) name to all four.
// Reports the bytes each client receives per second of game time and the host's CPU share (the
// CPU time of the host's lobby update over the 60 s). The baseline moves the same frames (same
// bytes, same sends) between a host and four endpoints over plain loopback sockets, without
// routers or lobby; the lobby's own pings and host information (a few bytes a second) are not
// in it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/object.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_helpers.h"
#include "engine/net/net_messages.h"
#include "frontend/lobby.h"
#include "frontend/select_menu.h"
#include "settings/profile.h"

namespace {

constexpr int kClients = 4;  // the host's own client included
constexpr float kFrameTime = 1.0f / 25.0f;
constexpr int kFrames = 25 * 60;
constexpr int kSnapshotBytes = 100;
constexpr int kChatChars = 20;
// The relay's id in the host's server router and the receivers' id in the clients' routers.
constexpr int32_t kRelayId = 900;
constexpr int32_t kSnapshotTarget = 901;

VZ_REGNAME(vzBenchSnapshot);
VZ_REGNAME(vzBenchRelay);
VZ_REGNAME(vzBenchCount);

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The host's side of the snapshots: each one goes on to every other player.
class Relay : public vzObject {
    VZ_CLASS(Relay, vzObject, vzBenchRelay)
public:
    Relay() { VZ_ON(vzBenchSnapshot, OnSnapshot); }
    void OnSnapshot(void* payload, int32_t size, uint32_t flags) {
        for (const vzLobbyPlayer& p : lobby->players)
            if (p.id != static_cast<int32_t>(flags))
                lobby->serverRouter->SendSecondary(kSnapshotTarget, vzBenchSnapshot.id, payload, size, p.id);
    }
    vzNewCarMPSection* lobby = nullptr;
};

// A client's receiver of the snapshots.
class Count : public vzObject {
    VZ_CLASS(Count, vzObject, vzBenchCount)
public:
    Count() { VZ_ON(vzBenchSnapshot, OnSnapshot); }
    void OnSnapshot(void* payload, int32_t size, uint32_t) {
        bytes += size + vzNetFrame::kHeaderSize;
        sum += static_cast<const uint8_t*>(payload)[0];
    }
    int64_t bytes = 0;
    uint32_t sum = 0;
};

// A client's lobby messages on their way in: counted, then handed to the lobby.
class Tap : public vzObject {
public:
    void GetClassName(vzString& out) const override { out = u"vzBenchTap"; }
    int32_t GetClassId() const override { return vzBenchCount.id + 1; }
    bool CanHandle(int32_t) override { return true; }
    int32_t HandleMessage(int32_t messageId, void* payload, int32_t size, uint32_t flags) override {
        bytes += size + vzNetFrame::kHeaderSize;
        return lobby != nullptr ? lobby->HandleMessage(messageId, payload, size, flags) : 0;
    }
    vzObject* lobby = nullptr;
    int64_t bytes = 0;
};

struct Machine {
    std::unique_ptr<vzNewSelectMenu> menu;
    vzNewCarMPSection* lobby = nullptr;
    std::unique_ptr<vzCarSection> keep;
};

std::unique_ptr<Machine> MakeMachine(bool host, vzLobbyNetwork&& network) {
    auto m = std::make_unique<Machine>();
    m->menu = std::make_unique<vzNewSelectMenu>(true);
    m->menu->SetSinglePlayer(0);
    m->menu->SetHost(host ? 1 : 0);
    m->menu->CreateSection();
    m->lobby = dynamic_cast<vzNewCarMPSection*>(m->menu->section);
    m->lobby->TakeNetwork(std::move(network));
    m->lobby->ApplyClientLayout();
    m->lobby->Enter();
    return m;
}

struct Result {
    double clientBytesPerSecond = 0.0;
    double hostShare = 0.0;
};
Result g_lobby, g_raw;

void BM_LobbyTraffic(benchmark::State& state) {
    RegisterLobbyNetMessages();
    RegisterNetMessage(vzBenchSnapshot.id, 1);
    // Nameless players: the relayed line is ": " and the line, as in the baseline.
    Profile().playerName.clear();
    for (auto _ : state) {
        vzLobbyNetwork hostNet;
        hostNet.MakeServer();
        if (!hostNet.server->Start(u"127.0.0.1", 0, false)) {
            state.SkipWithError("no server");
            return;
        }
        const int port = hostNet.server->port;
        hostNet.MakeClient();
        hostNet.client->Connect(u"127.0.0.1", port);
        std::vector<std::unique_ptr<Machine>> machines;
        machines.push_back(MakeMachine(true, std::move(hostNet)));
        vzNewCarMPSection& host = *machines[0]->lobby;
        host.server->SetAnnounce(false);  // nothing leaves the machine
        Relay relay;
        relay.lobby = &host;
        host.serverRouter->AddWithId(&relay, kRelayId);
        std::vector<std::unique_ptr<Count>> counts;
        std::vector<std::unique_ptr<Tap>> taps;
        for (int c = 0; c < kClients; ++c) {
            if (c > 0) {
                vzLobbyNetwork net;
                net.MakeClient();
                net.client->Connect(u"127.0.0.1", port);
                machines.push_back(MakeMachine(false, std::move(net)));
            }
            counts.push_back(std::make_unique<Count>());
            vzNetClientRouter& router = *machines.back()->lobby->clientRouter;
            router.AddWithId(counts.back().get(), kSnapshotTarget);
            taps.push_back(std::make_unique<Tap>());
            taps.back()->lobby = machines.back()->lobby;
            router.defaultReceiver = taps.back().get();
        }
        // Everybody admitted.
        for (int i = 0; i < 2000 && host.players.size() < kClients; ++i) {
            for (auto& m : machines) m->lobby->Update(0.001f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (host.players.size() < kClients) {
            state.SkipWithError("the players were not admitted");
            return;
        }
        uint8_t snapshot[kSnapshotBytes] = {};
        const vzString chat(std::u16string(kChatChars, u'x'));
        double hostSeconds = 0.0;
        for (int f = 0; f < kFrames; ++f) {
            for (int c = 0; c < kClients; ++c) {
                vzNewCarMPSection& client = *machines[static_cast<size_t>(c)]->lobby;
                snapshot[0] = static_cast<uint8_t>(f + c);
                client.clientRouter->Send(kRelayId, vzBenchSnapshot.id, snapshot, kSnapshotBytes);
                client.chatBox.SetText(chat);
                client.SendChatLine();
            }
            const double before = ThreadSeconds();
            host.Update(kFrameTime);
            hostSeconds += ThreadSeconds() - before;
            for (int c = 1; c < kClients; ++c) machines[static_cast<size_t>(c)]->lobby->Update(kFrameTime);
        }
        int64_t received = 0;
        uint32_t sum = 0;
        for (int c = 0; c < kClients; ++c) {
            received += counts[static_cast<size_t>(c)]->bytes + taps[static_cast<size_t>(c)]->bytes;
            sum += counts[static_cast<size_t>(c)]->sum;
        }
        benchmark::DoNotOptimize(sum);
        g_lobby.clientBytesPerSecond = static_cast<double>(received) / kClients / (kFrames * kFrameTime);
        g_lobby.hostShare = hostSeconds / (kFrames * kFrameTime);
        host.serverRouter->Remove(&relay);
        for (int c = 0; c < kClients; ++c) {
            vzNetClientRouter& router = *machines[static_cast<size_t>(c)]->lobby->clientRouter;
            router.Remove(counts[static_cast<size_t>(c)].get());
            router.defaultReceiver = machines[static_cast<size_t>(c)]->lobby;
        }
        machines.clear();
    }
    state.counters["client_B_per_s"] = g_lobby.clientBytesPerSecond;
    state.counters["host_cpu_share"] = g_lobby.hostShare;
}
BENCHMARK(BM_LobbyTraffic)->Iterations(1)->Unit(benchmark::kMillisecond);

// Sends all of the bytes on a blocking-free socket, waiting as long as it takes.
void SendAll(SOCKET s, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n =
            send(s, reinterpret_cast<const char*>(bytes.data() + sent), static_cast<int>(bytes.size() - sent), 0);
        if (n > 0) sent += static_cast<size_t>(n);
    }
}

// Receives exactly count bytes.
int64_t ReceiveAll(SOCKET s, size_t count, std::vector<uint8_t>& buffer) {
    buffer.resize(count);
    size_t got = 0;
    while (got < count) {
        const int n = recv(s, reinterpret_cast<char*>(buffer.data() + got), static_cast<int>(count - got), 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(count);
}

std::vector<uint8_t> Frame(int32_t target, int32_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(static_cast<size_t>(vzNetFrame::kHeaderSize) + payload.size());
    vzNetFrame f;
    f.target = target;
    f.messageId = id;
    f.length = static_cast<int32_t>(out.size());
    f.WriteHeader(out.data());
    std::memcpy(out.data() + vzNetFrame::kHeaderSize, payload.data(), payload.size());
    return out;
}

// The same frames between a host and four endpoints on plain loopback sockets: each client's
// snapshot and chat line up, each snapshot down to the three others and each relayed line (": "
// and the line) down to all four.
void BM_RawTraffic(benchmark::State& state) {
    for (auto _ : state) {
        const SOCKET listener = OpenServerSocket(u"127.0.0.1", 0, SOCK_STREAM);
        const int port = LocalPort(listener);
        std::vector<SOCKET> ends, hostSide;
        for (int c = 0; c < kClients; ++c) {
            ends.push_back(ConnectTcp(inet_addr("127.0.0.1"), port));
            SOCKET accepted = INVALID_SOCKET;
            while (accepted == INVALID_SOCKET) accepted = accept(listener, nullptr, nullptr);
            uint32_t on = 1;
            ioctlsocket(accepted, FIONBIO, &on);
            hostSide.push_back(accepted);
        }
        const std::vector<uint8_t> snapshot =
            Frame(kRelayId, vzBenchSnapshot.id, std::vector<uint8_t>(kSnapshotBytes, 1));
        const std::vector<uint8_t> down =
            Frame(kSnapshotTarget, vzBenchSnapshot.id, std::vector<uint8_t>(kSnapshotBytes, 1));
        const std::vector<uint8_t> chatUp = Frame(0, msg::vzChatMessage.id, std::vector<uint8_t>(2 * kChatChars, 'x'));
        const std::vector<uint8_t> chatDown =
            Frame(1, msg::vzChatMessage.id, std::vector<uint8_t>(2 * (kChatChars + 2), 'x'));
        std::vector<uint8_t> buffer;
        int64_t received = 0;
        double hostSeconds = 0.0;
        for (int f = 0; f < kFrames; ++f) {
            for (int c = 0; c < kClients; ++c) {
                SendAll(ends[static_cast<size_t>(c)], snapshot);
                SendAll(ends[static_cast<size_t>(c)], chatUp);
            }
            const double before = ThreadSeconds();
            for (int c = 0; c < kClients; ++c) {
                ReceiveAll(hostSide[static_cast<size_t>(c)], snapshot.size() + chatUp.size(), buffer);
                for (int to = 0; to < kClients; ++to) {
                    if (to != c) SendAll(hostSide[static_cast<size_t>(to)], down);
                    SendAll(hostSide[static_cast<size_t>(to)], chatDown);
                }
            }
            hostSeconds += ThreadSeconds() - before;
            for (int c = 0; c < kClients; ++c)
                received += ReceiveAll(ends[static_cast<size_t>(c)],
                                       (kClients - 1) * down.size() + kClients * chatDown.size(), buffer);
            benchmark::DoNotOptimize(buffer.data());
        }
        for (SOCKET s : ends) closesocket(s);
        for (SOCKET s : hostSide) closesocket(s);
        closesocket(listener);
        g_raw.clientBytesPerSecond = static_cast<double>(received) / kClients / (kFrames * kFrameTime);
        g_raw.hostShare = hostSeconds / (kFrames * kFrameTime);
    }
    state.counters["client_B_per_s"] = g_raw.clientBytesPerSecond;
    state.counters["host_cpu_share"] = g_raw.hostShare;
}
BENCHMARK(BM_RawTraffic)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("lobby: %.0f bytes/s per client, host CPU share %.3f%%\n", g_lobby.clientBytesPerSecond,
                g_lobby.hostShare * 100.0);
    std::printf("raw sockets: %.0f bytes/s per client, host CPU share %.3f%%\n", g_raw.clientBytesPerSecond,
                g_raw.hostShare * 100.0);
    benchmark::Shutdown();
    return 0;
}
