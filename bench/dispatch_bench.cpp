// Message dispatch through the message map against a direct virtual call on the same objects,
// and a container broadcast to 10,000 objects. Prints the cost ratio of the cached dispatch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/scene.h"

namespace {

VZ_REGNAME(vzBenchObject);
VZ_REGNAME(vzBenchOther);

struct UpdateInfo {
    float dt;
};

class BenchObject : public vzObject {
    VZ_CLASS(BenchObject, vzObject, vzBenchObject)
public:
    BenchObject() {
        VZ_ON(vzBenchOther, OnOther);
        VZ_ON(msg::vzFinalUpdate, OnOther);
        VZ_ON(msg::vzUpdate, OnUpdate);
    }
    virtual void OnUpdate(UpdateInfo* info) { time += info->dt; }
    void OnOther() {}
    float time = 0.0f;
};

class BenchScene : public vzScene {
public:
    int32_t NewId() override { return ++idCounter; }
};

constexpr int kObjects = 10000;

std::vector<std::unique_ptr<BenchObject>> MakeObjects() {
    std::vector<std::unique_ptr<BenchObject>> objects;
    for (int i = 0; i < kObjects; ++i) objects.push_back(std::make_unique<BenchObject>());
    return objects;
}

void BM_DirectVirtualCall(benchmark::State& state) {
    auto objects = MakeObjects();
    UpdateInfo info{0.01f};
    for (auto _ : state) {
        for (auto& o : objects) {
            BenchObject* p = o.get();
            benchmark::DoNotOptimize(p);  // a real virtual call, as a sender of messages makes
            p->OnUpdate(&info);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_DirectVirtualCall);

void BM_HandleMessage(benchmark::State& state) {
    auto objects = MakeObjects();
    UpdateInfo info{0.01f};
    for (auto _ : state) {
        for (auto& o : objects) {
            vzObject* p = o.get();
            benchmark::DoNotOptimize(p);
            p->HandleMessage(msg::vzUpdate, &info, sizeof info, 0);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_HandleMessage);

void BM_SceneBroadcast(benchmark::State& state) {
    BenchScene scene;
    auto objects = MakeObjects();
    for (auto& o : objects) scene.Add(o.get());
    UpdateInfo info{0.01f};
    for (auto _ : state) benchmark::DoNotOptimize(scene.Broadcast(msg::vzUpdate, &info, sizeof info, 0));
    state.SetItemsProcessed(state.iterations() * kObjects);
    for (auto& o : objects) scene.Remove(o.get());
}
BENCHMARK(BM_SceneBroadcast);

// Collects the per-item times of the first two benchmarks and prints their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const double perItem = run.GetAdjustedRealTime() / static_cast<double>(kObjects);
            if (run.benchmark_name() == "BM_DirectVirtualCall") direct_ = perItem;
            if (run.benchmark_name() == "BM_HandleMessage") dispatch_ = perItem;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (direct_ > 0.0)
            std::printf("dispatch / direct virtual call: %.2fx (goal: at most 2x)\n", dispatch_ / direct_);
    }

private:
    double direct_ = 0.0, dispatch_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
