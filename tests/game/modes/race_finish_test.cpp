// The finish node: places, laps, results and best times with real cars; the time texts; the
// node list and the records rebuilt by a reset; and a race driven end to end through the car's
// input, a checkpoint on the line and the finish.
#include <gtest/gtest.h>

#include <cmath>

#include "game/vehicles/car_records.h"
#include "game/drivers/race_driver.h"
#include "tests/game/modes/race_fixture.h"

namespace {

using racetest::CarList;

TEST(RaceTimeTest, TimesReadAsMinutesSecondsAndHundredths) {
    struct Case {
        float seconds;
        const char16_t* text;
    };
    for (const Case& c :
         {Case{9.996f, u"0:10.00"}, Case{59.996f, u"1:00.00"}, Case{65.5f, u"1:05.50"}, Case{-4.0f, u"0:00.00"},
          Case{0.0f, u"0:00.00"}, Case{125.25f, u"2:05.25"}, Case{610.0f, u"10:10.00"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatRaceTime(c.seconds), vzString(c.text));
    }
}

// The results title: out of time and wrecked come first, the last of several places reads "Last
// place", and the only racer, having crossed the line, has won rather than come last.
TEST(RaceResultTitleTest, TheTitleFollowsTheRecordAndTheFieldSize) {
    struct Case {
        int32_t place;
        uint8_t timedOut, wrecked;
        size_t racers;
        int32_t text;
    };
    for (const Case& c : {Case{0, 0, 0, 4, 60010}, Case{1, 0, 0, 4, 60011}, Case{2, 0, 0, 3, 60013},
                          Case{3, 0, 0, 4, 60013}, Case{0, 0, 0, 1, 60010}, Case{1, 0, 0, 2, 60013},
                          Case{0, 1, 0, 1, 60014}, Case{0, 0, 1, 4, 60015}, Case{3, 1, 1, 4, 60014}}) {
        SCOPED_TRACE(testing::Message() << "place " << c.place << " of " << c.racers);
        vzRaceRecord record;
        record.Place = c.place;
        record.TimedOut = c.timedOut;
        record.Wrecked = c.wrecked;
        EXPECT_EQ(ResultTitleText(record, c.racers), c.text);
    }
}

TEST(RaceTimeTest, GapsComeFromTheLeadersTrail) {
    vzRaceRecord leader;
    leader.Trail = {{1.0f, 0, 100.0f}, {2.0f, 0, 80.0f}, {3.0f, 1, 200.0f}, {4.0f, 1, 150.0f}};
    vzRaceRecord behind;
    behind.CheckpointsPassed = 0;
    behind.NextDistance = 84.0f;
    float gap = 0.0f;
    ASSERT_TRUE(RaceGap(leader, behind, gap));
    EXPECT_FLOAT_EQ(gap, 2.0f);  // the sample at 80 is closest: 4 - 2
    behind.CheckpointsPassed = 5;  // no sample of that count: no gap
    EXPECT_FALSE(RaceGap(leader, behind, gap));
}

class FinishTest : public racetest::RaceTest {
protected:
    // A finish node racing the cars named by one subject node, with a checkpoint on the line.
    vzFinish* Race(const std::vector<vzCar*>& cars, int32_t laps) {
        std::vector<int32_t> handles;
        for (vzCar* car : cars) handles.push_back(car->id);
        subjects = Names(handles);
        finish = Add(new vzFinish);
        finish->LapCount = laps;
        finish->SubjectLinks = {subjects->id};
        line = Checkpoint({0.0f, 0.0f, -2000.0f}, 30.0f);
        finish->ResetNow();
        return finish;
    }
    // The car crosses the line: the checkpoint names it and fires the finish node.
    void Cross(vzCar* car) {
        line->passingCar = car->id;
        Trigger(finish, line->id);
        line->passingCar = 0;
    }

    CarList* subjects = nullptr;
    vzFinish* finish = nullptr;
    vzCheckpoint* line = nullptr;
};

TEST_F(FinishTest, PlacesGoByCheckpointsThenDistanceAndTheEarlierRecordWinsATie) {
    vzCar* a = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    vzCar* b = AddCar(u"Coupe", {100.0f, 0.0f, 0.0f});
    vzCar* c = AddCar(u"Coupe", {200.0f, 0.0f, 0.0f});
    vzCar* d = AddCar(u"Coupe", {300.0f, 0.0f, 0.0f});
    Race({a, b, c, d}, 1);
    ASSERT_EQ(finish->Records.size(), 4u);
    EXPECT_FLOAT_EQ(finish->RaceClock, 0.0f);
    // A next checkpoint 50 ahead of a, at the height of the cars' frames: a and c... are nearer
    // than b; d has none pending.
    vzCheckpoint* next = Checkpoint({0.0f, a->GetPosition().y, 50.0f}, 1.0f);
    for (vzCar* car : {a, b, c}) car->checkpoints.push_back(next->id);
    for (vzCar* car : {a, b, c, d}) car->raceClock = 100.0f;
    a->checkpointsPassed = 1;
    b->checkpointsPassed = 1;
    c->checkpointsPassed = 2;
    d->checkpointsPassed = 1;
    finish->Step(0.5f);
    const vzRaceRecord* r = finish->Records.data();
    EXPECT_EQ(r[2].Place, 0);  // most checkpoints
    EXPECT_EQ(r[0].Place, 1);  // a is nearer than b
    EXPECT_EQ(r[1].Place, 2);
    EXPECT_EQ(r[3].Place, 3);  // no pending checkpoint: sqrt(1e11) away
    EXPECT_FLOAT_EQ(r[3].NextDistance, std::sqrt(1e11f));
    EXPECT_NEAR(r[0].NextDistance, 50.0f, 0.5f);
    // The cars behind gather boost: 2^(place - 1) x dt / 960; the leader none.
    for (vzCar* car : {a, b, c, d}) car->boost->charge = 0.0f;
    finish->Step(0.5f);
    EXPECT_FLOAT_EQ(c->boost->charge, 0.0f);
    EXPECT_FLOAT_EQ(a->boost->charge, 0.5f / 960.0f);
    EXPECT_FLOAT_EQ(b->boost->charge, 2.0f * 0.5f / 960.0f);
    EXPECT_FLOAT_EQ(d->boost->charge, 4.0f * 0.5f / 960.0f);

    // Same count and distance: the earlier record first.
    b->body->SetPosition(a->GetPosition());
    finish->Step(0.0f);
    EXPECT_EQ(finish->Records[0].Place, 1);
    EXPECT_EQ(finish->Records[1].Place, 2);
    // Trails grow only as a car advances: a sample per 10 units or per checkpoint.
    const size_t samples = finish->Records[0].Trail.size();
    finish->Step(0.1f);
    EXPECT_EQ(finish->Records[0].Trail.size(), samples);
    a->checkpointsPassed = 2;
    finish->Step(0.1f);
    EXPECT_EQ(finish->Records[0].Trail.size(), samples + 1);
    EXPECT_EQ(finish->Records[0].Trail.back().Count, 2);
}

TEST_F(FinishTest, TwoLapsFireTheLapLinksAnnounceTheFinalLapAndEnterTheRecord) {
    vzCar* player = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    vzCar* ai = AddCar(u"Coupe", {50.0f, 0.0f, 0.0f});
    playerCar = player->id;
    player->nameTag = u"Player 1";
    for (vzCar* car : {player, ai}) car->raceClock = 100.0f;
    Race({player, ai}, 2);
    CarList* lap = Names({});
    finish->TargetLinks = {lap->id};
    EXPECT_EQ(finish->Records[0].Human, 1);
    EXPECT_EQ(finish->Records[1].Human, 0);
    ASSERT_EQ(RaceRecords().Size(), 1);  // the mission's record is made at the reset

    finish->Step(10.0f);
    Cross(player);
    const vzRaceRecord& mine = finish->Records[0];
    EXPECT_EQ(mine.LapsDone, 1);
    EXPECT_EQ(mine.LapTimes, std::vector<float>{10.0f});
    // Between laps the lap links fire and ask the node for the car.
    EXPECT_EQ(lap->targets, std::vector<int32_t>{player->id});
    EXPECT_EQ(finish->LapCar, 0);
    // The final lap begins: announced, the line's own announcement disarmed.
    EXPECT_EQ(finish->AnnounceTimer, 1.0f);
    EXPECT_EQ(line->announceArmed, 0);
    line->announceArmed = 1;

    finish->Step(12.0f);
    Cross(ai);
    Cross(ai);
    EXPECT_EQ(finish->Records[1].Finished, 1);
    EXPECT_EQ(finish->Records[1].Place, 0);
    EXPECT_EQ(finish->Result, 0);  // the human still runs
    EXPECT_TRUE(RaceRecords()[0].Scores.Empty());  // only the player's time is entered

    finish->Step(1.0f);
    EXPECT_EQ(player->engineRunning, 1);
    player->racePosition = 0.5f;
    Cross(player);
    EXPECT_EQ(mine.Finished, 1);
    EXPECT_EQ(mine.Place, 1);
    // Stopped at the line: engine off, out of the running order.
    EXPECT_EQ(player->engineRunning, 0);
    EXPECT_EQ(player->racePosition, 0.0f);
    EXPECT_EQ(finish->NextPlace, 2);
    EXPECT_EQ(finish->PlayerOut, 1);
    EXPECT_EQ(finish->Result, -1);  // second
    EXPECT_EQ(player->brake, 1.0f);
    EXPECT_TRUE(player->checkpoints.empty());
    // The first entry of an empty list is a track record.
    ASSERT_EQ(RaceRecords()[0].Scores.Size(), 1);
    EXPECT_FLOAT_EQ(RaceRecords()[0].Scores[0].ValueC, 23.0f);
    EXPECT_EQ(RaceRecords()[0].Scores[0].PlayerName, vzString(u"Player 1"));
    EXPECT_EQ(finish->AnnounceTimer, 1.0f);
    EXPECT_EQ(line->announceArmed, 0);
    // A finished car takes no further laps or places.
    finish->Step(1.0f);
    EXPECT_EQ(mine.Place, 1);
}

TEST_F(FinishTest, OneLapFinishesAtTheFirstCrossingWithoutAFinalLapAnnouncement) {
    vzCar* player = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    playerCar = player->id;
    player->raceClock = 100.0f;
    Race({player}, 1);
    // A slower time on a full list of ten is not stored and announces nothing.
    vzMissionScores& scores = RaceRecords()[0];
    for (int i = 0; i < 10; ++i) {
        vzScoreEntry e;
        e.ValueC = 5.0f + static_cast<float>(i);
        scores.Scores.PushBack(e);
    }
    int saves = 0;
    ScorePanelService().saveProfile = [&saves] { ++saves; };
    finish->Step(30.0f);
    Cross(player);
    EXPECT_EQ(finish->Records[0].Finished, 1);
    EXPECT_EQ(finish->Result, 1);
    EXPECT_EQ(finish->AnnounceTimer, 0.0f);
    EXPECT_EQ(RaceRecords()[0].Scores.Size(), 10);
    EXPECT_EQ(saves, 0);
    // A faster one goes in, the slowest drops, the profile is saved.
    finish->ResetNow();
    finish->Step(7.0f);
    Cross(player);
    EXPECT_EQ(RaceRecords()[0].Scores.Size(), 10);
    EXPECT_FLOAT_EQ(RaceRecords()[0].Scores[2].ValueC, 7.0f);
    EXPECT_FLOAT_EQ(RaceRecords()[0].Scores[9].ValueC, 13.0f);
    EXPECT_EQ(saves, 1);
}

TEST_F(FinishTest, WreckedAndTimedOutCarsStopAndDecideTheResult) {
    vzCar* player = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    vzCar* ai = AddCar(u"Coupe", {50.0f, 0.0f, 0.0f});
    playerCar = player->id;
    player->raceClock = 100.0f;
    ai->raceClock = 0.0f;  // a computer car runs out only after a human did
    // Both cars have race drivers, which the stop removes from the game.
    for (vzCar* car : {player, ai}) {
        auto* driver = new vzRaceDriver;
        driver->SetCar(car);
        driver->AddToGame(0);
        driver->Deactivate();
    }
    ASSERT_NE(DriverOfCar(ai), nullptr);
    Race({player, ai}, 1);
    finish->Step(0.1f);
    EXPECT_EQ(finish->Records[1].TimedOut, 0);
    player->raceClock = 0.0f;
    finish->Step(0.1f);
    EXPECT_EQ(finish->TimeOutSeen, 1);
    EXPECT_EQ(finish->Records[0].TimedOut, 1);
    EXPECT_EQ(finish->Records[1].TimedOut, 1);
    EXPECT_EQ(finish->PlayerOut, 1);
    EXPECT_EQ(finish->Result, -1);
    EXPECT_EQ(DriverOfCar(player), nullptr);
    EXPECT_EQ(DriverOfCar(ai), nullptr);
    // A timed-out car is still placed each step.
    EXPECT_GE(finish->Records[1].Place, 0);

    // A wreck: the player's car at 0 hit points is out and lost.
    finish->TimeOutSeen = 0;
    player->raceClock = ai->raceClock = 100.0f;
    finish->ResetNow();
    player->health = 0.0f;
    finish->Step(0.1f);
    EXPECT_EQ(finish->Records[0].Wrecked, 1);
    EXPECT_EQ(finish->PlayerOut, 1);
    EXPECT_EQ(finish->Result, -1);
}

TEST_F(FinishTest, TheNodeListShrinksAndAResetForgetsTheSpectatedRecord) {
    vzCar* a = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    vzCar* b = AddCar(u"Coupe", {50.0f, 0.0f, 0.0f});
    Race({a, b}, 1);
    EXPECT_EQ(FinishNodes(), std::vector<vzFinish*>{finish});
    finish->SpectatedIndex = 1;
    subjects->cars = {a->id};
    finish->ResetNow();
    EXPECT_EQ(finish->Records.size(), 1u);
    EXPECT_EQ(finish->SpectatedIndex, -1);
    // A subject that is gone is skipped.
    game->container->Delete(subjects);
    finish->ResetNow();
    EXPECT_TRUE(finish->Records.empty());
    game->container->Delete(finish);
    EXPECT_TRUE(FinishNodes().empty());
}

TEST_F(FinishTest, ALapLinkThatResetsTheRaceLeavesTheCrossingSafe) {
    vzCar* a = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    vzCar* b = AddCar(u"Coupe", {50.0f, 0.0f, 0.0f});
    Race({a, b}, 3);
    // The lap link resets the finish node, which rebuilds its records with one car.
    struct Resetter : public CarList {
        vzFinish* node = nullptr;
        void Trigger(int32_t) override { node->ResetNow(); }
    };
    auto* resetter = Add(new Resetter);
    resetter->node = finish;
    finish->TargetLinks = {resetter->id};
    subjects->cars = {b->id};
    Cross(a);
    ASSERT_EQ(finish->Records.size(), 1u);
    EXPECT_EQ(finish->Records[0].Car, b->id);
    EXPECT_EQ(finish->Records[0].LapsDone, 0);
}

// The race through the real path: the player's car driven by its input message through a
// checkpoint on the line, whose link is the finish node.
TEST_F(FinishTest, APlayerDrivenThroughTheLineFinishesAndWins) {
    vzCar* player = AddCar(u"Coupe", {0.0f, 0.0f, 0.0f});
    playerCar = player->id;
    subjects = Names({player->id});
    finish = Add(new vzFinish);
    finish->SubjectLinks = {subjects->id};
    line = Checkpoint({0.0f, 0.0f, -60.0f}, 30.0f);
    line->links = {finish->id};
    Trigger(line, subjects->id);  // the line is the car's pending checkpoint
    uint8_t reset = 1;
    finish->HandleMessage(msg::vzTriggerReset.id, &reset, 1, 0);
    EXPECT_FLOAT_EQ(finish->RaceClock, -3.0f);

    uint8_t wire[kCarInputSize];
    EncodeCarInput(vzCarInputRecord{1.0f, 0.0f, 0.0f, 0.0f, 1, 0}, wire);
    for (int i = 0; i < 75 * 10 && finish->Records[0].Finished == 0; ++i) {
        player->HandleMessage(msg::vzCarInput.id, wire, kCarInputSize, 0);
        if (player->gear > 0) player->gear = player->ChooseGear(0.1f);
        Step();
    }
    ASSERT_EQ(finish->Records[0].Finished, 1);
    EXPECT_EQ(finish->Result, 1);
    EXPECT_EQ(finish->PlayerOut, 1);
    EXPECT_GT(finish->Records[0].LapTimes[0], -3.0f);
    EXPECT_TRUE(line->assignedCars.empty());
    ASSERT_EQ(RaceRecords().Size(), 1);
    EXPECT_EQ(RaceRecords()[0].Scores.Size(), 1);
}

}  // namespace
