// The checkpoint node with real cars: assignment, one pass a step, links fired with the passing
// car, withdrawal by the alternate trigger, the player's announcement, the clients' twins and the
// saved fields of old and new dumps.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/net/net_frame.h"
#include "game/script/script_loader.h"
#include "tests/game/modes/race_fixture.h"
#include "tests/support/dump_round_trip.h"

namespace {

using racetest::CarList;
using testsupport::DumpScene;
using testsupport::RoundTripDump;

class CheckpointTest : public racetest::RaceTest {};

TEST_F(CheckpointTest, CarsInTheSpherePassOneAStepAndFireTheLinksWithThePassingCar) {
    vzCar* a = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    vzCar* b = AddCar(u"Coupe", {6.0f, 0.0f, 0.0f});
    vzCar* far = AddCar(u"Coupe", {400.0f, 0.0f, 0.0f});
    ASSERT_NE(a, nullptr);
    vzCheckpoint* checkpoint = Checkpoint({0.0f, 0.0f, 0.0f}, 30.0f);
    EXPECT_NEAR(checkpoint->PassRadius(), 30.0f, 1e-3f);
    CarList* starters = Names({a->id, b->id, far->id});
    CarList* reached = Names({});
    CarList* alternate = Names({});
    checkpoint->links = {reached->id};
    checkpoint->alternateLinks = {alternate->id};

    Trigger(checkpoint, starters->id);
    EXPECT_EQ(checkpoint->assignedCars, (std::vector<int32_t>{a->id, b->id, far->id}));
    // Each car got the checkpoint and its time on the clock.
    EXPECT_EQ(a->checkpoints, std::vector<int32_t>{checkpoint->id});
    EXPECT_FLOAT_EQ(a->raceClock, vzCheckpoint::kDefaultTime);

    Step();
    EXPECT_EQ(checkpoint->assignedCars, (std::vector<int32_t>{b->id, far->id}));
    EXPECT_TRUE(a->checkpoints.empty());
    EXPECT_EQ(a->checkpointsPassed, 1);
    EXPECT_EQ(b->checkpointsPassed, 0);
    // Alternate links first, then the own links, each asked for the passing car.
    EXPECT_EQ(alternate->targets, std::vector<int32_t>{a->id});
    EXPECT_EQ(reached->targets, std::vector<int32_t>{a->id});
    EXPECT_EQ(reached->activators, std::vector<int32_t>{checkpoint->id});
    EXPECT_EQ(checkpoint->passingCar, 0);

    Step();
    EXPECT_EQ(checkpoint->assignedCars, std::vector<int32_t>{far->id});
    EXPECT_EQ(reached->targets, (std::vector<int32_t>{a->id, b->id}));
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(checkpoint->assignedCars, std::vector<int32_t>{far->id});
    EXPECT_EQ(reached->targets.size(), 2u);
}

TEST_F(CheckpointTest, ADoubleAssignmentNeedsTwoPassesOrTwoWithdrawals) {
    vzCar* a = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    vzCheckpoint* checkpoint = Checkpoint({0.0f, 0.0f, 0.0f}, 30.0f);
    CarList* starters = Names({a->id});
    Trigger(checkpoint, starters->id);
    Trigger(checkpoint, starters->id);
    EXPECT_EQ(checkpoint->assignedCars, (std::vector<int32_t>{a->id, a->id}));
    EXPECT_FLOAT_EQ(a->raceClock, 2.0f * vzCheckpoint::kDefaultTime);
    Step();
    EXPECT_EQ(checkpoint->assignedCars.size(), 1u);
    Step();
    EXPECT_TRUE(checkpoint->assignedCars.empty());
    EXPECT_EQ(a->checkpointsPassed, 2);

    // The alternate trigger withdraws one entry a time, fires nothing and counts as passed.
    CarList* reached = Names({});
    checkpoint->links = {reached->id};
    Trigger(checkpoint, starters->id);
    Trigger(checkpoint, starters->id);
    int32_t activator = starters->id;
    checkpoint->HandleMessage(msg::vzTriggerAlternateMessage.id, &activator, sizeof(activator), 0);
    EXPECT_EQ(checkpoint->assignedCars.size(), 1u);
    EXPECT_EQ(a->checkpointsPassed, 3);
    checkpoint->HandleMessage(msg::vzTriggerAlternateMessage.id, &activator, sizeof(activator), 0);
    EXPECT_TRUE(checkpoint->assignedCars.empty());
    EXPECT_TRUE(reached->targets.empty());
    // A disabled checkpoint neither assigns nor withdraws.
    checkpoint->enabled = 0;
    Trigger(checkpoint, starters->id);
    EXPECT_TRUE(checkpoint->assignedCars.empty());
}

TEST_F(CheckpointTest, ThePlayersPassIsAnnouncedUnlessAFinishNodeDisarmedIt) {
    vzCar* a = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    vzCar* ai = AddCar(u"Coupe", {400.0f, 0.0f, 0.0f});
    playerCar = a->id;
    vzCheckpoint* checkpoint = Checkpoint({0.0f, 0.0f, 0.0f}, 30.0f);
    // A link that disarms the announcement during the pass (as a finish node does).
    struct Disarm : public CarList {
        vzCheckpoint* node = nullptr;
        void Trigger(int32_t) override { node->announceArmed = 0; }
    };
    auto* disarm = Add(new Disarm);
    disarm->node = checkpoint;
    CarList* starters = Names({a->id});

    Trigger(checkpoint, starters->id);
    Step();
    EXPECT_FLOAT_EQ(checkpoint->announceTimer, 1.0f);
    Step();
    EXPECT_NEAR(checkpoint->announceTimer, 1.0f - cartest::kStep / 3.0f, 1e-6f);

    checkpoint->announceTimer = 0.0f;
    checkpoint->links = {disarm->id};
    Trigger(checkpoint, starters->id);
    Step();
    EXPECT_EQ(checkpoint->announceTimer, 0.0f);
    EXPECT_EQ(checkpoint->announceArmed, 1);  // armed again for the next pass
    // Another car's pass is never announced.
    checkpoint->links.clear();
    checkpoint->position = ai->GetPosition();
    Trigger(checkpoint, Names({ai->id})->id);
    Step();
    EXPECT_EQ(checkpoint->announceTimer, 0.0f);
    EXPECT_FLOAT_EQ(vzCheckpoint::AnnounceAlpha(0.95f), 0.5f);
    EXPECT_FLOAT_EQ(vzCheckpoint::AnnounceAlpha(0.8f), 1.0f);
    EXPECT_FLOAT_EQ(vzCheckpoint::AnnounceAlpha(0.6f), 0.6f * 1.3333334f);
}

TEST_F(CheckpointTest, ClientTwinsApplyHostFramesOnlyForCars) {
    vzCar* a = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    vzCheckpoint* checkpoint = Checkpoint({0.0f, 0.0f, 0.0f}, 30.0f);
    CarList* notACar = Names({});
    uint8_t wire[4];
    WriteInt32LE(wire, a->id);
    // A peer's frame (its id as flags), a short one, and a handle that is no car change nothing.
    checkpoint->HandleMessage(msg::vzTriggerAddCheckpoint.id, wire, 4, 2);
    checkpoint->HandleMessage(msg::vzTriggerAddCheckpoint.id, wire, 3, 0);
    uint8_t other[4];
    WriteInt32LE(other, notACar->id);
    checkpoint->HandleMessage(msg::vzTriggerAddCheckpoint.id, other, 4, 0);
    EXPECT_TRUE(checkpoint->assignedCars.empty());
    // The host's frames: assigned twice (within the cap), then one pass takes every entry.
    for (int i = 0; i < 2; ++i) checkpoint->HandleMessage(msg::vzTriggerAddCheckpoint.id, wire, 4, 0);
    EXPECT_EQ(checkpoint->assignedCars.size(), 2u);
    EXPECT_EQ(a->checkpoints.size(), 2u);
    for (size_t i = 0; i < vzCheckpoint::kMaxEntriesPerCar + 5; ++i)
        checkpoint->HandleMessage(msg::vzTriggerAddCheckpoint.id, wire, 4, 0);
    EXPECT_EQ(checkpoint->assignedCars.size(), vzCheckpoint::kMaxEntriesPerCar);
    checkpoint->HandleMessage(msg::vzTriggerDelCheckpoint.id, wire, 4, 0);
    EXPECT_TRUE(checkpoint->assignedCars.empty());
    EXPECT_TRUE(a->checkpoints.empty());
}

// The node as saved before data version 23: no time, no alternate links.
class OldCheckpoint : public vzTrigger {
    VZ_CLASS(OldCheckpoint, vzTrigger, names::vzCheckpoint)
public:
    void SaveFields(vzSerialWriter& w) override {
        w.WriteVec3({1, 2, 3});
        w.WriteQuat({0, 0, 0, 1});
        w.WriteString(u"Gate.VZM");
        w.WriteString(u"Ding.WAV");
        w.WriteString(u"Icon.VZT");
        w.WriteByte(1);
        w.WriteByte(0);
        w.WriteByte(1);
    }
};

TEST_F(CheckpointTest, OldDumpsKeepTheDefaultTimeAndNoAlternateLinks) {
    struct Case {
        int32_t version;
        float time;
        size_t alternates;
    };
    for (const Case& c : {Case{22, vzCheckpoint::kDefaultTime, 0}, Case{23, 7.5f, 1}}) {
        SCOPED_TRACE(c.version);
        DumpScene source;
        std::vector<int32_t> roots;
        if (c.version <= vzCheckpoint::kOldDataVersion) {
            auto* old = new OldCheckpoint;
            source.Add(old);
            roots.push_back(old->id);
        } else {
            auto* node = new vzCheckpoint;
            source.Add(node);
            auto* other = new vzCheckpoint;
            source.Add(other);
            node->position = {1, 2, 3};
            node->meshName = u"Gate.VZM";
            node->time = 7.5f;
            node->alternateLinks = {other->id};
            roots.push_back(node->id);
        }
        DumpScene target;
        const std::vector<int32_t> loaded = RoundTripDump(source, roots, c.version, target);
        ASSERT_EQ(loaded.size(), 1u);
        auto* node = dynamic_cast<vzCheckpoint*>(target.Find(loaded[0]));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->position, (vzVec3{1, 2, 3}));
        EXPECT_EQ(node->meshName, vzString(u"Gate.VZM"));
        EXPECT_FLOAT_EQ(node->time, c.time);
        EXPECT_EQ(node->alternateLinks.size(), c.alternates);
    }
}

// The alternate links are saved whole, each entry in its place: a 0 entry and a node that is gone
// come back as 0, as every list but a node's own links does; the own links leave the dead one out.
TEST_F(CheckpointTest, AlternateLinksKeepEveryPlaceWhileTheOwnLinksDropTheDeadOnes) {
    DumpScene source;
    auto* node = new vzCheckpoint;
    source.Add(node);
    auto* live = new vzCheckpoint;
    source.Add(live);
    auto* gone = new vzCheckpoint;
    source.Add(gone);
    node->alternateLinks = {0, gone->id, live->id};
    node->links = {gone->id, live->id};
    source.Delete(gone);
    DumpScene target;
    const std::vector<int32_t> loaded = RoundTripDump(source, {node->id}, 40, target);
    ASSERT_EQ(loaded.size(), 1u);
    auto* read = dynamic_cast<vzCheckpoint*>(target.Find(loaded[0]));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->alternateLinks.size(), 3u);
    EXPECT_EQ(read->alternateLinks[0], 0);
    EXPECT_EQ(read->alternateLinks[1], 0);
    EXPECT_NE(dynamic_cast<vzCheckpoint*>(target.Find(read->alternateLinks[2])), nullptr);
    EXPECT_EQ(read->links, (std::vector<int32_t>{read->alternateLinks[2]}));
}

}  // namespace
