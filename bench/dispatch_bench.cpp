// Message dispatch through the message maps against a real virtual call on the same objects:
// the same message again and again, two messages taking turns on a class with 34 handlers, a
// handler four classes up, and a container broadcast to 10,000 objects. Prints each dispatch's
// cost against the virtual call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace {

VZ_REGNAME(vzBenchObject);
VZ_REGNAME(vzBenchOther);
VZ_REGNAME(vzBenchWide);
VZ_REGNAME(vzBenchLevel0);
VZ_REGNAME(vzBenchLevel1);
VZ_REGNAME(vzBenchLevel2);
VZ_REGNAME(vzBenchLevel3);
VZ_REGNAME(vzBenchLevel4);

// 34 messages for the wide class (32 it only lists, then the two the benchmark sends).
// clang-format off
#define BENCH_MESSAGES(X) \
    X(vzBenchM00) X(vzBenchM01) X(vzBenchM02) X(vzBenchM03) X(vzBenchM04) X(vzBenchM05) X(vzBenchM06) X(vzBenchM07) \
    X(vzBenchM08) X(vzBenchM09) X(vzBenchM10) X(vzBenchM11) X(vzBenchM12) X(vzBenchM13) X(vzBenchM14) X(vzBenchM15) \
    X(vzBenchM16) X(vzBenchM17) X(vzBenchM18) X(vzBenchM19) X(vzBenchM20) X(vzBenchM21) X(vzBenchM22) X(vzBenchM23) \
    X(vzBenchM24) X(vzBenchM25) X(vzBenchM26) X(vzBenchM27) X(vzBenchM28) X(vzBenchM29) X(vzBenchM30) X(vzBenchM31) \
    X(vzBenchA) X(vzBenchB)
// clang-format on
#define BENCH_DECLARE(Name) VZ_REGNAME(Name);
BENCH_MESSAGES(BENCH_DECLARE)
#undef BENCH_DECLARE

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

class WideObject : public BenchObject {
    VZ_CLASS(WideObject, BenchObject, vzBenchWide)
public:
    WideObject() {
#define BENCH_BIND(Name) VZ_ON(Name, OnUpdate);
        BENCH_MESSAGES(BENCH_BIND)
#undef BENCH_BIND
    }
};

// A chain of five classes; the object is of the last, the handler in the first.
class Level0 : public BenchObject {
    VZ_CLASS(Level0, BenchObject, vzBenchLevel0)
public:
    Level0() { VZ_ON(vzBenchA, OnUpdate); }
};
#define BENCH_LEVEL(Cls, Base, Name, M1, M2) \
    class Cls : public Base {                \
        VZ_CLASS(Cls, Base, Name)            \
    public:                                  \
        Cls() {                              \
            VZ_ON(M1, OnOther);              \
            VZ_ON(M2, OnOther);              \
        }                                    \
    };
BENCH_LEVEL(Level1, Level0, vzBenchLevel1, vzBenchM00, vzBenchM01)
BENCH_LEVEL(Level2, Level1, vzBenchLevel2, vzBenchM02, vzBenchM03)
BENCH_LEVEL(Level3, Level2, vzBenchLevel3, vzBenchM04, vzBenchM05)
BENCH_LEVEL(Level4, Level3, vzBenchLevel4, vzBenchM06, vzBenchM07)
#undef BENCH_LEVEL

class BenchScene : public vzScene {
public:
    int32_t NewId() override { return ++idCounter; }
};

constexpr int kObjects = 10000;

template <class T = BenchObject>
std::vector<std::unique_ptr<BenchObject>> MakeObjects() {
    std::vector<std::unique_ptr<BenchObject>> objects;
    for (int i = 0; i < kObjects; ++i) objects.push_back(std::make_unique<T>());
    return objects;
}

// The baseline: OnUpdate through a member pointer the optimiser cannot see through, so every
// call loads the object's table and calls indirectly (a plain p->OnUpdate is resolved at
// compile time here, the class having no overriders).
void BM_VirtualCall(benchmark::State& state) {
    auto objects = MakeObjects();
    UpdateInfo info{0.01f};
    void (BenchObject::*update)(UpdateInfo*) = &BenchObject::OnUpdate;
    benchmark::DoNotOptimize(update);
    for (auto _ : state) {
        for (auto& o : objects) {
            BenchObject* p = o.get();
            benchmark::DoNotOptimize(p);
            (p->*update)(&info);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_VirtualCall);

// Sends even objects the first message and odd ones the second.
void Dispatch(benchmark::State& state, std::vector<std::unique_ptr<BenchObject>> objects, int32_t even, int32_t odd) {
    UpdateInfo info{0.01f};
    const int32_t messages[2] = {even, odd};
    int64_t handled = 0;
    for (auto _ : state) {
        size_t i = 0;
        for (auto& o : objects) {
            vzObject* p = o.get();
            benchmark::DoNotOptimize(p);
            handled += p->HandleMessage(messages[i++ & 1], &info, sizeof info, 0);
        }
        benchmark::ClobberMemory();
    }
    if (handled != static_cast<int64_t>(state.iterations()) * kObjects)
        state.SkipWithError("a message was not handled");
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_HandleMessage(benchmark::State& state) { Dispatch(state, MakeObjects(), msg::vzUpdate, msg::vzUpdate); }
BENCHMARK(BM_HandleMessage);

void BM_HandleMessageInterleaved(benchmark::State& state) {
    Dispatch(state, MakeObjects<WideObject>(), vzBenchA, vzBenchB);
}
BENCHMARK(BM_HandleMessageInterleaved);

void BM_HandleMessageFourUp(benchmark::State& state) { Dispatch(state, MakeObjects<Level4>(), vzBenchA, vzBenchA); }
BENCHMARK(BM_HandleMessageFourUp);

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

// Collects the per-item times and prints each dispatch against the virtual call.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const double perItem = run.GetAdjustedCPUTime() / static_cast<double>(kObjects);
            if (run.benchmark_name() == "BM_VirtualCall")
                direct_ = perItem;
            else
                results_.push_back({run.benchmark_name(), perItem});
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (direct_ <= 0.0) return;
        struct Goal {
            const char* name;
            double goal;
        } const goals[] = {
            {"BM_HandleMessage", 2.0},
            {"BM_HandleMessageInterleaved", 3.0},
            {"BM_HandleMessageFourUp", 3.0},
        };
        for (const Goal& g : goals)
            for (const auto& [name, perItem] : results_)
                if (name == g.name)
                    std::printf("%-28s / virtual call: %.2fx (goal: at most %.0fx)\n", g.name, perItem / direct_,
                                g.goal);
    }

private:
    double direct_ = 0.0;
    std::vector<std::pair<std::string, double>> results_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
