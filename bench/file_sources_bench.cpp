// Reading a 20 MB entry of "Data.VZP" through OpenFile against minizip alone, and resolving
// 10,000 mixed-case paths through the path resolver (listings cached, so no rescans).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <minizip/unzip.h>

#include "engine/core/file_sources.h"
#include "engine/core/path_resolver.h"

namespace {

// Compares two ways of reading one archive entry and measures path lookup, all on a temporary
// folder that the fixture builds on first use and deletes at exit. The fixture's constructor also
// points FileSources at that folder, so OpenFile finds the archive only after TheFixture has run.
// The registered benchmarks run first; main then checks that both readers return the whole entry
// and prints the ratio of their best times.
constexpr size_t kEntryBytes = 20u << 20;
constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 50;
// There are 20 x 50 = 1,000 files, so the paths name each file ten times.
constexpr int kPaths = 10000;

struct Fixture {
    std::string folder;
    std::string archive;
    std::vector<vzString> paths;

    Fixture() {
        // mkdtemp replaces the X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "qz_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        // Semi-compressible bytes, so inflating costs what game data costs.
        std::filesystem::create_directories(folder + "/stage/big");
        {
            std::ofstream out(folder + "/stage/big/entry.bin", std::ios::binary);
            // The entry is exactly 320 blocks of 64 KB, so the loop does not overshoot
            // kEntryBytes, which main compares for equality.
            std::string block(1 << 16, '\0');
            uint32_t x = 12345;
            for (size_t done = 0; done < kEntryBytes; done += block.size()) {
                for (char& c : block) {
                    // The unsigned product wraps, and the fixed seed gives the same bytes on each
                    // run. Keeping six bits of the top byte limits values to 0..63, which leaves
                    // deflate something to compress. x carries on from block to block, so the
                    // blocks differ.
                    x = x * 1664525u + 1013904223u;
                    c = static_cast<char>((x >> 24) & 0x3F);
                }
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        archive = folder + "/Data.VZP";
        // Running zip inside the stage folder stores the entry as "big/entry.bin", the exact name
        // ReadThroughMinizip looks up.
        const std::string command = "cd '" + folder + "/stage' && zip -q -X -6 -r '" + archive + "' big";
        if (std::system(command.c_str()) != 0) std::abort();
        std::filesystem::remove_all(folder + "/stage");

        for (int f = 0; f < kFolders; ++f)
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const std::string dir = folder + "/Tree/Folder" + std::to_string(f);
                std::filesystem::create_directories(dir);
                std::ofstream(dir + "/File" + std::to_string(i) + ".Dat") << 'x';
            }
        for (int n = 0; n < kPaths; ++n) {
            // For n = 21 this gives folder 1 and file 1, and being odd it is lowered to
            // "tree\folder1\file1.dat"; on disk the file is "Tree/Folder1/File1.Dat". Even n keep
            // the upper-case parts.
            std::string p = "tree\\FOLDER" + std::to_string(n % kFolders) + "\\file" +
                            std::to_string((n / kFolders) % kFilesPerFolder) + ".DAT";
            if (n % 2)
                std::transform(p.begin(), p.end(), p.begin(),
                               [](char c) { return static_cast<char>(std::tolower(c)); });
            paths.push_back(WideFromNarrow(p.c_str()));
        }
        // Listings made right after a change are made again on next use; let the folders settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        FileSources::Instance().Reset(folder);
    }
    ~Fixture() {
        // The error_code overload reports failure without throwing, so a failed clean-up does not
        // end the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

size_t ReadThroughOpenFile() {
    // The case and the separator differ from the stored "big/entry.bin", so matching the name is
    // part of what is timed.
    vzStreamPtr s = OpenFile(u"Big\\Entry.bin");
    // Static, so it is allocated once and not per read; the minizip reader uses the same size.
    static std::vector<char> buffer(1 << 16);
    size_t total = 0;
    for (int32_t n; (n = s->Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;)
        total += static_cast<size_t>(n);
    return total;
}

size_t ReadThroughMinizip() {
    unzFile zip = unzOpen(TheFixture().archive.c_str());
    static std::vector<char> buffer(1 << 16);
    size_t total = 0;
    // The 1 asks for a case-sensitive match. If any step fails the total stays 0, which main
    // reports as an incomplete read.
    if (zip && unzLocateFile(zip, "big/entry.bin", 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        for (int n; (n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;)
            total += static_cast<size_t>(n);
        unzCloseCurrentFile(zip);
    }
    if (zip) unzClose(zip);
    return total;
}

void BM_OpenFileArchiveEntry(benchmark::State& state) {
    // Called before the loop so that building the archive is not timed.
    TheFixture();
    for (auto _ : state) benchmark::DoNotOptimize(ReadThroughOpenFile());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntryBytes));
}
BENCHMARK(BM_OpenFileArchiveEntry)->Unit(benchmark::kMillisecond);

void BM_MinizipAlone(benchmark::State& state) {
    TheFixture();
    for (auto _ : state) benchmark::DoNotOptimize(ReadThroughMinizip());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntryBytes));
}
BENCHMARK(BM_MinizipAlone)->Unit(benchmark::kMillisecond);

void BM_Resolve10000MixedCasePaths(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    std::string real;
    vzPath::ResolveExisting(fixture.folder, fixture.paths[0], &real);  // warm the cache
    const uint64_t scans = vzPath::ScanCount();
    for (auto _ : state)
        for (const vzString& p : fixture.paths)
            benchmark::DoNotOptimize(vzPath::ResolveExisting(fixture.folder, p, &real));
    // Counts just the scans made during the timed loop; those of the warm-up call are subtracted.
    state.counters["rescans"] = static_cast<double>(vzPath::ScanCount() - scans);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPaths);
}
BENCHMARK(BM_Resolve10000MixedCasePaths)->Unit(benchmark::kMillisecond);

// Takes the fastest round instead of the mean, since interruptions by other work can only add
// time.
template <class F>
double BestSeconds(F f, int rounds) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(f());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A short read would finish early and distort the ratio, so both sizes must match before
    // anything is timed.
    if (ReadThroughOpenFile() != kEntryBytes || ReadThroughMinizip() != kEntryBytes) {
        std::printf("archive entry read incompletely\n");
        return 1;
    }
    const double engine = BestSeconds(ReadThroughOpenFile, 5);
    const double minizip = BestSeconds(ReadThroughMinizip, 5);
    std::printf("OpenFile / minizip alone, 20 MB entry: %.3f (goal <= 1.1)\n", engine / minizip);
    return 0;
}
