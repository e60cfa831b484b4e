// What a mission file cannot do to the game: null entries keep their places through a read and a
// write (but in the nodes' link lists, which save only the links that lead to a node), links and
// attachments that lead back to where they started stop with a log line, and the node rules that
// follow the entities a node stands for.
#include <gtest/gtest.h>

#include "engine/core/path_resolver.h"
#include "engine/render/model_instance.h"
#include "game/script/core_nodes.h"
#include "game/script/item_nodes.h"
#include "game/effects/entity_messages.h"
#include "game/script/target_nodes.h"
#include "game/world/game_mlp.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/log_capture.h"

using namespace scripttest;

namespace {
std::vector<int32_t> TargetsOf(vzObject* node) {
    std::vector<int32_t> out;
    node->HandleMessage(msg::vzGetTriggerTarget.id, &out, sizeof(void*), 0);
    return out;
}
}  // namespace

TEST(MissionLists, NullAndDeadEntriesKeepTheirPlaceThroughAReadAndAWriteButLinksLeaveThemOut) {
    // root dummy: links [volume, null, compare]; volume: enter [enter event, null], leave [null],
    // targets [], subjects [null, enter event again]; compare: subjects [null]. Written again,
    // the root's links leave their null out and the compare's indices move up one.
    auto mission = [](bool saved) {
        Bytes b;
        b.Header(1);
        b.I(0).U(names::vzDummyTrigger.id).I(0).I(0).I(0).I(0).I(saved ? 2 : 3);
        b.I(1).U(names::vzVolumeTrigger.id).I(0).F(1.0f).F(2.0f).F(3.0f).F(10.0f).B(1).I(0).I(0).I(0).I(0);
        b.I(2).I(2).U(names::vzEnterEvent.id).I(0).T(0).I(3).I(0);  // enter: [E, null]
        b.I(1).I(4).I(0);  // leave: [null]
        b.I(0);  // targets: []
        b.I(2).I(5).I(0).I(2);  // subjects: [null, E]
        if (!saved) b.I(6).I(0);  // root's second link: null
        const int32_t compare = saved ? 6 : 7;
        b.I(compare).U(names::vzCompareTrigger.id).I(0).I(0).I(1).I(compare + 1).I(0).I(0).T(0);
        return b;
    };
    const Bytes b = mission(false);
    TestScene scene;
    std::vector<int32_t> roots;
    ReadBytes(scene, b.data, roots);
    ASSERT_EQ(roots.size(), 1u);
    auto* root = dynamic_cast<vzDummyTrigger*>(scene.Find(roots[0]));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->links.size(), 3u);
    EXPECT_EQ(root->links[1], 0);
    auto* volume = dynamic_cast<vzVolumeTrigger*>(scene.Find(root->links[0]));
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->enterLinks.size(), 2u);
    EXPECT_NE(volume->enterLinks[0], 0);
    EXPECT_EQ(volume->enterLinks[1], 0);
    EXPECT_EQ(volume->leaveLinks, std::vector<int32_t>{0});
    EXPECT_EQ(volume->subjectSources, (std::vector<int32_t>{0, volume->enterLinks[0]}));
    auto* compare = dynamic_cast<vzCompareTrigger*>(scene.Find(root->links[2]));
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->subjectSources, std::vector<int32_t>{0});

    // The nodes that walk these lists step over the null entries.
    int32_t pair[2] = {0, 0};
    volume->HandleMessage(msg::vzVolumeEnter.id, pair, sizeof(pair), 0);
    volume->HandleMessage(msg::vzVolumeLeave.id, pair, sizeof(pair), 0);
    int32_t activator = 0;
    compare->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    root->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);

    vzSerialWriter writer(&scene);
    writer.WriteDump(roots);
    EXPECT_EQ(writer.bytes, mission(true).data);

    // A node destroyed since: the volume writes it as a null reference in its place, the base
    // link list leaves it out.
    TestScene other;
    auto* v = Make<vzVolumeTrigger>(other);
    auto* gone = Make<vzEnterEvent>(other);
    auto* kept = Make<vzEnterEvent>(other);
    auto* dummy = Make<vzDummyTrigger>(other);
    v->enterLinks = {gone->id, kept->id};
    dummy->links = {gone->id, v->id};
    other.Delete(gone);
    vzSerialWriter again(&other);
    again.WriteDump({dummy->id});
    TestScene back;
    std::vector<int32_t> backRoots;
    ReadBytes(back, again.bytes, backRoots);
    ASSERT_EQ(backRoots.size(), 1u);
    auto* d2 = dynamic_cast<vzDummyTrigger*>(back.Find(backRoots[0]));
    ASSERT_NE(d2, nullptr);
    ASSERT_EQ(d2->links.size(), 1u);
    auto* v2 = dynamic_cast<vzVolumeTrigger*>(back.Find(d2->links[0]));
    ASSERT_NE(v2, nullptr);
    ASSERT_EQ(v2->enterLinks.size(), 2u);
    EXPECT_EQ(v2->enterLinks[0], 0);
    EXPECT_NE(v2->enterLinks[1], 0);
}

TEST(MissionLists, ARandomNodeThatPicksAnEditorOnlyNodeAnswersNothing) {
    // root random (pick 1): links [near event (editor only)].
    Bytes b;
    b.Header(1);
    b.I(0).U(names::vzRandomTrigger.id).I(1).I(0).I(0).I(0).I(0).I(1);
    b.I(1).U(names::vzNearEvent.id).I(0).T(0);
    TestScene scene;
    auto* random = ReadOneRoot<vzRandomTrigger>(scene, b.data);
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random->links, std::vector<int32_t>{0});
    EXPECT_TRUE(TargetsOf(random).empty());
    int32_t activator = 0;
    random->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
}

TEST(MissionRecursion, LinksAndAttachmentsInARingStopWithALogLine) {
    testsupport::FullLogCapture log;
    TestScene scene;
    // A give-item node whose targets lead back to itself, twice over.
    auto* give = Make<vzGiveItem>(scene);
    auto* through = Make<vzGiveItem>(scene);
    auto* probe = Make<Probe>(scene);
    probe->entities = {77};
    give->targetNodes = {give->id, through->id, probe->id, give->id};
    through->targetNodes = {give->id, through->id, probe->id};
    EXPECT_EQ(TargetsOf(give), (std::vector<int32_t>{77, 77}));

    // Trigger targets attached to each other in rings of two and of five: their place, their
    // target record and their node display all end.
    for (int32_t length : {2, 5}) {
        std::vector<vzTriggerTarget*> ring;
        for (int32_t i = 0; i < length; ++i) ring.push_back(Make<vzTriggerTarget>(scene));
        for (int32_t i = 0; i < length; ++i)
            ring[static_cast<size_t>(i)]->attached = ring[static_cast<size_t>((i + 1) % length)]->id;
        vzOrientation pose;
        ring[0]->HandleMessage(msg::vzOrientation.id, &pose, sizeof(pose), 0);
        vzTargetMessage target;
        ring[0]->HandleMessage(msg::vzTargetMessage.id, &target, sizeof(target), 0);
        vzVec3 position;
        vzQuat rotation;
        AskTriggerOrientation(&scene, ring[0]->id, position, rotation);
        vzRenderInfo info;
        ring[0]->HandleMessage(msg::vzTriggerRender.id, &info, sizeof(info), 0);
    }
    EXPECT_TRUE(log.Contains(u"Script queries nest deeper than 64 levels; stopped"));

    // Volume relays reporting to each other.
    auto* a = Make<vzVolumeTrigger>(scene);
    auto* c = Make<vzPlayerCarTrigger>(scene);
    a->enterLinks = {c->id};
    c->lists[vzPlayerCarTrigger::EnterList] = {a->id};
    int32_t pair[2] = {1, 2};
    a->HandleMessage(msg::vzVolumeEnter.id, pair, sizeof(pair), 0);

    // Firing that fans out over and over (each of 40 nodes links the next twice) ends at the step
    // budget instead of sending 2^40 messages.
    log.lines.clear();
    std::vector<vzDummyTrigger*> chain;
    for (int32_t i = 0; i < 40; ++i) chain.push_back(Make<vzDummyTrigger>(scene));
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->links = {chain[i + 1]->id, chain[i + 1]->id};
    int32_t activator = 0;
    chain[0]->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    EXPECT_TRUE(log.Contains(u"took more than 50000 steps; stopped"));
    // The next firing has its own budget.
    log.lines.clear();
    chain[38]->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    EXPECT_FALSE(log.Contains(u"stopped"));
}

TEST(MissionRecursion, AnEntityCacheFedByItselfStopsAtItsBound) {
    // The cache keeps what its activator answers, as often as it is answered; fired by itself it
    // answers its own list, which would double at every firing.
    testsupport::FullLogCapture log;
    TestScene scene;
    auto* cache = Make<vzEntityCache>(scene);
    auto* probe = Make<Probe>(scene);
    probe->entities = {77, 78, 79};
    int32_t activator = probe->id;
    cache->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    cache->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    EXPECT_EQ(TargetsOf(cache), (std::vector<int32_t>{77, 78, 79, 77, 78, 79}));
    activator = cache->id;
    for (int32_t i = 0; i < 12; ++i) cache->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    EXPECT_EQ(cache->cache.size(), vzEntityCache::kMaxEntities);
    EXPECT_EQ(cache->cache[3], 77);
    vzString full;
    FormatString(full, "Entity cache %d is full; further entities are not kept", cache->id);
    EXPECT_EQ(log.Count(full), 1u);
    // A reset empties it and it fills again.
    uint8_t unused = 0;
    cache->HandleMessage(msg::vzTriggerReset.id, &unused, 1, 0);
    activator = probe->id;
    cache->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    EXPECT_EQ(TargetsOf(cache), (std::vector<int32_t>{77, 78, 79}));
}

TEST(MissionFileNames, OnlyNamesInsideTheDataFolderPass) {
    struct Case {
        const char16_t* name;
        bool inside;
    } cases[] = {
        {u"Music\\Track.OGG", true},  {u"Maps..\\x", true},
        {u"a\\..b\\c", true},         {u"", true},
        {u"..\\Secret", false},       {u"Music/../../etc/passwd", false},
        {u"\\etc\\passwd", false},    {u"/etc/passwd", false},
        {u"C:\\Windows\\x", false},   {u"a\\..", false},
        {u"Skies\\..\\..\\x", false}, {u"c:x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(vzPath::StaysInsideFolder(c.name), c.inside) << NarrowFromWide(c.name);
}

// -- Node rules -----------------------------------------------------------------------------------

TEST(MissionNodeRules, CompareGroupAFallsBackToTheActivatorWhenTheSourcesAnswerNothing) {
    TestScene scene;
    auto* compare = Make<vzCompareTrigger>(scene);
    auto* silent = Make<Probe>(scene);  // answers nothing yet
    auto* activator = Make<Probe>(scene);
    auto* targets = Make<Probe>(scene);
    auto* hit = Make<Probe>(scene);
    auto* miss = Make<Probe>(scene);
    activator->entities = {5};
    targets->entities = {5};
    compare->subjectSources = {silent->id};
    compare->targetSources = {targets->id};
    compare->links = {hit->id};
    compare->alternateLinks = {miss->id};
    int32_t who = activator->id;
    compare->HandleMessage(msg::vzTriggerMessage.id, &who, sizeof(who), 0);
    EXPECT_EQ(hit->triggers, 1);
    EXPECT_EQ(miss->triggers, 0);

    // An activator that answers nothing gives an empty group A: mode 0 is false, even when group
    // B holds the activator's own handle.
    activator->entities.clear();
    targets->entities = {activator->id};
    compare->HandleMessage(msg::vzTriggerMessage.id, &who, sizeof(who), 0);
    EXPECT_EQ(hit->triggers, 1);
    EXPECT_EQ(miss->triggers, 1);
    compare->mode = 1;
    compare->HandleMessage(msg::vzTriggerMessage.id, &who, sizeof(who), 0);
    EXPECT_EQ(hit->triggers, 2);
}

TEST(MissionNodeRules, DisabledKeyTriggerDoesNotArmAndEventModesKeepTheirEntity) {
    TestScene scene;
    auto* key = Make<vzKeyTrigger>(scene);
    uint8_t unused = 0;
    key->HandleMessage(msg::vzTriggerDisable.id, &unused, 1, 0);
    int32_t activator = 0;
    key->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    EXPECT_FALSE(key->armed);
    key->HandleMessage(msg::vzTriggerEnable.id, &unused, 1, 0);
    key->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    EXPECT_TRUE(key->armed);

    auto* enter = Make<vzEnterEvent>(scene);
    int32_t pair[2] = {11, 22};
    enter->HandleMessage(msg::vzVolumeEnter.id, pair, sizeof(pair), 0);
    EXPECT_EQ(enter->kept, 22);
    enter->mode = 7;
    int32_t other[2] = {33, 44};
    enter->HandleMessage(msg::vzVolumeEnter.id, other, sizeof(other), 0);
    EXPECT_EQ(enter->kept, 22);
}

namespace {
// A unit sphere that records where it is drawn.
class SphereRecorder : public vzModelInstance {
public:
    SphereRecorder() : vzModelInstance(vzString(), vzString()) {}
    void Draw(const vzMatrix* matrices, int32_t, uint32_t) override { drawn.push_back(*matrices); }
    std::vector<vzMatrix> drawn;
};
}  // namespace

class MissionVolumeDisplay : public gametest::GameTest {};

TEST_F(MissionVolumeDisplay, VolumeAnswersItsCentreAndDrawsTheUnitSphereScaledByItsRadius) {
    TestScene scene;
    auto* volume = Make<vzVolumeTrigger>(scene);
    volume->position = {1.0f, 2.0f, 3.0f};
    volume->radius = 4.0f;
    vzVec3 position;
    vzQuat rotation{0.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(AskTriggerOrientation(&scene, volume->id, position, rotation));
    EXPECT_EQ(position, (vzVec3{1.0f, 2.0f, 3.0f}));

    auto sphere = std::make_unique<SphereRecorder>();
    SphereRecorder* recorder = sphere.get();
    game->unitSphere = std::move(sphere);
    vzRenderInfo info;
    volume->HandleMessage(msg::vzTriggerRender.id, &info, sizeof(info), 0);
    ASSERT_EQ(recorder->drawn.size(), 1u);
    EXPECT_EQ(recorder->drawn[0].m[0][0], 4.0f);
    EXPECT_EQ(recorder->drawn[0].m[1][1], 4.0f);
    EXPECT_EQ(recorder->drawn[0].m[3][0], 1.0f);
    EXPECT_EQ(recorder->drawn[0].m[3][2], 3.0f);

    // Carried by a subject that answers its place: the centre moves with it; one that does not
    // answer draws nothing.
    auto* carrier = Make<vzTriggerTarget>(scene);
    carrier->position = {100.0f, 0.0f, 0.0f};
    auto* mute = Make<vzDummyTrigger>(scene);
    volume->subjectSources = {carrier->id, mute->id, 0};
    recorder->drawn.clear();
    volume->HandleMessage(msg::vzTriggerRender.id, &info, sizeof(info), 0);
    ASSERT_EQ(recorder->drawn.size(), 1u);
    EXPECT_EQ(recorder->drawn[0].m[3][0], 101.0f);
    game->unitSphere.reset();
}
