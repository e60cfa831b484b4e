// Per-frame costs of skinned bodies and culling: one skeleton update of a 30-bone body blending
// two layers, and frustum tests of 10,000 boxes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/stream.h"
#include "engine/render/animation.h"
#include "engine/render/animation_writer.h"
#include "engine/render/camera.h"
#include "engine/render/skeleton.h"
#include "engine/render/skeleton_writer.h"

namespace {

// Collects a writer's output in memory. Seek moves nothing and returns -1, so output can only be
// appended from front to back.
class BytesOut : public vzOutStream {
public:
    int32_t Tell() override { return static_cast<int32_t>(bytes.size()); }
    int32_t Seek(int32_t) override { return -1; }
    void Write(const void* buffer, int32_t count) override {
        bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    }
    std::string bytes;
};

constexpr int kBones = 30;

// A chain of spines with an arm off each.
std::vector<vzBone> Body() {
    vzBone root;
    root.name = u"Bone0";
    vzBone* tip = &root;
    for (int i = 1; i < kBones; ++i) {
        vzBone b;
        b.name = u"Bone" + vzString(WideFromNarrow(std::to_string(i).c_str()));
        b.index = i;
        b.head = {0, static_cast<float>(i), 0};
        b.tail = {static_cast<float>(i % 3), static_cast<float>(i + 1), 0};
        tip->children.push_back(b);
        // Even bones continue the spine and odd ones stay as arms: Bone1 and Bone2 hang from
        // Bone0, Bone3 and Bone4 from Bone2. The pointer stays valid because nothing more is added
        // to a list once tip has moved on to its last child.
        if (i % 2 == 0) tip = &tip->children.back();
    }
    return {root};
}

// Makes 8 keys of 0.1 seconds in which all bones share one turn about y, growing by yaw per key:
// with 0.1, the last key is turned by 0.7 radians.
std::vector<vzAnimationKeyDesc> Keys(float yaw) {
    std::vector<vzAnimationKeyDesc> keys(8);
    for (size_t k = 0; k < keys.size(); ++k) {
        keys[k].duration = 0.1f;
        keys[k].poses.resize(kBones);
        for (vzTrackPose& p : keys[k].poses) p.rotation.RotateY(yaw * static_cast<float>(k));
    }
    return keys;
}

// Puts the generated skeleton and animations on disk for as long as the object lives. The
// benchmark declares it first, so it is destroyed after the objects loaded from it.
struct Files {
    Files() {
        folder = (std::filesystem::temp_directory_path() / "qz_bench_skeleton").string();
        std::filesystem::create_directories(folder);
        std::vector<vzString> tracks;
        for (int i = 0; i < kBones; ++i)
            tracks.push_back(u"Bone" + vzString(WideFromNarrow(std::to_string(i).c_str())));
        BytesOut s, a, b;
        WriteSkeleton(s, 4, Body());
        WriteAnimationMatrices(a, tracks, Keys(0.1f));
        WriteAnimationMatrices(b, tracks, Keys(-0.2f));
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before the folder becomes the file source.
        std::ofstream(folder + "/Body.VZSK", std::ios::binary) << s.bytes;
        std::ofstream(folder + "/A.VZA", std::ios::binary) << a.bytes;
        std::ofstream(folder + "/B.VZA", std::ios::binary) << b.bytes;
        FileSources::Instance().Reset(folder);
    }
    ~Files() {
        FileSources::Instance().Clear();
        // With an error code, a failed removal does not throw out of the destructor, which would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};

void BM_SkeletonUpdateTwoLayers(benchmark::State& state) {
    Files files;
    vzSkeleton skeleton(u"Body.VZSK");
    vzAnimation a(u"A.VZA", false), b(u"B.VZA", false);
    skeleton.AddAnimation(&a);
    skeleton.AddAnimation(&b);
    skeleton.PlayAnimation(&a, 0.0f, -1, 0.0f, 1.0f);
    skeleton.PlayAnimation(&b, 0.0f, -1, 1e9f, 1.0f);  // fades in for ever: two layers stay
    for (auto _ : state) {
        skeleton.Update(0.016f);
        benchmark::DoNotOptimize(skeleton.BoneMatrices().Data());
    }
    // Counts bones, so the reported rate is bones per second, not skeletons.
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_SkeletonUpdateTwoLayers);

void BM_FrustumBoxTests(benchmark::State& state) {
    vzCamera camera;
    camera.SetViewport({0, 0, 800, 600});
    camera.Update();
    // A flat grid of 100 by 100 boxes, 40 apart in x and 80 apart in z. Box 250, for example, is
    // centred at x = 50 * 40 - 2000 = 0 and z = -160.
    std::vector<vzBox> boxes(10000);
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = {{static_cast<float>(i % 100) * 40 - 2000, 0, -static_cast<float>(i / 100) * 80}, {5, 5, 5}};
    for (auto _ : state) {
        int visible = 0;
        for (const vzBox& box : boxes) visible += camera.frustum.IsBoxVisible(box);
        // Using the sum keeps the compiler from dropping the tests.
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
}
BENCHMARK(BM_FrustumBoxTests);

}  // namespace

BENCHMARK_MAIN();
