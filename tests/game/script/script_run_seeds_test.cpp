// The mission-run fuzz target's body over its seeds and over missions built to recurse: the demo
// missions, give-item targets that lead back to their node, trigger targets attached in a ring
// and relays reporting to each other all run to the end (the fuzz target itself is built only in
// the fuzzing build).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/script/item_nodes.h"
#include "game/script/target_nodes.h"
#include "tests/fuzz/script_run_fuzz.cpp"
#include "tests/game/script/script_fixture.h"
#include "tests/support/log_capture.h"

namespace {

std::vector<uint8_t> Dump(scripttest::TestScene& scene, int32_t root) {
    vzSerialWriter writer(&scene);
    writer.WriteDump({root});
    return writer.bytes;
}

void RunInput(const std::vector<uint8_t>& bytes) { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); }

TEST(ScriptRunFuzzBody, SeedsAndRecursingMissionsRunToTheEnd) {
    testsupport::FullLogCapture log;
    const std::filesystem::path seeds = std::filesystem::path(QZ_DEMO_DATA) / "Scripts";
    int32_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        if (entry.path().extension() != ".vzScript") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        RunInput(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        ++files;
    }
    EXPECT_GT(files, 3);

    scripttest::TestScene scene;
    auto* root = scripttest::Make<vzDummyTrigger>(scene);
    auto* give = scripttest::Make<vzGiveItem>(scene);
    give->targetNodes = {give->id, give->id};
    auto* a = scripttest::Make<vzTriggerTarget>(scene);
    auto* b = scripttest::Make<vzTriggerTarget>(scene);
    auto* c = scripttest::Make<vzTriggerTarget>(scene);
    a->attached = b->id;
    b->attached = c->id;
    c->attached = a->id;
    auto* volume = scripttest::Make<vzVolumeTrigger>(scene);
    auto* other = scripttest::Make<vzVolumeTrigger>(scene);
    volume->enterLinks = {other->id};
    other->enterLinks = {volume->id};
    volume->subjectSources = {a->id, give->id};
    auto* fan = scripttest::Make<vzDummyTrigger>(scene);
    fan->links = {fan->id, fan->id};
    root->links = {give->id, a->id, volume->id, fan->id, root->id};
    RunInput(Dump(scene, root->id));
    EXPECT_TRUE(log.Contains(u"stopped"));
    EXPECT_EQ(GameModule(), nullptr);
}

}  // namespace
