// Script loading through the game entity: a mission file read into the game's container, its
// roots started on the host only, timers and keys driven by game frames, and the mission list's
// root-only read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/file_sources.h"
#include "engine/net/net_router.h"
#include "game/links/install.h"
#include "game/world/game_entity.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/temp_folder.h"

using namespace scripttest;
using gametest::GameTest;

namespace {
// A mission: root -> [timer 0.2 s -> counter A], root -> [key trigger (space) -> counter B].
std::vector<uint8_t> TimerAndKeyMission() {
    // A scratch scene that lives only for this call; what leaves is the serialized bytes.
    TestScene scene;
    auto* root = Make<vzStartTrigger>(scene);
    auto* timer = Make<vzTimeTrigger>(scene);
    auto* key = Make<vzKeyTrigger>(scene);
    auto* a = Make<vzCountTrigger>(scene);
    auto* b = Make<vzCountTrigger>(scene);
    a->maxCount = b->maxCount = 100;
    timer->duration = 0.2f;
    timer->links = {a->id};
    key->keys = {57};
    key->links = {b->id};
    root->links = {timer->id, key->id};
    // A value to recognise the root by after the mission list's read.
    root->money = 100;
    vzSerialWriter writer(&scene);
    // Only the root is named; the other four nodes get into the dump because the writer follows
    // links.
    writer.WriteDump({root->id});
    return writer.bytes;
}

// Gives each test an empty temporary folder as the file source, so that scripts go the whole way
// from disk through the game entity into the container. The file source is a process-wide
// instance, set on the way in and cleared on the way out.
class ScriptLoading : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The reader creates nodes from the class ids in the dump, so the factories have to be
        // there before a load.
        RegisterNodeFactories();
        InstallGameLinks(kScriptLinks);  // the game entity reads scripts
        std::filesystem::create_directories(folder.Path() + "/Scripts");
        FileSources::Instance().Reset(folder.Path());
    }
    void TearDown() override {
        FileSources::Instance().Clear();
        GameTest::TearDown();
    }
    // name: the file under "Scripts".
    void Put(const char* name, const std::vector<uint8_t>& bytes) {
        // Binary mode keeps the bytes from being translated as text. The stream closes on return,
        // so the file is complete before a test loads it.
        std::ofstream out(folder / (std::string("Scripts/") + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    vzScriptGame* MakeGame(const char16_t* path) {
        // The path is only stored here; nothing is loaded until the test calls LoadScript or
        // Reset.
        auto* entity = new vzScriptGame(path);
        game->container->Add(entity);
        game->scriptGame = entity;
        return entity;
    }
    template <class Node>
    std::vector<Node*> All() {
        std::vector<Node*> out;
        // The cast also accepts derived classes. The pointers hold only until the next load, which
        // destroys the nodes.
        for (const auto& [key, object] : game->container->Objects())
            if (auto* node = dynamic_cast<Node*>(object)) out.push_back(node);
        return out;
    }

    TempFolder folder;
};
}  // namespace

TEST_F(ScriptLoading, LoadedMissionRunsTimersAndKeysInGameFrames) {
    Put("Mission.vzScript", TimerAndKeyMission());
    // The case differs from the file on disk and the separator is a backslash; the lookup has to
    // cope with both.
    vzScriptGame* entity = MakeGame(u"Scripts\\MISSION.vzScript");
    entity->LoadScript(u"Scripts\\MISSION.vzScript");
    ASSERT_EQ(entity->roots.size(), 1u);
    ASSERT_EQ(All<vzCountTrigger>().size(), 2u);
    entity->Start();
    vzCountTrigger* timed = nullptr;
    vzCountTrigger* keyed = nullptr;
    // The two counters have the same type, so each is told apart by following the link of the
    // trigger that feeds it.
    for (vzTimeTrigger* t : All<vzTimeTrigger>())
        timed = dynamic_cast<vzCountTrigger*>(game->container->Find(t->links[0]));
    for (vzKeyTrigger* k : All<vzKeyTrigger>())
        keyed = dynamic_cast<vzCountTrigger*>(game->container->Find(k->links[0]));
    ASSERT_TRUE(timed && keyed);
    // Ten frames make about 0.13 s, short of the timer's 0.2 s; ten more reach about 0.27 s.
    for (int i = 0; i < 10; ++i) RunFrame(1.0f / 75.0f);
    EXPECT_EQ(timed->count, 0);
    for (int i = 0; i < 10; ++i) RunFrame(1.0f / 75.0f);
    EXPECT_EQ(timed->count, 1);
    EXPECT_EQ(keyed->count, 0);
    input.queued = {57};
    RunFrame(1.0f / 75.0f);
    RunFrame(1.0f / 75.0f);
    EXPECT_EQ(keyed->count, 1);
    // The key trigger disarms after firing.
    input.queued = {57};
    RunFrame(1.0f / 75.0f);
    EXPECT_EQ(keyed->count, 1);

    // Loading again destroys the old nodes first.
    entity->LoadScript(u"Scripts\\Mission.vzScript");
    // Still two and not four, so nothing of the first load is left.
    EXPECT_EQ(All<vzCountTrigger>().size(), 2u);
    EXPECT_EQ(All<vzStartTrigger>().size(), 1u);
}

TEST_F(ScriptLoading, ClientsLoadButDoNotStartTheRoots) {
    Put("Mission.vzScript", TimerAndKeyMission());
    vzScriptGame* entity = MakeGame(u"Scripts\\Mission.vzScript");
    vzNetClientRouter client;
    entity->LoadScript(u"Scripts\\Mission.vzScript");
    // The router is set only around Start, so the load is the same as on a host and only the start
    // differs.
    game->netClientRouter = &client;
    entity->Start();
    game->netClientRouter = nullptr;
    ASSERT_EQ(All<vzTimeTrigger>().size(), 1u);
    // A negative remaining time marks a timer that has not been started.
    EXPECT_LT(All<vzTimeTrigger>()[0]->remaining, 0.0f);
    // The same entity without the router does start, so the router alone held it back.
    entity->Start();
    EXPECT_GT(All<vzTimeTrigger>()[0]->remaining, 0.0f);
}

TEST_F(ScriptLoading, MissionListReadLeavesOnlyTheRoots) {
    Put("Mission.vzScript", TimerAndKeyMission());
    // A dump whose root is not the mission node brings its links along: they are deleted again.
    TestScene other;
    auto* relay = Make<vzDummyTrigger>(other);
    relay->links = {Make<vzCountTrigger>(other)->id};
    vzSerialWriter writer(&other);
    writer.WriteDump({relay->id});
    Put("Relay.vzScript", writer.bytes);

    // The baseline, as the container already holds other objects.
    const size_t before = game->container->Count();
    // A bare name: the Scripts folder and the extension are added by the lookup.
    std::vector<int32_t> roots = LoadScriptRoots(game->container.get(), u"Mission");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_NE(dynamic_cast<vzStartTrigger*>(game->container->Find(roots[0])), nullptr);
    // The file holds five nodes, yet only the root stays behind.
    EXPECT_EQ(game->container->Count(), before + 1);
    EXPECT_EQ(dynamic_cast<vzStartTrigger*>(game->container->Find(roots[0]))->money, 100);
    // The root is left to the caller to delete; without this the next count would be one too high.
    game->container->DeleteById(roots[0]);

    roots = LoadScriptRoots(game->container.get(), u"Relay");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(game->container->Count(), before + 1);
    game->container->DeleteById(roots[0]);
    // A file that isn't there gives an empty list.
    EXPECT_TRUE(LoadScriptRoots(game->container.get(), u"Missing").empty());
}

TEST_F(ScriptLoading, DemoMissionsLoadAndRun) {
    // Replaces the temporary folder with the demo data for this test.
    FileSources::Instance().Reset(QZ_DEMO_DATA);
    vzScriptGame* entity = MakeGame(u"Scripts\\AUTOLOAD.vzScript");
    // Loads the path given to the constructor, unlike LoadScript, which takes its own.
    entity->Reset();
    ASSERT_EQ(entity->roots.size(), 1u);
    entity->Start();
    ASSERT_EQ(All<vzTimeTrigger>().size(), 1u);
    EXPECT_FLOAT_EQ(All<vzTimeTrigger>()[0]->remaining, 60.0f);

    entity->LoadScript(u"Scripts\\VolumeDemo.vzScript");
    ASSERT_EQ(entity->roots.size(), 1u);
    entity->Start();
    ASSERT_EQ(All<vzVolumeTrigger>().size(), 1u);
    ASSERT_EQ(All<vzCountTrigger>().size(), 1u);
    // Still one timer: the one from the first script went when this script was loaded.
    EXPECT_EQ(All<vzTimeTrigger>().size(), 1u);
    vzVolumeTrigger* volume = All<vzVolumeTrigger>()[0];
    vzCountTrigger* counter = All<vzCountTrigger>()[0];
    int32_t report[2] = {0, 77};
    for (int i = 0; i < 3; ++i) volume->HandleMessage(msg::vzVolumeEnter.id, report, sizeof(report), 0);
    // Three reports give 4, so the counter holds one count besides them; the same 1 is what
    // remains after the reset below.
    EXPECT_EQ(counter->count, 4);
    // The repeating timer resets the count every ten seconds.
    for (int i = 0; i < 760; ++i) RunFrame(1.0f / 75.0f);
    // 760 frames make about 10.1 s, just past the first reset.
    EXPECT_EQ(counter->count, 1);
    // Above zero again, so the timer has started its next round.
    EXPECT_GT(All<vzTimeTrigger>()[0]->remaining, 0.0f);
}
