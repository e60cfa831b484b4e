// Loading the demo city through the world's nine steps, against reading the same file's bytes
// through the same stream (the floor any loader pays). Goal: the nine steps under 0.5 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "engine/core/file_sources.h"
#include "game/world/world.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/world_writer.h"

namespace {

struct CityFolder {
    CityFolder() {
        const std::vector<uint8_t> bytes = demodata::WorldFileBytes(demodata::DemoCity());
        folder.Put("Maps/World.VZW", std::string(bytes.begin(), bytes.end()));
        FileSources::Instance().Clear();
        FileSources::Instance().Append(std::make_unique<vzDirectorySource>(folder.Path()));
        size = bytes.size();
    }
    TempFolder folder;
    size_t size = 0;
};

CityFolder& City() {
    static CityFolder city;
    return city;
}

void BM_LoadDemoCity(benchmark::State& state) {
    City();
    vzWorld world(nullptr);
    world.name = u"Maps\\World.VZW";
    using Step = float (vzWorld::*)(int32_t&);
    for (auto _ : state) {
        for (Step step : {&vzWorld::LoadHeader, &vzWorld::LoadCollision, &vzWorld::LoadPaths,
                          &vzWorld::LoadRenderGeometry, &vzWorld::LoadMaterials, &vzWorld::LoadWorldMeshes,
                          &vzWorld::LoadStaticObjects, &vzWorld::LoadDynamicObjects, &vzWorld::LoadHelpers}) {
            int32_t counter = 0;
            while ((world.*step)(counter) != 1.0f) {}
        }
        benchmark::DoNotOptimize(world.file.staticObjects.data());
        if (world.loadFailed) state.SkipWithError("the demo city did not load");
    }
}
BENCHMARK(BM_LoadDemoCity)->Unit(benchmark::kMicrosecond);

// Baseline: the same file opened and read whole through the same stream.
void BM_ReadDemoCityBytes(benchmark::State& state) {
    const size_t size = City().size;
    for (auto _ : state) {
        vzStreamPtr stream = OpenFile(u"Maps\\World.VZW");
        const std::vector<char> bytes = stream->ReadRest();
        benchmark::DoNotOptimize(bytes.data());
        if (bytes.size() != size) state.SkipWithError("short read");
    }
}
BENCHMARK(BM_ReadDemoCityBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
