// Host-to-client throughput of 64-byte frames over loopback: through the server, the routers
// and the client, against the same bytes over a raw socket pair. Prints the ratio at the end
// (the goal is 0.8 or more of the raw throughput).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/object.h"
#include "engine/net/net_client.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"

namespace {

constexpr int kFrames = 10000;
constexpr int kFrameBytes = 64;
constexpr int kPayload = kFrameBytes - vzNetFrame::kHeaderSize;
constexpr int kBatch = 256;  // frames per flush

VZ_REGNAME(vzBenchCounter);
VZ_REGNAME(vzBenchData);

class Counter : public vzObject {
    VZ_CLASS(Counter, vzObject, vzBenchCounter)
public:
    Counter() { VZ_ON(vzBenchData, OnData); }
    void OnData(uint8_t* payload, int32_t size, uint32_t) {
        ++count;
        sum += payload[0] + static_cast<uint32_t>(size);
    }
    int count = 0;
    uint32_t sum = 0;
};

double g_bestRouter = 0.0;
double g_bestRaw = 0.0;

void Keep(double& best, double seconds) {
    if (best == 0.0 || seconds < best) best = seconds;
}

void BM_RouterFrames(benchmark::State& state) {
    RegisterNetMessage(vzBenchData, kPayload);
    vzNetServerRouter hostRouter;
    vzNetServer server;
    hostRouter.SetServer(&server);
    if (!server.Start(u"127.0.0.1", 0, false)) {
        state.SkipWithError("no listener");
        return;
    }
    vzNetClientRouter clientRouter;
    vzNetClient client;
    Counter counter;
    clientRouter.SetClient(&client);
    clientRouter.defaultReceiver = &counter;
    client.Connect(u"127.0.0.1", server.port);
    for (int i = 0; i < 1000 && server.PeerCount() == 0; ++i) {
        server.Poll(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    uint8_t payload[kPayload] = {1};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        counter.count = 0;
        for (int i = 0; i < kFrames; ++i) {
            hostRouter.Send(1, vzBenchData, payload, kPayload, 0);
            if ((i + 1) % kBatch == 0) {
                server.Poll(0.0f);
                client.Poll(0.0f, true);
            }
        }
        for (int spin = 0; counter.count < kFrames && spin < 1000000; ++spin) {
            server.Poll(0.0f);
            client.Poll(0.0f, true);
        }
        if (counter.count != kFrames) state.SkipWithError("frames lost");
        Keep(g_bestRouter, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * kFrames * kFrameBytes);
}
BENCHMARK(BM_RouterFrames)->Unit(benchmark::kMillisecond);

void BM_RawSocketPair(benchmark::State& state) {
    const SOCKET listener = OpenServerSocket(u"127.0.0.1", 0, SOCK_STREAM);
    const SOCKET sender = ConnectTcp(inet_addr("127.0.0.1"), LocalPort(listener));
    SOCKET receiver = INVALID_SOCKET;
    for (int i = 0; i < 1000 && receiver == INVALID_SOCKET; ++i) {
        receiver = accept(listener, nullptr, nullptr);
        if (receiver == INVALID_SOCKET) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (sender == INVALID_SOCKET || receiver == INVALID_SOCKET) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::vector<uint8_t> batch(static_cast<size_t>(kBatch) * kFrameBytes, 1);
    std::vector<uint8_t> in(65536);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        long received = 0;
        const long total = static_cast<long>(kFrames) * kFrameBytes;
        long sent = 0;
        while (received < total) {
            if (sent < total) {
                const long want = std::min<long>(static_cast<long>(batch.size()), total - sent);
                const int n = send(sender, reinterpret_cast<const char*>(batch.data()), static_cast<int>(want), 0);
                if (n > 0) sent += n;
            }
            const int r = recv(receiver, reinterpret_cast<char*>(in.data()), static_cast<int>(in.size()), 0);
            if (r > 0) received += r;
        }
        benchmark::DoNotOptimize(in.data());
        Keep(g_bestRaw, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * kFrames * kFrameBytes);
    closesocket(receiver);
    closesocket(sender);
    closesocket(listener);
}
BENCHMARK(BM_RawSocketPair)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bestRouter > 0.0 && g_bestRaw > 0.0)
        std::printf("router/raw throughput ratio: %.2f (goal >= 0.80)\n", g_bestRaw / g_bestRouter);
    return 0;
}
