// Host-to-client throughput of 64-byte and of 1 KiB frames over loopback: through the server,
// the routers and the client, against the same bytes in the same sends over a raw socket pair.
// Prints the ratio of each frame size at the end (goals: 0.6 or more of the raw throughput with
// 64-byte frames, 0.85 or more with 1 KiB frames).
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

// Each run moves 10000 frames; the server flushes after every 256 frames queued (16 KiB of
// 64-byte frames, 256 KiB of 1 KiB frames), which the loopback socket takes whole.
constexpr int kFrames = 10000;
constexpr int kBatch = 256;

struct Sizes {
    int frameBytes;
    int payload;
    int frames;
    int batch;  // frames per flush
};

Sizes SizesOf(const benchmark::State& state) {
    const int frameBytes = static_cast<int>(state.range(0));
    return Sizes{frameBytes, frameBytes - vzNetFrame::kHeaderSize, kFrames, kBatch};
}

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

// Best seconds per run, by frame size: [0] 64 bytes, [1] 1 KiB.
double g_bestRouter[2] = {};
double g_bestRaw[2] = {};
double g_bestRawCopied[2] = {};
int SizeSlot(int frameBytes) { return frameBytes == 64 ? 0 : 1; }

void Keep(double& best, double seconds) {
    if (best == 0.0 || seconds < best) best = seconds;
}

void BM_RouterFrames(benchmark::State& state) {
    const Sizes z = SizesOf(state);
    RegisterNetMessage(vzBenchData, z.payload);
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
    std::vector<uint8_t> payload(static_cast<size_t>(z.payload), 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        counter.count = 0;
        for (int i = 0; i < z.frames; ++i) {
            hostRouter.Send(1, vzBenchData, payload.data(), z.payload, 0);
            if ((i + 1) % z.batch == 0) {
                server.Poll(0.0f);
                client.Poll(0.0f, true);
            }
        }
        for (int spin = 0; counter.count < z.frames && spin < 1000000; ++spin) {
            server.Poll(0.0f);
            client.Poll(0.0f, true);
        }
        if (counter.count != z.frames) {
            state.SkipWithError("frames lost");
            break;
        }
        Keep(g_bestRouter[SizeSlot(z.frameBytes)],
             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(counter.sum);
    state.SetBytesProcessed(state.iterations() * z.frames * z.frameBytes);
}
BENCHMARK(BM_RouterFrames)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

// The raw socket pair; with copyEachFrame, every batch is first written frame by frame from a
// frame kept elsewhere, as every queued send writes its frame into the peer's outgoing buffer.
// That second form is no baseline: it shows how much of the gap the one copy per frame is.
void RunRawSocketPair(benchmark::State& state, bool copyEachFrame, double* best) {
    const Sizes z = SizesOf(state);
    // The same direction as the engine's frames: from the host's accepted socket to the
    // player's connected one (the other way round runs at another speed on loopback).
    const SOCKET listener = OpenServerSocket(u"127.0.0.1", 0, SOCK_STREAM);
    const SOCKET receiver = ConnectTcp(inet_addr("127.0.0.1"), LocalPort(listener));
    SOCKET sender = INVALID_SOCKET;
    for (int i = 0; i < 1000 && sender == INVALID_SOCKET; ++i) {
        sender = accept(listener, nullptr, nullptr);
        if (sender == INVALID_SOCKET) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (sender == INVALID_SOCKET || receiver == INVALID_SOCKET) {
        state.SkipWithError("no socket pair");
        return;
    }
    const int one = 1;
    setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
    std::vector<uint8_t> batch(static_cast<size_t>(z.batch) * z.frameBytes, 1);
    std::vector<uint8_t> in(static_cast<size_t>(vzNetReceiveBuffer::kCapacity));
    std::vector<uint8_t> frame(static_cast<size_t>(z.frameBytes), 1);
    // As the engine does: each batch goes out in one send (the rest after a short send), and
    // is read back before the next is sent, into as much room as the client's receive buffer
    // has (less room would cost this side receives the client does not make).
    const long total = static_cast<long>(z.frames) * z.frameBytes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        long received = 0;
        while (received < total) {
            const long want = std::min<long>(static_cast<long>(batch.size()), total - received);
            if (copyEachFrame) {
                for (long at = 0; at < want; at += z.frameBytes)
                    std::memcpy(batch.data() + at, frame.data(), static_cast<size_t>(z.frameBytes));
                benchmark::ClobberMemory();
            }
            long sent = 0;
            while (sent < want) {
                const int n =
                    send(sender, reinterpret_cast<const char*>(batch.data() + sent), static_cast<int>(want - sent), 0);
                if (n > 0) sent += n;
                const int r = recv(receiver, reinterpret_cast<char*>(in.data()), static_cast<int>(in.size()), 0);
                if (r > 0) received += r;
            }
            while (received < total && received % static_cast<long>(batch.size()) != 0) {
                const int r = recv(receiver, reinterpret_cast<char*>(in.data()), static_cast<int>(in.size()), 0);
                if (r > 0) received += r;
            }
        }
        benchmark::DoNotOptimize(in.data());
        Keep(best[SizeSlot(z.frameBytes)],
             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * z.frames * z.frameBytes);
    closesocket(receiver);
    closesocket(sender);
    closesocket(listener);
}

void BM_RawSocketPair(benchmark::State& state) { RunRawSocketPair(state, false, g_bestRaw); }
BENCHMARK(BM_RawSocketPair)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_RawSocketPairCopied(benchmark::State& state) { RunRawSocketPair(state, true, g_bestRawCopied); }
BENCHMARK(BM_RawSocketPairCopied)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The loopback's speed drifts from second to second on a shared machine: by default each
    // form runs several times, the forms in random turns, and each keeps its best run, so that a
    // slow spell does not fall on one form only. Flags given on the command line come later and
    // win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=6";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.2";
    args.insert(args.begin() + 1, {repetitions, interleave, minTime});
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* names[2] = {"64-byte", "1 KiB"};
    const double goals[2] = {0.6, 0.85};
    for (int i = 0; i < 2; ++i)
        if (g_bestRouter[i] > 0.0 && g_bestRaw[i] > 0.0)
            std::printf("router/raw throughput ratio, %s frames: %.2f (goal >= %.2f)\n", names[i],
                        g_bestRaw[i] / g_bestRouter[i], goals[i]);
    for (int i = 0; i < 2; ++i)
        if (g_bestRouter[i] > 0.0 && g_bestRawCopied[i] > 0.0)
            std::printf("router/raw-with-one-copy-per-frame ratio, %s frames: %.2f\n", names[i],
                        g_bestRawCopied[i] / g_bestRouter[i]);
    return 0;
}
